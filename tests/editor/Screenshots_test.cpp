// Pictures of the panel with the program menu, the options menu, a message box, the tuning menu
// and a source selector's menu open, for a person to look at (written under the build folder's
// screenshots/).

#include "MenuFixture.h"

namespace
{
class MenuScreenshots : public menus_test::MenuPanel
{
};

TEST_F(MenuScreenshots, ProgramOptionsTuningAndSelectorMenusAndAMessageBox)
{
    synth().SetPresetName(synth().GetCurrentPresetIdx(), "Warm Strings");
    window->click(menus_test::kNumberX, menus_test::kNumberY);
    screenshot("program-menu", false);
    synth().CopyProgram();
    window->click(menus_test::kOptionsX, menus_test::kOptionsY);
    screenshot("options-menu", false);
    window->scriptMessageAnswer(platform::MessageAnswer::No);
    window->scriptMenuChoice({15});
    window->click(menus_test::kOptionsX, menus_test::kOptionsY);
    screenshot("message-box", true);
    window->click(menus_test::kTuningX, menus_test::kTuningY);
    screenshot("tuning-menu", false);
    // The FM section's source plug: its menu with the first group's submenu beside it.
    window->click(702, 157);
    screenshot("selector-menu", false);
}
} // namespace
