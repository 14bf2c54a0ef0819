// `validate`: runs a battery of checks on any VST 2.4 plug-in, each in a child process of its
// own, and reports every failure with the seed that replays it.
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/OptionTable.h"
#include "platform/Isolation.h"
#include "validator/Checks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace vantrel::host
{

namespace
{
using namespace validator;

// The help text `OptionTable` shows for this command.
const char* const kAbout =
    "usage: vantrel-render validate [PLUGIN] [OPTIONS]\n"
    "\n"
    "Checks that a VST 2.4 plug-in behaves as hosts expect: loading, identity and texts,\n"
    "programs, audio at every common rate and block size, release, state and chunks,\n"
    "allocations and locks while processing, restarts, automation, fuzzed parameters, bad\n"
    "chunks and a second thread. Each check runs in a child process of its own, so a crash\n"
    "is reported with its signal. PLUGIN defaults to ~/.vst/vantrel.so.\n";
// Passed to the table as extra text after the options.
const char* const kMore =
    "\n"
    "What counts as silence after release: every output below -120 dBFS within 30 seconds of\n"
    "the last note-off. A program that sounds with no note held (a drone) is noted, not\n"
    "failed; a tail still falling after 30 seconds is noted as a long release; one that does\n"
    "not fall is a hanging note and fails.\n"
    "\n"
    "Exit status: 0 when every check passed (skipped checks and notes do not count),\n"
    "1 when any failed, 2 on wrong usage.\n";

// The per-part limit given to runIsolated unless --timeout sets another.
constexpr double kDefaultTimeoutSeconds = 600.0;
// Different lines of a plug-in's own printing quoted per check.
constexpr size_t kQuotedLines = 3;
// One day: the largest --timeout accepted.
constexpr int64_t kMaxTimeoutSeconds = 86400;

// Flushed at once so that each line appears before the next check, which may run for minutes,
// starts.
void printLine(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void listChecks()
{
    for (const Check& check : allChecks())
    {
        char prefix[64];
        // Name padded to 20 columns and level right-aligned in two, so the summaries line up.
        std::snprintf(prefix, sizeof prefix, "%-20s %2d  ", check.name, check.strictness);
        printLine(prefix + std::string(check.summary));
    }
}

std::string seconds(double value)
{
    return formatFixed(value, 2) + " s";
}
} // namespace

int runValidate(const std::vector<std::string>& arguments)
{
    std::string path;
    int64_t strictness = kDefaultStrictness;
    double timeout = kDefaultTimeoutSeconds;
    bool seedGiven = false;
    uint64_t seed = 0;
    bool list = false;
    std::vector<const Check*> chosen;
    const OptionTable table(
        "validate", kAbout,
        {{
            {"--strictness", "N",
             "run every check of level 1 to N (1 to 10, default 5); from 8 on the\n"
             "checks also run their longer variants",
             wholeNumber(strictness, kMinStrictness, kMaxStrictness)},
            {"--check", "NAME", "run only this check, whatever its level; repeatable",
             readWith(
                 [&chosen](const std::string& name, std::string& error)
                 {
                     // An unknown name makes the option fail with a message that points to --list.
                     const Check* check = findCheck(name);
                     if (check == nullptr)
                     {
                         error = "no check named '" + name +
                                 "' ('vantrel-render validate --list' names them)";
                         return false;
                     }
                     // Each --check appends, and nothing removes duplicates, so a check named
                     // twice runs twice.
                     chosen.push_back(check);
                     return true;
                 })},
            {"--seed", "N",
             "seed of the random choices (default: a new one); every failure\n"
             "prints it, and the same seed replays the same run",
             wholeNumber(
                 [&](int64_t number)
                 {
                     seed = static_cast<uint64_t>(number);
                     seedGiven = true;
                 },
                 0, kNoUpperBound)},
            {"--timeout", "S", "seconds one check may take before it is stopped (default 600)",
             wholeNumber([&timeout](int64_t number) { timeout = static_cast<double>(number); }, 1,
                         kMaxTimeoutSeconds, "a whole number of seconds")},
            {"--list", nullptr, "list the checks with their levels and stop", flag(list)},
        }},
        [&path](const std::string& argument, std::string& error)
        {
            // A second plain argument is refused, since only one plug-in is validated per run.
            if (!path.empty())
            {
                error = "more than one plug-in named ('" + path + "', '" + argument + "')";
                return false;
            }
            path = argument;
            return true;
        },
        kMore);
    // A value here means reading ended the run (help shown or bad usage), and that value is the
    // exit status.
    if (const std::optional<int> status = table.read(arguments))
    {
        return *status;
    }
    // --list prints and stops, whatever else was given.
    if (list)
    {
        listChecks();
        return kExitOk;
    }
    if (path.empty())
    {
        path = defaultPluginPath();
    }
    if (!seedGiven)
    {
        // Kept to 53 bits so that every tool that reads the number back keeps it exact.
        seed = std::random_device{}() * 0x100000ull + std::random_device{}() % 0x100000u;
        // The mask keeps the seed below 2^53.
        seed &= (1ull << 53) - 1;
    }
    // Checks named with --check run whatever their level; otherwise every check up to the
    // strictness runs. The strictness still reaches each check's context.
    if (chosen.empty())
    {
        for (const Check& check : allChecks())
        {
            if (check.strictness <= strictness)
            {
                chosen.push_back(&check);
            }
        }
    }

    const std::string seedText = std::to_string(seed);
    printLine("validating " + path + " at strictness " + std::to_string(strictness) + ", seed " +
              seedText + (isolationInChildProcess() ? "" : " (checks run in this process)"));
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    for (const Check* check : chosen)
    {
        const std::string name = check->name;
        const auto started = std::chrono::steady_clock::now();
        std::vector<std::string> details;
        int failures = 0;
        bool wasSkipped = false;
        size_t printedLines = 0;
        std::vector<std::string> firstPrinted;
        // Built once per check; it names the exact path, check, seed and strictness, so pasting it
        // reruns just this check the same way.
        const std::string replay = " [seed " + seedText + "; replay: vantrel-render validate '" +
                                   path + "' --check " + name + " --seed " + seedText +
                                   " --strictness " + std::to_string(strictness) + "]";
        // A check may be split into parts. Each part runs isolated with the same seed and its own
        // part index, so a crash in one part does not hide the others.
        for (int part = 0; part < check->parts; ++part)
        {
            const IsolatedOutcome outcome = runIsolated(
                [&](const MessageSink& sink)
                {
                    CheckContext context(path, static_cast<int>(strictness), seed, name, sink,
                                         part);
                    check->run(context);
                },
                timeout);
            for (const Message& message : outcome.messages)
            {
                switch (message.kind)
                {
                // Only failures count toward the verdict; notes are shown but never fail a check.
                case MessageKind::Failure:
                    ++failures;
                    details.push_back("  FAIL " + name + ": " + message.text + replay);
                    break;
                case MessageKind::Note:
                    details.push_back("  note " + name + ": " + message.text);
                    break;
                case MessageKind::Skip:
                    wasSkipped = true;
                    details.push_back("  skip " + name + ": " + message.text);
                    break;
                // Stage messages are not shown. `outcome.lastStage` is used only to say where an
                // abnormal end happened.
                case MessageKind::Stage:
                    break;
                }
            }
            // A part that did not finish (a crash or the timeout) counts as one more failure, even
            // if it sent no failure message.
            if (!outcome.finished)
            {
                ++failures;
                // A plug-in's last words (an assertion, a sanitizer report) usually say why.
                const std::string lastWords =
                    outcome.lastPrinted.empty() ? "" : "; it last printed: " + outcome.lastPrinted;
                details.push_back("  FAIL " + name + ": " + outcome.abnormalEnd +
                                  (outcome.lastStage.empty() ? "" : " while " + outcome.lastStage) +
                                  lastWords + replay);
            }
            // Line counts add up over all parts. The quoted lines are the first three different
            // ones across the parts, in order of arrival.
            printedLines += outcome.printedLines;
            for (const std::string& line : outcome.firstPrinted)
            {
                if (firstPrinted.size() < kQuotedLines &&
                    std::find(firstPrinted.begin(), firstPrinted.end(), line) == firstPrinted.end())
                {
                    firstPrinted.push_back(line);
                }
            }
        }
        // This note comes after all the part messages, so it is printed last among the check's
        // details.
        if (printedLines > 0)
        {
            std::string quoted;
            for (const std::string& line : firstPrinted)
            {
                quoted += (quoted.empty() ? "'" : ", '") + line + "'";
            }
            details.push_back("  note " + name + ": the plug-in printed " +
                              std::to_string(printedLines) + " lines, among them " + quoted);
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        // A failure outranks a skip; a check that both skipped and failed counts as failed.
        const char* verdict = failures > 0 ? "FAIL" : (wasSkipped ? "skip" : "ok");
        char head[96];
        std::snprintf(head, sizeof head, "%-20s %-4s  ", name.c_str(), verdict);
        printLine(head + seconds(elapsed));
        for (const std::string& line : details)
        {
            printLine(line);
        }
        if (failures > 0)
        {
            ++failed;
        }
        else if (wasSkipped)
        {
            ++skipped;
        }
        else
        {
            ++passed;
        }
    }
    printLine(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed, " +
              std::to_string(skipped) + " skipped (seed " + seedText + ")");
    // Skips and notes never change the exit status; only failed checks give 1.
    return failed > 0 ? kExitFailure : kExitOk;
}

} // namespace vantrel::host
