// MIDI learn on the real instrument: a controller and a parameter met in either order.

#include <gtest/gtest.h>

#include <memory>

#include "framework/vst2/IPlugVST.h"
#include "instrument/Vantrel.h"
#include "support/PluginFixture.h"

namespace
{
class CountingVantrel : public Vantrel
{
  public:
    void OnLearnFinished() noexcept override { ++finished; }
    int finished = 0;
};

class LearnTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        plug = std::make_unique<CountingVantrel>();
        IPlugVST::Create(nullptr, *plug);
    }
    void Touch(int param) { plug->SetParameter(param, 0.5, ParamSource::Editor); }

    vtest::ScopedConfigHome home;
    std::unique_ptr<CountingVantrel> plug;
};

TEST_F(LearnTest, ControllerAndParameterInEitherOrder)
{
    for (const bool controllerFirst : {true, false})
    {
        SCOPED_TRACE(controllerFirst ? "controller first" : "parameter first");
        plug->SetLearnEntry(74, -1);
        plug->ArmLearn(true, false);
        if (controllerFirst)
        {
            EXPECT_TRUE(plug->TakeLearnController(74));
            EXPECT_TRUE(plug->LearnArmed());
            Touch(13);
        }
        else
        {
            Touch(13);
            EXPECT_TRUE(plug->LearnArmed());
            EXPECT_TRUE(plug->TakeLearnController(74));
        }
        EXPECT_EQ(plug->LearnedParameter(74), 13);
        EXPECT_FALSE(plug->LearnArmed());
    }
    EXPECT_EQ(plug->finished, 2);
    // Once idle, controllers go on to the event queue.
    EXPECT_FALSE(plug->TakeLearnController(74));

    // A parameter answers to one controller: learning it again moves it.
    plug->ArmLearn(true, false);
    plug->TakeLearnController(71);
    Touch(13);
    EXPECT_EQ(plug->LearnedParameter(71), 13);
    EXPECT_EQ(plug->LearnedParameter(74), -1);
}

TEST_F(LearnTest, UnlearnByControllerOrByParameter)
{
    plug->SetLearnEntry(74, 13);
    plug->SetLearnEntry(20, 13);
    plug->SetLearnEntry(21, 5);
    plug->ArmLearn(true, true);
    plug->TakeLearnController(74);
    EXPECT_EQ(plug->LearnedParameter(74), -1);
    EXPECT_EQ(plug->LearnedParameter(20), 13);
    EXPECT_FALSE(plug->LearnArmed());
    EXPECT_FALSE(plug->UnlearnMode());

    plug->ArmLearn(true, true);
    Touch(13);
    EXPECT_EQ(plug->LearnedParameter(20), -1);
    EXPECT_EQ(plug->LearnedParameter(21), 5);
    EXPECT_EQ(plug->finished, 2);
}

TEST_F(LearnTest, ModeControllersResetAndProgramRecall)
{
    plug->ArmLearn(true, false);
    for (int c = 120; c < 128; ++c)
    {
        EXPECT_FALSE(plug->TakeLearnController(c)) << c;
    }
    // A reset ends an armed learn and leaves the table alone.
    plug->SetLearnEntry(1, 2);
    plug->Reset();
    EXPECT_FALSE(plug->LearnArmed());
    EXPECT_EQ(plug->LearnedParameter(1), 2);

    // A program recalled while armed touches every parameter; the last is 95.
    plug->ArmLearn(true, false);
    plug->RecallProgramSlot(1);
    plug->TakeLearnController(30);
    EXPECT_EQ(plug->LearnedParameter(30), 95);

    // Switched off before completing: nothing is learned.
    plug->ArmLearn(true, false);
    plug->TakeLearnController(40);
    plug->ArmLearn(false, false);
    Touch(3);
    EXPECT_EQ(plug->LearnedParameter(40), -1);
}
} // namespace
