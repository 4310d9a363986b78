#pragma once

#include <kodb/database/header/dictionary_variables.h>
#include <kodb/database/ids/object_id.h>

#include <cstdint>
#include <vector>

class KoDbDatabase;
class KoDbHeader;

namespace kodb {

/// Applies a save's writes to the drawing's variable dictionary: rows that need the dictionary are skipped while
/// it is missing, rows that make it make it, and a variable whose text is unchanged is not opened for write. Then
/// the current annotation scale's name is kept as "CANNOSCALE". Defined by the dictionaries.
void applyDictionaryVariableWrites(KoDbDatabase* database, const std::vector<DictionaryVariableWrite>& writes);
/// Names the current style of a kind in the variable of that name before a save: "STANDARD" when there is no
/// current style (or its key is "STANDARD" in any case), the style's key in the style dictionary otherwise,
/// shortened as the dictionary's keys are for a format before 22. Without a style dictionary, or when the style
/// cannot be opened or is not in that dictionary, the variable is left as it is. Defined by the dictionaries.
void writeStyleVariable(KoDbDatabase* database, const char16_t* variable, KoDbObjectId style,
                        KoDbObjectId styleDictionary, std::int32_t version);
/// Takes the header's values from the drawing's variable dictionary (see takeDictionaryVariables). Defined by the
/// dictionaries.
void takeVariablesFromDictionary(KoDbHeader& header, std::int32_t version);

} // namespace kodb
