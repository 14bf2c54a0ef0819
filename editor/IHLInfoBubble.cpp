/*
 * Shows four text lines describing a modulation selector. The constructor creates the lines and
 * keeps them in mUnattached until Attach hands each to the editor and then attaches the bubble
 * itself. ShowInfo sets their texts from the InfoBubbleTexts tables and the selector's current
 * value, and Draw paints only the lines that have text.
 */
#include "editor/IHLInfoBubble.h"

#include "editor/PanelStyles.h"
#include "framework/IPlugBase.h"
#include "framework/graphics/IGraphics.h"

namespace
{
// Each line is kLineHeight pixels high from its top, so the first spans 372 to 384.
constexpr int kLineTops[IHLInfoBubble::kLines] = {372, 383, 412, 423};
constexpr int kLineHeight = 12;
} // namespace

IHLInfoBubble::IHLInfoBubble(IPlugBase* plug, InfoBubbleTexts texts, int bottom)
    : IControl(plug, IRECT(kLeft, kTop, kRight, bottom), kId), mTexts(std::move(texts))
{
    for (int i = 0; i < kLines; ++i)
    {
        auto line = std::make_unique<ITextControl>(
            plug, IRECT(kLeft, kLineTops[i], kRight, kLineTops[i] + kLineHeight),
            panel_style::Info(), "");
        // The raw pointer stays usable after Attach, because the editor takes over the same
        // object.
        mLines[static_cast<size_t>(i)] = line.get();
        mUnattached.push_back(std::move(line));
    }
}

IHLInfoBubble::~IHLInfoBubble() = default;

void IHLInfoBubble::Attach(IGraphics* graphics)
{
    for (auto& line : mUnattached)
    {
        // release gives up the unique_ptr's ownership, leaving the editor's as the only one;
        // clearing afterwards drops the now-null pointers.
        graphics->AttachControl(line.release());
    }
    mUnattached.clear();
    graphics->AttachControl(this);
}

void IHLInfoBubble::ShowInfo(int paramIdx)
{
    const InfoBubbleTexts::Destination* row = nullptr;
    for (const auto& destination : mTexts.destinations)
    {
        if (destination.paramIdx == paramIdx)
        {
            row = &destination;
            break;
        }
    }
    if (!row)
    {
        // Not a described selector: only the title changes, to the first row's name.
        if (!mTexts.destinations.empty())
        {
            mLines[0]->SetTextFromPlug(mTexts.destinations.front().title);
        }
        SetDirty();
        return;
    }
    mLines[0]->SetTextFromPlug(row->title);
    mLines[1]->SetTextFromPlug(row->input);

    const IParam* param = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
    // Without a plug or parameter the value is taken as 0.
    const int d = param ? param->Int() : 0;
    const auto& list = row->trigger ? mTexts.triggers : mTexts.sources;
    const char* name = "";
    const char* output = "";
    // A value outside the chosen list leaves the source and output lines empty.
    if (d >= 0 && d < static_cast<int>(list.size()))
    {
        name = list[static_cast<size_t>(d)].selectorName;
        output = list[static_cast<size_t>(d)].output;
    }
    if (!row->trigger && paramIdx == mTexts.replacedParam && d == mTexts.replacedIndex)
    {
        name = mTexts.replacement.selectorName;
        output = mTexts.replacement.output;
    }
    if (row->trigger)
    {
        for (const auto& gate : mTexts.gates)
        {
            const IParam* gateParam = mPlug ? mPlug->GetParam(gate.paramIdx) : nullptr;
            // Any gate naming the chosen trigger whose parameter reads 0 marks the output
            // inactive.
            if (gate.triggerIndex == d && gateParam && gateParam->Int() == 0)
            {
                output = mTexts.inactiveOutput;
            }
        }
    }
    mLines[2]->SetTextFromPlug(name);
    mLines[3]->SetTextFromPlug(output);
    SetDirty();
}

bool IHLInfoBubble::Draw(IGraphics* graphics)
{
    // No background of its own: the panel under it is repainted before the lines.
    for (ITextControl* line : mLines)
    {
        if (!line->GetTextString().empty())
        {
            line->Draw(graphics);
        }
    }
    return true;
}
