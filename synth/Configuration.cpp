#include <climits>
#include <cstdio>

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "synth/Synth.h"

// The global settings file: the startup bank, the folder for program files, the two MIDI
// switches and the learn table. Learning changes only the table in memory; the file is a
// persistent copy written by the commands that say so.

namespace
{
constexpr const char* kStartupBankSection = "Startup Bank";
constexpr const char* kStartupBankKey = "File";
constexpr const char* kGlobalSection = "Global";
constexpr const char* kProgramFilesKey = "Path to Program Files";
constexpr const char* kMidiGlobalSection = "MIDI Global";
constexpr const char* kMidiThruKey = "MIDI Thru";
constexpr const char* kIgnoreProgramChangeKey = "Ignore Program Change";
constexpr const char* kMidiControlSection = "MIDI Control";

// Room of the reading buffers: a path of up to 258 characters, and 63 for the short values.
constexpr size_t kPathRoom = 259;
constexpr size_t kValueRoom = 64;

std::string ControllerKey(int controller)
{
    char key[16];
    std::snprintf(key, sizeof key, "CC%i", controller);
    return key;
}

const char* BoolText(bool on)
{
    return on ? "true" : "false";
}

// "true" in any letter case is true; any other text false.
bool ParseSwitch(const std::string& text)
{
    static const char kTrue[] = "true";
    if (text.size() != sizeof kTrue - 1)
    {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kTrue[i])
        {
            return false;
        }
    }
    return true;
}

// A controller entry: the decimal integer at the start of the text (sign allowed, stopping at
// the first non-digit, held within the int32 range); a 0 that was not written as the digit 0
// means the text was no number, and the entry is none (-1).
int32_t ParseControllerEntry(const std::string& text)
{
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
    {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
    {
        negative = text[pos] == '-';
        ++pos;
    }
    long long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
    {
        value = value * 10 + (text[pos] - '0');
        if (value > static_cast<long long>(INT32_MAX) + 1)
        {
            value = static_cast<long long>(INT32_MAX) + 1;
        }
    }
    value = negative ? -value : value;
    if (value > INT32_MAX)
    {
        value = INT32_MAX;
    }
    if (value == 0 && (text.empty() || text[0] != '0'))
    {
        return -1;
    }
    return static_cast<int32_t>(value);
}
} // namespace

Synth::ConfigRead Synth::ReadConfiguration()
{
    const std::string& file = mConfigurationFilePath;
    if (!platform::PathExists(file))
    {
        return ConfigRead::FileDoesNotExist;
    }
    mStartupBankPath.clear();
    const std::string bank =
        platform::ProfileReadString(file, kStartupBankSection, kStartupBankKey, "", kPathRoom);
    if (!bank.empty())
    {
        mStartupBankPath = bank;
    }
    const std::string folder =
        platform::ProfileReadString(file, kGlobalSection, kProgramFilesKey, "", kPathRoom);
    if (!folder.empty())
    {
        mProgramFilesFolder = folder;
    }
    const std::string thru = platform::ProfileReadString(file, kMidiGlobalSection, kMidiThruKey,
                                                         BoolText(MidiThru()), kValueRoom);
    if (!thru.empty())
    {
        SetMidiThru(ParseSwitch(thru));
    }
    const std::string ignore =
        platform::ProfileReadString(file, kMidiGlobalSection, kIgnoreProgramChangeKey,
                                    BoolText(IgnoreProgramChange()), kValueRoom);
    if (!ignore.empty())
    {
        SetIgnoreProgramChange(ParseSwitch(ignore));
    }
    for (int c = 0; c < kLearnControllers; ++c)
    {
        const std::string entry = platform::ProfileReadString(file, kMidiControlSection,
                                                              ControllerKey(c), "-1", kValueRoom);
        if (!entry.empty())
        {
            mLearnTable[static_cast<size_t>(c)].store(ParseControllerEntry(entry));
        }
    }
    return ConfigRead::Ok;
}

void Synth::WriteStartupBankSection()
{
    platform::ProfileClearSection(mConfigurationFilePath, kStartupBankSection);
    platform::ProfileWriteString(mConfigurationFilePath, kStartupBankSection, kStartupBankKey,
                                 mStartupBankPath);
}

void Synth::WriteConfiguration(ConfigWrite which)
{
    const std::string& file = mConfigurationFilePath;
    WriteStartupBankSection();
    if (which == ConfigWrite::All || which == ConfigWrite::MidiThru)
    {
        platform::ProfileWriteString(file, kMidiGlobalSection, kMidiThruKey, BoolText(MidiThru()));
    }
    if (which == ConfigWrite::All || which == ConfigWrite::IgnoreProgramChange)
    {
        platform::ProfileWriteString(file, kMidiGlobalSection, kIgnoreProgramChangeKey,
                                     BoolText(IgnoreProgramChange()));
    }
    if (which == ConfigWrite::All)
    {
        platform::ProfileClearSection(file, kMidiControlSection);
        for (int c = 0; c < kLearnControllers; ++c)
        {
            const int32_t entry = mLearnTable[static_cast<size_t>(c)].load();
            if (entry != -1)
            {
                platform::ProfileWriteString(file, kMidiControlSection, ControllerKey(c),
                                             std::to_string(entry));
            }
        }
    }
}

void Synth::WriteProgramFilesPath()
{
    platform::ProfileWriteString(mConfigurationFilePath, kGlobalSection, kProgramFilesKey,
                                 mProgramFilesFolder);
}

void Synth::SetStartupBank(const std::string& path)
{
    mStartupBankPath = path;
    WriteStartupBankSection();
}

void Synth::UnselectStartupBank()
{
    mStartupBankPath.clear();
    platform::ProfileClearSection(mConfigurationFilePath, kStartupBankSection);
}
