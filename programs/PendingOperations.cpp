/*
 * Definitions of Synth's program, configuration, MIDI learn and tuning methods that ignore their
 * arguments, cast to void so the compiler does not warn of unused parameters, and return fixed
 * answers: no settings file, no learned parameter, no matching tuning, and failure for tuning
 * files.
 */
#include "programs/Synth.h"

// Program management, configuration, MIDI learn and tunings: placeholders until they are
// written; each does nothing or reports failure.

void Synth::InitProgram() {}
void Synth::SelectProgram(int idx) { (void)idx; }
void Synth::CopyProgram() {}
void Synth::PasteProgram() {}
void Synth::ReportAllParameters() {}
void Synth::MidiProgramChange(int program) { (void)program; }
// Every caller gets the answer for an absent settings file, so no setting is read.
Synth::ConfigRead Synth::ReadConfiguration() { return ConfigRead::FileDoesNotExist; }
void Synth::WriteConfiguration(ConfigWrite which) { (void)which; }
void Synth::WriteStartupBankSection() {}
void Synth::WriteProgramFilesPath() {}
void Synth::SetStartupBank(const std::string& path) { (void)path; }
void Synth::UnselectStartupBank() {}
void Synth::ArmLearn(bool armed, bool unlearn)
{
    (void)armed;
    (void)unlearn;
}
void Synth::LearnStep() {}
bool Synth::TakeLearnController(int controller)
{
    (void)controller;
    return false;
}
int Synth::LearnedParameter(int controller) const
{
    (void)controller;
    // -1 means no parameter, for every controller.
    return -1;
}
void Synth::SetLearnEntry(int controller, int paramIdx)
{
    (void)controller;
    (void)paramIdx;
}
void Synth::ApplyTuning(int index) { (void)index; }
// -1 means no built-in tuning matches.
int Synth::MatchTuning() const { return -1; }
const char* Synth::TuningName(int index)
{
    (void)index;
    return "";
}
bool Synth::LoadTuningFile(const std::string& path)
{
    (void)path;
    // Always false, so every load reports failure.
    return false;
}
bool Synth::SaveTuningFile(const std::string& path, const std::string& description)
{
    (void)path;
    (void)description;
    return false;
}
