#pragma once
// The VST 2.4 binding: turns the host's calls on the AEffect record into the framework's
// hooks, always under the instance lock, and answers the host's questions about the plug-in.
// A host's nonsense (null pointers, indices out of range, unknown opcodes) returns quietly.

#include <mutex>
#include <vector>

#include "framework/IPlugBase.h"
#include "vst2/vst2.h"

class IPlugVST : public IPlugBase
{
  public:
    IPlugVST(audioMasterCallback host, const IPlugConfig& config);
    ~IPlugVST() override;

    // The record handed to the host [construction thread].
    // The editor flag and size follow the editor attached by then.
    AEffect* GetAEffect()
    {
        SyncEditorRect();
        return &mAEffect;
    }
    // Editor size reported through effEditGetRect; sets the editor flag.
    void SetEditorRect(int width, int height);

    void InformHostOfParamChange(int paramIdx, double normalized) override;
    void BeginInformHostOfParamChange(int paramIdx) override;
    void EndInformHostOfParamChange(int paramIdx) override;
    void InformHostOfProgramChange() override;
    // [audio thread]
    bool SendMidiMsg(const MidiMessage& msg) noexcept override;
    // [audio thread]
    void GetTime(HostTimeInfo& info) noexcept override;
    const std::string& HostVendor() override;
    // [UI thread] audioMasterSizeWindow: true when the host resized its window.
    bool ResizeEditorWindow(int width, int height) override;

  protected:
    // Raises the reported program count (the entry point's step after construction).
    void EnsureProgramCount(int atLeast);
    intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    // The editor's opcodes: under the editor lock, never the instance lock, so the audio
    // thread never waits while the panel draws (IPlugVSTEditor.cpp).
    static bool IsEditorOpcode(int32_t opcode);
    intptr_t DispatchEditor(int32_t opcode, void* ptr);
    void SyncEditorRect();
    void ProcessFloat(float** inputs, float** outputs, int32_t nFrames);
    void ProcessDouble(double** inputs, double** outputs, int32_t nFrames);

  private:
    static intptr_t VST2_CALLBACK DispatcherProc(AEffect* effect, int32_t opcode, int32_t index,
                                                 intptr_t value, void* ptr, float opt);
    static void VST2_CALLBACK ProcessProc(AEffect* effect, float** inputs, float** outputs,
                                          int32_t nFrames);
    static void VST2_CALLBACK ProcessDoubleProc(AEffect* effect, double** inputs, double** outputs,
                                                int32_t nFrames);
    static void VST2_CALLBACK SetParameterProc(AEffect* effect, int32_t index, float value);
    static float VST2_CALLBACK GetParameterProc(AEffect* effect, int32_t index);

    intptr_t CallHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    void SizeBuffers(int blockSize);

    audioMasterCallback mHost = nullptr;
    AEffect mAEffect{};
    ERect mEditorRect{};
    // [UI thread] Held while the editor opens, closes and idles.
    std::recursive_mutex mEditorMutex;
    std::string mHostVendorText;
    bool mHostVendorAsked = false;
    // Conversion and silence buffers, sized outside processing.
    int mCapacity = 0;
    int mSliceOffset = 0; // frames of the current host block already rendered
    // One buffer per channel the configuration names (its largest "in-out" pair), and the
    // pointers handed to the processing hook.
    std::vector<std::vector<double>> mInScratch;
    std::vector<std::vector<double>> mOutScratch;
    std::vector<double*> mIn;
    std::vector<double*> mOut;
    std::vector<double> mSilence;
    std::vector<double> mDiscard;
    VstEvents mOutEvents{};
    VstMidiEvent mOutEvent{};
};
