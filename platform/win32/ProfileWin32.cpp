/*
 * Reads and writes INI-style profile files through the Windows private-profile functions,
 * converting UTF-8 arguments to UTF-16 with ToWide and results back with ToUtf8. ProfileFile
 * checks its path once, at construction. A missing file is usable, so it may be written, but not
 * read. An existing plain file within kMaxProfileSize is both usable and read, while directories,
 * devices, over-large files and other failed attribute queries are neither. Its methods then
 * forward to ProfileReadString, ProfileWriteString and ProfileClearSection. The write and clear
 * functions refuse empty names and line breaks before touching the file.
 */
#include "platform/Profile.h"

#include <windows.h>

#include "platform/win32/WideText.h"

#include <utility>
#include <vector>

namespace platform
{
namespace
{
// True when text holds a carriage return or line feed; either would spill an entry onto further
// lines of the file.
bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}
} // namespace

// The system's profile functions keep the file in their own cache, so each lookup here goes
// to them directly; this object only adds the size and kind check made once at the start.
struct ProfileFile::Text
{
    // Writes are allowed; stays false for an empty path, a directory, a device, a file over
    // kMaxProfileSize or an attribute query that failed other than for a missing file.
    bool usable = false;
    // The file exists and passed the checks, so lookups go to the system; otherwise ReadString
    // answers with the default.
    bool read = false;
};

ProfileFile::ProfileFile(std::string path) : mPath(std::move(path)), mText(std::make_unique<Text>())
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (mPath.empty())
    {
        return;
    }
    // A missing file counts as usable so a first write can create it, but read stays false because
    // there is nothing to look up yet.
    if (!GetFileAttributesExW(ToWide(mPath).c_str(), GetFileExInfoStandard, &data))
    {
        mText->usable = GetLastError() == ERROR_FILE_NOT_FOUND;
        return;
    }
    // The size arrives as two 32-bit halves; e.g. high 1 and low 16 give 4294967312 bytes.
    const unsigned long long size =
        (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    mText->usable = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                    (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0 && size <= kMaxProfileSize;
    mText->read = mText->usable;
}

ProfileFile::~ProfileFile() = default;

bool ProfileFile::Usable() const
{
    return mText->usable;
}

bool ProfileFile::Read() const
{
    return mText->read;
}

std::string ProfileFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t room) const
{
    if (!mText->read)
    {
        // Keeps at most room - 1 bytes of the default, leaving space for a terminator; e.g. room 4
        // with "hello" gives "hel", and room 0 gives nothing.
        return room == 0 ? std::string() : defaultValue.substr(0, room - 1);
    }
    return ProfileReadString(mPath, section, key, defaultValue, room);
}

bool ProfileFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value)
{
    return mText->usable && ProfileWriteString(mPath, section, key, value);
}

bool ProfileFile::ClearSection(const std::string& section)
{
    return mText->usable && ProfileClearSection(mPath, section);
}

bool ProfileFile::Save()
{
    // Writes go straight to the file through the system, so there is nothing to flush; the result
    // only reports whether writing was allowed.
    return mText->usable;
}

std::string ProfileReadString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue, size_t room)
{
    // Zero room leaves no place even for the terminator, so the system is not called.
    if (room == 0)
    {
        return {};
    }
    std::vector<wchar_t> buffer(room, L'\0');
    GetPrivateProfileStringW(ToWide(section).c_str(), ToWide(key).c_str(),
                             ToWide(defaultValue).c_str(), buffer.data(), static_cast<DWORD>(room),
                             ToWide(file).c_str());
    // The last slot is forced to zero so ToUtf8 always finds a terminator inside the buffer.
    buffer.back() = L'\0';
    return ToUtf8(buffer.data());
}

bool ProfileWriteString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value)
{
    // Empty names and line breaks in any part are refused here, before the file is touched.
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value))
    {
        return false;
    }
    return WritePrivateProfileStringW(ToWide(section).c_str(), ToWide(key).c_str(),
                                      ToWide(value).c_str(), ToWide(file).c_str()) != 0;
}

bool ProfileClearSection(const std::string& file, const std::string& section)
{
    if (section.empty() || HasLineBreak(section))
    {
        return false;
    }
    // An empty list of "key=value" strings: the section's content becomes nothing.
    const wchar_t nothing[2] = {L'\0', L'\0'};
    return WritePrivateProfileSectionW(ToWide(section).c_str(), nothing, ToWide(file).c_str()) != 0;
}
} // namespace platform
