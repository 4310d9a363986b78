#pragma once

// The rows of a lookup table: when a cell matches a value, which row matches the inputs, the checks of a table,
// how a column takes a value, and the filing of the column descriptions that the lookup action files.

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/dynblocks/lookup_table.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class KoDbZsfFiler;
class KoDbZtxFiler;

namespace kodb::dynblocks {

using LookupCells = std::vector<KoDbEvalVariant>;
using LookupColumns = std::vector<const KoDbLookupColumnDesc*>;
/// A row and a column, or two rows.
using LookupPair = std::pair<std::uint32_t, std::uint32_t>;

/// The text under which a cell is kept and filed.
KoString cellText(const KoDbEvalVariant& cell);
/// Whether the cell of a column of the type matches the value: texts without regard to case, reals by the
/// intersection of ranges, integers by their leading integer.
bool cellMatches(KoDbEvalVariant::Type type, const KoString& cell, const KoDbEvalVariant& value);

bool nullsInInputColumns(const LookupCells& cells, const LookupColumns& columns, LookupPair* pair);
bool duplicateCellsInLookupColumn(const LookupCells& cells, const LookupColumns& columns, std::uint32_t column,
                                  LookupPair* pair);
bool duplicateRowsOverInputColumns(const LookupCells& cells, const LookupColumns& columns, LookupPair* pair);
bool nonSingletonRangeInInputColumns(const LookupCells& cells, const LookupColumns& columns, LookupPair* pair);

/// Sets the column's current value from a value converted to the column's type; eInvalidInput, the value kept,
/// for a conversion that does not exist.
Tarn::ErrorStatus setColumnValue(KoDbLookupColumnDesc& column, const KoDbEvalVariant& value);

void writeColumn(KoDbZsfFiler* filer, const KoDbLookupColumnDesc& column);
Tarn::ErrorStatus readColumn(KoDbZsfFiler* filer, KoDbLookupColumnDesc& column);
void writeZtxColumn(KoDbZtxFiler* filer, const KoDbLookupColumnDesc& column);
/// The seven groups of a column in any order; the first one missing gives eMissingZtxField.
Tarn::ErrorStatus readZtxColumn(KoDbZtxFiler* filer, KoDbLookupColumnDesc& column);
/// The cells after their start group: exactly rows x columns texts. eBadZtxSequence when the counts were not
/// read before or another group comes among the cells.
Tarn::ErrorStatus readZtxCells(KoDbZtxFiler* filer, bool countsRead, std::uint32_t rows, std::uint32_t columns,
                               LookupCells& cells);
/// The descriptions after the first start group, each but the first after a start group of its own.
Tarn::ErrorStatus readZtxColumns(KoDbZtxFiler* filer, bool countRead, std::uint32_t columns,
                                 std::vector<std::unique_ptr<KoDbLookupColumnDesc>>& read);

} // namespace kodb::dynblocks
