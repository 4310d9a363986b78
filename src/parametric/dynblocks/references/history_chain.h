#pragma once

// The persistent history of a dynamic block reference: the edits of elements that need one, replayed in order
// when the reference is built again, and the keys of its entries in the reference's data cache.

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/foundation/strings/ko_string.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct resbuf;

namespace kodb::dynblocks {

/// The version that histories are written with; version 1 is still read.
constexpr std::int16_t kHistoryVersion = 2;
/// The suffixes of the graph key under which a reference keeps its instance data, the instance data that a
/// replay starts from, and its history.
constexpr const char16_t* kDataSuffix = u"DATA";
constexpr const char16_t* kHistoryDataSuffix = u"HDATA";
constexpr const char16_t* kHistorySuffix = u"HISTORY";

struct HistoryEntry
{
    std::int32_t nodeId = 0;
    KoString property;
    KoDbEvalVariant value;
};

/// A key of the data cache or of an instance-data dictionary, made on the stack: a short key takes no heap block.
class EntryKey
{
public:
    /// The graph key followed by the suffix; either may be null.
    static EntryKey joined(const KoString& graphKey, const char16_t* suffix);
    /// The key of an element's instance data: its node id in decimal, taken as a signed 32-bit value.
    static EntryKey ofNode(std::uint32_t nodeId);
    const char16_t* text() const { return mLong.empty() ? mShort.data() : mLong.c_str(); }

private:
    EntryKey() = default;

    static constexpr std::size_t kShortKey = 64;
    // Only the units up to the terminator are written.
    std::array<char16_t, kShortKey> mShort;
    std::u16string mLong;
};

/// The node id whose key the name is, as EntryKey::ofNode writes it; false for any other name.
bool nodeIdOfKey(const char16_t* name, std::uint32_t& nodeId);
/// Whether the property names a move of a grip or of a parameter's point, recorded as a displacement.
bool isDisplacement(const KoString& property);
/// The entries of a stored chain after its version item; an entry cut short ends the list. The value codes of
/// version 1 are mapped to those of version 2.
std::vector<HistoryEntry> historyEntries(const resbuf* chain);
/// Adds an edit to a history by the element's rule: a displacement that accumulates adds to the last entry of the
/// same node and property and leaves the history when the sum is zero; compression 3 keeps only the newest entry
/// of a node and property, compression 2 replaces the last one. An entry of node 0 is not added.
void addHistoryEntry(std::vector<HistoryEntry>& entries, HistoryEntry added, std::int32_t compression,
                     bool accumulates);
/// A value of a history entry: an item whose code is the value's own type; null when it cannot be made.
resbuf* historyItem(const KoDbEvalVariant& value);
/// A chain of version 2 with the entries; null when it cannot be made.
resbuf* historyChain(const std::vector<HistoryEntry>& entries);
/// Whether two histories hold the same entries in the same order: texts equal without regard to case, points
/// within the default tolerance, reals by the relative comparison, integers exactly; any other value differs.
bool sameHistory(const std::vector<HistoryEntry>& first, const std::vector<HistoryEntry>& second);

} // namespace kodb::dynblocks
