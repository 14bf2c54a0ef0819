#include "cli/ProgramOverview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vantrel::host
{

namespace
{
// Silence shows as this level rather than minus infinity.
constexpr double kFloorDb = -150.0;

double decibels(double level)
{
    return level > 0.0 ? std::max(kFloorDb, 20.0 * std::log10(level)) : kFloorDb;
}

std::string formatDb(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string median(std::vector<double> values)
{
    if (values.empty())
    {
        return "-";
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    const double value =
        values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return formatDb(value);
}
} // namespace

double LevelMeter::rmsDb() const
{
    return decibels(mPhraseSamples > 0 ? std::sqrt(mSquares / double(mPhraseSamples)) : 0.0);
}

double LevelMeter::peakDb() const
{
    return decibels(mPeak);
}

std::string escapeHtml(const std::string& text)
{
    std::string escaped;
    for (const char c : text)
    {
        switch (c)
        {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Names come from the plug-in (or a bank file) and file names from them: both are escaped
// wherever they appear, inside quoted attributes too.
bool writeOverviewPage(const std::string& folder, const std::string& title,
                       const std::vector<OverviewRow>& rows, std::string& error)
{
    std::vector<double> levels;
    for (const OverviewRow& row : rows)
    {
        levels.push_back(row.rmsDb);
    }
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
            escapeHtml(title) + "</title>\n";
    page += "<style>\nbody { font-family: sans-serif; background: #222; color: #ddd; }\n"
            "table { border-collapse: collapse; }\n"
            "td, th { padding: 2px 8px; border-bottom: 1px solid #444; text-align: left; }\n"
            "td.level { text-align: right; font-variant-numeric: tabular-nums; }\n"
            "a { color: #9cf; }\n</style>\n</head>\n<body>\n";
    page += "<h1>" + escapeHtml(title) + "</h1>\n";
    page += "<p>Level: RMS of both channels over the phrase, peak over the whole file, in dB "
            "full scale. Median RMS " +
            median(levels) +
            " dB. Pictures: time left to right, 40 Hz to half the sample rate bottom to top "
            "(logarithmic), level black (-96 dB) to white (0 dB).</p>\n";
    page += "<table>\n<tr><th>#</th><th>program</th><th>kind</th><th>RMS</th><th>peak</th>"
            "<th>spectrogram</th></tr>\n";
    for (const OverviewRow& row : rows)
    {
        page += "<tr><td>" + std::to_string(row.number) + "</td><td><a href=\"" +
                escapeHtml(row.wavFile) + "\">" + escapeHtml(row.name) + "</a></td><td>" +
                escapeHtml(row.kind) + (row.wheel ? ", wheel" : "") + "</td><td class=\"level\">" +
                formatDb(row.rmsDb) + "</td><td class=\"level\">" + formatDb(row.peakDb) +
                "</td><td>";
        if (!row.pictureFile.empty())
        {
            page += "<img src=\"" + escapeHtml(row.pictureFile) + "\" alt=\"spectrogram of " +
                    escapeHtml(row.name) + "\">";
        }
        page += "</td></tr>\n";
    }
    page += "</table>\n</body>\n</html>\n";

    const std::filesystem::path target = std::filesystem::path(folder) / "index.html";
    std::filesystem::path temporary = target;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << page;
        out.close();
        if (!out)
        {
            error = "cannot write '" + temporary.string() + "'";
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec)
    {
        error = "cannot write '" + target.string() + "': " + ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

} // namespace vantrel::host
