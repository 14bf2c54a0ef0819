/*
 * Gives the panel's message boxes one shared wording and shape: AskYesNo answers false and
 * ShowError does nothing when there is no window, and FormatMessage builds a message text before
 * it is shown.
 */
#include "editor/EditorMessages.h"

#include "framework/Utf8Text.h"
#include "framework/graphics/IGraphics.h"

namespace editor
{
const char* const kErrorTitle = "Error";
const char* const kCannotLoadFile = "Cannot load file!";
const char* const kCannotSaveFile = "Cannot save file!";

bool AskYesNo(IGraphics* gui, const std::string& title, const std::string& text)
{
    if (!gui)
    {
        return false;
    }
    return gui->ShowMessageBox(text, title, platform::MessageButtons::YesNo,
                               platform::MessageIcon::None) == platform::MessageAnswer::Yes;
}

void ShowError(IGraphics* gui, const std::string& title, const std::string& text)
{
    if (gui)
    {
        gui->ShowMessageBox(text, title, platform::MessageButtons::Ok,
                            platform::MessageIcon::Error);
    }
}

std::string FormatMessage(const std::string& format, const std::string& argument)
{
    // The argument is inserted as it is: a "%" in a path is text, never a further format.
    std::string text = format;
    // Only the first %s is replaced; for example "Load %s?" with "pad.fxp" gives "Load pad.fxp?".
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
    {
        text.replace(at, 2, argument);
    }
    return Utf8Prefix(text, kMessageRoom);
}
} // namespace editor
