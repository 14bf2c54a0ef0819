// Built-in tunings and Scala files on the real instrument. Expected values come from the
// cents of each degree: the parameter holds pitch - 100 * n, and a ratio r is 1200 * log2(r)
// cents.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "framework/vst2/IPlugVST.h"
#include "instrument/Vantrel.h"
#include "support/PluginFixture.h"

namespace
{
// Parameter of degree n (1..12): A#, B, C, ..., A.
int DegreeParam(int n)
{
    // n = 1 gives kTuneB - 1 (A#) and n = 2 gives kTuneB; n = 3..12 map to kTuneC..kTuneC + 9, so
    // n = 12 (A) is kTuneC + 9.
    return n <= 2 ? kTuneB - 2 + n : kTuneC + n - 3;
}

// Each test gets a fresh instrument wrapped by IPlugVST::Create with no host callback. home is
// declared before plug, so it outlives the instrument.
class TuningTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        plug = std::make_unique<Vantrel>();
        IPlugVST::Create(nullptr, *plug);
    }
    // The value is the degree's offset in cents from equal temperament.
    double Degree(int n) const { return plug->GetParam(DegreeParam(n))->Value(); }
    void SetDegrees(double value)
    {
        for (int n = 1; n <= 12; ++n)
        {
            plug->GetParam(DegreeParam(n))->Set(value);
        }
    }
    std::string PathOf(const char* name) const { return home.Path() + "/" + name; }
    bool LoadText(const std::string& text)
    {
        const std::string path = PathOf("scale.scl");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // LoadTuningFile reads it.
        std::ofstream(path, std::ios::binary) << text;
        return plug->LoadTuningFile(path);
    }

    vtest::ScopedConfigHome home;
    std::unique_ptr<Vantrel> plug;
};

TEST_F(TuningTest, DegreeOrderIsRelativeToA)
{
    EXPECT_EQ(plug->GetParam(DegreeParam(1))->Name(), "Tune A#");
    EXPECT_EQ(plug->GetParam(DegreeParam(2))->Name(), "Tune B");
    EXPECT_EQ(plug->GetParam(DegreeParam(3))->Name(), "Tune C");
    EXPECT_EQ(plug->GetParam(DegreeParam(12))->Name(), "Tune A");
}

TEST_F(TuningTest, EveryBuiltInTuningIsAppliedAndRecognized)
{
    EXPECT_EQ(plug->MatchTuning(), 0); // the defaults are equal temperament
    for (int index = Synth::kBuiltInTunings - 1; index >= 0; --index)
    {
        plug->ApplyTuning(index);
        EXPECT_EQ(plug->MatchTuning(), index) << Synth::TuningName(index);
    }
    plug->ApplyTuning(1);
    // Degree 2 of this tuning is 9/8, i.e. 203.91 - 200 = 3.91 cents.
    EXPECT_NEAR(Degree(1), 11.7313, 1e-9);
    EXPECT_NEAR(Degree(2), 3.91, 1e-9);
    EXPECT_NEAR(Degree(3), 15.6414, 1e-9);
    EXPECT_NEAR(Degree(5), -1.9548, 1e-9);
    EXPECT_NEAR(Degree(12), 0.0, 1e-9);
    plug->ApplyTuning(13);
    EXPECT_NEAR(Degree(12), -43.0, 1e-9);

    plug->ApplyTuning(5);
    // kTuneC + 4 is degree 7. Raising it by one cent over its own value leaves no built-in tuning
    // matching.
    plug->GetParam(kTuneC + 4)->Set(Degree(7) + 1.0);
    EXPECT_EQ(plug->MatchTuning(), -1);
    EXPECT_STREQ(Synth::TuningName(3), "Pythagorean");
    // An index past the built-in tunings is expected to give an empty name.
    EXPECT_STREQ(Synth::TuningName(14), "");
}

TEST_F(TuningTest, ScalaValueLinesFollowTheirRules)
{
    SetDegrees(50.0);
    // " 7 degrees" counts as 7, and "!" lines are skipped. 100.0 gives 100 - 100 = 0, 5/4 gives
    // 386.31 - 400 = -13.69, and 4/3 gives 498.04 - 500 = -1.96. The test expects "0" and "abc" to
    // leave degrees 6 and 7 at 50.
    ASSERT_TRUE(LoadText("! comment\r\nA test scale\r\n 7 degrees\r\n100.0\r\n9/8\r\n! between\r\n"
                         "300.\r\n5/4\r\n4/3\r\n0\r\nabc\r\n"));
    EXPECT_NEAR(Degree(1), 0.0, 1e-9);
    EXPECT_NEAR(Degree(2), 1200 * std::log2(9.0 / 8) - 200, 1e-9);
    EXPECT_NEAR(Degree(2), 3.91, 0.005);
    EXPECT_NEAR(Degree(3), 0.0, 1e-9);
    EXPECT_NEAR(Degree(4), -13.69, 0.005);
    EXPECT_NEAR(Degree(5), -1.96, 0.005);
    EXPECT_EQ(Degree(6), 50.0);
    EXPECT_EQ(Degree(7), 50.0);
    EXPECT_EQ(Degree(8), 50.0); // beyond the count

    // Line ends of every kind; 2/0, -3/2 and a " !" line give no value; 40 reads 12 degrees.
    SetDegrees(50.0);
    // Eight 1/1 lines fill degrees 4..11. 2/1 is 1200 cents, so degree 12 holds 1200 - 1200 = 0.
    ASSERT_TRUE(LoadText("desc\r40\n\r2/0\r-3/2\n !\n" + std::string("1/1\n") +
                         "1/1\n1/1\n1/1\n1/1\n1/1\n1/1\n1/1\n2/1"));
    EXPECT_EQ(Degree(1), 50.0);
    EXPECT_EQ(Degree(2), 50.0);
    EXPECT_EQ(Degree(3), 50.0);
    EXPECT_EQ(Degree(4), -100.0); // 1/1 on degree 4 is limited to -100
    EXPECT_NEAR(Degree(12), 0.0, 1e-9);
}

TEST_F(TuningTest, MalformedCountLinesChangeNothing)
{
    // These cases are a non-number, a zero count, a negative count, a 16-digit count, no count
    // line and an empty file. Each must fail and leave degree 1 at 50.
    for (const char* text : {"desc\nabc\n100.0\n", "desc\n0\n100.0\n", "desc\n-3\n100.0\n",
                             "desc\n1234567890123456\n100.0\n", "only a description\n", ""})
    {
        SetDegrees(50.0);
        EXPECT_FALSE(LoadText(text)) << text;
        EXPECT_EQ(Degree(1), 50.0) << text;
    }
    EXPECT_FALSE(plug->LoadTuningFile(PathOf("missing.scl")));
}

TEST_F(TuningTest, SavedFilesHaveTheScalaLayoutAndRoundTrip)
{
    const std::string path = PathOf("Vantrel_tuning.scl");
    ASSERT_TRUE(plug->SaveTuningFile(path, ""));
    std::ifstream in(path, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // An empty description is expected to become "Vantrel Tuning Export". Lines end in CRLF, and
    // each degree is written in cents with five decimals, so under equal temperament degree 12 is
    // " 1200.00000".
    std::string expected = "! Vantrel_tuning.scl\r\n!\r\nVantrel Tuning Export\r\n 12\r\n!\r\n";
    for (int n = 1; n <= 12; ++n)
    {
        expected += " " + std::to_string(100 * n) + ".00000\r\n";
    }
    EXPECT_EQ(text, expected);

    for (int index = 0; index < Synth::kBuiltInTunings; ++index)
    {
        plug->ApplyTuning(index);
        ASSERT_TRUE(plug->SaveTuningFile(path, "round trip"));
        // Overwriting all degrees with 17 ensures that only the loaded file can restore the match.
        SetDegrees(17.0);
        ASSERT_TRUE(plug->LoadTuningFile(path));
        EXPECT_EQ(plug->MatchTuning(), index) << Synth::TuningName(index);
    }
}
} // namespace
