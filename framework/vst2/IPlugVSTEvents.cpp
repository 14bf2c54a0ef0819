// The host's VST 2.4 event list turned into our MIDI messages: short MIDI events only, their
// offsets never before the block, their data bytes seven bits wide. Other event kinds (SysEx
// and the like) are passed over.
#include <algorithm>

#include "framework/vst2/IPlugVST.h"

namespace
{
// A data byte carries seven bits; the top bit marks status bytes only.
uint8_t DataByte(char byte)
{
    return static_cast<uint8_t>(static_cast<uint8_t>(byte) & 0x7F);
}
} // namespace

void IPlugVST::TakeEvents(const VstEvents& events)
{
    for (int32_t i = 0; i < events.numEvents; ++i)
    {
        const VstEvent* event = events.events[i];
        if (!event || event->type != kVstMidiType)
        {
            continue;
        }
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        MidiMessage msg;
        msg.offset = std::max<int32_t>(midi->deltaFrames, 0);
        msg.status = static_cast<uint8_t>(midi->midiData[0]);
        msg.data1 = DataByte(midi->midiData[1]);
        msg.data2 = DataByte(midi->midiData[2]);
        mPlug.ProcessMidiMsg(msg);
    }
}
