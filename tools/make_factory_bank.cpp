// Builds the factory bank image from its readable source.
//
//   make_factory_bank programs.txt factory_bank.fxb
//
// The source holds one block per program: a line "[n] NAME" (n = 0..63, in order), then lines
// "Param Name = value" with the parameter's table name and a value in its own units, a list
// text, or "on"/"off". Unlisted parameters keep their defaults. Blank lines and lines starting
// with "#" are ignored. Every name and value is checked against the parameter table: a typo
// or a value outside its range stops the build with the line that caused it.
//
// The image is a bank file in the chunk form: "FBCh", plug-in version field 10201, 64
// programs, current program 0, every slot initialized. Each record carries the state tag, its
// own slot index, and as its informational name the first program's name for slot 0 and
// "user preset 1" for the others (what the bank's records have always carried).

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ByteChunk.h"
#include "instrument/ParameterTable.h"
#include "platform/Text.h"

namespace
{
constexpr int kPrograms = 64;
constexpr char kStateTag[] = "Vantrel_1.2.1";
constexpr int kStateTagLength = 13;
// The plug-in version these programs were last saved with: 1.2.1.
constexpr int kImageVersion = 10201;
constexpr int kReservedBytes = 124;
constexpr int kChunkVersion = 0x10000;

// A parameter holder with the instrument's table: only the definitions are used.
class TablePlug : public IPlugBase
{
  public:
    TablePlug() : IPlugBase(Config()) { DefineParameterTable(*this); }
    static IPlugConfig Config()
    {
        IPlugConfig config;
        config.nParams = kNumParams;
        config.nPrograms = 1;
        return config;
    }
};

struct Program
{
    std::string name;
    std::vector<double> values;
};

bool Fail(const std::string& file, int line, const std::string& message)
{
    std::cerr << file << ":" << line << ": " << message << "\n";
    return false;
}

// Reads a value in the parameter's own terms; numbers must lie inside the range.
bool ParseValue(const IParam& param, const std::string& text, double* value)
{
    for (int v = 0; v < param.NDisplayTexts() || v <= static_cast<int>(param.Max()); ++v)
    {
        const char* entry = param.DisplayTextAt(v);
        if (entry && platform::trimmed(entry) == text)
        {
            *value = v;
            return true;
        }
    }
    double number = 0.0;
    if (!ParseNumber(text, &number))
    {
        return false;
    }
    if (number < param.Min() || number > param.Max())
    {
        return false;
    }
    if (param.GetKind() != IParam::Kind::Continuous && number != static_cast<int>(number))
    {
        return false;
    }
    *value = number;
    return true;
}

bool ReadPrograms(const std::string& path, const TablePlug& table, std::vector<Program>* out)
{
    std::ifstream in(path);
    if (!in)
    {
        return Fail(path, 0, "cannot open");
    }
    std::vector<double> defaults;
    for (int i = 0; i < kNumParams; ++i)
    {
        defaults.push_back(table.GetParam(i)->Default());
    }
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line))
    {
        ++lineNumber;
        line = platform::trimmed(line);
        if (line.empty() || line[0] == '#')
        {
            continue;
        }
        if (line[0] == '[')
        {
            const size_t close = line.find(']');
            const int expected = static_cast<int>(out->size());
            if (close == std::string::npos || line.substr(1, close - 1) != std::to_string(expected))
            {
                return Fail(path, lineNumber,
                            "expected the block [" + std::to_string(expected) + "]");
            }
            out->push_back({platform::trimmed(line.substr(close + 1)), defaults});
            if (out->back().name.empty() || out->back().name.size() > 255)
            {
                return Fail(path, lineNumber, "a program needs a name of 1 to 255 characters");
            }
            continue;
        }
        if (out->empty())
        {
            return Fail(path, lineNumber, "a parameter line before the first program");
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
        {
            return Fail(path, lineNumber, "expected \"Param Name = value\"");
        }
        const std::string name = platform::trimmed(line.substr(0, equals));
        const std::string text = platform::trimmed(line.substr(equals + 1));
        int index = -1;
        for (int i = 0; i < kNumParams; ++i)
        {
            if (table.GetParam(i)->Name() == name)
            {
                index = i;
            }
        }
        if (index < 0)
        {
            return Fail(path, lineNumber, "no parameter named \"" + name + "\"");
        }
        double value = 0.0;
        if (!ParseValue(*table.GetParam(index), text, &value))
        {
            return Fail(path, lineNumber, "\"" + text + "\" is not a value of \"" + name + "\"");
        }
        out->back().values[static_cast<size_t>(index)] = value;
    }
    if (out->size() != kPrograms)
    {
        return Fail(path, lineNumber, "expected 64 programs, found " + std::to_string(out->size()));
    }
    return true;
}

void PutBE(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void PutCode(std::vector<uint8_t>& out, const char* code)
{
    out.insert(out.end(), code, code + 4);
}

std::vector<uint8_t> BankImage(const std::vector<Program>& programs)
{
    ByteChunk chunk;
    chunk.PutBytes("tffp", 4);
    chunk.PutInt32(kChunkVersion);
    for (int slot = 0; slot < kPrograms; ++slot)
    {
        const Program& program = programs[static_cast<size_t>(slot)];
        chunk.PutStr(program.name);
        const uint8_t initialized = 1;
        chunk.PutBytes(&initialized, 1);
        chunk.PutBytes(kStateTag, kStateTagLength);
        chunk.PutInt32(slot);
        chunk.PutStr(slot == 0 ? program.name : std::string("user preset 1"));
        for (double value : program.values)
        {
            chunk.PutDouble(value);
        }
    }
    std::vector<uint8_t> image;
    PutCode(image, "CcnK");
    PutBE(image, static_cast<uint32_t>(160 + chunk.Size()));
    PutCode(image, "FBCh");
    PutBE(image, 2); // bank format version
    PutCode(image, "Vtrl");
    PutBE(image, kImageVersion);
    PutBE(image, kPrograms);
    PutBE(image, 0); // current program
    image.resize(image.size() + kReservedBytes, 0);
    PutBE(image, static_cast<uint32_t>(chunk.Size()));
    image.insert(image.end(), chunk.Data(), chunk.Data() + chunk.Size());
    return image;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: make_factory_bank programs.txt factory_bank.fxb\n";
        return 2;
    }
    const TablePlug table;
    std::vector<Program> programs;
    if (!ReadPrograms(argv[1], table, &programs))
    {
        return 1;
    }
    const std::vector<uint8_t> image = BankImage(programs);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    if (!out.flush())
    {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
