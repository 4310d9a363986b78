// Asking for memory: every line a range touches, and the memory kept to be asked for later: which lines are kept,
// how many pieces, that a copy keeps none, and that a tag in an address's top byte changes nothing.

#include "foundation/basics/prefetch.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

using kodb::kCacheLineBytes;
using kodb::PrefetchHints;

TEST(PrefetchHints, KeepsRangesInPiecesUpToItsRoomAndACopyKeepsNone)
{
    constexpr std::size_t kPieceLines = PrefetchHints::kPieceBytes / kCacheLineBytes;
    constexpr std::size_t kLines = (PrefetchHints::kMostPieces + 4) * kPieceLines;
    // A line before the memory noted, to be seen left alone.
    alignas(kCacheLineBytes) static char buffer[(kLines + 1) * kCacheLineBytes];
    char* const memory = buffer + kCacheLineBytes;
    PrefetchHints hints;
    EXPECT_EQ(hints.size(), 0u);
    hints.note(nullptr, 100);
    EXPECT_EQ(hints.size(), 0u);

    // A few bytes that straddle two lines are one piece that holds both, and nothing around them.
    hints.note(memory + kCacheLineBytes - 4, 8);
    EXPECT_EQ(hints.size(), 1u);
    EXPECT_FALSE(hints.holds(memory - 1));
    EXPECT_TRUE(hints.holds(memory));
    EXPECT_TRUE(hints.holds(memory + 2 * kCacheLineBytes - 1));
    EXPECT_FALSE(hints.holds(memory + 2 * kCacheLineBytes));
    // No size keeps the one line of the start.
    hints.note(memory + 3 * kCacheLineBytes, 0);
    EXPECT_EQ(hints.size(), 2u);
    EXPECT_TRUE(hints.holds(memory + 3 * kCacheLineBytes));
    EXPECT_FALSE(hints.holds(memory + 4 * kCacheLineBytes));
    // A range longer than a piece is kept as several, every line of it held.
    hints.note(memory + 4 * kCacheLineBytes, 3 * PrefetchHints::kPieceBytes + 1);
    EXPECT_EQ(hints.size(), 6u);
    for (std::size_t line = 4; line <= 4 + 3 * kPieceLines; ++line)
        EXPECT_TRUE(hints.holds(memory + line * kCacheLineBytes)) << line;
    EXPECT_FALSE(hints.holds(memory + (5 + 3 * kPieceLines) * kCacheLineBytes));
    EXPECT_EQ(hints.ask(), 6u);
    // A piece's worth of bytes off a line's start is one piece over every line it touches; a byte more is two.
    PrefetchHints edge;
    edge.note(memory + 1, PrefetchHints::kPieceBytes);
    EXPECT_EQ(edge.size(), 1u);
    EXPECT_TRUE(edge.holds(memory + PrefetchHints::kPieceBytes));
    EXPECT_FALSE(edge.holds(memory + PrefetchHints::kPieceBytes + kCacheLineBytes));
    edge.note(memory + 1, PrefetchHints::kPieceBytes + 1);
    EXPECT_EQ(edge.size(), 3u);

    // Past its room nothing more is kept.
    hints.note(memory, kLines * kCacheLineBytes);
    EXPECT_EQ(hints.size(), PrefetchHints::kMostPieces);
    hints.note(buffer + 8, 1);
    EXPECT_EQ(hints.size(), PrefetchHints::kMostPieces);
    EXPECT_FALSE(hints.holds(buffer));
    EXPECT_EQ(hints.ask(), PrefetchHints::kMostPieces);

    // A copy, made or assigned, keeps none of the original's lines; the original keeps its own.
    const PrefetchHints copy(hints);
    EXPECT_EQ(copy.size(), 0u);
    PrefetchHints assigned;
    assigned.note(memory, 1);
    assigned = hints;
    EXPECT_EQ(assigned.size(), 0u);
    EXPECT_EQ(hints.size(), PrefetchHints::kMostPieces);
    hints.clear();
    EXPECT_EQ(hints.size(), 0u);
    EXPECT_FALSE(hints.holds(memory));
}

// The mark that the pieces hold all of a subject names that subject alone, and goes with the pieces: cleared with
// them, and on no copy.
TEST(PrefetchHints, AreCompleteOnlyForTheSubjectMarkedUntilCleared)
{
    static char subject;
    static char other;
    PrefetchHints hints;
    EXPECT_FALSE(hints.completeFor(&subject));
    EXPECT_FALSE(hints.completeFor(nullptr));
    hints.note(&subject, 1);
    hints.markComplete(&subject);
    EXPECT_TRUE(hints.completeFor(&subject));
    EXPECT_FALSE(hints.completeFor(&other));
    EXPECT_FALSE(hints.completeFor(nullptr));

    const PrefetchHints copy(hints);
    EXPECT_FALSE(copy.completeFor(&subject));
    PrefetchHints assigned;
    assigned.markComplete(&subject);
    assigned = hints;
    EXPECT_FALSE(assigned.completeFor(&subject));
    EXPECT_TRUE(hints.completeFor(&subject));

    hints.clear();
    EXPECT_FALSE(hints.completeFor(&subject));
    hints.markComplete(nullptr);
    EXPECT_FALSE(hints.completeFor(nullptr));
}

// Every line that a range touches is asked for, however the range lies across lines.
TEST(PrefetchBytes, AsksForEveryLineARangeTouches)
{
    alignas(kCacheLineBytes) static char buffer[4 * kCacheLineBytes];
    struct Case
    {
        std::size_t offset;
        std::size_t size;
        std::size_t lines;
    };
    for (const Case& range :
         {Case{0, 0, 0}, Case{17, 0, 0}, Case{0, 1, 1}, Case{0, 64, 1}, Case{0, 65, 2}, Case{48, 16, 1},
          Case{48, 20, 2}, Case{63, 2, 2}, Case{1, 64, 2}, Case{8, 184, 3}, Case{8, 185, 4}}) {
        EXPECT_EQ(kodb::prefetchBytes(buffer + range.offset, range.size), range.lines)
            << range.offset << " " << range.size;
    }
}

// A platform may keep a tag in an address's top byte, which the processor ignores: the range noted through a tagged
// address is the same as through the bare one, and a tagged address is held where the bare one is.
TEST(PrefetchHints, ATagInTheTopByteChangesNoRange)
{
    alignas(kCacheLineBytes) static char buffer[4 * kCacheLineBytes];
    char* const memory = buffer + kCacheLineBytes;
    const auto tagged = [](const void* address) {
        return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(address) | std::uintptr_t{0x5a} << 56);
    };
    PrefetchHints hints;
    hints.note(tagged(memory), 8);
    EXPECT_EQ(hints.size(), 1u);
    EXPECT_TRUE(hints.holds(memory));
    EXPECT_TRUE(hints.holds(tagged(memory + 7)));
    EXPECT_FALSE(hints.holds(memory + kCacheLineBytes));
    EXPECT_FALSE(hints.holds(tagged(memory + kCacheLineBytes)));
    EXPECT_FALSE(hints.holds(memory - 1));
}

} // namespace
