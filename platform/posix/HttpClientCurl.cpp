#include <curl/curl.h>

#include <mutex>
#include <string>

#include "platform/HttpClient.h"

namespace platform
{
namespace
{
// libcurl's global state, set up once per process and never torn down: a plug-in library may
// be unloaded while another user of libcurl in the host still needs it.
bool CurlReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

struct BodySink
{
    std::string* body;
    size_t limit;
    bool truncated;
};

// Appends one piece; past the limit, keeps what fits and ends the transfer.
size_t AppendPiece(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    const size_t room = sink->limit - sink->body->size();
    if (bytes > room)
    {
        sink->body->append(data, room);
        sink->truncated = true;
        return 0;
    }
    sink->body->append(data, bytes);
    return bytes;
}

struct EasyHandle
{
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle()
    {
        if (handle != nullptr)
        {
            curl_easy_cleanup(handle);
        }
        curl_slist_free_all(headers);
    }
};
} // namespace

HttpGetResult HttpGet(const HttpGetRequest& request)
{
    HttpGetResult result;
    try
    {
        if (!CurlReady())
        {
            return result;
        }
        EasyHandle easy;
        if (easy.handle == nullptr)
        {
            return result;
        }
        CURL* curl = easy.handle;
        const std::string url =
            "http://" + request.host + ":" + std::to_string(request.port) + "/" + request.object;
        const std::string accept = "Accept: " + request.accept;
        easy.headers = curl_slist_append(nullptr, accept.c_str());
        BodySink sink{&result.body, request.maxBodyBytes, false};

        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers);
        // Direct access: no proxy from the environment.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        // The host's threads must not receive signals from the name lookup's timer.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(request.connectTimeoutMs));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeoutMs));
        // Pieces of at most 1024 bytes, as the answer is read.
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 1024L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendPiece);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

        // A transfer that times out or is cut short keeps the body read so far; only a
        // transfer that ends as the server announced it is complete (libcurl checks the length
        // and the chunked body's end).
        const CURLcode code = curl_easy_perform(curl);
        result.truncated = sink.truncated;
        result.complete = code == CURLE_OK && !sink.truncated;

        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        result.answered = status != 0;
        result.status = static_cast<int>(status);
        char* location = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
            location != nullptr)
        {
            result.location = location;
        }
        if (!result.answered)
        {
            result.body.clear();
            result.complete = false;
        }
    }
    catch (...)
    {
        return HttpGetResult{};
    }
    return result;
}
} // namespace platform
