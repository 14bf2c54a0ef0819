// The factory bank as a host meets it: the library loaded with dlopen, the programs it names,
// and the bank chunk it hands over.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/PluginFixture.h"

namespace
{
TEST(FactoryBankE2E, LibraryStartsWithTheFactoryPrograms)
{
    vtest::ScopedConfigHome home;
    auto plug = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    ASSERT_TRUE(plug);
    EXPECT_EQ(plug->Dispatch(effGetProgram), 0);
    const char* const expected[] = {"LED: The New Standard", "DRM: Hihat", "PAD: Oink Pad", "Init"};
    const int slots[] = {0, 12, 62, 63};
    for (int i = 0; i < 4; ++i)
    {
        char name[64] = {};
        EXPECT_EQ(plug->Dispatch(effGetProgramNameIndexed, slots[i], 0, name), 1);
        EXPECT_STREQ(name, expected[i]);
    }

    // The bank chunk: header, then 64 slots whose records now carry the current program.
    void* data = nullptr;
    const intptr_t size = plug->Dispatch(effGetChunk, 0, 0, &data);
    ASSERT_GT(size, 8);
    const auto* bytes = static_cast<const uint8_t*>(data);
    EXPECT_EQ(std::memcmp(bytes, "tffp", 4), 0);
    const std::vector<uint8_t> bank(bytes, bytes + size);

    // Switching to the hi-hat and setting the bank back returns the first program's sound.
    plug->Dispatch(effSetProgram, 0, 12);
    EXPECT_EQ(plug->Dispatch(effGetProgram), 12);
    const float hihatCutoff = plug->GetParameter(17);
    EXPECT_EQ(plug->Dispatch(effSetChunk, 0, size, const_cast<uint8_t*>(bank.data())), 1);
    plug->Dispatch(effSetProgram, 0, 0);
    EXPECT_NE(plug->GetParameter(17), hihatCutoff);
}
} // namespace
