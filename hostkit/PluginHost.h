// Loads one VST 2.4 plug-in and drives it the way a host does: open, rate and block size,
// resume, events and audio per block, parameters, programs, chunks; it answers the plug-in's
// callback and records what the plug-in reports back (automation, MIDI out, edits).
#pragma once

#include "midi/MidiMessage.h"
#include "platform/DynamicLibrary.h"
#include "vst2/vst2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::host
{

// A short MIDI message and where it falls in the coming block (its offset).
using ::MidiMessage;

// What the plug-in told us through the host callback.
struct CallbackLog
{
    struct Automation
    {
        int32_t index;
        float value;
    };
    std::vector<Automation> automations;
    std::vector<MidiMessage> midiOut;
    std::vector<std::string> canDoQueries;
    int updateDisplayCount = 0;
    int beginEditCount = 0;
    int endEditCount = 0;
    int timeRequests = 0;
};

class PluginHost
{
  public:
    PluginHost();
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // [main thread] Loads the library, calls VSTPluginMain (else main) with our callback,
    // checks the record and opens the plug-in. False with error() on any failure.
    bool load(const std::string& path);

    // [main thread] Suspends and closes the plug-in and unloads its library.
    void unload();

    // [main thread] The failure of the last load().
    const std::string& error() const { return mError; }

    // [main thread] Tells the processing context (the plug-in must be suspended) and
    // sizes our buffers for blocks up to maxBlockSize frames.
    void setProcessing(double sampleRate, int32_t maxBlockSize);
    // [main thread] effMainsChanged 1 plus effStartProcess, and their reverse.
    void resume();
    void suspend();

    // [main thread] Which precision process() uses; double only when the plug-in flags it.
    bool canProcessDouble() const;
    void useDoublePrecision(bool useDouble);
    bool usesDoublePrecision() const { return mUseDouble; }

    // [main thread] The time information the plug-in receives while processing the next block.
    VstTimeInfo& timeInfo() { return mTimeInfo; }

    // [main thread] Hands these events to the plug-in for the next block (effProcessEvents).
    void sendEvents(const std::vector<MidiMessage>& events);

    // [main thread] Renders one block of frames (at most the configured maximum) with silent
    // inputs. The outputs are read through output()/outputDouble() per channel.
    void process(int32_t frames);
    const float* output(int32_t channel) const { return mFloatOutputs[size_t(channel)].data(); }
    const double* outputDouble(int32_t channel) const
    {
        return mDoubleOutputs[size_t(channel)].data();
    }

    // [main thread] The record and the dispatcher.
    const AEffect& effect() const { return *mEffect; }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);

    // [main thread] Identity texts (empty when the plug-in does not answer).
    std::string effectName();
    std::string vendorName();
    std::string productName();
    // 1 yes, -1 no, 0 don't know.
    intptr_t canDo(const char* what);

    // [main thread] Parameters, addressed by index.
    int32_t parameterCount() const { return mEffect->numParams; }
    std::string parameterName(int32_t index);
    std::string parameterLabel(int32_t index);
    std::string parameterDisplay(int32_t index);
    float parameter(int32_t index);
    void setParameter(int32_t index, float normalised);
    // The index of the parameter with this name (exact, then ignoring case), or -1.
    int32_t findParameter(const std::string& name);
    // Sets the normalised value whose display text reads `text` (ignoring case and surrounding
    // spaces), searched over the whole range; false when no value shows that text.
    bool setParameterByDisplay(int32_t index, const std::string& text);

    // [main thread] Programs.
    int32_t programCount() const { return mEffect->numPrograms; }
    int32_t currentProgram();
    void setProgram(int32_t index);
    std::string programName(int32_t index);

    // [main thread] State as chunks (bank when `bank`, else the current program).
    std::vector<uint8_t> chunk(bool bank);
    bool setChunk(bool bank, const std::vector<uint8_t>& data);

    // [main thread] What the plug-in reported back so far.
    const CallbackLog& log() const { return mLog; }

    // Our own identity, as the host callback reports it.
    static constexpr const char* kVendor = "Vantrel";
    static constexpr const char* kProduct = "vantrel-render";

  private:
    static intptr_t VST2_CALLBACK hostCallback(AEffect* effect, int32_t opcode, int32_t index,
                                               intptr_t value, void* ptr, float opt);
    intptr_t answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    std::string textOpcode(int32_t opcode, int32_t index);

    platform::DynamicLibrary mLibrary;
    AEffect* mEffect = nullptr;
    std::string mError;
    std::string mDirectory;
    bool mOpened = false;
    bool mResumed = false;
    bool mUseDouble = false;
    bool mInProcess = false;
    double mSampleRate = 44100.0;
    int32_t mBlockSize = 512;
    VstTimeInfo mTimeInfo{};
    CallbackLog mLog;

    // Storage handed to effProcessEvents; it must stay valid until the next block is done.
    std::vector<VstMidiEvent> mEventStore;
    std::vector<uint8_t> mEventList;

    std::vector<std::vector<float>> mFloatInputs, mFloatOutputs;
    std::vector<std::vector<double>> mDoubleInputs, mDoubleOutputs;
    std::vector<float*> mFloatInputPtrs, mFloatOutputPtrs;
    std::vector<double*> mDoubleInputPtrs, mDoubleOutputPtrs;
};

} // namespace vantrel::host
