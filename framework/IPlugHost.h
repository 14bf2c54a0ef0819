#pragma once
// What a plug-in asks of its host, whatever the format: each binding (framework/vst2/ and the
// ones to come) implements this for the host it talks to, and the plug-in base forwards to it.
// Without a host (a plug-in built alone, before a binding attaches) every call is a quiet no-op.

#include <string>

#include "framework/HostTimeInfo.h"
#include "midi/MidiMessage.h"

class IPlugHost
{
  public:
    virtual ~IPlugHost() = default;

    // [any thread, instance lock] A parameter took a new value the host did not set: the host
    // records it (automation) and updates its own display of it.
    virtual void Automate(int paramIdx, double normalized) = 0;
    // [UI thread] Around a gesture on the panel (a knob drag): the host groups the automation
    // in between into one edit.
    virtual void BeginEdit(int paramIdx) = 0;
    virtual void EndEdit(int paramIdx) = 0;
    // [any thread, instance lock] The programs, their names or the current one changed.
    virtual void ProgramsChanged() = 0;
    // [audio thread, instance lock] A message for the host's MIDI output, within the block
    // being processed; false when the host takes none.
    virtual bool SendMidi(const MidiMessage& msg) noexcept = 0;
    // [audio thread, instance lock] The transport at the start of the block (or slice) being
    // processed; the defaults of HostTimeInfo for whatever the host does not say.
    virtual void GetTime(HostTimeInfo& info) noexcept = 0;
    // [UI thread] The editor wants a new size in pixels; false when the host refuses.
    virtual bool ResizeEditor(int width, int height) = 0;
    // [any thread] Lower-cased host vendor text, asked once (a few hosts need their state in
    // a form of their own).
    virtual const std::string& Vendor() = 0;
};
