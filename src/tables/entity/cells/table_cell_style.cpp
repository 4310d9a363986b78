// A named cell style of a table style made from the formatting of one cell of a table.

#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_style.h>

#include "tables/data/table_data/table_content_imp.h"
#include "tables/entity/table_imp.h"
#include "tables/styles/table_style_imp.h"

namespace {

// Copies the cell's formatting, as content 0 shows it, into the cell style; the style hears of each property set.
Tarn::ErrorStatus copyCellFormatting(const KoDbImpTable& t, std::int32_t row, std::int32_t column, KoCellStyle* style)
{
    if (!style)
        return Tarn::eInvalidInput;
    const KoDbTableContent& c = *t.content();
    if (const Tarn::ErrorStatus status = style->setRotation(c.rotation(row, column, 0)); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = style->setScale(c.scale(row, column, 0)); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = style->setColor(c.contentColor(row, column, 0)); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = style->setTextStyle(c.textStyle(row, column, 0)); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = style->setTextHeight(c.textHeight(row, column, 0)); status != Tarn::eOk)
        return status;
    KoValue::DataType dataType = KoValue::kTypeNone;
    KoValue::UnitType unitType = KoValue::kUnitNone;
    (void)c.KoDbLinkedTableData::getDataType(row, column, 0, dataType, unitType);
    (void)style->setDataType(dataType, unitType);
    (void)style->setFormat(c.KoDbLinkedTableData::dataFormat(row, column, 0).kwszPtr());
    for (std::uint32_t type = KoDb::kHorzTop; type <= KoDb::kVertRight; type <<= 1)
        (void)style->setGridVisibility(type, c.gridVisibility(row, column, static_cast<KoDb::GridLineType>(type)));
    constexpr KoDb::CellMargin kMargins[6] = {KoDb::kCellMarginTop,         KoDb::kCellMarginLeft,
                                              KoDb::kCellMarginBottom,      KoDb::kCellMarginRight,
                                              KoDb::kCellMarginHorzSpacing, KoDb::kCellMarginVertSpacing};
    for (const KoDb::CellMargin margin : kMargins)
        (void)style->setMargin(margin, c.margin(row, column, margin));
    (void)style->setAlignment(c.alignment(row, column));
    (void)style->setContentLayout(c.contentLayout(row, column));
    (void)style->setBackgroundColor(c.backgroundColor(row, column));
    for (const std::uint32_t type : {KoDb::kHorzTop, KoDb::kHorzBottom, KoDb::kVertLeft, KoDb::kVertRight})
        (void)style->setGridColor(type, c.gridColor(row, column, static_cast<KoDb::GridLineType>(type)));
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus kodbCreateCellStyle(KoDbTableStyle* style, const char16_t* name, const KoDbTable* table,
                                      std::int32_t row, std::int32_t column)
{
    if (!style || !KoDbImpTableStyle::of(style) || !name || !table)
        return Tarn::eInvalidInput;
    style->assertWriteEnabled();
    KoDbImpTableStyle& s = *KoDbImpTableStyle::of(style);
    if (!s.find(name)) {
        if (const Tarn::ErrorStatus status = style->createCellStyle(name); status != Tarn::eOk)
            return status;
    }
    KoCellStyle* cellStyle = s.find(name);
    if (!cellStyle)
        return Tarn::eCreateFailed;
    const KoDbImpTable& t = *KoDbImpTable::of(table);
    if (!t.cell(row, column))
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = copyCellFormatting(t, row, column, cellStyle);
    s.flags |= KoDbTableStyle::kChanged;
    return status;
}

bool KoDbImpTable::usesCellStyle(std::uint32_t cellStyleId) const
{
    return mContent->isCellStyleInUse(cellStyleId);
}

bool kodbTableUsesCellStyle(const KoDbObject* object, std::uint32_t cellStyleId)
{
    const KoDbTable* table = KoDbTable::cast(object);
    return table && KoDbImpTable::of(table)->usesCellStyle(cellStyleId);
}
