#include "support/SmfReader.h"

#include <glib.h>
#include <smf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace vantrel::host
{

namespace
{
// Meta event types of the file format.
constexpr uint8_t kMetaPrefix = 0xFF;
constexpr uint8_t kMetaTempo = 0x51;
constexpr uint8_t kMetaTimeSignature = 0x58;
// Channel messages run from note-off (0x80) to pitch bend (0xE0 to 0xEF).
constexpr uint8_t kFirstChannelStatus = 0x80;
constexpr uint8_t kLastChannelStatus = 0xEF;
// Every Standard MIDI File opens with this chunk name.
constexpr char kHeaderChunk[] = "MThd";

// libsmf reports damage through GLib's log and then carries on with what it could read (a
// truncated track is cut short, not refused). We keep its first complaint and refuse the file,
// so a damaged file never plays as a silently shortened one. Chunks of unknown type are legal
// in the format and only skipped, so that notice alone is no damage.
struct LoadComplaints
{
    std::string first;
};

void collectComplaint(const gchar*, GLogLevelFlags, const gchar* message, gpointer complaints)
{
    auto* collected = static_cast<LoadComplaints*>(complaints);
    if (message == nullptr || std::strstr(message, "ignoring this chunk") != nullptr)
    {
        return;
    }
    if (collected->first.empty())
    {
        collected->first = message;
    }
}

struct SmfDeleter
{
    void operator()(smf_t* smf) const { smf_delete(smf); }
};
} // namespace

bool readMidiFileWithSmf(const std::string& path, Song& song, std::string& error)
{
    song = Song{};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
    {
        error = "cannot read MIDI file '" + path +
                "': " + (std::filesystem::exists(path, ec) ? "not a regular file" : "no such file");
        return false;
    }
    {
        // libsmf reads anything it is given; we check the format's signature first so that a
        // wrong file gets a plain answer.
        std::ifstream file(path, std::ios::binary);
        char signature[4] = {};
        file.read(signature, sizeof(signature));
        if (!file || !std::equal(signature, signature + 4, kHeaderChunk))
        {
            error = "cannot read MIDI file '" + path + "': not a Standard MIDI File";
            return false;
        }
    }

    LoadComplaints complaints;
    const GLogFunc previous = g_log_set_default_handler(collectComplaint, &complaints);
    std::unique_ptr<smf_t, SmfDeleter> smf(smf_load(path.c_str()));
    g_log_set_default_handler(previous, nullptr);
    if (smf == nullptr || !complaints.first.empty())
    {
        error = "cannot read MIDI file '" + path + "': " +
                (complaints.first.empty() ? std::string("the file is damaged") : complaints.first);
        return false;
    }
    if (smf->ppqn <= 0)
    {
        error =
            "cannot play MIDI file '" + path + "': it counts time in SMPTE frames, not in beats";
        return false;
    }
    song.ticksPerQuarter = smf->ppqn;

    smf_rewind(smf.get());
    while (smf_event_t* event = smf_get_next_event(smf.get()))
    {
        const int64_t tick = event->time_pulses;
        song.lengthTicks = std::max(song.lengthTicks, tick);
        const uint8_t* data = event->midi_buffer;
        const int length = event->midi_buffer_length;
        if (data == nullptr || length < 1)
        {
            continue;
        }
        if (data[0] == kMetaPrefix)
        {
            // FF 51 03 tttttt: microseconds per quarter note.
            if (length >= 6 && data[1] == kMetaTempo && data[2] == 3)
            {
                const double micros = double((data[3] << 16) | (data[4] << 8) | data[5]);
                song.tempos.push_back({tick, micros});
            }
            // FF 58 04 nn dd cc bb: numerator, denominator as a power of two.
            else if (length >= 7 && data[1] == kMetaTimeSignature && data[2] == 4 && data[4] < 31)
            {
                song.meters.push_back({tick, data[3], int32_t(1) << data[4]});
            }
            continue;
        }
        if (data[0] >= kFirstChannelStatus && data[0] <= kLastChannelStatus && length <= 3)
        {
            SongEvent songEvent;
            songEvent.tick = tick;
            std::copy(data, data + length, songEvent.bytes);
            song.events.push_back(songEvent);
            continue;
        }
        ++song.skippedEvents;
    }
    return true;
}

} // namespace vantrel::host
