// The online update check against a real HTTP server on 127.0.0.1: what is asked, what the
// user is told, and what the browser is asked to open.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "instrument/Vantrel.h"
#include "platform/Profile.h"
#include "platform/headless/HeadlessWindow.h"
#include "support/LoopbackHttpServer.h"
#include "support/PluginFixture.h"
#include "synth/UpdateCheck.h"

namespace
{
using platform::HeadlessWindow;
using platform::MessageAnswer;
using platform::MessageBoxRequest;
using platform::MessageButtons;
using platform::MessageIcon;
using vtest::LoopbackHttpServer;

// The check's texts as the tests expect them; each test compares the whole string, so any change
// in the wording must be made here as well.
const char* const kContactError = "An error occurred while contacting harrowlanemusic.com.";
const char* const kInvalidCall = "Invalid call to harrowlanemusic.com.";
const char* const kUpToDate = "Your version is up to date.";
const char* const kNewVersionTitle = "New Version of Vantrel Detected";

// The full question shown for a newer version, with the installed version fixed at 1.2.2. The
// version argument is spliced in as the check formats it, so a line end trailing the answer stays
// in the text, as the "line end kept" case shows.
std::string NewVersionText(const std::string& version)
{
    return "A new version of Vantrel is available.\n\n\tYour version: \t1.2.2\n\tNew version: \t" +
           version +
           "\n\nDo you want to go to http://www.harrowlanemusic.com to get the new "
           "version?";
}

// A server answering every request with one fixed response.
LoopbackHttpServer::Handler Answer(std::string bytes)
{
    // The bytes are captured by copy and the request head is ignored. The false flag is the one
    // the silent server below sets to true.
    return [bytes](const std::string&) { return LoopbackHttpServer::Reply{bytes, false}; };
}

// Aims the check at the loopback server with short limits: 1000 ms to connect and 1500 ms in all.
// The bounded-time test depends on the total limit.
update::Options Local(int port)
{
    update::Options options;
    options.server = update::Server{"127.0.0.1", port};
    options.connectTimeoutMs = 1000;
    options.totalTimeoutMs = 1500;
    return options;
}

// The one box shown; fails the test when there is not exactly one.
MessageBoxRequest OnlyBox(const HeadlessWindow& ui)
{
    EXPECT_EQ(ui.messages().size(), 1u);
    // With no box shown, an empty request is returned, so the callers' field checks fail instead
    // of reading from an empty list.
    return ui.messages().empty() ? MessageBoxRequest{} : ui.messages().front();
}

// Each row pairs a raw server answer with the return code and the box it must produce. The
// answer's first digit is read as the major, the second as the minor, and the rest, line ends
// included, as the patch. So "1210" shows as 1.2.10 and counts as newer than 1.2.2, while "1104"
// is older.
TEST(UpdateCheck, EachAnswerGivesItsMessage)
{
    struct Case
    {
        const char* name;
        std::string response;
        int result;
        std::string title;
        std::string text;
        MessageButtons buttons;
        MessageIcon icon;
    };
    const std::string check = "Check Online for Update";
    // Response builds a raw HTTP reply from a status, a body and extra header lines. The last row
    // does without it, to send bytes that have no status line.
    const auto ok = LoopbackHttpServer::Response;
    // Codes seen here: 0 when an answer was understood, including one with no digits, which reads
    // as up to date; -3 for a body of markup or a status other than 200, even when the markup
    // holds digits; -1 when no usable answer arrived, an empty body included.
    const Case cases[] = {
        {"current", ok(200, "1202", ""), 0, check, kUpToDate, MessageButtons::Ok,
         MessageIcon::Information},
        {"older", ok(200, "1104", ""), 0, check, kUpToDate, MessageButtons::Ok,
         MessageIcon::Information},
        {"patch", ok(200, "1203", ""), 0, kNewVersionTitle, NewVersionText("1.2.3"),
         MessageButtons::YesNo, MessageIcon::None},
        {"two-digit patch", ok(200, "1210", ""), 0, kNewVersionTitle, NewVersionText("1.2.10"),
         MessageButtons::YesNo, MessageIcon::None},
        {"major", ok(200, "2001", ""), 0, kNewVersionTitle, NewVersionText("2.0.1"),
         MessageButtons::YesNo, MessageIcon::None},
        {"line end kept", ok(200, "1300\r\n", ""), 0, kNewVersionTitle, NewVersionText("1.3.0\r\n"),
         MessageButtons::YesNo, MessageIcon::None},
        {"no digits", ok(200, "abc", ""), 0, check, kUpToDate, MessageButtons::Ok,
         MessageIcon::Information},
        {"html page", ok(200, "<html><body><p>1300</p></body></html>", ""), -3, check, kInvalidCall,
         MessageButtons::Ok, MessageIcon::Error},
        {"server error page", ok(404, "<h1>Not Found</h1>", ""), -3, check, kInvalidCall,
         MessageButtons::Ok, MessageIcon::Error},
        {"empty body", ok(200, "", ""), -1, check, kContactError, MessageButtons::Ok,
         MessageIcon::Error},
        {"no status line", "garbage without a status line\r\n\r\n1300", -1, check, kContactError,
         MessageButtons::Ok, MessageIcon::Error},
    };
    // A fresh server and window for every row, so no requests or boxes from one row are counted in
    // the next.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server(Answer(c.response));
        HeadlessWindow ui;
        EXPECT_EQ(update::CheckForUpdate(ui, Local(server.Port())), c.result);
        const MessageBoxRequest box = OnlyBox(ui);
        EXPECT_EQ(box.title, c.title);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.buttons, c.buttons);
        EXPECT_EQ(box.icon, c.icon);
        // Unanswered, a question counts as No: no browser.
        EXPECT_TRUE(ui.webAddresses().empty());
    }
}

// rfind with position 0 tests that the recorded head starts with the exact request line. Header
// lines are searched for between CRLFs, so a longer header name cannot match.
TEST(UpdateCheck, SendsTheQueryAsTheProduct)
{
    LoopbackHttpServer server(Answer(LoopbackHttpServer::Response(200, "1202")));
    HeadlessWindow ui;
    update::CheckForUpdate(ui, Local(server.Port()));
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& head = requests[0];
    EXPECT_EQ(head.rfind("GET /music/version/?file=vantrel HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: Vantrel\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nAccept: */*\r\n"), std::string::npos) << head;
}

// One server answers both checks with 1.2.3. Only the scripted answer differs, and only Yes sends
// the download page to the browser.
TEST(UpdateCheck, YesOpensTheDownloadPageAndNoOpensNothing)
{
    LoopbackHttpServer server(Answer(LoopbackHttpServer::Response(200, "1203")));
    HeadlessWindow yes;
    yes.scriptMessageAnswer(MessageAnswer::Yes);
    EXPECT_EQ(update::CheckForUpdate(yes, Local(server.Port())), 0);
    EXPECT_EQ(yes.webAddresses(),
              std::vector<std::string>{"http://www.harrowlanemusic.com/music/vst.html"});

    HeadlessWindow no;
    no.scriptMessageAnswer(MessageAnswer::No);
    EXPECT_EQ(update::CheckForUpdate(no, Local(server.Port())), 0);
    EXPECT_EQ(no.messages().size(), 1u);
    EXPECT_TRUE(no.webAddresses().empty());
}

// UnusedPort gives a port with nothing listening, so the connection itself fails. The silent
// server receives the request but sends no answer, so only the total limit ends that wait.
TEST(UpdateCheck, AnUnreachableOrSilentServerGivesTheContactErrorInBoundedTime)
{
    LoopbackHttpServer silent(
        [](const std::string&) {
            return LoopbackHttpServer::Reply{"", true};
        });
    const int ports[] = {LoopbackHttpServer::UnusedPort(), silent.Port()};
    for (const int port : ports)
    {
        SCOPED_TRACE(port);
        HeadlessWindow ui;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(update::CheckForUpdate(ui, Local(port)), -1);
        const auto took = std::chrono::steady_clock::now() - start;
        // The total limit is 1.5 s; far above it would mean the limit does not hold.
        EXPECT_LT(took, std::chrono::seconds(5));
        EXPECT_EQ(OnlyBox(ui).text, kContactError);
        EXPECT_EQ(OnlyBox(ui).icon, MessageIcon::Error);
    }
    // One request reached the silent server, so the limit there struck while waiting for the
    // answer, not while connecting.
    EXPECT_EQ(silent.Requests().size(), 1u);
}

TEST(UpdateCheck, RedirectsAreFollowedOnlyOnTheSameServer)
{
    // Read by reference inside the handler and set only once the server exists, because the second
    // redirect must name the server's own port.
    int port = 0;
    LoopbackHttpServer server(
        [&port](const std::string& head)
        {
            const auto moved = [](const std::string& to)
            {
                return LoopbackHttpServer::Reply{
                    LoopbackHttpServer::Response(302, "", "Location: " + to + "\r\n"), false};
            };
            // The chain runs from the version path to a relative path, from there to an absolute
            // address on the same host and port, and then to a 200 answer of "1210". Any other
            // request is sent to another host.
            if (head.rfind("GET /music/version/", 0) == 0)
            {
                return moved("/moved/once");
            }
            if (head.rfind("GET /moved/once ", 0) == 0)
            {
                return moved("http://127.0.0.1:" + std::to_string(port) + "/moved/twice");
            }
            if (head.rfind("GET /moved/twice ", 0) == 0)
            {
                return LoopbackHttpServer::Reply{LoopbackHttpServer::Response(200, "1210"), false};
            }
            return moved("http://elsewhere.invalid/music/version/");
        });
    port = server.Port();
    HeadlessWindow ui;
    EXPECT_EQ(update::CheckForUpdate(ui, Local(port)), 0);
    EXPECT_EQ(OnlyBox(ui).text, NewVersionText("1.2.10"));
    EXPECT_EQ(server.Requests().size(), 3u);

    // Another host name, another port, a user-name trick or an endless chain: not followed
    // (the other server, which would tell of a new version, hears nothing), and the empty
    // answer of the redirect is a contact error.
    LoopbackHttpServer other(Answer(LoopbackHttpServer::Response(200, "1300")));
    const std::string otherPort = std::to_string(other.Port());
    const std::string targets[] = {
        "http://localhost:" + otherPort + "/music/version/?file=vantrel",
        "http://127.0.0.1:" + otherPort + "/x",
        "//localhost:" + otherPort + "/x",
        "http://127.0.0.1:" + std::to_string(port) + "@localhost:" + otherPort + "/x",
        "/loop",
    };
    for (const std::string& to : targets)
    {
        SCOPED_TRACE(to);
        LoopbackHttpServer away(
            [to](const std::string&)
            {
                return LoopbackHttpServer::Reply{
                    LoopbackHttpServer::Response(301, "", "Location: " + to + "\r\n"), false};
            });
        HeadlessWindow contact;
        EXPECT_EQ(update::CheckForUpdate(contact, Local(away.Port())), -1);
        EXPECT_EQ(OnlyBox(contact).text, kContactError);
        // Only the chain on the same server is followed, and only so far.
        const size_t asked = to == "/loop" ? update::kMaxRedirects + 1 : 1;
        EXPECT_EQ(away.Requests().size(), asked);
    }
    EXPECT_TRUE(other.Requests().empty());
}

TEST(UpdateCheck, AnOversizedAnswerIsCut)
{
    // Four digits and then 100000 filler bytes. The version shown keeps the digits and
    // kMaxAnswerBytes - 4 filler bytes, so the answer is cut to kMaxAnswerBytes bytes before it is
    // formatted, and the check still returns 0.
    const std::string body = "1300" + std::string(100000, 'x');
    LoopbackHttpServer server(Answer(LoopbackHttpServer::Response(200, body)));
    HeadlessWindow ui;
    EXPECT_EQ(update::CheckForUpdate(ui, Local(server.Port())), 0);
    const std::string text = OnlyBox(ui).text;
    const std::string shown = "1.3.0" + std::string(update::kMaxAnswerBytes - 4, 'x') + "\n";
    EXPECT_NE(text.find("\tNew version: \t" + shown), std::string::npos);
}

TEST(UpdateCheck, ServerSettingIsAHostAndAPortOnly)
{
    struct Case
    {
        const char* text;
        bool valid;
        const char* host;
        int port;
    };
    // A host alone gets port 80. A port must be all digits and lie between 1 and 65535. An empty
    // text, a leading dash, a path or query, a user name, a space and a bracketed address are all
    // refused.
    const Case cases[] = {
        {"127.0.0.1:8080", true, "127.0.0.1", 8080},
        {"updates.example.org", true, "updates.example.org", 80},
        {"host:65535", true, "host", 65535},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:", false, "", 0},
        {"host:80x", false, "", 0},
        {"", false, "", 0},
        {"-oProxy", false, "", 0},
        {"evil.example/path?x", false, "", 0},
        {"user@evil.example", false, "", 0},
        {"host name", false, "", 0},
        {"[::1]:80", false, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        update::Server server;
        EXPECT_EQ(update::ParseServer(c.text, &server), c.valid);
        // The output is compared only on success; what a refused text leaves in it is not checked.
        if (c.valid)
        {
            EXPECT_EQ(server.host, c.host);
            EXPECT_EQ(server.port, c.port);
        }
    }
}

// The plug-in's own entry point, pointed at the test server by the settings file.
TEST(UpdateCheck, ThePluginAsksTheServerOfItsSettingsFile)
{
    // Settings are read from a scratch configuration home, so no setting of the user's takes part.
    vtest::ScopedConfigHome home;
    LoopbackHttpServer server(Answer(LoopbackHttpServer::Response(200, "2001\n")));
    auto plug = std::make_unique<Vantrel>();
    const std::string file = plug->ConfigurationFilePath();
    // The setting is stored as host:port under the key Server of the section Online, and it takes
    // effect only after ReadConfiguration.
    ASSERT_TRUE(platform::ProfileWriteString(file, "Online", "Server",
                                             "127.0.0.1:" + std::to_string(server.Port())));
    ASSERT_EQ(plug->ReadConfiguration(), Synth::ConfigRead::Ok);

    HeadlessWindow yes;
    yes.scriptMessageAnswer(MessageAnswer::Yes);
    EXPECT_EQ(plug->CheckForUpdate(yes), 0);
    EXPECT_EQ(OnlyBox(yes).text, NewVersionText("2.0.1\n"));
    EXPECT_EQ(yes.webAddresses(),
              std::vector<std::string>{"http://www.harrowlanemusic.com/music/vst.html"});
    EXPECT_EQ(server.Requests().size(), 1u);

    // A setting that is no host and port sends nothing anywhere.
    ASSERT_TRUE(platform::ProfileWriteString(file, "Online", "Server", "127.0.0.1/x?y"));
    plug->ReadConfiguration();
    HeadlessWindow refused;
    // A refused setting gives -1 and the contact error, the same result as an unreachable server.
    EXPECT_EQ(plug->CheckForUpdate(refused), -1);
    EXPECT_EQ(OnlyBox(refused).text, kContactError);
    EXPECT_EQ(server.Requests().size(), 1u);

    // Without the key, the built-in server again.
    ASSERT_TRUE(platform::ProfileClearSection(file, "Online"));
    plug->ReadConfiguration();
    // The setting reads back empty rather than keeping the refused text from before.
    EXPECT_EQ(plug->UpdateServerSetting(), "");
}
} // namespace
