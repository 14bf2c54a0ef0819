/*
 * Builds the test phrase a program is rendered with. programKind reads the category from the
 * name's prefix, and notesFor picks a fixed note list for that kind. phraseFor can add a rising
 * wheel to that list. phraseEvents turns the beats into MIDI messages at sample positions, and
 * phraseEndBeat gives where the notes stop. Every function works only on its arguments and
 * constant tables, with no shared state, so the calls need no order.
 */
#include "cli/ProgramPhrases.h"

#include "midi/MidiStatus.h"

#include <algorithm>
#include <cmath>

namespace vantrel::host
{

namespace
{
constexpr uint8_t kNoteOffStatus = midi::kNoteOff;
constexpr uint8_t kNoteOnStatus = midi::kNoteOn;
constexpr uint8_t kControlChangeStatus = midi::kControlChange;
// Controller number 1; phraseEvents sends it as the first data byte of a control change, with the
// wheel value as the second.
constexpr uint8_t kModWheel = 1;
// Half way up, reached over the first beat in this many steps (a hand's movement, not a jump).
constexpr uint8_t kWheelHalf = 64;
// With 16 steps, phraseFor writes 17 moves at beats 0, 1/16, ..., 1 with values 0, 4, ..., 64;
// step 8, for example, gives beat 0.5 and value 64 * 8 / 16 = 32.
constexpr int kWheelSteps = 16;

// Every key gets the same start, length and velocity, in the order given; an empty key list gives
// no notes.
std::vector<PhraseNote> chord(double start, double length, std::initializer_list<uint8_t> keys,
                              uint8_t velocity)
{
    std::vector<PhraseNote> notes;
    for (const uint8_t key : keys)
    {
        notes.push_back({start, length, key, velocity});
    }
    return notes;
}

void append(std::vector<PhraseNote>& notes, const std::vector<PhraseNote>& more)
{
    notes.insert(notes.end(), more.begin(), more.end());
}

// rfind from position 0 can only match at the very start, so this is a case-sensitive prefix test;
// an empty prefix always matches.
bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Keys are MIDI note numbers (60 is middle C); the phrases sit in A minor / C major.
Phrase notesFor(ProgramKind kind)
{
    // Each named kind returns its own notes with an empty wheel list, which phraseFor fills. Other
    // breaks out to the fallback below, as does any value the switch does not name.
    switch (kind)
    {
    case ProgramKind::Lead:
    {
        // A melody of eighths and quarters over two bars, ending on a held note; 90 % gate.
        const PhraseNote line[] = {{0.0, 0.5, 69, 100}, {0.5, 0.5, 72, 90},  {1.0, 0.5, 76, 96},
                                   {1.5, 0.5, 74, 90},  {2.0, 1.0, 72, 100}, {3.0, 0.5, 71, 90},
                                   {3.5, 0.5, 72, 90},  {4.0, 1.0, 74, 100}, {5.0, 0.5, 76, 90},
                                   {5.5, 0.5, 79, 96},  {6.0, 2.0, 81, 104}};
        Phrase phrase{"melody", {}, {}};
        for (PhraseNote note : line)
        {
            // The note is a copy, so line stays unchanged; an eighth of 0.5 beats becomes 0.45 and
            // the final 2.0 becomes 1.8, leaving a gap before each next start.
            note.lengthBeats *= 0.9;
            phrase.notes.push_back(note);
        }
        return phrase;
    }
    case ProgramKind::Pad:
        return {"held chord", chord(0.0, 8.0, {57, 60, 64, 67}, 90), {}}; // Am7 for 4 s
    case ProgramKind::Keys:
    {
        Phrase phrase{"chords", {}, {}};
        // Chords of 1.8 beats start every 2 beats, so each is released 0.2 beats before the next.
        append(phrase.notes, chord(0.0, 1.8, {57, 60, 64}, 100)); // Am
        append(phrase.notes, chord(2.0, 1.8, {53, 57, 60}, 96));  // F
        append(phrase.notes, chord(4.0, 1.8, {55, 60, 64}, 100)); // C
        append(phrase.notes, chord(6.0, 1.8, {55, 59, 62}, 96));  // G
        return phrase;
    }
    case ProgramKind::Bass:
    {
        // Two bars of eighths: root, root, octave, root per chord of Am, F, C, G; staccato.
        const uint8_t roots[] = {33, 29, 36, 31};
        Phrase phrase{"bass line", {}, {}};
        for (int bar = 0; bar < 2; ++bar)
        {
            for (int chordIndex = 0; chordIndex < 2; ++chordIndex)
            {
                // Two chords a bar, two beats each: bar 0 plays roots 33 and 29, and bar 1 plays
                // 36 and 31.
                const uint8_t root = roots[bar * 2 + chordIndex];
                const uint8_t pattern[] = {root, root, uint8_t(root + 12), root};
                for (int step = 0; step < 4; ++step)
                {
                    // For example, bar 1, chord 1, step 3 starts at 4 + 2 + 1.5 = 7.5; each note
                    // lasts 0.4 of its 0.5-beat step, with velocity 104 on even steps and 88 on
                    // odd ones.
                    const double start = bar * kPhraseBeatsPerBar + chordIndex * 2.0 + step * 0.5;
                    phrase.notes.push_back(
                        {start, 0.4, pattern[step], uint8_t(step % 2 == 0 ? 104 : 88)});
                }
            }
        }
        return phrase;
    }
    case ProgramKind::Drum:
    {
        Phrase phrase{"single hits", {}, {}};
        for (int beat = 0; beat < 8; ++beat)
        {
            phrase.notes.push_back({double(beat), 0.25, 60, 110}); // one hit a beat, 2 bars
        }
        return phrase;
    }
    case ProgramKind::Sequence:
        return {"held note", chord(0.0, 16.0, {48}, 100), {}}; // 8 s at 120 beats a minute
    case ProgramKind::Effect:
        return {"long note", chord(0.0, 12.0, {60}, 100), {}}; // 6 s
    case ProgramKind::Other:
        break;
    }
    // Anything else: an arpeggio up and a chord.
    Phrase phrase{"short phrase", {}, {}};
    // One 0.9-beat note a beat for four beats, then the chord at beat 4 for two beats, so this
    // phrase ends at beat 6.
    const uint8_t arpeggio[] = {60, 64, 67, 72};
    for (int step = 0; step < 4; ++step)
    {
        phrase.notes.push_back({double(step), 0.9, arpeggio[step], 96});
    }
    append(phrase.notes, chord(4.0, 2.0, {60, 64, 67}, 96));
    return phrase;
}
} // namespace

// Prefixes are tried in table order and the first match wins. A name that matches none, including
// an empty name, is Other.
ProgramKind programKind(const std::string& programName)
{
    struct Prefix
    {
        const char* text;
        ProgramKind kind;
    };
    static const Prefix kPrefixes[] = {
        {"LED:", ProgramKind::Lead},  {"PAD:", ProgramKind::Pad},  {"KEY:", ProgramKind::Keys},
        {"BAS:", ProgramKind::Bass},  {"DRM:", ProgramKind::Drum}, {"SEQ:", ProgramKind::Sequence},
        {"SFX:", ProgramKind::Effect}};
    for (const Prefix& prefix : kPrefixes)
    {
        if (startsWith(programName, prefix.text))
        {
            return prefix.kind;
        }
    }
    return ProgramKind::Other;
}

// Other and any value not named fall through to "other".
const char* programKindName(ProgramKind kind)
{
    switch (kind)
    {
    case ProgramKind::Lead:
        return "lead";
    case ProgramKind::Pad:
        return "pad";
    case ProgramKind::Keys:
        return "keys";
    case ProgramKind::Bass:
        return "bass";
    case ProgramKind::Drum:
        return "drum";
    case ProgramKind::Sequence:
        return "sequence";
    case ProgramKind::Effect:
        return "effect";
    case ProgramKind::Other:
        break;
    }
    return "other";
}

// Without moveWheel the wheel list stays empty and phraseEvents emits no control changes.
Phrase phraseFor(const std::string& programName, bool moveWheel)
{
    Phrase phrase = notesFor(programKind(programName));
    if (moveWheel)
    {
        for (int step = 0; step <= kWheelSteps; ++step)
        {
            phrase.wheel.push_back(
                {double(step) / kWheelSteps, uint8_t(kWheelHalf * step / kWheelSteps)});
        }
    }
    return phrase;
}

bool selectsModWheel(const std::string& parameterName, const std::string& display)
{
    // Hosts pad texts differently; spaces around a name or value mean nothing.
    auto trimmed = [](const std::string& text)
    {
        const size_t first = text.find_first_not_of(' ');
        const size_t last = text.find_last_not_of(' ');
        // An empty or all-space text gives an empty string; otherwise only spaces are stripped, so
        // " MW+ " becomes "MW+", while tabs stay and make the match fail.
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    const std::string name = trimmed(parameterName);
    const std::string value = trimmed(display);
    // The size test comes first so compare never gets a start position past the end of a name
    // shorter than three characters.
    const bool selector = name.size() >= 3 && name.compare(name.size() - 3, 3, "Src") == 0;
    return selector && (value == "MW" || value == "MW+");
}

// Positions are rounded to the nearest sample from the phrase's start; at 24000 samples a beat, a
// note at beat 0.5 lasting 0.45 gives note-on at 12000 and note-off at 22800.
std::vector<PhraseEvent> phraseEvents(const Phrase& phrase, double samplesPerBeat)
{
    std::vector<PhraseEvent> events;
    for (const WheelMove& move : phrase.wheel)
    {
        events.push_back({std::llround(move.beat * samplesPerBeat),
                          {kControlChangeStatus, kModWheel, move.value}});
    }
    for (const PhraseNote& note : phrase.notes)
    {
        const auto on = std::llround(note.startBeat * samplesPerBeat);
        const auto off = std::llround((note.startBeat + note.lengthBeats) * samplesPerBeat);
        events.push_back({on, {kNoteOnStatus, note.key, note.velocity}});
        // The note-off carries velocity 0.
        events.push_back({off, {kNoteOffStatus, note.key, 0}});
    }
    // Note-on is the only other status produced here, so it ranks last. stable_sort keeps
    // insertion order among equal ranks, so wheel moves keep their order and a chord's notes keep
    // their key order.
    auto rank = [](const PhraseEvent& event)
    {
        switch (event.bytes[0])
        {
        case kControlChangeStatus:
            return 0;
        case kNoteOffStatus:
            return 1;
        default:
            return 2;
        }
    };
    std::stable_sort(events.begin(), events.end(),
                     [&](const PhraseEvent& a, const PhraseEvent& b)
                     {
                         if (a.sample != b.sample)
                         {
                             return a.sample < b.sample;
                         }
                         return rank(a) < rank(b);
                     });
    return events;
}

// Wheel moves are ignored, and a phrase without notes ends at beat 0.
double phraseEndBeat(const Phrase& phrase)
{
    double end = 0.0;
    for (const PhraseNote& note : phrase.notes)
    {
        // The maximum is taken over all notes because a note listed earlier can end later.
        end = std::max(end, note.startBeat + note.lengthBeats);
    }
    return end;
}

} // namespace vantrel::host
