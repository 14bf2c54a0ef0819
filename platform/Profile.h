#pragma once
// The settings file in the manner of the Windows profile (INI) functions: a section header
// "[name]" followed by "key=value" lines. Section and key names match without regard to letter
// case; blanks around names and values are dropped, and a value in matching quotes loses them.
// Lines beginning with ";" are comments. A write keeps every section, key, comment and line
// it does not change, in their order, and replaces the file in one step.

#include <cstddef>
#include <string>

namespace platform
{
// [any thread] The value of key in section, at most room - 1 characters (the Win32 buffer of
// room characters); defaultValue when the file, the section or the key is absent.
std::string ProfileReadString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue, size_t room);
// [any thread] Sets key in section, creating the section (at the end) and the file as needed.
// Line breaks inside the section, key or value are refused (false): they would forge lines.
bool ProfileWriteString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);
// [any thread] Removes every key of section, keeping its header (created when absent).
bool ProfileClearSection(const std::string& file, const std::string& section);
} // namespace platform
