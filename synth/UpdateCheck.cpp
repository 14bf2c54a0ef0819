/*
 * Asks an HTTP server for the newest version number and turns the answer into exactly one message
 * box through the user interface. Synth::CheckForUpdate parses the configured server setting into
 * Options, then update::CheckForUpdate calls FetchAnswer and hands any non-empty body to
 * TellAnswer. FetchAnswer follows redirects only while SameServerObject accepts them. TellAnswer
 * compares LeadingNumber of the answer with RunningVersionNumber, which packs the build's version
 * into the server's form. An unreachable server, a rejected setting and an exception each end in
 * the contact error box, told apart only by the returned Result.
 */
#include "synth/UpdateCheck.h"

#include <chrono>
#include <climits>
#include <exception>

#include "Version.h"
#include "platform/HttpClient.h"
#include "platform/UserInterface.h"
#include "synth/Synth.h"

namespace update
{
namespace
{
using Clock = std::chrono::steady_clock;

// The characters ParseServer allows in a host name or IPv4 address.
bool IsHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

// ASCII-only lowercasing, so the comparison does not depend on the process locale.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (Lower(a[i]) != Lower(b[i]))
        {
            return false;
        }
    }
    return true;
}

// Printable ASCII other than space. Control bytes, spaces and any byte of a non-ASCII character
// fail. An empty text passes.
bool IsObjectText(const std::string& text)
{
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f)
        {
            return false;
        }
    }
    return true;
}

} // namespace

bool SameServerObject(const std::string& location, const Server& server, std::string* object)
{
    std::string rest;
    // An absolute path stays on the server asked. Its leading slash is dropped because request
    // objects are written without one, as kQueryObject is.
    if (!location.empty() && location[0] == '/')
    {
        if (location.size() > 1 && location[1] == '/')
        {
            return false; // "//host/..." names a host
        }
        rest = location.substr(1);
    }
    else
    {
        static const std::string kScheme = "http://";
        if (location.size() < kScheme.size() ||
            !SameText(location.substr(0, kScheme.size()), kScheme))
        {
            return false;
        }
        const size_t start = kScheme.size();
        size_t end = location.find_first_of("/?#", start);
        if (end == std::string::npos)
        {
            end = location.size();
        }
        Server target;
        if (!ParseServer(location.substr(start, end - start), &target) ||
            !SameText(target.host, server.host) || target.port != server.port)
        {
            return false;
        }
        rest = end < location.size() && location[end] == '/' ? location.substr(end + 1)
                                                             : location.substr(end);
    }
    // A fragment is never sent. "a?b#c" becomes "a?b".
    const size_t fragment = rest.find('#');
    if (fragment != std::string::npos)
    {
        rest.resize(fragment);
    }
    if (!IsObjectText(rest))
    {
        return false;
    }
    *object = rest;
    return true;
}

namespace
{
// The answer's text, empty when the server could not be reached or gave no body.
std::string FetchAnswer(const Options& options)
{
    // One deadline covers the whole chain of redirects, so the total never exceeds totalTimeoutMs,
    // however many hops there are.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(options.totalTimeoutMs);
    platform::HttpGetRequest request;
    request.host = options.server.host;
    request.port = options.server.port;
    request.object = kQueryObject;
    request.userAgent = kProductName;
    request.accept = "*/*";
    request.connectTimeoutMs = options.connectTimeoutMs;
    request.maxBodyBytes = kMaxAnswerBytes;
    // The first request plus at most kMaxRedirects redirects, four requests in all. A redirect on
    // the last hop leaves the loop and yields the empty answer.
    for (int hop = 0; hop <= kMaxRedirects; ++hop)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
        {
            return {};
        }
        // Each hop gets only what is left of the shared deadline. A negative or zero remainder
        // returns before any request is sent.
        request.totalTimeoutMs = static_cast<int>(left);
        platform::HttpGetResult result = platform::HttpGet(request);
        if (!result.answered)
        {
            return {};
        }
        std::string next;
        // A redirect that SameServerObject rejects falls through to the status check below, where
        // its 3xx status makes it no contact.
        if (result.status >= 300 && result.status < 400 && !result.location.empty() &&
            SameServerObject(result.location, options.server, &next))
        {
            request.object = next;
            continue;
        }
        // Only a whole answer that the server calls a success is one: a failed request (its
        // status says so, whatever its body looks like), a redirect elsewhere, a transfer cut
        // short, run out of time or over the limit are no contact.
        if (result.status != 200 || !result.complete)
        {
            return {};
        }
        return result.body;
    }
    return {};
}

// The decimal number the text begins with; no leading digit gives 0. Held below INT_MAX.
int LeadingNumber(const std::string& text)
{
    // Accumulated in long long and capped at INT_MAX. A long run of digits cannot overflow;
    // "99999999999" gives INT_MAX.
    long long value = 0;
    for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        // "1210 beta" gives 1210. "beta" gives 0, which never exceeds the running version.
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
        {
            return INT_MAX;
        }
    }
    return static_cast<int>(value);
}

// What of the answer the question shows: its first line, with the line end the server sent,
// and of that line at most kMaxShownAnswerBytes, cut at a character's start. A longer answer
// would make the question taller or wider than any screen.
std::string ShownAnswer(const std::string& answer)
{
    // Whichever of CR or LF comes first ends the line. With neither, the whole answer is the line
    // and no ending is added.
    const size_t lineEnd = answer.find_first_of("\r\n");
    std::string line = answer.substr(0, lineEnd);
    std::string ending;
    if (lineEnd != std::string::npos)
    {
        // A CRLF pair is kept whole, a lone CR or LF as it is.
        ending = answer.compare(lineEnd, 2, "\r\n") == 0 ? "\r\n" : answer.substr(lineEnd, 1);
    }
    if (line.size() > kMaxShownAnswerBytes)
    {
        size_t cut = kMaxShownAnswerBytes;
        // line[cut] exists because the line is longer than the limit. Stepping back while that
        // byte is a 10xxxxxx continuation byte lands on a character's first byte. For example, a
        // two-byte character at bytes 31 and 32 cuts at 31.
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        {
            --cut; // a UTF-8 continuation byte: the character starts earlier
        }
        line.resize(cut);
        // A cut line loses its ending, because the text after it no longer belongs to that line.
        ending.clear();
    }
    for (char& c : line)
    {
        // Tabs and other control characters would move or hide the text around them.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        {
            c = ' ';
        }
    }
    return line + ending;
}

// "1210" is "1.2.10", "2001" is "2.0.1"; whatever follows the digits stays, as far as shown.
std::string NewVersionText(const std::string& answer)
{
    const std::string shown = ShownAnswer(answer);
    std::string text;
    // at() throws std::out_of_range for a shown answer under three characters. CheckForUpdate
    // turns that into kInternalFailure. For "1210", the digit at index 2 is not '0', so "10"
    // follows the second dot, giving "1.2.10".
    text += shown.at(0);
    text += '.';
    text += shown.at(1);
    text += '.';
    text += shown.substr(shown.at(2) == '0' ? 3 : 2);
    return text;
}

void ShowContactError(platform::UserInterface& ui)
{
    platform::MessageBoxRequest box;
    box.title = kTitle;
    box.text = std::string("An error occurred while contacting ") + kMakerDomain + ".";
    box.buttons = platform::MessageButtons::Ok;
    box.icon = platform::MessageIcon::Error;
    ui.messageBox(box);
}

} // namespace

// An answer containing '<' is treated as markup, such as an error page, and is refused before any
// number is read.
int TellAnswer(platform::UserInterface& ui, const std::string& answer)
{
    if (answer.find('<') != std::string::npos)
    {
        platform::MessageBoxRequest box;
        box.title = kTitle;
        box.text = std::string("Invalid call to ") + kMakerDomain + ".";
        box.buttons = platform::MessageButtons::Ok;
        box.icon = platform::MessageIcon::Error;
        ui.messageBox(box);
        return kInvalidAnswer;
    }
    platform::MessageBoxRequest box;
    // A leading number equal to the running one counts as up to date. So does an answer with no
    // leading digits, since it yields 0.
    if (LeadingNumber(answer) <= RunningVersionNumber())
    {
        box.title = kTitle;
        box.text = "Your version is up to date.";
        box.buttons = platform::MessageButtons::Ok;
        box.icon = platform::MessageIcon::Information;
        ui.messageBox(box);
        return kDone;
    }
    box.title = std::string("New Version of ") + kProductName + " Detected";
    box.text = std::string("A new version of ") + kProductName + " is available.\n\n" +
               "\tYour version: \t" + RunningVersionText() + "\n" + "\tNew version: \t" +
               NewVersionText(answer) + "\n" + "\nDo you want to go to " + kWebSite +
               " to get the new version?";
    box.buttons = platform::MessageButtons::YesNo;
    box.icon = platform::MessageIcon::None;
    // Any answer other than No opens the download page.
    if (ui.messageBox(box) != platform::MessageAnswer::No)
    {
        // A browser that cannot be started is not reported.
        ui.openWebAddress(kDownloadPage);
    }
    return kDone;
}

bool ParseServer(const std::string& text, Server* server)
{
    // Without a colon the host is the whole text and the port keeps kUpdatePort. With a second
    // colon, as in "h:1:2", the port text "1:2" fails the digit test.
    const size_t colon = text.find(':');
    const std::string host = text.substr(0, colon);
    if (host.empty() || host.size() > 253 || host[0] == '-' || host[0] == '.')
    {
        return false;
    }
    for (const char c : host)
    {
        if (!IsHostCharacter(c))
        {
            return false;
        }
    }
    int port = kUpdatePort;
    if (colon != std::string::npos)
    {
        const std::string digits = text.substr(colon + 1);
        // Five digits at most keeps the int small before the range check. "99999" passes this test
        // and is then refused as above 65535, as is "0".
        if (digits.empty() || digits.size() > 5)
        {
            return false;
        }
        port = 0;
        for (const char c : digits)
        {
            if (c < '0' || c > '9')
            {
                return false;
            }
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535)
        {
            return false;
        }
    }
    server->host = host;
    server->port = port;
    return true;
}

int CheckForUpdate(platform::UserInterface& ui, const Options& options)
{
    std::string answer;
    try
    {
        // A rejected setting sends nothing. The empty answer then shows the contact error and
        // returns kNoContact.
        if (options.serverValid)
        {
            answer = FetchAnswer(options);
        }
    }
    catch (const std::exception&)
    {
        answer.clear();
    }
    if (answer.empty())
    {
        ShowContactError(ui);
        return kNoContact;
    }
    // A throw while answering still shows the contact error box, so the user always sees one
    // message. Only the Result tells it apart.
    try
    {
        return TellAnswer(ui, answer);
    }
    catch (const std::exception&)
    {
        ShowContactError(ui);
        return kInternalFailure;
    }
}

int RunningVersionNumber()
{
    // VANTREL_VERSION_NUMBER is read as major×10000 + minor×100 + patch. 10210 gives 1, 2 and 10,
    // hence 1000 + 200 + 10 = 1210.
    constexpr int kMajor = VANTREL_VERSION_NUMBER / 10000;
    constexpr int kMinor = VANTREL_VERSION_NUMBER / 100 % 100;
    constexpr int kPatch = VANTREL_VERSION_NUMBER % 100;
    return kMajor * 1000 + kMinor * 100 + kPatch;
}

const char* RunningVersionText()
{
    return VANTREL_VERSION_TEXT;
}
} // namespace update

int Synth::CheckForUpdate(platform::UserInterface& ui)
{
    update::Options options;
    // An empty setting keeps the built-in server in Options.
    if (!mUpdateServer.empty())
    {
        options.serverValid = update::ParseServer(mUpdateServer, &options.server);
    }
    return update::CheckForUpdate(ui, options);
}
