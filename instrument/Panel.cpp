// The panel: every control of the editor at its place over the background artwork, in the
// order the editor draws them, and the LEDs that follow the activation and the generators.

#include <memory>

#include "editor/IHLInfoBubble.h"
#include "editor/IHLKnobMultiControlText.h"
#include "editor/IHLMicroTuningMenu.h"
#include "editor/IHLOptionMenu.h"
#include "editor/IHLPopUpMenuControl.h"
#include "editor/IHLPresetMenu.h"
#include "editor/IHLSwitchMidiLearn.h"
#include "editor/IHLUtilityKick.h"
#include "editor/PanelStyles.h"
#include "framework/graphics/IGraphics.h"
#include "instrument/Vantrel.h"
#include "platform/EditorWindow.h"
#include "synth/UpdateCheck.h"

// The artwork's resource numbers (kBack ... kKick, kArtEnd, kArtSet150, kArtSet200), from
// resources/artwork.txt.
#include "ArtworkNumbers.h"

namespace
{
// Gives the number of frames stacked in each bitmap strip, so that each control shows one frame
// per value. Knobs carry 65 frames; the three-, four- and six-position switches carry one frame
// per position; the two-state switches and buttons carry two. Everything else, including the
// background, the LEDs and the selectors' plug and button pictures, is one picture.
int framesOf(int art)
{
    switch (art)
    {
    case kKnob:
    case kKnobBig:
    case kKnobSmall:
        return 65;
    case kSwitch3:
        return 3;
    case kSwitch4:
        return 4;
    case kSwitch6:
        return 6;
    case kSwitch2:
    case kSwitch2Orange:
    case kSwitch2Horiz:
    case kPrev:
    case kNext:
    case kLearn:
    case kUnlearn:
    case kKick:
        return 2;
    default:
        return 1;
    }
}

// How CreateEditor turns a row of kRows into a control.
enum class Kind
{
    Knob,     // framework knob, dragged vertically
    Switch,   // framework switch
    Selector, // source, trigger, tempo or controller selector
};

// One parameter control of the panel: which parameter it drives, which bitmap it draws, and where
// its top-left corner sits.
struct Row
{
    Kind kind;
    int param;
    int art; // the bitmap (a selector's "off" bitmap)
    int x;
    int y;
    // Switch rows carry 0 here, and the Switch branch of CreateEditor never reads it. Selector
    // rows are cast to int and passed as the pop-up layout, where
    // IHLPopUpMenuControl::kControllerNumbers picks the controller look.
    double gearing; // knobs; a selector's layout
};

// The parameter controls after the tuning knobs, in creation order.
constexpr Row kRows[] = {
    {Kind::Knob, kWaveform, kSwitch6, 108, 48, 1},
    {Kind::Knob, kPwmIntensity, kKnob, 112, 108, 4},
    {Kind::Knob, kFine, kKnob, 88, 156, 4},
    {Kind::Knob, kCoarse, kKnob, 136, 156, 4},
    {Kind::Knob, kOctave, kSwitch4, 108, 200, 1},
    {Kind::Switch, kFmReverse, kSwitch2Orange, 84, 234, 0},
    {Kind::Switch, kFmMod, kSwitch2Orange, 161, 234, 0},
    {Kind::Knob, kFmMg1, kKnob, 112, 252, 4},
    {Kind::Knob, kFmGeg, kKnob, 112, 292, 4},
    {Kind::Knob, kCutoff, kKnobBig, 192, 48, 4},
    {Kind::Knob, kPeak, kKnob, 196, 108, 4},
    {Kind::Knob, kCutoffBalance, kKnob, 196, 156, 4},
    {Kind::Knob, kExpand, kKnob, 196, 204, 4},
    {Kind::Switch, kCutoffMod, kSwitch2Orange, 228, 234, 0},
    {Kind::Knob, kCutoffMg1, kKnob, 196, 252, 4},
    {Kind::Knob, kCutoffGeg, kKnob, 196, 292, 4},
    {Kind::Knob, kEnvAttack, kKnobBig, 256, 48, 4},
    {Kind::Knob, kEnvDecay, kKnob, 260, 108, 4},
    {Kind::Knob, kEnvSustain, kKnob, 260, 156, 4},
    // Dragged down to lengthen the release.
    {Kind::Knob, kEnvRelease, kSwitch3, 256, 208, -1},
    {Kind::Switch, kEnvHold, kSwitch2, 288, 212, 0},
    {Kind::Knob, kResIntensity, kKnobBig, 340, 48, 4},
    {Kind::Knob, kResFreq1, kKnob, 320, 108, 4},
    {Kind::Knob, kResFreq2, kKnob, 320, 156, 4},
    {Kind::Knob, kResFreq3, kKnob, 320, 204, 4},
    {Kind::Knob, kResExt, kKnob, 368, 204, 4},
    {Kind::Switch, kResMod, kSwitch2, 384, 138, 0},
    {Kind::Knob, kAmIntensity, kKnobBig, 424, 48, 4},
    {Kind::Knob, kKbdBalance, kKnobBig, 712, 48, 4},
    {Kind::Knob, kFinal, kKnobBig, 784, 48, 4},
    {Kind::Knob, kDirect, kKnob, 852, 52, 4},
    {Kind::Knob, kPanFinal, kKnob, 916, 52, 4},
    {Kind::Knob, kPanDirect, kKnob, 964, 52, 4},
    {Kind::Switch, kAmMod, kSwitch2Orange, 464, 98, 0},
    {Kind::Switch, kVca1Geg, kSwitch2Orange, 596, 98, 0},
    {Kind::Switch, kVca2Vp1, kSwitch2Orange, 664, 98, 0},
    {Kind::Switch, kEnsemble, kSwitch2Horiz, 512, 84, 0},
    {Kind::Knob, kShFreq, kKnobBig, 316, 272, 4},
    {Kind::Selector, kShHost, kButtonOff, 320, 316, 4},
    {Kind::Switch, kShSync, kSwitch2, 384, 284, 0},
    {Kind::Knob, kMg1Wave, kSwitch6, 424, 128, 1},
    {Kind::Knob, kMg1Freq, kKnob, 428, 276, 4},
    {Kind::Selector, kMg1Host, kButtonOff, 428, 316, 4},
    {Kind::Knob, kMg2Freq, kKnob, 496, 276, 4},
    {Kind::Selector, kMg2Host, kButtonOff, 496, 316, 4},
    {Kind::Knob, kGegTrigger, kSwitch6, 492, 128, 1},
    {Kind::Knob, kGegDelay, kKnob, 564, 132, 4},
    {Kind::Knob, kGegAttack, kKnob, 564, 180, 4},
    {Kind::Knob, kGegRelease, kKnob, 564, 228, 4},
    {Kind::Switch, kGegAuto, kSwitch2, 560, 284, 0},
    {Kind::Switch, kGegPolarity, kSwitch2, 592, 284, 0},
    {Kind::Knob, kVp1A, kKnob, 628, 132, 4},
    {Kind::Knob, kVp1B, kKnob, 628, 180, 4},
    {Kind::Knob, kVp2A, kKnob, 628, 228, 4},
    {Kind::Knob, kVp2B, kKnob, 628, 276, 4},
    {Kind::Selector, kFmSource, kPlugOff, 691, 148, 2},
    {Kind::Selector, kPwmSource, kPlugOff, 715, 148, 2},
    {Kind::Selector, kCutoffSource, kPlugOff, 747, 148, 2},
    {Kind::Selector, kEnvAttackSource, kPlugOff, 779, 148, 2},
    {Kind::Selector, kEnvReleaseSource, kPlugOff, 803, 148, 3},
    {Kind::Selector, kResCutoffSource, kPlugOff, 835, 148, 2},
    {Kind::Selector, kVca1Source, kPlugOff, 963, 148, 2},
    {Kind::Selector, kVca2Source, kPlugOff, 1011, 148, 2},
    {Kind::Switch, kMg1Select, kSwitch2, 720, 228, 0},
    {Kind::Selector, kMg1ModSource, kPlugOff, 691, 268, 2},
    {Kind::Selector, kShInput, kPlugOff, 743, 268, 2},
    {Kind::Selector, kMg1FreqSource, kPlugOff, 787, 268, 2},
    {Kind::Selector, kGegSource, kPlugOff, 915, 268, 3},
    {Kind::Switch, kVp2Select, kSwitch2Horiz, 980, 252, 0},
    {Kind::Selector, kVp1Source, kPlugOff, 955, 268, 2},
    {Kind::Selector, kVp2Source, kPlugOff, 1003, 268, 2},
    {Kind::Selector, kClk1Source, kButtonOff, 786, 316, 4},
    {Kind::Selector, kClk2Source, kButtonOff, 819, 316, 4},
    {Kind::Selector, kTrg1Source, kButtonOff, 852, 316, 1},
    {Kind::Selector, kTrg2Source, kButtonOff, 885, 316, 1},
    {Kind::Selector, kVc1Source, kButtonOff, 920, 316, 1},
    {Kind::Selector, kVc2Source, kButtonOff, 953, 316, 1},
    {Kind::Selector, kVc3Source, kButtonOff, 986, 316, 1},
    {Kind::Selector, kVc4Source, kButtonOff, 1019, 316, 1},
    {Kind::Knob, kPitchBendRange, kKnobSmall, 436, 384, 4},
    {Kind::Switch, kUseHold, kSwitch2, 492, 396, 0},
    {Kind::Switch, kOverRelease, kSwitch2, 612, 396, 0},
    {Kind::Knob, kEnvOverRelease, kKnob, 700, 380, 4},
    {Kind::Knob, kResMix, kKnob, 796, 380, 4},
};

// The LEDs in creation order, with where they sit.
struct LedPlace
{
    // Indexes mLeds and mLedShown, and the lit table in OnIdle.
    Vantrel::Led led;
    int x;
    int y;
};
// The Led values index mLeds directly, so the order of this list does not matter, but every Led
// value that OnIdle or ShowActiveLed reads needs an entry here or its slot stays null.
constexpr LedPlace kLedPlaces[] = {
    {Vantrel::kLedMg1, 440, 240},    {Vantrel::kLedMg2, 508, 240},
    {Vantrel::kLedActive, 1032, 64}, {Vantrel::kLedSampleHold, 280, 288},
    {Vantrel::kLedGeg, 544, 169},
};

// What the information bubble says about each modulation selector.
InfoBubbleTexts bubbleTexts()
{
    constexpr const char* kBipolar = "Input: -5 to 5 Volt";
    constexpr const char* kUnipolar = "Input: 0 to 5 Volt";
    constexpr const char* kTrigger = "Input: Trigger";
    InfoBubbleTexts texts;
    // Each entry names a selector parameter, the module input it feeds, and that input's range
    // line. The flag is set exactly on the two entries whose input line is kTrigger.
    texts.destinations = {
        {kFmSource, "SG Frequency", kBipolar, false},
        {kPwmSource, "SG Pulse Width", kBipolar, false},
        {kCutoffSource, "LP Frequency", kBipolar, false},
        {kEnvAttackSource, "EM Attack Time", kBipolar, false},
        {kEnvReleaseSource, "EM Release Trigger", kTrigger, true},
        {kResCutoffSource, "Resonator Peak Frequencies", kBipolar, false},
        {kVca1Source, "VCA1 Amplitude", kUnipolar, false},
        {kVca2Source, "VCA2 Amplitude", kUnipolar, false},
        {kMg1FreqSource, "MG1 Frequency", kBipolar, false},
        {kMg1ModSource, "MG1 / S&H Amplitude", kBipolar, false},
        {kShInput, "Sample & Hold Input", kBipolar, false},
        {kGegSource, "GEG Trigger", kTrigger, true},
        {kVp1Source, "VP1 Input", kBipolar, false},
        {kVp2Source, "VP2 Input", kBipolar, false},
    };
    // kModulationSourceTexts is ordered like ModulationSource, so entry n of texts.sources
    // describes the "Src" index n that ApplyParameter resolves.
    for (const SourceText& source : kModulationSourceTexts)
    {
        texts.sources.push_back({source.selectorName, source.description});
    }
    // The same index match holds for the trigger list and TriggerSource.
    for (const SourceText& trigger : kTriggerSourceTexts)
    {
        texts.triggers.push_back({trigger.selectorName, trigger.description});
    }
    // For "S/H In" alone, the entry at the S&H's own index is swapped for the white-noise text.
    // This matches ApplyParameter, which sets mShInputNoise when kShInput's index equals
    // kShInputNoise.
    texts.replacedParam = kShInput;
    texts.replacedIndex = kShInputNoise;
    texts.replacement = {kShInputNoiseText.selectorName, kShInputNoiseText.description};
    // Ties the two external clock triggers to kClk1Source and kClk2Source, the selectors that
    // ApplyParameter turns into mClock1Division and mClock2Division.
    texts.gates = {{static_cast<int>(TriggerSource::kClock1), kClk1Source},
                   {static_cast<int>(TriggerSource::kClock2), kClk2Source}};
    return texts;
}
} // namespace

void Vantrel::CreateEditor()
{
    // The panel exists for the whole life of the plug-in, window or not; the plug-in owns it
    // once attached below.
    auto editor = std::make_unique<IGraphics>(this, kEditorWidth, kEditorHeight, kEditorFPS);
    // A raw handle for building the panel while the unique_ptr still owns it; ownership passes on
    // at AttachEditor.
    IGraphics* graphics = editor.get();
    // These pointers stay null until their controls exist, and RedrawParamControls, ShowActiveLed,
    // OnIdle and the showInfo callback all test them for null first.
    mProgramMenu = nullptr;
    mInfoBubble = nullptr;
    mLeds.fill(nullptr);
    // The size the user chose, else the one that fits the desktop.
    graphics->SetZoom(StartZoom());
    // Each bitmap is drawn for the larger panels too, in sets numbered 100 and 200 above it.
    for (int id = kBack; id < kArtEnd; ++id)
    {
        // The zoomed sets mirror the base numbering: with kBack = b, picture b + 5 at 150% is
        // resource kArtSet150 + 5, and at 200% it is kArtSet200 + 5.
        IGraphics::SetZoomedResource(id, 150, id + kArtSet150 - kBack);
        IGraphics::SetZoomedResource(id, 200, id + kArtSet200 - kBack);
    }
    graphics->AttachBackground(IGraphics::LoadIBitmap(kBack));
    // The selectors describe themselves in the information bubble as the mouse passes.
    graphics->HandleMouseOver(true);

    // Every picture but the unlearn one is decoded now, once per process.
    std::array<IBitmap, kArtEnd - kBack> art;
    // Loading starts at kPlugOff, so the slots from kBack up to it, and the kUnlearn slot, keep a
    // default IBitmap; bitmap() must only be asked for pictures loaded here.
    for (int id = kPlugOff; id < kArtEnd; ++id)
    {
        if (id != kUnlearn)
        {
            art[static_cast<size_t>(id - kBack)] = IGraphics::LoadIBitmap(id, framesOf(id));
        }
    }
    auto bitmap = [&art](int id) -> const IBitmap& { return art[static_cast<size_t>(id - kBack)]; };

    // The program display, its buttons, options, version, kick and learn switch.
    auto* programMenu = new IHLPresetMenu(this, IRECT(54, 380, 78, 396), IRECT(107, 380, 295, 394));
    graphics->AttachControl(programMenu);
    // Kept so that RedrawParamControls can mark the program display dirty.
    mProgramMenu = programMenu;
    graphics->AttachControl(
        new IHLUtilityKick(this, 28, 377, IHLUtilityKick::kPrevious, bitmap(kPrev)));
    // Lies over the number field's right end and takes presses there.
    graphics->AttachControl(
        new IHLUtilityKick(this, 79, 377, IHLUtilityKick::kNext, bitmap(kNext)));
    OptionMenuServices services;
    services.webDomain = update::kMakerDomain;
    services.homePage = update::kHomePage;
    // The update check runs on this instance and is handed the dialog interface the option menu
    // supplies.
    services.checkForUpdate = [this](platform::UserInterface& dialogs) { CheckForUpdate(dialogs); };
    graphics->AttachControl(new IHLOptionMenu(this, IRECT(304, 377, 352, 397), services));
    // The version text is joined to the literals at compile time, so VANTREL_VERSION_TEXT must
    // expand to a string literal.
    graphics->AttachControl(new ITextControl(this, IRECT(400, 426, 508, 438),
                                             panel_style::VersionLabel(),
                                             "VERSION " VANTREL_VERSION_TEXT ".N"));
    // Pressing the kick fires KickTrigger1.
    graphics->AttachControl(new IHLUtilityKick(this, 537, 364, IHLUtilityKick::kKick, bitmap(kKick),
                                               [this] { KickTrigger1(); }));
    // The switch starts off in learn mode, so learning starts disarmed.
    mLearnArmed.store(false);
    mUnlearnMode.store(false);
    auto* learnSwitch = new IHLSwitchMidiLearn(this, 359, 376, bitmap(kLearn));
    graphics->AttachControl(learnSwitch);
    // Kept so that OnIdle can switch learning off on the panel once TakeLearnSwitchOff reports it.
    mLearnSwitch = learnSwitch;

    for (const LedPlace& place : kLedPlaces)
    {
        auto* led = new IBitmapControl(this, place.x, place.y, bitmap(kLedOn));
        // Every LED starts hidden and marked unlit, so the first OnIdle pass only has to show the
        // LEDs that are actually lit.
        led->Hide(true);
        graphics->AttachControl(led);
        mLeds[static_cast<size_t>(place.led)] = led;
        mLedShown[static_cast<size_t>(place.led)] = false;
    }

    graphics->AttachControl(new IHLMicroTuningMenu(this, IRECT(38, 324, 58, 336)));
    // The twelve tuning knobs, "Tune C" at the bottom, 24 pixels apart.
    const IBitmap& small = bitmap(kKnobSmall);
    // A strip's single frame height is its full height divided by its frame count. A strip with no
    // frames gives a zero-height rectangle instead of a division by zero.
    const int frameHeight = small.N > 0 ? small.H / small.N : 0;
    for (int degree = 0; degree < 12; ++degree)
    {
        // Degree 0 ("Tune C") sits at y = 296 and degree 11 at 296 − 264 = 32. kTuneC + degree
        // covers the twelve parameters that ApplyParameter maps to setNoteTune(0..11).
        const int top = 296 - 24 * degree;
        graphics->AttachControl(new IHLKnobMultiControlText(
            this, IRECT(36, top, 36 + small.W, top + frameHeight), kTuneC + degree, small));
    }

    // The bubble is created only after every selector, so a hover that arrives before then finds
    // mInfoBubble null and shows nothing.
    auto showInfo = [this](int paramIdx)
    {
        if (mInfoBubble)
        {
            mInfoBubble->ShowInfo(paramIdx);
        }
    };
    for (const Row& row : kRows)
    {
        switch (row.kind)
        {
        case Kind::Knob:
            graphics->AttachControl(
                new IKnobMultiControl(this, row.x, row.y, row.param, bitmap(row.art),
                                      IKnobControl::Direction::Vertical, row.gearing));
            break;
        case Kind::Switch:
            graphics->AttachControl(
                new ISwitchControl(this, row.x, row.y, row.param, bitmap(row.art)));
            break;
        case Kind::Selector:
        {
            const int layout = static_cast<int>(row.gearing);
            const bool plug = row.art == kPlugOff;
            const bool controller = layout == IHLPopUpMenuControl::kControllerNumbers;
            // Plug selectors light with kPlugOn. Controller-number selectors keep kButtonOff in
            // both states; the other buttons light with kButtonOn.
            const int on = plug ? kPlugOn : (controller ? kButtonOff : kButtonOn);
            const IColor color =
                controller ? panel_style::ControllerSelectorColor() : panel_style::SelectorColor();
            graphics->AttachControl(new IHLPopUpMenuControl(this, row.x, row.y, row.param, color,
                                                            bitmap(row.art), bitmap(on), layout,
                                                            showInfo));
            break;
        }
        }
    }

    // Placed by the panel's height, it gets the texts built by bubbleTexts; from here on showInfo
    // reaches it.
    auto* bubble = new IHLInfoBubble(this, bubbleTexts(), graphics->PanelHeight());
    bubble->Attach(graphics);
    mInfoBubble = bubble;
    // The last step: every raw pointer is already stored, and from here the plug-in owns the panel
    // and all its controls.
    AttachEditor(editor.release());
}

void Vantrel::RedrawParamControls()
{
    Synth::RedrawParamControls();
    if (mProgramMenu)
    {
        // The program display is bound to no parameter, so it is marked dirty here alongside the
        // parameter controls.
        mProgramMenu->SetDirty();
    }
}

void Vantrel::ShowActiveLed(bool active)
{
    // Null until CreateEditor has placed the LEDs.
    if (IControl* led = mLeds[kLedActive])
    {
        led->Hide(!active);
    }
}

void Vantrel::OnIdle()
{
    // Takes the instance lock that parameter changes also run under, so the learn flags and the
    // generators' counters are read consistently with them. Being recursive, it lets calls made
    // below take the lock again.
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    // Done before the window check, so a finished learn turns the switch off even while the window
    // is closed.
    if (TakeLearnSwitchOff() && mLearnSwitch)
    {
        mLearnSwitch->TurnOff();
    }
    // With no open window the LEDs are left as they are, and they catch up on the next idle call
    // that finds one.
    if (!GetGraphics() || !GetGraphics()->WindowIsOpen())
    {
        return;
    }
    // The first half of each cycle lights a generator's LED (the counters count down).
    const bool lit[kLedCount] = {
        static_cast<long>(mMg1.counter()) * 2 >= mMg1.period(),
        static_cast<long>(mMg2.counter()) * 2 >= mMg2.period(),
        false,
        static_cast<long>(mSampleHold.counter()) * 2 >= mSampleHold.period(),
        mGeg.stage() != 0,
    };
    // Entries of lit must follow the Led numbering, since i indexes both lit and mLeds. With
    // counter 70 and period 100, 140 ≥ 100 lights the LED; with counter 30, 60 < 100 leaves it
    // dark. The long casts keep the doubling from overflowing int.
    for (int i = 0; i < kLedCount; ++i)
    {
        IControl* led = mLeds[static_cast<size_t>(i)];
        // The active LED belongs to ShowActiveLed alone; unchanged LEDs are skipped, so Hide is
        // called only when a state flips.
        if (i == kLedActive || !led || lit[i] == mLedShown[static_cast<size_t>(i)])
        {
            continue;
        }
        mLedShown[static_cast<size_t>(i)] = lit[i];
        led->Hide(!lit[i]);
    }
}
