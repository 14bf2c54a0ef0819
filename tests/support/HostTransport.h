#pragma once
// A host transport for tests that drive the loaded plug-in: before every block the host time
// reports the tempo and the block's sample and musical position, as a playing (or stopped)
// host does. Jumps in the song are made by setting the position between renders.

#include <vector>

#include "support/PluginFixture.h"

namespace vtest
{

class HostTransport
{
  public:
    HostTransport(double sampleRate, double tempo) : mSampleRate(sampleRate), mTempo(tempo) {}

    // Where the transport stands now, in quarter notes, and whether it moves.
    double ppq = 0.0;
    bool playing = true;

    // Renders frames samples in blocks of blockSize, answering the plug-in's time query with
    // this transport; a playing transport moves on by each block's length. Each of the events
    // (their offsets counted from the start of this render, in order) goes with the block it
    // falls into. Inputs (optional) are read at the same positions.
    StereoBuffer Render(PluginInstance& plugin, int frames, int blockSize,
                        const std::vector<MidiEvent>& events = {},
                        const std::vector<double>* inLeft = nullptr,
                        const std::vector<double>* inRight = nullptr);

    double SamplesPerBeat() const { return 60.0 / mTempo * mSampleRate; }

  private:
    double mSampleRate;
    double mTempo;
};

} // namespace vtest
