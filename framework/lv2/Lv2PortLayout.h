#pragma once
// The order of an LV2 instrument's ports, shared by the binding and the generator of its
// description: the event input (MIDI and the host's transport), the audio inputs, the audio
// outputs, the event output (MIDI Thru), then one control input per parameter in table order.
// New ports join at the end, so the indices of a saved session's ports stay put.

namespace lv2
{

// Bytes an event port asks of the host: a dense block of short MIDI messages (an atom event
// of one takes 24 bytes) and a transport record.
constexpr int kEventBufferBytes = 8192;

struct PortLayout
{
    int audioInputs;
    int audioOutputs;
    int parameters;

    constexpr int eventsIn() const { return 0; }
    constexpr int audioIn(int channel) const { return 1 + channel; }
    constexpr int audioOut(int channel) const { return 1 + audioInputs + channel; }
    constexpr int eventsOut() const { return 1 + audioInputs + audioOutputs; }
    constexpr int parameter(int paramIdx) const { return eventsOut() + 1 + paramIdx; }
    constexpr int count() const { return parameter(parameters); }
};

} // namespace lv2
