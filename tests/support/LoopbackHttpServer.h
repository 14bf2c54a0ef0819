#pragma once
// A small HTTP server on 127.0.0.1 for tests, on a port of its own, answering each connection
// from a handler in a thread of its own. It records each request's head (request line and
// headers) so a test can see what a client sent.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vtest
{
class LoopbackHttpServer
{
  public:
    struct Reply
    {
        Reply(std::string sent = {}, bool silentAfterRequest = false)
            : bytes(std::move(sent)), silent(silentAfterRequest)
        {
        }
        // bytes, then piece again and again (a body dripped or never ending).
        static Reply Repeating(std::string sent, std::string piece, int gapMs)
        {
            Reply reply(std::move(sent));
            reply.repeated = std::move(piece);
            reply.repeatGapMs = gapMs;
            return reply;
        }
        // bytes, then silence on the open connection.
        static Reply HeldOpen(std::string sent)
        {
            Reply reply(std::move(sent));
            reply.holdOpen = true;
            return reply;
        }

        std::string bytes;   // sent as they are, then the connection is closed
        bool silent = false; // read the request, then say nothing until the server stops
        // After bytes: this piece again and again, a pause of repeatGapMs before each, until
        // the client goes away or the server stops (a body dripped or never ending).
        std::string repeated;
        int repeatGapMs = 0;
        // After bytes: the connection stays open, silent, until the server stops.
        bool holdOpen = false;
    };
    using Handler = std::function<Reply(const std::string& requestHead)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return mPort; }
    std::vector<std::string> Requests() const;

    // A whole response with a Content-Length and "Connection: close".
    static std::string Response(int status, const std::string& body,
                                const std::string& extraHeaders = "");
    // A port on 127.0.0.1 where nothing listens (taken from the system, then released).
    static int UnusedPort();

  private:
    void Serve();

    Handler mHandler;
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    mutable std::mutex mMutex;
    std::vector<std::string> mRequests;
    std::vector<int> mHeld; // silent connections, closed at the end
    std::thread mThread;
};
} // namespace vtest
