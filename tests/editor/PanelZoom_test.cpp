// The panel at 100 %, 150 % and 200 %: the size the host is told, where presses land, how far a
// drag moves a knob, the pictures of each size, the configuration key that keeps the choice,
// and the options menu's "Zoom" entries resizing the open panel.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MenuFixture.h"
#include "PanelFixture.h"
#include "editor/IHLOptionMenu.h"
#include "platform/png/PngFile.h"

namespace
{
using panel_test::PanelFixture;

constexpr int kZooms[] = {100, 150, 200};

struct Size
{
    int width;
    int height;
};

Size editorRect(vtest::PluginInstance& host)
{
    ERect* rect = nullptr;
    host.Dispatch(effEditGetRect, 0, 0, &rect);
    if (!rect)
    {
        return {0, 0};
    }
    return {rect->right - rect->left, rect->bottom - rect->top};
}

class Zoom : public PanelFixture
{
  protected:
    // The panel at a zoom, opened and drawn.
    void OpenAt(int zoom)
    {
        gui->CloseWindow();
        ASSERT_TRUE(gui->SetZoom(zoom));
        Open();
    }
    std::string WriteScreenshot(const std::string& name) const
    {
        const std::string folder = std::string(VANTREL_BINARY_DIR) + "/screenshots";
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + name + ".png";
        EXPECT_TRUE(window->savePng(path)) << path;
        return path;
    }
};

TEST_F(Zoom, HostIsToldTheZoomedSize)
{
    const Size expected[] = {{1072, 456}, {1608, 684}, {2144, 912}};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(gui->SetZoom(kZooms[i]));
        const Size size = editorRect(host);
        EXPECT_EQ(size.width, expected[i].width) << kZooms[i];
        EXPECT_EQ(size.height, expected[i].height) << kZooms[i];
        Open();
        EXPECT_EQ(window->width(), expected[i].width);
        EXPECT_EQ(window->height(), expected[i].height);
        EXPECT_EQ(gui->Raster().Width(), expected[i].width);
        gui->CloseWindow();
    }
}

// Every window pixel inside a control's scaled rectangle reaches it, and the pixel just
// outside does not: presses land where the control is drawn, at every size.
TEST_F(Zoom, PressesLandOnTheScaledRectangles)
{
    struct Place
    {
        int index;
        IRECT rect; // panel pixels
    };
    const Place places[] = {
        {3, IRECT(79, 377, 101, 399)},     // next program (odd left edge)
        {14, IRECT(14, 296, 60, 320)},     // "Tune C" with its value text
        {26, IRECT(108, 48, 148, 88)},     // "Waveform"
        {62, IRECT(512, 84, 532, 94)},     // "Ensembl", a horizontal switch
        {81, IRECT(691, 148, 713, 166)},   // "FM Src" (odd left edge)
        {105, IRECT(436, 384, 460, 408)},  // "PB Range"
        {114, IRECT(888, 371, 1048, 456)}, // the info bubble, down to the bottom edge
    };
    for (const int zoom : kZooms)
    {
        OpenAt(zoom);
        auto hit = [&](int x, int y)
        { return gui->GetMouseControlIdx(gui->ToPanel(x), gui->ToPanel(y)); };
        for (const Place& place : places)
        {
            const IRECT w = gui->ToWindow(place.rect);
            EXPECT_EQ(w.W(), IGraphics::ScaleToWindow(place.rect.R, zoom) -
                                 IGraphics::ScaleToWindow(place.rect.L, zoom));
            const int midY = (w.T + w.B) / 2;
            const int midX = (w.L + w.R) / 2;
            SCOPED_TRACE("zoom " + std::to_string(zoom) + ", control " +
                         std::to_string(place.index));
            EXPECT_EQ(hit(w.L, midY), place.index);
            EXPECT_EQ(hit(w.R - 1, midY), place.index);
            EXPECT_EQ(hit(midX, w.T), place.index);
            EXPECT_EQ(hit(midX, w.B - 1), place.index);
            EXPECT_NE(hit(w.L - 1, midY), place.index);
            if (w.R < gui->Width())
            {
                EXPECT_NE(hit(w.R, midY), place.index);
            }
            EXPECT_NE(hit(midX, w.T - 1), place.index);
        }
        // A real click at the switch's last window pixel toggles it.
        IControl* ensemble = Control(62);
        const double before = ensemble->GetValue();
        const IRECT w = gui->ToWindow(ensemble->GetRECT());
        window->click(w.R - 1, w.B - 1);
        EXPECT_NE(ensemble->GetValue(), before) << zoom;
        window->click(w.R, w.B - 1); // beside it: nothing
        EXPECT_NE(ensemble->GetValue(), before) << zoom;
    }
}

// The same hand movement moves a knob as far at every zoom: the desktop gives the pointer
// zoom/100 window pixels for each pixel it would move on a 100 % desktop.
TEST_F(Zoom, DragGearingFollowsTheZoom)
{
    struct Knob
    {
        int paramIdx;
        int fullRange; // panel pixels of drag for the whole range
    };
    const Knob knobs[] = {{kPeak, 128}, {kCutoff, 160}, {kPitchBendRange, 96}, {kWaveform, 40}};
    for (const Knob& knob : knobs)
    {
        std::vector<double> moved;
        for (const int zoom : kZooms)
        {
            OpenAt(zoom);
            SetFromHost(knob.paramIdx, plug->GetParam(knob.paramIdx)->Min());
            Idle();
            IControl* control = ControlOf(knob.paramIdx);
            ASSERT_NE(control, nullptr);
            ASSERT_EQ(control->GetValue(), 0.0);
            const IRECT w = gui->ToWindow(control->GetRECT());
            const int x = w.R - 4;
            int y = (w.T + w.B) / 2;
            // Half the range: half the full drag, in window pixels, one pixel per event.
            const int steps = knob.fullRange * zoom / 100 / 2;
            window->mouseDown(x, y);
            for (int i = 0; i < steps; ++i)
            {
                window->mouseMove(x, --y, platform::HeadlessWindow::leftButton());
            }
            window->mouseUp(x, y);
            moved.push_back(control->GetValue());
            SCOPED_TRACE("parameter " + std::to_string(knob.paramIdx) + " at " +
                         std::to_string(zoom));
            // One panel pixel is the finest step at every zoom.
            EXPECT_NEAR(control->GetValue(), 0.5, 1.0 / knob.fullRange + 1e-9);
            gui->CloseWindow();
        }
        EXPECT_NEAR(moved[1], moved[0], 1.0 / knob.fullRange + 1e-9);
        EXPECT_NEAR(moved[2], moved[0], 1.0 / knob.fullRange + 1e-9);
    }
}

// Mean absolute difference of the red, green and blue channels, 0..255.
double meanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        for (int shift : {16, 8, 0})
        {
            sum += std::abs(static_cast<int>((a[i] >> shift) & 0xff) -
                            static_cast<int>((b[i] >> shift) & 0xff));
        }
    }
    return sum / (3.0 * static_cast<double>(a.size()));
}

// The 200 % picture: shrunk by averaging 2 x 2 pixels it is the 100 % panel; the 100 % panel
// enlarged by repeating pixels is clearly not it (the larger panel has detail of its own).
TEST_F(Zoom, LargerPanelsAreTheSamePanelDrawnSharp)
{
    std::vector<std::vector<uint32_t>> pictures;
    for (const int zoom : kZooms)
    {
        OpenAt(zoom);
        WriteScreenshot("panel-" + std::to_string(zoom));
        pictures.push_back(window->screen());
    }
    const std::vector<uint32_t>& small = pictures[0];
    const std::vector<uint32_t>& large = pictures[2];
    const int w = 1072, h = 456;
    std::vector<uint32_t> shrunk(small.size()), enlarged(large.size());
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            uint32_t pixel = 0xff000000u;
            for (int shift : {16, 8, 0})
            {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                {
                    for (int dx = 0; dx < 2; ++dx)
                    {
                        sum += static_cast<int>(
                            (large[static_cast<size_t>((2 * y + dy) * 2 * w + 2 * x + dx)] >>
                             shift) &
                            0xff);
                    }
                }
                pixel |= static_cast<uint32_t>((sum + 2) / 4) << shift;
            }
            shrunk[static_cast<size_t>(y * w + x)] = pixel;
        }
    }
    for (int y = 0; y < 2 * h; ++y)
    {
        for (int x = 0; x < 2 * w; ++x)
        {
            enlarged[static_cast<size_t>(y * 2 * w + x)] =
                small[static_cast<size_t>((y / 2) * w + x / 2)];
        }
    }
    const double likeSmall = meanDifference(shrunk, small);
    const double likeUpscale = meanDifference(enlarged, large);
    EXPECT_LT(likeSmall, 4.0);
    EXPECT_GT(likeUpscale, likeSmall * 1.5);
    RecordProperty("shrunk_vs_100", std::to_string(likeSmall));
    RecordProperty("upscaled_vs_200", std::to_string(likeUpscale));
}

TEST_F(Zoom, TextAndEntryBoxesScale)
{
    int widthAt100 = 0;
    for (const int zoom : kZooms)
    {
        OpenAt(zoom);
        // The typed value entry of "Tune C" opens over its value text, at the zoomed size.
        const IRECT text(14, 302, 34, 313); // left - 22, top + 6, left - 2, top + 17
        window->click(gui->ToWindow(text.L) + 1, gui->ToWindow(text.T) + 1);
        ASSERT_FALSE(window->textEntries().empty());
        const platform::TextEntryRequest& entry = window->textEntries().back();
        EXPECT_EQ(entry.rect.left, gui->ToWindow(text.L));
        EXPECT_EQ(entry.rect.top, gui->ToWindow(text.T));
        EXPECT_EQ(entry.rect.right, gui->ToWindow(text.R) + 1);
        EXPECT_EQ(entry.rect.bottom, gui->ToWindow(text.B) + 1);
        EXPECT_EQ(entry.fontSize, (12 * zoom + 49) / 100);
        window->scriptTextEntry("", platform::HeadlessWindow::EntryEnd::Escape);
        window->pumpEvents();
        // A text of the info style takes about the same room of the panel at every zoom.
        int width = 0, height = 0;
        ASSERT_TRUE(gui->MeasureIText(IText("Arial", 12, IColor(), IText::Align::Near),
                                      "Input: -5 to 5 Volt", &width, &height));
        if (zoom == 100)
        {
            widthAt100 = width;
        }
        EXPECT_NEAR(width, widthAt100, 4) << zoom;
        gui->CloseWindow();
    }
}

TEST(ZoomForDesktopScale, ThresholdsAtOneAndAQuarterAndOneAndThreeQuarters)
{
    const struct
    {
        double scale;
        int zoom;
    } cases[] = {{0.0, 100},  {1.0, 100}, {1.24, 100}, {1.25, 150}, {1.5, 150}, {1.74, 150},
                 {1.75, 200}, {2.0, 200}, {3.0, 200},  {-2.0, 100}, {NAN, 100}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Synth::ZoomForDesktopScale(c.scale), c.zoom) << c.scale;
    }
}

// The configuration's "Editor"/"Zoom" key: 100, 150 or 200 are taken, anything else is ignored
// and the desktop's size used (the headless build's desktop: 100 %).
TEST_F(Zoom, ConfigurationKeyAndItsBadValues)
{
    const std::string file = plug->ConfigurationFilePath();
    const struct
    {
        const char* text; // nullptr: no key
        int zoom;         // the panel's
        int setting;      // the key as taken (0: ignored)
    } cases[] = {{"150", 150, 150}, {"200", 200, 200}, {"100", 100, 100}, {nullptr, 100, 0},
                 {"", 100, 0},      {"175", 100, 0},   {"150 %", 100, 0}, {"abc", 100, 0},
                 {"-150", 100, 0},  {"1500", 100, 0},  {"0150", 100, 0},  {"200x", 100, 0}};
    for (const auto& c : cases)
    {
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << "[MIDI Global]\nMIDI Thru=true\n";
            if (c.text)
            {
                out << "[Editor]\nZoom=" << c.text << "\n";
            }
        }
        vtest::PluginInstance otherHost;
        auto other = std::make_unique<Vantrel>();
        otherHost.Bind(IPlugVST::Create(nullptr, *other), false);
        const std::string shown = c.text ? c.text : "(absent)";
        EXPECT_EQ(other->GetGraphics()->Zoom(), c.zoom) << shown;
        EXPECT_EQ(other->ZoomSetting(), c.setting) << shown;
        EXPECT_EQ(editorRect(otherHost).width, 1072 * c.zoom / 100) << shown;
        EXPECT_TRUE(other->MidiThru()); // the rest of the file is read as before
    }
}

// A host's content scale (effVendorSpecific 'PreS' 'AeCs') picks the size that fits it, for
// this instance only.
TEST_F(Zoom, HostContentScalePicksTheSize)
{
    EXPECT_EQ(host.Dispatch(effVendorSpecific, 0x50726553, 0x41654373, nullptr, 2.0f), 1);
    EXPECT_EQ(gui->Zoom(), 200);
    EXPECT_EQ(host.Dispatch(effVendorSpecific, 0x50726553, 0x41654373, nullptr, 1.5f), 1);
    EXPECT_EQ(gui->Zoom(), 150);
    EXPECT_EQ(host.Dispatch(effVendorSpecific, 0x50726553, 0x41654373, nullptr, NAN), 0);
    EXPECT_EQ(host.Dispatch(effVendorSpecific, 0x12345678, 0x41654373, nullptr, 1.0f), 0);
    EXPECT_EQ(gui->Zoom(), 150);
    EXPECT_EQ(plug->ZoomSetting(), 0);
}

class ZoomMenu : public menus_test::MenuPanel
{
  protected:
    std::string zoomKey() const
    {
        const std::string text =
            readFile(const_cast<ZoomMenu*>(this)->synth().ConfigurationFilePath());
        const size_t at = text.find("Zoom=");
        return at == std::string::npos ? "" : text.substr(at + 5, 3);
    }
};

TEST_F(ZoomMenu, SubmenuAfterGoOnlineWithACheckAtTheSize)
{
    const std::vector<platform::MenuItem> menu = options->BuildMenu();
    ASSERT_EQ(menu.size(), 20u);
    EXPECT_EQ(menu[18].text, "Go Online...");
    EXPECT_EQ(menu[19].text, "Zoom");
    ASSERT_EQ(menu[19].submenu.size(), 3u);
    const char* labels[] = {"100 %", "150 %", "200 %"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(menu[19].submenu[static_cast<size_t>(i)].text, labels[i]);
        EXPECT_EQ(menu[19].submenu[static_cast<size_t>(i)].checked, i == 0);
    }
    // The existing entries keep their numbers; the new ones follow them.
    const struct
    {
        std::vector<int> path;
        int command;
    } choices[] = {{{0}, IHLOptionMenu::kCopyProgram},
                   {{18}, IHLOptionMenu::kGoOnline},
                   {{14, 1}, IHLOptionMenu::kIgnoreProgramChange},
                   {{18, 1}, IHLOptionMenu::kVisitWebSite},
                   {{19}, IHLOptionMenu::kZoomMenu},
                   {{19, 0}, 24},
                   {{19, 2}, 26},
                   {{19, 3}, -1},
                   {{20}, -1}};
    for (const auto& c : choices)
    {
        EXPECT_EQ(IHLOptionMenu::CommandOfChoice(platform::MenuChoice{c.path}), c.command)
            << c.path.size();
    }
}

TEST_F(ZoomMenu, ChoosingASizeStoresItAndResizesTheOpenPanel)
{
    vtest::HostRecorder& recorder = harness.Plugin().Host();
    chooseOption({19, 2});
    EXPECT_EQ(zoomKey(), "200");
    ASSERT_EQ(recorder.sizeRequests.size(), 1u);
    EXPECT_EQ(recorder.sizeRequests[0].width, 2144);
    EXPECT_EQ(recorder.sizeRequests[0].height, 912);
    EXPECT_EQ(gui->Zoom(), 200);
    EXPECT_EQ(window->width(), 2144);
    EXPECT_EQ(window->height(), 912);
    EXPECT_EQ(editorRect(harness.Plugin()).width, 2144);
    // Drawn at once at the new size: the options button is where the new size puts it.
    EXPECT_TRUE(options->BuildMenu()[19].submenu[2].checked);
    window->click(menus_test::kOptionsX * 2, menus_test::kOptionsY * 2); // dismissed menu
    EXPECT_EQ(window->menus().size(), 2u);
    // Back to 150 % from the larger panel.
    window->scriptMenuChoice({19, 1});
    window->click(menus_test::kOptionsX * 2, menus_test::kOptionsY * 2);
    EXPECT_EQ(gui->Zoom(), 150);
    EXPECT_EQ(window->width(), 1608);
    EXPECT_EQ(zoomKey(), "150");
}

TEST_F(ZoomMenu, AHostThatKeepsItsSizeGetsTheNewSizeAtTheNextOpening)
{
    vtest::HostRecorder& recorder = harness.Plugin().Host();
    recorder.agreeToResize = false;
    chooseOption({19, 1});
    EXPECT_EQ(zoomKey(), "150");
    EXPECT_EQ(recorder.sizeRequests.size(), 1u);
    EXPECT_EQ(gui->Zoom(), 100); // the open window keeps its size
    EXPECT_EQ(window->width(), 1072);
    EXPECT_EQ(editorRect(harness.Plugin()).width, 1072);
    EXPECT_TRUE(options->BuildMenu()[19].submenu[1].checked); // the chosen size
    gui->CloseWindow();
    const Size size = editorRect(harness.Plugin());
    EXPECT_EQ(size.width, 1608);
    EXPECT_EQ(size.height, 684);
    auto headless = std::make_unique<platform::HeadlessWindow>();
    window = headless.get();
    ASSERT_TRUE(gui->OpenWindow(nullptr, std::move(headless)));
    EXPECT_EQ(window->width(), 1608);
}
} // namespace
