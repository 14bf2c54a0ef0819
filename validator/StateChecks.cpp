// Saving and restoring state, and chunks a host should never send but sometimes does.
#include "validator/CheckBodies.h"
#include "validator/ChunkVariants.h"
#include "validator/Script.h"
#include "validator/Session.h"

#include <cmath>

namespace vantrel::host::validator
{

namespace
{
// Parameters travel to the host as floats: a restored value equal to float resolution.
constexpr double kFloatTolerance = 1e-6;
// Corrupted copies per chunk kind, and bytes flipped in each.
constexpr int kCorruptedCopies = 8;
constexpr int kFlippedBytes = 4;
// Truncated lengths tried besides the random ones: empty, one byte, and typical header sizes.
constexpr size_t kShortLengths[] = {0, 1, 4, 8, 12, 16, 28, 56};

const char* kindName(bool bank)
{
    return bank ? "bank chunk" : "program chunk";
}

// Gives each parameter, from 0 to numParams - 1, a value from context.uniform between 0 and 1,
// through the plug-in's own setParameter.
void randomise(Session& session, CheckContext& context)
{
    AEffect* record = session.effect();
    for (int32_t i = 0; i < record->numParams; ++i)
    {
        record->setParameter(record, i, static_cast<float>(context.uniform(0.0, 1.0)));
    }
}

// Compares parameter values; reports at most kDetailedFailures differences. True when equal.
bool sameParameters(Session& session, CheckContext& context, const std::vector<float>& expected,
                    const std::string& where)
{
    const std::vector<float> actual = session.parameters();
    int differences = 0;
    // Only indices present in both lists are compared, so the shorter list decides how many are
    // checked.
    for (size_t i = 0; i < expected.size() && i < actual.size(); ++i)
    {
        // Written as a negated <= so that a NaN on either side counts as a difference: every
        // comparison with NaN is false, so a plain > test would let it through.
        if (!(std::fabs(double(actual[i]) - double(expected[i])) <= kFloatTolerance))
        {
            // The post-increment gives each of the first kDetailedFailures differences its own
            // message, while counting goes on for the summary below.
            if (differences++ < kDetailedFailures)
            {
                context.fail(
                    where + ": parameter " + describeParameter(session, static_cast<int32_t>(i)) +
                    " was saved as " + number(expected[i]) + " and reads " + number(actual[i]));
            }
        }
    }
    // With kDetailedFailures + 3 differences the summary reads "3 more parameters differ"; with
    // exactly kDetailedFailures differences nothing is added.
    if (differences > kDetailedFailures)
    {
        context.fail(where + ": " + std::to_string(differences - kDetailedFailures) +
                     " more parameters differ");
    }
    return differences == 0;
}

bool sameBytes(CheckContext& context, const std::vector<uint8_t>& saved,
               const std::vector<uint8_t>& again, const std::string& where)
{
    if (saved == again)
    {
        return true;
    }
    size_t first = 0;
    // Finds the first mismatching index. When one vector is a prefix of the other it stops at the
    // shorter length, so 10 equal bytes followed by 2 extra ones gives byte 10.
    while (first < saved.size() && first < again.size() && saved[first] == again[first])
    {
        ++first;
    }
    context.fail(where + ": saved again it differs (" + std::to_string(saved.size()) + " then " +
                 std::to_string(again.size()) + " bytes, first difference at byte " +
                 std::to_string(first) + ")");
    return false;
}

// Plays a chord on at 0 and off at 600 through playScript, with 1024 and fixedBlocks(512). The
// result is playScript's, and callers end their check when it is false.
bool playNote(Session& session, const std::string& where)
{
    std::vector<TimedEvent> script;
    addChord(script, 0, true);
    addChord(script, 600, false);
    return playScript(session, script, 1024, fixedBlocks(512), where);
}
} // namespace

// Builds the malformed chunks, all derived from one valid chunk: chunks[0] is the program chunk
// and chunks[1] the bank chunk, as the caller reads them. The list holds fixed truncations, four
// random truncations, corrupted copies, random bytes of the same length, the valid chunk with
// noise appended, and last the other kind's valid chunk.
std::vector<ChunkVariant> chunkVariants(CheckContext& context,
                                        const std::vector<uint8_t> (&chunks)[2], bool bank)
{
    const std::vector<uint8_t>& valid = chunks[bank ? 1 : 0];
    const std::string kind = kindName(bank);
    std::vector<ChunkVariant> variants;
    for (size_t length : kShortLengths)
    {
        // Only strict prefixes are kept, so the full chunk is never among the truncations. For a
        // 20-byte chunk, 0, 1, 4, 8, 12 and 16 are used, and 28 and 56 are skipped.
        if (length < valid.size())
        {
            variants.push_back({"the first " + std::to_string(length) + " bytes of a " + kind,
                                {valid.begin(), valid.begin() + std::ptrdiff_t(length)}});
        }
    }
    // Picks four random cut lengths from 1 to one less than the size. The size > 1 guard keeps
    // that range non-empty, and a random length may repeat a fixed one.
    for (int i = 0; i < 4 && valid.size() > 1; ++i)
    {
        const auto length = size_t(context.pick(1, int32_t(valid.size()) - 1));
        variants.push_back({"the first " + std::to_string(length) + " bytes of a " + kind,
                            {valid.begin(), valid.begin() + std::ptrdiff_t(length)}});
    }
    // An empty valid chunk gives no corrupted copies, because there is no byte position to pick.
    for (int copy = 0; copy < kCorruptedCopies && !valid.empty(); ++copy)
    {
        ChunkVariant variant{"a " + kind + " with bytes changed at", valid};
        for (int flip = 0; flip < kFlippedBytes; ++flip)
        {
            // The first copies hit the head, where lengths and versions live.
            const int32_t limit = copy < kCorruptedCopies / 2
                                      ? std::min<int32_t>(int32_t(valid.size()), 64)
                                      : int32_t(valid.size());
            // Of the eight copies, 0 to 3 pick positions inside the first 64 bytes, or the whole
            // chunk if it is shorter, and 4 to 7 pick anywhere. The description lists every pick
            // in order, repeats included.
            const auto at = size_t(context.pick(0, limit - 1));
            variant.bytes[at] = static_cast<uint8_t>(context.pick(0, 255));
            variant.what += " " + std::to_string(at);
        }
        variants.push_back(std::move(variant));
    }
    // Copies the valid chunk only to get its length; every byte is then replaced.
    ChunkVariant garbage{"random bytes as long as a " + kind, valid};
    for (uint8_t& byte : garbage.bytes)
    {
        byte = static_cast<uint8_t>(context.pick(0, 255));
    }
    variants.push_back(std::move(garbage));
    // Keeps the whole valid content intact and only adds length after it.
    ChunkVariant longer{"a " + kind + " with 1000 bytes of trailing noise", valid};
    for (int i = 0; i < 1000; ++i)
    {
        longer.bytes.push_back(static_cast<uint8_t>(context.pick(0, 255)));
    }
    variants.push_back(std::move(longer));
    // Offers the other kind's valid chunk under this kind's index: a program chunk as bank state,
    // and the other way round.
    variants.push_back({"the other kind of chunk as a " + kind, chunks[bank ? 0 : 1]});

    return variants;
}

// Checks saving and restoring on an instance that has been randomised and played. Without
// effFlagsProgramChunks, only a parameter round trip is checked. With it, the program chunk and
// then the bank chunk are each restored into the same session and into a fresh one.
void checkState(CheckContext& context)
{
    Session session(context);
    if (!session.start(Opening()))
    {
        return;
    }
    randomise(session, context); // a state that is not simply the default
    if (!playNote(session, "playing before the state is saved"))
    {
        return;
    }
    const bool chunks = (session.effect()->flags & effFlagsProgramChunks) != 0;
    if (!chunks)
    {
        context.stage("state through parameters");
        // These values are read before randomising and written back one by one through
        // setParameter, so this path needs no chunk support.
        const std::vector<float> saved = session.parameters();
        randomise(session, context);
        AEffect* record = session.effect();
        for (size_t i = 0; i < saved.size(); ++i)
        {
            record->setParameter(record, static_cast<int32_t>(i), saved[i]);
        }
        sameParameters(session, context, saved, "parameters set back");
        context.note("the plug-in keeps no chunks (effFlagsProgramChunks not set); its state "
                     "was checked through its parameters only");
        return;
    }
    // Program first, then bank, in the same session: the bank round trip starts from whatever the
    // program restore and the plays left behind.
    for (bool bank : {false, true})
    {
        const std::string kind = kindName(bank);
        context.stage("saving the " + kind);
        // Captured before the chunk is read, so the restore is judged against the values at save
        // time.
        const std::vector<float> saved = session.parameters();
        const std::vector<uint8_t> chunk = session.host().chunk(bank);
        if (chunk.empty())
        {
            context.fail("the plug-in saves its state as chunks but gives an empty " + kind);
            // An empty chunk ends only this kind; the other kind is still tried.
            continue;
        }
        context.stage("restoring the " + kind + " after randomising");
        randomise(session, context);
        if (!playNote(session, "playing with randomised parameters"))
        {
            return;
        }
        session.host().setChunk(bank, chunk);
        // A chunk that fails to restore the parameters skips both the byte comparison and the
        // fresh instance for this kind.
        if (!sameParameters(session, context, saved, kind + " restored"))
        {
            continue;
        }
        // Saving right after a restore must give the same bytes. A mismatch is reported, but the
        // check goes on.
        sameBytes(context, chunk, session.host().chunk(bank), kind + " restored");
        if (!playNote(session, "playing after the " + kind + " was restored"))
        {
            return;
        }

        context.stage("restoring the " + kind + " in a fresh instance");
        // A new instance in its default state, so only the chunk can bring it to the saved values.
        // It is destroyed at the end of each pass of the loop.
        Session fresh(context);
        if (!fresh.start(Opening()))
        {
            return;
        }
        fresh.host().setChunk(bank, chunk);
        if (sameParameters(fresh, context, saved, kind + " restored in a fresh instance"))
        {
            sameBytes(context, chunk, fresh.host().chunk(bank),
                      kind + " restored in a fresh instance");
        }
        // Its result is not checked, so the bank kind is still tried in the original session.
        playNote(fresh, "playing in a fresh instance after the " + kind + " was restored");
    }
}

void checkBadChunks(CheckContext& context)
{
    // Garbage may restore absurd but legal settings (a level of 1e-300 gives subnormal
    // output); what must not happen is a crash, a NaN or an infinity.
    Session session(context);
    if (!session.start(Opening().needs(kNeedsChunks).inputNoise().toleratingSubnormals()))
    {
        return;
    }
    // Both valid chunks are read once, before any variant is set, so every variant comes from the
    // plug-in's own state.
    const std::vector<uint8_t> chunks[2] = {session.host().chunk(false),
                                            session.host().chunk(true)};
    for (bool bank : {false, true})
    {
        const std::vector<ChunkVariant> variants = chunkVariants(context, chunks, bank);
        for (const ChunkVariant& variant : variants)
        {
            context.stage("restoring " + variant.what);
            // The variants go into one session in turn, so each one lands on whatever state the
            // previous one left.
            session.host().setChunk(bank, variant.bytes);
            const std::vector<float> values = session.parameters();
            for (size_t i = 0; i < values.size(); ++i)
            {
                if (!std::isfinite(values[i]))
                {
                    context.fail("after restoring " + variant.what + ", parameter " +
                                 describeParameter(session, static_cast<int32_t>(i)) + " reads " +
                                 number(values[i]));
                    // The first non-finite parameter ends the whole check and skips every
                    // remaining variant and kind.
                    return;
                }
            }
            if (!playNote(session, "playing after restoring " + variant.what))
            {
                return;
            }
        }
    }
}

} // namespace vantrel::host::validator
