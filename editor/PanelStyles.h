#pragma once
// The panel's text styles, shared by the product's controls and the panel layout.

#include "framework/graphics/IGraphicsStructs.h"

namespace panel_style
{
// Program number and name.
inline IText ProgramDisplay()
{
    return IText("Arial", 15, IColor(160, 255, 255, 255), IText::Align::Center);
}
// The version label under the program display.
inline IText VersionLabel()
{
    return IText("Verdana", 12, IColor(128, 255, 255, 255), IText::Align::Near);
}
// The value printed beside a tuning knob.
inline IText KnobValue()
{
    return IText("Verdana", 12, IColor(64, 255, 160, 0), IText::Align::Center);
}
// Source, trigger and tempo selectors (dark text on the lit plug or button).
inline IColor SelectorColor()
{
    return IColor(255, 0, 0, 0);
}
// Controller selectors (light text on the unlit button).
inline IColor ControllerSelectorColor()
{
    return IColor(160, 255, 255, 255);
}
inline IText Selector(const IColor& color)
{
    return IText("Tahoma", 11, color, IText::Align::Center);
}
// The information bubble's lines.
inline IText Info()
{
    return IText("Arial", 12, IColor(128, 255, 255, 255), IText::Align::Near);
}
} // namespace panel_style
