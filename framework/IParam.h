#pragma once
// A parameter of the plug-in: its definition (kind, range, step, display shape, texts), its
// current value in its own units, and the mapping to and from the normalised 0..1 values that
// the host, the editor and MIDI learn exchange.

#include <atomic>
#include <string>
#include <vector>

class IParam
{
  public:
    enum class Kind
    {
        None,
        Continuous,
        Switch,
        Enumerated
    };

    static constexpr int kMaxTextLength = 31; // names, labels and display texts

    // Definition forms [construction only].
    void InitDouble(const char* name, double defaultValue, double min, double max, double step,
                    const char* label = "", double shape = 1.0);
    void InitBool(const char* name, bool defaultValue);
    // Range 0..count-1, step 1; the texts are given with SetDisplayText or here.
    void InitEnum(const char* name, int defaultIndex, int count,
                  const char* const* texts = nullptr);
    void SetDisplayText(int value, const char* text);

    // [any thread] Reads and writes of the value are single indivisible operations.
    double Value() const { return mValue.load(std::memory_order_relaxed); }
    int Int() const { return static_cast<int>(Value()); }
    bool Bool() const { return Value() >= 0.5; }
    // Stores v limited to [min, max].
    void Set(double v);
    void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
    void SetToDefault() { Set(mDefault); }

    // [any thread] The mapping through the display shape s: v = min + (max - min) * n^s,
    // rounded to the step for switches and lists, limited to the maximum.
    double FromNormalized(double normalized) const;
    double ToNormalized(double value) const;
    double GetNormalized() const { return ToNormalized(Value()); }

    Kind GetKind() const { return mKind; }
    const std::string& Name() const { return mName; }
    const std::string& Label() const { return mLabel; }
    double Min() const { return mMin; }
    double Max() const { return mMax; }
    double Step() const { return mStep; }
    double Shape() const { return mShape; }
    double Default() const { return mDefault; }
    int Precision() const { return mPrecision; }

    // [any thread] Display text of the current value, or of a given value.
    std::string DisplayText() const { return DisplayTextFor(Value()); }
    std::string DisplayTextFor(double value) const;
    int NDisplayTexts() const { return static_cast<int>(mTexts.size()); }
    // The list text whose value equals the given integer, or nullptr.
    const char* DisplayTextAt(int value) const;
    // Reads a display text back to a value (a list text, "off"/"on", or a number).
    bool MapDisplayText(const std::string& text, double* value) const;

  private:
    struct DisplayEntry
    {
        int value;
        std::string text;
    };

    Kind mKind = Kind::None;
    std::string mName;
    std::string mLabel;
    std::atomic<double> mValue{0.0};
    double mMin = 0.0;
    double mMax = 1.0;
    double mStep = 1.0;
    double mShape = 1.0;
    double mDefault = 0.0;
    int mPrecision = 0;
    std::vector<DisplayEntry> mTexts;
};

// Locale-independent number text: always a decimal point, whatever the process locale.
bool ParseNumber(const std::string& text, double* value);
// The same for a text that must be one number and nothing else (spaces around it aside).
bool ParseWholeNumber(const std::string& text, double* value);
