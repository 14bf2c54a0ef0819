/*
 * Parses format 0 and format 1 Standard MIDI Files into a Song. readMidiFile checks the path,
 * loads the whole file up to kMaxMidiFileSize and passes the bytes to parseStandardMidiFile. That
 * function checks the header chunk, walks the chunks and hands each MTrk body to a TrackReader.
 * The reader decodes delta times, running status, meta, sysex and channel messages into TrackItems
 * with absolute ticks. Every track's items go into one vector, which is stable-sorted by tick and
 * then split into events, tempos, meters and a count of skipped events.
 */
#include "hostkit/MidiFile.h"

#include "midi/MidiStatus.h"

#include "hostkit/FileProblems.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace vantrel::host
{

namespace
{
// Chunk names and header layout of the file format.
constexpr char kHeaderChunk[] = "MThd";
constexpr char kTrackChunk[] = "MTrk";
// A header chunk therefore begins "MThd" followed by a length such as 00 00 00 06.
constexpr size_t kChunkHeaderSize = 8; // four-letter name and a 32-bit big-endian length
constexpr uint32_t kHeaderMinimum = 6; // format, track count, division: three 16-bit fields
// The top bit of the division field selects frame-based timing instead of ticks per quarter note.
constexpr uint16_t kSmpteDivision = 0x8000;
// Status bytes.
using midi::kChannelPressure;
using midi::kProgramChange;
using midi::kStatusBit;
// Status bytes from here up are system messages rather than channel messages.
constexpr uint8_t kFirstSystemStatus = midi::kSystem;
constexpr uint8_t kSysex = 0xF0;
constexpr uint8_t kSysexEscape = 0xF7;
// A meta event is 0xFF, a type byte, a variable-length quantity giving the length, and then the
// payload.
constexpr uint8_t kMeta = 0xFF;
// Meta event types.
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;
// Its payload is four bytes: the numerator, the denominator as a power of two, and two bytes the
// reader ignores.
constexpr uint8_t kMetaTimeSignature = 0x58;
// A variable-length quantity holds at most 28 bits in four bytes.
constexpr int kMaxQuantityBytes = 4;
// A time-signature denominator is a power of two; beyond 2^30 it no longer fits an int32.
constexpr uint8_t kMaxDenominatorPower = 30;

// Data bytes that follow a system-common status (0xF1 to 0xF6); 0xF4 and 0xF5 are undefined.
int systemCommonLength(uint8_t status)
{
    // Undefined statuses give -1, which the track reader turns into an error.
    switch (status)
    {
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 1;
    case 0xF2: // song position
        return 2;
    case 0xF6: // tune request
        return 0;
    default:
        return -1;
    }
}

// For example 00 00 01 E0 gives 480.
uint32_t bigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           uint32_t(bytes[3]);
}

uint16_t bigEndian16(const uint8_t* bytes)
{
    // The bytes are promoted to int before the shift, so 01 E0 gives 480 without losing the high
    // byte.
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// One thing a track says, before the tracks are merged.
struct TrackItem
{
    // Skipped items are only counted; EndOfTrack items add nothing to the song except their tick.
    enum class Kind
    {
        Channel,
        Tempo,
        Meter,
        Skipped,
        EndOfTrack
    };
    // Absolute ticks from the start of the track, the sum of every delta so far.
    int64_t tick = 0;
    Kind kind = Kind::Channel;
    // The status byte and up to two data bytes; for one-data-byte messages the last byte stays 0.
    uint8_t bytes[3] = {0, 0, 0};
    // Set only for Tempo items; numerator and denominator are set only for Meter items.
    double microsecondsPerQuarter = 0.0;
    int32_t numerator = 0;
    int32_t denominator = 0;
};

// Reads one MTrk chunk body. mPosition only moves forward, except for the single step back in
// dataBytes, and every read checks it against mSize.
class TrackReader
{
  public:
    TrackReader(const uint8_t* data, size_t size, int trackNumber)
        : mData(data), mSize(size), mTrackNumber(trackNumber)
    {
    }

    bool read(std::vector<TrackItem>& items, std::string& problem)
    {
        // A runningStatus of 0 means no channel status is in effect.
        int64_t tick = 0;
        uint8_t runningStatus = 0;
        while (mPosition < mSize)
        {
            uint32_t delta = 0;
            if (!quantity(delta, problem))
            {
                return false;
            }
            // Deltas are at most 28 bits each, and a 64-bit sum leaves ample room for long tracks.
            tick += delta;
            if (mPosition >= mSize)
            {
                return fail(problem, "an event time with no event after it");
            }
            uint8_t status = mData[mPosition];
            if ((status & kStatusBit) != 0)
            {
                ++mPosition;
            }
            else if (runningStatus != 0)
            {
                // The position is not advanced because this byte is the first data byte: after 90
                // 3C 64, the bytes 00 3C 00 are another note-on on 0x90.
                status = runningStatus; // running status: the data starts here
            }
            else
            {
                return fail(problem, "a data byte where a status byte belongs");
            }

            TrackItem item;
            item.tick = tick;
            if (status == kMeta)
            {
                // Meta, sysex and system common events cancel running status, so a bare data byte
                // after them is an error.
                runningStatus = 0;
                uint8_t type = 0;
                uint32_t length = 0;
                // The order matters: the payload length is checked against what remains before the
                // payload pointer is used.
                if (!byte(type, problem) || !quantity(length, problem) ||
                    !available(length, problem))
                {
                    return false;
                }
                const uint8_t* payload = mData + mPosition;
                // Every meta payload is stepped over, including the ones that are ignored.
                mPosition += length;
                if (type == kMetaEndOfTrack)
                {
                    item.kind = TrackItem::Kind::EndOfTrack;
                    items.push_back(item);
                    return true; // whatever follows in the chunk is not part of the track
                }
                // A tempo with a length other than three is dropped silently and is not counted as
                // skipped.
                if (type == kMetaTempo && length == 3)
                {
                    item.kind = TrackItem::Kind::Tempo;
                    // A 24-bit big-endian value: 07 A1 20 gives 500000 microseconds per quarter,
                    // which is 120 beats per minute.
                    item.microsecondsPerQuarter =
                        double((payload[0] << 16) | (payload[1] << 8) | payload[2]);
                    items.push_back(item);
                }
                else if (type == kMetaTimeSignature && length == 4 &&
                         payload[1] <= kMaxDenominatorPower)
                {
                    item.kind = TrackItem::Kind::Meter;
                    item.numerator = payload[0];
                    // With payload 06 03 this gives 6/8; capping the power at 30 keeps the shift
                    // inside int32.
                    item.denominator = int32_t(1) << payload[1];
                    items.push_back(item);
                }
                // Names, texts, key signatures and the rest carry nothing a player needs.
                continue;
            }
            if (status == kSysex || status == kSysexEscape)
            {
                runningStatus = 0;
                uint32_t length = 0;
                if (!quantity(length, problem) || !available(length, problem))
                {
                    return false;
                }
                // The sysex payload is stepped over and only counted.
                mPosition += length;
                item.kind = TrackItem::Kind::Skipped;
                items.push_back(item);
                continue;
            }
            if (status >= kFirstSystemStatus)
            {
                // System common messages do not belong in a file, but they have a known size.
                const int length = systemCommonLength(status);
                // 0xF4, 0xF5 and 0xF8 to 0xFE arrive here, because the other system statuses are
                // handled above.
                if (length < 0)
                {
                    return fail(problem, "an unknown status byte");
                }
                runningStatus = 0;
                // The data bytes are checked to be below 0x80 but are not kept.
                if (!dataBytes(nullptr, length, problem))
                {
                    return false;
                }
                item.kind = TrackItem::Kind::Skipped;
                items.push_back(item);
                continue;
            }
            // Only channel messages set running status.
            runningStatus = status;
            const uint8_t kind = status & 0xF0;
            // Program change and channel pressure carry one data byte and all other channel
            // messages carry two, as in C0 05 against B0 07 64.
            const int length = (kind == kProgramChange || kind == kChannelPressure) ? 1 : 2;
            item.kind = TrackItem::Kind::Channel;
            item.bytes[0] = status;
            if (!dataBytes(item.bytes + 1, length, problem))
            {
                return false;
            }
            items.push_back(item);
        }
        // A chunk that ends before an FF 2F event is refused.
        return fail(problem, "no end-of-track event");
    }

  private:
    bool fail(std::string& problem, const char* what) const
    {
        // The offset is counted within this track's data, not within the file.
        problem = "track " + std::to_string(mTrackNumber) + " is damaged: " + what + " (at byte " +
                  std::to_string(mPosition) + " of the track)";
        return false;
    }

    bool available(uint32_t length, std::string& problem) const
    {
        // Written as a subtraction, which cannot wrap because mPosition never passes mSize.
        if (length > mSize - mPosition)
        {
            return fail(problem, "an event runs past the end of its track");
        }
        return true;
    }

    bool byte(uint8_t& value, std::string& problem)
    {
        if (!available(1, problem))
        {
            return false;
        }
        value = mData[mPosition++];
        return true;
    }

    bool quantity(uint32_t& value, std::string& problem)
    {
        value = 0;
        for (int i = 0; i < kMaxQuantityBytes; ++i)
        {
            uint8_t next = 0;
            if (!byte(next, problem))
            {
                return false;
            }
            // Each byte adds 7 bits, most significant first: 81 00 gives 128.
            value = (value << 7) | (next & 0x7Fu);
            if ((next & kStatusBit) == 0)
            {
                return true;
            }
        }
        // Reached when four bytes in a row all have the continuation bit set.
        return fail(problem, "a number longer than four bytes");
    }

    // Reads `count` data bytes (below 0x80) into `out` (when given).
    bool dataBytes(uint8_t* out, int count, std::string& problem)
    {
        for (int i = 0; i < count; ++i)
        {
            uint8_t value = 0;
            if (!byte(value, problem))
            {
                return false;
            }
            if ((value & kStatusBit) != 0)
            {
                // Steps back so that the reported offset points at the intruding status byte.
                --mPosition;
                return fail(problem, "a message cut short by a status byte");
            }
            if (out != nullptr)
            {
                out[i] = value;
            }
        }
        return true;
    }

    const uint8_t* mData;
    size_t mSize;
    int mTrackNumber;
    size_t mPosition = 0;
};
} // namespace

bool parseStandardMidiFile(const uint8_t* data, size_t size, Song& song, std::string& problem)
{
    // The song is reset first, so a failed parse never leaves earlier contents behind.
    song = Song{};
    // The size test runs first, so the name comparison never reads past a buffer shorter than 8
    // bytes.
    if (size < kChunkHeaderSize || !std::equal(data, data + 4, kHeaderChunk))
    {
        problem = "not a Standard MIDI File (it starts with " + quotedBytes(data, size) + ")";
        return false;
    }
    const uint32_t headerLength = bigEndian32(data + 4);
    // Headers longer than six bytes are accepted; the extra bytes are skipped when the tracks
    // start at kChunkHeaderSize + headerLength.
    if (headerLength < kHeaderMinimum || headerLength > size - kChunkHeaderSize)
    {
        problem = "its header is damaged";
        return false;
    }
    const uint16_t format = bigEndian16(data + kChunkHeaderSize);
    const uint16_t trackCount = bigEndian16(data + kChunkHeaderSize + 2);
    const uint16_t division = bigEndian16(data + kChunkHeaderSize + 4);
    if (format > 1)
    {
        problem = "format " + std::to_string(format) +
                  " (independent patterns) cannot be played; only formats 0 and 1 can";
        return false;
    }
    if ((division & kSmpteDivision) != 0)
    {
        problem = "it counts time in SMPTE frames, not in beats";
        return false;
    }
    if (division == 0)
    {
        problem = "its header gives zero ticks per quarter note";
        return false;
    }
    // For example 480 ticks per quarter note.
    song.ticksPerQuarter = division;

    // Read the declared number of tracks; chunks of other types are legal and skipped.
    std::vector<TrackItem> items;
    size_t position = kChunkHeaderSize + headerLength;
    int tracksRead = 0;
    // Only the declared number of tracks is read; any chunks after the last one are ignored.
    while (tracksRead < trackCount)
    {
        // Also written as a subtraction; position stays within size because every chunk length was
        // checked before it was added.
        if (size - position < kChunkHeaderSize)
        {
            problem = "it declares " + std::to_string(trackCount) + " tracks but holds " +
                      std::to_string(tracksRead);
            return false;
        }
        const uint32_t length = bigEndian32(data + position + 4);
        // The name is tested before position moves past the chunk header.
        const bool isTrack = std::equal(data + position, data + position + 4, kTrackChunk);
        position += kChunkHeaderSize;
        if (length > size - position)
        {
            problem = "a chunk runs past the end of the file";
            return false;
        }
        if (isTrack)
        {
            ++tracksRead;
            // The reader sees only this chunk's bytes, so no event can run into the next chunk;
            // track numbers start at 1.
            TrackReader reader(data + position, length, tracksRead);
            if (!reader.read(items, problem))
            {
                return false;
            }
        }
        position += length;
    }

    // Tracks were appended in order, so a stable sort by tick puts lower tracks first on a tie.
    std::stable_sort(items.begin(), items.end(),
                     [](const TrackItem& a, const TrackItem& b) { return a.tick < b.tick; });
    // End-of-track items count toward lengthTicks, so silence before a track's end is part of the
    // song's length.
    for (const TrackItem& item : items)
    {
        song.lengthTicks = std::max(song.lengthTicks, item.tick);
        switch (item.kind)
        {
        case TrackItem::Kind::Channel:
        {
            SongEvent event;
            event.tick = item.tick;
            std::copy(item.bytes, item.bytes + 3, event.bytes);
            song.events.push_back(event);
            break;
        }
        case TrackItem::Kind::Tempo:
            song.tempos.push_back({item.tick, item.microsecondsPerQuarter});
            break;
        case TrackItem::Kind::Meter:
            song.meters.push_back({item.tick, item.numerator, item.denominator});
            break;
        case TrackItem::Kind::Skipped:
            ++song.skippedEvents;
            break;
        case TrackItem::Kind::EndOfTrack:
            break;
        }
    }
    return true;
}

bool readMidiFile(const std::string& path, Song& song, std::string& error)
{
    song = Song{};
    std::error_code ec;
    const std::filesystem::path file(path);
    // The reason string is empty only for a regular file.
    if (const std::string reason = whyNotReadable(path); !reason.empty())
    {
        error = "cannot read MIDI file '" + path + "': " + reason;
        return false;
    }
    const auto size = std::filesystem::file_size(file, ec);
    // The size is checked before the buffer is allocated.
    if (ec || size > kMaxMidiFileSize)
    {
        error = "cannot read MIDI file '" + path +
                "': " + (ec ? ec.message() : "larger than any song (over 32 MiB)");
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::ifstream stream(file, std::ios::binary);
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The gcount check also catches a file that shrank between the size query and the read.
    if (!stream || stream.gcount() != static_cast<std::streamsize>(bytes.size()))
    {
        error = "cannot read MIDI file '" + path + "': reading failed";
        return false;
    }
    std::string problem;
    if (!parseStandardMidiFile(bytes.data(), bytes.size(), song, problem))
    {
        // A frame-timed file is readable but cannot be played; it is recognised by the parser's
        // message prefix, so rewording that message changes this choice.
        const bool smpte = problem.rfind("it counts time", 0) == 0;
        error = (smpte ? "cannot play MIDI file '" : "cannot read MIDI file '") + path +
                "': " + problem;
        return false;
    }
    return true;
}

} // namespace vantrel::host
