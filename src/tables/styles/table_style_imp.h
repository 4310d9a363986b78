#pragma once

#include <kodb/tables/styles/table_style.h>

#include "database/objects/object_imp.h"

#include <array>
#include <map>
#include <optional>
#include <vector>

/// One grid line of a cell style.
struct TableGridLine
{
    std::int32_t weight = -2;
    bool visible = true;
    KoCmColor color;
    /// 1 single, 2 double.
    std::int32_t lineStyle = 1;
    KoDbObjectId linetype;
    double doubleLineSpacing = 0.045;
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
    /// Top, left, bottom, right, then the horizontal and vertical spacing.
    std::array<double, 6> margins{0.06, 0.06, 0.06, 0.06, 0.18, 0.18};
    bool mergeAll = false;
    double rotation = 0.0;
    double scale = 1.0;
    std::int32_t contentLayout = 1;

    TableCellStyle();
};

/// The state of a KoDbTableStyle.
class KoDbImpTableStyle : public KoDbImpObject
{
public:
    explicit KoDbImpTableStyle(KoDbTableStyle* owner);

    static KoDbImpTableStyle* of(const KoDbTableStyle* style) { return static_cast<KoDbImpTableStyle*>(style->imp()); }

    /// The id a name answers to: the registry's names without regard to case, then the stored and localized
    /// names of the standard cell styles; 0 for none.
    std::int32_t resolve(const char16_t* name) const;
    /// A free name from a base name (see KoDbTableStyle::getUniqueCellStyleName); copy mode makes copy names.
    Tarn::ErrorStatus uniqueName(const char16_t* baseName, KoString& name, bool copyMode) const;
    /// Enters a new cell style under a name; its id, or 0 with the refusal in status.
    std::int32_t create(const char16_t* name, Tarn::ErrorStatus& status);

    /// The cell style a name resolves to; null for none.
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
    TableCellStyle tableCellStyle;
    std::map<std::int32_t, TableCellStyle> cellStyles;
    bool titleSuppressed = false;
    bool headerSuppressed = false;
};

namespace kodb {

/// The record of a cell style in drawing files and exchange files, as a cell style map keeps it.
Tarn::ErrorStatus writeCellStyleRecord(KoDbZsfFiler* filer, const TableCellStyle& cell);
Tarn::ErrorStatus readCellStyleRecord(KoDbZsfFiler* filer, TableCellStyle& cell);
Tarn::ErrorStatus writeCellStyleRecord(KoDbZtxFiler* filer, const TableCellStyle& cell);
Tarn::ErrorStatus readCellStyleRecord(KoDbZtxFiler* filer, TableCellStyle& cell);

/// The stored names of the standard cell styles, by id.
inline constexpr const char16_t* kTitleCellStyle = u"_TITLE";
inline constexpr const char16_t* kHeaderCellStyle = u"_HEADER";
inline constexpr const char16_t* kDataCellStyle = u"_DATA";

/// One standard cell style's names: the stored one and the localized one.
struct StandardCellStyleName
{
    std::uint32_t cellStyleNumber = 0;
    KoString cellStyleName;
    KoString otherCellStyleName;
};

/// The process-wide table of the standard cell styles 1 (title), 2 (header) and 3 (data), filled on first use.
const std::vector<StandardCellStyleName>& standardCellStyleNames();
/// The stored name of a standard cell style; empty for another number.
KoString standardCellStyleName(std::uint32_t number);

} // namespace kodb
