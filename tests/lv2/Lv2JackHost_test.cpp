// A real LV2 host: jalv runs the installed-style bundle on a private JACK server with the dummy
// driver, a JACK sequencer plays a note loop into it, and a JACK recorder takes its output.
// The recording's level is the VST 2.4 build's for the same loop. Every program is started
// with an argument vector, and every wait has a deadline.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Lv2Script.h"
#include "support/Sanitizers.h"

// The test's own environment, which Child appends after the entries it is given.
extern char** environ;

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The first of these in PATH, or empty.
std::string program(const std::string& name)
{
    // When PATH is unset, the search falls back to "/usr/bin:/bin".
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // Walks PATH one colon-separated folder at a time. With "/usr/bin:/bin" it tries
    // /usr/bin/name, moves start to 9, then tries /bin/name and stops once start reaches 14. An
    // empty last segment is still tried, as a name relative to the working directory.
    while (start <= folders.size())
    {
        // On the last segment find gives npos, and min clamps it to the string's end.
        const size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
        // The candidate is taken only if this process may execute it.
        if (access(candidate.c_str(), X_OK) == 0)
        {
            return candidate.string();
        }
        start = end + 1;
    }
    return {};
}

// A child process of this test, ended (SIGTERM, then SIGKILL after a second) when it goes.
class Child
{
  public:
    Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          const fs::path& log, int stdinFd = -1)
    {
        // posix_spawn needs mutable char pointers. These copies keep the strings alive until the
        // spawn returns.
        std::vector<std::string> store = arguments;
        std::vector<char*> argv;
        for (std::string& a : store)
        {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // The given entries come first and the inherited environment follows, so a name set in
        // both appears twice, with the given entry first.
        std::vector<std::string> envStore = environment;
        for (char** e = environ; *e; ++e)
        {
            envStore.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (std::string& e : envStore)
        {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Every child appends to the same log, so output from several programs interleaves rather
        // than overwriting.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        // Standard error goes into the same log.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        // Standard input is the given descriptor or /dev/null, so no child reads the test runner's
        // own input.
        if (stdinFd >= 0)
        {
            posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
        }
        else
        {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        // posix_spawn does not search PATH, which is why callers pass full paths from program().
        // On failure mPid stays -1, so started() is false and stop() does nothing.
        if (posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        {
            mPid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return mPid > 0; }
    // Waits for the child to end by itself; its exit status, or -1 after the deadline.
    int wait(std::chrono::milliseconds deadline)
    {
        // Polls with WNOHANG every 20 ms instead of blocking, so the deadline holds. A child that
        // ends by a signal is reaped but also yields -1.
        const auto until = Clock::now() + deadline;
        while (mPid > 0 && Clock::now() < until)
        {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid)
            {
                mPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    void stop()
    {
        // Nothing to do when no child was started or the child was already reaped.
        if (mPid <= 0)
        {
            return;
        }
        kill(mPid, SIGTERM);
        // SIGTERM gets one second. Because wait also returns -1 for a child killed by the signal,
        // the mPid check keeps an already-reaped child from being killed again.
        if (wait(std::chrono::milliseconds(1000)) == -1 && mPid > 0)
        {
            kill(mPid, SIGKILL);
            // The blocking waitpid after SIGKILL reaps the child.
            waitpid(mPid, nullptr, 0);
        }
        mPid = -1;
    }

  private:
    // Positive only while a spawned child has not been reaped.
    pid_t mPid = -1;
};

std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    // A missing file reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The samples of a 16-bit PCM WAV file, channels interleaved; empty when it is no such file.
std::vector<float> readWav16(const fs::path& path, int* channels)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // Little-endian field readers. Callers keep their offsets within bytes.
    auto u16 = [&](size_t at) { return static_cast<unsigned>(bytes[at] | (bytes[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF")
    {
        return {};
    }
    std::vector<float> samples;
    unsigned bits = 0;
    // Walks the RIFF chunks from offset 12. Each chunk is a 4-byte id and a 32-bit size, followed
    // by its body.
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id(bytes.begin() + static_cast<long>(at),
                             bytes.begin() + static_cast<long>(at) + 4);
        const size_t size = u32(at + 4);
        const size_t body = at + 8;
        // A chunk claiming more bytes than the file holds ends the walk, and the samples read so
        // far are kept.
        if (body + size > bytes.size())
        {
            break;
        }
        // Reads the channel count at body offset 2 and bits per sample at offset 14. Without a fmt
        // chunk, *channels keeps the caller's value.
        if (id == "fmt " && size >= 16)
        {
            *channels = static_cast<int>(u16(body + 2));
            bits = u16(body + 14);
        }
        else if (id == "data" && bits == 16)
        {
            for (size_t i = body; i + 1 < body + size; i += 2)
            {
                // Converts signed 16-bit values to floats in [-1, 1): -32768 maps to -1.0 and
                // 32767 to about 0.99997.
                samples.push_back(static_cast<float>(static_cast<int16_t>(u16(i))) / 32768.0f);
            }
        }
        // Chunk bodies are padded to an even length, so a 3-byte body is followed by the next
        // chunk 4 bytes on.
        at = body + size + (size & 1);
    }
    return samples;
}

double decibels(double rms)
{
    // The floor keeps log10 finite: silence comes out as -240 dB.
    return 20.0 * std::log10(std::max(rms, 1e-12));
}

TEST(Lv2JackHost, JalvPlaysANoteLoopAtTheVstBuildsLevel)
{
#ifdef VANTREL_SANITIZED
    GTEST_SKIP() << "jalv cannot load a plug-in built with a sanitizer's runtime";
#endif
    const std::string jackd = program("jackd");
    const std::string jalv = program("jalv");
    const std::string sequencer = program("jack_midiseq");
    const std::string recorder = program("jack_rec");
    const std::string connect = program("jack_connect");
    const std::string list = program("jack_lsp");
    const std::string waitServer = program("jack_wait");
    if (jackd.empty() || jalv.empty() || sequencer.empty() || recorder.empty() || connect.empty() ||
        list.empty() || waitServer.empty())
    {
        GTEST_SKIP() << "jackd2 and jalv are needed (tools/install-deps.sh --test)";
    }
    vtest::ScopedConfigHome home;
    const fs::path scratch = fs::path(home.Path()) / "jack";
    fs::create_directories(scratch / "lv2");
    fs::create_symlink(VANTREL_LV2_BUNDLE, scratch / "lv2" / "vantrel.lv2");
    // The process id in the server name keeps concurrent runs of this test on separate JACK
    // servers.
    const std::string server = "vantrel-lv2-test-" + std::to_string(getpid());
    // Every client is pointed at this server, and none may start a server of its own if it is not
    // up.
    const std::vector<std::string> environment = {
        "JACK_DEFAULT_SERVER=" + server, "JACK_NO_AUDIO_RESERVATION=1", "JACK_NO_START_SERVER=1",
        "LV2_PATH=" + (scratch / "lv2").string(), "XDG_CONFIG_HOME=" + home.Path()};
    const fs::path log = scratch / "log.txt";
    // Runs a one-shot tool with a 10-second deadline, returning -1 if the tool did not start or
    // did not finish in time.
    auto run = [&](const std::vector<std::string>& arguments)
    {
        Child child(arguments, environment, log);
        return child.started() ? child.wait(std::chrono::seconds(10)) : -1;
    };

    constexpr int kRate = 48000;
    // The dummy driver waits twice a period's time between cycles: the machine may be busy
    // (tests run beside builds), and a late cycle would leave a gap in the recording.
    constexpr int kPeriod = 1024;
    // 2 * 1024 * 1000000 / 48000 = 42666 µs, against a period of about 21333 µs.
    const int waitMicroseconds = 2 * kPeriod * 1000000 / kRate;
    Child jack({jackd, "--no-realtime", "-n", server, "-d", "dummy", "-r", std::to_string(kRate),
                "-p", std::to_string(kPeriod), "-w", std::to_string(waitMicroseconds)},
               environment, log);
    ASSERT_TRUE(jack.started());
    // Blocks until the server answers, for at most 10 seconds.
    ASSERT_EQ(run({waitServer, "-w", "-s", server, "-t", "10"}), 0) << readText(log);

    // jalv reads commands on its standard input and ends at its end: a pipe held open.
    int commands[2];
    ASSERT_EQ(pipe(commands), 0);
    // The client name "vantrel" is what the port names below start with.
    Child host({jalv, "-x", "-n", "vantrel", VANTREL_LV2_URI}, environment, log, commands[0]);
    close(commands[0]);
    ASSERT_TRUE(host.started());
    // A JACK port shown within the deadline.
    auto waitForPort = [&](const std::string& port)
    {
        // Lists the JACK ports into a file every 100 ms and looks for the name, for up to 20
        // seconds.
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until)
        {
            const fs::path ports = scratch / "ports.txt";
            Child lister({list}, environment, ports);
            lister.wait(std::chrono::seconds(5));
            const bool shown = readText(ports).find(port) != std::string::npos;
            fs::remove(ports);
            if (shown)
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    ASSERT_TRUE(waitForPort("vantrel:out_r")) << "jalv showed no ports:\n" << readText(log);

    // A one-second loop: A3 held for half of it, at velocity 64 (the sequencer's).
    Child notes({sequencer, "loop", std::to_string(kRate), "0", "57", std::to_string(kRate / 2)},
                environment, log);
    ASSERT_TRUE(notes.started());
    ASSERT_TRUE(waitForPort("loop:out")) << readText(log);
    ASSERT_EQ(run({connect, "loop:out", "vantrel:events_in"}), 0) << readText(log);
    // One whole loop passes before the recording starts.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const fs::path wav = scratch / "out.wav";
    // Records two seconds of both outputs as 16-bit WAV.
    ASSERT_EQ(run({recorder, "-f", wav.string(), "-d", "2", "-b", "16", "vantrel:out_l",
                   "vantrel:out_r"}),
              0)
        << readText(log);
    notes.stop();
    // Closing the write end gives jalv the end of its input, which ends it. A jalv still running
    // when the test ends is stopped by its destructor.
    close(commands[1]);
    host.wait(std::chrono::seconds(5));

    int channels = 0;
    const std::vector<float> recorded = readWav16(wav, &channels);
    ASSERT_EQ(channels, 2);
    // At least 90% of two seconds of stereo: 2 * 48000 * 2 * 9 / 10 = 172800 samples.
    ASSERT_GE(recorded.size(), static_cast<size_t>(2 * kRate * 2 * 9 / 10));
    std::vector<float> left;
    // Interleaved frames: the even indices are the left channel.
    for (size_t i = 0; i + 1 < recorded.size(); i += 2)
    {
        left.push_back(recorded[i]);
    }

    // The same loop through the VST 2.4 build, over the same length of whole loops.
    auto vst = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    ASSERT_TRUE(vst);
    vst->Start(kRate, 512);
    lv2test::Script script;
    script.rate = kRate;
    script.frames = 4 * kRate;
    // A note-on at every whole second and its note-off half a second later, for the same velocity
    // and note the sequencer plays.
    for (int loop = 0; loop < 4; ++loop)
    {
        script.midi.push_back({loop * kRate, {0x90, 57, 64}});
        script.midi.push_back({loop * kRate + kRate / 2, {0x80, 57, 64}});
    }
    const vtest::StereoBuffer reference = lv2test::renderVst(*vst, script);
    // Skips the first loop and takes as many left samples as the recording has.
    const std::vector<float> steady(reference.left.begin() + kRate,
                                    reference.left.begin() + kRate +
                                        static_cast<long>(left.size()));
    const double recordedLevel = decibels(lv2test::rms(left));
    const double vstLevel = decibels(lv2test::rms(steady));
    RecordProperty("jalv_level_db", std::to_string(recordedLevel));
    RecordProperty("vst_level_db", std::to_string(vstLevel));
    // The reference must not be near silence, or matching it would prove nothing.
    EXPECT_GT(vstLevel, -60.0);
    EXPECT_NEAR(recordedLevel, vstLevel, 1.0);
}
} // namespace
