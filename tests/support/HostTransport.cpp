/*
 * Renders a plug-in in blocks while posing as the host's transport. For each block it first hands
 * the plug-in the MIDI events that fall inside it, then fills the recorder's time info from ppq
 * and tempo, processes the block into the output at its offset, and moves ppq on by the block's
 * length if playing. The ppq left at the end is where the next Render starts.
 */
#include "support/HostTransport.h"

#include <algorithm>

namespace vtest
{

StereoBuffer HostTransport::Render(PluginInstance& plugin, int frames, int blockSize,
                                   const std::vector<MidiEvent>& events,
                                   const std::vector<double>* inLeft,
                                   const std::vector<double>* inRight)
{
    StereoBuffer out;
    out.left.assign(static_cast<std::size_t>(frames), 0.0);
    out.right.assign(static_cast<std::size_t>(frames), 0.0);
    HostRecorder& host = plugin.Host();
    host.answerTime = true;
    std::size_t nextEvent = 0;
    for (int done = 0; done < frames;)
    {
        // The block size is at least 1, so a zero or negative size still makes progress, and the
        // last block is cut to what remains: 1000 frames in blocks of 512 run as 512, then 488.
        const int size = std::min(std::max(blockSize, 1), frames - done);
        while (nextEvent < events.size() && events[nextEvent].offset < done + size)
        {
            const MidiEvent& e = events[nextEvent++];
            // Offsets become relative to the block; an event whose offset is already behind done
            // goes at the block's start.
            plugin.Midi(std::max(e.offset - done, 0), e.status, e.data1, e.data2);
        }
        VstTimeInfo& time = host.time;
        time = VstTimeInfo{};
        time.sampleRate = mSampleRate;
        // At 120 BPM and 44100 Hz SamplesPerBeat is 22050, so ppq 2 gives samplePos 44100.
        time.samplePos = ppq * SamplesPerBeat();
        time.ppqPos = ppq;
        time.tempo = mTempo;
        // 4/4 bars.
        time.barStartPos = static_cast<double>(static_cast<long long>(ppq / 4.0)) * 4.0;
        time.timeSigNumerator = 4;
        time.timeSigDenominator = 4;
        time.flags = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid |
                     (playing ? kVstTransportPlaying : 0);
        const auto at = static_cast<std::size_t>(done);
        plugin.ProcessBlock(size, out.left.data() + at, out.right.data() + at,
                            inLeft ? inLeft->data() + at : nullptr,
                            inRight ? inRight->data() + at : nullptr);
        if (playing)
        {
            // A 512-sample block at 22050 samples a beat adds about 0.0232 quarter notes.
            ppq += size / SamplesPerBeat();
        }
        done += size;
    }
    return out;
}

} // namespace vtest
