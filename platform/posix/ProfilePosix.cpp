#include "platform/Profile.h"
#include "platform/Text.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace platform
{
namespace
{
// ASCII letters folded to lower case: names match without regard to letter case.
std::string Folded(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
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

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// Blocks that are not one of a section's keys are kept as lines: comments, blanks, stray text.
struct Line
{
    std::string text;
    std::string value; // of an entry
};

// A section's header, its lines up to and including its last key (so a new key is simply
// appended, ahead of the blank lines that part it from the next section), and the lines after.
struct Section
{
    bool hasHeader = false;
    std::string header;
    std::vector<Line> lines;
    std::vector<std::string> trailer;
    // Folded key -> its first line in `lines`.
    std::unordered_map<std::string, size_t> keys;
};
} // namespace

struct ProfileFile::Text
{
    bool usable = false;
    bool read = false;
    bool changed = false;
    std::string lineEnd = "\n";
    // sections[0] holds the lines before the first header.
    std::vector<Section> sections;
    // Folded section name -> the first section of that name; later ones are never found.
    std::unordered_map<std::string, size_t> index;

    void parse(const std::vector<uint8_t>& bytes);
    void addLine(const std::string& line);
    Section* find(const std::string& section);
    std::string serialise() const;
};

void ProfileFile::Text::addLine(const std::string& line)
{
    std::string name;
    if (SectionOf(line, &name))
    {
        Section section;
        section.hasHeader = true;
        section.header = line;
        index.emplace(Folded(name), sections.size());
        sections.push_back(std::move(section));
        return;
    }
    Section& section = sections.back();
    std::string key;
    std::string value;
    if (!EntryOf(line, &key, &value))
    {
        section.trailer.push_back(line);
        return;
    }
    // Lines held back as trailer turn out to sit between keys.
    for (std::string& kept : section.trailer)
    {
        section.lines.push_back({std::move(kept), {}});
    }
    section.trailer.clear();
    section.keys.emplace(Folded(key), section.lines.size());
    section.lines.push_back({line, std::move(value)});
}

void ProfileFile::Text::parse(const std::vector<uint8_t>& bytes)
{
    sections.assign(1, Section{});
    index.clear();
    const std::string all(bytes.begin(), bytes.end());
    size_t start = 0;
    bool endKnown = false;
    while (start < all.size())
    {
        const size_t end = all.find_first_of("\r\n", start);
        if (end == std::string::npos)
        {
            addLine(all.substr(start));
            break;
        }
        addLine(all.substr(start, end - start));
        size_t next = end + 1;
        if (all[end] == '\r' && next < all.size() && all[next] == '\n')
        {
            ++next;
        }
        if (!endKnown)
        {
            lineEnd = all.substr(end, next - end);
            endKnown = true;
        }
        start = next;
    }
}

Section* ProfileFile::Text::find(const std::string& section)
{
    const auto found = index.find(Folded(trimmed(section)));
    return found == index.end() ? nullptr : &sections[found->second];
}

std::string ProfileFile::Text::serialise() const
{
    std::string all;
    auto put = [&](const std::string& line)
    {
        all += line;
        all += lineEnd;
    };
    for (const Section& section : sections)
    {
        if (section.hasHeader)
        {
            put(section.header);
        }
        for (const Line& line : section.lines)
        {
            put(line.text);
        }
        for (const std::string& line : section.trailer)
        {
            put(line);
        }
    }
    return all;
}

ProfileFile::ProfileFile(std::string path) : mPath(std::move(path)), mText(std::make_unique<Text>())
{
    mText->sections.assign(1, Section{});
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(mPath, &bytes, kMaxProfileSize))
    {
        mText->parse(bytes);
        mText->usable = true;
        mText->read = true;
    }
    else
    {
        // Absent: an empty file, created by Save. Present but unusable: left alone.
        mText->usable = !mPath.empty() && !PathExists(mPath);
    }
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
    if (room == 0)
    {
        return {};
    }
    std::string result = defaultValue;
    if (const Section* found = mText->find(section))
    {
        const auto entry = found->keys.find(Folded(trimmed(key)));
        if (entry != found->keys.end())
        {
            result = found->lines[entry->second].value;
        }
    }
    if (result.size() > room - 1)
    {
        result.resize(room - 1);
    }
    return result;
}

bool ProfileFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value)
{
    const std::string sectionName = trimmed(section);
    const std::string keyName = trimmed(key);
    if (!mText->usable || sectionName.empty() || keyName.empty() || HasLineBreak(section) ||
        HasLineBreak(key) || HasLineBreak(value) || keyName.find('=') != std::string::npos)
    {
        return false;
    }
    // The value as a reader will see it (blanks dropped, matching quotes removed).
    const std::string entry = keyName + "=" + value;
    std::string ignored;
    std::string stored;
    EntryOf(entry, &ignored, &stored);
    mText->changed = true;
    Section* found = mText->find(sectionName);
    if (found == nullptr)
    {
        mText->addLine("[" + sectionName + "]");
        mText->addLine(entry);
        return true;
    }
    const std::string folded = Folded(keyName);
    const auto existing = found->keys.find(folded);
    if (existing != found->keys.end())
    {
        found->lines[existing->second] = {entry, stored};
        return true;
    }
    found->keys.emplace(folded, found->lines.size());
    found->lines.push_back({entry, stored});
    return true;
}

bool ProfileFile::ClearSection(const std::string& section)
{
    const std::string sectionName = trimmed(section);
    if (!mText->usable || sectionName.empty() || HasLineBreak(section))
    {
        return false;
    }
    mText->changed = true;
    Section* found = mText->find(sectionName);
    if (found == nullptr)
    {
        mText->addLine("[" + sectionName + "]");
        return true;
    }
    // Comments and other lines stay, in their order; only the keys go.
    std::vector<std::string> kept;
    for (Line& line : found->lines)
    {
        std::string key;
        std::string value;
        if (!EntryOf(line.text, &key, &value))
        {
            kept.push_back(std::move(line.text));
        }
    }
    kept.insert(kept.end(), found->trailer.begin(), found->trailer.end());
    found->lines.clear();
    found->keys.clear();
    found->trailer = std::move(kept);
    return true;
}

bool ProfileFile::Save()
{
    if (!mText->usable)
    {
        return false;
    }
    if (!mText->changed)
    {
        return true;
    }
    const std::string all = mText->serialise();
    if (!WriteFileAtomically(mPath, all.data(), all.size()))
    {
        return false;
    }
    mText->changed = false;
    mText->read = true;
    return true;
}

std::string ProfileReadString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue, size_t room)
{
    return ProfileFile(file).ReadString(section, key, defaultValue, room);
}

bool ProfileWriteString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value)
{
    ProfileFile profile(file);
    return profile.WriteString(section, key, value) && profile.Save();
}

bool ProfileClearSection(const std::string& file, const std::string& section)
{
    ProfileFile profile(file);
    return profile.ClearSection(section) && profile.Save();
}
} // namespace platform
