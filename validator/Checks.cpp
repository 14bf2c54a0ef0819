/*
 * Holds the fixed table of checks and looks them up by name. The table is a function-local static,
 * built once on first call. C++11 makes that initialisation thread-safe, so allChecks and
 * findCheck may be called from any thread. The table's order is the order a run takes the checks,
 * and each entry's level decides whether a run at a given strictness includes it. The parts field
 * defaults to 1 for every entry except audio-processing and absurd-sample-rates, which take their
 * part counts from CheckBodies.h.
 */
#include "validator/Checks.h"

#include "validator/CheckBodies.h"

namespace vantrel::host::validator
{

const std::vector<Check>& allChecks()
{
    // Levels follow the usual validator scale: 1-2 loading and identity, 3-5 what every host
    // does (programs, audio, state), 6-7 hostile input and threads; 8 and up widen the runs.
    static const std::vector<Check> checks = {
        {"open-close", 1, "open and close cold and warm, many instances at once, in a loop",
         checkOpenClose},
        {"plugin-info", 2,
         "identity, parameter names, labels, display texts, text to value round trips",
         checkPluginInfo},
        {"programs", 3, "program names, random program changes, state restored afterwards",
         checkPrograms},
        {"editor", 3, "open and close the editor twice when the plug-in has one", checkEditor},
        {"audio-processing", 4,
         "every sample rate and block size with notes and input noise: no NaN, infinity or "
         "subnormal",
         checkAudioProcessing, kAudioProcessingParts},
        {"release-silence", 5, "silence after every note is released", checkReleaseSilence},
        {"state", 5,
         "save, randomise, restore: parameters equal, chunks byte-identical, also in a fresh "
         "instance",
         checkState},
        {"allocations", 5,
         "no allocation while processing or taking MIDI; lock acquisitions per call",
         checkAllocations},
        {"sample-rate-change", 5, "sample rate and block size changes while notes sound",
         checkSampleRateChange},
        {"suspend-resume", 5, "suspend and resume while notes sound", checkSuspendResume},
        {"automation", 5, "random parameter changes every 32 samples while notes play",
         checkAutomation},
        {"parameter-fuzz", 6, "random normalised values, the ends and values just outside",
         checkParameterFuzz},
        {"bad-chunks", 6, "truncated, corrupted and foreign chunks are refused or survived",
         checkBadChunks},
        {"absurd-sample-rates", 6,
         "infinite, NaN, zero, negative and huge sample rates: survived, finite audio after",
         checkAbsurdSampleRates, kAbsurdSampleRateParts},
        {"non-finite-input", 6,
         "one block of NaN or infinite input: the output is finite again soon after",
         checkNonFiniteInput},
        {"refused-chunks", 6,
         "a damaged chunk the plug-in refuses leaves parameters, program and names as they were",
         checkRefusedChunks},
        {"editor-names", 6,
         "the editor opened with long and unusual program names (255 bytes, wide, right-to-left, "
         "emoji, control characters, broken UTF-8) and clicked once at every spot; menus and "
         "dialogs that open end when the host's window goes",
         checkEditorNames},
        {"event-flood", 6,
         "thousands of events in one call, latest first: bounded time, no allocation",
         checkEventFlood},
        {"editor-threads", 7,
         "the editor opened, idled and closed while a second thread processes audio, with "
         "automation while it is open",
         checkEditorThreads},
        {"thread-safety", 7,
         "a second thread sets parameters and reads display texts during processing",
         checkThreadSafety},
    };
    // The reference and any Check pointer taken from it stay valid for the rest of the program,
    // since the static vector is never changed after construction.
    return checks;
}

const Check* findCheck(const std::string& name)
{
    // Linear scan in table order: with about twenty entries this costs nothing, and if two entries
    // ever shared a name the earlier one would always win.
    for (const Check& check : allChecks())
    {
        // std::string against const char* compares contents, not pointers, so a name read from the
        // command line matches.
        if (name == check.name)
        {
            return &check;
        }
    }
    // An unknown or empty name gives nullptr; callers must check before using the result.
    return nullptr;
}

} // namespace vantrel::host::validator
