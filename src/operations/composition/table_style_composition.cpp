#include <kodb/database/core/database.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/tables/styles/cell_style_map.h>
#include <kodb/tables/styles/table_style.h>

#include "operations/composition/class_filtered_reactor.h"
#include "operations/composition/table_style_composition.h"
#include "tables/styles/table_style_imp.h"

namespace {

constexpr std::uint32_t kGridTypes[6] = {KoDb::kHorzTop,  KoDb::kHorzInside, KoDb::kHorzBottom,
                                         KoDb::kVertLeft, KoDb::kVertInside, KoDb::kVertRight};

// What a file's row of a standard cell style gives back: the row's own values over a new cell style.
KoCellStyle rowImageOf(const KoCellStyle& cell)
{
    KoCellStyle image(cell.id(), cell.name().kwszPtr());
    KoTableFormatData& data = image.formatData();
    const KoTableFormatData& from = cell.dataOrDefault();
    data.content.textStyle = from.content.textStyle;
    data.content.textHeight = from.content.textHeight;
    data.content.alignment = from.content.alignment;
    data.content.color = from.content.color;
    data.content.dataType = from.content.dataType;
    data.content.unitType = from.content.unitType;
    data.content.format = from.content.format;
    data.backgroundColor = from.backgroundColor;
    for (const std::uint32_t type : kGridTypes) {
        (void)image.setGridLineWeight(type, cell.gridLineWeight(type));
        (void)image.setGridVisibility(type, cell.gridVisibility(type));
        (void)image.setGridColor(type, cell.gridColor(type));
    }
    return image;
}

// Whether the file's rows lose something of a standard cell style.
bool rowsLoseSomething(const KoCellStyle& cell)
{
    const KoCellStyle image = rowImageOf(cell);
    for (const std::uint32_t property :
         {KoDb::kCellPropRotation, KoDb::kCellPropScale, KoDb::kCellPropAutoScale, KoDb::kCellPropMarginLeft,
          KoDb::kCellPropMarginTop, KoDb::kCellPropMarginRight, KoDb::kCellPropMarginBottom,
          KoDb::kCellPropContentLayout, KoDb::kCellPropMergeAll, KoDb::kCellPropFlowDirBtoT,
          KoDb::kCellPropMarginHorzSpacing, KoDb::kCellPropMarginVertSpacing})
        if (!cell.isSamePropertyAs(property, &image))
            return true;
    for (const std::uint32_t type : kGridTypes)
        if (cell.gridLineStyle(type) != image.gridLineStyle(type) ||
            cell.gridLinetype(type) != image.gridLinetype(type) ||
            cell.gridDoubleLineSpacing(type) != image.gridDoubleLineSpacing(type))
            return true;
    return cell.cellClass() != image.cellClass();
}

// Whether a drawing file's record of the style, its three rows, holds all of it.
bool rowsHoldAll(const KoDbTableStyle& style)
{
    const KoDbImpTableStyle* imp = KoDbImpTableStyle::of(&style);
    if (!imp->templateId.isNull())
        return false;
    for (const auto& [id, cell] : imp->cellStyles)
        if (id < 1 || id > 3 || rowsLoseSomething(*cell))
            return false;
    return true;
}

// Keeps, before a drawing is written, what its table styles' records have no room for, and takes it back after
// the drawing was read.
class TableStyleCompositionReactor : public kodb::ClassFilteredCompositionReactor
{
public:
    bool decomposesClass(KoRxClass* objectClass) const override { return objectClass == KoDbTableStyle::desc(); }

    Tarn::ErrorStatus decomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet& set,
                                      KoArray<KoDbObjectId>&) override
    {
        auto* style = KoDbTableStyle::cast(object);
        if (!style || style->isA() != KoDbTableStyle::desc() || rowsHoldAll(*style))
            return Tarn::eOk;
        // A style in the set was kept by a reactor that keeps every table style (the annotation-scale one does):
        // kept twice, it would be saved twice.
        if (set.has(style->objectId()))
            return Tarn::eOk;
        const Tarn::ErrorStatus status = kodbKeepTableStyleCellStyles(style);
        if (style->isWriteEnabled())
            (void)style->downgradeOpen();
        if (status != Tarn::eOk)
            return status;
        if (!set.has(style->objectId()))
            (void)set.add(style->objectId());
        return Tarn::eOk;
    }

    Tarn::ErrorStatus recomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet&) override
    {
        auto* style = KoDbTableStyle::cast(object);
        return style ? kodbRestoreTableStyleCellStyles(style) : Tarn::eOk;
    }
};

} // namespace

namespace kodb {

KoDbCompositionReactor* tableStyleCompositionReactor()
{
    // Never destroyed: the library's teardown, which runs after the destructors of statics, still names it.
    // Thread rule: made once, as C++ makes function statics, and registered as the library starts.
    static auto* const reactor = new TableStyleCompositionReactor;
    return reactor;
}

} // namespace kodb
