#pragma once
// The instrument: one object per plug-in instance, owning every sound engine and the work
// buffers of one control period.

#include <vector>

#include "core/ParameterTable.h"
#include "programs/Synth.h"

class Vantrel : public Synth
{
  public:
    static constexpr int kVoices = 64;
    static constexpr int kUniqueId = VST2_FOURCC('V', 't', 'r', 'l');
    static constexpr int kVersion = 0x00010202; // 1.2.2
    static constexpr double kDefaultSampleRate = 44100.0;

    explicit Vantrel(audioMasterCallback host);
    ~Vantrel() override;

    // ---- framework hooks ----
    void Reset() override;
    void OnParamChange(int paramIdx) override;
    void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override;
    void OnIdle() override;
    void OnActivate(bool active) override;
    void ProcessMidiMsg(const MidiMessage& msg) override;
    bool WriteProgramState(ByteChunk& chunk) override;
    int ReadProgramState(const ByteChunk& chunk, int startPos) override;
    void OnProgramChange() override;
    void OnProgramListChange() override;

    // ---- Synth operations ----
    void CreateEditor() override;
    void AllNotesOff() override;
    void DefineParameters() override;

    // The record for the host, after the entry point's last steps.
    AEffect* FinishCreation();

    double StoredSampleRate() const { return mStoredSampleRate; }
    int WorkBufferLength() const { return static_cast<int>(mVoiceMix.size()); }
    int NoteSerial() const { return mNoteSerial; }

  private:
    static IPlugConfig MakeConfig();
    // Sizes every buffer and rate-dependent table for a new sample rate.
    void PrepareForSampleRate(double rate);

    double mStoredSampleRate = 0.0;
    // Work buffers of one control period.
    std::vector<double> mVoiceMix;
    std::vector<double> mEffect;
    std::vector<double> mResonatorInput;
    std::vector<double> mAmplitude;
    std::vector<double> mMg1;
    std::vector<int32_t> mPitchMod;
    std::vector<int32_t> mCutoffMod;
    int mNoteSerial = 0;
};
