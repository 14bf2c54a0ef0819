/*
 * Sets up the instrument for the host and keeps its per-control-period work buffers sized to the
 * sample rate: the constructor loads the startup bank or falls back, then sizes the buffers for
 * the default rate, and Reset resizes them only when the rate changes. Program state is a tag, the
 * current program's index and name, then one double per parameter in index order, so writer and
 * reader walk the same NParams() list. Audio output is zero-filled, and MIDI is only forwarded
 * when MIDI thru is on.
 */
#include "core/Vantrel.h"

#include <algorithm>

namespace
{
// The tag of every program state record this instrument writes; it names the state format's
// version, which has stayed 1.2.1 while the instrument moved on.
constexpr char kStateTag[] = "Vantrel_1.2.1";
constexpr int kStateTagLength = 13;
// Keeps the length constant equal to the literal minus its terminating zero, since the tag is
// written and compared without that zero.
static_assert(sizeof(kStateTag) == kStateTagLength + 1, "13-byte tag");
} // namespace

IPlugConfig Vantrel::MakeConfig()
{
    IPlugConfig config;
    config.nParams = kNumParams;
    // Mono in to mono out, and stereo in to stereo out.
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

Vantrel::Vantrel(audioMasterCallback host) : Synth(host, MakeConfig())
{
    DefineParameters();
    // When the startup bank cannot be loaded its path is cleared first, so the fallback runs with
    // no startup bank selected.
    if (!LoadBankFile(mStartupBankPath))
    {
        mStartupBankPath.clear();
        LoadStartupOrFactoryBank();
    }
    CreateEditor();
    // A host may process before telling the rate: the buffers exist for the default rate.
    PrepareForSampleRate(kDefaultSampleRate);
    // 44 at the default rate, the same length PrepareForSampleRate gives the buffers for that
    // rate.
    mControlPeriod = static_cast<int>(kDefaultSampleRate) / 1000;
}

Vantrel::~Vantrel() = default;

AEffect* Vantrel::FinishCreation()
{
    // Empty slots get a name, and at least one program exists, before the host receives the
    // record.
    FillEmptySlots("Empty");
    EnsureProgramCount(1);
    return GetAEffect();
}

void Vantrel::DefineParameters() { DefineParameterTable(*this); }

void Vantrel::CreateEditor() {}

void Vantrel::PrepareForSampleRate(double rate)
{
    mStoredSampleRate = rate;
    // At least one sample: 44100 Hz gives 44, 48000 Hz gives 48, and any rate below 1000 gives 1.
    const int period = std::max(static_cast<int>(rate) / 1000, 1);
    const auto n = static_cast<size_t>(period);
    mVoiceMix.assign(n, 0.0);
    mEffect.assign(n, 0.0);
    mResonatorInput.assign(n, 0.0);
    mAmplitude.assign(n, 0.0);
    mMg1.assign(n, 0.0);
    mPitchMod.assign(n, 0);
    mCutoffMod.assign(n, 0);
}

void Vantrel::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    Synth::Reset();
    // Buffers are resized only when the rate changed, so a Reset at the same rate keeps them.
    if (GetSampleRate() != mStoredSampleRate)
    {
        PrepareForSampleRate(GetSampleRate());
    }
    mNoteSerial = 0;
}

void Vantrel::OnParamChange(int paramIdx)
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    Synth::OnParamChange(paramIdx);
}

void Vantrel::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames)
{
    (void)inputs;
    std::fill(outputs[0], outputs[0] + nFrames, 0.0);
    std::fill(outputs[1], outputs[1] + nFrames, 0.0);
}

void Vantrel::OnIdle() {}

void Vantrel::OnActivate(bool active)
{
    Synth::OnActivate(active);
}

void Vantrel::ProcessMidiMsg(const MidiMessage& msg)
{
    if (MidiThru())
    {
        SendMidiMsg(msg);
    }
}

void Vantrel::AllNotesOff() { mHeldKeys.Clear(); }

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
    // The tag is optional: without it at startPos the values are read from startPos directly; with
    // it, the index and name after it are read and skipped past.
    if (pos >= 0 && chunk.Size() - pos >= kStateTagLength &&
        std::equal(kStateTag, kStateTag + kStateTagLength, chunk.Data() + pos))
    {
        int32_t index = 0;
        std::string name;
        pos = chunk.GetInt32(&index, pos + kStateTagLength);
        pos = pos < 0 ? -1 : chunk.GetStr(&name, pos);
    }
    // A value that fails to read sets its parameter to 0 and makes pos negative, which ends the
    // loop; later parameters keep their values.
    for (int i = 0; i < NParams() && pos >= 0; ++i)
    {
        double v = 0.0;
        const int next = chunk.GetDouble(&v, pos);
        GetParam(i)->Set(next < 0 ? 0.0 : v);
        pos = next;
    }
    // Every parameter is announced afterwards, even after a failed read.
    for (int i = 0; i < NParams(); ++i)
    {
        OnParamChange(i);
    }
    return pos;
}

void Vantrel::OnProgramChange() { Synth::OnProgramChange(); }

void Vantrel::OnProgramListChange() { OnProgramChange(); }
