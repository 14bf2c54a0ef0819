#include "cli/ProgramOverview.h"

#include "engine/InverseFft.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

namespace vantrel::host
{

namespace
{
// Silence shows as this level rather than minus infinity.
constexpr double kFloorDb = -150.0;
constexpr double kPi = 3.14159265358979323846;
// 8192-point frames: 5.9 Hz bins at 48 kHz, so even the lowest octave band (22 to 44 Hz) has a
// few bins of its own.
constexpr int kSpectrumFrameBits = 13;
// Ten octave bands, centred on 31.25 Hz to 16 kHz (1 kHz times powers of two).
constexpr double kLowestBandHz = 31.25;
constexpr int kOctaveBands = 10;
constexpr double kCentroidFloor = 1e-8; // -80 dB in power
constexpr std::ptrdiff_t kAttackSmoothingMs = 5;
// An offset 30 dB under the level is a thousandth of its power: the step it makes when a chord
// starts or stops stays under the sound, and it takes no headroom worth having.
constexpr double kDcCeilingDb = -30.0;
// A side signal 15 dB under the mid is where a sound stops sounding centred.
constexpr double kNarrowestWideDb = -15.0;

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

} // namespace

double LevelMeter::rmsDb() const
{
    return decibels(mPhraseSamples > 0 ? std::sqrt(mSquares / double(mPhraseSamples)) : 0.0);
}

double LevelMeter::peakDb() const
{
    return decibels(mPeak);
}

double LevelMeter::widthDb() const
{
    if (mMidSquares <= 0.0)
    {
        return mSideSquares > 0.0 ? -kFloorDb : kFloorDb;
    }
    return mSideSquares > 0.0 ? std::max(kFloorDb, 10.0 * std::log10(mSideSquares / mMidSquares))
                              : kFloorDb;
}

double LevelMeter::balanceDb() const
{
    const double louder = std::max(mLeftSquares, mRightSquares);
    const double quieter = std::min(mLeftSquares, mRightSquares);
    if (louder <= 0.0)
    {
        return 0.0;
    }
    return quieter > 0.0 ? 10.0 * std::log10(louder / quieter) : -kFloorDb;
}

double LevelMeter::dcDb() const
{
    const int64_t frames = std::min(mFrames, mPhraseFrames);
    if (frames <= 0 || mSquares <= 0.0)
    {
        return kFloorDb;
    }
    const double offset =
        std::max(std::abs(mLeftSum), std::abs(mRightSum)) / static_cast<double>(frames);
    const double level = std::sqrt(mSquares / double(mPhraseSamples));
    return decibels(offset / level);
}

SoundFigures LevelMeter::figures(double sampleRate, int64_t onsetFrame, int64_t noteFrames) const
{
    SoundFigures figures;
    figures.rmsDb = rmsDb();
    figures.peakDb = peakDb();
    figures.widthDb = widthDb();
    figures.balanceDb = balanceDb();
    figures.dcDb = dcDb();
    const SpectrumFigures spectrum = spectrumFigures(mMono, mPhraseFrames, sampleRate);
    figures.bandHz = spectrum.bandHz;
    figures.centroidHz = spectrum.centroidHz;
    figures.attackMs = attackMs(mPower, sampleRate, onsetFrame, noteFrames);
    return figures;
}

SpectrumFigures spectrumFigures(const std::vector<float>& signal, int64_t frames, double sampleRate)
{
    SpectrumFigures figures;
    const auto length =
        static_cast<std::size_t>(std::clamp<int64_t>(frames, 0, int64_t(signal.size())));
    if (length == 0 || sampleRate <= 0.0)
    {
        return figures;
    }
    // Hann-windowed frames overlapping by half, their power spectra averaged; a signal shorter
    // than a frame is padded with silence.
    const InverseFft transform(kSpectrumFrameBits);
    const int frameSize = transform.size();
    const int bins = frameSize / 2;
    std::vector<double> window(static_cast<std::size_t>(frameSize));
    for (int i = 0; i < frameSize; ++i)
    {
        window[std::size_t(i)] = 0.5 - 0.5 * std::cos(2 * kPi * i / frameSize);
    }
    std::vector<double> power(static_cast<std::size_t>(bins), 0.0);
    std::vector<double> re(static_cast<std::size_t>(frameSize));
    std::vector<double> im(static_cast<std::size_t>(frameSize));
    const std::size_t hop = static_cast<std::size_t>(frameSize / 2);
    for (std::size_t start = 0; start == 0 || start + hop < length; start += hop)
    {
        for (int i = 0; i < frameSize; ++i)
        {
            const std::size_t at = start + std::size_t(i);
            re[std::size_t(i)] =
                (at < length ? static_cast<double>(signal[at]) : 0.0) * window[std::size_t(i)];
            im[std::size_t(i)] = 0.0;
        }
        transform.run(re.data(), im.data());
        for (int bin = 1; bin < bins; ++bin)
        {
            power[std::size_t(bin)] += re[std::size_t(bin)] * re[std::size_t(bin)] +
                                       im[std::size_t(bin)] * im[std::size_t(bin)];
        }
    }
    const double binHz = sampleRate / frameSize;
    // The centre of gravity of the power spectrum: where a tone's energy sits, a sawtooth's
    // near three times its fundamental, a sine's on it. The window's far leakage and the
    // rounding floor of the samples do not count (bins 80 dB under the strongest).
    const double floorPower = *std::max_element(power.begin(), power.end()) * kCentroidFloor;
    double weighted = 0.0;
    double total = 0.0;
    std::vector<double> bands(kOctaveBands, 0.0);
    for (int bin = 1; bin < bins; ++bin)
    {
        const double hz = bin * binHz;
        if (power[std::size_t(bin)] > floorPower)
        {
            weighted += hz * power[std::size_t(bin)];
            total += power[std::size_t(bin)];
        }
        // Band k spans its centre 31.25 Hz * 2^k from a half octave below to a half above.
        const double position = std::log2(hz / kLowestBandHz) + 0.5;
        if (position >= 0.0 && position < kOctaveBands)
        {
            bands[static_cast<std::size_t>(position)] += power[std::size_t(bin)];
        }
    }
    if (total > 0.0)
    {
        figures.centroidHz = weighted / total;
        const auto loudest = std::max_element(bands.begin(), bands.end()) - bands.begin();
        figures.bandHz = kLowestBandHz * std::pow(2.0, static_cast<double>(loudest));
    }
    return figures;
}

double attackMs(const std::vector<float>& power, double sampleRate, int64_t onsetFrame,
                int64_t noteFrames)
{
    const auto step = std::max<int64_t>(1, std::llround(sampleRate / 1000.0));
    const int64_t end = std::min<int64_t>(onsetFrame + noteFrames, int64_t(power.size()));
    std::vector<double> levels;
    for (int64_t start = std::max<int64_t>(0, onsetFrame); start + step <= end; start += step)
    {
        double sum = 0.0;
        for (int64_t i = start; i < start + step; ++i)
        {
            sum += static_cast<double>(power[std::size_t(i)]);
        }
        levels.push_back(sum / static_cast<double>(step));
    }
    if (levels.empty())
    {
        return 0.0;
    }
    // A noisy hit (a snare, a hi-hat) jumps by several dB from one millisecond to the next: the
    // level is the mean of the 5 ms around each millisecond, so one loud millisecond does not
    // set the mark.
    std::vector<double> smoothed(levels.size());
    const auto count = static_cast<std::ptrdiff_t>(levels.size());
    for (std::ptrdiff_t i = 0; i < count; ++i)
    {
        const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, i - kAttackSmoothingMs / 2);
        const std::ptrdiff_t last = std::min<std::ptrdiff_t>(count - 1, i + kAttackSmoothingMs / 2);
        double sum = 0.0;
        for (std::ptrdiff_t j = first; j <= last; ++j)
        {
            sum += levels[std::size_t(j)];
        }
        smoothed[std::size_t(i)] = sum / static_cast<double>(last - first + 1);
    }
    // Mean squares: within 3 dB is within half the highest.
    const double highest = *std::max_element(smoothed.begin(), smoothed.end());
    std::size_t reached = 0;
    while (reached < smoothed.size() && smoothed[reached] < highest * 0.5)
    {
        ++reached;
    }
    return static_cast<double>(reached) * static_cast<double>(step) * 1000.0 / sampleRate;
}

const std::vector<CategoryWindows>& categoryWindows()
{
    constexpr double kOpen = std::numeric_limits<double>::infinity();
    // Every sound: at most full scale in its phrase, and an offset a player cannot hear as a
    // thump when chords start and stop.
    const FigureRange peak{-kOpen, 0.0};
    const FigureRange dc{-kOpen, kDcCeilingDb};
    const FigureRange any{};
    // Width is a spread image, not a sound pushed to one side: the channels within 3 dB.
    const FigureRange centred{-kOpen, 3.0};
    // Wide sounds: a real side signal, yet whole in mono (side no louder than mid keeps the
    // mono sum within 3 dB of the stereo level).
    const FigureRange wide{kNarrowestWideDb, 0.0};
    static const std::vector<CategoryWindows> kWindows = {
        // kind, level from median, peak, width, balance, band, centroid, attack, DC.
        // Leads cut through: near the bank's level or above, bright, speaking at once.
        {ProgramKind::Lead,
         {-3.0, 6.0},
         peak,
         any,
         centred,
         any,
         {700.0, kOpen},
         {-kOpen, 60.0},
         dc},
        // Pads swell as they like, but are wide.
        {ProgramKind::Pad, {-6.0, 6.0}, peak, wide, centred, any, any, any, dc},
        {ProgramKind::Keys, {-6.0, 6.0}, peak, any, centred, any, any, any, dc},
        // Basses carry weight: main energy in the octave around 63 Hz or higher (above 44 Hz),
        // not under the bank's level by more than 3 dB.
        {ProgramKind::Bass, {-3.0, 6.0}, peak, any, centred, {62.5, kOpen}, any, any, dc},
        // Drums hit on the beat.
        {ProgramKind::Drum, {-10.0, 10.0}, peak, any, centred, any, any, {-kOpen, 10.0}, dc},
        {ProgramKind::Sequence, {-10.0, 10.0}, peak, any, centred, any, any, any, dc},
        {ProgramKind::Effect, {-10.0, 10.0}, peak, any, centred, any, any, any, dc},
        // Anything else ("Init") is a starting point: only the ceilings.
        {ProgramKind::Other, any, peak, any, centred, any, any, any, dc},
    };
    return kWindows;
}

CategoryWindows windowsFor(ProgramKind kind, bool ensemble)
{
    const auto& table = categoryWindows();
    CategoryWindows windows = table.back();
    for (const CategoryWindows& row : table)
    {
        if (row.kind == kind)
        {
            windows = row;
        }
    }
    if (ensemble && kind != ProgramKind::Other)
    {
        for (const CategoryWindows& row : table)
        {
            if (row.kind == ProgramKind::Pad)
            {
                windows.widthDb = row.widthDb;
            }
        }
    }
    return windows;
}

FigureMarks outsideWindows(const SoundFigures& figures, const CategoryWindows& windows,
                           double medianRmsDb)
{
    FigureMarks marks;
    marks.level = !windows.levelFromMedianDb.contains(figures.rmsDb - medianRmsDb);
    marks.peak = !windows.peakDb.contains(figures.peakDb);
    marks.width = !windows.widthDb.contains(figures.widthDb);
    marks.balance = !windows.balanceDb.contains(figures.balanceDb);
    marks.band = !windows.bandHz.contains(figures.bandHz);
    marks.centroid = !windows.centroidHz.contains(figures.centroidHz);
    marks.attack = !windows.attackMs.contains(figures.attackMs);
    marks.dc = !windows.dcDb.contains(figures.dcDb);
    return marks;
}

bool showsEnsembleOn(const std::string& parameterName, const std::string& display)
{
    auto trimmed = [](const std::string& text)
    {
        const size_t first = text.find_first_not_of(' ');
        const size_t last = text.find_last_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    return trimmed(parameterName) == "Ensembl" && trimmed(display) == "on";
}

double medianLevelDb(const std::vector<double>& levels)
{
    if (levels.empty())
    {
        return 0.0;
    }
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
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

namespace
{
std::string formatHz(double hz)
{
    char text[32];
    if (hz >= 1000.0)
    {
        std::snprintf(text, sizeof text, "%.1fk", hz / 1000.0);
    }
    else
    {
        std::snprintf(text, sizeof text, "%ld", std::lround(hz));
    }
    return text;
}

std::string formatWidth(double db)
{
    return db <= kFloorDb ? std::string("mono") : formatDb(db);
}

std::string formatRange(const FigureRange& range, const char* unit, bool hz)
{
    if (range.open())
    {
        return "";
    }
    auto number = [&](double value) { return hz ? formatHz(value) : formatDb(value); };
    if (range.low == -std::numeric_limits<double>::infinity())
    {
        return "&le; " + number(range.high) + unit;
    }
    if (range.high == std::numeric_limits<double>::infinity())
    {
        return "&ge; " + number(range.low) + unit;
    }
    return number(range.low) + " to " + number(range.high) + unit;
}

// One figure's cell: marked, with its window as a tooltip, when outside it.
std::string figureCell(const std::string& text, bool outside, const std::string& window)
{
    if (!outside)
    {
        return "<td class=\"level\">" + text + "</td>";
    }
    return "<td class=\"level out\" title=\"outside " + window + "\">" + text + " !</td>";
}

std::string formatMs(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f ms", ms);
    return text;
}
} // namespace

// Names come from the plug-in (or a bank file) and file names from them: both are escaped
// wherever they appear, inside quoted attributes too.
bool writeOverviewPage(const std::string& folder, const std::string& title,
                       const std::vector<OverviewRow>& rows, std::string& error)
{
    std::vector<double> levels;
    for (const OverviewRow& row : rows)
    {
        if (row.kind != ProgramKind::Other)
        {
            levels.push_back(row.figures.rmsDb);
        }
    }
    const double medianDb = medianLevelDb(levels);
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
            escapeHtml(title) + "</title>\n";
    page += "<style>\nbody { font-family: sans-serif; background: #222; color: #ddd; }\n"
            "table { border-collapse: collapse; margin-bottom: 1em; }\n"
            "td, th { padding: 2px 8px; border-bottom: 1px solid #444; text-align: left; }\n"
            "td.level { text-align: right; font-variant-numeric: tabular-nums; }\n"
            "td.out { color: #f96; font-weight: bold; }\n"
            "a { color: #9cf; }\n</style>\n</head>\n<body>\n";
    page += "<h1>" + escapeHtml(title) + "</h1>\n";
    page += "<p>Level: RMS of both channels over the phrase, peak over the whole file, in dB "
            "full scale. Median RMS " +
            (levels.empty() ? std::string("-") : formatDb(medianDb)) +
            " dB (every kind but &quot;other&quot;). Width: side (L&minus;R)/2 against mid "
            "(L+R)/2 in dB (0 dB: the mono sum 3 dB under the stereo level). Balance: the louder "
            "channel against the quieter. Band: centre of "
            "the octave with most energy. Centroid: the spectrum's centre of gravity. Attack: "
            "from the first note-on until within 3 dB of that note's loudest. DC: the larger "
            "channel mean against the level. A figure outside its category's window is marked "
            "&quot;!&quot;. Pictures: time left to right, 40 Hz to half the sample rate bottom "
            "to top (logarithmic), level black (-96 dB) to white (0 dB).</p>\n";

    // The windows, as the marks apply them.
    page += "<table>\n<tr><th>kind</th><th>level from median</th><th>peak</th><th>width</th>"
            "<th>balance</th><th>band</th><th>centroid</th><th>attack</th><th>DC</th></tr>\n";
    for (const CategoryWindows& w : categoryWindows())
    {
        page += "<tr><td>" + std::string(programKindName(w.kind)) + "</td><td>" +
                formatRange(w.levelFromMedianDb, " dB", false) + "</td><td>" +
                formatRange(w.peakDb, " dB", false) + "</td><td>" +
                formatRange(w.widthDb, " dB", false) + "</td><td>" +
                formatRange(w.balanceDb, " dB", false) + "</td><td>" +
                formatRange(w.bandHz, " Hz", true) + "</td><td>" +
                formatRange(w.centroidHz, " Hz", true) + "</td><td>" +
                formatRange(w.attackMs, " ms", false) + "</td><td>" +
                formatRange(w.dcDb, " dB", false) + "</td></tr>\n";
    }
    page += "</table>\n<p>Programs of any kind with the ensemble on are held to the pads' "
            "width window.</p>\n";

    page += "<table>\n<tr><th>#</th><th>program</th><th>kind</th><th>RMS</th><th>peak</th>"
            "<th>width</th><th>balance</th><th>band</th><th>centroid</th><th>attack</th>"
            "<th>DC</th><th>spectrogram</th></tr>\n";
    for (const OverviewRow& row : rows)
    {
        const SoundFigures& f = row.figures;
        const CategoryWindows windows = windowsFor(row.kind, row.ensemble);
        FigureMarks marks = outsideWindows(f, windows, medianDb);
        marks.level = marks.level && !levels.empty();
        std::string kind = programKindName(row.kind);
        kind += row.ensemble ? ", ensemble" : "";
        kind += row.wheel ? ", wheel" : "";
        page += "<tr><td>" + std::to_string(row.number) + "</td><td><a href=\"" +
                escapeHtml(row.wavFile) + "\">" + escapeHtml(row.name) + "</a></td><td>" +
                escapeHtml(kind) + "</td>";
        page +=
            figureCell(formatDb(f.rmsDb), marks.level,
                       formatRange(windows.levelFromMedianDb, " dB", false) + " from the median");
        page +=
            figureCell(formatDb(f.peakDb), marks.peak, formatRange(windows.peakDb, " dB", false));
        page += figureCell(formatWidth(f.widthDb), marks.width,
                           formatRange(windows.widthDb, " dB", false));
        page += figureCell(formatDb(f.balanceDb), marks.balance,
                           formatRange(windows.balanceDb, " dB", false));
        page +=
            figureCell(formatHz(f.bandHz), marks.band, formatRange(windows.bandHz, " Hz", true));
        page += figureCell(formatHz(f.centroidHz), marks.centroid,
                           formatRange(windows.centroidHz, " Hz", true));
        page += figureCell(formatMs(f.attackMs), marks.attack,
                           formatRange(windows.attackMs, " ms", false));
        page += figureCell(f.dcDb <= kFloorDb ? std::string("-") : formatDb(f.dcDb), marks.dc,
                           formatRange(windows.dcDb, " dB", false));
        page += "<td>";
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
