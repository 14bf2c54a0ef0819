// `info`: everything a host learns about a plug-in without playing it, as plain, stable text
// (two runs, or two platforms, give the same bytes).
#include "cli/Commands.h"
#include "cli/OptionTable.h"
#include "hostkit/PluginHost.h"

#include <cstdio>
#include <string>

namespace vantrel::host
{

namespace
{
const char* const kAbout =
    "usage: vantrel-render info [PLUGIN]\n"
    "\n"
    "Prints a VST 2.4 plug-in's identity (names, version, unique id, category, flags,\n"
    "channels, can-do answers), every parameter (index, name, display text of its current\n"
    "value, unit label) and every program name.\n"
    "PLUGIN defaults to ~/.vst/vantrel.so.\n";

// effGetPlugCategory answers, in the order the interface numbers them.
const char* const kCategoryNames[] = {
    "unknown",     "effect",          "synth",       "analysis",        "mastering", "spatializer",
    "room effect", "surround effect", "restoration", "offline process", "shell",     "generator",
};

// Pairs one flag mask with the label that decodeFlags prints for it.
struct FlagName
{
    int32_t bit;
    const char* name;
};
// Bits 1 and 2 are the long-deprecated clip and VU flags; a few old plug-ins still set them.
const FlagName kFlagNames[] = {
    {effFlagsHasEditor, "editor"},
    {1 << 1, "clip (deprecated)"},
    {1 << 2, "vu (deprecated)"},
    {effFlagsCanMono, "mono (deprecated)"},
    {effFlagsCanReplacing, "replacing"},
    {effFlagsProgramChunks, "programs as chunks"},
    {effFlagsIsSynth, "synth"},
    {effFlagsNoSoundInStop, "no sound in stop"},
    {effFlagsCanDoubleReplacing, "double replacing"},
};

// These are asked of the plug-in one by one, in this order, and each answer is printed as yes, no
// or don't know.
const char* const kCanDoQueries[] = {
    VST2_CANDO_RECEIVE_EVENTS,
    VST2_CANDO_RECEIVE_MIDI_EVENT,
    VST2_CANDO_RECEIVE_TIME_INFO,
    VST2_CANDO_SEND_EVENTS,
    VST2_CANDO_SEND_MIDI_EVENT,
    "midiProgramNames",
    "bypass",
    "offline",
};

// Reads the id's four bytes from the most significant down. Each printable ASCII byte shows as
// itself and any other as '.', so 0x41420043 shows as "AB.C".
std::string fourCharacters(int32_t id)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFFu);
        text += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return text;
}

// Lists the named flags that are set, in table order, then every set bit no entry covers as "bit
// N", from low to high; known collects all the table's masks. Flags 0x6 give "clip (deprecated),
// vu (deprecated)", and zero gives "none".
std::string decodeFlags(int32_t flags)
{
    std::string text;
    int32_t known = 0;
    for (const FlagName& flag : kFlagNames)
    {
        known |= flag.bit;
        if ((flags & flag.bit) != 0)
        {
            text += text.empty() ? "" : ", ";
            text += flag.name;
        }
    }
    for (int bit = 0; bit < 32; ++bit)
    {
        // The shift is done on an unsigned 1, so bit 31 does not shift into the sign bit of a
        // signed int.
        const auto mask = static_cast<int32_t>(1u << bit);
        if ((flags & mask) != 0 && (known & mask) == 0)
        {
            text += text.empty() ? "" : ", ";
            text += "bit " + std::to_string(bit);
        }
    }
    return text.empty() ? "none" : text;
}

// The can-do answer has three values: positive means yes, negative means no, and zero means the
// plug-in did not say.
const char* canDoText(intptr_t answer)
{
    if (answer > 0)
    {
        return "yes";
    }
    return answer < 0 ? "no" : "don't know";
}

// Writes by explicit length, so the text goes out whole even if a name holds a zero byte.
void line(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}
} // namespace

// Takes at most one plain argument, the plug-in path, and prints its facts in a fixed order
// without processing any audio. A load failure is reported and returns kExitFailure.
int runInfo(const std::vector<std::string>& arguments)
{
    std::string path;
    const OptionTable table("info", kAbout, {}, onePlain(path, "more than one plug-in given"));
    if (const std::optional<int> status = table.read(arguments))
    {
        return *status;
    }
    if (path.empty())
    {
        path = defaultPluginPath();
    }

    PluginHost host;
    if (!host.load(path))
    {
        reportError(host.error());
        return kExitFailure;
    }
    const AEffect& effect = host.effect();
    const intptr_t category = host.dispatch(effGetPlugCategory);
    // A category outside the table's range is named "unknown", while the raw number is still
    // printed beside it.
    const std::string categoryName =
        (category >= 0 && category < intptr_t(std::size(kCategoryNames))) ? kCategoryNames[category]
                                                                          : "unknown";

    line("effect name: " + quoted(host.effectName()));
    line("vendor: " + quoted(host.vendorName()));
    line("product: " + quoted(host.productName()));
    line("vendor version: " + std::to_string(host.dispatch(effGetVendorVersion)));
    line("vst version: " + std::to_string(host.dispatch(effGetVstVersion)));
    line("unique id: '" + fourCharacters(effect.uniqueID) + "' " + std::to_string(effect.uniqueID));
    line("version: " + std::to_string(effect.version));
    line("category: " + std::to_string(category) + " " + categoryName);
    // "0x" plus eight hex digits and the terminator take 11 bytes, within the 16 given.
    char flagsHex[16];
    std::snprintf(flagsHex, sizeof(flagsHex), "0x%08x", static_cast<unsigned>(effect.flags));
    line(std::string("flags: ") + flagsHex + " " + decodeFlags(effect.flags));
    line("inputs: " + std::to_string(effect.numInputs));
    line("outputs: " + std::to_string(effect.numOutputs));
    line("initial delay: " + std::to_string(effect.initialDelay));
    line("tail size: " + std::to_string(host.dispatch(effGetTailSize)));
    for (const char* query : kCanDoQueries)
    {
        line(std::string("can do ") + query + ": " + canDoText(host.canDo(query)));
    }

    line("parameters: " + std::to_string(effect.numParams));
    // The parameter and program counts come straight from the AEffect fields, and each entry is
    // printed with its index.
    for (int32_t i = 0; i < effect.numParams; ++i)
    {
        line("parameter " + std::to_string(i) + ": " + quoted(host.parameterName(i)) + " value " +
             quoted(host.parameterDisplay(i)) + " label " + quoted(host.parameterLabel(i)));
    }
    line("programs: " + std::to_string(effect.numPrograms));
    for (int32_t i = 0; i < effect.numPrograms; ++i)
    {
        line("program " + std::to_string(i) + ": " + quoted(host.programName(i)));
    }
    // Flushes so that every line reaches standard output before the exit status is returned.
    std::fflush(stdout);
    return kExitOk;
}

} // namespace vantrel::host
