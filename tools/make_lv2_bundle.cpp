// Writes the descriptions of the LV2 bundle from the parameter table and the factory bank.
//
//   make_lv2_bundle --bank factory_bank.fxb --out vantrel.lv2 --uri URI --version 1.2.2
//                   --dsp vantrel_lv2.so [--ui vantrel_lv2.so]
//
// Three files: manifest.ttl (what the bundle holds, read by every host at start-up, so it is
// kept short), vantrel.ttl (the plug-in and its ports) and presets.ttl (the 64 factory
// programs). Port symbols are formed from the parameter names; hosts store sessions and
// automation by symbol, so a rename that would make two symbols equal stops the build rather
// than quietly moving one of them. Numbers are written in the C notation whatever the locale.

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ByteChunk.h"
#include "framework/lv2/Lv2PortLayout.h"
#include "instrument/ParameterTable.h"
#include "vst2/PresetFile.h"

namespace
{
constexpr int kPrograms = 64;
// The tag that opens each program record of the bank ("Vantrel_1.2.1"); older records carry
// none and start with the values.
constexpr int kStateTagLength = 13;

// Filled by parseOptions from "--name value" pairs. Every field except ui must be non-empty; an
// empty ui means no UI is described in any of the written files.
struct Options
{
    std::string bank;
    std::string out;
    // The subject of every description. Preset URIs and the "#ui", "#chunk" and "#program"
    // resources are formed by appending a fragment to this text.
    std::string uri;
    // Must hold two dots. The text between them becomes lv2:minorVersion and the text after the
    // second becomes lv2:microVersion; the part before the first dot is written nowhere.
    std::string version;
    // Written as the lv2:binary reference in manifest.ttl, resolved relative to the bundle
    // directory.
    std::string dsp;
    std::string ui;
};

// One slot of the bank, with one value per parameter in table order. presets pairs values[i] with
// symbols[i], so both must follow the same order.
struct Program
{
    std::string name;
    std::vector<double> values;
};

// A parameter holder with the instrument's table: only the definitions are used.
class TablePlug : public IPlugBase
{
  public:
    // Config runs before the base is built, so the base already holds room for kNumParams
    // parameters when DefineParameterTable fills in their definitions.
    TablePlug() : IPlugBase(Config()) { DefineParameterTable(*this); }
    static IPlugConfig Config()
    {
        IPlugConfig config;
        config.nParams = kNumParams;
        config.nPrograms = 1;
        return config;
    }
};

// Shortest text that reads back as the same float: control ports carry floats. Always with a
// point, so Turtle reads a decimal (a bare "1" would be an integer, which some hosts refuse
// as a port value).
std::string number(double value)
{
    // Sixty-four characters are ample for the shortest round-trip text of a float.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<float>(value));
    std::string s(text, result.ptr);
    // Plain integer text gains a point: 440 gives "440.0" and -1 gives "-1.0". Text such as "0.5"
    // passes unchanged.
    if (s.find_first_of(".e") == std::string::npos)
    {
        s += ".0";
    }
    else if (s.find('e') != std::string::npos)
    {
        // Turtle's double needs a mantissa with a point too ("1e-05" is not a literal).
        std::ostringstream fixed;
        // The classic locale keeps '.' as the decimal mark whatever locale the process runs in.
        // Fixed notation with nine decimals turns 1e-05 into "0.000010000", formatted from the
        // double rather than the float.
        fixed.imbue(std::locale::classic());
        fixed.precision(9);
        fixed << std::fixed << value;
        s = fixed.str();
    }
    return s;
}

// Escapes only the double quote and the backslash, each by a preceding backslash: a"b becomes
// "a\"b". All other characters are copied as they are.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// A port symbol from a parameter name: lower case letters and digits, every other run of
// characters one underscore, "#" read as "sharp" ("Tune C#" -> "tune_c_sharp"), never
// starting with a digit.
std::string symbolFromName(const std::string& name)
{
    std::string symbol;
    bool gap = false;
    // A pending gap adds one underscore before the next word, but only once something is already
    // written. Separators at the start therefore add nothing, and trailing separators leave no
    // underscore.
    auto add = [&](const std::string& word)
    {
        if (gap && !symbol.empty())
        {
            symbol += '_';
        }
        gap = false;
        symbol += word;
    };
    for (char c : name)
    {
        // Bytes are compared as unsigned, so any byte outside ASCII letters and digits, including
        // each byte of a multi-byte character, counts as a separator.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
        {
            add(std::string(1, c));
        }
        else if (u >= 'A' && u <= 'Z')
        {
            add(std::string(1, static_cast<char>(u - 'A' + 'a')));
        }
        else if (c == '#')
        {
            // Setting the gap first makes "#" a word of its own. "Tune C#" gives "tune", then "_c"
            // after the space, then "_sharp".
            gap = true;
            add("sharp");
        }
        else
        {
            gap = true;
        }
    }
    // "2nd Osc" becomes "p_2nd_osc". A name with no letters or digits becomes "p_", and two such
    // names would collide and stop the build.
    if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9'))
    {
        symbol = "p_" + symbol;
    }
    return symbol;
}

bool readFile(const std::string& path, std::vector<uint8_t>* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return false;
    }
    // Reads the whole file as bytes. A file that opens but is empty still returns true and is left
    // for the parser to judge.
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The factory bank's programs: the bank file through the one .fxb codec, then each slot's
// record (name, initialised byte, tag, slot index, informational name, 96 values).
bool readBank(const std::string& path, const TablePlug& table, std::vector<Program>* programs)
{
    std::vector<uint8_t> bytes;
    vst2::PresetFile file;
    std::string problem;
    if (!readFile(path, &bytes))
    {
        std::cerr << path << ": cannot read\n";
        return false;
    }
    // The parse, the codec's length check and the kind must all pass. A program file or a
    // parameter bank is refused even when it parses.
    if (!vst2::parsePresetFile(bytes.data(), bytes.size(), file, problem) ||
        !vst2::checkDeclaredLengths(file, problem) || file.kind != vst2::PresetKind::BankChunk)
    {
        // When only the kind check fails, problem stays empty and no ": " suffix is printed.
        std::cerr << path << ": not a bank chunk file" << (problem.empty() ? "" : ": ") << problem
                  << "\n";
        return false;
    }
    // The bytes are copied into a ByteChunk to use its readers. Each reader returns the next
    // position, and a negative position marks a failed read; that is tested after each group of
    // reads.
    ByteChunk chunk;
    chunk.PutBytes(file.chunk.data(), static_cast<int>(file.chunk.size()));
    // The chunk's header is skipped by its size without its contents being checked.
    int pos = kChunkHeaderSize;
    for (int slot = 0; slot < kPrograms; ++slot)
    {
        Program program;
        uint8_t initialized = 0;
        pos = chunk.GetStr(&program.name, pos);
        pos = chunk.GetBytes(&initialized, 1, pos);
        // Every factory slot must be marked initialized. A cleared flag stops the build just as a
        // short read does.
        if (pos < 0 || !initialized)
        {
            std::cerr << path << ": program " << slot << " is missing\n";
            return false;
        }
        int32_t index = -1;
        // The tag bytes are skipped, not compared. The slot index after them must equal the slot
        // being read, which stops the build when a record's layout puts other bytes there.
        pos = chunk.GetInt32(&index, pos + kStateTagLength);
        // The informational name is skipped; only the first name of the record is kept.
        pos = chunk.SkipStr(pos);
        if (pos < 0 || index != slot)
        {
            std::cerr << path << ": program " << slot << " has a damaged record\n";
            return false;
        }
        for (int i = 0; i < kNumParams; ++i)
        {
            double value = 0.0;
            pos = chunk.GetDouble(&value, pos);
            const IParam& param = *table.GetParam(i);
            // The negated form also refuses NaN, since every comparison with NaN is false. Exactly
            // kNumParams doubles are read per record, so a bank with another parameter count
            // misaligns every following record.
            if (pos < 0 || !(value >= param.Min() && value <= param.Max()))
            {
                std::cerr << path << ": program " << slot << ", \"" << param.Name()
                          << "\": no value in range\n";
                return false;
            }
            program.values.push_back(value);
        }
        // Records are appended in slot order, so programs[slot] is the bank's slot.
        programs->push_back(program);
    }
    return true;
}

// One prefix list opens all three files; prefixes a file does not use are allowed in Turtle.
const char* const kPrefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                              "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                              "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
                              "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                              "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                              "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
                              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                              "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
                              "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                              "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                              "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
                              "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// Slot 5 gives "#preset05" and slot 63 gives "#preset63". manifest and presets both call this, so
// their preset URIs match.
std::string presetUri(const Options& options, int slot)
{
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "#preset%02d", slot);
    return options.uri + suffix;
}

// Names each preset with its label and points to presets.ttl for its contents. A host can list the
// presets from the manifest alone, and loads their values only when one is used.
std::string manifest(const Options& options, const std::vector<Program>& programs)
{
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << options.uri << ">\n    a lv2:Plugin, lv2:InstrumentPlugin ;\n"
        << "    lv2:binary <" << options.dsp << "> ;\n"
        << "    rdfs:seeAlso <vantrel.ttl> .\n\n";
    if (!options.ui.empty())
    {
        out << "<" << options.uri << "#ui>\n    a ui:X11UI ;\n"
            << "    ui:binary <" << options.ui << "> ;\n"
            << "    rdfs:seeAlso <vantrel.ttl> .\n\n";
    }
    for (int slot = 0; slot < kPrograms; ++slot)
    {
        out << "<" << presetUri(options, slot) << ">\n    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << options.uri << "> ;\n"
            << "    rdfs:label " << quoted(programs[static_cast<size_t>(slot)].name) << " ;\n"
            << "    rdfs:seeAlso <presets.ttl> .\n";
    }
    return out.str();
}

// Units the display labels name.
const std::map<std::string, std::string> kUnits = {{"Hz", "units:hz"}, {"%", "units:pc"}};

std::string controlPort(const IParam& param, int index, const std::string& symbol)
{
    std::ostringstream out;
    out << "    lv2:port [\n"
        << "        a lv2:InputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(symbol) << " ;\n"
        << "        lv2:name " << quoted(param.Name()) << " ;\n"
        << "        lv2:default " << number(param.Default()) << " ;\n"
        << "        lv2:minimum " << number(param.Min()) << " ;\n"
        << "        lv2:maximum " << number(param.Max()) << " ;\n";
    // Switches become integer toggles and enumerated parameters integer enumerations. Every other
    // kind adds no property.
    switch (param.GetKind())
    {
    case IParam::Kind::Switch:
        out << "        lv2:portProperty lv2:integer, lv2:toggled ;\n";
        break;
    case IParam::Kind::Enumerated:
        out << "        lv2:portProperty lv2:integer, lv2:enumeration ;\n";
        break;
    default:
        break;
    }
    const auto unit = kUnits.find(param.Label());
    if (unit != kUnits.end())
    {
        out << "        units:unit " << unit->second << " ;\n";
    }
    // Scale points are written only for parameters with display texts. The loop runs from 0 to the
    // maximum as an integer and writes one point per non-null text, with its value as a decimal
    // such as "2.0".
    for (int v = 0; v <= static_cast<int>(param.Max()) && param.NDisplayTexts() > 0; ++v)
    {
        if (const char* text = param.DisplayTextAt(v))
        {
            out << "        lv2:scalePoint [ rdfs:label " << quoted(text) << " ; rdf:value "
                << number(v) << " ] ;\n";
        }
    }
    out << "    ]";
    return out.str();
}

std::string eventPort(const char* direction, int index, const char* symbol, const char* name,
                      const char* supports, bool control)
{
    std::ostringstream out;
    out << "    lv2:port [\n"
        << "        a lv2:" << direction << ", atom:AtomPort ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports " << supports << " ;\n";
    // Only the input event port passes true; the designation marks it as the port that receives
    // the host's control events.
    if (control)
    {
        out << "        lv2:designation lv2:control ;\n";
    }
    // Room for a dense block of MIDI (an atom event of a short message takes 24 bytes).
    out << "        rsz:minimumSize " << lv2::kEventBufferBytes << " ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(symbol) << " ;\n"
        << "        lv2:name " << quoted(name) << " ;\n"
        << "    ]";
    return out.str();
}

std::string audioPort(const char* direction, int index, const std::string& symbol,
                      const std::string& name)
{
    std::ostringstream out;
    out << "    lv2:port [\n"
        << "        a lv2:" << direction << ", lv2:AudioPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(symbol) << " ;\n"
        << "        lv2:name " << quoted(name) << " ;\n"
        << "    ]";
    return out.str();
}

bool plugin(const Options& options, const TablePlug& table, std::vector<std::string>* symbols,
            std::string* text)
{
    // Two audio inputs, two outputs and one control port per parameter. Every port index is taken
    // from this layout rather than counted here.
    const lv2::PortLayout layout{2, 2, kNumParams};
    // The fixed ports' symbols are reserved before the parameters are read. A parameter named "Out
    // L", which gives "out_l", stops the build like any other clash.
    std::set<std::string> taken = {"events_in", "in_l", "in_r", "out_l", "out_r", "midi_thru"};
    std::vector<std::string> ports;
    ports.push_back(eventPort("InputPort", layout.eventsIn(), "events_in", "Events In",
                              "midi:MidiEvent, time:Position", true));
    ports.push_back(audioPort("InputPort", layout.audioIn(0), "in_l", "In L"));
    ports.push_back(audioPort("InputPort", layout.audioIn(1), "in_r", "In R"));
    ports.push_back(audioPort("OutputPort", layout.audioOut(0), "out_l", "Out L"));
    ports.push_back(audioPort("OutputPort", layout.audioOut(1), "out_r", "Out R"));
    ports.push_back(eventPort("OutputPort", layout.eventsOut(), "midi_thru", "MIDI Thru",
                              "midi:MidiEvent", false));
    for (int i = 0; i < kNumParams; ++i)
    {
        const IParam& param = *table.GetParam(i);
        const std::string symbol = symbolFromName(param.Name());
        // insert reports false for a symbol already present, which is a clash with a fixed port or
        // an earlier parameter.
        if (!taken.insert(symbol).second)
        {
            std::cerr << "parameter " << i << " \"" << param.Name() << "\": its port symbol \""
                      << symbol << "\" is taken; rename the parameter\n";
            return false;
        }
        // Kept in table order, so presets can pair each symbol with the value of the same index.
        symbols->push_back(symbol);
        ports.push_back(controlPort(param, layout.parameter(i), symbol));
    }

    // For "1.2.2", dot is 1 and dot2 is 3, so minor is "2" and micro is "2". With no dot, dot + 1
    // wraps to 0, and the npos test still refuses the text.
    const size_t dot = options.version.find('.');
    const size_t dot2 = options.version.find('.', dot + 1);
    if (dot == std::string::npos || dot2 == std::string::npos)
    {
        std::cerr << "version \"" << options.version << "\" is not major.minor.micro\n";
        return false;
    }
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << options.uri << ">\n"
        << "    a lv2:Plugin, lv2:InstrumentPlugin, doap:Project ;\n"
        << "    doap:name \"Vantrel\" ;\n"
        << "    doap:maintainer [ foaf:name \"Harrow Lane Music\" ] ;\n"
        << "    lv2:minorVersion " << options.version.substr(dot + 1, dot2 - dot - 1) << " ;\n"
        << "    lv2:microVersion " << options.version.substr(dot2 + 1) << " ;\n"
        << "    lv2:requiredFeature urid:map ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable, opts:options, bufsz:boundedBlockLength ;\n"
        << "    lv2:extensionData state:interface, opts:interface ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength, bufsz:nominalBlockLength ;\n";
    if (!options.ui.empty())
    {
        out << "    ui:ui <" << options.uri << "#ui> ;\n";
    }
    // The last port closes the plug-in's statement with " ."; all others continue it with " ;".
    for (size_t p = 0; p < ports.size(); ++p)
    {
        out << ports[p] << (p + 1 < ports.size() ? " ;\n" : " .\n");
    }
    // The state's keys: the whole instrument as chunk bytes (what a host's session keeps),
    // and a program number alone (what a factory preset carries).
    out << "\n<" << options.uri << "#chunk>\n"
        << "    a rdf:Property ;\n"
        << "    rdfs:label \"instrument state\" ;\n"
        << "    rdfs:comment \"The bank of programs, the current program and its live values, in "
           "the chunk format of the VST 2.4 build.\" ;\n"
        << "    rdfs:range atom:Chunk .\n"
        << "\n<" << options.uri << "#program>\n"
        << "    a rdf:Property ;\n"
        << "    rdfs:label \"program\" ;\n"
        << "    rdfs:comment \"Recalls the program of this number, as a MIDI program change "
           "does.\" ;\n"
        << "    rdfs:range xsd:int .\n";
    if (!options.ui.empty())
    {
        // The panel is the running instance's own editor, reached by instance access.
        out << "\n<" << options.uri << "#ui>\n"
            << "    a ui:X11UI ;\n"
            << "    lv2:requiredFeature ui:parent, "
               "<http://lv2plug.in/ns/ext/instance-access> ;\n"
            << "    lv2:optionalFeature ui:resize, ui:touch, ui:idleInterface ;\n"
            << "    lv2:extensionData ui:idleInterface .\n";
    }
    *text = out.str();
    return true;
}

// Each preset closes its statement after the last port with " ." and a blank line. Values pass
// through number and so carry float precision.
std::string presets(const Options& options, const std::vector<Program>& programs,
                    const std::vector<std::string>& symbols)
{
    std::ostringstream out;
    out << kPrefixes;
    for (int slot = 0; slot < kPrograms; ++slot)
    {
        const Program& program = programs[static_cast<size_t>(slot)];
        // The slot number recalls the program as a MIDI program change does; the port values
        // keep the host's own controls in step with it, and serve hosts that set only those.
        out << "<" << presetUri(options, slot) << ">\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << options.uri << "> ;\n"
            << "    state:state [ <" << options.uri << "#program> \"" << slot
            << "\"^^xsd:int ] ;\n";
        for (int i = 0; i < kNumParams; ++i)
        {
            out << "    lv2:port [ lv2:symbol " << quoted(symbols[static_cast<size_t>(i)])
                << " ; pset:value " << number(program.values[static_cast<size_t>(i)]) << " ]"
                << (i + 1 < kNumParams ? " ;\n" : " .\n\n");
        }
    }
    return out.str();
}

bool writeFile(const std::string& path, const std::string& text)
{
    // Binary mode writes "\n" unchanged on every platform. A stream that failed to open stays
    // failed, so flush reports it too. The output directory is not created here.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
    {
        std::cerr << path << ": cannot write\n";
        return false;
    }
    return true;
}

// Arguments are read in pairs. An unknown flag or a flag with no value fails, and a repeated flag
// keeps its last value.
bool parseOptions(int argc, char** argv, Options* options)
{
    const std::map<std::string, std::string*> fields = {
        {"--bank", &options->bank},       {"--out", &options->out}, {"--uri", &options->uri},
        {"--version", &options->version}, {"--dsp", &options->dsp}, {"--ui", &options->ui}};
    for (int i = 1; i < argc; i += 2)
    {
        const auto field = fields.find(argv[i]);
        if (field == fields.end() || i + 1 >= argc)
        {
            return false;
        }
        *field->second = argv[i + 1];
    }
    // ui is the only optional field.
    return !options->bank.empty() && !options->out.empty() && !options->uri.empty() &&
           !options->version.empty() && !options->dsp.empty();
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, &options))
    {
        std::cerr << "usage: make_lv2_bundle --bank factory_bank.fxb --out DIR --uri URI "
                     "--version X.Y.Z --dsp DSP.so [--ui UI.so]\n";
        return 2;
    }
    const TablePlug table;
    std::vector<Program> programs;
    std::vector<std::string> symbols;
    std::string description;
    // readBank runs first, then plugin fills symbols, which presets needs. Either failure exits
    // before any file is written.
    if (!readBank(options.bank, table, &programs) ||
        !plugin(options, table, &symbols, &description))
    {
        return 1;
    }
    // The files are written in order, and && stops at the first failure. Files already written
    // stay on disk.
    const bool written =
        writeFile(options.out + "/manifest.ttl", manifest(options, programs)) &&
        writeFile(options.out + "/vantrel.ttl", description) &&
        writeFile(options.out + "/presets.ttl", presets(options, programs, symbols));
    return written ? 0 : 1;
}
