// `vantrel-render render` against hostile input and interruption: songs far longer than anyone
// renders, a stop by signal halfway through, and files whose problems must be told in words.
#include "support/HostTestSupport.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{

using hosttest::runRender;

// Appends the low `bytes` bytes of `value`, most significant first; higher bits are dropped. For
// example, 6 with 4 bytes gives 00 00 00 06, and 0xFFFFFF with 3 bytes gives FF FF FF.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
    {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// A format-0 file at `ticksPerQuarter` with one tempo and one note, whose track ends
// `lengthTicks` after its start (written as one delta time).
std::vector<uint8_t> songOfLength(uint32_t ticksPerQuarter, uint32_t microsPerQuarter,
                                  uint32_t lengthTicks)
{
    std::vector<uint8_t> track{0x00, 0xFF, 0x51, 0x03};
    putBigEndian(track, microsPerQuarter, 3);
    track.insert(track.end(), {0x00, 0x90, 60, 100});
    std::vector<uint8_t> delta;
    // Builds the variable-length delta by prepending 7-bit groups; every byte but the last gets
    // the 0x80 flag. Testing `delta.empty()` makes a zero length still write one 0x00 byte. For
    // example, 2880 = 22 * 128 + 64 gives 0x96 0x40.
    for (uint32_t v = lengthTicks; v != 0 || delta.empty(); v >>= 7)
    {
        delta.insert(delta.begin(), static_cast<uint8_t>((v & 0x7F) | (delta.empty() ? 0 : 0x80)));
    }
    track.insert(track.end(), delta.begin(), delta.end());
    // The note-off for key 60 carries the long delta, so the end-of-track that follows after a
    // zero delta falls `lengthTicks` after the start.
    track.insert(track.end(), {0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file{'M', 'T', 'h', 'd'};
    // Header chunk: length 6, format 0, one track, then the ticks-per-quarter division.
    putBigEndian(file, 6, 4);
    putBigEndian(file, 0, 2);
    putBigEndian(file, 1, 2);
    putBigEndian(file, ticksPerQuarter, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    // The chunk length must equal the track bytes that follow, or a reader would misplace the end
    // of the track.
    putBigEndian(file, uint32_t(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // Opened in binary mode, so the bytes reach the file unchanged.
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class RenderSafety : public hosttest::ScratchTest
{
};

TEST_F(RenderSafety, RefusesSongsLongerThanTheLimitUnlessRaised)
{
    // One tick a quarter, a quarter of 16.8 s and 2^28 - 1 ticks: some 142 years.
    const auto endless = mScratch / "endless.mid";
    // 0x0FFFFFFF encodes as FF FF FF 7F, the largest delta that fits in four bytes.
    writeBytes(endless, songOfLength(1, 0xFFFFFF, 0x0FFFFFFF));
    // Three seconds at 120 beats a minute.
    const auto short3 = mScratch / "short.mid";
    // 2880 ticks / 480 = 6 quarters, and 6 * 0.5 s = 3 s.
    writeBytes(short3, songOfLength(480, 500000, 2880));
    const std::string out = (mScratch / "out.wav").string();
    // Should the limit ever go, the render stops at 16 MiB instead of filling the disk.
    struct FileSizeLimit
    {
        rlimit old{};
        FileSizeLimit()
        {
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit limited = old;
            // The soft limit is capped at the hard maximum because an unprivileged process cannot
            // raise it above that; 16 << 20 = 16777216 bytes.
            limited.rlim_cur = std::min<rlim_t>(old.rlim_max, rlim_t{16} << 20);
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        // Restores the previous limit when the test body leaves scope.
        ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
    } limit;
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    // Status 2 marks a refused command line. An empty message matches any output, because
    // `find("")` returns 0.
    const Case cases[] = {
        {"142 years", {endless.string()}, 2, "--max-length"},
        {"142 years, limit raised", {"--max-length", "86400", endless.string()}, 2, "longer than"},
        {"three seconds, limit 2", {"--max-length", "2", short3.string()}, 2, "longer than"},
        {"limit not a number", {"--max-length", "1h", short3.string()}, 2, "--max-length expects"},
        {"three seconds, limit 4", {"--max-length", "4", short3.string()}, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{
            "render", "--plugin", VANTREL_RECORDER_PLUGIN, "--tail", "0", "-o", out};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto result = runRender(arguments, mScratch);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Only a successful render may leave out.wav; a refused one must leave nothing new in the
        // scratch folder.
        const std::vector<std::string> expected =
            c.status == 0 ? std::vector<std::string>{"endless.mid", "out.wav", "short.mid"}
                          : std::vector<std::string>{"endless.mid", "short.mid"};
        EXPECT_EQ(scratchFiles(), expected);
        // Removed so the next case starts without an out.wav.
        std::filesystem::remove(out);
    }
}

TEST_F(RenderSafety, AStopBySignalLeavesNoTemporaryFile)
{
    // Fifty minutes: far more than the render gets to before the signal.
    const auto song = mScratch / "song.mid";
    // 480 * 6000 ticks is 6000 quarters at 0.5 s each, 3000 s.
    writeBytes(song, songOfLength(480, 500000, 480 * 6000));
    for (const int signal : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(signal);
        std::vector<std::string> store{VANTREL_RENDER_PATH,
                                       "render",
                                       "--plugin",
                                       VANTREL_RECORDER_PLUGIN,
                                       "-o",
                                       (mScratch / "out.wav").string(),
                                       song.string()};
        // The pointers point into `store`, so `store` must stay alive until the spawn;
        // `posix_spawn` needs the list ended by a null pointer.
        std::vector<char*> argv;
        for (std::string& argument : store)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_t child = -1;
        // argv[0] is the path to the executable; `environ` hands the child this process's
        // environment.
        ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // Wait for the temporary file to appear, then stop the render.
        bool started = false;
        // Polls up to 2000 times at 5 ms, about ten seconds, for a name starting with ".out.wav.";
        // `rfind` at position 0 is a starts-with test.
        for (int i = 0; i < 2000 && !started; ++i)
        {
            for (const std::string& name : scratchFiles())
            {
                started = started || name.rfind(".out.wav.", 0) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(started);
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        // The child must end by this same signal rather than by a normal exit, even though it
        // cleaned up first.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        // Neither the temporary file nor out.wav may survive the stop.
        EXPECT_EQ(scratchFiles(), std::vector<std::string>{"song.mid"});
    }
}

TEST_F(RenderSafety, SaysWhatIsWrongWithAFileInWords)
{
    const auto binary = mScratch / "binary.mid";
    // Holds the byte 0x1B and a 0xFF, which the message must show as \x escapes and never write
    // raw.
    writeBytes(binary, {0x00, 0x01, 0x1B, '[', '2', 'J', 0xFF, 'R', 'I', 'F', 'F', 0, 0, 0, 0});
    const auto preset = mScratch / "odd.fxp";
    // The size field 52 plus the first 8 bytes gives 60, the length after resizing; the four bytes
    // after it form the kind field.
    std::vector<uint8_t> fxp{'C', 'c', 'n', 'K', 0, 0, 0, 52, 0x1B, '[', '2', 'J'};
    fxp.resize(60, 0);
    writeBytes(preset, fxp);
    const auto song = mScratch / "song.mid";
    writeBytes(song, songOfLength(480, 500000, 480));
    // Each link names the other, so opening either one fails with too many levels of symbolic
    // links.
    std::filesystem::create_symlink("loop-b.mid", mScratch / "loop-a.mid");
    std::filesystem::create_symlink("loop-a.mid", mScratch / "loop-b.mid");
    const std::string out = (mScratch / "out.wav").string();
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    // The messages leave off their first letter, so "No"/"no" and "Too"/"too" match whichever case
    // the system text uses.
    const Case cases[] = {
        {"binary MIDI file",
         {binary.string()},
         "not a Standard MIDI File (it starts with \"\\x00\\x01\\x1b[2J\\xffRIFF"},
        {"symbolic link loop",
         {(mScratch / "loop-a.mid").string()},
         "oo many levels of symbolic links"},
        {"absent file", {(mScratch / "absent.mid").string()}, "o such file or directory"},
        {"a folder", {mScratch.string()}, "is a folder"},
        {"program file of an unknown kind",
         {"--fxp", preset.string(), song.string()},
         "its kind \"\\x1b[2J\" is none of FxCk"},
        {"program file in a loop",
         {"--fxp", (mScratch / "loop-a.mid").string(), song.string()},
         "oo many levels of symbolic links"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"render", "--plugin", VANTREL_RECORDER_PLUGIN, "-o",
                                           out};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto result = runRender(arguments, mScratch);
        // Unreadable input gives status 1, unlike the status 2 for refused options.
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // No raw escape byte may reach the error output.
        EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << "raw bytes in the message";
        EXPECT_EQ(result.err.find("no such file'"), std::string::npos);
    }
}

} // namespace
