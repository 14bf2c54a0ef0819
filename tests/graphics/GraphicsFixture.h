#pragma once
// A small instrument with an editor for the graphics tests: parameters of each kind, a host
// record of every automation call, synthesised PNG artwork embedded as the library's
// resources, and the editor opened in the headless window.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/IPlugBase.h"
#include "framework/graphics/IGraphics.h"
#include "platform/headless/HeadlessWindow.h"

namespace graphics_test
{
// Resource numbers of the synthesised artwork (the same frame layouts as a real panel's).
enum Artwork
{
    kBackground = 101, // 320 x 200, one frame, opaque
    kKnob = 104,       // 32 x 32, 65 frames
    kSwitch2 = 107,    // 10 x 20, 2 frames
    kSwitch3 = 108,    // 10 x 26, 3 frames
    kSwitch6 = 110,    // 40 x 40, 6 frames
    kLed = 113,        // 8 x 8, one frame, half-transparent rim
    kSmallKnob = 106,  // 24 x 24, 65 frames
};

// One automation call as the host saw it.
struct HostCall
{
    enum Kind
    {
        Begin,
        Automate,
        End
    };
    Kind kind;
    int paramIdx;
    double value;
};

// The plug-in is its own host here: it records what it would tell one.
class TestPlug : public IPlugBase, private IPlugHost
{
  public:
    static constexpr int kParams = 6;
    TestPlug();
    static IPlugConfig Config();

    void OnParamChange(int paramIdx) override { changes.push_back(paramIdx); }

    std::vector<HostCall> calls;
    std::vector<int> changes;

  private:
    void BeginEdit(int paramIdx) override { calls.push_back({HostCall::Begin, paramIdx, 0.0}); }
    void Automate(int paramIdx, double normalized) override
    {
        calls.push_back({HostCall::Automate, paramIdx, normalized});
    }
    void EndEdit(int paramIdx) override { calls.push_back({HostCall::End, paramIdx, 0.0}); }
    void ProgramsChanged() override {}
    bool SendMidi(const MidiMessage&) noexcept override { return false; }
    void GetTime(HostTimeInfo& info) noexcept override { info = HostTimeInfo{}; }
    bool ResizeEditor(int, int) override { return false; }
    const std::string& Vendor() override { return mVendor; }
    std::string mVendor;
};

// The PNG bytes of a synthesised artwork image (written by libpng).
const std::vector<uint8_t>& ArtworkPng(int resourceId);
// Writes pixels (0xAARRGGBB) as a PNG into memory in the given format (PNG_FORMAT_*): RGBA as
// the platform's PNG writer writes it, other layouts (colour-mapped too) converted by libpng.
std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& pixels, int width, int height,
                               unsigned format);

// A palette PNG (bit depth 2) written with libpng's own writer: the palette's colours
// 0xAARRGGBB, their alpha stored as a transparency chunk.
std::vector<uint8_t> EncodePalettePng(const std::vector<uint8_t>& indices, int width, int height,
                                      const uint32_t* palette, int paletteSize);

// A plug-in with an editor whose headless window is open.
struct EditorHarness
{
    EditorHarness();
    IGraphics& gui() { return *graphics; }
    platform::HeadlessWindow& window() { return *headless; }

    std::unique_ptr<TestPlug> plug;
    IGraphics* graphics = nullptr;                // owned by plug
    platform::HeadlessWindow* headless = nullptr; // owned by graphics
};
} // namespace graphics_test
