/*
 * A gtest fixture that builds the instrument through a harness and picks its preset, options and
 * micro-tuning menus out of the panel's control list by index. It then opens the editor in a
 * headless window, so tests can press panel coordinates and script the answers to menus. SetUp
 * calls IHLOptionMenu::ForgetRememberedFolder first and swaps the update check for a counter. It
 * also makes a fresh temporary folder, which TearDown deletes. state() takes a snapshot that tests
 * compare with == before and after a command, and screenshot writes the drawn panel as a PNG with
 * the last message box or menu drawn over it.
 */
#pragma once
// A real instrument with its editor open in the headless window, the panel artwork as its
// background, and the three menu controls at their places on the panel. Tests press the panel
// as a user would and script the answers to menus, boxes and dialogs.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/IHLMicroTuningMenu.h"
#include "editor/IHLOptionMenu.h"
#include "editor/IHLPresetMenu.h"
#include "framework/graphics/IGraphics.h"
#include "platform/headless/HeadlessWindow.h"
#include "platform/png/PngFile.h"
#include "support/InstrumentHarness.h"

namespace menus_test
{
// Where a press reaches each control.
constexpr int kNumberX = 66, kNumberY = 388;
constexpr int kNameX = 200, kNameY = 387;
constexpr int kOptionsX = 328, kOptionsY = 387;
constexpr int kTuningX = 48, kTuningY = 330;

// Everything a file command could change: every slot's name and record, the current program
// and the live values.
struct InstrumentState
{
    int current = 0;
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> records;
    std::vector<double> values;
    bool operator==(const InstrumentState& other) const
    {
        // All four members must match; vectors compare element by element, so a different slot
        // count or any differing double makes two states unequal.
        return current == other.current && names == other.names && records == other.records &&
               values == other.values;
    }
};

class MenuPanel : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The call is static, so it acts on state shared by every fixture instance, and it runs
        // before the menus are looked up.
        IHLOptionMenu::ForgetRememberedFolder();
        // The instrument's own panel: the menus at their places in it.
        Vantrel& plug = synth();
        gui = plug.GetGraphics();
        ASSERT_NE(gui, nullptr);
        // Controls 1, 4 and 13 are expected to be the three menus; if the panel order changes,
        // dynamic_cast yields null and the assertion below fails.
        preset = dynamic_cast<IHLPresetMenu*>(gui->GetControl(1));
        options = dynamic_cast<IHLOptionMenu*>(gui->GetControl(4));
        tuning = dynamic_cast<IHLMicroTuningMenu*>(gui->GetControl(13));
        ASSERT_TRUE(preset != nullptr && options != nullptr && tuning != nullptr);
        OptionMenuServices services;
        // Choosing the update check in a test only increments updateChecks, which the test can
        // then read.
        services.checkForUpdate = [this](platform::UserInterface&) { ++updateChecks; };
        options->SetServices(services);
        auto headless = std::make_unique<platform::HeadlessWindow>();
        // The raw pointer is taken before ownership moves into OpenWindow, so it stays usable only
        // while the graphics keep that window.
        window = headless.get();
        ASSERT_TRUE(gui->OpenWindow(nullptr, std::move(headless)));
        folder = tempFolder();
    }

    void TearDown() override { std::filesystem::remove_all(folder); }

    // A fresh folder for this test's files.
    static std::string tempFolder()
    {
        std::random_device random;
        // The test's name plus a random number gives each run its own folder, for example
        // vantrel-menus-Save-12345; remove_all clears any leftover with the same name.
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() /
            (std::string("vantrel-menus-") +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
             std::to_string(random()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        return path.string();
    }

    Vantrel& synth() { return harness.Synth(); }
    std::vector<vtest::HostRecorder::Automation>& automations()
    {
        return harness.Plugin().Host().automations;
    }

    // Opens the options menu and chooses the entry at path.
    void chooseOption(std::vector<int> path)
    {
        // The choice must be scripted before the click, because the click opens the menu and the
        // window answers it at once.
        window->scriptMenuChoice(std::move(path));
        window->click(kOptionsX, kOptionsY);
    }

    InstrumentState state()
    {
        InstrumentState s;
        Vantrel& plug = synth();
        s.current = plug.GetCurrentPresetIdx();
        for (int i = 0; i < plug.NPrograms(); ++i)
        {
            const ProgramSlot* slot = plug.GetPreset(i);
            s.names.push_back(slot->name);
            // Copies the bytes of each slot's state, so records compare by content rather than by
            // pointer.
            s.records.emplace_back(slot->state.Data(), slot->state.Data() + slot->state.Size());
        }
        for (int i = 0; i < plug.NParams(); ++i)
        {
            s.values.push_back(plug.GetParam(i)->Value());
        }
        return s;
    }

    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as binary; a missing file gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void writeFile(const std::string& path, const std::string& bytes)
    {
        // The temporary stream is flushed and closed at the end of this statement.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // The panel as drawn, with the last menu or message box laid over it the way a system
    // draws them, written as a PNG beside the build.
    void screenshot(const std::string& name, bool withMessage);

    vtest::InstrumentHarness harness;
    IGraphics* gui = nullptr;
    platform::HeadlessWindow* window = nullptr;
    IHLPresetMenu* preset = nullptr;
    IHLOptionMenu* options = nullptr;
    IHLMicroTuningMenu* tuning = nullptr;
    int updateChecks = 0;
    std::string folder;
};

inline void MenuPanel::screenshot(const std::string& name, bool withMessage)
{
    // The panel is drawn first so that the overlay lands on top of it.
    gui->DrawAll();
    const IText itemText("Arial", 13, IColor(255, 20, 20, 20), IText::Align::Near);
    const IText grayText("Arial", 13, IColor(255, 150, 150, 150), IText::Align::Near);
    const IColor face(255, 240, 240, 240), rim(255, 90, 90, 90), line(255, 180, 180, 180);
    auto box = [&](const IRECT& r)
    {
        gui->FillIRect(rim, r);
        gui->FillIRect(face, IRECT(r.L + 1, r.T + 1, r.R - 1, r.B - 1));
    };
    // A message box wins over a menu; with withMessage false or no messages, the last menu request
    // is drawn if there is one.
    if (withMessage && !window->messages().empty())
    {
        const platform::MessageBoxRequest& m = window->messages().back();
        // The box is 400 by 200 pixels and horizontally centred on the 1072-pixel panel: 336 + 200
        // = 536.
        const IRECT r(336, 120, 736, 320);
        box(r);
        gui->FillIRect(IColor(255, 0, 84, 147), IRECT(r.L + 1, r.T + 1, r.R - 1, r.T + 24));
        gui->DrawIText(IText("Arial", 13, IColor(255, 255, 255, 255), IText::Align::Near), m.title,
                       IRECT(r.L + 8, r.T + 5, r.R - 8, r.T + 22));
        int y = r.T + 40;
        std::string rest = m.text;
        while (true)
        {
            const std::size_t end = rest.find('\n');
            gui->DrawIText(itemText, rest.substr(0, end), IRECT(r.L + 16, y, r.R - 16, y + 16));
            y += 17;
            // The piece after the last newline is drawn and then the loop ends, so text ending in
            // a newline draws one empty line.
            if (end == std::string::npos)
            {
                break;
            }
            rest = rest.substr(end + 1);
        }
        const bool yesNo = m.buttons == platform::MessageButtons::YesNo;
        // The second label is read only when there are two buttons.
        const char* labels[2] = {yesNo ? "Yes" : "OK", "No"};
        for (int b = 0; b < (yesNo ? 2 : 1); ++b)
        {
            // With R = 736, Yes spans 556 to 636 and No spans 644 to 724, while OK alone spans 640
            // to 720; the 0 right edge is replaced by the 80-pixel width below.
            const IRECT button(r.R - (yesNo ? 180 : 96) + b * 88, r.B - 36, 0, r.B - 12);
            const IRECT shaped(button.L, button.T, button.L + 80, button.B);
            box(shaped);
            gui->DrawIText(IText("Arial", 13, IColor(255, 20, 20, 20), IText::Align::Center),
                           labels[b], IRECT(shaped.L, shaped.T + 5, shaped.R, shaped.B));
        }
    }
    else if (!window->menus().empty())
    {
        const auto& request = window->menus().back();
        // The top level at the request's corner; the first submenu beside it, open.
        auto drawMenu = [&](const std::vector<platform::MenuItem>& items, int x, int y)
        {
            int height = 4;
            for (const auto& item : items)
            {
                // The height is 4 of padding plus 19 per item and 7 per separator; for example,
                // three items and one separator give 68.
                height += item.separator ? 7 : 19;
            }
            const int width = 220;
            // 456 is the panel height, so a menu is moved up until its bottom fits; a taller menu
            // would start above the panel.
            if (y + height > 456)
            {
                y = 456 - height;
            }
            box(IRECT(x, y, x + width, y + height));
            int at = y + 2;
            int subY = -1;
            const std::vector<platform::MenuItem>* open = nullptr;
            for (const auto& item : items)
            {
                if (item.separator)
                {
                    gui->FillIRect(line, IRECT(x + 6, at + 3, x + width - 6, at + 4));
                    at += 7;
                    continue;
                }
                if (item.checked)
                {
                    gui->FillIRect(IColor(255, 20, 20, 20), IRECT(x + 8, at + 6, x + 15, at + 13));
                }
                gui->DrawIText(item.enabled ? itemText : grayText, item.text,
                               IRECT(x + 22, at + 2, x + width - 16, at + 18));
                if (!item.submenu.empty())
                {
                    gui->DrawIText(itemText, ">",
                                   IRECT(x + width - 14, at + 2, x + width, at + 18));
                    // Only the first item with a submenu is remembered for opening.
                    if (!open)
                    {
                        open = &item.submenu;
                        subY = at;
                    }
                }
                at += 19;
            }
            // Returns that submenu and the place for it: two pixels inside the right edge, at the
            // row of its item, which already includes any upward shift.
            return std::make_pair(open, std::make_pair(x + width - 2, subY));
        };
        auto first = drawMenu(request.items, request.x, request.y);
        // The first submenu is drawn only when the top level has at most four items.
        if (first.first && request.items.size() <= 4)
        {
            drawMenu(*first.first, first.second.first, first.second.second);
        }
    }
    const std::string path = std::string(VANTREL_BINARY_DIR) + "/screenshots/" + name + ".png";
    std::filesystem::create_directories(std::string(VANTREL_BINARY_DIR) + "/screenshots");
    const IRaster& raster = gui->Raster();
    // A stride equal to the width means the raster rows are packed without padding.
    platform::RasterView view{raster.Pixels(), raster.Width(), raster.Height(), raster.Width()};
    // A failed ASSERT here returns only from screenshot, with the path in the failure message.
    ASSERT_TRUE(platform::WritePngFile(path, view)) << path;
}
} // namespace menus_test
