// One plug-in instance as the checks drive it: loaded through PluginHost, processed with our
// own buffers (noise or silence on the inputs), every output block scanned by SampleScan.
// Event lists live in storage sized once, so sending events and processing allocate nothing
// on our side inside a measured window.
#pragma once

#include "hostkit/PluginHost.h"
#include "midi/MidiStatus.h"
#include "platform/EditorParent.h"
#include "validator/CheckContext.h"
#include "validator/SampleScan.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::host::validator
{

// MIDI status bytes and controllers the checks send.
using midi::kControlChange;
using midi::kNoteOff;
using midi::kNoteOn;
using midi::kPitchBend;
constexpr uint8_t kModulationWheel = 1;
constexpr uint8_t kSustainPedal = 64;
constexpr uint8_t kAllNotesOff = 123;

// The rates and block sizes every host may use.
constexpr double kSampleRates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
constexpr int32_t kBlockSizes[] = {1, 32, 64, 250, 512, 1024, 4096};
// Largest block any check asks for.
constexpr int32_t kMaxBlockSize = 4096;

// What a check needs of the plug-in; one that lacks any of it skips the check, saying why.
enum Needs : unsigned
{
    kNeedsNothing = 0,
    kNeedsNotes = 1u << 0, // an instrument, or one that receives MIDI events
    kNeedsParameters = 1u << 1,
    kNeedsPrograms = 1u << 2,
    kNeedsChunks = 1u << 3, // keeps its state as chunks
    kNeedsAudioInputs = 1u << 4,
    kNeedsEditor = 1u << 5, // an editor, and a window here to open it in
};

// How a check starts with its plug-in (Session::start): what it needs of it, and the
// processing it is prepared for: a rate and a block size, double precision where offered,
// silence or noise on the inputs.
class Opening
{
  public:
    Opening& needs(unsigned what)
    {
        mNeeds |= what;
        return *this;
    }
    Opening& at(double sampleRate, int32_t blockSize)
    {
        mSampleRate = sampleRate;
        mBlockSize = blockSize;
        return *this;
    }
    // Left unprepared: the check prepares on its own (in each precision, say).
    Opening& unprepared()
    {
        mPrepared = false;
        return *this;
    }
    Opening& inputNoise()
    {
        mInputNoise = true;
        return *this;
    }
    // For checks that drive the plug-in into states no host's controls reach.
    Opening& toleratingSubnormals()
    {
        mTolerateSubnormals = true;
        return *this;
    }

  private:
    friend class Session;
    unsigned mNeeds = kNeedsNothing;
    double mSampleRate = 44100.0;
    int32_t mBlockSize = 512;
    bool mPrepared = true;
    bool mInputNoise = false;
    bool mTolerateSubnormals = false;
};

class Session
{
  public:
    explicit Session(CheckContext& context);

    // [main thread] The opening the checks share: loads the plug-in, skips the check when the
    // plug-in lacks what it needs, then sets the inputs and prepares and resumes as `opening`
    // says. False when the check ends here (the failure or the skip is reported).
    bool start(const Opening& opening);
    // [main thread] Loads the plug-in; a failure is reported to the check and false returned.
    bool open();
    void close();
    bool isOpen() const { return mOpen; }

    PluginHost& host() { return mHost; }
    // The window the editor opens in; there is one after a start that needs the editor.
    platform::EditorParent& editorParent() { return *mEditorParent; }
    AEffect* effect() { return const_cast<AEffect*>(&mHost.effect()); }

    // True when the plug-in takes MIDI notes: an instrument, or one that says it receives
    // MIDI events.
    bool takesNotes();
    bool canProcessDouble() { return mHost.canProcessDouble(); }

    // [main thread] Suspends, sets rate, maximum block size and precision, resumes.
    void prepare(double sampleRate, int32_t maxBlockSize, bool useDouble);
    void suspend() { mHost.suspend(); }
    void resume() { mHost.resume(); }
    double sampleRate() const { return mSampleRate; }
    bool usesDouble() const { return mHost.usesDoublePrecision(); }
    // Subnormal output reported once as a note instead of a failure: for states no host can
    // reach by its own controls (restored garbage), where only NaN and infinity are faults.
    void tolerateSubnormals(bool tolerate) { mTolerateSubnormals = tolerate; }
    // Noise at about -20 dBFS on every input (off: silence).
    void setInputNoise(bool on) { mInputNoise = on; }
    // Every input holds this one value (NaN, an infinity) instead of noise or silence until
    // cleared: the bad input some hosts pass on from a faulty source.
    void setInputValue(double value)
    {
        mInputValue = value;
        mInputValueSet = true;
    }
    void clearInputValue() { mInputValueSet = false; }

    // [main thread] Queues a short message for the next sendEvents(). At most kMaxEvents.
    void queue(int32_t deltaFrames, uint8_t status, uint8_t data1, uint8_t data2) noexcept;
    // Hands the queued messages to the plug-in (effProcessEvents) and empties the queue.
    void sendEvents() noexcept;
    // Note on or off for a few keys around middle C (a chord), at `deltaFrames`.
    void queueChord(int32_t deltaFrames, bool on) noexcept;

    // [main thread] Processes one block with the queued events sent first. Scans every output;
    // on bad samples reports `where` with what was found and returns false.
    bool render(int32_t frames, const std::string& where);
    // Processes only (events must have been sent); no scan, for measured windows.
    void processOnly(int32_t frames) noexcept;
    // Renders `seconds` in blocks of `blockSize` (0: the prepared maximum).
    bool renderSeconds(double seconds, int32_t blockSize, const std::string& where);

    // Peak magnitude of all outputs over the last render.
    double lastPeak() const { return mLastPeak; }
    const float* floatOutput(int32_t channel) const { return mFloatOut[size_t(channel)].data(); }
    const double* doubleOutput(int32_t channel) const { return mDoubleOut[size_t(channel)].data(); }

    // Parameter values as the host reads them.
    std::vector<float> parameters();

    static constexpr size_t kMaxEvents = 64;

  private:
    CheckContext& mContext;
    PluginHost mHost;
    // After the host: the window goes before the plug-in is unloaded.
    std::unique_ptr<platform::EditorParent> mEditorParent;
    bool mOpen = false;
    bool mInputNoise = false;
    bool mInputValueSet = false;
    double mInputValue = 0.0;
    bool mTolerateSubnormals = false;
    bool mSubnormalsNoted = false;
    double mSampleRate = 44100.0;
    int32_t mMaxBlock = 512;
    double mLastPeak = 0.0;

    std::array<VstMidiEvent, kMaxEvents> mEvents{};
    size_t mQueued = 0;
    // VstEvents with room for kMaxEvents pointers.
    std::vector<unsigned char> mEventList;

    std::vector<std::vector<float>> mFloatIn, mFloatOut;
    std::vector<std::vector<double>> mDoubleIn, mDoubleOut;
    std::vector<float*> mFloatInPtrs, mFloatOutPtrs;
    std::vector<double*> mDoubleInPtrs, mDoubleOutPtrs;
    std::vector<double> mNoise;
    size_t mNoisePosition = 0;
};

// Parameter label for reports: "3 'Cutoff'".
std::string describeParameter(Session& session, int32_t index);
// Compact number text for reports.
std::string number(double value);

} // namespace vantrel::host::validator
