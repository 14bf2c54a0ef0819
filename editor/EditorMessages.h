#pragma once
// The message boxes the panel's menus show, in one place so every command words and shapes them
// alike: questions as Yes/No boxes without an icon, failures as OK boxes with the error icon.

#include <cstddef>
#include <string>

class IGraphics;

namespace editor
{
// A formatted message is cut to this many bytes (on a character boundary).
constexpr std::size_t kMessageRoom = 1023;

extern const char* const kErrorTitle;     // "Error"
extern const char* const kCannotLoadFile; // "Cannot load file!"
extern const char* const kCannotSaveFile; // "Cannot save file!"

// [UI thread] True when the user answered Yes. No window: false, nothing is done.
bool AskYesNo(IGraphics* gui, const std::string& title, const std::string& text);
// [UI thread] An OK box with the error icon.
void ShowError(IGraphics* gui, const std::string& title, const std::string& text);
// The text with "%s" (its first occurrence) replaced by argument, cut to kMessageRoom bytes.
std::string FormatMessage(const std::string& format, const std::string& argument);
} // namespace editor
