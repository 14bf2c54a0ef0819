#include "platform/UserInterface.h"

namespace platform
{
bool IsWebAddress(const std::string& address)
{
    std::string rest;
    if (address.compare(0, 7, "http://") == 0)
    {
        rest = address.substr(7);
    }
    else if (address.compare(0, 8, "https://") == 0)
    {
        rest = address.substr(8);
    }
    else
    {
        return false;
    }
    if (rest.empty() || rest[0] == '/' || rest[0] == '-')
    {
        return false;
    }
    for (const char c : rest)
    {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes above 0x7F pass, so UTF-8 in a host or path is accepted.
        if (byte <= 0x20 || byte == 0x7f)
        {
            return false;
        }
    }
    return true;
}
} // namespace platform
