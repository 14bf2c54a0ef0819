#include <windows.h>
#include <wininet.h>

#include <string>

#include "platform/HttpClient.h"

namespace platform
{
namespace
{
class InternetHandle
{
  public:
    explicit InternetHandle(HINTERNET handle) : mHandle(handle) {}
    ~InternetHandle()
    {
        if (mHandle != nullptr)
        {
            InternetCloseHandle(mHandle);
        }
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET get() const { return mHandle; }
    explicit operator bool() const { return mHandle != nullptr; }

  private:
    HINTERNET mHandle;
};

void SetTimeout(HINTERNET handle, DWORD option, int milliseconds)
{
    DWORD value = milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 1;
    InternetSetOptionA(handle, option, &value, sizeof value);
}

// Set on every handle: not every WinINet passes the limits of a parent handle on to the
// handles opened from it.
void SetTimeouts(HINTERNET handle, const HttpGetRequest& request)
{
    SetTimeout(handle, INTERNET_OPTION_CONNECT_TIMEOUT, request.connectTimeoutMs);
    SetTimeout(handle, INTERNET_OPTION_SEND_TIMEOUT, request.totalTimeoutMs);
    SetTimeout(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, request.totalTimeoutMs);
}
} // namespace

// The handles close in reverse order of opening (request, connection, session) as the
// InternetHandle objects leave scope.
HttpGetResult HttpGet(const HttpGetRequest& request)
{
    HttpGetResult result;
    try
    {
        const ULONGLONG start = GetTickCount64();
        InternetHandle session(InternetOpenA(request.userAgent.c_str(), INTERNET_OPEN_TYPE_DIRECT,
                                             nullptr, nullptr, 0));
        if (!session)
        {
            return result;
        }
        SetTimeouts(session.get(), request);
        InternetHandle connection(InternetConnectA(session.get(), request.host.c_str(),
                                                   static_cast<INTERNET_PORT>(request.port),
                                                   nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        if (!connection)
        {
            return result;
        }
        SetTimeouts(connection.get(), request);
        const std::string object = "/" + request.object;
        LPCSTR acceptTypes[] = {request.accept.c_str(), nullptr};
        const DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_COOKIES |
                            INTERNET_FLAG_NO_UI | INTERNET_FLAG_RELOAD |
                            INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
        InternetHandle call(HttpOpenRequestA(connection.get(), "GET", object.c_str(), nullptr,
                                             nullptr, acceptTypes, flags, 0));
        if (!call)
        {
            return result;
        }
        SetTimeouts(call.get(), request);
        if (!HttpSendRequestA(call.get(), nullptr, 0, nullptr, 0))
        {
            return result;
        }
        DWORD status = 0;
        DWORD size = sizeof status;
        if (HttpQueryInfoA(call.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                           &size, nullptr))
        {
            result.answered = true;
            result.status = static_cast<int>(status);
        }
        char location[2048];
        DWORD locationSize = sizeof location;
        if (HttpQueryInfoA(call.get(), HTTP_QUERY_LOCATION, location, &locationSize, nullptr))
        {
            result.location.assign(location, locationSize);
        }
        // WinINet has no limit on the whole exchange: the clock is checked between pieces,
        // and each read waits at most the receive timeout.
        char piece[1024];
        for (;;)
        {
            if (GetTickCount64() - start > static_cast<ULONGLONG>(request.totalTimeoutMs))
            {
                break;
            }
            DWORD read = 0;
            if (!InternetReadFile(call.get(), piece, sizeof piece, &read) || read == 0)
            {
                break;
            }
            const size_t room = request.maxBodyBytes - result.body.size();
            if (read > room)
            {
                result.body.append(piece, room);
                result.truncated = true;
                break;
            }
            result.body.append(piece, read);
        }
    }
    catch (...)
    {
        return HttpGetResult{};
    }
    return result;
}
} // namespace platform
