// The editor with the program names a hostile host, a chunk or a bank file can give it (as
// long as the format allows, in wide and right-to-left letters, emoji, control characters,
// broken UTF-8), clicked once at every spot of a grid over the whole panel. A name that
// overruns a buffer where the editor draws or edits it ends the plug-in here, not in a host.
//
// A click may open a menu or a dialog that runs until answered. Nobody here answers it: a
// watch thread destroys the host's window from a connection of its own, as a host closing its
// window does, which must end every menu and dialog tied to it. The watch only sends requests
// and never waits for the window system, so it cannot be held up by the editor or a grab;
// every wait of the check has a deadline that fails it with a message.
#include "platform/EditorParent.h"
#include "validator/CheckBodies.h"
#include "validator/Session.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace vantrel::host::validator
{

namespace
{
// Spots of the grid lie this many pixels apart: smaller than the smallest switch or selector
// of the usual panels. (A finer grid mostly adds openings of the same menus.)
constexpr int kGridStep = 12;
// An idle call after a click that takes longer than this is taken to be a menu or dialog
// waiting for an answer; a plain click is handled in a few milliseconds. Mistaking a slow
// call for a menu only costs one more opening of the editor.
constexpr double kModalGraceSeconds = 0.2;
// Opening, closing and the first drawing may load artwork and fonts.
constexpr double kCallGraceSeconds = 10.0;
// After the host's window went, a menu or dialog has this long to end.
constexpr double kEndSeconds = 5.0;
constexpr int kIdleCallsAfterOpen = 3;
// The format's program names hold at most this many bytes before the final zero, whatever a
// host, chunk or bank file gives.
constexpr size_t kLongestName = 255;

struct UnusualName
{
    const char* what;
    std::string text;
};

std::string repeated(const std::string& piece, size_t bytes)
{
    std::string out;
    while (out.size() + piece.size() <= bytes)
    {
        out += piece;
    }
    return out;
}

std::vector<UnusualName> unusualNames()
{
    return {
        {"255 wide Latin letters", repeated("W", kLongestName)},
        {"255 bytes of wide CJK letters", repeated("\xe5\xad\x97", kLongestName)},
        {"right-to-left Hebrew and Arabic",
         "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d "
         "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9"
         "\x84\xd9\x85 Lead"},
        {"emoji with joiners and flags",
         "\xf0\x9f\x8e\xb9\xf0\x9f\x8e\x9b\xef\xb8\x8f \xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91"
         "\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa Pad"},
        {"control characters and a terminal escape",
         "Tab\there\nline\rreturn\x1b[31mred\x1b[0m\x7f\x01\x02end"},
        {"a letter under 60 combining marks",
         "Z" + repeated("\xcc\x81\xcc\xa3\xcd\x82", 180) + " bass"},
        {"broken UTF-8 (overlong, lone continuation, cut sequence)",
         "over\xc0\xaflong \xff\xfe lone\x80 cut\xe2\x82"},
        {"255 bytes ending inside a character", repeated("W", kLongestName - 1) + "\xc3"},
        {"printf conversions", "%s%s%s%n%x%p%99999d"},
        {"an empty name", ""},
    };
}

// Where the check is, for the watch's messages.
std::string at(int x, int y)
{
    return std::to_string(x) + ", " + std::to_string(y);
}

// Runs one dispatcher call of the editor under a deadline. When the call outlasts its grace,
// the host's window is destroyed from another connection; when it outlasts that by kEndSeconds
// too, the check fails and the check's process ends (the call would never return).
class ModalWatch
{
  public:
    explicit ModalWatch(CheckContext& context) : mContext(context)
    {
        mThread = std::thread([this] { watch(); });
    }
    ~ModalWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    // [main thread] The window the watch destroys; changed only between calls.
    void setParent(platform::EditorParent* parent)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mParent = parent;
    }

    // [main thread] Runs call; true when the host's window had to be destroyed meanwhile.
    template <typename Call> bool run(double graceSeconds, std::string what, Call&& call)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mInside = true;
            mDestroyed = false;
            mGrace = graceSeconds;
            mWhat = std::move(what);
            ++mCall;
        }
        mWake.notify_all();
        call();
        std::lock_guard<std::mutex> lock(mMutex);
        mInside = false;
        mWake.notify_all();
        return mDestroyed;
    }

  private:
    using Clock = std::chrono::steady_clock;

    static Clock::duration seconds(double value)
    {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
    }

    void watch()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        uint64_t seen = 0;
        for (;;)
        {
            mWake.wait(lock, [&] { return mStop || (mInside && mCall != seen); });
            if (mStop)
            {
                return;
            }
            seen = mCall;
            const auto start = Clock::now();
            if (mWake.wait_until(lock, start + seconds(mGrace),
                                 [&] { return mStop || !mInside || mCall != seen; }))
            {
                continue;
            }
            // Still inside: a menu or dialog waits for an answer. The window goes, as when a
            // host closes it; the mutex is held so the parent cannot go away meanwhile.
            mDestroyed = true;
            if (mParent != nullptr)
            {
                mParent->destroyFromAnyThread();
            }
            if (mWake.wait_until(lock, Clock::now() + seconds(kEndSeconds),
                                 [&] { return mStop || !mInside || mCall != seen; }))
            {
                continue;
            }
            mContext.fail(mWhat + " has not returned " + number(kEndSeconds) +
                          " s after the host destroyed its window: a menu or dialog of the "
                          "editor outlives the window it belongs to, and holds up the host");
            if (isolationInChildProcess())
            {
                // The call never returns: this check's own process ends here.
                std::_Exit(1);
            }
            mWake.wait(lock, [&] { return mStop || !mInside; });
        }
    }

    CheckContext& mContext;
    std::mutex mMutex;
    std::condition_variable mWake;
    platform::EditorParent* mParent = nullptr;
    bool mInside = false;
    bool mDestroyed = false;
    bool mStop = false;
    uint64_t mCall = 0;
    double mGrace = kCallGraceSeconds;
    std::string mWhat;
    std::thread mThread;
};

class ClickRun
{
  public:
    ClickRun(CheckContext& context, Session& session, ModalWatch& watch,
             platform::EditorParent& parent, std::string name)
        : mContext(context), mSession(session), mWatch(watch), mParent(parent),
          mName(std::move(name))
    {
    }

    ~ClickRun() { close(); }
    ClickRun(const ClickRun&) = delete;
    ClickRun& operator=(const ClickRun&) = delete;

    // Opens the editor in the parent window; false (reported) when it cannot be.
    bool open()
    {
        mContext.stage("opening the editor with the program named " + mName);
        mWatch.run(kCallGraceSeconds, "effEditOpen with the program named " + mName,
                   [&] { mSession.host().dispatch(effEditOpen, 0, 0, mParent.handle()); });
        mOpen = true;
        ERect* rect = nullptr;
        mSession.host().dispatch(effEditGetRect, 0, 0, &rect);
        if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top)
        {
            mContext.fail("the open editor reports no size (effEditGetRect) with the program "
                          "named " +
                          mName);
            return false;
        }
        mWidth = rect->right - rect->left;
        mHeight = rect->bottom - rect->top;
        for (int idle = 0; idle < kIdleCallsAfterOpen; ++idle)
        {
            if (idleOnce(kCallGraceSeconds, "drawing the editor with the program named " + mName))
            {
                return reopen();
            }
        }
        return true;
    }

    void close()
    {
        if (!mOpen)
        {
            return;
        }
        mOpen = false;
        mContext.stage("closing the editor with the program named " + mName);
        mWatch.run(kCallGraceSeconds, "effEditClose with the program named " + mName,
                   [&] { mSession.host().dispatch(effEditClose); });
        mParent.pump();
    }

    int width() const { return mWidth; }
    int height() const { return mHeight; }

    // One click at x, y and the idle call that handles it. Sets `modal` when the click opened
    // something that waited for an answer (the editor has been opened again since); false
    // when the editor could not go on.
    bool click(int x, int y, bool& modal)
    {
        mContext.stage("clicking at " + at(x, y) + " with the program named " + mName);
        mParent.click(x, y);
        modal = idleOnce(kModalGraceSeconds, "the idle call after a click at " + at(x, y) +
                                                 " with the program named " + mName);
        return !modal || reopen();
    }

  private:
    // The host's window went: the editor is closed and opened in a new one.
    bool reopen()
    {
        close();
        if (++mReopenings > kMostReopenings)
        {
            mContext.fail("more than " + std::to_string(kMostReopenings) +
                          " clicks opened something that waited for an answer, with the "
                          "program named " +
                          mName);
            return false;
        }
        if (!mParent.renew())
        {
            mContext.fail("no new window for the editor after the host's window went");
            return false;
        }
        return open();
    }

    bool idleOnce(double grace, const std::string& what)
    {
        const bool destroyed =
            mWatch.run(grace, what, [&] { mSession.host().dispatch(effEditIdle); });
        mParent.pump();
        return destroyed;
    }

    // Far more menus and dialogs than any panel has spots for: past it, something is amiss.
    static constexpr int kMostReopenings = 2000;

    CheckContext& mContext;
    Session& mSession;
    ModalWatch& mWatch;
    platform::EditorParent& mParent;
    std::string mName;
    bool mOpen = false;
    int mReopenings = 0;
    int mWidth = 0;
    int mHeight = 0;
};
} // namespace

void checkEditorNames(CheckContext& context)
{
    Session session(context);
    if (!session.start(Opening().needs(kNeedsEditor | kNeedsPrograms)))
    {
        return;
    }
    AEffect* record = session.effect();
    platform::EditorParent& parent = session.editorParent();
    if (!parent.click(0, 0))
    {
        context.skip("clicks cannot be sent to an editor on this system");
        return;
    }

    // Every name in a program of its own where there are enough (the program menus list them
    // all), the first, longest one the current program.
    const std::vector<UnusualName> names = unusualNames();
    const auto named = static_cast<int32_t>(
        std::min<size_t>(names.size(), static_cast<size_t>(record->numPrograms)));
    for (int32_t program = named - 1; program >= 0; --program)
    {
        const UnusualName& name = names[static_cast<size_t>(program)];
        context.stage("naming program " + std::to_string(program) + " " + name.what);
        session.host().dispatch(effSetProgram, 0, program);
        // The name in a buffer of the format's longest name and its final zero.
        std::vector<char> buffer(kLongestName + 1, '\0');
        std::memcpy(buffer.data(), name.text.data(), std::min(name.text.size(), kLongestName));
        session.host().dispatch(effSetProgramName, 0, 0, buffer.data());
    }

    ModalWatch watch(context);
    watch.setParent(&parent);
    // Spots that opened a menu or dialog are not clicked again for the other names: the menus
    // listed every name already, and each one costs an opening of the editor. The other names
    // take a coarser grid too: what shows the current name is larger than one small switch.
    std::set<std::pair<int, int>> modalSpots;
    for (int32_t program = 0; program < named; ++program)
    {
        const UnusualName& name = names[static_cast<size_t>(program)];
        session.host().dispatch(effSetProgram, 0, program);
        const int step = program == 0 ? kGridStep : 2 * kGridStep;
        ClickRun run(context, session, watch, parent, name.what);
        if (!run.open())
        {
            return;
        }
        for (int y = step / 2; y < run.height(); y += step)
        {
            for (int x = step / 2; x < run.width(); x += step)
            {
                if (program > 0 && modalSpots.count({x, y}) != 0)
                {
                    continue;
                }
                bool modal = false;
                if (!run.click(x, y, modal))
                {
                    return;
                }
                if (modal)
                {
                    modalSpots.insert({x, y});
                }
            }
        }
    }
    context.note(std::to_string(modalSpots.size()) +
                 " spots opened a menu or dialog, each ended by destroying the host's window");
    context.stage("playing after the editor was clicked all over");
    session.queueChord(0, true);
    session.renderSeconds(0.1, 512, "playing after the editor was clicked all over");
    session.queueChord(0, false);
    session.renderSeconds(0.1, 512, "releasing after the editor was clicked all over");
}

} // namespace vantrel::host::validator
