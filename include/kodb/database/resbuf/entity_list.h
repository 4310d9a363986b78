#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoRxClass;
struct resbuf;

/// The errors that whatIsInThisResbufChain reports.
inline constexpr std::int16_t kEntityListMalformed = 30;
inline constexpr std::int16_t kEntityListUnknownClass = 36;

/// What an entity list describes, by its last group 0 (the record name): 1 an entity, 0 another object, -1 when
/// it cannot tell, with `error` kEntityListMalformed (no record name; a "DIMENSION" without its group 70; an
/// object whose record name is neither the first group nor follows the entity name) or kEntityListUnknownClass.
/// The record name is looked up among the classes of `database` first, then among every registered class. `cls`
/// is the class found.
KODB_API std::int32_t whatIsInThisResbufChain(const resbuf* chain, KoRxClass*& cls, std::int16_t& error,
                                              KoDbDatabase* database);

/// The class of the dimension kind in a dimension's type flags (the values 16, 32, 64 and 128 left out); null for
/// a kind that has none.
KODB_API KoRxClass* dimensionClass(std::int32_t typeFlags);
