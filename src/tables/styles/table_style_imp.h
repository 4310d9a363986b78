#pragma once

#include <kodb/tables/styles/table_style.h>

#include "database/objects/object_imp.h"

#include <array>
#include <map>
#include <optional>

/// One grid line of a cell style.
struct TableGridLine
{
    std::int32_t weight = -2;
    bool visible = true;
    KoCmColor color;
};

/// A named set of cell properties of a table style.
struct TableCellStyle
{
    std::int32_t id = 0;
    KoString name;
    std::int32_t cellClass = 2;
    KoDbObjectId textStyle;
    double textHeight = 0.18;
    std::int32_t alignment = 1;
    KoCmColor color;
    KoCmColor backgroundColor;
    std::array<TableGridLine, 6> grid;
    std::int32_t dataType = 4;
    std::int32_t unitType = 0;
    KoString format;
    /// Top, left, bottom, right.
    std::array<double, 4> margins{0.06, 0.06, 0.06, 0.06};
    bool mergeAll = false;
    double rotation = 0.0;

    TableCellStyle();
};

/// The state of a KoDbTableStyle.
class KoDbImpTableStyle : public KoDbImpObject
{
public:
    explicit KoDbImpTableStyle(KoDbTableStyle* owner);

    static KoDbImpTableStyle* of(const KoDbTableStyle* style) { return static_cast<KoDbImpTableStyle*>(style->imp()); }

    /// The cell style of a name, compared without regard to case; null for none.
    TableCellStyle* find(const char16_t* name);
    const TableCellStyle* find(const char16_t* name) const;
    /// The standard cell style of a row type (1 data, 2 title, 4 header); null for another.
    TableCellStyle* ofRowType(std::int32_t rowType);
    const TableCellStyle* ofRowType(std::int32_t rowType) const;

    std::optional<KoString> description;
    std::uint32_t flags = 0;
    std::int32_t nextCellStyleId = 101;
    KoDbObjectId templateId;
    std::int32_t flowDirection = 0;
    /// The hidden cell style of the whole table.
    TableCellStyle table;
    std::map<std::int32_t, TableCellStyle> cellStyles;
    bool titleSuppressed = false;
    bool headerSuppressed = false;
};

namespace kodb {

/// The stored names of the standard cell styles, by id.
inline constexpr const char16_t* kTitleCellStyle = u"_TITLE";
inline constexpr const char16_t* kHeaderCellStyle = u"_HEADER";
inline constexpr const char16_t* kDataCellStyle = u"_DATA";

} // namespace kodb
