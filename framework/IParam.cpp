/*
 * Defines parameters and converts their values. The Init forms fill in the range, step, shape and
 * display texts. Set and FromNormalized keep every stored value inside [min, max], and the
 * display-text functions turn values into text and back. Names, labels and texts are cut to
 * kMaxTextLength bytes on entry. The step's decimal count, worked out once at definition, decides
 * how a value without a list text is printed. Parsing goes through std::from_chars, so a decimal
 * point is read the same way in any process locale.
 */
#include "framework/IParam.h"

#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace
{
// A null text becomes empty, and a longer text keeps its first kMaxTextLength bytes.
std::string Clip(const char* text)
{
    std::string s = text ? text : "";
    if (s.size() > static_cast<size_t>(IParam::kMaxTextLength))
    {
        s.resize(IParam::kMaxTextLength);
    }
    return s;
}

// How often the step must be multiplied by 10 until it is whole, at most 6 times.
int PrecisionOfStep(double step)
{
    // Step 0.25 goes 0.25, 2.5, 25 and is whole after two multiplications, so it gets two
    // decimals; step 1 gives 0; a step such as 1/3 stops at the cap of 6.
    int decimals = 0;
    double scaled = step;
    while (decimals < 6 && std::fabs(scaled - std::round(scaled)) > 1e-10)
    {
        scaled *= 10.0;
        ++decimals;
    }
    return decimals;
}
} // namespace

bool ParseNumber(const std::string& text, double* value)
{
    // Leading spaces and tabs are skipped and an all-blank text is refused. from_chars takes no
    // '+', so one is stepped over here. Characters after the number are accepted, since only a
    // parse that consumed nothing fails; infinities and NaN are refused.
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
    {
        return false;
    }
    if (text[begin] == '+')
    {
        ++begin;
    }
    const char* first = text.data() + begin;
    const char* last = text.data() + text.size();
    double parsed = 0.0;
    const auto result = std::from_chars(first, last, parsed);
    if (result.ec != std::errc() || result.ptr == first || !std::isfinite(parsed))
    {
        return false;
    }
    *value = parsed;
    return true;
}

bool ParseWholeNumber(const std::string& text, double* value)
{
    // Trailing blanks are cut first, so the number must reach the very end: " 5.5 " gives 5.5,
    // while "5.5abc" fails because the parse stops at 'a'. Since a non-blank character exists,
    // begin is always found.
    const size_t last = text.find_last_not_of(" \t");
    if (last == std::string::npos)
    {
        return false;
    }
    const std::string trimmed = text.substr(0, last + 1);
    size_t begin = trimmed.find_first_not_of(" \t");
    if (trimmed[begin] == '+')
    {
        ++begin;
    }
    const char* first = trimmed.data() + begin;
    const char* end = trimmed.data() + trimmed.size();
    double parsed = 0.0;
    const auto result = std::from_chars(first, end, parsed);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed))
    {
        return false;
    }
    *value = parsed;
    return true;
}

void IParam::InitDouble(const char* name, double defaultValue, double min, double max, double step,
                        const char* label, double shape)
{
    // A shape of 0 or less falls back to 1. The default is kept as given, but the starting value
    // is clamped, and std::clamp needs min <= max.
    mKind = Kind::Continuous;
    mName = Clip(name);
    mLabel = Clip(label);
    mMin = min;
    mMax = max;
    mStep = step;
    mShape = shape > 0.0 ? shape : 1.0;
    mDefault = defaultValue;
    mPrecision = PrecisionOfStep(step);
    mValue.store(std::clamp(defaultValue, min, max), std::memory_order_relaxed);
}

void IParam::InitBool(const char* name, bool defaultValue)
{
    // The kind is set after InitDouble, which sets Continuous. The texts "off" and "on" let
    // MapDisplayText read them back as 0 and 1.
    InitDouble(name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0);
    mKind = Kind::Switch;
    SetDisplayText(0, "off");
    SetDisplayText(1, "on");
}

void IParam::InitEnum(const char* name, int defaultIndex, int count, const char* const* texts)
{
    // A count of 0 or less still gives the range 0..0; texts, when given, must hold count entries.
    InitDouble(name, defaultIndex, 0.0, static_cast<double>(std::max(count - 1, 0)), 1.0);
    mKind = Kind::Enumerated;
    if (texts)
    {
        for (int i = 0; i < count; ++i)
        {
            SetDisplayText(i, texts[i]);
        }
    }
}

void IParam::SetDisplayText(int value, const char* text)
{
    // Entries are appended, never replaced: for a value given twice, DisplayTextAt returns the
    // first.
    mTexts.push_back({value, Clip(text)});
}

void IParam::Set(double v)
{
    // std::clamp would return NaN unchanged, so NaN is turned into the minimum first.
    if (std::isnan(v))
    {
        v = mMin;
    }
    mValue.store(std::clamp(v, mMin, mMax), std::memory_order_relaxed);
}

double IParam::FromNormalized(double normalized) const
{
    // Hosts send values just outside 0..1 (and worse); they mean the ends.
    if (!(normalized > 0.0))
    {
        normalized = 0.0;
    }
    normalized = std::min(normalized, 1.0);
    // Example: range 0..10, shape 2, n = 0.5 gives 10 * 0.25 = 2.5. A switch or list then rounds
    // with step 1 to floor(3.0) = 3. The final min keeps that rounding from passing the maximum.
    double v = mMin + (mMax - mMin) * std::pow(normalized, mShape);
    if (mKind == Kind::Switch || mKind == Kind::Enumerated)
    {
        v = std::floor(v / mStep + 0.5) * mStep;
    }
    return std::min(v, mMax);
}

double IParam::ToNormalized(double value) const
{
    // A zero-width or reversed range has no position, so 0 comes back instead of a division by
    // zero.
    if (mMax <= mMin)
    {
        return 0.0;
    }
    const double v = std::clamp(value, mMin, mMax);
    // The inverse mapping: 2.5 on 0..10 with shape 2 gives sqrt(0.25) = 0.5.
    return std::pow((v - mMin) / (mMax - mMin), 1.0 / mShape);
}

const char* IParam::DisplayTextAt(int value) const
{
    for (const auto& entry : mTexts)
    {
        if (entry.value == value)
        {
            return entry.text.c_str();
        }
    }
    return nullptr;
}

std::string IParam::DisplayTextFor(double value) const
{
    // The list is searched with the value truncated toward zero. Without a match, a zero-decimal
    // step prints the truncated integer, and other steps print as many decimals as the step has.
    if (!mTexts.empty())
    {
        if (const char* text = DisplayTextAt(static_cast<int>(value)))
        {
            return text;
        }
    }
    if (mPrecision == 0)
    {
        return std::to_string(static_cast<int>(value));
    }
    return platform::formatFixed(value, mPrecision);
}

bool IParam::MapDisplayText(const std::string& text, double* value) const
{
    // List texts must match exactly, case included. A number is clamped into range but not rounded
    // to the step.
    for (const auto& entry : mTexts)
    {
        if (entry.text == text)
        {
            *value = entry.value;
            return true;
        }
    }
    // A number in the parameter's own units, whole: "0x10", "5.5abc" or "5,5" mean nothing.
    double parsed = 0.0;
    if (!ParseWholeNumber(text, &parsed))
    {
        return false;
    }
    *value = std::clamp(parsed, mMin, mMax);
    return true;
}
