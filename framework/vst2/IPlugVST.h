#pragma once
// The VST 2.4 binding: the AEffect record a host drives, turned into the calls of the
// format-neutral plug-in (IPlugBase), always under the instance lock; and the plug-in's host
// services (automation, edits, time, MIDI out, editor size) turned into the host's callback.
// A host's nonsense (null pointers, indices out of range, unknown opcodes) returns quietly.
//
// The plug-in owns its binding: the host's effClose deletes the plug-in, and with it this.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/IPlugBase.h"
#include "framework/IPlugHost.h"
#include "vst2/vst2.h"

class IPlugVST final : public IPlugHost
{
  public:
    // [construction thread] Binds plug to the host (the plug-in adopts the binding) and returns
    // the record for the host. The editor flag and size follow the editor attached by then.
    static AEffect* Attach(audioMasterCallback host, IPlugBase& plug);
    // [construction thread] The entry point's last steps: every empty program slot takes the
    // live state as "Empty", the binding is attached and at least one program is reported.
    static AEffect* Create(audioMasterCallback host, IPlugBase& plug);
    // The binding behind a record this binding made; nullptr for any other.
    static IPlugVST* FromEffect(AEffect* effect);

    IPlugVST(audioMasterCallback host, IPlugBase& plug);
    ~IPlugVST() override;
    IPlugVST(const IPlugVST&) = delete;
    IPlugVST& operator=(const IPlugVST&) = delete;

    // The record handed to the host [construction thread].
    AEffect* GetAEffect()
    {
        SyncEditorRect();
        return &mAEffect;
    }
    IPlugBase& Plug() { return mPlug; }
    // Editor size reported through effEditGetRect; sets the editor flag.
    void SetEditorRect(int width, int height);
    // Raises the reported program count.
    void EnsureProgramCount(int atLeast);

    // ---- IPlugHost ----
    void Automate(int paramIdx, double normalized) override;
    void BeginEdit(int paramIdx) override;
    void EndEdit(int paramIdx) override;
    void ProgramsChanged() override;
    bool SendMidi(const MidiMessage& msg) noexcept override;
    void GetTime(HostTimeInfo& info) noexcept override;
    bool ResizeEditor(int width, int height) override;
    const std::string& Vendor() override;

  private:
    intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    // The editor's opcodes: under the editor lock, never the instance lock, so the audio
    // thread never waits while the panel draws (IPlugVSTEditor.cpp).
    static bool IsEditorOpcode(int32_t opcode);
    intptr_t DispatchEditor(int32_t opcode, void* ptr);
    void SyncEditorRect();
    // The host's event list as MIDI messages, each handed to the plug-in (IPlugVSTEvents.cpp).
    void TakeEvents(const VstEvents& events);
    void ProcessFloat(float** inputs, float** outputs, int32_t nFrames);
    void ProcessDouble(double** inputs, double** outputs, int32_t nFrames);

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

    IPlugBase& mPlug;
    const IPlugConfig& mConfig;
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
