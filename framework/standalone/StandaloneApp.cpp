/*
 * Runs the plug-in as a program of its own. It parses the command line, creates the instrument
 * with a JackHost as its host, and applies the kept state plus any bank or program asked for. It
 * then opens the JACK client and its ports and the panel's window, and turns a main loop until a
 * quit request, a closed window or a lost server. The order matters: the window opens before the
 * plug-in is started and the client activated, so a program that cannot show its panel never makes
 * sound. quit() tears down the window, then the client, then suspends the plug-in, and the state
 * is saved after that.
 */
#include "framework/standalone/StandaloneApp.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <mutex>

#include "framework/IPlugBase.h"
#include "framework/IPlugEditor.h"
#include "framework/graphics/IGraphics.h"
#include "framework/standalone/JackHost.h"
#include "framework/standalone/StandaloneOptions.h"
#include "framework/standalone/StateFile.h"
#include "platform/AppWindow.h"
#include "platform/Paths.h"
#include "platform/QuitRequest.h"
#include "platform/jack/JackClient.h"

namespace standalone
{
namespace
{
// How often the main loop turns: the panel's events and redraws want about 60 turns a second;
// without a panel only the quit requests and the state matter, and they wake the loop at once.
constexpr int kEditorTurnMs = 15;
constexpr int kHeadlessTurnMs = 250;

// The cast to unsigned char keeps bytes above 0x7F out of std::tolower as negative values, which
// it does not accept. Example: "My Synth" gives "my synth", the tag that prefixes every message
// and names the program in hints.
std::string lowerCase(std::string text)
{
    for (char& c : text)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Members are destroyed in reverse order (window, client, host, instrument), so the host is gone
// before the instrument it served.
class Program
{
  public:
    explicit Program(const StandaloneProduct& product)
        : mProduct(product), mTag(lowerCase(product.name))
    {
    }

    // quit() may already have run at the end of mainLoop. Every step it takes checks its pointer
    // or flag, so a second call does nothing harmful. SetHost(nullptr) keeps the instrument from
    // holding the host that is destroyed just before it.
    ~Program()
    {
        quit();
        if (mPlug)
        {
            mPlug->SetHost(nullptr);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    int run(const std::vector<std::string>& arguments);

  private:
    void say(const std::string& text) const
    {
        std::fprintf(stderr, "%s: %s\n", mTag.c_str(), text.c_str());
    }
    int usageError(const std::string& text) const
    {
        say(text);
        return kExitUsage;
    }
    // The bank and program the command line asks for, over the kept state.
    int prepareState();
    int openClient();
    void noServer();
    // A failure before the sound starts, shown in a message box over the panel as well.
    void showInWindow(const std::string& text, const std::string& title);
    int mainLoop();
    void quit();

    const StandaloneProduct& mProduct;
    const std::string mTag;
    StandaloneOptions mOptions;
    std::unique_ptr<IPlugBase> mPlug;
    std::unique_ptr<JackHost> mHost;
    std::unique_ptr<platform::jack::Client> mClient;
    std::unique_ptr<platform::AppWindow> mWindow;
    std::string mStatePath;
    platform::jack::PortId mMidiInput = -1;
    std::array<platform::jack::PortId, JackHost::kChannels> mInputs{-1, -1};
    std::array<platform::jack::PortId, JackHost::kChannels> mOutputs{-1, -1};
};

// Returns 0 for --help and --version, kExitUsage for a bad command line or argument, and
// kExitFailure for anything else that stops the start.
int Program::run(const std::vector<std::string>& arguments)
{
    std::string error;
    if (!parseStandaloneOptions(arguments, mProduct.name, mOptions, error))
    {
        return usageError(error);
    }
    if (mOptions.help)
    {
        std::fputs(standaloneUsage(mTag, mProduct.name).c_str(), stdout);
        return 0;
    }
    if (mOptions.version)
    {
        std::printf("%s %s\n", mProduct.name.c_str(), mProduct.version.c_str());
        return 0;
    }
    if (!platform::catchQuitSignals())
    {
        say("cannot take the interrupt and termination signals");
        return kExitFailure;
    }
    mPlug = mProduct.create();
    if (!mPlug)
    {
        say("cannot create the instrument");
        return kExitFailure;
    }
    // As every binding hands a plug-in over: no program slot stays without a record.
    mPlug->FillEmptySlots("Empty");
    // The host is attached before prepareState, so program changes made while loading raise its
    // flag. mainLoop clears that flag, since the final save covers them.
    mHost = std::make_unique<JackHost>(*mPlug);
    mPlug->SetHost(mHost.get());
    if (const int status = prepareState(); status != 0)
    {
        return status;
    }
    if (const int status = openClient(); status != 0)
    {
        return status;
    }
    return mainLoop();
}

// The bank file is loaded after the kept state and so replaces its programs. --program is then
// resolved against the names of that bank. A damaged state is only reported; a missing or foreign
// bank, or an unknown program, is a usage error.
int Program::prepareState()
{
    mStatePath = mProduct.stateFile(*mPlug);
    switch (loadState(*mPlug, mStatePath))
    {
    case StateLoad::Damaged:
        say("the state kept in " + mStatePath + " could not be read; it was set aside as " +
            mStatePath + ".damaged, and the startup bank is used");
        break;
    case StateLoad::Absent:
    case StateLoad::Loaded:
        break;
    }
    if (!mOptions.bankFile.empty())
    {
        if (!platform::PathExists(mOptions.bankFile))
        {
            return usageError("--bank " + mOptions.bankFile + ": no such file");
        }
        if (!mPlug->LoadBankFile(mOptions.bankFile))
        {
            return usageError("--bank " + mOptions.bankFile + ": not a bank file of " +
                              mProduct.name + ", or damaged; nothing was loaded");
        }
    }
    if (!mOptions.program.empty())
    {
        std::vector<std::string> names;
        for (int i = 0; i < mPlug->NPrograms(); ++i)
        {
            names.push_back(mPlug->GetPreset(i)->name);
        }
        std::string error;
        const int program = resolveProgram(mOptions.program, names, error);
        if (program < 0)
        {
            return usageError(error);
        }
        std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
        mPlug->RecallProgramSlot(program);
    }
    return 0;
}

void Program::noServer()
{
    say("no JACK server is running, and " + mTag +
        " never starts one of its own.\n"
        "Start JACK first, then " +
        mTag +
        " again. For example:\n"
        "    jackd -d alsa              JACK2 on the default sound card (package jackd2)\n"
        "    qjackctl                   JACK's control panel, which starts and stops it\n"
        "On a desktop that runs PipeWire, its JACK layer is the server: install\n"
        "pipewire-jack and start the program as\n"
        "    pw-jack " +
        mTag);
    showInWindow("No JACK server is running, and " + mProduct.name +
                     " never starts one of its own.\n\n"
                     "Start JACK first (with QjackCtl, or jackd -d alsa in a terminal), then " +
                     mProduct.name +
                     " again. On a desktop that runs PipeWire, its JACK layer is the server: "
                     "install pipewire-jack and start the program as \"pw-jack " +
                     mTag + "\".",
                 mProduct.name + ": no JACK server");
}

// The window is a local one: it is destroyed on return, after the editor has closed it, so the
// real window can still be created later.
void Program::showInWindow(const std::string& text, const std::string& title)
{
    // Started from a desktop menu, nobody reads standard error: the panel's window opens just
    // to say it. Without a display (or with --no-editor) standard error has said it already.
    IPlugEditor* editor = mPlug ? mPlug->GetEditor() : nullptr;
    if (mOptions.noEditor || editor == nullptr || editor->Graphics() == nullptr)
    {
        return;
    }
    std::string whyNot;
    auto window =
        platform::AppWindow::create(mProduct.name, editor->Width(), editor->Height(), whyNot);
    if (!window || !editor->OpenWindow(window->handle()))
    {
        return;
    }
    editor->Graphics()->ShowMessageBox(text, title, platform::MessageButtons::Ok,
                                       platform::MessageIcon::Error);
    editor->CloseWindow();
}

// whyNot is shared by all the port calls. When a port id comes back negative, the text reported is
// whatever those calls left in it.
int Program::openClient()
{
    bool serverMissing = false;
    std::string whyNot;
    mClient = platform::jack::Client::open(mOptions.clientName, *mHost, serverMissing, whyNot);
    if (!mClient)
    {
        if (serverMissing)
        {
            noServer();
        }
        else
        {
            say("cannot open a JACK client: " + whyNot);
            showInWindow("Cannot open a JACK client: " + whyNot + ".",
                         mProduct.name + ": JACK refused");
        }
        return kExitFailure;
    }
    using platform::jack::PortKind;
    mMidiInput = mClient->addPort("midi_in", PortKind::MidiInput, whyNot);
    mInputs = {mClient->addPort("in_left", PortKind::AudioInput, whyNot),
               mClient->addPort("in_right", PortKind::AudioInput, whyNot)};
    mOutputs = {mClient->addPort("out_left", PortKind::AudioOutput, whyNot),
                mClient->addPort("out_right", PortKind::AudioOutput, whyNot)};
    if (mMidiInput < 0 || mInputs[0] < 0 || mInputs[1] < 0 || mOutputs[0] < 0 || mOutputs[1] < 0)
    {
        say(whyNot);
        return kExitFailure;
    }
    mHost->setPorts(mMidiInput, mInputs, mOutputs);

    // The window before any sound: a program that cannot show its panel stops here.
    IPlugEditor* editor = mPlug->GetEditor();
    if (!mOptions.noEditor && editor != nullptr)
    {
        mWindow =
            platform::AppWindow::create(mProduct.name, editor->Width(), editor->Height(), whyNot);
        if (!mWindow || !editor->OpenWindow(mWindow->handle()))
        {
            say("cannot open the window" + (whyNot.empty() ? std::string() : ": " + whyNot) +
                ". Without a display, run " + mTag + " --no-editor.");
            mWindow.reset();
            return kExitFailure;
        }
        mHost->setWindow(mWindow.get());
    }

    // The plug-in takes the server's rate and size before activation, so the first process cycle
    // finds it started and its buffers sized. A failed activation goes through quit(), which
    // undoes the start.
    mHost->start(mClient->sampleRate(), mClient->bufferSize());
    if (!mClient->activate(whyNot))
    {
        say(whyNot);
        quit();
        return kExitFailure;
    }
    // Connection problems are reported one by one and do not stop the program.
    if (mOptions.connect)
    {
        const std::vector<platform::jack::PortId> outputs(mOutputs.begin(), mOutputs.end());
        for (const std::string& problem : mClient->connectToSystem(outputs, mMidiInput))
        {
            say(problem);
        }
    }
    std::printf("%s: JACK client \"%s\" at %u Hz, %u frames per cycle\n", mTag.c_str(),
                mClient->name().c_str(), mClient->sampleRate(), mClient->bufferSize());
    // Flushed so the status line reaches a pipe or log at once, not when the program ends.
    std::fflush(stdout);
    return 0;
}

// The panel's idle runs only when a window was opened. A lost server is checked before the quit
// request, so it yields kExitFailure even when both arrive in the same turn.
int Program::mainLoop()
{
    IPlugEditor* editor = mWindow ? mPlug->GetEditor() : nullptr;
    // What starting changed is saved at the end; from here on a stored program is saved at once.
    mHost->takeProgramsChanged();
    int status = 0;
    while (true)
    {
        // Nonzero when a quit signal arrived. The timeout only sets how long a quiet turn waits.
        const int request = platform::waitForQuitRequest(editor ? kEditorTurnMs : kHeadlessTurnMs);
        if (mHost->lostServer())
        {
            say("the JACK server stopped or dropped this client; the state is saved, and the "
                "program quits");
            status = kExitFailure;
            break;
        }
        if (request != 0)
        {
            break;
        }
        if (mWindow)
        {
            mWindow->pump();
            if (mWindow->closeRequested())
            {
                break;
            }
            // The idle a host gives its editor: the product's own first (LEDs, the learn
            // switch), under the instance lock, then the panel's events and redraws.
            {
                // OnIdle runs under the instance lock. While the lock is held, the audio thread's
                // try-lock fails and that cycle is silent, its MIDI kept for the next one.
                std::lock_guard<std::recursive_mutex> lock(mPlug->Mutex());
                mPlug->OnIdle();
            }
            editor->EditorIdle();
        }
        // A failed save is reported and the loop goes on. The flag is already cleared, so the next
        // attempt waits for another program change or the final save.
        if (mHost->takeProgramsChanged() && !saveState(*mPlug, mStatePath))
        {
            say("cannot write the state to " + mStatePath);
        }
    }
    // The client is closed before the final save, so no process cycle touches the instance while
    // it is written.
    quit();
    if (!saveState(*mPlug, mStatePath))
    {
        say("cannot write the state to " + mStatePath);
        return kExitFailure;
    }
    return status;
}

// The editor leaves the window before the window is destroyed. The host forgets the window first,
// so a resize request cannot reach it. The client is deactivated before stop(), which expects the
// client already stopped.
void Program::quit()
{
    if (IPlugEditor* editor = mPlug ? mPlug->GetEditor() : nullptr; editor && mWindow)
    {
        editor->CloseWindow();
    }
    if (mHost)
    {
        mHost->setWindow(nullptr);
    }
    mWindow.reset();
    if (mClient)
    {
        mClient->deactivate();
    }
    mClient.reset();
    if (mHost)
    {
        mHost->stop();
    }
}
} // namespace

// If run() throws, Program's destructor still runs during unwinding, closing the window and
// client. The exception's text goes to standard error, and the status stays kExitFailure.
int runStandalone(const std::vector<std::string>& arguments, const StandaloneProduct& product)
{
    int status = kExitFailure;
    try
    {
        Program program(product);
        status = program.run(arguments);
    }
    catch (const std::exception& failure)
    {
        std::fprintf(stderr, "%s: %s\n", lowerCase(product.name).c_str(), failure.what());
    }
    std::fflush(stdout);
    return status;
}
} // namespace standalone
