#pragma once
// The settings file in the manner of the Windows profile (INI) functions: a section header
// "[name]" followed by "key=value" lines. Section and key names match without regard to letter
// case; blanks around names and values are dropped, and a value in matching quotes loses them.
// Lines beginning with ";" are comments. A write keeps every section, key, comment and line
// it does not change, in their order, and replaces the file in one step.

#include <cstddef>
#include <memory>
#include <string>

namespace platform
{
// A settings file larger than this is not one of ours (ours holds a few hundred bytes): it is
// neither read nor rewritten, and the settings keep their values.
constexpr size_t kMaxProfileSize = size_t{1} << 20;

// One operation on a settings file: the file is read once, any number of keys are looked up
// and changed in memory, and Save writes the result back in one step. A file that exists but
// cannot be used (not a regular file, unreadable, larger than kMaxProfileSize) is left as it is:
// lookups give their defaults and Save refuses.
class ProfileFile
{
  public:
    // [any thread] Reads the file; a missing file is an empty one.
    explicit ProfileFile(std::string path);
    ~ProfileFile();
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    // True when the file was read, or is absent and may be created.
    bool Usable() const;
    // True when the file was there and read.
    bool Read() const;
    // As ProfileReadString, from the text read.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue, size_t room) const;
    // As ProfileWriteString and ProfileClearSection, in memory until Save.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool ClearSection(const std::string& section);
    // [any thread] Writes the changed text back in one step; true when there was nothing to
    // write.
    bool Save();

  private:
    struct Text;
    std::string mPath;
    std::unique_ptr<Text> mText;
};

// Single lookups and changes, each one read and (for changes) one write of the whole file.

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
