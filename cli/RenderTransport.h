// The host transport `render` shows the plug-in: the host time of each block on the song's
// time line, whether it plays or goes round a cycle, and the notes a jump back in the cycle lets
// go.
#pragma once

#include "cli/CommandDefaults.h"
#include "hostkit/PluginHost.h"
#include "hostkit/TempoMap.h"

#include <cstdint>
#include <vector>

namespace vantrel::host
{

constexpr int kMidiChannels = 16;
constexpr int kMidiKeys = 128;

// What the transport shows for one block besides the position.
struct RenderTransport
{
    bool playing = true;
    bool looping = false;
    double cycleStartPpq = 0.0;
    double cycleEndPpq = 0.0;
};

// [main thread] The host time of a block that starts at songSample on the song's time line,
// renderedFrames into the render (the host's clock runs on whatever the transport does).
void fillTimeInfo(VstTimeInfo& info, const TempoMap& tempoMap, int64_t songSample,
                  int64_t renderedFrames, double sampleRate, const RenderTransport& transport,
                  bool first);

// The keys the song holds down at the moment, so a jump back in a cycle can let them go as a
// host does, instead of leaving them sounding with their note-offs never coming.
class HeldNotes
{
  public:
    // A message of the song as it goes to the plug-in: note-ons hold keys, note-offs free them.
    void note(const MidiMessage& message);
    // Note-offs at the start of the coming block for every held key, which are then free.
    void release(std::vector<MidiMessage>& events);

  private:
    std::vector<bool> mHeld = std::vector<bool>(size_t(kMidiChannels * kMidiKeys), false);
};

} // namespace vantrel::host
