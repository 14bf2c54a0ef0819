#include "instrument/Vantrel.h"

#include <algorithm>

namespace
{
// The tag of every program state record this instrument writes; it names the state format's
// version, which has stayed 1.2.1 while the instrument moved on.
constexpr char kStateTag[] = "Vantrel_1.2.1";
constexpr int kStateTagLength = 13;
static_assert(sizeof(kStateTag) == kStateTagLength + 1, "13-byte tag");
} // namespace

IPlugConfig Vantrel::MakeConfig()
{
    IPlugConfig config;
    config.nParams = kNumParams;
    config.channelIO = "1-1 2-2";
    config.nPrograms = 64;
    config.effectName = "Vantrel";
    config.productName = "";
    config.vendorName = "Harrow Lane Music";
    config.vendorVersion = kVersion;
    config.uniqueID = kUniqueId;
    config.doesMidiIn = true;
    config.doesMidiOut = true;
    config.programsAsChunks = true;
    config.isInstrument = true;
    config.latency = 0;
    return config;
}

Vantrel::Vantrel() : Synth(MakeConfig()), mVoices(mBank)
{
    BindSources();
    // Before any parameter is applied the frequency and cutoff modulation follow the GEG and
    // the pulse width follows MG2, as their "off" settings do.
    mFmSource = &mGeg.mainOutput();
    mCutoffSource = &mGeg.mainOutput();
    mPwmSource = &mMg2.output();
    // MG2 steps once per control period, a millisecond.
    mMg2.setStepRate(1000.0);
    // A host may process before telling the rate: buffers, tables and MG1's step rate exist
    // for the default rate before the program's parameters are applied.
    PrepareForSampleRate(kDefaultSampleRate);
    mControlPeriod = static_cast<int>(kDefaultSampleRate) / 1000;

    DefineParameters();
    if (!LoadBankFile(mStartupBankPath))
    {
        mStartupBankPath.clear();
        LoadStartupOrFactoryBank();
    }
    CreateEditor();
}

// The work buffers, the ensemble's delay lines and the voices' sample buffers are members that
// free themselves; the Synth layer and the framework follow.
Vantrel::~Vantrel() = default;

void Vantrel::DefineParameters()
{
    DefineParameterTable(*this);
}

void Vantrel::BindSources()
{
    using S = ModulationSource;
    mSourceTable.bindSource(S::kGeg, &mGeg.mainOutput());
    mSourceTable.bindSource(S::kGegPositive, &mGeg.levelOutput());
    mSourceTable.bindSource(S::kModulatedMg, &mModulatedMg);
    mSourceTable.bindSource(S::kMg1, &mMg1Copy);
    mSourceTable.bindSource(S::kMg2, &mMg2.output());
    mSourceTable.bindSource(S::kSampleHold, &mSampleHold.output());
    mSourceTable.bindSource(S::kVp1, &mVp1.output());
    mSourceTable.bindSource(S::kVp2, &mVp2.output());
    mSourceTable.bindSource(S::kKey, &mLastKey);
    mSourceTable.bindSource(S::kPitchBend, &mPitchBend);
    mSourceTable.bindSource(S::kPitchBendPositive, &mPitchBendPositive);
    mSourceTable.bindSource(S::kModWheel, &mModWheel);
    mSourceTable.bindSource(S::kModWheelPositive, &mModWheelPositive);
    for (int k = 0; k < ExternalControls::kVoltageCount; ++k)
    {
        mSourceTable.bindSource(static_cast<S>(static_cast<int>(S::kVc1) + k),
                                &mExternal.voltage(k));
    }
    for (int t = 1; t < kTriggerSourceCount; ++t)
    {
        mSourceTable.bindTrigger(static_cast<TriggerSource>(t),
                                 &mTriggers[static_cast<std::size_t>(t)]);
    }
}

double Vantrel::SourceValue(ModulationSource source) const
{
    const double* value = mSourceTable.resolveSource(static_cast<int>(source));
    return value ? *value : 0.0;
}

void Vantrel::PrepareForSampleRate(double rate)
{
    mStoredSampleRate = rate;
    // One control period is a millisecond of whole samples, never less than one sample.
    const int period = std::max(static_cast<int>(rate) / 1000, 1);
    const auto n = static_cast<size_t>(period);
    mVoiceMix.assign(n, 0.0);
    mEffect.assign(n, 0.0);
    mResonatorInput.assign(n, 0.0);
    mAmplitude.assign(n, 0.0);
    mMg1Buffer.assign(n, 0.0);
    mPitchMod.assign(n, 0);
    mCutoffMod.assign(n, 0);

    mBank.setSampleRate(rate, mPitchMod.data());
    // Rebuilds the filter coefficient table and silences every voice.
    mVoices.setSampleRate(rate, mCutoffMod.data());
    for (ResonatorPeak& peak : mResonators)
    {
        peak.setSampleRate(rate);
    }
    mGeg.setSampleRate(rate);
    mEnsemble.prepare(rate);
    mTempoClock.setSampleRate(rate);
    // MG1 steps once per sample; its period follows when the parameters are applied again.
    mMg1.setStepRate(rate);
}

void Vantrel::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    Synth::Reset();
    if (GetSampleRate() != mStoredSampleRate)
    {
        PrepareForSampleRate(GetSampleRate());
    }
    mNoteSerial = 0;
}

void Vantrel::OnActivate(bool active)
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    Synth::OnActivate(active);
    ShowActiveLed(active);
}

bool Vantrel::WriteProgramState(ByteChunk& chunk)
{
    chunk.PutBytes(kStateTag, kStateTagLength);
    const int current = GetCurrentPresetIdx();
    chunk.PutInt32(current);
    const ProgramSlot* slot = GetPreset(current);
    chunk.PutStr(slot ? slot->name : std::string());
    for (int i = 0; i < NParams(); ++i)
    {
        chunk.PutDouble(GetParam(i)->Value());
    }
    return chunk.Size() > 0;
}

int Vantrel::ReadProgramState(const ByteChunk& chunk, int startPos)
{
    int pos = startPos;
    if (pos >= 0 && chunk.Size() - pos >= kStateTagLength &&
        std::equal(kStateTag, kStateTag + kStateTagLength, chunk.Data() + pos))
    {
        // The record's own copy of the slot index and name is not needed: the slot holds both.
        // Skipping the name keeps a recall (a MIDI program change) free of allocation.
        int32_t index = 0;
        pos = chunk.GetInt32(&index, pos + kStateTagLength);
        pos = pos < 0 ? -1 : chunk.SkipStr(pos);
    }
    for (int i = 0; i < NParams() && pos >= 0; ++i)
    {
        double v = 0.0;
        const int next = chunk.GetDouble(&v, pos);
        GetParam(i)->Set(next < 0 ? 0.0 : v);
        pos = next;
    }
    for (int i = 0; i < NParams(); ++i)
    {
        ParamChanged(i, StateSource());
    }
    return pos;
}

void Vantrel::OnProgramChange()
{
    Synth::OnProgramChange();
}

void Vantrel::OnProgramListChange()
{
    OnProgramChange();
}
