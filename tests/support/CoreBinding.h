#pragma once
// The smallest binding of our own: drives a plug-in through the format-neutral interface
// (IPlugBase and the IPlugHost seam) exactly as a format's binding does (rate, block size and
// activation, MIDI before the block, the block under the instance lock with subnormals
// flushed), with no plug-in format linked. Its answers to the plug-in are recorded.

#include <mutex>
#include <string>
#include <vector>

#include "framework/IPlugBase.h"
#include "framework/IPlugHost.h"
#include "platform/FloatingPoint.h"

namespace vtest
{

class CoreBinding final : public IPlugHost
{
  public:
    // Attaches itself to plug (not owned) for as long as it lives.
    explicit CoreBinding(IPlugBase& plug) : mPlug(plug) { mPlug.SetHost(this); }
    ~CoreBinding() override { mPlug.SetHost(nullptr); }
    CoreBinding(const CoreBinding&) = delete;
    CoreBinding& operator=(const CoreBinding&) = delete;

    // Sample rate, block size, then resume: each followed by what a binding runs after it.
    void Start(double sampleRate, int blockSize)
    {
        std::lock_guard<std::recursive_mutex> lock(mPlug.Mutex());
        mPlug.SetSampleRate(sampleRate);
        mPlug.Reset();
        mPlug.SetBlockSize(blockSize);
        mPlug.Reset();
        mPlug.SetActive(true);
        mPlug.OnActivate(true);
    }
    // A normalised value from the host.
    void SetParameter(int paramIdx, double normalized)
    {
        mPlug.SetParameter(paramIdx, normalized, ParamSource::Host);
    }
    // A value typed in the parameter's own units, as a host's text entry gives it.
    void SetParameterValue(int paramIdx, double value)
    {
        mPlug.SetParameterValue(paramIdx, value, ParamSource::Host);
    }
    // Messages for the coming block.
    void Midi(const MidiMessage& msg)
    {
        std::lock_guard<std::recursive_mutex> lock(mPlug.Mutex());
        mPlug.ProcessMidiMsg(msg);
    }
    // One block: two inputs (null for silence) and two outputs of frames samples.
    void Process(const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                 int frames)
    {
        if (mSilence.size() < static_cast<size_t>(frames))
        {
            mSilence.assign(static_cast<size_t>(frames), 0.0);
        }
        std::lock_guard<std::recursive_mutex> lock(mPlug.Mutex());
        platform::ScopedFlushDenormals flush;
        double* inputs[2] = {const_cast<double*>(inLeft ? inLeft : mSilence.data()),
                             const_cast<double*>(inRight ? inRight : mSilence.data())};
        double* outputs[2] = {outLeft, outRight};
        mPlug.ProcessDoubleReplacing(inputs, outputs, frames);
    }

    // ---- what the plug-in asked of its host ----
    std::vector<int> automated;
    std::vector<MidiMessage> midiOut;
    HostTimeInfo time; // what the host reports

    void Automate(int paramIdx, double) override { automated.push_back(paramIdx); }
    void BeginEdit(int) override {}
    void EndEdit(int) override {}
    void ProgramsChanged() override {}
    bool SendMidi(const MidiMessage& msg) noexcept override
    {
        if (midiOut.size() < midiOut.capacity())
        {
            midiOut.push_back(msg);
        }
        return true;
    }
    void GetTime(HostTimeInfo& info) noexcept override { info = time; }
    bool ResizeEditor(int, int) override { return false; }
    const std::string& Vendor() override { return mVendor; }

  private:
    IPlugBase& mPlug;
    std::vector<double> mSilence;
    std::string mVendor;
};

} // namespace vtest
