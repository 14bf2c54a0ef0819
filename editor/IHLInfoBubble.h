#pragma once
// The information bubble in the panel's lower right corner: four lines describing the input of
// the modulation selector the mouse is over and the source chosen in it. It keeps showing the
// last selector until the mouse moves over another one.

#include <array>
#include <memory>
#include <vector>

#include "framework/graphics/IControl.h"

class IGraphics;

// What the bubble says: one row per selector it describes, and the names and output lines of
// the sources and triggers those selectors choose from. The instrument fills it in.
struct InfoBubbleTexts
{
    struct Destination
    {
        int paramIdx;
        const char* title; // the destination's name
        const char* input; // "Input: ..."
        bool trigger;      // chooses among triggers, not sources
    };
    struct Source
    {
        const char* selectorName;
        const char* output; // "Output: ..."
    };
    // A trigger that is inactive while a parameter is 0 (a clock whose division is "off").
    struct Gate
    {
        int triggerIndex;
        int paramIdx;
    };

    std::vector<Destination> destinations;
    std::vector<Source> sources;
    std::vector<Source> triggers;
    // One selector reads a different source at one index ("S/H In": noise for the S&H).
    int replacedParam = -1;
    int replacedIndex = -1;
    Source replacement{"", ""};
    std::vector<Gate> gates;
    const char* inactiveOutput = "Output: inactive";
};

class IHLInfoBubble : public IControl
{
  public:
    static constexpr int kId = -105;
    static constexpr int kLines = 4;
    static constexpr int kLeft = 888;
    static constexpr int kTop = 371;
    static constexpr int kRight = 1048;

    // bottom: the panel's bottom edge.
    IHLInfoBubble(IPlugBase* plug, InfoBubbleTexts texts, int bottom);
    ~IHLInfoBubble() override;

    // Appends the four lines and then the bubble to the editor (which owns them from then on).
    void Attach(IGraphics* graphics);
    // Describes the selector bound to paramIdx, from its current value.
    void ShowInfo(int paramIdx);
    bool Draw(IGraphics* graphics) override;

    // Title, input, source, output.
    const ITextControl* Line(int i) const { return mLines[static_cast<size_t>(i)]; }

  private:
    InfoBubbleTexts mTexts;
    std::array<ITextControl*, kLines> mLines{};
    // The lines until the editor takes them.
    std::vector<std::unique_ptr<ITextControl>> mUnattached;
};
