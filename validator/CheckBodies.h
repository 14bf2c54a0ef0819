// The bodies of the checks, one function each, registered in Checks.cpp.
#pragma once

#include "validator/CheckContext.h"
#include "validator/Checks.h"

namespace vantrel::host::validator
{

void checkOpenClose(CheckContext& context);
void checkPluginInfo(CheckContext& context);
void checkPrograms(CheckContext& context);
void checkEditor(CheckContext& context);
void checkEditorThreads(CheckContext& context);
void checkEditorNames(CheckContext& context);
// One part per block pattern: the seven fixed sizes and the varying one.
constexpr int kAudioProcessingParts = 8;
void checkAudioProcessing(CheckContext& context);
void checkReleaseSilence(CheckContext& context);
void checkState(CheckContext& context);
void checkAllocations(CheckContext& context);
void checkSampleRateChange(CheckContext& context);
void checkSuspendResume(CheckContext& context);
void checkAutomation(CheckContext& context);
void checkParameterFuzz(CheckContext& context);
void checkBadChunks(CheckContext& context);
void checkThreadSafety(CheckContext& context);
// One part per rate, so a crash at one does not hide what the others do.
constexpr int kAbsurdSampleRateParts = 7;
void checkAbsurdSampleRates(CheckContext& context);
void checkNonFiniteInput(CheckContext& context);
void checkRefusedChunks(CheckContext& context);
void checkEventFlood(CheckContext& context);

// Report helpers shared by the bodies: at most this many failures of one kind are spelled
// out, the rest are counted.
constexpr int kDetailedFailures = 8;

} // namespace vantrel::host::validator
