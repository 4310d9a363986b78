#pragma once

#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/symbols/tables/sym_util.h>

#include <cstdint>
#include <span>

class KoDbDatabase;
class KoDbObject;

/// One kind of object that purge looks at: a symbol table or a dictionary, its opener, its table kind and the
/// category bit that selects it.
struct DbPurgeTarget
{
    bool isDictionary;
    /// Opens the table or dictionary; the caller closes it.
    Tarn::ErrorStatus (*open)(const KoDbDatabase& database, KoDbObject*& object, KoDb::OpenMode mode);
    SymUtil::symEnumType kind;
    std::uint32_t bit;
};

class KODB_API DbPurgeHelper
{
public:
    /// The purge targets in the order purge walks them.
    static std::span<const DbPurgeTarget> purgeTables();
};
