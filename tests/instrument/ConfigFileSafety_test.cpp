// The settings file against what an account may really hold: large files, files that are not
// files (a FIFO left where the settings live), and accounts without a settings folder.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "instrument/Vantrel.h"
#include "platform/Paths.h"
#include "support/PluginFixture.h"

namespace
{
// Reads the whole file as raw bytes, so comparing it with the text written by Put sees every byte;
// a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts the openings of one file in a folder, from the kernel's own record of them.
class OpenCounter
{
  public:
    // The folder is watched rather than the file, and events are told apart by name, so openings
    // still count after the file is rewritten or replaced.
    OpenCounter(const std::string& folder, std::string name) : mName(std::move(name))
    {
        // Non-blocking, so the read in Take fails as soon as the queue is drained instead of
        // waiting for the next event.
        mFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Closings are watched too, so that successive openings are not merged into one event.
        mWatch = inotify_add_watch(mFd, folder.c_str(), IN_OPEN | IN_CLOSE);
    }
    ~OpenCounter() { close(mFd); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    // False when either inotify call failed; tests assert this before relying on any count.
    bool Ok() const { return mFd >= 0 && mWatch >= 0; }

    // Openings since the last call.
    int Take()
    {
        int opens = 0;
        // The alignment lets the cast below read event headers in place; 64 KiB holds many events
        // per read.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;)
        {
            const ssize_t got = read(mFd, buffer, sizeof buffer);
            // On a non-blocking descriptor an empty queue makes read fail, which ends the count.
            if (got <= 0)
            {
                return opens;
            }
            // Events vary in length: a fixed header followed by len bytes of name, so each step
            // moves past both.
            for (ssize_t at = 0; at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events about the folder itself carry no name (len 0); close events and other
                // files' openings are skipped but still stepped over.
                if ((event->mask & IN_OPEN) && event->len > 0 && mName == event->name)
                {
                    ++opens;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

  private:
    std::string mName;
    int mFd = -1;
    int mWatch = -1;
};

// Runs work while a guard stands by to open the FIFO for writing should the work block on it;
// returns true when the work finished without that help.
bool FinishesWithoutWriter(const std::string& fifo, const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::atomic<bool> helped{false};
    std::thread guard(
        [&]
        {
            // The work first gets three seconds to finish on its own; only work still running
            // after that gets help.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!done && std::chrono::steady_clock::now() < deadline)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // A reader stuck in open() is released by a writer coming and going.
            while (!done)
            {
                // A non-blocking write-only open of a FIFO succeeds only while some reader has it
                // open, so success means the work was holding the FIFO for reading; without a
                // reader it fails and polling goes on until done.
                const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                {
                    helped = true;
                    close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    work();
    // Set only after work returns, which is what ends the guard's loops; the join keeps the
    // lambda's references to these locals valid.
    done = true;
    guard.join();
    return !helped;
}

class ConfigFileSafety : public ::testing::Test
{
  protected:
    void SetUp() override { plug = std::make_unique<Vantrel>(); }
    const std::string& File() const { return plug->ConfigurationFilePath(); }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // plugin reads it.
    void Put(const std::string& text) { std::ofstream(File(), std::ios::binary) << text; }

    // Declared before plug, so the scoped settings home exists whenever a Vantrel is made and
    // outlives it, since plug is destroyed first.
    vtest::ScopedConfigHome home;
    std::unique_ptr<Vantrel> plug;
};

TEST_F(ConfigFileSafety, EachOperationReadsTheFileOnce)
{
    Put("[MIDI Global]\nMIDI Thru=true\n[MIDI Control]\nCC7=3\n[Mine]\nK=v\n");
    const std::filesystem::path file(File());
    // Made after Put, so the opening that wrote the test file is not counted.
    OpenCounter opens(file.parent_path().string(), file.filename().string());
    ASSERT_TRUE(opens.Ok());

    ASSERT_EQ(plug->ReadConfiguration(), Synth::ConfigRead::Ok);
    EXPECT_EQ(opens.Take(), 1) << "reading the settings";
    EXPECT_TRUE(plug->MidiThru());
    EXPECT_EQ(plug->LearnedParameter(7), 3);

    // Every third entry gets c % 96, so entry 9 becomes 9 while entry 10 stays unassigned, which
    // the fresh instance must read back as 9 and -1.
    for (int c = 0; c < Synth::kLearnControllers; c += 3)
    {
        plug->SetLearnEntry(c, c % 96);
    }
    plug->WriteConfiguration(Synth::ConfigWrite::All);
    EXPECT_EQ(opens.Take(), 1) << "saving the settings";

    // A new instance reads the settings while it is constructed, which is the one opening expected
    // here.
    plug = std::make_unique<Vantrel>();
    EXPECT_EQ(opens.Take(), 1) << "starting up";
    // The unknown section written by Put must survive the save.
    EXPECT_NE(Slurp(File()).find("[Mine]\nK=v\n"), std::string::npos);
    EXPECT_EQ(plug->LearnedParameter(9), 9);
    EXPECT_EQ(plug->LearnedParameter(10), -1);
}

TEST_F(ConfigFileSafety, AFileBeyondTheSizeLimitIsNeitherReadNorRewritten)
{
    const std::string settings = "[MIDI Global]\nMIDI Thru=true\n[MIDI Control]\nCC7=3\n";
    // Each comment line is 1025 bytes: "; ", 1022 x's and the newline. With the 50-byte settings,
    // 1000 lines make 1,025,050 bytes and must be read, and 1025 lines make 1,050,675 bytes and
    // must not be read.
    const std::string comment = "; " + std::string(1022, 'x') + "\n";
    struct Case
    {
        size_t comments; // 1 KiB comment lines after the settings
        bool read;
    };
    const Case cases[] = {{1000, true}, {1025, false}, {10 * 1024, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.comments);
        std::string text = settings;
        for (size_t i = 0; i < c.comments; ++i)
        {
            text += comment;
        }
        // These values differ from what the file holds, so a read shows in each of them; a read
        // also clears the startup bank, because the file has no such section.
        plug->SetMidiThru(false);
        plug->SetLearnEntry(7, -1);
        plug->SetStartupBank("/kept/bank.fxb");
        Put(text);

        plug->ReadConfiguration();
        EXPECT_EQ(plug->MidiThru(), c.read);
        EXPECT_EQ(plug->LearnedParameter(7), c.read ? 3 : -1);
        EXPECT_EQ(plug->StartupBankPath(), c.read ? "" : "/kept/bank.fxb");

        plug->WriteConfiguration(Synth::ConfigWrite::All);
        plug->UnselectStartupBank();
        // After both the full save and UnselectStartupBank, an oversized file must still hold
        // exactly what Put wrote, while a file that was read gets rewritten and so differs.
        EXPECT_EQ(Slurp(File()) == text, !c.read);
    }
}

TEST_F(ConfigFileSafety, AFifoInPlaceOfAFileBlocksNothing)
{
    const std::string fifo = home.Path() + "/fifo";
    // This spare FIFO serves the startup bank case as it stands; the other cases replace their own
    // path with a FIFO.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string userDirs = home.Path() + "/config/user-dirs.dirs";
    struct Case
    {
        const char* what;
        std::string path;
        std::function<void()> work;
    };
    const Case cases[] = {
        {"settings file", File(),
         [&]
         {
             // The FIFO must not be taken as settings: reading reports Ok but leaves entry 7 at 5,
             // and a fresh instance starts with it unassigned.
             plug->SetLearnEntry(7, 5);
             EXPECT_EQ(plug->ReadConfiguration(), Synth::ConfigRead::Ok);
             EXPECT_EQ(plug->LearnedParameter(7), 5);
             plug->WriteConfiguration(Synth::ConfigWrite::All);
             plug = std::make_unique<Vantrel>();
             EXPECT_EQ(plug->LearnedParameter(7), -1);
         }},
        {"startup bank", fifo, [&] { EXPECT_FALSE(plug->LoadBankFile(fifo)); }},
        {"user folders list", userDirs,
         [&] { EXPECT_EQ(platform::DocumentsFolder(), home.Path() + "/"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Only the spare FIFO exists already; the other paths are removed and recreated as FIFOs.
        if (c.path != fifo)
        {
            std::remove(c.path.c_str());
            ASSERT_EQ(mkfifo(c.path.c_str(), 0600), 0);
        }
        EXPECT_TRUE(FinishesWithoutWriter(c.path, c.work));
        struct stat st = {};
        // lstat is used so that a symlink or regular file left in the FIFO's place by a save fails
        // the check.
        ASSERT_EQ(lstat(c.path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
        // Removed so the next case and later tests find no FIFO there.
        std::remove(c.path.c_str());
    }
}

TEST_F(ConfigFileSafety, MissingParentFoldersAreCreated)
{
    const std::string account = home.Path() + "/account";
    // The account folder starts empty, with no .config inside.
    ASSERT_TRUE(std::filesystem::create_directory(account));
    struct Case
    {
        const char* configHome; // nullptr: unset
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, account + "/.config/HarrowLaneMusic/vantrel.ini"},
        {"/nested/a/b", home.Path() + "/nested/a/b/HarrowLaneMusic/vantrel.ini"},
    };
    setenv("HOME", account.c_str(), 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        if (c.configHome)
        {
            // Nothing under home.Path() + "/nested" exists yet, so every level must be created.
            setenv("XDG_CONFIG_HOME", (home.Path() + c.configHome).c_str(), 1);
        }
        else
        {
            unsetenv("XDG_CONFIG_HOME");
        }
        plug = std::make_unique<Vantrel>();
        EXPECT_EQ(plug->ConfigurationFilePath(), c.expected);
        // Constructing the instance must create each missing folder and an empty regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(c.expected));
    }
}
} // namespace
