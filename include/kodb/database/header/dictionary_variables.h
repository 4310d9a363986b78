#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <string>
#include <vector>

class KoDbHeader;
class KoGePoint2d;

namespace kodb {

/// The value texts of dictionary variables: integers as decimal numbers, reals with six decimals, 2D points as
/// the two reals joined by ";". The text grows to whatever the value needs.
KODB_API std::u16string dictionaryIntText(std::int32_t value);
KODB_API std::u16string dictionaryRealText(double value);
KODB_API std::u16string dictionaryPointText(const KoGePoint2d& point);

/// One dictionary variable that a save must write from the header.
struct DictionaryVariableWrite
{
    const char16_t* name;
    std::u16string text;
    /// Create the variable when it is missing; otherwise only a variable that exists takes the text.
    bool createWhenMissing;
    /// Create the variable dictionary when it is missing; otherwise the row needs an existing one.
    bool makesDictionary;
};

/// The header variables that a save to a format version and maintenance version copies into dictionary
/// variables, in their order, each with its text and whether it is created or only updated. The current table
/// and multileader styles and the current annotation scale, which are written by name, are not among them.
KODB_API std::vector<DictionaryVariableWrite> dictionaryVariableWrites(const KoDbHeader& header, std::int32_t version,
                                                                       std::int32_t maintenance);

} // namespace kodb
