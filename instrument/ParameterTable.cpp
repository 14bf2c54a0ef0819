/*
 * Defines the instrument's 96 parameters as a fixed table, plus the value-text lists that
 * enumerated parameters show. Three macros fill one ParamDefinition row per kind: continuous,
 * switch or enumerated. GetParamDefinition reads a row with its index clamped into the table.
 * GetValueList turns a ValueList tag into an array of texts and a count. DefineParameterTable
 * walks the table and gives each plug-in parameter its framework form. The MIDI controller texts
 * are built once on first use and kept in a function-local static, so the pointers handed out stay
 * valid.
 */
#include "instrument/ParameterTable.h"

#include "engine/KeyEnvelope.h"
#include "engine/ToneGeneratorBank.h"
#include "instrument/ModulationSource.h"
#include "modulation/MG.h"
#include "modulation/TempoClock.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <string>

namespace
{
using K = IParam::Kind;
using L = ValueList;

const char* const kPolarities[] = {"Positive", "Negative"};
const char* const kMgSelection[] = {"S/H", "MG1"};

// The value texts of a source list, as the source table holds them.
template <std::size_t N>
constexpr std::array<const char*, N> ValueTexts(const std::array<SourceText, N>& texts)
{
    // The `{}` zero-fills the array before the loop overwrites each slot, which a constexpr
    // function needs.
    std::array<const char*, N> values{};
    for (std::size_t i = 0; i < N; ++i)
    {
        values[i] = texts[i].valueText;
    }
    return values;
}
// Both lists are built at compile time and point straight into the source tables' texts, so they
// always match those tables in count and order.
constexpr auto kSources = ValueTexts(kModulationSourceTexts);
constexpr auto kTriggers = ValueTexts(kTriggerSourceTexts);
// "S/H In" reads the S&H's own place in the list as random values.
constexpr std::array<const char*, kModulationSourceCount> ShInputTexts()
{
    auto texts = ValueTexts(kModulationSourceTexts);
    // Apart from this one slot, the S/H input list is the same as kSources.
    texts[static_cast<std::size_t>(kShInputNoise)] = "Rnd";
    return texts;
}
constexpr auto kShInputs = ShInputTexts();
const char* const kKeyCounts[] = {"Off", "1", "2", "3", "4", "5"};
const char* const kVp2Inputs[] = {"VP1 Input", "VP2 Input"};

// MIDI controller names by number; texts are formed as number, four spaces, name.
std::string ControllerName(int c)
{
    // Controllers 0..19 index this array directly, so c must be at least 0; ControllerTexts passes
    // only 0..119.
    static const std::array<const char*, 20> kLow = {"Bank Select",
                                                     "Modulation Wheel",
                                                     "Breath Controller",
                                                     "Undefined",
                                                     "Foot Controller",
                                                     "Portamento Time",
                                                     "Data Entry MSB",
                                                     "Channel Volume",
                                                     "Balance",
                                                     "Undefined",
                                                     "Pan",
                                                     "Expression Controller",
                                                     "Effect Control 1",
                                                     "Effect Control 2",
                                                     "Undefined",
                                                     "Undefined",
                                                     "GP Controller 1",
                                                     "GP Controller 2",
                                                     "GP Controller 3",
                                                     "GP Controller 4"};
    static const std::array<const char*, 6> kSwitches = {
        "Sustain Pedal On/Off", "Portamento On/Off", "Sostenuto On/Off",
        "Soft Pedal On/Off",    "Legato Footswitch", "Hold 2"};
    if (c < 20)
    {
        return kLow[static_cast<size_t>(c)];
    }
    if (c < 32)
    {
        return "Undefined";
    }
    if (c < 64)
    {
        // 32..63 name the LSB of controller c−32; for example, 39 gives "LSB for Control 7".
        return "LSB for Control " + std::to_string(c - 32);
    }
    if (c < 70)
    {
        return kSwitches[static_cast<size_t>(c - 64)];
    }
    if (c < 80)
    {
        // 70..79 count from 1, so 70 gives "Sound Controller 1" and 79 gives "Sound Controller
        // 10".
        return "Sound Controller " + std::to_string(c - 69);
    }
    if (c < 84)
    {
        // 80..83 continue the general-purpose numbering from kLow: 80 gives "GP Controller 5" and
        // 83 gives "GP Controller 8".
        return "GP Controller " + std::to_string(c - 75);
    }
    switch (c)
    {
    case 84:
        return "Portamento Control";
    case 88:
        return "HiRes Velo Prefix";
    case 96:
        return "Data Increment";
    case 97:
        return "Data Decrement";
    case 98:
        return "NRPN - LSB";
    case 99:
        return "NRPN - MSB";
    case 100:
        return "RPN - LSB";
    case 101:
        return "RPN - MSB";
    default:
        break;
    }
    if (c >= 91 && c <= 95)
    {
        // Effects depths 1 and 3 carry a trailing blank in the controller list.
        const int n = c - 90;
        // For example, c = 91 gives n = 1 and the text "Effects 1 Depth " with its trailing blank;
        // 92 gives "Effects 2 Depth".
        return "Effects " + std::to_string(n) + " Depth" + ((n == 1 || n == 3) ? " " : "");
    }
    // Reached by 85..87, 89, 90 and 102..119.
    return "Undefined";
}

// Each entry in `pointers` points into the buffer of the matching string in `text`. The object is
// used only as the static inside Controllers, so the strings never move.
struct ControllerTexts
{
    std::array<std::string, 120> text;
    std::array<const char*, 120> pointers{};
    ControllerTexts()
    {
        for (int c = 0; c < 120; ++c)
        {
            char number[8];
            // "%03d" pads to three digits, so c = 5 becomes "005    Portamento Time".
            std::snprintf(number, sizeof number, "%03d", c);
            text[static_cast<size_t>(c)] = std::string(number) + "    " + ControllerName(c);
            pointers[static_cast<size_t>(c)] = text[static_cast<size_t>(c)].c_str();
        }
    }
};

const ControllerTexts& Controllers()
{
    // The texts are built on the first call and kept for the rest of the program, so the pointers
    // GetValueList returns for MidiControllers never dangle.
    static const ControllerTexts texts;
    return texts;
}

// The macro arguments fill ParamDefinition in declaration order: name, kind, default, min, max,
// step, label, shape, list. A switch always spans 0..1 in steps of 1. A list leaves min and max at
// 0 and uses its default as an index into the list.
#define CONT(name, def, lo, hi, step, label, shape)                                                \
    {                                                                                              \
        name, K::Continuous, def, lo, hi, step, label, shape, L::None                              \
    }
#define SWITCH(name, def)                                                                          \
    {                                                                                              \
        name, K::Switch, def, 0, 1, 1, "", 1, L::None                                              \
    }
#define LIST(name, def, list)                                                                      \
    {                                                                                              \
        name, K::Enumerated, def, 0, 0, 1, "", 1, list                                             \
    }

// Rows are positional: row n defines ParamIndex n. Inserting or reordering a row shifts every
// later parameter, so rows must stay in the enum's order.
const ParamDefinition kTable[kNumParams] = {
    CONT("Final", 0.25, 0, 1, 0.01, "", 2),
    CONT("Direct", 0, 0, 1, 0.01, "", 2),
    CONT("Pan Fin", 0.5, 0, 1, 0.01, "", 1),
    CONT("Pan Drct", 0.5, 0, 1, 0.01, "", 1),
    CONT("KBD Bal", 0.5, 0, 1, 0.01, "", 1),
    CONT("PB Range", 0, -24, 24, 1, "", 1),
    LIST("Waveform", 1, L::Waveforms),
    CONT("PWM Int", 50, 0, 100, 0.1, "%", 1),
    CONT("Fine", 0, -100, 100, 1, "", 1),
    CONT("Coarse", 0, -800, 800, 1, "", 1),
    LIST("Octave", 1, L::Footages),
    SWITCH("FM Mod", 0),
    LIST("FM rev", 0, L::Polarities),
    CONT("FM MG1", 0, 0, 6145, 0.1, "", 2),
    CONT("FM GEG", 0, 0, 6145, 0.1, "", 2),
    LIST("FM Src", 0, L::Sources),
    LIST("PWM Src", 0, L::Sources),
    CONT("Cutoff", 1, 0, 1, 0.01, "", 1),
    CONT("Peak", 0, 0, 1, 0.01, "", 1),
    CONT("fC Bal", 0, -1, 1, 0.01, "", 1),
    CONT("Expand", 0, 0, 1, 0.01, "", 1),
    SWITCH("fC Mod", 0),
    CONT("fC MG1", 0, 0, 1, 0.01, "", 1),
    CONT("fC GEG", 0, 0, 1, 0.01, "", 1),
    LIST("fC Src", 0, L::Sources),
    CONT("EM Atk", 0, 0, 1, 0.01, "", 1),
    CONT("EM Dcy", 0, 0, 1, 0.01, "", 1),
    CONT("EM Sus", 1, 0, 1, 0.01, "", 1),
    LIST("EM Rel", 0, L::ReleaseModes),
    SWITCH("EM Hold", 0),
    LIST("EM A Src", 0, L::Sources),
    LIST("EM R Src", 0, L::Triggers),
    CONT("RS Int", 0, 0, 1, 0.01, "", 1),
    CONT("RS Freq1", 0.2, 0, 1, 0.01, "", 1),
    CONT("RS Freq2", 0.5, 0, 1, 0.01, "", 1),
    CONT("RS Freq3", 0.8, 0, 1, 0.01, "", 1),
    SWITCH("RS Mod", 0),
    CONT("RS Ext", 0, 0, 1, 0.01, "", 1),
    LIST("RfC Src", 0, L::Sources),
    CONT("AM Int", 0, 0, 1, 0.01, "", 1),
    SWITCH("AM Mod", 0),
    SWITCH("Ensembl", 0),
    SWITCH("VCA1 GEG", 0),
    LIST("VCA1 Src", 0, L::Sources),
    SWITCH("VCA2 VP1", 0),
    LIST("VCA2 Src", 0, L::Sources),
    LIST("MG1 Wave", 0, L::MgWaveforms),
    CONT("MG1 Freq", 0.2, 0.05, 1500, 0.1, "Hz", 6),
    LIST("MG1 FSrc", 0, L::Sources),
    LIST("MG1 Sel", 0, L::MgSelection),
    LIST("MG1 MSrc", 0, L::Sources),
    LIST("MG1 Host", 0, L::HostDivisions),
    CONT("MG2 Freq", 0.2, 0.01, 20, 0.1, "Hz", 2),
    LIST("MG2 Host", 0, L::HostDivisions),
    CONT("S/H Freq", 0.2, 0.01, 20, 0.1, "Hz", 2),
    SWITCH("S/H Sync", 0),
    LIST("S/H In", 0, L::ShInputs),
    LIST("S/H Host", 0, L::HostDivisions),
    LIST("GEG Trig", 0, L::KeyCounts),
    CONT("GEG Dly", 0, 0, 1, 0.01, "", 1),
    CONT("GEG Atk", 0, 0, 1, 0.01, "", 1),
    CONT("GEG Rel", 0, 0, 1, 0.01, "", 1),
    SWITCH("GEG Auto", 0),
    LIST("GEG Pol", 0, L::Polarities),
    LIST("GEG Src", 0, L::Triggers),
    CONT("VP1 A", 0, -1, 1, 0.01, "", 1),
    CONT("VP1 B", 0, -1, 1, 0.01, "", 1),
    LIST("VP1 Src", 0, L::Sources),
    CONT("VP2 A", 0, -1, 1, 0.01, "", 1),
    CONT("VP2 B", 0, -1, 1, 0.01, "", 1),
    LIST("VP2 Sel", 1, L::Vp2Inputs),
    LIST("VP2 Src", 0, L::Sources),
    CONT("Tune C", 0, -100, 100, 1, "", 1),
    CONT("Tune C#", 0, -100, 100, 1, "", 1),
    CONT("Tune D", 0, -100, 100, 1, "", 1),
    CONT("Tune D#", 0, -100, 100, 1, "", 1),
    CONT("Tune E", 0, -100, 100, 1, "", 1),
    CONT("Tune F", 0, -100, 100, 1, "", 1),
    CONT("Tune F#", 0, -100, 100, 1, "", 1),
    CONT("Tune G", 0, -100, 100, 1, "", 1),
    CONT("Tune G#", 0, -100, 100, 1, "", 1),
    CONT("Tune A", 0, -100, 100, 1, "", 1),
    CONT("Tune A#", 0, -100, 100, 1, "", 1),
    CONT("Tune B", 0, -100, 100, 1, "", 1),
    LIST("Clk1 Src", 0, L::HostDivisions),
    LIST("Clk2 Src", 0, L::HostDivisions),
    LIST("Trg1 Src", 0, L::MidiControllers),
    LIST("Trg2 Src", 0, L::MidiControllers),
    LIST("VC1 Src", 0, L::MidiControllers),
    LIST("VC2 Src", 0, L::MidiControllers),
    LIST("VC3 Src", 0, L::MidiControllers),
    LIST("VC4 Src", 0, L::MidiControllers),
    SWITCH("Use Hold", 1),
    SWITCH("Over Rel", 0),
    CONT("EM O.Rel", 0, 0, 1, 0.001, "", 1),
    CONT("Res Mix", -1, -1, 1, 0.001, "", 1),
};

#undef CONT
#undef SWITCH
#undef LIST
} // namespace

const ParamDefinition& GetParamDefinition(int idx)
{
    // Out-of-range indices are clamped rather than rejected, so -3 reads row 0 and 200 reads row
    // 95.
    return kTable[idx < 0 ? 0 : (idx >= kNumParams ? kNumParams - 1 : idx)];
}

const char* const* GetValueList(ValueList list, int* count)
{
    // std::size and std::data let the lambda take both plain arrays and std::arrays. It writes the
    // element count through `count` and returns the first element.
    auto give = [count](const auto& array)
    {
        *count = static_cast<int>(std::size(array));
        // The cast gives one return type to plain arrays of `const char* const` and to std::arrays
        // of `const char*`.
        return static_cast<const char* const*>(std::data(array));
    };
    switch (list)
    {
    case L::Waveforms:
        return give(ToneGeneratorBank::kWaveformNames);
    case L::Footages:
        return give(ToneGeneratorBank::kFootageNames);
    case L::Polarities:
        return give(kPolarities);
    case L::Sources:
        return give(kSources);
    case L::ShInputs:
        return give(kShInputs);
    case L::ReleaseModes:
        return give(KeyEnvelope::kReleaseModeNames);
    case L::Triggers:
        return give(kTriggers);
    case L::MgWaveforms:
        return give(MG::kWaveformNames);
    case L::MgSelection:
        return give(kMgSelection);
    case L::HostDivisions:
        return give(TempoClock::kDivisionNames);
    case L::KeyCounts:
        return give(kKeyCounts);
    case L::Vp2Inputs:
        return give(kVp2Inputs);
    case L::MidiControllers:
        *count = 120;
        return Controllers().pointers.data();
    case L::None:
        break;
    }
    *count = 0;
    return nullptr;
}

void DefineParameterTable(IPlugBase& plug)
{
    // The loop stops at whichever count is smaller, the table's or the plug-in's, so a plug-in
    // with fewer parameters is only partly defined.
    for (int i = 0; i < kNumParams && i < plug.NParams(); ++i)
    {
        const ParamDefinition& d = kTable[i];
        IParam* param = plug.GetParam(i);
        switch (d.kind)
        {
        case K::Switch:
            // A switch's default is 0 or 1 in the table; the 0.5 threshold turns it into a bool.
            param->InitBool(d.name, d.defaultValue >= 0.5);
            break;
        case K::Enumerated:
        {
            int count = 0;
            const char* const* texts = GetValueList(d.list, &count);
            // The stored default is taken as the list index, so "Waveform" starts on the second
            // waveform name (index 1).
            param->InitEnum(d.name, static_cast<int>(d.defaultValue), count, texts);
            break;
        }
        default:
            // Continuous parameters, and any other kind, take their range, step, unit label and
            // display shape from the row.
            param->InitDouble(d.name, d.defaultValue, d.min, d.max, d.step, d.label, d.shape);
            break;
        }
    }
}
