// Program (.fxp) and bank (.fxb) files handed to a loaded plug-in the way a host does: read
// strictly through the one codec of the file forms (every declared length present), applied
// as chunks through effSetChunk or as parameter lists through setParameter, and the plug-in's
// state written back as a host saves it.
#pragma once

#include "vst2/PresetFile.h"

#include <cstdint>
#include <string>

namespace vantrel::host
{

class PluginHost;

using vst2::PresetFile;
using vst2::PresetKind;
using vst2::PresetProgram;

// [main thread] Reads a file that must be a program (`bank` false) or a bank file; false
// with a message naming the file.
bool readPresetFile(const std::string& path, bool bank, PresetFile& file, std::string& error);

// [main thread] Hands the file's state to the plug-in; false with a message when the file is
// for another plug-in, does not fit it, or the plug-in refuses it. `path` names the file in
// messages.
bool applyPresetFile(PluginHost& host, const PresetFile& file, const std::string& path,
                     std::string& error);

// [main thread] Writes the plug-in's state as a host saves it: the bank (`bank`) or the current
// program, as a chunk file ("FBCh"/"FPCh"); the file appears whole or not at all. False with
// a message when the plug-in keeps no chunks or the file cannot be written.
bool writePresetFile(PluginHost& host, bool bank, const std::string& path, std::string& error);

} // namespace vantrel::host
