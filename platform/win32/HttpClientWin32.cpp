#include <windows.h>
#include <wininet.h>

#include <string>

#include "platform/HttpClient.h"

// WinINet bounds each step of an exchange on its own (the connect, each send, each read) and
// the name lookup not at all, so a silent or slow server could hold the caller far past its
// budget. The exchange therefore runs on a worker thread of its own: the caller waits for it
// until the deadline and no longer, then closes the session (which ends what WinINet can end)
// and returns as unanswered. A worker still inside a name lookup finishes on its own; it keeps
// its own reference to this module and its own share of the exchange's state, so neither the
// library nor the state goes away under it.

namespace platform
{
namespace
{
// What the caller and the worker share; the last of the two to let go frees it.
struct Exchange
{
    HttpGetRequest request;
    HttpGetResult result;
    ULONGLONG deadline = 0; // on GetTickCount64's clock
    HMODULE module = nullptr;
    HANDLE finished = nullptr; // set by the worker when result holds its answer
    CRITICAL_SECTION lock{};
    HINTERNET session = nullptr; // while open; under lock
    bool cut = false;            // the caller gave up; under lock
    LONG owners = 2;
};

void Release(Exchange* exchange)
{
    if (InterlockedDecrement(&exchange->owners) == 0)
    {
        DeleteCriticalSection(&exchange->lock);
        CloseHandle(exchange->finished);
        delete exchange;
    }
}

// The time left before the deadline, at least 1 ms (WinINet takes 0 as "no limit").
DWORD Remaining(const Exchange& exchange)
{
    const ULONGLONG now = GetTickCount64();
    return now >= exchange.deadline ? 1 : static_cast<DWORD>(exchange.deadline - now);
}

bool Late(const Exchange& exchange)
{
    return GetTickCount64() >= exchange.deadline;
}

void SetTimeout(HINTERNET handle, DWORD option, DWORD milliseconds)
{
    DWORD value = milliseconds > 0 ? milliseconds : 1;
    InternetSetOptionA(handle, option, &value, sizeof value);
}

// From what is left of the budget, on every handle: not every WinINet passes the limits of a
// parent handle on to the handles opened from it.
void SetTimeouts(HINTERNET handle, const Exchange& exchange)
{
    const DWORD left = Remaining(exchange);
    const DWORD connect = exchange.request.connectTimeoutMs > 0
                              ? static_cast<DWORD>(exchange.request.connectTimeoutMs)
                              : left;
    SetTimeout(handle, INTERNET_OPTION_CONNECT_TIMEOUT, connect < left ? connect : left);
    SetTimeout(handle, INTERNET_OPTION_SEND_TIMEOUT, left);
    SetTimeout(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, left);
}

// The exchange itself, on the worker. Handles it opens after the caller has cut the session
// fail at once, as their parent is gone.
void RunExchange(Exchange& exchange, HINTERNET session)
{
    const HttpGetRequest& request = exchange.request;
    HttpGetResult& result = exchange.result;
    SetTimeouts(session, exchange);
    HINTERNET connection =
        InternetConnectA(session, request.host.c_str(), static_cast<INTERNET_PORT>(request.port),
                         nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (connection == nullptr)
    {
        return;
    }
    SetTimeouts(connection, exchange);
    const std::string object = "/" + request.object;
    LPCSTR acceptTypes[] = {request.accept.c_str(), nullptr};
    const DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_COOKIES |
                        INTERNET_FLAG_NO_UI | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                        INTERNET_FLAG_PRAGMA_NOCACHE;
    HINTERNET call = HttpOpenRequestA(connection, "GET", object.c_str(), nullptr, nullptr,
                                      acceptTypes, flags, 0);
    if (call == nullptr)
    {
        return;
    }
    SetTimeouts(call, exchange);
    if (!HttpSendRequestA(call, nullptr, 0, nullptr, 0) || Late(exchange))
    {
        return;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoA(call, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                        nullptr))
    {
        return;
    }
    char location[2048];
    DWORD locationSize = sizeof location;
    if (HttpQueryInfoA(call, HTTP_QUERY_LOCATION, location, &locationSize, nullptr))
    {
        result.location.assign(location, locationSize);
    }
    // The length the server announced, when it did; a body that ends short of it was cut.
    DWORD announced = 0;
    DWORD announcedSize = sizeof announced;
    const bool lengthKnown =
        HttpQueryInfoA(call, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &announced,
                       &announcedSize, nullptr) != FALSE;
    char piece[1024];
    bool ended = false;
    for (;;)
    {
        SetTimeout(call, INTERNET_OPTION_RECEIVE_TIMEOUT, Remaining(exchange));
        DWORD read = 0;
        const BOOL ok = InternetReadFile(call, piece, sizeof piece, &read);
        if (Late(exchange))
        {
            break; // a piece that came after the deadline does not count
        }
        if (!ok)
        {
            break;
        }
        if (read == 0)
        {
            ended = true;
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
    result.answered = true;
    result.status = static_cast<int>(status);
    result.complete = ended && !result.truncated &&
                      (!lengthKnown || result.body.size() == static_cast<size_t>(announced));
    // The request and connection handles close with the session (InternetCloseHandle closes a
    // handle's children), in the worker or, when cut, in the caller.
}

DWORD WINAPI Worker(void* parameter)
{
    auto* exchange = static_cast<Exchange*>(parameter);
    const HMODULE module = exchange->module;
    HINTERNET session = InternetOpenA(exchange->request.userAgent.c_str(),
                                      INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    bool cut = false;
    if (session != nullptr)
    {
        EnterCriticalSection(&exchange->lock);
        cut = exchange->cut;
        if (!cut)
        {
            exchange->session = session;
        }
        LeaveCriticalSection(&exchange->lock);
        if (cut)
        {
            InternetCloseHandle(session);
        }
        else
        {
            try
            {
                RunExchange(*exchange, session);
            }
            catch (...)
            {
                exchange->result = HttpGetResult{};
            }
            EnterCriticalSection(&exchange->lock);
            if (exchange->session != nullptr)
            {
                InternetCloseHandle(exchange->session);
                exchange->session = nullptr;
            }
            LeaveCriticalSection(&exchange->lock);
        }
    }
    SetEvent(exchange->finished);
    Release(exchange);
    if (module != nullptr)
    {
        FreeLibraryAndExitThread(module, 0);
    }
    return 0;
}
} // namespace

HttpGetResult HttpGet(const HttpGetRequest& request)
{
    Exchange* exchange = nullptr;
    try
    {
        exchange = new Exchange;
        exchange->request = request;
    }
    catch (...)
    {
        delete exchange;
        return HttpGetResult{};
    }
    const DWORD budget =
        request.totalTimeoutMs > 0 ? static_cast<DWORD>(request.totalTimeoutMs) : 1;
    exchange->deadline = GetTickCount64() + budget;
    InitializeCriticalSection(&exchange->lock);
    exchange->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The worker holds this module loaded until it ends, even past a host unloading us.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Worker),
                       &exchange->module);
    HANDLE thread = exchange->finished == nullptr
                        ? nullptr
                        : CreateThread(nullptr, 0, &Worker, exchange, 0, nullptr);
    if (thread == nullptr)
    {
        if (exchange->module != nullptr)
        {
            FreeLibrary(exchange->module);
        }
        exchange->owners = 1;
        Release(exchange);
        return HttpGetResult{};
    }
    CloseHandle(thread);

    HttpGetResult result;
    if (WaitForSingleObject(exchange->finished, Remaining(*exchange)) == WAIT_OBJECT_0)
    {
        result = exchange->result;
    }
    else
    {
        // Out of time: end what WinINet can end; the worker lets go when it returns.
        EnterCriticalSection(&exchange->lock);
        exchange->cut = true;
        if (exchange->session != nullptr)
        {
            InternetCloseHandle(exchange->session);
            exchange->session = nullptr;
        }
        LeaveCriticalSection(&exchange->lock);
    }
    Release(exchange);
    return result;
}
} // namespace platform
