#pragma once

#include <kodb/symbols/dim_styles/dim_style_data.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <cstdint>
#include <vector>

namespace kodb {

/// The stamp of a data set's values: two sets of one stamp hold the same values, and a set whose stamp is as it was
/// holds the values it held then.
struct DimstyleDataStamp
{
    static std::uint64_t of(const KoDmDimstyleData& data) { return data.mStamp; }
};

} // namespace kodb

/// The state of a dimension style record: its data set, whose changed flag is the modified-for-recompute mark.
class KoDbImpDimStyleTableRecord : public KoDbImpSymbolTableRecord
{
public:
    explicit KoDbImpDimStyleTableRecord(KoDbDimStyleTableRecord* owner);

    std::int32_t reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName,
                                  const char16_t* newName) const override;

    KoDmDimstyleData data;
};

/// The state of the dimension style table: the recent styles, most recent first.
class KoDbImpDimStyleTable : public KoDbImpSymbolTable
{
public:
    explicit KoDbImpDimStyleTable(KoDbDimStyleTable* owner)
        : KoDbImpSymbolTable(owner, KoDbTableKind::kDimStyle, 0, u"DIMSTYLE")
    {
        recent.reserve(8);
    }

    std::vector<KoDbObjectId> recent;
};

namespace kodb {

/// The text style of index 0 of a database's text style table, or the null id.
KoDbObjectId firstTextStyleOf(const KoDbDatabase* database);

/// A scratch record from the pool for a taker that overwrites every variable before it reads one: its values are
/// left as the last user's, the rest of its state is that of a record at its defaults.
KoDbDimStyleTableRecord* takeScratchDimStyleToFill();

} // namespace kodb
