#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace vtest
{
namespace
{
sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; BoundPort reads it back afterwards.
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

int BoundPort(int fd)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// Reads up to the blank line ending the head, waiting at most two seconds.
std::string ReadHead(int fd)
{
    std::string head;
    char buffer[1024];
    // Ends on the blank line, at 64 KiB, after two seconds with nothing arriving, or when the
    // client closes, so the head may be incomplete.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
        {
            break;
        }
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
        {
            break;
        }
        head.append(buffer, static_cast<size_t>(got));
    }
    return head;
}
// False when the client is gone.
bool SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        // MSG_NOSIGNAL makes a write to a client that has gone away fail instead of raising
        // SIGPIPE in the test process.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
        {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : mHandler(std::move(handler))
{
    mListener = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(0);
    if (mListener < 0 ||
        bind(mListener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(mListener, 8) != 0)
    {
        throw std::runtime_error("loopback server: cannot listen");
    }
    mPort = BoundPort(mListener);
    mThread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The thread sees the flag after each 50 ms poll and inside a repeating reply, but a head
    // being read or a handler still running delays the join.
    mStop.store(true);
    mThread.join();
    for (const int fd : mHeld)
    {
        // Held sockets are closed only after the join, as Serve is the only other user of mHeld.
        close(fd);
    }
    close(mListener);
}

std::vector<std::string> LoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

void LoopbackHttpServer::Serve()
{
    while (!mStop.load())
    {
        pollfd p{mListener, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
        {
            continue;
        }
        const int fd = accept(mListener, nullptr, nullptr);
        if (fd < 0)
        {
            continue;
        }
        const std::string head = ReadHead(fd);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // The head is stored before the handler runs, so a test sees it even when the reply
            // never comes.
            mRequests.push_back(head);
        }
        const Reply reply = mHandler(head);
        if (reply.silent)
        {
            mHeld.push_back(fd);
            continue;
        }
        bool open = SendAll(fd, reply.bytes);
        while (open && !reply.repeated.empty() && !mStop.load())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.repeatGapMs));
            open = SendAll(fd, reply.repeated);
        }
        if (reply.holdOpen)
        {
            mHeld.push_back(fd);
            continue;
        }
        // Shutting down the write side first ends the stream for the client before the socket is
        // closed.
        shutdown(fd, SHUT_WR);
        close(fd);
    }
}

std::string LoopbackHttpServer::Response(int status, const std::string& body,
                                         const std::string& extraHeaders)
{
    // extraHeaders go straight before the blank line, so each header in it must end with CRLF;
    // Response(200, "ok") gives Content-Length 2.
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: text/plain\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
           extraHeaders + "\r\n" + body;
}

int LoopbackHttpServer::UnusedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(0);
    // Binding port 0 without listening reserves a port only until the close below, so nothing
    // listens there afterwards.
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int port = BoundPort(fd);
    close(fd);
    return port;
}
} // namespace vtest
