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

/// Where the header finds the dictionary variables of a drawing it has read: find gives the text of a variable
/// (false when there is none), remove takes a variable out of the dictionary.
class DictionaryVariableSource
{
public:
    virtual ~DictionaryVariableSource() = default;
    virtual bool find(const char16_t* name, std::u16string& text) = 0;
    virtual void remove(const char16_t* name) = 0;
};

/// Takes over the values of the dictionary variables that a drawing of a format version keeps for its header
/// (the second half of KoDbHeader::setupNewerVariables). A text that does not scan as its variable's type leaves
/// the variable as it is; the variables that only older formats kept in the dictionary are removed once read.
KODB_API void takeDictionaryVariables(KoDbHeader& header, DictionaryVariableSource& source, std::int32_t version);

} // namespace kodb
