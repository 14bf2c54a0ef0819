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
constexpr const char* kOnlineSection = "Online";
constexpr const char* kServerKey = "Server";
constexpr const char* kEditorSection = "Editor";
constexpr const char* kZoomKey = "Zoom";

// The zoom key's value: exactly one of the panel's sizes, else 0 (the default is used).
int ParseZoom(const std::string& text)
{
    for (const int zoom : Synth::kEditorZooms)
    {
        if (text == std::to_string(zoom))
        {
            return zoom;
        }
    }
    return 0;
}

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

// Empties "Startup Bank" and writes its one key, the path (possibly empty).
void PutStartupBank(platform::ProfileFile& profile, const std::string& path)
{
    profile.ClearSection(kStartupBankSection);
    profile.WriteString(kStartupBankSection, kStartupBankKey, path);
}
} // namespace

// Each operation reads the file once and, when it changes anything, writes it once: a start
// looks up some 124 keys, and a file left unusually large must not cost a read per key.
Synth::ConfigRead Synth::ReadConfiguration()
{
    const std::string& file = mConfigurationFilePath;
    if (!platform::PathExists(file))
    {
        return ConfigRead::FileDoesNotExist;
    }
    const platform::ProfileFile profile(file);
    if (!profile.Read())
    {
        // Not a regular file, unreadable, or far too large for a settings file: the settings
        // stay as they are.
        return ConfigRead::Ok;
    }
    mStartupBankPath.clear();
    const std::string bank =
        profile.ReadString(kStartupBankSection, kStartupBankKey, "", kPathRoom);
    if (!bank.empty())
    {
        mStartupBankPath = bank;
    }
    const std::string folder = profile.ReadString(kGlobalSection, kProgramFilesKey, "", kPathRoom);
    if (!folder.empty())
    {
        mProgramFilesFolder = folder;
    }
    const std::string thru =
        profile.ReadString(kMidiGlobalSection, kMidiThruKey, BoolText(MidiThru()), kValueRoom);
    if (!thru.empty())
    {
        SetMidiThru(ParseSwitch(thru));
    }
    const std::string ignore = profile.ReadString(kMidiGlobalSection, kIgnoreProgramChangeKey,
                                                  BoolText(IgnoreProgramChange()), kValueRoom);
    if (!ignore.empty())
    {
        SetIgnoreProgramChange(ParseSwitch(ignore));
    }
    // The update server for this installation (a test or mirror server); absent: built in.
    mUpdateServer = profile.ReadString(kOnlineSection, kServerKey, "", kPathRoom);
    mZoomSetting = ParseZoom(profile.ReadString(kEditorSection, kZoomKey, "", kValueRoom));
    // A reloaded setting resizes the panel as a choice in the menu does.
    if (IPlugEditor* editor = GetEditor(); editor && mZoomSetting != 0)
    {
        editor->SetZoom(mZoomSetting);
    }
    for (int c = 0; c < kLearnControllers; ++c)
    {
        const std::string entry =
            profile.ReadString(kMidiControlSection, ControllerKey(c), "-1", kValueRoom);
        if (!entry.empty())
        {
            mLearnTable[static_cast<size_t>(c)].store(ParseControllerEntry(entry));
        }
    }
    return ConfigRead::Ok;
}

void Synth::WriteStartupBankSection()
{
    platform::ProfileFile profile(mConfigurationFilePath);
    PutStartupBank(profile, mStartupBankPath);
    profile.Save();
}

void Synth::WriteConfiguration(ConfigWrite which)
{
    platform::ProfileFile profile(mConfigurationFilePath);
    PutStartupBank(profile, mStartupBankPath);
    if (which == ConfigWrite::All || which == ConfigWrite::MidiThru)
    {
        profile.WriteString(kMidiGlobalSection, kMidiThruKey, BoolText(MidiThru()));
    }
    if (which == ConfigWrite::All || which == ConfigWrite::IgnoreProgramChange)
    {
        profile.WriteString(kMidiGlobalSection, kIgnoreProgramChangeKey,
                            BoolText(IgnoreProgramChange()));
    }
    if (which == ConfigWrite::All)
    {
        profile.ClearSection(kMidiControlSection);
        for (int c = 0; c < kLearnControllers; ++c)
        {
            const int32_t entry = mLearnTable[static_cast<size_t>(c)].load();
            if (entry != -1)
            {
                profile.WriteString(kMidiControlSection, ControllerKey(c), std::to_string(entry));
            }
        }
    }
    profile.Save();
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

bool Synth::ChooseEditorZoom(int percent)
{
    if (ParseZoom(std::to_string(percent)) == 0)
    {
        return false;
    }
    mZoomSetting = percent;
    platform::ProfileWriteString(mConfigurationFilePath, kEditorSection, kZoomKey,
                                 std::to_string(percent));
    if (IPlugEditor* editor = GetEditor())
    {
        editor->SetZoom(percent);
    }
    return true;
}

void Synth::UnselectStartupBank()
{
    mStartupBankPath.clear();
    platform::ProfileClearSection(mConfigurationFilePath, kStartupBankSection);
}
