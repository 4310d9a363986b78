#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class KoDbDatabase;
class KoDbSymbolTableRecord;

namespace kodb {

/// The plan for the records of one external reference before a save to a file version of short names: the
/// prefix that replaces the reference's name in their names (empty: the prefix stays), and whether the text
/// after the '|' must be cut as well.
struct DependentPrefixEntry
{
    bool cutSuffix = false;
    std::uint64_t longestSuffix = 0;
    KoDbObjectId xrefBlockId;
    std::u16string newPrefix;
};
using DependentPrefixPlan = std::vector<DependentPrefixEntry>;

/// Names mapped to names, ordered by exact comparison: the block names of a drawing and the prefixes reserved.
class ReservedNameMap
{
public:
    /// Adds a missing key with the empty string as its value.
    std::u16string& operator[](const std::u16string& key) { return mNames[key]; }
    bool contains(const std::u16string& key) const { return mNames.count(key) != 0; }
    /// Whether no key equals the candidate with case ignored, or the only such key is `own` (exact).
    bool isFree(const std::u16string& candidate, const std::u16string* own) const;
    /// Maps the old name to the new one and the new one to itself.
    void reserve(const std::u16string& oldName, const std::u16string& newName);

private:
    std::map<std::u16string, std::u16string> mNames;
};

/// Candidate short names from a base: the base cut to a width, then the base shortened one character at a time
/// with a counter of digits and capital letters after it.
class ShortNameGenerator
{
public:
    ShortNameGenerator(std::u16string base, std::size_t width);
    const std::u16string& current() const { return mCurrent; }
    /// Moves to the next candidate; false when there is none.
    bool next();

private:
    bool advanceCounter();

    std::u16string mBase;
    std::size_t mWidth;
    std::u16string mCounter;
    std::u16string mCurrent;
    std::uint64_t mCount = 0;
};

/// Whether a record's name is a dependent name to plan for: a non-empty prefix, '|' and a non-empty rest, on a
/// dependent record that is neither an anonymous block nor a shape-file style. prefixLength and suffix are set.
bool splitDependentName(std::size_t& prefixLength, const char16_t*& suffix, const KoDbSymbolTableRecord& record,
                        const char16_t* name, bool isBlockTable, bool isTextStyleTable);
/// Adds the dependent records of one table to the plan; `blockNames` (the block table only) receives every name.
void collectDependentNameLengths(DependentPrefixPlan& plan, KoDbObjectId tableId, ReservedNameMap* blockNames);
/// The plan for the whole drawing.
DependentPrefixPlan planDependentNamePrefixes(KoDbDatabase* database);
/// Renames the dependent records of one table by the plan; with keepRoundTrip each renamed record keeps its full
/// name in its round-trip section "EXTNAMES".
Tarn::ErrorStatus renameTableForOldVersion(KoDbObjectId tableId, const DependentPrefixPlan& plan, bool keepRoundTrip);
/// Gives every record of a table whose name the short names of old versions cannot hold a short legal name,
/// unique in the table; with keepRoundTrip the long name stays in the record's round-trip section "EXTNAMES".
Tarn::ErrorStatus convertToShortNames(KoDbObjectId tableId, bool keepRoundTrip);
/// Before a save to version 21 or older: the plan, then the renaming of the nine tables. eOk.
Tarn::ErrorStatus shortenSymbolNames(KoDbDatabase* database, bool keepRoundTrip);

} // namespace kodb
