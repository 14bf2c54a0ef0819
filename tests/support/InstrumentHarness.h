#pragma once
// An instrument built in the test itself (not loaded from the library), so tests can look at
// its voices and modules, driven through its VST 2.4 record by the shared test host.

#include "framework/vst2/IPlugVST.h"
#include "instrument/Vantrel.h"
#include "support/PluginFixture.h"

namespace vtest
{

class InstrumentHarness
{
  public:
    explicit InstrumentHarness(double sampleRate = 44100.0, int blockSize = 512)
    {
        PluginInstance::SetRecorderForCreation(&mPlugin.Host());
        mSynth = new Vantrel();
        AEffect* effect = IPlugVST::Create(&HostRecorder::Callback, *mSynth);
        PluginInstance::SetRecorderForCreation(nullptr);
        // The host's close deletes the instrument.
        mPlugin.Bind(effect, true);
        mPlugin.Start(sampleRate, blockSize);
        mPlugin.SetPlainPatch();
    }

    Vantrel& Synth() { return *mSynth; }
    PluginInstance& Plugin() { return mPlugin; }

    // Indices of the voices that sound now.
    std::vector<int> ActiveVoices() const
    {
        std::vector<int> active;
        for (int v = 0; v < Vantrel::kVoices; ++v)
        {
            if (mSynth->Voice(v).isActive())
            {
                active.push_back(v);
            }
        }
        return active;
    }

  private:
    // Declared first: the settings folder outlives the instrument.
    ScopedConfigHome mHome;
    PluginInstance mPlugin;
    Vantrel* mSynth = nullptr;
};

} // namespace vtest
