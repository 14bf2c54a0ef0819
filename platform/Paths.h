#pragma once
// Where things live on this machine: the library's own folder, the per-user settings folder,
// the documents folder. Folders are returned with a trailing separator.

#include <string>

namespace platform
{
// The separator of this system's paths.
char PathSeparator();
// Folder of the library (or program) that holds this code.
std::string LibraryFolder();
// Per-user folder for application settings (Linux: XDG config home; Windows: local
// application data).
std::string UserSettingsFolder();
// The user's documents folder (Linux: XDG documents folder, else home).
std::string DocumentsFolder();
bool PathExists(const std::string& path);
// Creates the folder and any missing folders above it; true when it exists afterwards.
bool CreateFolder(const std::string& path);
// Creates an empty file if none exists; true when it exists afterwards.
bool CreateEmptyFile(const std::string& path);
} // namespace platform
