#include "platform/Profile.h"

#include <windows.h>

#include "platform/win32/WideText.h"

#include <vector>

namespace platform
{
namespace
{
bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}
} // namespace

std::string ProfileReadString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue, size_t room)
{
    if (room == 0)
    {
        return {};
    }
    std::vector<wchar_t> buffer(room, L'\0');
    GetPrivateProfileStringW(ToWide(section).c_str(), ToWide(key).c_str(),
                             ToWide(defaultValue).c_str(), buffer.data(), static_cast<DWORD>(room),
                             ToWide(file).c_str());
    buffer.back() = L'\0';
    return ToUtf8(buffer.data());
}

bool ProfileWriteString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value)
{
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
