#pragma once
// A small LV2 host for tests, built on lilv: finds the bundle as a host does (from its
// descriptions alone), instantiates the plug-in with the features a host gives, connects every
// port, plays MIDI and the transport as atom events at their frames, saves and restores state
// and loads presets through lilv's own state code. What the plug-in writes to its event output
// is kept for the test to read.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

namespace lv2test
{

// The URIs a host maps to numbers, in a table of its own. [any thread, locked]
class UridTable
{
  public:
    UridTable();
    LV2_URID map(const std::string& uri);
    const char* unmap(LV2_URID urid) const;
    LV2_URID_Map* mapFeature() { return &mMap; }
    LV2_URID_Unmap* unmapFeature() { return &mUnmap; }

  private:
    std::vector<std::string> mUris;
    LV2_URID_Map mMap{};
    LV2_URID_Unmap mUnmap{};
};

// What the host gives the plug-in when it makes an instance.
struct HostFeatures
{
    double sampleRate = 44100.0;
    bool uridMap = true;
    // The buf-size options; 0 leaves the option out.
    int maxBlockLength = 4096;
    int nominalBlockLength = 512;
    bool boundedBlockLength = true;
};

// The host's transport for one event.
struct Transport
{
    bool playing = true;
    double bpm = 120.0;
    int64_t bar = 0;
    double barBeat = 0.0;
    int beatsPerBar = 4;
    int beatUnit = 4;
    int64_t frame = 0;
};

struct StereoFloat
{
    std::vector<float> left;
    std::vector<float> right;
};

class Lv2TestHost
{
  public:
    // Reads the bundle (a folder holding manifest.ttl) into a world of its own; the plug-in
    // is looked up by URI. Fails the calling test and returns nullptr when it is not there.
    static std::unique_ptr<Lv2TestHost> load(const std::string& bundleDir, const std::string& uri);
    ~Lv2TestHost();
    Lv2TestHost(const Lv2TestHost&) = delete;
    Lv2TestHost& operator=(const Lv2TestHost&) = delete;

    // Makes the instance (any earlier one is freed) and connects its ports; false when the
    // plug-in refuses. Activates it unless told otherwise.
    bool instantiate(const HostFeatures& features = {}, bool activate = true);
    bool hasInstance() const { return mInstance != nullptr; }

    // ---- ports ----
    int portCount() const { return static_cast<int>(mPorts.size()); }
    int portIndex(const std::string& symbol) const;
    std::string portSymbol(int index) const;
    // The control input of the n-th parameter (its index in the parameter table).
    int parameterPort(int paramIdx) const { return mFirstControl + paramIdx; }
    void setControl(int portIndex, float value);
    float control(int portIndex) const;
    // Default, minimum and maximum of a control port, as its description gives them.
    float controlDefault(int portIndex) const;

    // ---- events for the next run, frames relative to its start ----
    void midi(int frame, std::vector<uint8_t> bytes);
    void noteOn(int frame, int key, int velocity = 100)
    {
        midi(frame, {0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
    }
    void noteOff(int frame, int key) { midi(frame, {0x80, static_cast<uint8_t>(key), 0}); }
    void transport(int frame, const Transport& position);
    // Any atom at all: a type URID and its body, as a misbehaving host might send it.
    void rawEvent(int frame, LV2_URID type, std::vector<uint8_t> body);
    // The next run's event input replaced by these bytes as they are (size field included).
    void rawSequence(std::vector<uint8_t> bytes) { mRawSequence = std::move(bytes); }

    // One run of the given length; input silence unless given.
    void run(int frames, float* left, float* right, const float* inLeft = nullptr,
             const float* inRight = nullptr);
    // frames samples in runs of the given lengths, cycling; queued events go with the first.
    StereoFloat render(int frames, const std::vector<int>& blocks,
                       const std::vector<float>* inLeft = nullptr,
                       const std::vector<float>* inRight = nullptr);
    // The MIDI messages the plug-in wrote to its event output during the last run.
    const std::vector<std::pair<int64_t, std::vector<uint8_t>>>& midiOut() const
    {
        return mMidiOut;
    }

    // ---- state and presets (lilv's own code, as a host's session and preset menu use it) ----
    // The instance's state as Turtle text, port values included.
    std::string saveState();
    // Restores a state saved by saveState (ports and the plug-in's own state). False when lilv
    // cannot read the text.
    bool restoreState(const std::string& text);
    // The labels of the presets the bundle lists, in URI order.
    std::vector<std::string> presetLabels();
    // Loads a preset by its label as a host's preset menu does; false when there is none.
    bool loadPreset(const std::string& label);

    // The plug-in's state interface called directly, as a host's session code does: what save
    // stores (key URI -> type URI and bytes), and a restore from such properties with its
    // status (LV2_STATE_SUCCESS is 0).
    struct Property
    {
        std::string type;
        std::vector<uint8_t> value;
    };
    std::map<std::string, Property> saveProperties();
    int restoreProperties(const std::map<std::string, Property>& properties);

    UridTable& urids() { return mUrids; }
    LV2_URID urid(const char* uri) { return mUrids.map(uri); }
    LilvInstance* instance() { return mInstance; }
    LilvWorld* world() { return mWorld; }
    const LilvPlugin* plugin() const { return mPlugin; }

  private:
    Lv2TestHost() = default;
    void freeInstance();
    static const void* getPortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type);
    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size,
                             uint32_t type);

    struct PortInfo
    {
        std::string symbol;
        bool control = false;
        bool audio = false;
        bool atom = false;
        bool input = false;
        float defaultValue = 0.0f;
    };
    struct Pending
    {
        int frame;
        LV2_URID type;
        std::vector<uint8_t> body;
    };

    UridTable mUrids;
    LilvWorld* mWorld = nullptr;
    const LilvPlugin* mPlugin = nullptr;
    LilvInstance* mInstance = nullptr;
    std::vector<PortInfo> mPorts;
    int mFirstControl = 0;
    std::vector<float> mControls;
    std::vector<std::vector<float>> mAudio;
    std::vector<float> mSilence;
    // Atom buffers, 8-byte aligned.
    std::vector<uint64_t> mEventsIn;
    std::vector<uint64_t> mEventsOut;
    std::vector<Pending> mPending;
    std::vector<uint8_t> mRawSequence;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> mMidiOut;
    // The options and features given at instantiation, kept for the instance's life.
    std::vector<int32_t> mOptionValues;
    std::vector<LV2_Feature> mFeatureStore;
    std::vector<const LV2_Feature*> mFeatures;
    std::vector<uint8_t> mOptionStore;
    LV2_Atom_Forge mForge{};
};

} // namespace lv2test
