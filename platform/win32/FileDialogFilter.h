#pragma once
// The file list filter of the common file dialogs for a request's file type.

#include <string>

namespace platform
{
// The extension the dialog filters by and adds to a typed name: a plain extension ("fxp"), else
// empty.
inline std::wstring PlainExtension(const std::string& extension)
{
    std::wstring plain;
    for (char c : extension)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        {
            plain += static_cast<wchar_t>(c);
        }
        else
        {
            return {};
        }
    }
    return plain;
}

// The lpstrFilter pairs (shown text, pattern), ending in an empty pair: a plain extension lists
// its files (then every file as a second choice); a blank one (no file type) lists only names
// without an extension, as "*." matches; an empty one or anything else lists every file.
inline std::wstring DialogFilter(const std::string& extension)
{
    const std::wstring plain = PlainExtension(extension);
    const bool blank = !extension.empty() && extension.find_first_not_of(' ') == std::string::npos;
    std::wstring filter;
    if (!plain.empty())
    {
        filter += L"*." + plain + L'\0' + L"*." + plain + L'\0';
    }
    if (blank)
    {
        filter += std::wstring(L"*.") + L'\0' + L"*." + L'\0';
    }
    else
    {
        filter += std::wstring(L"*.*") + L'\0' + L"*.*" + L'\0';
    }
    return filter + L'\0';
}
} // namespace platform
