#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// Names of symbols, dictionary keys and other identifiers compare by the library's collation ignoring case, the
/// same on every machine. This is neither KoString's comparison (which folds to upper case) nor `koStricmp`
/// (which folds to lower case): it orders by the collation of the names after their escapes are decoded.

namespace kodb {

/// Compares two names as they stand: empty against empty 0, empty first; otherwise the collation ignoring case.
/// -1, 0 or 1.
KODB_API int compareNames(const char16_t* left, const char16_t* right);

/// Whether `compareNames` holds two names equal, settled from their units where they tell: names whose units differ
/// beyond case never are, and names of ASCII units that agree with case folded always are.
KODB_API bool sameName(const char16_t* left, const char16_t* right);

/// A hash of a name with each unit's case folded as `compareNames` folds it, so that names it holds equal hash
/// alike. A null name hashes as the empty one.
KODB_API std::uint64_t nameHash(const char16_t* name);

/// Orders two entries of one array of name pointers by `compareNames`, equal names by their place in the array, so
/// that a sort keeps the order of equal names.
KODB_API int compareNameEntries(const char16_t* const* left, const char16_t* const* right);

/// The name of entry `index` of a sorted index, and whether its record is erased.
using SortedNameAt = const char16_t* (*)(const void* index, std::int32_t position, bool& erased);

/// Binary search of `key` in an index of `count` names sorted by `compareNames`.
/// In search mode: the position of the first entry with the name (skipping erased records unless `countErased`),
/// -1 when there is none. In insertion mode: the position at which the key keeps the order, after any equal
/// names. An empty index gives -1.
KODB_API std::int32_t findSortedName(const char16_t* key, const void* index, std::int32_t count, SortedNameAt nameAt,
                                     bool countErased, bool insertionMode);

} // namespace kodb

/// The order of symbol names: both are normalised (escapes decoded) first, then compared as kodb::compareNames
/// does. -1 when either is null.
KODB_API int koutCompareStringLocale(const char16_t* left, const char16_t* right);
