/*
 * Builds the VST host time for each block of `render` by looking up the block's song sample in the
 * tempo map, and adds cycle and playing flags from the transport settings. HeldNotes tracks which
 * key is down on each channel from the messages sent to the plug-in. Its release then turns every
 * held key into a note-off and clears it. For a cycle jump, every sent message must go through
 * note, and release must come before the block that follows the jump.
 */
#include "cli/RenderTransport.h"

namespace vantrel::host
{

void fillTimeInfo(VstTimeInfo& info, const TempoMap& tempoMap, int64_t songSample,
                  int64_t renderedFrames, double sampleRate, const RenderTransport& transport,
                  bool first)
{
    // The position follows the song sample, but nanoSeconds follows the rendered frames. So after
    // a jump back the position repeats while the clock keeps running.
    const MusicalPosition position = tempoMap.positionAt(songSample);
    info.samplePos = static_cast<double>(songSample);
    info.sampleRate = sampleRate;
    info.nanoSeconds = static_cast<double>(renderedFrames) / sampleRate * 1.0e9;
    info.ppqPos = position.ppq;
    info.tempo = position.tempo;
    info.barStartPos = position.barStartPpq;
    // The cycle fields are zero when the transport is not looping.
    info.cycleStartPos = transport.looping ? transport.cycleStartPpq : 0.0;
    info.cycleEndPos = transport.looping ? transport.cycleEndPpq : 0.0;
    info.timeSigNumerator = position.numerator;
    info.timeSigDenominator = position.denominator;
    info.smpteOffset = 0;
    info.smpteFrameRate = 0;
    info.samplesToNextClock = 0;
    info.flags = kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
                 kVstTimeSigValid | (transport.playing ? kVstTransportPlaying : 0) |
                 (transport.looping ? kVstTransportCycleActive | kVstCyclePosValid : 0) |
                 (first ? kVstTransportChanged : 0);
}

void HeldNotes::note(const MidiMessage& message)
{
    const uint8_t kind = message.status & kStatusKind;
    if (kind != kNoteOn && kind != kNoteOff)
    {
        return;
    }
    // Channel times 128 plus key: status 0x93 with key 60 gives slot 3 * 128 + 60 = 444.
    const size_t slot =
        (message.status & kChannelBits) * size_t(kMidiKeys) + (message.data1 & 0x7F);
    // A note-on with velocity 0 frees the key, as a note-off does.
    mHeld[slot] = kind == kNoteOn && message.data2 > 0;
}

void HeldNotes::release(std::vector<MidiMessage>& events)
{
    for (size_t slot = 0; slot < mHeld.size(); ++slot)
    {
        if (mHeld[slot])
        {
            MidiMessage off;
            // Slot 444 becomes kNoteOff on channel 3 for key 60.
            off.status = static_cast<uint8_t>(kNoteOff | slot / kMidiKeys);
            off.data1 = static_cast<uint8_t>(slot % kMidiKeys);
            events.push_back(off);
            mHeld[slot] = false;
        }
    }
}

} // namespace vantrel::host
