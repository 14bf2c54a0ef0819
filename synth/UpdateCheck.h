#pragma once
// Asking the maker's update server for the newest released version, and telling the user.
// The server answers a short text that begins with the version as digits: one for the major
// number, one for the minor, then the patch with at least two (1.2.10 is 1210).

#include <string>

namespace platform
{
class UserInterface;
}

namespace update
{
// The maker's web site: its domain as the messages name it, the update server, the home page
// of the web-site menu item and the download page offered when a newer version exists.
constexpr const char* kMakerDomain = "harrowlanemusic.com";
constexpr const char* kUpdateHost = "www.harrowlanemusic.com";
constexpr int kUpdatePort = 80;
constexpr const char* kWebSite = "http://www.harrowlanemusic.com";
constexpr const char* kHomePage = "http://www.harrowlanemusic.com/";
constexpr const char* kDownloadPage = "http://www.harrowlanemusic.com/music/vst.html";

constexpr const char* kProductName = "Vantrel";
constexpr const char* kQueryObject = "music/version/?file=vantrel";
constexpr const char* kTitle = "Check Online for Update";

// The check runs on the editor's thread: a server that does not answer must not hold the
// host's interface for longer than this.
constexpr int kConnectTimeoutMs = 4000;
constexpr int kTotalTimeoutMs = 8000;
// Ample for a version number; a larger answer is none (the contact error).
constexpr size_t kMaxAnswerBytes = 4096;
// Of the answer, the new-version question shows the first line and of it at most this many
// bytes: the version's digits and a short rest (" beta", a date).
constexpr size_t kMaxShownAnswerBytes = 32;
// Redirects to the same server are followed this many times; to another host never.
constexpr int kMaxRedirects = 3;

enum Result
{
    kDone = 0,
    kNoContact = -1,
    kInternalFailure = -2,
    kInvalidAnswer = -3
};

struct Server
{
    std::string host;
    int port = kUpdatePort;
};

// [any thread] A server setting: "host" or "host:port", the host a name or an IPv4 address
// (letters, digits, dots and hyphens), the port 1..65535. False for anything else, which could
// otherwise change what is requested.
bool ParseServer(const std::string& text, Server* server);

struct Options
{
    Server server{kUpdateHost, kUpdatePort};
    bool serverValid = true; // false: a server setting that could not be used; nothing is sent
    int connectTimeoutMs = kConnectTimeoutMs;
    int totalTimeoutMs = kTotalTimeoutMs;
};

// [any thread] A redirect target on the server asked: an absolute path, or an http address
// naming the same host and port, its object plain text (no spaces or control characters). The
// object to request next goes to *object; false for anything else, which is not followed.
bool SameServerObject(const std::string& location, const Server& server, std::string* object);

// [UI thread] What a server's non-empty answer means to the user: exactly one message box, and
// the download page opened when the newer version is not declined. Returns a Result.
int TellAnswer(platform::UserInterface& ui, const std::string& answer);

// [UI thread, blocking up to the total timeout per request] Asks the server, then shows exactly
// one message box through ui; when a newer version exists and the user does not decline, opens
// the download page through ui. Returns a Result.
int CheckForUpdate(platform::UserInterface& ui, const Options& options);

// [any thread] The running version in the server's form (1.2.2 is 1202) and as text.
int RunningVersionNumber();
const char* RunningVersionText();
} // namespace update
