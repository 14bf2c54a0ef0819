#include "modulation/ExternalControls.h"

#include <gtest/gtest.h>

TEST(ExternalControls, SustainPedalTriggerFiresOncePerPress)
{
    ExternalControls controls;
    controls.setTriggerController(0, ExternalControls::kSustainPedal);
    controls.controllerIntake(64, 1); // any pressed pedal counts
    EXPECT_TRUE(controls.takeTrigger(0));
    EXPECT_FALSE(controls.takeTrigger(0));
    EXPECT_FALSE(controls.takeTrigger(1));

    // The last two messages before an update decide: released and pressed again within one
    // control period is a rise; pressed and released again is none.
    controls.controllerIntake(64, 0);
    controls.controllerIntake(64, 127);
    EXPECT_TRUE(controls.takeTrigger(0));
    controls.controllerIntake(64, 0);
    EXPECT_FALSE(controls.takeTrigger(0));
    controls.controllerIntake(64, 127);
    controls.controllerIntake(64, 0);
    EXPECT_FALSE(controls.takeTrigger(0));
}

TEST(ExternalControls, TriggerRisesAtTheMiddleOfTheTravel)
{
    ExternalControls controls;
    controls.setTriggerController(1, 7);
    controls.controllerIntake(7, 63);
    EXPECT_FALSE(controls.takeTrigger(1));
    controls.controllerIntake(7, 64);
    EXPECT_TRUE(controls.takeTrigger(1));
    controls.controllerIntake(8, 0); // another controller
    EXPECT_FALSE(controls.takeTrigger(1));
}

TEST(ExternalControls, ControlVoltages)
{
    ExternalControls controls;
    controls.setVoltageController(0, 64);
    controls.setVoltageController(1, 7);
    controls.setVoltageController(2, 7);
    controls.controllerIntake(64, 30);
    controls.controllerIntake(7, 100);
    EXPECT_EQ(controls.voltage(0), 1.0); // the pedal is a 0/1 switch
    EXPECT_DOUBLE_EQ(controls.voltage(1), 100.0 / 127.0);
    EXPECT_DOUBLE_EQ(controls.voltage(2), 100.0 / 127.0);
    EXPECT_EQ(controls.voltage(3), 0.0); // controller 0, not sent
}

TEST(ExternalControls, KickFiresExternalTrigger1Once)
{
    ExternalControls controls;
    controls.setTriggerController(0, 7);
    controls.controllerIntake(7, 127); // held high by the controller
    EXPECT_TRUE(controls.takeTrigger(0));
    EXPECT_FALSE(controls.takeTrigger(0));
    controls.kickTrigger1();
    EXPECT_TRUE(controls.takeTrigger(0));
    EXPECT_FALSE(controls.takeTrigger(0));
    controls.kickTrigger1();
    EXPECT_FALSE(controls.takeTrigger(1)); // only External Trigger 1
    EXPECT_TRUE(controls.takeTrigger(0));
}
