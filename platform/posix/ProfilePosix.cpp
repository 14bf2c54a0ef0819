#include "platform/Profile.h"

#include <vector>

#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace platform
{
namespace
{
// The file as lines (without their terminators) and the line end it uses.
struct IniText
{
    std::vector<std::string> lines;
    std::string lineEnd = "\n";
};

IniText ParseLines(const std::vector<uint8_t>& bytes)
{
    IniText text;
    const std::string all(bytes.begin(), bytes.end());
    size_t start = 0;
    bool endKnown = false;
    while (start < all.size())
    {
        size_t end = all.find_first_of("\r\n", start);
        if (end == std::string::npos)
        {
            text.lines.push_back(all.substr(start));
            break;
        }
        text.lines.push_back(all.substr(start, end - start));
        size_t next = end + 1;
        if (all[end] == '\r' && next < all.size() && all[next] == '\n')
        {
            ++next;
        }
        if (!endKnown)
        {
            text.lineEnd = all.substr(end, next - end);
            endKnown = true;
        }
        start = next;
    }
    return text;
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        const auto la = (ca >= 'A' && ca <= 'Z') ? ca + ('a' - 'A') : ca;
        const auto lb = (cb >= 'A' && cb <= 'Z') ? cb + ('a' - 'A') : cb;
        if (la != lb)
        {
            return false;
        }
    }
    return true;
}

// The section name of a header line, or false for any other line.
bool SectionOf(const std::string& line, std::string* name)
{
    const std::string stripped = trimmed(line);
    if (stripped.empty() || stripped[0] != '[')
    {
        return false;
    }
    const size_t close = stripped.find(']');
    *name = trimmed(stripped.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// The key and value of a "key=value" line; false for comments, blanks and lines without "=".
bool EntryOf(const std::string& line, std::string* key, std::string* value)
{
    const std::string stripped = trimmed(line);
    if (stripped.empty() || stripped[0] == ';')
    {
        return false;
    }
    const size_t equals = stripped.find('=');
    if (equals == std::string::npos)
    {
        return false;
    }
    *key = trimmed(stripped.substr(0, equals));
    *value = trimmed(stripped.substr(equals + 1));
    if (value->size() >= 2 && (value->front() == '"' || value->front() == '\'') &&
        value->back() == value->front())
    {
        *value = value->substr(1, value->size() - 2);
    }
    return true;
}

// The header line of a section and the line after its body; header is npos when absent.
struct SectionRange
{
    size_t header = std::string::npos;
    size_t end = 0;
};

SectionRange FindSection(const IniText& text, const std::string& section)
{
    SectionRange range;
    for (size_t i = 0; i < text.lines.size(); ++i)
    {
        std::string name;
        if (!SectionOf(text.lines[i], &name))
        {
            continue;
        }
        if (range.header != std::string::npos)
        {
            range.end = i;
            return range;
        }
        if (SameName(name, section))
        {
            range.header = i;
        }
    }
    range.end = text.lines.size();
    return range;
}

bool ReadText(const std::string& file, IniText* text)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, &bytes))
    {
        return false;
    }
    *text = ParseLines(bytes);
    return true;
}

bool WriteText(const std::string& file, const IniText& text)
{
    std::string all;
    for (const auto& line : text.lines)
    {
        all += line;
        all += text.lineEnd;
    }
    return WriteFileAtomically(file, all.data(), all.size());
}

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// The file's text, or an empty text when there is no file yet; false when it exists but
// cannot be read (then nothing is written over it).
bool ReadForWriting(const std::string& file, IniText* text)
{
    if (ReadText(file, text))
    {
        return true;
    }
    *text = IniText{};
    return !PathExists(file);
}
} // namespace

std::string ProfileReadString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue, size_t room)
{
    std::string result = defaultValue;
    IniText text;
    if (ReadText(file, &text))
    {
        const SectionRange range = FindSection(text, trimmed(section));
        for (size_t i = range.header + 1; range.header != std::string::npos && i < range.end; ++i)
        {
            std::string name;
            std::string value;
            if (EntryOf(text.lines[i], &name, &value) && SameName(name, trimmed(key)))
            {
                result = value;
                break;
            }
        }
    }
    if (room == 0)
    {
        return {};
    }
    if (result.size() > room - 1)
    {
        result.resize(room - 1);
    }
    return result;
}

bool ProfileWriteString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value)
{
    const std::string sectionName = trimmed(section);
    const std::string keyName = trimmed(key);
    if (sectionName.empty() || keyName.empty() || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value) || keyName.find('=') != std::string::npos)
    {
        return false;
    }
    IniText text;
    if (!ReadForWriting(file, &text))
    {
        return false;
    }
    const std::string entry = keyName + "=" + value;
    const SectionRange range = FindSection(text, sectionName);
    if (range.header == std::string::npos)
    {
        text.lines.push_back("[" + sectionName + "]");
        text.lines.push_back(entry);
        return WriteText(file, text);
    }
    size_t lastEntry = range.header;
    for (size_t i = range.header + 1; i < range.end; ++i)
    {
        std::string name;
        std::string old;
        if (!EntryOf(text.lines[i], &name, &old))
        {
            continue;
        }
        if (SameName(name, keyName))
        {
            text.lines[i] = entry;
            return WriteText(file, text);
        }
        lastEntry = i;
    }
    // A new key joins the section after its last key, ahead of the blank lines that part it
    // from the next section.
    text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), entry);
    return WriteText(file, text);
}

bool ProfileClearSection(const std::string& file, const std::string& section)
{
    const std::string sectionName = trimmed(section);
    if (sectionName.empty() || HasLineBreak(section))
    {
        return false;
    }
    IniText text;
    if (!ReadForWriting(file, &text))
    {
        return false;
    }
    const SectionRange range = FindSection(text, sectionName);
    if (range.header == std::string::npos)
    {
        text.lines.push_back("[" + sectionName + "]");
        return WriteText(file, text);
    }
    std::vector<std::string> kept(
        text.lines.begin(), text.lines.begin() + static_cast<std::ptrdiff_t>(range.header + 1));
    for (size_t i = range.header + 1; i < range.end; ++i)
    {
        std::string name;
        std::string value;
        if (!EntryOf(text.lines[i], &name, &value))
        {
            kept.push_back(text.lines[i]);
        }
    }
    kept.insert(kept.end(), text.lines.begin() + static_cast<std::ptrdiff_t>(range.end),
                text.lines.end());
    text.lines = std::move(kept);
    return WriteText(file, text);
}
} // namespace platform
