#pragma once
// The instrument: one object per plug-in instance, owning every sound engine and the work
// buffers of one control period. Its member functions are spread over files named for what
// they hold: Vantrel.cpp (construction, reset, lifecycle, program state), KeyAssignment.cpp
// (MIDI intake, the event drain, notes and controllers), ControlRateUpdate.cpp (modulation,
// once per control period), BlockProcessing.cpp (the audio block and the output stage),
// ParameterDispatch.cpp (parameter changes).

#include <array>
#include <cstdint>
#include <vector>

#include "Version.h"
#include "engine/KeyFilter.h"
#include "engine/KeyVoice.h"
#include "engine/KeyVoiceBank.h"
#include "engine/ToneGeneratorBank.h"
#include "instrument/ModulationSource.h"
#include "instrument/ParameterTable.h"
#include "modulation/AmplitudeControl.h"
#include "modulation/Ensemble.h"
#include "modulation/ExternalControls.h"
#include "modulation/GeneralEnvelopeGenerator.h"
#include "modulation/MG.h"
#include "modulation/NoiseGenerator.h"
#include "modulation/ResonatorPeak.h"
#include "modulation/SH.h"
#include "modulation/TempoClock.h"
#include "modulation/VoltageProcessor.h"
#include "synth/Synth.h"

class IControl;
class IHLInfoBubble;
class IHLSwitchMidiLearn;

class Vantrel : public Synth
{
  public:
    static constexpr int kVoices = 64;
    static constexpr int kResonators = 3;
    // 'Vtrl', the first letter in the most significant byte.
    static constexpr int kUniqueId = ('V' << 24) | ('t' << 16) | ('r' << 8) | 'l';
    static constexpr int kVersion = VANTREL_VERSION_PACKED;
    static constexpr double kDefaultSampleRate = 44100.0;
    // The panel: its size in pixels and how often it redraws per second.
    static constexpr int kEditorWidth = 1072;
    static constexpr int kEditorHeight = 456;
    static constexpr int kEditorFPS = 25;
    // The cutoff glide's base at full "Cutoff": the top of the key filter's cutoff index.
    static constexpr int kCutoffBaseSpan = 17280;
    // Control periods the cutoff glide takes to reach a new "Cutoff" (about 100 ms).
    static constexpr int kCutoffGlideSteps = 100;

    // [construction, process-wide creation lock] Complete but without a host until a binding
    // attaches one (instrument/entry/ holds one entry file per format).
    Vantrel();
    // [UI thread]
    ~Vantrel() override;

    // ---- framework hooks ----
    // [any thread, instance lock]
    void Reset() override;
    // [any thread, instance lock held by the caller; the audio thread for learned controllers
    // and program changes]
    void OnParamChange(int paramIdx) noexcept override;
    // [audio thread, instance lock]
    void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) noexcept override;
    // [UI thread, instance lock] The generator LEDs follow their generators while the window
    // is open; a completed learn turns the learn switch off.
    void OnIdle() override;
    // [any thread, instance lock]
    void OnActivate(bool active) override;
    // [audio thread, instance lock] Learn takes its controller here; everything else waits in
    // the queue for the control period it falls in.
    void ProcessMidiMsg(const MidiMessage& msg) noexcept override;
    // [any thread, instance lock]
    bool WriteProgramState(ByteChunk& chunk) override;
    int ReadProgramState(const ByteChunk& chunk, int startPos) override;
    void OnProgramChange() override;
    void OnProgramListChange() override;
    // [any thread] Every control shows its parameter again, and the program display follows.
    void RedrawParamControls() override;

    // ---- Synth operations ----
    // [construction] Builds the panel (Panel.cpp).
    void CreateEditor() override;
    // [audio thread, or any thread under the instance lock] Releases every key; the GEG and the
    // keyboard triggers stay.
    void AllNotesOff() noexcept override;
    // [construction]
    void DefineParameters() override;

    // ---- state for the editor and tests [any thread, instance lock] ----
    double StoredSampleRate() const { return mStoredSampleRate; }
    int WorkBufferLength() const { return static_cast<int>(mVoiceMix.size()); }
    int NoteSerial() const { return mNoteSerial; }
    const KeyVoice& Voice(int index) const { return mVoices.voice(index); }
    const ToneGeneratorBank& Bank() const { return mBank; }
    const GeneralEnvelopeGenerator& Geg() const { return mGeg; }
    const MG& Mg1() const { return mMg1; }
    const MG& Mg2() const { return mMg2; }
    const SH& SampleHold() const { return mSampleHold; }
    int CutoffBase() const { return mCutoffBase; }
    double VoiceGain() const { return mVoiceGain; }
    double InputGain() const { return mInputGain; }
    // The live value of a source (0.0 for "off"); a trigger flag as the last update left it.
    double SourceValue(ModulationSource source) const;
    bool TriggerFlag(TriggerSource trigger) const
    {
        return mTriggers[static_cast<std::size_t>(trigger)];
    }
    // The panel's kick button: fires External Trigger 1 at the next update. [UI thread]
    void KickTrigger1() { mExternal.kickTrigger1(); }

    // ---- the panel (Panel.cpp) ----
    enum Led
    {
        kLedMg1,
        kLedMg2,
        kLedActive,
        kLedSampleHold,
        kLedGeg,
        kLedCount
    };
    // The LED's control (nullptr without an editor). [UI thread]
    IControl* LedControl(Led led) const { return mLeds[static_cast<size_t>(led)]; }
    IHLInfoBubble* InfoBubble() const { return mInfoBubble; }
    IControl* ProgramMenu() const { return mProgramMenu; }

  private:
    static IPlugConfig MakeConfig();

    // Shows or hides the active LED. [any thread, instance lock]
    void ShowActiveLed(bool active);

    // Points the source table at every module's live output. [construction]
    void BindSources();
    // Sizes every buffer and rate-dependent table for a new sample rate; silences the voices.
    // [construction, or reset under the instance lock]
    void PrepareForSampleRate(double rate);

    // ---- key assignment (KeyAssignment.cpp) [audio thread] ----
    // The queued messages of the control period that begins now.
    void DrainEvents(int period) noexcept;
    void HandleQueuedMessage(const MidiMessage& msg) noexcept;
    void NoteOn(int key, int velocity) noexcept;
    void NoteOff(int key) noexcept;
    void SustainPedal(int value) noexcept;
    void ControllerChange(int controller, int value) noexcept;
    int ChooseVoice(int key) const noexcept;

    // ---- block processing (BlockProcessing.cpp) [audio thread] ----
    // The voice mix of a whole control period, and the generators moved on by it.
    void RenderVoices(int period) noexcept;

    // ---- control rate (ControlRateUpdate.cpp) [audio thread] ----
    void ControlRateUpdate(int period) noexcept;
    void DeriveTriggers() noexcept;
    void ResonatorControl() noexcept;

    // ---- parameter dispatch (ParameterDispatch.cpp) [any thread, instance lock; the audio
    // thread for learned controllers and program changes] ----
    void ApplyParameter(int paramIdx, double value) noexcept;
    // Sets a frequency parameter back to a generator's stored frequency, within its range.
    void RestoreFrequencyParameter(int paramIdx, double hz);

    double mStoredSampleRate = 0.0;

    // ---- engines ----
    ToneGeneratorBank mBank;
    // The 64 key voices with their filter coefficient table, rendered in lockstep.
    KeyVoiceBank mVoices;
    std::array<ResonatorPeak, kResonators> mResonators{};
    Ensemble mEnsemble;
    TempoClock mTempoClock;
    SH mSampleHold;
    GeneralEnvelopeGenerator mGeg;
    MG mMg1;
    MG mMg2;
    NoiseGenerator mNoise;
    VoltageProcessor mVp1;
    VoltageProcessor mVp2;
    AmplitudeControl mAmplitudeControl;
    ExternalControls mExternal;

    // ---- work buffers of one control period ----
    std::vector<double> mVoiceMix;
    std::vector<double> mEffect;
    std::vector<double> mResonatorInput;
    std::vector<double> mAmplitude;
    std::vector<double> mMg1Buffer;
    std::vector<int32_t> mPitchMod;
    std::vector<int32_t> mCutoffMod;

    // ---- modulation routing: resolved references and stored values ----
    SourceTable mSourceTable;
    const double* mFmSource = nullptr;
    const double* mPwmSource = nullptr;
    const double* mCutoffSource = nullptr;
    const double* mResCutoffSource = nullptr;
    const double* mVca1Source = nullptr;
    const double* mVca2Source = nullptr;
    const double* mMg1FreqSource = nullptr;
    const double* mMg1ModSource = nullptr;
    const double* mShInputSource = nullptr;
    bool mShInputNoise = false;
    const double* mVp1Source = nullptr;
    const double* mVp2Source = nullptr;
    const bool* mGegTrigger = nullptr;
    double mPitchBendSpan = 0.0;
    double mFinalLevel = 0.0;
    double mDirectLevel = 0.0;
    double mPanFinal = 0.5;
    double mPanDirect = 0.5;
    bool mFmMod = false;
    bool mFmNegative = false;
    double mFmMg1 = 0.0;
    double mFmGeg = 0.0;
    bool mCutoffModOn = false;
    double mCutoffMg1 = 0.0;
    double mCutoffGeg = 0.0;
    bool mResonatorsOn = false;
    bool mResMod = false;
    double mResExt = 0.0;
    bool mAmMod = false;
    bool mEnsembleOn = false;
    bool mMg1Selected = false;
    bool mVp2OwnInput = true;
    int mClock1Division = 0;
    int mClock2Division = 0;
    double mVoiceGain = 1.0;
    double mInputGain = 0.0;

    // ---- sources without a module of their own, and the trigger flags ----
    double mLastKey = 0.0;
    double mPitchBend = 0.0;
    double mPitchBendPositive = 0.0;
    double mModWheel = 0.0;
    double mModWheelPositive = 0.0;
    double mModulatedMg = 0.0;
    double mMg1Copy = 0.0;
    std::array<bool, kTriggerSourceCount> mTriggers{};

    // ---- cutoff glide ----
    double mGlideValue = 1.0;
    double mGlideStep = 0.0;
    int mGlideRemaining = 0;
    int mCutoffBase = kCutoffBaseSpan;

    int mNoteSerial = 0;

    // ---- output stage ----
    double mFinalLeft = 0.0;
    double mFinalRight = 0.0;
    double mDirectLeft = 0.0;
    double mDirectRight = 0.0;

    // ---- panel references (the editor owns the controls) ----
    IControl* mProgramMenu = nullptr;
    IHLInfoBubble* mInfoBubble = nullptr;
    // Turned off at idle once a learn completes.
    IHLSwitchMidiLearn* mLearnSwitch = nullptr;
    std::array<IControl*, kLedCount> mLeds{};
    // Whether each generator LED is shown, as last set at idle time.
    std::array<bool, kLedCount> mLedShown{};
};
