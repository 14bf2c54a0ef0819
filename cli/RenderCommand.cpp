// `render`: plays a Standard MIDI File through a VST 2.4 instrument into a WAV file. The
// file's tempo map decides where each event falls and what host time the plug-in sees.
#include "cli/CommandDefaults.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ProgramOptions.h"
#include "cli/RenderOptions.h"
#include "cli/RenderTransport.h"
#include "hostkit/MidiFile.h"
#include "hostkit/PluginHost.h"
#include "hostkit/PluginPresets.h"
#include "hostkit/TempoMap.h"
#include "hostkit/WavWriter.h"
#include "platform/Console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantrel::host
{

namespace
{
// Width of the bar in characters, not counting the brackets and the percentage.
constexpr int kProgressWidth = 40;

// The bar is drawn on standard error only when that is a terminal, and it is redrawn only when the
// whole percentage changes, so a long render writes at most about a hundred updates.
class ProgressBar
{
  public:
    explicit ProgressBar(int64_t total) : mTotal(total), mShown(platform::isStandardErrorTerminal())
    {
    }

    // The check on mTotal avoids dividing by zero. For example, 12000 of 48000 frames gives 25 %,
    // which fills 10 of the 40 cells.
    void update(int64_t done)
    {
        if (!mShown || mTotal <= 0)
        {
            return;
        }
        const int percent = static_cast<int>(done * 100 / mTotal);
        if (percent == mLastPercent)
        {
            return;
        }
        mLastPercent = percent;
        const int filled = percent * kProgressWidth / 100;
        // The carriage return moves back to the start of the line, so each redraw overwrites the
        // last.
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(kProgressWidth - filled), ' ').c_str(), percent);
        std::fflush(stderr);
    }

    void finish()
    {
        // A newline is written only if the bar was drawn at least once, so a render that is not on
        // a terminal leaves stderr untouched.
        if (mShown && mLastPercent >= 0)
        {
            std::fputc('\n', stderr);
        }
    }

  private:
    int64_t mTotal;
    bool mShown;
    int mLastPercent = -1;
};
} // namespace

int runRender(const std::vector<std::string>& arguments)
{
    RenderOptions options;
    if (const std::optional<int> status = parseRenderOptions(arguments, options))
    {
        return *status;
    }
    const auto sampleRate = static_cast<double>(options.rate);

    std::string error;
    Song song;
    if (!readMidiFile(options.midiPath, song, error))
    {
        reportError(error);
        return kExitFailure;
    }

    const TempoMap tempoMap(song.ticksPerQuarter, song.tempos, song.meters, sampleRate);
    // firstEventFrom uses lower_bound on these positions, which requires them to be in ascending
    // order.
    std::vector<int64_t> eventSamples(song.events.size());
    for (size_t i = 0; i < song.events.size(); ++i)
    {
        eventSamples[i] = tempoMap.tickToSample(song.events[i].tick);
    }
    // The +1 makes the song last at least one frame past its last event, so an event on the final
    // sample still falls inside a block.
    const int64_t lastEventSample = eventSamples.empty() ? 0 : eventSamples.back() + 1;
    const int64_t songEnd = std::max(tempoMap.tickToSample(song.lengthTicks), lastEventSample);
    const int64_t startSample = tempoMap.ppqToSample(options.startBeat);
    // A start exactly at the song's end is accepted, and the render then holds only the tail.
    if (startSample > songEnd)
    {
        reportError("render: --start-beat " + formatFixed(options.startBeat, 3) +
                    " lies after the end of the song (quarter note " +
                    formatFixed(tempoMap.positionAt(songEnd).ppq, 3) + ")");
        return kExitUsage;
    }
    const int64_t loopStart = tempoMap.ppqToSample(options.loopStartBeat);
    const int64_t loopEnd = tempoMap.ppqToSample(options.loopEndBeat);
    // This is checked only with looping on; the cycle must cover at least one sample, or the block
    // split below could produce blocks of zero frames.
    if (options.looping && loopEnd <= loopStart)
    {
        reportError("render: --loop " + formatFixed(options.loopStartBeat, 3) + ":" +
                    formatFixed(options.loopEndBeat, 3) + " is shorter than one sample");
        return kExitUsage;
    }
    // For example, start 0, song end 480000 and a 2 s tail at 48000 Hz give 576000 frames, which
    // is 12 s to compare against the limit.
    const int64_t totalFrames =
        songEnd - startSample + std::llround(options.tailSeconds * sampleRate);
    const double seconds = static_cast<double>(totalFrames) / sampleRate;
    if (seconds > options.maxLengthSeconds)
    {
        reportError("render: the render would last " + formatFixed(seconds, 1) +
                    " seconds, longer than the limit of " +
                    formatFixed(options.maxLengthSeconds, 1) + " (--max-length SECONDS raises it)");
        return kExitUsage;
    }
    RenderTransport transport;
    transport.playing = !options.stopped;
    transport.looping = options.looping;
    transport.cycleStartPpq = options.loopStartBeat;
    transport.cycleEndPpq = options.loopEndBeat;
    // The first event at or after a sample of the song.
    auto firstEventFrom = [&eventSamples](int64_t sample)
    {
        // This is the index of the first event at or after sample, or the event count when there
        // is none.
        return size_t(std::lower_bound(eventSamples.begin(), eventSamples.end(), sample) -
                      eventSamples.begin());
    };

    PluginHost host;
    if (!host.load(options.plugin))
    {
        reportError(host.error());
        return kExitFailure;
    }
    // The WAV file gets one channel for each output of the plug-in.
    const int32_t channels = host.effect().numOutputs;
    if (channels < 1)
    {
        reportError("plug-in '" + options.plugin + "' has no audio outputs");
        return kExitFailure;
    }
    if (options.precision == Precision::Double && !host.canProcessDouble())
    {
        reportError("plug-in '" + options.plugin + "' does not offer double-precision processing");
        return kExitFailure;
    }
    WavWriter writer;
    if (!writer.open(options.outputPath, channels, static_cast<int32_t>(sampleRate), options.format,
                     error))
    {
        reportError(error);
        return kExitFailure;
    }
    // Stopped by Ctrl+C or a termination request, the render leaves no hidden file behind.
    platform::removeFileOnInterrupt(writer.temporaryPath());
    // Its destructor clears the registration on every return from here on, whether the render
    // fails or succeeds.
    struct Disarm
    {
        ~Disarm() { platform::removeFileOnInterrupt(std::string()); }
    } disarm;

    // This needs a non-empty block pattern. Its largest block is the most frames that any process
    // call gets, since blocks are only ever cut shorter.
    const int32_t maxBlock =
        *std::max_element(options.blockPattern.begin(), options.blockPattern.end());
    host.setProcessing(sampleRate, maxBlock);
    if (!applyProgramSelection(host, options.programs, error) ||
        !applyParameterChoices(host, options.choices, error))
    {
        reportError(error);
        return kExitFailure;
    }
    // The loop asks usesDoublePrecision each block instead of reading options.precision again.
    host.useDoublePrecision(options.precision != Precision::Single);
    host.resume();

    ProgressBar progress(totalFrames);
    std::vector<MidiMessage> blockEvents;
    std::vector<const float*> floatOutputs(size_t(channels), nullptr);
    std::vector<const double*> doubleOutputs(size_t(channels), nullptr);
    HeldNotes heldNotes;
    // The transport's place on the song's time line: where the events come from and, while it
    // plays, what the host time reports.
    int64_t songSample = startSample;
    size_t nextEvent = firstEventFrom(startSample);
    size_t patternIndex = 0;
    int32_t blockLeft = 0;
    bool jumpedBack = false;
    int64_t nonFiniteSamples = 0;
    for (int64_t rendered = 0; rendered < totalFrames;)
    {
        if (blockLeft == 0)
        {
            // Pattern blocks are taken in turn and repeat; the last one is cut to what remains, so
            // with 100 frames left a 512-frame block renders 100.
            blockLeft = static_cast<int32_t>(
                std::min<int64_t>(options.blockPattern[patternIndex], totalFrames - rendered));
            patternIndex = (patternIndex + 1) % options.blockPattern.size();
        }
        // A block that runs over the cycle's end is split there, and its rest is played from
        // the cycle's start, so every block's host time holds for all of its samples.
        int32_t frames = blockLeft;
        // For example, songSample 1000, loopEnd 1200 and 512 frames left give 200 frames now; the
        // other 312 are played next from the loop's start.
        if (options.looping && songSample < loopEnd)
        {
            frames = static_cast<int32_t>(std::min<int64_t>(frames, loopEnd - songSample));
        }
        blockLeft -= frames;

        blockEvents.clear();
        // After a jump back, the notes heldNotes tracks are released into this block's messages
        // ahead of the loop start's own events.
        if (jumpedBack)
        {
            heldNotes.release(blockEvents);
            jumpedBack = false;
        }
        // Offsets are counted from the block's first sample. Each message also goes through
        // heldNotes so a later jump knows which notes are sounding.
        while (nextEvent < song.events.size() && eventSamples[nextEvent] < songSample + frames)
        {
            MidiMessage message;
            message.offset = static_cast<int32_t>(eventSamples[nextEvent] - songSample);
            message.status = song.events[nextEvent].bytes[0];
            message.data1 = song.events[nextEvent].bytes[1];
            message.data2 = song.events[nextEvent].bytes[2];
            heldNotes.note(message);
            blockEvents.push_back(message);
            ++nextEvent;
        }
        // A stopped transport keeps reporting the start position. The last argument is true only
        // for the first block.
        fillTimeInfo(host.timeInfo(), tempoMap, options.stopped ? startSample : songSample,
                     rendered, sampleRate, transport, rendered == 0);
        host.sendEvents(blockEvents);
        host.process(frames);

        bool written = false;
        if (host.usesDoublePrecision())
        {
            for (int32_t c = 0; c < channels; ++c)
            {
                doubleOutputs[size_t(c)] = host.outputDouble(c);
                // Non-finite samples are still written; they are only counted here for the warning
                // after the render.
                nonFiniteSamples +=
                    std::count_if(doubleOutputs[size_t(c)], doubleOutputs[size_t(c)] + frames,
                                  [](double x) { return !std::isfinite(x); });
            }
            written = writer.write(doubleOutputs.data(), frames, error);
        }
        else
        {
            for (int32_t c = 0; c < channels; ++c)
            {
                floatOutputs[size_t(c)] = host.output(c);
                nonFiniteSamples +=
                    std::count_if(floatOutputs[size_t(c)], floatOutputs[size_t(c)] + frames,
                                  [](float x) { return !std::isfinite(x); });
            }
            written = writer.write(floatOutputs.data(), frames, error);
        }
        if (!written)
        {
            progress.finish();
            reportError(error);
            return kExitFailure;
        }
        rendered += frames;
        songSample += frames;
        // Equality is enough because frames were cut at loopEnd whenever songSample lay before it;
        // a render that starts at or past loopEnd never jumps.
        if (options.looping && songSample == loopEnd)
        {
            songSample = loopStart;
            // After the jump, events are taken again from the first one at or after the loop
            // start.
            nextEvent = firstEventFrom(loopStart);
            jumpedBack = true;
        }
        progress.update(rendered);
    }
    progress.finish();
    host.unload();

    if (!writer.commit(error))
    {
        reportError(error);
        return kExitFailure;
    }
    // These notices come only after a successful commit, so a failed render reports just its
    // error.
    if (nonFiniteSamples > 0)
    {
        reportError("warning: the plug-in produced " + std::to_string(nonFiniteSamples) +
                    " samples that are not finite numbers");
    }
    if (song.skippedEvents > 0)
    {
        reportError("note: " + std::to_string(song.skippedEvents) +
                    " system messages of the file were not passed to the plug-in");
    }
    return kExitOk;
}

} // namespace vantrel::host
