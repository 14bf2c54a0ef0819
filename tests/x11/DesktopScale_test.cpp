// The panel's size without a setting of the user's: what the X desktop says of its scale
// ("Xft.dpi" among the X resources of the private display, GDK_SCALE in the environment), read
// by the product loaded through the binary interface, as a host would see it.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/PluginFixture.h"
#include "x11/VirtualDisplay.h"

extern char** environ;

namespace
{
using vtest::PluginInstance;

// Runs xprop on the private display with an argument vector; true when it succeeded.
bool xprop(std::vector<std::string> args)
{
    args.insert(args.begin(), "xprop");
    std::vector<char*> argv;
    for (std::string& a : args)
    {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xprop", nullptr, nullptr, argv.data(), environ) != 0)
    {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DesktopScaleTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string whyNot;
        if (x11_test::StartVirtualDisplay(whyNot).empty())
        {
            GTEST_SKIP() << "no X display for the editor: " << whyNot;
        }
        if (!xprop({"-root", "-remove", "RESOURCE_MANAGER"}))
        {
            GTEST_SKIP() << "xprop (x11-utils) is needed to set the display's resources";
        }
        unsetenv("GDK_SCALE");
    }
    void TearDown() override
    {
        xprop({"-root", "-remove", "RESOURCE_MANAGER"});
        unsetenv("GDK_SCALE");
    }

    // The editor's size as a new instance reports it.
    std::pair<int, int> editorSize()
    {
        auto plugin = PluginInstance::Load(VANTREL_PLUGIN_PATH);
        if (!plugin || !(plugin->Effect()->flags & effFlagsHasEditor))
        {
            return {0, 0};
        }
        ERect* rect = nullptr;
        plugin->Dispatch(effEditGetRect, 0, 0, &rect);
        return rect ? std::make_pair(rect->right - rect->left, rect->bottom - rect->top)
                    : std::make_pair(0, 0);
    }

    vtest::ScopedConfigHome mHome; // no "Editor"/"Zoom" of the user's
};

TEST_F(DesktopScaleTest, XftDpiAndGdkScaleChooseTheSize)
{
    const struct
    {
        const char* dpi; // nullptr: no resources
        const char* gdkScale;
        int width;
        int height;
    } cases[] = {
        {nullptr, nullptr, 1072, 456}, {"96", nullptr, 1072, 456},  {"110", nullptr, 1072, 456},
        {"120", nullptr, 1608, 684},   {"144", nullptr, 1608, 684}, {"168", nullptr, 2144, 912},
        {"192", nullptr, 2144, 912},   {nullptr, "2", 2144, 912},   {"96", "2", 2144, 912},
        {"144", "1", 1608, 684},       {nullptr, "x", 1072, 456},   {"lots", nullptr, 1072, 456},
    };
    for (const auto& c : cases)
    {
        xprop({"-root", "-remove", "RESOURCE_MANAGER"});
        if (c.dpi)
        {
            ASSERT_TRUE(xprop({"-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                               std::string("Xft.antialias:\t1\nXft.dpi:\t") + c.dpi + "\n"}));
        }
        if (c.gdkScale)
        {
            setenv("GDK_SCALE", c.gdkScale, 1);
        }
        else
        {
            unsetenv("GDK_SCALE");
        }
        const auto size = editorSize();
        EXPECT_EQ(size, std::make_pair(c.width, c.height))
            << "Xft.dpi " << (c.dpi ? c.dpi : "-") << ", GDK_SCALE "
            << (c.gdkScale ? c.gdkScale : "-");
    }
}
} // namespace
