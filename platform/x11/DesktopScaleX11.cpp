// The desktop's scale on an X display: "Xft.dpi" of the X resources (what desktops set for a
// larger text and interface, 192 on a doubled screen) and GDK_SCALE (the toolkit's whole-number
// scale, set by some sessions instead).
#include "platform/EditorWindow.h"
#include "platform/x11/X11Api.h"

#include <cstdlib>
#include <string>

namespace platform
{
namespace
{
// The value of "Xft.dpi" in the resource text (lines "name:\tvalue"), 0 when absent or not a
// number in a sane range.
double xftDpi(const char* resources)
{
    if (resources == nullptr)
    {
        return 0.0;
    }
    const std::string text(resources);
    size_t line = 0;
    while (line < text.size())
    {
        size_t end = text.find('\n', line);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        const std::string entry = text.substr(line, end - line);
        line = end + 1;
        static const std::string kName = "Xft.dpi:";
        if (entry.compare(0, kName.size(), kName) != 0)
        {
            continue;
        }
        const std::string value = entry.substr(kName.size());
        char* rest = nullptr;
        const double dpi = std::strtod(value.c_str(), &rest);
        // Numbers are printed by xrdb in the C form; 24 to 960 dots per inch is any real screen.
        if (rest != value.c_str() && dpi >= 24.0 && dpi <= 960.0)
        {
            return dpi;
        }
    }
    return 0.0;
}

// GDK_SCALE as a whole number from 1 to 8, 0 when unset or anything else.
int gdkScale()
{
    const char* text = std::getenv("GDK_SCALE");
    if (text == nullptr || text[0] < '1' || text[0] > '8' || text[1] != '\0')
    {
        return 0;
    }
    return text[0] - '0';
}
} // namespace

double DesktopScale()
{
    double scale = 1.0;
    if (const int gdk = gdkScale())
    {
        scale = gdk;
    }
    x11::Connection connection;
    if (connection.ok())
    {
        const double dpi = xftDpi(connection.api().GetResourceManagerString(connection.display()));
        if (dpi > 0.0 && dpi / 96.0 > scale)
        {
            scale = dpi / 96.0;
        }
    }
    return scale;
}
} // namespace platform
