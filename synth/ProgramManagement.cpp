#include "synth/Synth.h"

// Program management: selecting, copying, pasting and initializing programs, and the MIDI
// program change. The slots themselves and their records belong to the framework.

void Synth::InitProgram()
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    for (int i = 0; i < NParams(); ++i)
    {
        // The default itself, not its trip through the normalized shape, so "Init" holds the
        // table's values exactly; the host and the engine hear of it as of any edit.
        GetParam(i)->SetToDefault();
        ParamChanged(i, ParamSource::ProgramInit);
    }
    ModifyCurrentPreset("Init");
    OnProgramChange();
    ReportAllParameters();
}

void Synth::SelectProgram(int idx)
{
    if (!GetPreset(idx))
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    // The edits of the program being left stay in its slot.
    ModifyCurrentPreset();
    RecallProgramSlot(idx);
    InformHostOfProgramChange();
    ReportAllParameters();
}

void Synth::CopyProgram()
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    ModifyCurrentPreset();
    mCopySource = GetCurrentPresetIdx();
    mClipboard.Clear();
    WriteProgramState(mClipboard);
}

void Synth::PasteProgram()
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (mClipboard.Size() == 0)
    {
        return;
    }
    ReadProgramState(mClipboard, 0);
    // The name the copied slot carries now, so a rename after the copy travels too.
    const ProgramSlot* source = GetPreset(mCopySource);
    const std::string name = source ? source->name : std::string();
    ModifyCurrentPreset(name.c_str());
    OnProgramChange();
    ReportAllParameters();
}

void Synth::ReportAllParameters()
{
    for (int i = 0; i < NParams(); ++i)
    {
        InformHostOfParamChange(i, GetParam(i)->GetNormalized());
    }
}

void Synth::MidiProgramChange(int program) noexcept
{
    if (IgnoreProgramChange())
    {
        return;
    }
    // Programs 64..127 find no slot and change nothing; the program left keeps no edits. A
    // slot without a record takes the live state, which may need memory: should that fail,
    // the change is dropped rather than the audio thread ended.
    try
    {
        RecallProgramSlot(program);
    }
    catch (...)
    {
    }
}
