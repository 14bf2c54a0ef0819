// The standalone program as a user runs it: build/vantrel --no-editor against a private dummy
// JACK server, played by jack_midiseq and recorded by jack_rec; its state across quits and
// restarts; the signals; a missing or vanishing server; the command line's mistakes.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "jack/JackTestServer.h"
#include "support/ByteReaders.h"
#include "support/Signal.h"

namespace
{
using jack_test::ChildProcess;
using jack_test::Clock;
using jack_test::DummyJackServer;
using jack_test::ExitStatus;
using jack_test::ScratchFolder;
using namespace std::chrono_literals;

// The client name every test gives the program (each test has a server of its own).
const std::string kClient = "VantrelTest";
// What the issue promises: quitting takes under a second, a missing server is told within five.
constexpr auto kQuitDeadline = 1s;
constexpr auto kNoServerDeadline = 5s;
// Generous room for a loaded test machine to start the program and its ports.
constexpr auto kStartDeadline = 20s;

bytes::Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes::Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const bytes::Bytes& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

// A bank file as the state keeps it, read by hand from its published layout: the current
// program (format version 2) and the first program's name inside the chunk.
struct KeptState
{
    bool readable = false;
    int currentProgram = -1;
    std::string firstName;
};

// Bank files: "CcnK", size, "FBCh", version, id, plug-in version, programs, current program,
// reserved bytes up to 156, chunk length, then the chunk at 160. The chunk opens with an
// 8-byte header; each program then starts with its name as a 32-bit length and the bytes.
constexpr size_t kCurrentProgramAt = 28;
constexpr size_t kChunkAt = 160;
constexpr size_t kFirstNameAt = kChunkAt + 8;

KeptState readState(const std::string& path)
{
    KeptState state;
    const bytes::Bytes data = readBytes(path);
    if (data.size() < kFirstNameAt + 4 || bytes::BE32(data, 0) != 0x43636E4B ||
        bytes::BE32(data, 8) != 0x46424368)
    {
        return state;
    }
    state.currentProgram = static_cast<int>(bytes::BE32(data, kCurrentProgramAt));
    const int32_t length = bytes::LE32(data, kFirstNameAt);
    if (length < 0 || kFirstNameAt + 4 + static_cast<size_t>(length) > data.size())
    {
        return state;
    }
    state.firstName.assign(data.begin() + static_cast<long>(kFirstNameAt + 4),
                           data.begin() + static_cast<long>(kFirstNameAt + 4 + length));
    state.readable = true;
    return state;
}

// The program, started with an argument vector, its settings in the test's scratch folder.
class StandaloneRun
{
  public:
    StandaloneRun(const ScratchFolder& scratch, std::map<std::string, std::string> environment,
                  std::vector<std::string> arguments, const std::string& label)
    {
        environment["XDG_CONFIG_HOME"] = scratch.path() + "/config";
        // No window: even a stray DISPLAY leaves the tests alone.
        environment.emplace("DISPLAY", "");
        arguments.insert(arguments.begin(), VANTREL_STANDALONE_PATH);
        mProcess =
            std::make_unique<ChildProcess>(arguments, environment, scratch.path() + "/" + label);
    }

    ChildProcess& process() { return *mProcess; }

    // Sends the signal and waits for the end; the status and how long it took.
    std::optional<ExitStatus> quitWith(int signal, Clock::duration& took)
    {
        const auto sent = Clock::now();
        mProcess->sendSignal(signal);
        auto status = mProcess->waitUntil(sent + 10s);
        took = Clock::now() - sent;
        return status;
    }

    std::string output() const { return mProcess->standardOutput() + mProcess->standardError(); }

  private:
    std::unique_ptr<ChildProcess> mProcess;
};

std::string statePath(const ScratchFolder& scratch)
{
    return scratch.path() + "/config/HarrowLaneMusic/vantrel-standalone.fxb";
}

std::vector<std::string> clientPorts(const std::string& client)
{
    return {client + ":midi_in", client + ":in_left", client + ":in_right", client + ":out_left",
            client + ":out_right"};
}

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

#define REQUIRE_SERVER(server)                                                                     \
    if (!(server).problem().empty())                                                               \
    {                                                                                              \
        FAIL() << (server).problem();                                                              \
    }

// Starts the program on the server and waits for its ports; fails the test otherwise.
#define START_ON(server, program)                                                                  \
    do                                                                                             \
    {                                                                                              \
        std::string missing;                                                                       \
        if (!(server).waitForPorts(clientPorts(kClient), kStartDeadline, missing))                 \
        {                                                                                          \
            FAIL() << "the program's ports never appeared (" << missing                            \
                   << "): " << (program).output();                                                 \
        }                                                                                          \
    } while (false)

// ---- playing ----

// The longest stretch of 10 ms blocks that sound, as [begin, end) in samples.
std::pair<size_t, size_t> longestNote(const std::vector<double>& signal, size_t block)
{
    std::pair<size_t, size_t> best{0, 0};
    size_t start = 0;
    bool inNote = false;
    for (size_t b = 0; b + block <= signal.size(); b += block)
    {
        const bool sounds = vtest::Rms(signal, b, b + block) > 1e-3;
        if (sounds && !inNote)
        {
            start = b;
        }
        if (!sounds && inNote && b - start > best.second - best.first)
        {
            best = {start, b};
        }
        inNote = sounds;
    }
    if (inNote && signal.size() - start > best.second - best.first)
    {
        best = {start, signal.size()};
    }
    return best;
}

TEST(StandaloneProgram, PlaysA4InTuneFromJackMidiSeqIntoJackRecAfterABufferSizeChange)
{
    ScratchFolder scratch;
    DummyJackServer server(scratch);
    REQUIRE_SERVER(server);
    StandaloneRun program(scratch, server.clientEnvironment(),
                          {"--no-editor", "--name", kClient, "--program", "Init"}, "vantrel");
    START_ON(server, program);

    // The server's buffer size changes under the running program, which follows it.
    std::string output;
    auto resized = server.runTool({jack_test::findProgram("jack_bufsize"), "256"}, output);
    ASSERT_TRUE(resized && resized->success()) << output;

    // A4 for 0.75 s of every second, from the start of each loop.
    ChildProcess sequencer({jack_test::findProgram("jack_midiseq"), "seq",
                            std::to_string(DummyJackServer::kSampleRate), "0", "69", "36000"},
                           server.clientEnvironment(), scratch.path() + "/seq");
    std::string missing;
    ASSERT_TRUE(server.waitForPorts({"seq:out"}, kStartDeadline, missing))
        << "jack_midiseq never showed its port: " << sequencer.standardError();
    auto connected = server.runTool(
        {jack_test::findProgram("jack_connect"), "seq:out", kClient + ":midi_in"}, output);
    ASSERT_TRUE(connected && connected->success()) << output;

    const std::string recording = scratch.path() + "/a4.wav";
    ChildProcess recorder({jack_test::findProgram("jack_rec"), "-f", recording, "-d", "2", "-b",
                           "32", kClient + ":out_left", kClient + ":out_right"},
                          server.clientEnvironment(), scratch.path() + "/rec");
    auto recorded = recorder.waitUntil(Clock::now() + 20s);
    ASSERT_TRUE(recorded.has_value()) << "jack_rec did not finish within 20 s";
    ASSERT_TRUE(recorded->success()) << recorded->describe() << ": " << recorder.standardError();

    Clock::duration took{};
    auto ended = program.quitWith(SIGINT, took);
    ASSERT_TRUE(ended.has_value()) << "still running 10 s after SIGINT";
    EXPECT_TRUE(ended->success()) << ended->describe() << ": " << program.output();

    SF_INFO info{};
    SNDFILE* file = sf_open(recording.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(info.channels, 2);
    ASSERT_EQ(info.samplerate, DummyJackServer::kSampleRate);
    std::vector<double> frames(static_cast<size_t>(info.frames) * 2);
    const sf_count_t read = sf_readf_double(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<double> left;
    std::vector<double> right;
    for (sf_count_t i = 0; i < read; ++i)
    {
        left.push_back(frames[static_cast<size_t>(2 * i)]);
        right.push_back(frames[static_cast<size_t>(2 * i + 1)]);
    }
    ASSERT_GE(left.size(), static_cast<size_t>(DummyJackServer::kSampleRate));
    ASSERT_TRUE(vtest::AllFinite(left) && vtest::AllFinite(right));

    // The steady middle of the longest note: a whole note of 0.75 s is in any two seconds.
    const auto [begin, end] = longestNote(left, DummyJackServer::kSampleRate / 100);
    ASSERT_GT(end - begin, static_cast<size_t>(DummyJackServer::kSampleRate) / 2)
        << "no note of half a second or more was recorded; longest " << (end - begin) << " samples";
    // The pitch of each tenth of a second, and their median: on a loaded machine the graph
    // may miss a cycle's deadline now and then, and the jump that leaves in the recording then
    // falls into one window, not into the note's pitch.
    const size_t margin = (end - begin) / 8;
    const size_t window = DummyJackServer::kSampleRate / 10;
    std::vector<double> pitches;
    for (size_t at = begin + margin; at + window <= end - margin; at += window)
    {
        pitches.push_back(
            vtest::MeasureFrequency(left, DummyJackServer::kSampleRate, at, at + window));
    }
    ASSERT_GE(pitches.size(), 3u);
    std::sort(pitches.begin(), pitches.end());
    const double hz = pitches[pitches.size() / 2];
    const double cents = 1200.0 * std::log2(hz / 440.0);
    RecordProperty("measured_hz", std::to_string(hz));
    EXPECT_NEAR(cents, 0.0, 1.0) << hz << " Hz";
    EXPECT_GT(vtest::Rms(right, begin + margin, end - margin), 1e-3);
    std::printf("A4 through JACK: %.3f Hz (%+.3f cents; windows %.3f to %.3f Hz), note of %zu "
                "samples\n",
                hz, cents, pitches.front(), pitches.back(), end - begin);
}

// ---- state, signals ----

TEST(StandaloneProgram, StateSurvivesQuitAndRestartAndSignalsQuitCleanlyWithinASecond)
{
    ScratchFolder scratch;
    DummyJackServer server(scratch);
    REQUIRE_SERVER(server);

    // A bank of its own: the factory bank with its first program renamed (same length, so
    // nothing else in the file moves).
    bytes::Bytes bank = readBytes(VANTREL_FACTORY_BANK);
    ASSERT_GT(bank.size(), kFirstNameAt + 4);
    const int32_t nameLength = bytes::LE32(bank, kFirstNameAt);
    ASSERT_GE(nameLength, 8);
    std::string renamed = "Kept Across Quits";
    renamed.resize(static_cast<size_t>(nameLength), '!');
    std::copy(renamed.begin(), renamed.end(), bank.begin() + static_cast<long>(kFirstNameAt + 4));
    const std::string bankPath = scratch.path() + "/own bank.fxb";
    writeBytes(bankPath, bank);

    struct Run
    {
        std::vector<std::string> arguments;
        int signal;
        int currentProgram; // as the state keeps it after the quit
    };
    const Run runs[] = {
        {{"--bank", bankPath, "--program", "21"}, SIGTERM, 21},
        {{}, SIGINT, 21},                     // bank and program come back
        {{"--program", renamed}, SIGTERM, 0}, // the kept bank's own name is found
        {{"--program", "Init"}, SIGHUP, 63},  // a closed terminal quits as cleanly
    };
    int number = 0;
    for (const Run& run : runs)
    {
        SCOPED_TRACE("run " + std::to_string(++number));
        std::vector<std::string> arguments{"--no-editor", "--name", kClient};
        arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
        StandaloneRun program(scratch, server.clientEnvironment(), arguments,
                              "run" + std::to_string(number));
        START_ON(server, program);
        Clock::duration took{};
        auto ended = program.quitWith(run.signal, took);
        ASSERT_TRUE(ended.has_value()) << "still running 10 s after signal " << run.signal;
        EXPECT_TRUE(ended->success()) << ended->describe() << ": " << program.output();
        EXPECT_LT(took, kQuitDeadline) << "quitting took " << milliseconds(took) << " ms";
        std::printf("run %d: signal %d, quit in %.1f ms\n", number, run.signal, milliseconds(took));
        const KeptState state = readState(statePath(scratch));
        ASSERT_TRUE(state.readable) << "no state kept at " << statePath(scratch);
        EXPECT_EQ(state.currentProgram, run.currentProgram);
        EXPECT_EQ(state.firstName, renamed);
        // The client is gone from the server: the next run takes the same name.
        std::string missing;
        const auto deadline = Clock::now() + 5s;
        bool gone = false;
        while (!gone && Clock::now() < deadline)
        {
            const auto ports = server.ports();
            gone = std::find(ports.begin(), ports.end(), kClient + ":midi_in") == ports.end();
        }
        ASSERT_TRUE(gone) << "the client's ports stayed after it quit";
    }

    // A damaged state is set aside, not overwritten, and the program starts from its bank.
    const bytes::Bytes garbage{'n', 'o', 't', ' ', 'a', ' ', 'b', 'a', 'n', 'k'};
    writeBytes(statePath(scratch), garbage);
    StandaloneRun program(scratch, server.clientEnvironment(), {"--no-editor", "--name", kClient},
                          "damaged");
    START_ON(server, program);
    Clock::duration took{};
    auto ended = program.quitWith(SIGTERM, took);
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(ended->success()) << program.output();
    EXPECT_NE(program.output().find("set aside"), std::string::npos) << program.output();
    EXPECT_EQ(readBytes(statePath(scratch) + ".damaged"), garbage);
    EXPECT_TRUE(readState(statePath(scratch)).readable);
}

TEST(StandaloneProgram, ConnectsToTheSystemOnlyWhenAsked)
{
    ScratchFolder scratch;
    DummyJackServer server(scratch);
    REQUIRE_SERVER(server);
    StandaloneRun connected(scratch, server.clientEnvironment(),
                            {"--no-editor", "--name", kClient, "--connect"}, "connected");
    START_ON(server, connected);
    StandaloneRun alone(scratch, server.clientEnvironment(), {"--no-editor", "--name", "Alone"},
                        "alone");
    std::string missing;
    ASSERT_TRUE(server.waitForPorts(clientPorts("Alone"), kStartDeadline, missing))
        << missing << ": " << alone.output();

    // jack_lsp -c: each port, then its connections indented below it.
    const std::vector<std::string> listing = server.ports(true);
    const auto connectionsOf = [&](const std::string& port)
    {
        std::vector<std::string> out;
        auto at = std::find(listing.begin(), listing.end(), port);
        for (++at; at != listing.end() && !at->empty() && (*at)[0] == ' '; ++at)
        {
            out.push_back(at->substr(at->find_first_not_of(' ')));
        }
        return out;
    };
    EXPECT_EQ(connectionsOf(kClient + ":out_left"), std::vector<std::string>{"system:playback_1"});
    EXPECT_EQ(connectionsOf(kClient + ":out_right"), std::vector<std::string>{"system:playback_2"});
    for (const std::string& port : clientPorts("Alone"))
    {
        EXPECT_TRUE(connectionsOf(port).empty()) << port;
    }
    Clock::duration took{};
    for (StandaloneRun* program : {&connected, &alone})
    {
        auto ended = program->quitWith(SIGTERM, took);
        ASSERT_TRUE(ended.has_value());
        EXPECT_TRUE(ended->success()) << program->output();
    }
}

// ---- no server, a lost server ----

TEST(StandaloneProgram, WithoutAServerSaysSoAndStartsNone)
{
    ScratchFolder scratch;
    const std::string absent = "vantrel-absent-" + std::to_string(getpid());
    // No JACK_NO_START_SERVER here: the program itself must not start one.
    StandaloneRun program(scratch, {{"JACK_DEFAULT_SERVER", absent}}, {"--no-editor"}, "noserver");
    const auto started = Clock::now();
    auto ended = program.process().waitUntil(started + 10s);
    const auto took = Clock::now() - started;
    ASSERT_TRUE(ended.has_value()) << "still running after 10 s";
    EXPECT_TRUE(ended->exited && ended->code != 0) << ended->describe();
    EXPECT_LT(took, kNoServerDeadline) << milliseconds(took) << " ms";
    const std::string said = program.output();
    for (const char* words :
         {"no JACK server is running", "never starts one", "jackd", "PipeWire", "pw-jack"})
    {
        EXPECT_NE(said.find(words), std::string::npos) << words << " missing from: " << said;
    }
    // libjack's own complaints are not passed on.
    EXPECT_EQ(said.find("Cannot connect to server"), std::string::npos) << said;
    std::printf("no server: told in %.1f ms\n", milliseconds(took));

    // And indeed no server of that name runs now.
    ChildProcess lsp({jack_test::findProgram("jack_lsp")},
                     {{"JACK_DEFAULT_SERVER", absent}, {"JACK_NO_START_SERVER", "1"}},
                     scratch.path() + "/lsp");
    auto listed = lsp.waitUntil(Clock::now() + 10s);
    ASSERT_TRUE(listed.has_value());
    EXPECT_FALSE(listed->success()) << "a server named " << absent << " answers";
}

TEST(StandaloneProgram, LosingTheServerIsToldAndTheStateKept)
{
    ScratchFolder scratch;
    auto server = std::make_unique<DummyJackServer>(scratch);
    REQUIRE_SERVER(*server);
    StandaloneRun program(scratch, server->clientEnvironment(),
                          {"--no-editor", "--name", kClient, "--program", "7"}, "lost");
    START_ON(*server, program);
    server.reset(); // the server stops
    auto ended = program.process().waitUntil(Clock::now() + 10s);
    ASSERT_TRUE(ended.has_value()) << "still running 10 s after the server stopped";
    EXPECT_TRUE(ended->exited && ended->code != 0) << ended->describe();
    EXPECT_NE(program.output().find("JACK server stopped"), std::string::npos) << program.output();
    const KeptState state = readState(statePath(scratch));
    ASSERT_TRUE(state.readable);
    EXPECT_EQ(state.currentProgram, 7);
}

TEST(StandaloneProgram, WithoutADisplayTheWindowlessWayIsNamed)
{
    ScratchFolder scratch;
    DummyJackServer server(scratch);
    REQUIRE_SERVER(server);
    StandaloneRun program(scratch, server.clientEnvironment(), {"--name", kClient}, "nodisplay");
    auto ended = program.process().waitUntil(Clock::now() + 10s);
    ASSERT_TRUE(ended.has_value()) << "still running after 10 s";
    EXPECT_TRUE(ended->exited && ended->code == 1) << ended->describe();
    EXPECT_NE(program.output().find("cannot open the window"), std::string::npos)
        << program.output();
    EXPECT_NE(program.output().find("--no-editor"), std::string::npos) << program.output();
    // No sound was started: the client left no ports behind.
    const auto ports = server.ports();
    EXPECT_EQ(std::find(ports.begin(), ports.end(), kClient + ":out_left"), ports.end());
}

// ---- the command line ----

TEST(StandaloneProgram, CommandLineMistakesAreToldBeforeAnythingStarts)
{
    ScratchFolder scratch;
    const std::string damaged = scratch.path() + "/damaged.fxb";
    writeBytes(damaged, bytes::Bytes(300, 0x5A));
    // No server: a mistake must be told before the program looks for one.
    const std::map<std::string, std::string> noServer{
        {"JACK_DEFAULT_SERVER", "vantrel-absent-" + std::to_string(getpid())},
        {"JACK_NO_START_SERVER", "1"}};
    struct Case
    {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"--help"}, 0, "--program N|NAME"},
        {{"--frobnicate"}, 2, "unknown option \"--frobnicate\""},
        {{"--name"}, 2, "--name needs a value"},
        {{"--name", "a:b"}, 2, "no ':'"},
        {{"--program", "64"}, 2, "numbered 0 to 63"},
        {{"--program", "No Such Program"}, 2, "no program of the bank has that name"},
        {{"--bank", scratch.path() + "/missing.fxb"}, 2, "no such file"},
        {{"--bank", damaged}, 2, "not a bank file of Vantrel"},
        {{"--bank", damaged, "--program", "0"}, 2, "not a bank file of Vantrel"},
    };
    int number = 0;
    for (const Case& c : cases)
    {
        std::vector<std::string> arguments{"--no-editor"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        StandaloneRun program(scratch, noServer, arguments, "case" + std::to_string(++number));
        auto ended = program.process().waitUntil(Clock::now() + 10s);
        ASSERT_TRUE(ended.has_value()) << c.arguments.front() << ": still running after 10 s";
        EXPECT_TRUE(ended->exited) << ended->describe();
        EXPECT_EQ(ended->code, c.status) << c.arguments.front() << ": " << program.output();
        EXPECT_NE(program.output().find(c.says), std::string::npos)
            << c.arguments.front() << ": " << program.output();
        EXPECT_EQ(program.output().find("JACK server is running"), std::string::npos)
            << program.output();
        EXPECT_FALSE(std::filesystem::exists(statePath(scratch))) << c.arguments.front();
    }
}
} // namespace
