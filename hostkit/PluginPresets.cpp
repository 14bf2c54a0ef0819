/*
 * Reads, applies and writes VST 2 program and bank preset files for a loaded PluginHost.
 * readPresetFile loads the whole file, parses it with the vst2 preset code and checks that its
 * kind is the one asked for; applyPresetFile then checks the unique id and hands the state to the
 * plug-in either as a chunk or parameter by parameter. writePresetFile goes the other way,
 * encoding the plug-in's current chunk and replacing the target only once the new file is fully
 * written. Each function reports failure as false with a message naming the file.
 */
#include "hostkit/PluginPresets.h"

#include "hostkit/FileProblems.h"
#include "hostkit/PluginHost.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vantrel::host
{

namespace
{
// Four-character ids print as their letters when they are printable.
std::string idText(int32_t id)
{
    return "'" + vst2::fourCharacterText(id) + "'";
}

// An empty name leaves the program name unchanged. The buffer is zeroed and one byte longer than
// the copied field, so the text ends in a terminator.
void setProgramName(PluginHost& host, const std::string& name)
{
    if (name.empty())
    {
        return;
    }
    // effSetProgramName takes up to 24 characters plus the terminator by the interface's rule;
    // we pass the whole field (at most 27) in room enough, as hosts commonly do.
    char text[vst2::kPresetNameField + 1] = {};
    std::memcpy(text, name.data(), std::min(name.size(), vst2::kPresetNameField));
    host.dispatch(effSetProgramName, 0, 0, text);
}

bool setParameters(PluginHost& host, const PresetProgram& program, const std::string& path,
                   std::string& error)
{
    // The count must match exactly, compared as int64_t; a program with fewer or more values is
    // refused before any parameter changes.
    if (int64_t(program.values.size()) != host.parameterCount())
    {
        error = "'" + path + "' holds " + std::to_string(program.values.size()) +
                " parameters a program; the plug-in has " + std::to_string(host.parameterCount());
        return false;
    }
    for (size_t i = 0; i < program.values.size(); ++i)
    {
        // setParameter clamps each value to 0..1.
        host.setParameter(static_cast<int32_t>(i), program.values[i]);
    }
    setProgramName(host, program.name);
    return true;
}
} // namespace

bool readPresetFile(const std::string& path, bool bank, PresetFile& file, std::string& error)
{
    const char* what = bank ? "bank file" : "program file";
    std::error_code ec;
    const std::filesystem::path location(path);
    // Checks run in order: readability, size, a full read, parsing, declared lengths, then the
    // kind.
    if (const std::string reason = whyNotReadable(path); !reason.empty())
    {
        error = std::string("cannot read ") + what + " '" + path + "': " + reason;
        return false;
    }
    const auto size = std::filesystem::file_size(location, ec);
    // The size limit is checked before allocating, so an oversized file never gets a buffer of its
    // size.
    if (ec || size > vst2::kMaxPresetFileSize)
    {
        error = std::string("cannot read ") + what + " '" + path +
                "': " + (ec ? ec.message() : "larger than any plug-in state (over 256 MiB)");
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::ifstream stream(location, std::ios::binary);
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Comparing gcount also refuses a file that became shorter between file_size and the read.
    if (!stream || stream.gcount() != static_cast<std::streamsize>(bytes.size()))
    {
        error = std::string("cannot read ") + what + " '" + path + "': reading failed";
        return false;
    }
    std::string problem;
    // A parse that succeeds yet leaves text in problem is refused as well.
    if (!vst2::parsePresetFile(bytes.data(), bytes.size(), file, problem) || !problem.empty() ||
        !vst2::checkDeclaredLengths(file, problem))
    {
        error = std::string("cannot read ") + what + " '" + path + "': " + problem;
        return false;
    }
    // A program file asked for as a bank, or the reverse, is refused with the option that would
    // read it.
    if (file.isBank() != bank)
    {
        error = "'" + path + "' is a " + (bank ? "program" : "bank") + " file, not a " + what +
                " (use " + (bank ? "--fxp" : "--fxb") + ")";
        return false;
    }
    return true;
}

bool applyPresetFile(PluginHost& host, const PresetFile& file, const std::string& path,
                     std::string& error)
{
    const AEffect& effect = host.effect();
    // The unique id is checked before anything changes, so a file for another plug-in leaves this
    // one untouched.
    if (file.uniqueId != effect.uniqueID)
    {
        error = "'" + path + "' is for the plug-in with unique id " + idText(file.uniqueId) +
                ", not for this one (" + idText(effect.uniqueID) + ")";
        return false;
    }
    switch (file.kind)
    {
    case PresetKind::ProgramChunk:
    case PresetKind::BankChunk:
    {
        if ((effect.flags & effFlagsProgramChunks) == 0)
        {
            error = "'" + path + "' holds the plug-in's state as a chunk, but the plug-in does " +
                    "not take its state as chunks";
            return false;
        }
        const bool bank = file.kind == PresetKind::BankChunk;
        if (!host.setChunk(bank, file.chunk))
        {
            error = std::string("the plug-in refused the ") + (bank ? "bank" : "program") +
                    " in '" + path + "'";
            return false;
        }
        // Only a program file's name is set, on the current program.
        if (!bank)
        {
            setProgramName(host, file.name);
        }
        return true;
    }
    case PresetKind::ProgramParameters:
        return setParameters(host, file.programs.front(), path, error);
    case PresetKind::BankParameters:
    {
        // A bank with fewer programs than the plug-in fills the first slots and leaves the rest; a
        // bank with more is refused.
        if (int64_t(file.programs.size()) > host.programCount())
        {
            error = "'" + path + "' holds " + std::to_string(file.programs.size()) +
                    " programs; the plug-in has " + std::to_string(host.programCount());
            return false;
        }
        for (size_t p = 0; p < file.programs.size(); ++p)
        {
            // Selecting the slot first makes setParameters write into that program; a failure
            // midway leaves the earlier programs already changed.
            host.setProgram(static_cast<int32_t>(p));
            if (!setParameters(host, file.programs[p], path, error))
            {
                return false;
            }
        }
        // The file's current program is used only for formats from kBankFormatVersion on and only
        // within the plug-in's range; otherwise program 0 is selected.
        const bool named = file.formatVersion >= vst2::kBankFormatVersion &&
                           file.currentProgram >= 0 && file.currentProgram < host.programCount();
        host.setProgram(named ? file.currentProgram : 0);
        return true;
    }
    }
    // Reached only for a kind outside the cases above.
    return false;
}

bool writePresetFile(PluginHost& host, bool bank, const std::string& path, std::string& error)
{
    // Only chunk state is saved; parameter-based presets are not written.
    if (!(host.effect().flags & effFlagsProgramChunks))
    {
        error = "the plug-in keeps no state as chunks, so there is nothing to save to " + path;
        return false;
    }
    const std::vector<uint8_t> chunk = host.chunk(bank);
    if (chunk.empty())
    {
        error = "the plug-in gave no " + std::string(bank ? "bank" : "program") + " chunk";
        return false;
    }
    PresetFile file;
    file.kind = bank ? PresetKind::BankChunk : PresetKind::ProgramChunk;
    file.uniqueId = host.effect().uniqueID;
    file.pluginVersion = static_cast<int32_t>(host.dispatch(effGetVendorVersion));
    // count holds the number of programs for a bank and of parameters for a program.
    file.count = bank ? host.programCount() : host.parameterCount();
    file.currentProgram = host.currentProgram();
    if (!bank)
    {
        file.name = host.programName(host.currentProgram());
    }
    file.chunk = chunk;
    const std::vector<uint8_t> bytes = vst2::encodePresetFile(file);

    // Writing to path plus '.partial' and renaming afterwards means an existing file at path is
    // replaced only by a complete one; for 'lead.fxp' the temporary is 'lead.fxp.partial', and it
    // is removed if either step fails.
    const std::string temporary = path + ".partial";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush())
        {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            error = "cannot write " + path;
            return false;
        }
    }
    std::error_code failed;
    std::filesystem::rename(temporary, path, failed);
    if (failed)
    {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        error = "cannot write " + path + ": " + failed.message();
        return false;
    }
    return true;
}

} // namespace vantrel::host
