#pragma once
// The LV2 binding: one instance of an LV2 plug-in turned into the calls of the format-neutral
// plug-in (IPlugBase), and the plug-in's host services answered from what the LV2 host gives.
//
// How an LV2 host drives an instance: instantiate (sample rate and features: urid:map, the
// block-size options), connect_port for every port, activate, then run(n) again and again with
// the ports' buffers filled (the event input carries MIDI and time:Position at their frames,
// control inputs carry the parameters' values in their own units); the state interface's save
// and restore around it; deactivate and cleanup at the end. The description of the ports
// (Lv2PortLayout.h) is generated at build time.
//
// Control inputs belong to the host: the plug-in reads them but cannot write them. A value
// acts when it differs from the one last read, exactly as the same value set by a VST 2.4 host
// acts; after a state restore (a session or a preset) the port values are taken as they stand,
// since the restored instrument holds the same values already.

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/IPlugBase.h"
#include "framework/IPlugHost.h"
#include "framework/lv2/Lv2PortLayout.h"

namespace lv2
{

class Lv2Ui;

// The plug-in a descriptor creates: constructed complete, without a host.
using PlugFactory = std::unique_ptr<IPlugBase> (*)();

// The descriptor a bundle's binary hands out for one plug-in URI. [discovery]
const LV2_Descriptor* describe(const char* uri, PlugFactory factory);

class Lv2Plugin final : public IPlugHost
{
  public:
    // Sample rates outside this range are refused at instantiation, as the VST 2.4 binding
    // refuses them.
    static constexpr double kMinSampleRate = 1.0;
    static constexpr double kMaxSampleRate = 3072000.0;
    // Blocks are processed in slices of at most the announced length, never less than this.
    static constexpr int kMinCapacity = 1024;
    static constexpr int kMaxBlockLength = 1 << 20;

    // [instantiation] The plug-in made by factory, bound to the host; nullptr when the host
    // gives no urid:map or an unusable rate. The state's keys live under uri.
    static Lv2Plugin* create(PlugFactory factory, const char* uri, double sampleRate,
                             const LV2_Feature* const* features);
    ~Lv2Plugin() override;
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    IPlugBase& Plug() { return *mPlug; }
    // The control input of a parameter.
    int parameterPort(int paramIdx) const { return mLayout.parameter(paramIdx); }
    // [UI thread] The panel that tells the host what the instrument changes; nullptr when it
    // closes. Taken under the instance lock, under which the instrument calls Automate.
    void attachUi(Lv2Ui* ui);

    // LV2's own calls, in LV2's threading classes.
    // [audio thread] A port's buffer; a port index the plug-in does not have is ignored.
    void connect(uint32_t port, void* data) noexcept;
    // [instantiation] Resume and suspend (a reset follows), as VST 2.4's mains switch.
    void activate();
    void deactivate();
    // [audio thread, takes the instance lock] One run of the given length.
    void run(uint32_t frames) noexcept;
    // [any thread but instantiation, takes the instance lock] The bank chunk and the current
    // program.
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    // [instantiation] All or nothing: a refused state changes nothing.
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);
    // [instantiation] The buf-size options; the plug-in is reset with the new lengths.
    uint32_t setOptions(const LV2_Options_Option* options);

    // ---- IPlugHost ----
    // Control inputs are the host's: what the plug-in changes itself the host learns from the
    // panel, which writes the ports; without an open panel there is no way to tell it.
    void Automate(int paramIdx, double normalized) override;
    void BeginEdit(int paramIdx) override;
    void EndEdit(int paramIdx) override;
    void ProgramsChanged() override;
    bool SendMidi(const MidiMessage& msg) noexcept override;
    void GetTime(HostTimeInfo& info) noexcept override;
    bool ResizeEditor(int width, int height) override;
    const std::string& Vendor() override;

  private:
    struct Urids
    {
        LV2_URID atomBlank, atomObject, atomSequence, atomChunk, atomInt, atomLong, atomFloat,
            atomDouble, atomBool, atomFrameTime, midiEvent, timePosition, timeFrame, timeSpeed,
            timeBpm, timeBar, timeBarBeat, timeBeatsPerBar, timeBeatUnit, bufMaxBlock,
            bufNominalBlock, stateChunk, stateProgram;
    };
    // The host's transport as the last time:Position gave it, and how far the instance has
    // run since.
    struct Transport
    {
        bool known = false;
        double speed = 0.0;
        double bpm = 120.0;
        double frame = 0.0;
        double bar = 0.0;
        double barBeat = 0.0;
        double beatsPerBar = 4.0;
        double beatUnit = 4.0;
        double framesSince = 0.0;
    };

    Lv2Plugin(std::unique_ptr<IPlugBase> plug, const char* uri, LV2_URID_Map* map);
    void sizeBuffers(int capacity);
    // [audio thread] Inside run(), which catches what a change hook may throw.
    void takeControls();
    void applyControl(int paramIdx, float value);
    void takeMidi(const LV2_Atom& atom, int offset) noexcept;
    void takePosition(const LV2_Atom_Object_Body& body, uint32_t size) noexcept;
    void process(int start, int frames) noexcept;
    void beginEventOutput() noexcept;
    bool readNumber(const LV2_Atom& atom, double* value) const noexcept;

    std::unique_ptr<IPlugBase> mPlug;
    Urids mUrid{};
    PortLayout mLayout;

    // Port buffers as the host connected them.
    const LV2_Atom_Sequence* mEventsIn = nullptr;
    LV2_Atom_Sequence* mEventsOut = nullptr;
    std::vector<const float*> mAudioIn;
    std::vector<float*> mAudioOut;
    std::vector<const float*> mControls;
    // The control values last read; after a restore they are taken again without acting.
    std::vector<float> mLastControl;
    bool mAdoptControls = false;

    // Double-precision work buffers of one slice.
    int mNominalBlock = 0;
    int mMaxBlock = 0;
    int mCapacity = 0;
    std::vector<std::vector<double>> mInScratch;
    std::vector<std::vector<double>> mOutScratch;
    std::vector<double*> mIn;
    std::vector<double*> mOut;

    // The run in progress: where the current slice starts, and the event output's state.
    int mSliceStart = 0;
    int mRunFrames = 0;
    uint32_t mOutCapacity = 0;
    int64_t mLastOutFrame = 0;
    Transport mTransport;
    std::string mVendor;
    Lv2Ui* mUi = nullptr;
};

} // namespace lv2
