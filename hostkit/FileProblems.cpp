/*
 * Turns a path's filesystem status into a short, lower-case reason why it cannot be read as a
 * file, or into an empty string for a regular file. Callers append it after their own "cannot read
 * ...: " text. status() follows symbolic links, so a link to a regular file counts as regular.
 */
#include "hostkit/FileProblems.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vantrel::host
{

std::string whyNotReadable(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec)
    {
        // The system's own words ("Too many levels of symbolic links"), begun in lower case
        // as the rest of the message is.
        std::string reason = ec.message();
        // Only an ASCII capital is lowered: "Permission denied" becomes "permission denied".
        if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z')
        {
            reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
        }
        return reason;
    }
    switch (status.type())
    {
    case std::filesystem::file_type::regular:
        return {};
    case std::filesystem::file_type::not_found:
        return "no such file or directory";
    case std::filesystem::file_type::directory:
        return "it is a folder";
    case std::filesystem::file_type::fifo:
        return "it is a named pipe, not a regular file";
    case std::filesystem::file_type::socket:
        return "it is a socket, not a regular file";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
        return "it is a device, not a regular file";
    // Types not listed, such as an unknown type, land here.
    default:
        return "not a regular file";
    }
}

} // namespace vantrel::host
