#pragma once
// The JACK transport as the plug-in's host time. JACK counts bars and beats from 1 and its
// beat is the time signature's note value (an eighth in 6/8); the plug-in counts quarter notes
// from 0. Without a timebase master there is no musical position, and the plug-in hears what a
// host that reports nothing would say: the default tempo, stopped, so its tempo clock stands.

#include "framework/HostTimeInfo.h"
#include "platform/jack/JackClient.h"

namespace standalone
{
// [audio thread] Allocates nothing.
HostTimeInfo hostTimeFrom(const platform::jack::TransportPosition& position) noexcept;
} // namespace standalone
