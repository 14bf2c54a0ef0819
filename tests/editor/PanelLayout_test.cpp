// The panel as built with the instrument: every control in its place and order, the default
// panel rendered with the real artwork, and the LEDs.

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <set>
#include <string>

#include "PanelFixture.h"
#include "editor/IHLInfoBubble.h"
#include "editor/IHLKnobMultiControlText.h"
#include "editor/IHLMicroTuningMenu.h"
#include "editor/IHLOptionMenu.h"
#include "editor/IHLPopUpMenuControl.h"
#include "editor/IHLPresetMenu.h"
#include "editor/IHLSwitchMidiLearn.h"
#include "editor/IHLUtilityKick.h"

namespace
{
using panel_test::PanelFixture;

struct Place
{
    int index; // in the editor's control list, 0-based
    int paramIdx;
    IRECT rect;
};

// Rows spread over the whole panel: identifiers, rectangles from the artwork's frame sizes.
const Place kPlaces[] = {
    {0, -1, IRECT(0, 0, 1072, 456)},
    {1, -1, IRECT(54, 380, 295, 396)},
    {2, IHLUtilityKick::kPrevious, IRECT(28, 377, 50, 399)},
    {3, IHLUtilityKick::kNext, IRECT(79, 377, 101, 399)},
    {4, -101, IRECT(304, 377, 352, 397)},
    {5, -1, IRECT(400, 426, 508, 438)},
    {6, IHLUtilityKick::kKick, IRECT(537, 364, 553, 380)},
    {7, IHLSwitchMidiLearn::kId, IRECT(359, 376, 409, 398)},
    {8, -1, IRECT(440, 240, 448, 248)},
    {12, -1, IRECT(544, 169, 552, 177)},
    {13, -104, IRECT(38, 324, 58, 336)},
    // "Tune C": the knob at 36, 296 and its value text 22 pixels to the left.
    {14, kTuneC, IRECT(14, 296, 60, 320)},
    {25, kTuneB, IRECT(14, 32, 60, 56)},
    {26, kWaveform, IRECT(108, 48, 148, 88)},
    {35, kCutoff, IRECT(192, 48, 232, 88)},
    {45, kEnvRelease, IRECT(256, 208, 266, 234)},
    {62, kEnsemble, IRECT(512, 84, 532, 94)},
    {64, kShHost, IRECT(320, 316, 354, 334)},
    {81, kFmSource, IRECT(691, 148, 713, 166)},
    {104, kVc4Source, IRECT(1019, 316, 1053, 334)},
    {105, kPitchBendRange, IRECT(436, 384, 460, 408)},
    {109, kResMix, IRECT(796, 380, 828, 412)},
    {110, -1, IRECT(888, 372, 1048, 384)},
    {113, -1, IRECT(888, 423, 1048, 435)},
    {114, IHLInfoBubble::kId, IRECT(888, 371, 1048, 456)},
};

bool SameRect(const IRECT& a, const IRECT& b)
{
    return a.L == b.L && a.T == b.T && a.R == b.R && a.B == b.B;
}

TEST_F(PanelFixture, EveryControlInItsPlaceAndOrder)
{
    ASSERT_EQ(gui->NControls(), 115);
    for (const Place& place : kPlaces)
    {
        SCOPED_TRACE("control " + std::to_string(place.index));
        const IControl* control = Control(place.index);
        EXPECT_EQ(control->ParamIdx(), place.paramIdx);
        const IRECT& r = control->GetRECT();
        EXPECT_TRUE(SameRect(r, place.rect)) << r.L << "," << r.T << "," << r.R << "," << r.B;
    }
    // Every parameter has exactly one control.
    std::multiset<int> bound;
    for (int i = 0; i < gui->NControls(); ++i)
    {
        if (Control(i)->ParamIdx() >= 0)
        {
            bound.insert(Control(i)->ParamIdx());
        }
    }
    EXPECT_EQ(bound.size(), 96u);
    for (int p = 0; p < kNumParams; ++p)
    {
        EXPECT_EQ(bound.count(p), 1u) << "parameter " << p;
    }
    // The classes that carry behaviour of their own.
    EXPECT_NE(dynamic_cast<IHLPresetMenu*>(Control(1)), nullptr);
    EXPECT_NE(dynamic_cast<IHLSwitchMidiLearn*>(Control(7)), nullptr);
    EXPECT_NE(dynamic_cast<IHLMicroTuningMenu*>(Control(13)), nullptr);
    EXPECT_NE(dynamic_cast<IHLKnobMultiControlText*>(ControlOf(kTuneC + 5)), nullptr);
    EXPECT_NE(dynamic_cast<IHLPopUpMenuControl*>(ControlOf(kGegSource)), nullptr);
    EXPECT_NE(dynamic_cast<IHLInfoBubble*>(Control(114)), nullptr);
    // Every bitmap was found: no control of the panel lacks its picture.
    for (int i = 0; i < gui->NControls(); ++i)
    {
        if (auto* bitmapControl = dynamic_cast<IBitmapControl*>(Control(i)))
        {
            EXPECT_TRUE(bitmapControl->GetBitmap().IsValid()) << "control " << i;
        }
    }
}

TEST_F(PanelFixture, DefaultPanelRendersWithTheArtwork)
{
    Open();
    const std::string path = std::string(VANTREL_BINARY_DIR) + "/panel.png";
    ASSERT_TRUE(window->savePng(path));

    // Read back with libpng: the panel's size, and not a blank image.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0);
    EXPECT_EQ(image.width, 1072u);
    EXPECT_EQ(image.height, 456u);
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4 * 97)
    {
        colours.insert(static_cast<uint32_t>(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]));
    }
    EXPECT_GT(colours.size(), 50u);
}

TEST_F(PanelFixture, ActiveLedFollowsTheHostsResume)
{
    IControl* active = plug->LedControl(Vantrel::kLedActive);
    ASSERT_NE(active, nullptr);
    for (int led = 0; led < Vantrel::kLedCount; ++led)
    {
        EXPECT_TRUE(plug->LedControl(static_cast<Vantrel::Led>(led))->IsHidden());
    }
    host.Start();
    EXPECT_FALSE(active->IsHidden());
    host.Dispatch(effMainsChanged, 0, 0);
    EXPECT_TRUE(active->IsHidden());
}

TEST_F(PanelFixture, GeneratorLedsFollowOnlyWhileTheWindowIsOpen)
{
    host.Start();
    // GEG triggered by every key, held: its stage leaves idle with the note.
    ASSERT_TRUE(host.SetParameterText(kGegSource, "Mlt"));
    host.NoteOn(0, 60);
    Process();
    ASSERT_NE(plug->Geg().stage(), 0);
    IControl* geg = plug->LedControl(Vantrel::kLedGeg);
    host.Dispatch(effEditIdle);
    EXPECT_TRUE(geg->IsHidden()) << "window closed: the LED stays";

    Open();
    Idle();
    EXPECT_FALSE(geg->IsHidden());
    // MG1 and MG2 light in the first half of their cycle only.
    const bool mg1Lit = plug->Mg1().counter() * 2L >= plug->Mg1().period();
    EXPECT_EQ(!plug->LedControl(Vantrel::kLedMg1)->IsHidden(), mg1Lit);
    const bool mg2Lit = plug->Mg2().counter() * 2L >= plug->Mg2().period();
    EXPECT_EQ(!plug->LedControl(Vantrel::kLedMg2)->IsHidden(), mg2Lit);

    // A hidden LED takes no press: a click on the S/H LED's place reaches what lies beneath.
    IControl* sh = plug->LedControl(Vantrel::kLedSampleHold);
    if (sh->IsHidden())
    {
        EXPECT_NE(gui->GetControl(gui->GetMouseControlIdx(282, 290)), sh);
    }
}

// The host's own idle (effIdle) runs the idle hook too, not only the editor's idle.
TEST_F(PanelFixture, GeneratorLedsFollowTheHostsIdleToo)
{
    host.Start();
    ASSERT_TRUE(host.SetParameterText(kGegSource, "Mlt"));
    host.NoteOn(0, 60);
    Process();
    ASSERT_NE(plug->Geg().stage(), 0);
    Open();
    IControl* geg = plug->LedControl(Vantrel::kLedGeg);
    ASSERT_TRUE(geg->IsHidden());
    host.Dispatch(effIdle);
    EXPECT_FALSE(geg->IsHidden());
}

TEST_F(PanelFixture, PressOverlappingProgramDisplayReachesNextButton)
{
    Open();
    const int before = plug->GetCurrentPresetIdx();
    window->click(85, 385);
    EXPECT_EQ(plug->GetCurrentPresetIdx(), (before + 1) % 64);
    window->click(30, 380);
    window->click(30, 380);
    EXPECT_EQ(plug->GetCurrentPresetIdx(), (before + 63) % 64);
}
} // namespace
