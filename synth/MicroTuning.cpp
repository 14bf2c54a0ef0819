#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/FileIO.h"
#include "platform/Text.h"
#include "synth/Synth.h"

// Micro-tuning: the twelve "Tune" parameters detune each pitch class by up to 100 cents. Here
// they are filled from the built-in tunings or a Scala scale file, and written back to one.
// Every tuning is relative to A: degree n is the note n semitones above A, degree 12 the
// octave, and the degree's parameter holds its pitch less 100 * n cents.

namespace
{
struct Tuning
{
    const char* name;
    double cents[Synth::kTunedDegrees]; // pitch of degrees 1..12 above A
};

const Tuning kTunings[Synth::kBuiltInTunings] = {
    {"Equal", {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200}},
    {"Just",
     {111.7313, 203.91, 315.6414, 386.3139, 498.0452, 582.5125, 701.9553, 813.6866, 884.3591,
      1015.96, 1088.269, 1200}},
    {"Kirnberger",
     {90.225, 193.849, 294.135, 386.314, 498.045, 590.224, 696.663, 792.18, 889.65, 996.091,
      1088.269, 1200}},
    {"Pythagorean",
     {113.685, 203.91, 294.1351, 407.8201, 498.0452, 611.7302, 701.9553, 815.6403, 905.8654,
      996.0905, 1109.775, 1200}},
    {"Valotti + Young",
     {94.135, 196.09, 298.045, 392.18, 501.955, 592.18, 698.045, 796.09, 894.135, 1000, 1090.225,
      1200}},
    {"Werckmeister III",
     {90.225, 192.18, 294.135, 390.225, 498.045, 588.27, 696.09, 792.18, 888.27, 996.09, 1092.18,
      1200}},
    {"Meantone, 1/4 comma",
     {85.72, 194.94, 305.672, 390.837, 502.067, 587.593, 696.578, 782.559, 892.091, 1003.122,
      1088.503, 1200}},
    {"Meantone, 1/5 comma",
     {83.576, 195.307, 307.039, 390.615, 502.346, 585.922, 697.654, 781.23, 892.961, 1004.693,
      1088.269, 1200}},
    {"Bagpipe",
     {29.85, 187.682, 256.597, 343.091, 493.957, 548.649, 684.729, 729.879, 871.949, 985.799,
      1049.363, 1200}},
    {"Chinese Lu",
     {98.955, 203.91, 315.641, 394.347, 498.045, 608.352, 701.955, 800.91, 905.865, 1017.596,
      1106.397, 1200}},
    {"Wendy Carlos Super Just",
     {104.9554, 203.91, 315.6414, 386.3139, 498.0452, 551.3181, 701.9553, 840.528, 884.3591,
      968.8264, 1088.269, 1200}},
    {"Wendy Carlos Harmonic",
     {104.9554, 203.91, 297.5131, 386.3139, 470.7811, 551.3181, 701.9553, 840.528, 905.8654,
      968.8264, 1088.269, 1200}},
    {"Pentatonic", {0, 200, 200, 500, 500, 500, 700, 700, 900, 900, 1200, 1200}},
    {"Heptatonic", {129, 129, 300, 300, 472, 643, 643, 814, 814, 986, 1157, 1157}},
};

// Parameter index of degrees 1..12: A#, B, then C up to A ("Tune C" is 72, "Tune B" 83).
constexpr int kDegreeParam[Synth::kTunedDegrees] = {82, 83, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81};

// The tuning parameters' range in cents, and how close a degree must be to count as a match.
constexpr double kMaxDetune = 100.0;
constexpr double kMatchTolerance = 0.00001;
constexpr double kCentsPerSemitone = 100.0;
constexpr double kCentsPerOctave = 1200.0;
// Scala tokens: a count of 16 or more characters, or a value of 32 or more, is not read.
constexpr size_t kCountTokenLimit = 16;
constexpr size_t kValueTokenLimit = 32;

double Clamp(double v)
{
    return v < -kMaxDetune ? -kMaxDetune : (v > kMaxDetune ? kMaxDetune : v);
}

// The file's lines: a line ends at CR LF, LF CR, LF or CR.
std::vector<std::string> SplitLines(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const char c = static_cast<char>(bytes[i]);
        if (c != '\r' && c != '\n')
        {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
        const char pair = c == '\r' ? '\n' : '\r';
        if (i + 1 < bytes.size() && static_cast<char>(bytes[i + 1]) == pair)
        {
            ++i;
        }
    }
    if (!line.empty())
    {
        lines.push_back(line);
    }
    return lines;
}

// The first token of a line: after leading blanks and tabs, up to the next blank or tab.
std::string FirstToken(const std::string& line)
{
    const size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos)
    {
        return {};
    }
    const size_t end = line.find_first_of(" \t", begin);
    return line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The decimal integer at the start of a text (sign allowed), 0 when there is none; held
// within +-10^9, far beyond any meaningful count or ratio term.
long long LeadingInteger(const std::string& text)
{
    constexpr long long kLimit = 1000000000;
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
    {
        negative = text[pos] == '-';
        ++pos;
    }
    long long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
    {
        value = std::min(value * 10 + (text[pos] - '0'), kLimit);
    }
    return negative ? -value : value;
}

// The frequency ratio of a Scala value token: cents when it holds a ".", else an integer
// ratio p/q or a plain integer. 0 stands for "no value".
double RatioOfToken(const std::string& token)
{
    if (token.empty() || token.size() >= kValueTokenLimit)
    {
        return 0.0;
    }
    if (token.find('.') != std::string::npos)
    {
        double cents = 0.0;
        if (!ParseNumber(token, &cents))
        {
            return 0.0;
        }
        const double ratio = std::pow(2.0, cents / kCentsPerOctave);
        return std::isfinite(ratio) ? ratio : 0.0;
    }
    const long long p = LeadingInteger(token);
    if (p <= 0)
    {
        return 0.0;
    }
    const size_t slash = token.find('/');
    if (slash == std::string::npos)
    {
        return static_cast<double>(p);
    }
    const long long q = LeadingInteger(token.substr(slash + 1));
    return q > 0 ? static_cast<double>(p) / static_cast<double>(q) : 0.0;
}
} // namespace

const char* Synth::TuningName(int index)
{
    if (index < 0 || index >= kBuiltInTunings)
    {
        return "";
    }
    return kTunings[index].name;
}

void Synth::ApplyTuning(int index)
{
    if (index < 0 || index >= kBuiltInTunings)
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    for (int n = 1; n <= kTunedDegrees; ++n)
    {
        const double target = Clamp(kTunings[index].cents[n - 1] - kCentsPerSemitone * n);
        SetParameter(kDegreeParam[n - 1], (target + kMaxDetune) / (2.0 * kMaxDetune),
                     ParamSource::Tuning);
    }
    ReportAllParameters();
    RedrawParamControls();
}

int Synth::MatchTuning() const
{
    std::lock_guard<std::recursive_mutex> lock(const_cast<Synth*>(this)->Mutex());
    for (int index = 0; index < kBuiltInTunings; ++index)
    {
        bool matches = true;
        for (int n = 1; n <= kTunedDegrees && matches; ++n)
        {
            const IParam* param = GetParam(kDegreeParam[n - 1]);
            const double pitch = kCentsPerSemitone * n + (param ? param->Value() : 0.0);
            matches = std::fabs(pitch - kTunings[index].cents[n - 1]) <= kMatchTolerance;
        }
        if (matches)
        {
            return index;
        }
    }
    return -1;
}

bool Synth::LoadTuningFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (path.empty() || !platform::ReadWholeFile(path, &bytes))
    {
        return false;
    }
    const std::vector<std::string> lines = SplitLines(bytes);
    size_t next = 0;
    // The next line that is not a comment, or false when the file has no more.
    auto nextLine = [&](std::string* line)
    {
        while (next < lines.size())
        {
            const std::string& candidate = lines[next++];
            if (candidate.empty() || candidate[0] != '!')
            {
                *line = candidate;
                return true;
            }
        }
        return false;
    };
    std::string line;
    int count = 0;
    if (nextLine(&line) && nextLine(&line)) // the description, then the count
    {
        const std::string token = FirstToken(line);
        if (token.size() < kCountTokenLimit)
        {
            count = static_cast<int>(std::min<long long>(LeadingInteger(token), kTunedDegrees));
        }
    }
    for (int n = 1; n <= count && nextLine(&line); ++n)
    {
        const double ratio = RatioOfToken(FirstToken(line));
        if (ratio > 0.0)
        {
            const double target = Clamp(kCentsPerOctave * std::log2(ratio) - kCentsPerSemitone * n);
            SetParameter(kDegreeParam[n - 1], (target + kMaxDetune) / (2.0 * kMaxDetune),
                         ParamSource::Tuning);
        }
    }
    ReportAllParameters();
    RedrawParamControls();
    return count > 0;
}

bool Synth::SaveTuningFile(const std::string& path, const std::string& description)
{
    if (path.empty())
    {
        return false;
    }
    ModifyCurrentPreset();
    const size_t slash = path.find_last_of("/\\");
    std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    fileName = fileName.substr(0, fileName.find_first_of("\r\n"));
    // A description of several lines would turn its later lines into scale data.
    std::string title = description.empty() ? "Vantrel Tuning Export" : description;
    title = title.substr(0, title.find_first_of("\r\n"));
    const char* const kLineEnd = "\r\n";
    std::string text = "! " + fileName + kLineEnd + "!" + kLineEnd + title + kLineEnd + " 12" +
                       kLineEnd + "!" + kLineEnd;
    for (int n = 1; n <= kTunedDegrees; ++n)
    {
        const IParam* param = GetParam(kDegreeParam[n - 1]);
        const double pitch = kCentsPerSemitone * n + (param ? param->Value() : 0.0);
        text += " " + platform::formatFixed(pitch, 5) + kLineEnd;
    }
    return platform::WriteFileAtomically(path, text.data(), text.size());
}
