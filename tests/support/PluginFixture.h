#pragma once
// A small VST 2.4 host for tests: loads the plug-in library with dlopen (or wraps a record that
// a test created itself), drives it through the binary interface as a host does, and records
// what the plug-in asks of the host (automation, MIDI out, time queries).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vst2/vst2.h"

namespace vtest
{

// Points XDG_CONFIG_HOME and HOME at a fresh temporary folder for as long as it lives, so an
// instance reads and writes its settings there; the folder is removed afterwards and the old
// values come back.
class ScopedConfigHome
{
  public:
    ScopedConfigHome();
    ~ScopedConfigHome();
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;
    const std::string& Path() const { return mPath; }

  private:
    std::string mPath;
    std::string mOldXdg;
    std::string mOldHome;
    bool mHadXdg = false;
    bool mHadHome = false;
};

// One short MIDI message for the coming block.
struct MidiEvent
{
    int offset;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

// The host's side of one instance: answers the plug-in's calls and keeps a record of them.
class HostRecorder
{
  public:
    struct Automation
    {
        int index;
        float value;
    };

    // Every host callback of every instance lands here; the instance is found through the
    // record's user field (or, during creation, through the recorder being created).
    static intptr_t VST2_CALLBACK Callback(AEffect* effect, int32_t opcode, int32_t index,
                                           intptr_t value, void* ptr, float opt);

    // The time the host reports; reported only while answerTime is set.
    VstTimeInfo time{};
    bool answerTime = false;

    std::vector<Automation> automations;
    // Begin-edit, automate and end-edit calls in the order they came (opcode, parameter).
    struct EditCall
    {
        int32_t opcode;
        int index;
    };
    std::vector<EditCall> edits;
    std::vector<MidiEvent> midiOut;
    int timeQueries = 0;
    // Window sizes the plug-in asked for (audioMasterSizeWindow), and whether the host agrees.
    struct WindowSize
    {
        int width;
        int height;
    };
    std::vector<WindowSize> sizeRequests;
    bool agreeToResize = true;

    // Room reserved up front, so that recording allocates nothing in the usual test.
    HostRecorder()
    {
        automations.reserve(4096);
        edits.reserve(4096);
        midiOut.reserve(4096);
    }
};

// Stereo output of a render.
struct StereoBuffer
{
    std::vector<double> left;
    std::vector<double> right;
};

class PluginInstance
{
  public:
    // Loads the library (kept loaded for the whole process) and creates an instance through
    // VSTPluginMain. The path of the built plug-in comes from the test binary's
    // VANTREL_PLUGIN_PATH; the environment variable of that name overrides it. Fails the
    // calling test (and returns nullptr) when loading or creation fails.
    static std::unique_ptr<PluginInstance> Load(const std::string& path);
    // Wraps a record created by the test itself; its callback must be HostRecorder::Callback
    // with the returned instance's recorder bound by Bind().
    PluginInstance();
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // Records created outside Load: the recorder of this instance answers for effect.
    void Bind(AEffect* effect, bool closeOnDestruction);
    // The recorder that answers while a record is being created (for Bind's callers).
    static void SetRecorderForCreation(HostRecorder* recorder);

    AEffect* Effect() const { return mEffect; }
    HostRecorder& Host() { return *mHost; }

    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    // Sample rate, block size, then resume: what a host does before the first block.
    void Start(double sampleRate = 44100.0, int blockSize = 512);
    void SetParameter(int index, float normalized);
    float GetParameter(int index);
    // Sets a parameter from a display text (a list text, "on"/"off" or a number in the
    // parameter's own units), as a host's text entry does. False when the text is refused.
    bool SetParameterText(int index, const std::string& text);
    // The same with a number in the parameter's own units (a list's index for lists).
    bool SetParameterValue(int index, double value);
    // A plain, steady patch whatever program is loaded: 8' sawtooth, open filter without
    // resonance, full sustain, "Damp" release, no modulation, resonators, amplitude modulation,
    // ensemble or amplifier sources; "Final" 0.25 centred, "Direct" 0, "Res Mix" -1.
    void SetPlainPatch();
    std::string ParameterDisplay(int index);

    // Queues a message for the next ProcessBlock (sent just before it, as hosts do).
    void Midi(int offset, uint8_t status, uint8_t data1, uint8_t data2);
    void NoteOn(int offset, int key, int velocity = 100)
    {
        Midi(offset, 0x90, u8(key), u8(velocity));
    }
    void NoteOff(int offset, int key) { Midi(offset, 0x80, u8(key), 0); }
    void Controller(int offset, int controller, int value)
    {
        Midi(offset, 0xB0, u8(controller), u8(value));
    }
    // Sends the queued messages now (effProcessEvents) and empties the queue.
    void SendEvents();

    // One block of double-precision processing. inputs may be null (silence).
    void ProcessBlock(int frames, double* outLeft, double* outRight, const double* inLeft = nullptr,
                      const double* inRight = nullptr);
    // Renders frames samples in blocks of the given sizes, cycling through them; queued MIDI
    // goes with the first block. Input (optional) is read at the same positions.
    StereoBuffer Render(int frames, const std::vector<int>& blockSizes,
                        const std::vector<double>* inLeft = nullptr,
                        const std::vector<double>* inRight = nullptr);
    StereoBuffer Render(int frames, int blockSize = 512)
    {
        return Render(frames, std::vector<int>{blockSize});
    }

  private:
    static uint8_t u8(int v) { return static_cast<uint8_t>(v); }

    std::unique_ptr<HostRecorder> mHost;
    AEffect* mEffect = nullptr;
    bool mClose = true;
    std::vector<MidiEvent> mPending;
    std::vector<VstMidiEvent> mEventRecords;
    std::vector<uint8_t> mEventList; // a VstEvents record with room for the pointers
    std::vector<double> mSilence;
    std::vector<double> mInScratch[2];
};

} // namespace vtest
