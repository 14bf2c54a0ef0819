#pragma once
// One plain HTTP GET through the system's internet client (libcurl, WinINet). Small answers
// only: the body is read in pieces up to a limit, and the whole exchange is bounded in time so
// a silent server cannot hold the caller's thread. Redirects are never followed here; the
// caller sees the status and the Location header and decides.

#include <cstddef>
#include <string>

namespace platform
{
struct HttpGetRequest
{
    std::string host; // a host name or an IPv4 address, checked by the caller
    int port = 80;
    std::string object;    // what follows the host, without the leading "/"
    std::string userAgent; // the agent name sent with the request
    std::string accept;    // the one accepted media type, e.g. "*/*"
    int connectTimeoutMs = 4000;
    int totalTimeoutMs = 8000;
    size_t maxBodyBytes = 4096; // reading stops here; what came so far is kept
};

struct HttpGetResult
{
    // The server was reached and answered with a status line.
    bool answered = false;
    int status = 0;
    std::string location; // the Location header of a redirect, as sent (may be relative)
    // The body as far as it was read: a read that fails, times out or reaches the limit
    // ends it, keeping what came before.
    std::string body;
    bool truncated = false; // the limit was reached
    // The whole answer arrived within the time: the body as long as the server announced it
    // (its length, or the last piece of a chunked body) and nothing cut. A body dripped past the
    // time, one that never ends, a connection closed early or a body over the limit is not.
    bool complete = false;
};

// [any thread, blocking] Sends the request and reads the answer; plain HTTP only, no proxy,
// no cookies, no cache. Never throws.
HttpGetResult HttpGet(const HttpGetRequest& request);
} // namespace platform
