#pragma once

#include <kodb/database/header/dictionary_variables.h>

#include <cstdint>
#include <vector>

class KoDbDatabase;
class KoDbHeader;

namespace kodb {

/// Applies a save's writes to the drawing's variable dictionary: rows that need the dictionary are skipped while
/// it is missing, rows that make it make it, and a variable whose text is unchanged is not opened for write. Then
/// the current annotation scale's name is kept as "CANNOSCALE". Defined by the dictionaries.
void applyDictionaryVariableWrites(KoDbDatabase* database, const std::vector<DictionaryVariableWrite>& writes);
/// Takes the header's values from the drawing's variable dictionary (see takeDictionaryVariables). Defined by the
/// dictionaries.
void takeVariablesFromDictionary(KoDbHeader& header, std::int32_t version);

} // namespace kodb
