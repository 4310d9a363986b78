#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kodb {

/// The process's font substitution table: a value, a name and five lists of pairs of names. It is made on first
/// use and lives until the process ends; the entries of every list go first, then the lists, then the name.
class KoDbFontSubstitutionTable
{
public:
    /// One pair of the table.
    struct Entry
    {
        std::u16string first;
        std::u16string second;
    };
    static constexpr std::size_t kListCount = 5;

    std::int32_t value = 0;
    std::u16string name;
    std::array<std::vector<std::unique_ptr<Entry>>, kListCount> lists;
};

KoDbFontSubstitutionTable& fontSubstitutionTable();

} // namespace kodb
