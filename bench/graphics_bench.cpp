// Editor drawing speed on a panel of the instrument's size: 1072 x 456 pixels, an opaque
// background and 115 controls (knobs of three sizes with 65 frames, switches, selectors, LEDs,
// text lines), with synthesised artwork of the same sizes and alpha edges as real artwork.
//
// BM_PanelFullDraw: every control redrawn (a window opening, a program change).
// BM_IdleNothingChanged: the host's editor idle on an unchanged panel (counter "drawn" must
// stay 0).
// BM_IdleOneKnobAutomated: a value pushed by the host, taken and redrawn at the next idle.
// BM_PushValueFromAudioThread: what SetParameterFromPlug costs the thread that calls it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "framework/IPlugBase.h"
#include "framework/graphics/BitmapCache.h"
#include "framework/graphics/IGraphics.h"
#include "platform/headless/HeadlessWindow.h"

namespace
{
// Panel size in pixels; the background artwork is generated at exactly this size, so it covers the
// whole raster.
constexpr int kWidth = 1072;
constexpr int kHeight = 456;
// The control loops in Panel hand out consecutive parameter indices. 12 + 35 + 8 + 6 + 13 = 74 are
// used before the selector loop, which takes the remaining 22 and ends with the index at 96.
constexpr int kParams = 96;

// Straight-alpha pixel with an anti-aliased disc edge.
uint32_t argb(double a, int r, int g, int b)
{
    // Coverage is clamped to 0..1 before scaling, so negative coverage outside a disc gives alpha
    // 0 and values above 1 inside it give 255; 0.5 gives lround(127.5) = 128. The channels are
    // shifted in unmasked, so r, g and b must each lie in 0..255.
    const auto alpha = static_cast<uint32_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255.0));
    return alpha << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// Builds a vertical filmstrip of `frames` square frames stacked top to bottom. Frame f occupies
// rows f*size through f*size+size-1, so a pixel's index is (f*size + y)*size + x.
std::shared_ptr<IImage> knobStrip(int size, int frames)
{
    auto image = std::make_shared<IImage>();
    image->width = size;
    image->height = size * frames;
    image->pixels.resize(static_cast<size_t>(size) * static_cast<size_t>(size * frames));
    // For size 32, c is 15.5 and radius is 15. A pixel 14.5 from the centre gets coverage 1 and is
    // opaque; one 16 away gets -0.5 and is fully transparent.
    const double c = (size - 1) / 2.0;
    const double radius = size / 2.0 - 1.0;
    for (int f = 0; f < frames; ++f)
    {
        // The pointer turns linearly from -135 degrees at frame 0 to +135 at the last frame; with
        // 65 frames each step is 270/64, about 4.2 degrees. The step divides by frames - 1, so
        // frames must be at least 2.
        const double angle = (-135.0 + 270.0 * f / (frames - 1)) * 3.14159265358979 / 180.0;
        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                const double dx = x - c;
                const double dy = y - c;
                const double d = std::sqrt(dx * dx + dy * dy);
                const double edge = radius + 0.5 - d; // coverage of the rim
                // Pointer: near the line from the centre at the frame's angle.
                const double along = dx * std::sin(angle) - dy * std::cos(angle);
                // At angle 0 (the middle frame), along is -dy, so the pointer points up. across is
                // the distance from the pointer line, so the test below draws a line about 2.4 px
                // wide.
                const double across = std::abs(dx * std::cos(angle) + dy * std::sin(angle));
                const bool pointer = along > 0 && along < radius - 1 && across < 1.2;
                // The shade darkens toward the bottom and carries a slight blue tint. For size 32
                // the top row (dy = -15.5) gives 121 and the bottom row gives 59.
                const int shade = static_cast<int>(90 - dy * 2);
                image->pixels[static_cast<size_t>((f * size + y) * size + x)] =
                    pointer ? argb(edge, 240, 240, 230) : argb(edge, shade, shade, shade + 8);
            }
        }
    }
    return image;
}

// Every frame of this strip is identical. Only the leftmost and rightmost columns, found from i %
// w, get half the alpha, which gives the artwork partially transparent edges.
std::shared_ptr<IImage> block(int w, int h, int frames, double alpha)
{
    auto image = std::make_shared<IImage>();
    image->width = w;
    image->height = h * frames;
    image->pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h * frames));
    for (size_t i = 0; i < image->pixels.size(); ++i)
    {
        const int x = static_cast<int>(i % static_cast<size_t>(w));
        const bool rim = x == 0 || x == w - 1;
        image->pixels[i] = argb(rim ? alpha * 0.5 : alpha, 200, 120, 40);
    }
    return image;
}

// Fully opaque artwork with small colour variation: red runs 40..59, green 44..59 and blue stays
// at 52.
std::shared_ptr<IImage> background()
{
    auto image = std::make_shared<IImage>();
    image->width = kWidth;
    image->height = kHeight;
    image->pixels.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            image->pixels[static_cast<size_t>(y * kWidth + x)] =
                argb(1.0, 40 + (x * 7 + y * 3) % 20, 44 + (y % 16), 52);
        }
    }
    return image;
}

// A minimal plug carrying kParams parameters. Each is a double starting at 0.5 in 0..1 with a step
// of 0.001, so every knob has a mid-range value to draw. config() is static because its result is
// needed before the base class is constructed.
class BenchPlug : public IPlugBase
{
  public:
    BenchPlug() : IPlugBase(config())
    {
        for (int i = 0; i < kParams; ++i)
        {
            GetParam(i)->InitDouble("P", 0.5, 0.0, 1.0, 0.001);
        }
    }
    static IPlugConfig config()
    {
        IPlugConfig c;
        c.nParams = kParams;
        return c;
    }
};

struct Panel
{
    BenchPlug plug;
    IGraphics* gui = nullptr;
    // Read from the unique_ptr before that pointer is moved into OpenWindow. It is the only handle
    // the benchmarks keep for querying presented frames.
    platform::HeadlessWindow* window = nullptr;

    Panel()
    {
        // Artwork must be stored under these IDs before LoadIBitmap looks them up. The frame
        // counts given to LoadIBitmap below (65, 2, 6) match the strips built here.
        BitmapCache::Put(101, background());
        BitmapCache::Put(104, knobStrip(32, 65));
        BitmapCache::Put(105, knobStrip(40, 65));
        BitmapCache::Put(106, knobStrip(24, 65));
        BitmapCache::Put(107, block(10, 20, 2, 1.0));
        BitmapCache::Put(110, block(40, 40, 6, 0.9));
        BitmapCache::Put(113, block(8, 8, 1, 0.8));
        BitmapCache::Put(114, block(34, 18, 1, 1.0));
        gui = new IGraphics(&plug, kWidth, kHeight);
        gui->AttachBackground(IGraphics::LoadIBitmap(101));
        const IBitmap knob = IGraphics::LoadIBitmap(104, 65);
        const IBitmap big = IGraphics::LoadIBitmap(105, 65);
        const IBitmap small = IGraphics::LoadIBitmap(106, 65);
        const IBitmap sw = IGraphics::LoadIBitmap(107, 2);
        const IBitmap rotary = IGraphics::LoadIBitmap(110, 6);
        const IBitmap led = IGraphics::LoadIBitmap(113);
        const IBitmap button = IGraphics::LoadIBitmap(114);
        const IText info("Arial", 12, IColor(128, 255, 255, 255), IText::Align::Near);
        const IText value("Verdana", 12, IColor(64, 255, 160, 0), IText::Align::Center);
        // 12 tuning knobs with their value text, 50 knobs, 8 large knobs, 6 rotaries,
        // 20 switches, 25 selector buttons with text, 5 LEDs, info lines, version label.
        int param = 0;
        for (int i = 0; i < 12; ++i, ++param)
        {
            // Parameters 0..11 go to small knobs stacked 24 px apart from y = 32, each with a
            // value text to its left.
            gui->AttachControl(new IKnobMultiControl(&plug, 36, 32 + 24 * i, param, small));
            auto* text =
                new ITextControl(&plug, IRECT(14, 38 + 24 * i, 34, 49 + 24 * i), value, "+12.5");
            gui->AttachControl(text);
        }
        for (int i = 0; i < 35; ++i, ++param)
        {
            // Parameters 12..46 go to a grid of 14 columns on a 64 px pitch with rows 48 px apart.
            // For example, i = 14 wraps to x = 90, y = 148, so the rows hold 14, 14 and 7 knobs.
            gui->AttachControl(
                new IKnobMultiControl(&plug, 90 + (i % 14) * 64, 100 + (i / 14) * 48, param, knob));
        }
        for (int i = 0; i < 8; ++i, ++param)
        {
            // Parameters 47..54.
            gui->AttachControl(new IKnobMultiControl(&plug, 190 + i * 72, 40, param, big));
        }
        for (int i = 0; i < 6; ++i, ++param)
        {
            // Parameters 55..60, dragged vertically.
            gui->AttachControl(new IKnobMultiControl(&plug, 100 + i * 68, 250, param, rotary,
                                                     IKnobControl::Direction::Vertical, 1.0));
        }
        for (int i = 0; i < 13; ++i, ++param)
        {
            // Parameters 61..73.
            gui->AttachControl(new ISwitchControl(&plug, 80 + i * 40, 300, param, sw));
        }
        // The param < kParams test ends the loop once parameters run out. With 74 already used it
        // runs all 22 passes, for parameters 74..95, in two rows of 11, each button with a text
        // label.
        for (int i = 0; i < 22 && param < kParams; ++i, ++param)
        {
            gui->AttachControl(
                new ISwitchControl(&plug, 300 + (i % 11) * 36, 330 + (i / 11) * 24, param, button));
            gui->AttachControl(new ITextControl(&plug,
                                                IRECT(300 + (i % 11) * 36, 331 + (i / 11) * 24,
                                                      334 + (i % 11) * 36, 342 + (i / 11) * 24),
                                                info, "1/8T"));
        }
        // LEDs and info text are bound to no parameter, so they consume no indices.
        for (int i = 0; i < 5; ++i)
        {
            gui->AttachControl(new IBitmapControl(&plug, 440 + i * 68, 240, led));
        }
        for (int i = 0; i < 4; ++i)
        {
            gui->AttachControl(new ITextControl(&plug, IRECT(888, 372 + i * 14, 1048, 384 + i * 14),
                                                info, "Output: -5 to 5 Volt"));
        }
        // Attached only after every control is in place; the window is opened last.
        plug.AttachEditor(gui);
        auto headless = std::make_unique<platform::HeadlessWindow>();
        window = headless.get();
        gui->OpenWindow(nullptr, std::move(headless));
    }
};

void BM_PanelFullDraw(benchmark::State& state)
{
    Panel panel;
    for (auto _ : state)
    {
        // Every control is marked dirty each iteration, so each Redraw repaints the whole panel.
        // The counters read afterwards reflect the last pass.
        panel.gui->SetAllControlsDirty();
        panel.gui->Redraw();
        benchmark::DoNotOptimize(panel.gui->Raster().Pixels());
    }
    state.counters["controls"] = panel.gui->NControls();
    state.counters["drawn"] = panel.gui->LastDrawCount();
}
BENCHMARK(BM_PanelFullDraw)->Unit(benchmark::kMillisecond);

void BM_IdleNothingChanged(benchmark::State& state)
{
    Panel panel;
    panel.gui->Redraw(); // the panel as the window shows it; from here nothing changes
    // Discards the frame presented by the initial Redraw, so the counter below counts only what
    // the idle loop presented.
    panel.window->clearPresented();
    for (auto _ : state)
    {
        panel.gui->EditorIdle();
    }
    // The redraw timer ran many times during the loop; none of its passes drew anything.
    state.counters["drawn"] = panel.gui->LastDrawCount();
    // Nonzero here would mean the idle loop presented frames for a panel that never changed.
    state.counters["presented"] = static_cast<double>(panel.window->presented().size());
}
BENCHMARK(BM_IdleNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_IdleOneKnobAutomated(benchmark::State& state)
{
    Panel panel;
    int step = 0;
    for (auto _ : state)
    {
        // Parameter 20 belongs to the 35-knob grid. Its value cycles through 0, 1/64, ..., 63/64
        // and back, so consecutive values always differ and one knob is dirty in each pass. The
        // value is pushed, taken and then drawn, in that order.
        panel.gui->SetParameterFromPlug(20, (step++ % 64) / 64.0);
        panel.gui->ApplyPendingValues();
        panel.gui->Redraw();
    }
    state.counters["drawn"] = panel.gui->LastDrawCount();
}
BENCHMARK(BM_IdleOneKnobAutomated)->Unit(benchmark::kMicrosecond);

void BM_PushValueFromAudioThread(benchmark::State& state)
{
    Panel panel;
    double v = 0.0;
    for (auto _ : state)
    {
        panel.gui->SetParameterFromPlug(20, v);
        // v climbs by 0.001 until it exceeds 1.0 and then restarts at 0, about every 1001 pushes.
        // Nothing applies the pushed values, so only the push itself is timed.
        v = v > 1.0 ? 0.0 : v + 0.001;
    }
}
BENCHMARK(BM_PushValueFromAudioThread)->Unit(benchmark::kNanosecond);
} // namespace
