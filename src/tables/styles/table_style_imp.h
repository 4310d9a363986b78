#pragma once

#include <kodb/tables/styles/table_style.h>

#include "database/objects/object_imp.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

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
    KoCellStyle* find(const char16_t* name);
    const KoCellStyle* find(const char16_t* name) const;
    /// By id: 4 is the table's own cell style; null for none.
    KoCellStyle* byId(std::int32_t id);
    const KoCellStyle* byId(std::int32_t id) const;
    /// The standard cell style of a row type (1 data, 2 title, 4 header); null for another.
    KoCellStyle* ofRowType(std::int32_t rowType);
    const KoCellStyle* ofRowType(std::int32_t rowType) const;

    /// After a whole exchange file of a format without data types: the rows take theirs back from the round-trip
    /// section, which such a file holds after the style.
    Tarn::ErrorStatus ztxInFromVersion(std::int32_t version, std::int32_t maintenance) override;

    std::optional<KoString> description;
    std::uint32_t flags = 0;
    std::int32_t nextCellStyleId = 101;
    KoDbObjectId templateId;
    /// The hidden cell style of the whole table: flow direction and table-wide settings.
    KoCellStyle tableCellStyle{4, u"Table"};
    std::map<std::int32_t, std::unique_ptr<KoCellStyle>> cellStyles;
    bool titleSuppressed = false;
    bool headerSuppressed = false;
};

namespace kodb {

/// A copy of a registry of cell styles, each whole.
std::map<std::int32_t, std::unique_ptr<KoCellStyle>>
copyCellStyles(const std::map<std::int32_t, std::unique_ptr<KoCellStyle>>& cellStyles);

/// After a whole exchange file is read, whose extended data comes after each style's own groups: no table style
/// stays annotative.
void makeTableStylesNonAnnotative(KoDbDatabase& database);

/// After a read of a format without data types: takes those of the three rows back from the round-trip
/// section a save left, when there is one.
void takeBackTableStyleDataTypes(KoDbTableStyle& style);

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

/// The process-wide table of the standard cell styles 1 (title), 2 (header) and 3 (data); empty until filled.
const std::vector<StandardCellStyleName>& standardCellStyleNames();
/// Fills an empty table from the reserved strings; eInvalidContext, leaving it empty, while no language resource
/// module is loaded. A table that holds entries stays as it is.
Tarn::ErrorStatus initStandardCellStyleNames();
/// What a new table style does: fills the table unless a fill has already succeeded.
void initStandardCellStyleNamesOnce();
/// Empties the table at the engine's teardown, so that a later start fills it again.
void clearStandardCellStyleNames();

} // namespace kodb

/// Whether the object is a table whose content gives a cell, row, column or itself the cell style of the id.
/// Defined with the table entity.
bool kodbTableUsesCellStyle(const KoDbObject* object, std::uint32_t cellStyleId);
