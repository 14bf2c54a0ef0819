// The phrases a musician would play to hear a program of each kind, chosen by the category
// prefix of the program's name ("LED:" lead, "PAD:" pad, "KEY:" keys, "BAS:" bass, "DRM:" drum,
// "SEQ:" sequence, "SFX:" effect), and the moves of the modulation wheel for programs that
// listen to it. Plain data: `render-programs` plays them through a host, the level checks of
// the factory bank through theirs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::host
{

// The phrases are written in beats at this tempo, in 4/4.
constexpr double kPhraseTempo = 120.0;
constexpr int32_t kPhraseBeatsPerBar = 4;

enum class ProgramKind
{
    Lead,
    Pad,
    Keys,
    Bass,
    Drum,
    Sequence,
    Effect,
    Other
};

ProgramKind programKind(const std::string& programName);
const char* programKindName(ProgramKind kind);

struct PhraseNote
{
    double startBeat;
    double lengthBeats;
    uint8_t key;
    uint8_t velocity;
};

// The modulation wheel (controller 1) set to value at this beat.
struct WheelMove
{
    double beat;
    uint8_t value;
};

struct Phrase
{
    const char* description;
    std::vector<PhraseNote> notes;
    std::vector<WheelMove> wheel;
};

// The phrase for a program of this name; with `moveWheel` the wheel rises to half way during
// the first beat, as a player brings it in, and stays there.
Phrase phraseFor(const std::string& programName, bool moveWheel);

// Whether a program needs the wheel to be heard as meant: one of its source selectors
// (parameters whose names end in "Src") shows the wheel ("MW" or "MW+").
bool selectsModWheel(const std::string& parameterName, const std::string& display);

// A MIDI message of a phrase at its sample position from the phrase's start.
struct PhraseEvent
{
    int64_t sample;
    uint8_t bytes[3];
};

// The phrase's messages in time order at this many samples a beat; on one sample a note-off goes
// before a note-on (so a repeated key restarts) and the wheel before both.
std::vector<PhraseEvent> phraseEvents(const Phrase& phrase, double samplesPerBeat);

// The beat at which the phrase's last note ends.
double phraseEndBeat(const Phrase& phrase);

// The note that starts first (the lowest key among those starting together): its attack is the
// one the overview times. A phrase without notes gives a note of no length at beat 0.
PhraseNote firstNote(const Phrase& phrase);

} // namespace vantrel::host
