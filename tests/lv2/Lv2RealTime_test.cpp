// The LV2 build's run() at steady state: MIDI of every kind, a program change, control port
// changes and the host's transport, and not one allocation or free inside the plug-in.

#include <gtest/gtest.h>

#include <vector>

#include "Lv2Script.h"
#include "platform/ResourceCounter.h"

namespace
{
TEST(Lv2RealTime, RunAllocatesNothing)
{
    if (!platform::resourceCountingAvailable() || !platform::prepareResourceCounting())
    {
        GTEST_SKIP() << platform::resourceCountingUnavailableReason();
    }
    vtest::ScopedConfigHome home;
    auto host = lv2test::Lv2TestHost::load(VANTREL_LV2_BUNDLE, VANTREL_LV2_URI);
    ASSERT_TRUE(host && host->instantiate());
    std::vector<float> left(512), right(512), input(512, 0.25f);
    // What one run hands the plug-in: every kind of message, a control moved, the transport.
    auto queue = [&](int round)
    {
        host->noteOn(3, 48 + round % 24, 100);
        host->midi(100, {0xB0, 1, static_cast<uint8_t>(round % 128)});
        host->midi(200, {0xE0, 0, static_cast<uint8_t>(round % 128)});
        host->midi(300, {0xC0, static_cast<uint8_t>(round % 64)});
        host->midi(310, {0xD0, 40});
        host->noteOff(400, 48 + (round + 12) % 24);
        lv2test::Transport position;
        position.barBeat = round % 4;
        host->transport(256, position);
        host->setControl(host->parameterPort(kCutoff), static_cast<float>(round % 10) / 10.0f);
        host->setControl(host->parameterPort(kWaveform), static_cast<float>(round % 3));
    };
    // Warm up: every buffer and table the first runs size.
    for (int round = 0; round < 32; ++round)
    {
        queue(round);
        host->run(512, left.data(), right.data(), input.data(), input.data());
    }
    platform::ResourceCounts total;
    for (int round = 32; round < 96; ++round)
    {
        // The counter takes only what the plug-in's own code asks for: the test host's work in
        // the same window (writing the event buffer) does not count.
        queue(round);
        platform::startCounting();
        host->run(512, left.data(), right.data(), input.data(), input.data());
        const platform::ResourceCounts counts = platform::stopCounting();
        total.allocations += counts.allocations;
        total.frees += counts.frees;
        total.locks += counts.locks;
    }
    EXPECT_EQ(total.allocations, 0u);
    EXPECT_EQ(total.frees, 0u);
    RecordProperty("locks_per_run", std::to_string(total.locks / 64));
}
} // namespace
