// The update server's answers: a redirect's Location (the input's first line) and a body (the
// rest), as the update check takes them.
#include <cstdlib>
#include <string>

#include "platform/UserInterface.h"
#include "synth/UpdateCheck.h"

namespace
{
// Counts what the user would be shown; declines nothing, so a newer version opens the page.
class CountingUserInterface final : public platform::UserInterface
{
  public:
    platform::MenuChoice popUpMenu(const std::vector<platform::MenuItem>&, int, int) override
    {
        std::abort(); // the check never shows a menu
    }
    bool beginTextEntry(const platform::TextEntryRequest&, platform::TextEntrySink*) override
    {
        std::abort();
    }
    void cancelTextEntry() override {}
    bool isTextEntryOpen() const override { return false; }
    platform::MessageAnswer messageBox(const platform::MessageBoxRequest& request) override
    {
        ++boxes;
        // Whatever the answer, the question keeps its size: its own five line ends and one
        // kept from the answer, and a short version text.
        size_t lineEnds = 0;
        for (const char c : request.text)
        {
            lineEnds += c == '\n' ? 1u : 0u;
        }
        if (lineEnds > 6 || request.text.size() > 200 + update::kMaxShownAnswerBytes)
        {
            std::abort();
        }
        return request.buttons == platform::MessageButtons::YesNo ? platform::MessageAnswer::Yes
                                                                  : platform::MessageAnswer::Ok;
    }
    std::string fileDialog(const platform::FileDialogRequest&) override { std::abort(); }
    bool openWebAddress(const std::string& address) override
    {
        if (address != update::kDownloadPage)
        {
            std::abort(); // only the download page is ever opened
        }
        ++opened;
        return true;
    }
    int boxes = 0;
    int opened = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    const std::string location = input.substr(0, lineEnd);
    const std::string body =
        lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1);

    // A followed redirect stays on the server and asks for plain text: nothing that could end
    // the request line or add a header.
    const update::Server server{"updates.example", 8080};
    std::string object;
    if (update::SameServerObject(location, server, &object))
    {
        for (const char c : object)
        {
            if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            {
                std::abort();
            }
        }
    }

    if (!body.empty())
    {
        CountingUserInterface ui;
        const int result = update::TellAnswer(ui, body);
        if (ui.boxes != 1 || ui.opened > 1 ||
            (result != update::kDone && result != update::kInvalidAnswer))
        {
            std::abort();
        }
    }
    return 0;
}
