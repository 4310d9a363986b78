/*
 * Reads and writes the formatting of table cells, from data types and alignment to margins,
 * override masks and formats taken from a linked field. A negative row or column addresses a row,
 * a column or the whole table, and a negative content index the cell itself. A content's own
 * format counts only while its override bits are set; otherwise the cell's format answers. A
 * setter typically finds the format, records undo while the old state is still there, changes it
 * and notifies the cells. Types derived from values or fields end in Imp::setDataType, which
 * decides whether a content still differs from its cell.
 */
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/values/formatter.h>

#include "foundation/basics/message.h"
#include "foundation/strings/ascii_case.h"
#include "tables/data/table_data/formatted/formatted_table_data_imp.h"
#include "tables/data/table_data/messages.h"
#include "tables/data/table_data/table_operations.h"

#include <string>

using Imp = KoDbImpFormattedTableData;
using namespace KoCellRanges;

namespace {

// A test with this mask succeeds when either bit is set, so a content holding just one of them
// would already answer for both type and format string. The two are therefore set and cleared
// together.
constexpr std::uint32_t kDataTypeBits = KoDb::kCellPropDataType | KoDb::kCellPropDataFormat;

// Maps a single margin to its override bit. The default covers the top margin and any value not
// listed, so pass one margin at a time: a combination has no bit of its own here.
std::uint32_t marginProperty(std::uint32_t margin)
{
    switch (margin) {
    case KoDb::kCellMarginLeft: return KoDb::kCellPropMarginLeft;
    case KoDb::kCellMarginBottom: return KoDb::kCellPropMarginBottom;
    case KoDb::kCellMarginRight: return KoDb::kCellPropMarginRight;
    case KoDb::kCellMarginHorzSpacing: return KoDb::kCellPropMarginHorzSpacing;
    case KoDb::kCellMarginVertSpacing: return KoDb::kCellPropMarginVertSpacing;
    default: return KoDb::kCellPropMarginTop;
    }
}

} // namespace

// Data types and formats: a content overrides both or neither.

Tarn::ErrorStatus Imp::getDataType(std::int32_t row, std::int32_t column, std::int32_t index,
                                   KoValue::DataType& dataType, KoValue::UnitType& unitType) const
{
    // A negative row, column or index gives null here, so such calls fall through to the format of
    // the cell, row, column or table.
    if (const KoContentFormat* own = overridingContentFormat(row, column, index, kDataTypeBits)) {
        dataType = own->dataType;
        unitType = own->unitType;
        return Tarn::eOk;
    }
    (void)formatOrDefault(row, column).getDataType(dataType, unitType);
    return Tarn::eOk;
}

KoString Imp::dataFormat(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    if (const KoContentFormat* own = overridingContentFormat(row, column, index, kDataTypeBits))
        return own->format;
    KoString format;
    (void)formatOrDefault(row, column).format(format);
    return format;
}

// A null dataType keeps the type and unit in force and changes only the string; if format is null
// as well, the call fails with eInvalidInput. A null unitType beside a given dataType means no
// unit, not the old one. For a content, a null format keeps the string it reports after the base
// class call.
Tarn::ErrorStatus Imp::setDataType(std::int32_t row, std::int32_t column, std::int32_t index,
                                   const KoValue::DataType* dataType, const KoValue::UnitType* unitType,
                                   const char16_t* format)
{
    const bool isCell = row >= 0 && column >= 0;
    if (isCell && !isFormatEditable(row, column))
        return Tarn::eIsWriteProtected;
    if (!dataType && !format)
        return Tarn::eInvalidInput;
    KoTableFormat* cellFormat = getFormat(row, column);
    if (!cellFormat)
        return Tarn::eInvalidInput;
    KoValue::DataType type = KoValue::kTypeNone;
    KoValue::UnitType unit = KoValue::kUnitNone;
    if (dataType) {
        type = *dataType;
        unit = unitType ? *unitType : KoValue::kUnitNone;
    } else {
        (void)getDataType(row, column, index, type, unit);
    }
    recordFormatUndo(row, column);
    // Settings for a table, row, column or whole cell go straight into that format, and no
    // content's override bits are touched. Cells are notified only when a single cell was
    // addressed.
    if (!isCell || index < 0) {
        const Tarn::ErrorStatus status = cellFormat->setDataTypeAndFormat(&type, &unit, format);
        if (isCell)
            notifyCellsChanged(row, column, kChangeFormat);
        return status;
    }
    // getFormat has already found a format at this position, which for a cell means that
    // formattedCell finds it too, so the pointer needs no test.
    KoFormattedTableDataCell* cell = formattedCell(row, column);
    auto* content = KoFormattedCellContent::cast(cell->contentAt(index));
    if (!content)
        return Tarn::eInvalidInput;
    (void)KoDbImpLinkedTableData::setDataType(row, column, index, &type, &unit, format);
    const KoString text = format ? KoString(format) : content->getFormat();
    KoContentFormat& own = content->makeContentFormat();
    // Both bits start cleared and return only if a difference is found. Setting a content to what
    // its cell already has thus ends an earlier override.
    own.overrideMask &= ~kDataTypeBits;
    KoValue::DataType inheritedType = KoValue::kTypeNone;
    KoValue::UnitType inheritedUnit = KoValue::kUnitNone;
    (void)cellFormat->getDataType(inheritedType, inheritedUnit);
    KoString inheritedFormat;
    (void)cellFormat->format(inheritedFormat);
    // A content with a value is compared by type and unit, an empty one by its format string. If
    // the cell says kTypeDouble and a filled content is set to kTypeLong, both bits get set. For
    // an empty content with an equal string, a different type alone sets neither.
    const bool differs = content->rawValue().dataType() != KoValue::kTypeNone
                             ? (inheritedType != type || inheritedUnit != unit)
                             : !kodb::equalsAsciiNoCase(inheritedFormat.kwszPtr() ? inheritedFormat.kwszPtr() : u"",
                                                        text.kwszPtr() ? text.kwszPtr() : u"");
    // Strings also count when type and unit agree. ASCII case is ignored, so "ABC" equals "abc",
    // and a null pointer compares as an empty string.
    if (differs || !kodb::equalsAsciiNoCase(inheritedFormat.kwszPtr() ? inheritedFormat.kwszPtr() : u"",
                                            text.kwszPtr() ? text.kwszPtr() : u""))
        own.overrideMask |= kDataTypeBits;
    // The values are stored even when no bit was set; getDataType and dataFormat use them only
    // while a bit is on. setMask records that the properties were given, whether or not they
    // differ from the cell.
    own.dataType = type;
    own.unitType = unit;
    own.format = text;
    content->setMask |= kDataTypeBits;
    notifyCellsChanged(row, column, kChangeFormat);
    return Tarn::eOk;
}

// Stores the value through the base class, then may align the cell to the right. That needs
// kConvertTextToValue, a plain value content, a change from a non-numeric type to long or double,
// a unit other than angle, and no alignment override on the cell. A cell already typed kTypeDouble
// keeps its alignment when a number is entered.
Tarn::ErrorStatus Imp::setValue(std::int32_t row, std::int32_t column, std::int32_t index, const KoValue& value,
                                std::uint32_t option)
{
    // Read before the value is stored, because storing may change the type. This is the type in
    // force by format, while the one afterwards comes from the raw value.
    KoValue::DataType before = KoValue::kTypeNone;
    KoValue::UnitType unit = KoValue::kUnitNone;
    (void)getDataType(row, column, index, before, unit);
    const Tarn::ErrorStatus status = KoDbImpLinkedTableData::setValue(row, column, index, value, option);
    if (status != Tarn::eOk)
        return status;
    // A number typed into a text cell reads better aligned to the right, unless the cell says otherwise.
    const KoFormattedTableDataCell* cell = formattedCell(row, column);
    const KoCellContent* content = cell ? cell->contentAt(index) : nullptr;
    if (!content || content->contentType() != KoDb::kCellContentTypeValue ||
        (option & KoValue::kConvertTextToValue) == 0)
        return status;
    const KoValue::DataType after = content->rawValue().dataType();
    const bool numeric = after == KoValue::kTypeLong || after == KoValue::kTypeDouble;
    const bool wasNumeric = before == KoValue::kTypeLong || before == KoValue::kTypeDouble;
    if (numeric && !wasNumeric && content->rawValue().unitType() != KoValue::kUnitAngle &&
        (cell->format.overrideMask() & KoDb::kCellPropAlignment) == 0) {
        recordFormatUndo(row, column);
        (void)getFormat(row, column)->setAlignment(KoDb::kTopRight);
        notifyCellsChanged(row, column, kChangeFormat);
    }
    return status;
}

// The format lock is part of the tool tip of a locked cell.
KoString Imp::toolTip(std::int32_t row, std::int32_t column) const
{
    KoString tip = KoDbImpLinkedTableData::toolTip(row, column);
    const KoFormattedTableDataCell* cell = row >= 0 && column >= 0 ? formattedCell(row, column) : nullptr;
    if (!cell)
        return tip;
    const bool contentLocked = !cell->isContentEditable();
    const bool formatLocked = !cell->isFormatEditable();
    if (!contentLocked && !formatLocked)
        return tip;
    // The case of both locks is tested first; otherwise a cell with both would be described as
    // content locked only.
    const char16_t* which = kodb::messageText(contentLocked && formatLocked ? kodb::msg::cellBothLockedTip
                                              : contentLocked               ? kodb::msg::cellContentLockedTip
                                                                            : kodb::msg::cellFormatLockedTip);
    std::u16string line = kodb::messageText(kodb::msg::cellLockTipFormat);
    // The first %s is replaced by plain text substitution. A pattern without %s stays as it is,
    // and a null wording becomes an empty string.
    if (const std::size_t at = line.find(u"%s"); at != std::u16string::npos)
        line.replace(at, 2, which ? which : u"");
    std::u16string text = tip.kwszPtr() ? tip.kwszPtr() : u"";
    text += u"\n";
    text += line;
    return KoString(text.c_str());
}

// A negative content clears the overrides of the cell's own format, any other index those of one
// content. No undo record is made here: removeAllOverrides writes one before it calls this, and
// another caller needs its own.
Tarn::ErrorStatus Imp::clearContentOverrides(std::int32_t row, std::int32_t column, std::int32_t content)
{
    if (!isFormatEditable(row, column))
        return Tarn::eIsWriteProtected;
    KoFormattedTableDataCell* cell = formattedCell(row, column);
    if (!cell)
        return Tarn::eInvalidInput;
    notifyCellsChanged(row, column, kChangeFormat);
    if (content < 0) {
        (void)cell->format.setOverrideMask(0);
        (void)cell->format.formatData();
        // Content-level bits are kept apart from the format's main mask, and getOverride joins the
        // two, so both have to be cleared.
        cell->format.formatData().content.overrideMask = 0;
        (void)kodb::tabledata::clearGridOverrides(cell->format);
        return Tarn::eOk;
    }
    auto* formatted = KoFormattedCellContent::cast(cell->contentAt(content));
    if (!formatted)
        return Tarn::eInvalidInput;
    if (KoContentFormat* own = formatted->contentFormat())
        own->overrideMask = 0;
    if (formatted->contentType() != KoDb::kCellContentTypeValue &&
        formatted->contentType() != KoDb::kCellContentTypeField)
        return Tarn::eOk;
    KoValue::DataType inheritedType = KoValue::kTypeNone;
    KoValue::UnitType inheritedUnit = KoValue::kUnitNone;
    (void)cell->format.getDataType(inheritedType, inheritedUnit);
    const KoValue::DataType type = formatted->rawValue().dataType();
    // A value whose type disagrees with the cell keeps its data type override. With the bits
    // cleared, getDataType would answer kTypeLong for a kTypeString value in a kTypeLong cell. An
    // empty content, or one of the same type, takes over the cell's type, unit and string below.
    if (type != KoValue::kTypeNone && type != inheritedType) {
        formatted->makeContentFormat().overrideMask |= kDataTypeBits;
        return Tarn::eOk;
    }
    KoString inheritedFormat;
    (void)cell->format.format(inheritedFormat);
    return withoutRecords(
        [&] { return setDataType(row, column, content, &inheritedType, &inheritedUnit, inheritedFormat.kwszPtr()); });
}

Tarn::ErrorStatus Imp::removeAllOverrides(std::int32_t row, std::int32_t column)
{
    if (!isFormatEditable(row, column))
        return Tarn::eIsWriteProtected;
    KoTableFormat* format = getFormat(row, column);
    if (!format)
        return Tarn::eInvalidInput;
    // One record taken before anything is cleared covers the cell and its contents.
    recordFormatUndo(row, column);
    Tarn::ErrorStatus status = Tarn::eOk;
    if (row >= 0 && column >= 0) {
        // The cell goes first, so that each content is then compared with the format the cell is
        // left with and not with overrides that are about to go.
        status = clearContentOverrides(row, column, -1);
        const KoLinkedTableDataCell* cell = cellAt(row, column);
        for (std::int32_t i = 0; i < cell->numContents(); ++i)
            status = clearContentOverrides(row, column, i);
    } else {
        (void)format->setOverrideMask(0);
        format->formatData().content.overrideMask = 0;
        (void)kodb::tabledata::clearGridOverrides(*format);
    }
    notifyCellsChanged(row, column, kChangeFormat | kChangeGrid);
    return status;
}

// Public operations

KoDbFormattedTableData::KoDbFormattedTableData() : KoDbLinkedTableData(new KoDbImpFormattedTableData(this)) {}

KoDbFormattedTableData::KoDbFormattedTableData(KoDbImpFormattedTableData* imp) : KoDbLinkedTableData(imp) {}

KoDbFormattedTableData::~KoDbFormattedTableData() = default;

// The index -1 addresses the cell itself, so overrides of single contents play no part. The next
// three methods work the same way.
Tarn::ErrorStatus KoDbFormattedTableData::getDataType(std::int32_t row, std::int32_t column,
                                                      KoValue::DataType& dataType, KoValue::UnitType& unitType) const
{
    return KoDbLinkedTableData::getDataType(row, column, -1, dataType, unitType);
}

Tarn::ErrorStatus KoDbFormattedTableData::setDataType(std::int32_t row, std::int32_t column, KoValue::DataType dataType,
                                                      KoValue::UnitType unitType)
{
    return KoDbLinkedTableData::setDataType(row, column, -1, dataType, unitType);
}

KoString KoDbFormattedTableData::dataFormat(std::int32_t row, std::int32_t column) const
{
    return KoDbLinkedTableData::dataFormat(row, column, -1);
}

Tarn::ErrorStatus KoDbFormattedTableData::setDataFormat(std::int32_t row, std::int32_t column, const char16_t* format)
{
    return KoDbLinkedTableData::setDataFormat(row, column, -1, format);
}

// A missing cell, row or column answers with the shared default format, so this getter and those
// like it need no error path.
KoDb::CellAlignment KoDbFormattedTableData::alignment(std::int32_t row, std::int32_t column) const
{
    return Imp::of(this)->formatOrDefault(row, column).alignment();
}

// Alignment is written also on a cell whose format is locked: it follows the contents, which the content lock
// guards, and the table's own alignment of typed numbers must reach locked cells too.
Tarn::ErrorStatus KoDbFormattedTableData::setAlignment(std::int32_t row, std::int32_t column,
                                                       KoDb::CellAlignment alignment)
{
    Imp* imp = Imp::of(this);
    KoTableFormat* format = imp->getFormat(row, column);
    if (!format)
        return Tarn::eInvalidInput;
    imp->recordFormatUndo(row, column);
    const Tarn::ErrorStatus status = format->setAlignment(alignment);
    imp->notifyCellsChanged(row, column, Imp::kChangeFormat);
    return status;
}

KoCmColor KoDbFormattedTableData::backgroundColor(std::int32_t row, std::int32_t column) const
{
    return Imp::of(this)->formatOrDefault(row, column).backgroundColor();
}

Tarn::ErrorStatus KoDbFormattedTableData::setBackgroundColor(std::int32_t row, std::int32_t column,
                                                             const KoCmColor& color)
{
    Imp* imp = Imp::of(this);
    // A position without a cell already fails this test and returns eIsWriteProtected. The
    // eInvalidInput below is left for a missing row or column.
    if (!imp->isFormatEditable(row, column))
        return Tarn::eIsWriteProtected;
    KoTableFormat* format = imp->getFormat(row, column);
    if (!format)
        return Tarn::eInvalidInput;
    imp->recordFormatUndo(row, column);
    imp->notifyCellsChanged(row, column, Imp::kChangeFormat);
    return format->setBackgroundColor(color);
}

// Colours each cell in the part of the range that lies inside the table; both ends are inclusive,
// and a range with no cells left is a success. The result of each single call is dropped, so
// locked cells are passed over while the others change. Each coloured cell makes its own undo
// record.
Tarn::ErrorStatus KoDbFormattedTableData::setBackgroundColor(const KoCellRange& range, const KoCmColor& color)
{
    const KoCellRange cells = intersection(orderCorners(expand(this, range)), wholeTable(this));
    if (!isCellRange(cells))
        return Tarn::eOk;
    for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
        for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column)
            (void)setBackgroundColor(row, column, color);
    return Tarn::eOk;
}

KoDb::CellContentLayout KoDbFormattedTableData::contentLayout(std::int32_t row, std::int32_t column) const
{
    return Imp::of(this)->formatOrDefault(row, column).contentLayout();
}

Tarn::ErrorStatus KoDbFormattedTableData::setContentLayout(std::int32_t row, std::int32_t column,
                                                           KoDb::CellContentLayout layout)
{
    Imp* imp = Imp::of(this);
    if (!imp->isFormatEditable(row, column))
        return Tarn::eIsWriteProtected;
    KoTableFormat* format = imp->getFormat(row, column);
    if (!format)
        return Tarn::eInvalidInput;
    imp->recordFormatUndo(row, column);
    const Tarn::ErrorStatus status = format->setContentLayout(layout);
    imp->notifyCellsChanged(row, column, Imp::kChangeFormat);
    return status;
}

KoDb::FlowDirection KoDbFormattedTableData::flowDirection() const
{
    return Imp::of(this)->tableFormat.getProperty(KoDb::kCellPropFlowDirBtoT) ? KoDb::kBtoT : KoDb::kTtoB;
}

Tarn::ErrorStatus KoDbFormattedTableData::setFlowDirection(KoDb::FlowDirection direction)
{
    Imp* imp = Imp::of(this);
    // The direction is one flag in the table's own format, which the indices -1, -1 select for the
    // record.
    imp->recordFormatUndo(-1, -1);
    const Tarn::ErrorStatus status = imp->tableFormat.setProperty(KoDb::kCellPropFlowDirBtoT, direction == KoDb::kBtoT);
    imp->notifyAllCells(Imp::kChangeLayout);
    return status;
}

double KoDbFormattedTableData::margin(std::int32_t row, std::int32_t column, KoDb::CellMargin margin) const
{
    const Imp* imp = Imp::of(this);
    const KoTableFormat& format = imp->formatOrDefault(row, column);
    const std::uint32_t property = marginProperty(margin);
    // The cell's own override wins, then the table's, and only then the answer of the cell's
    // format. The table has to be asked here because updateFormatInheritance gives a cell only its
    // column and row as parents. With no left override on the cell and 0.1 set on the table, the
    // result is 0.1.
    if ((format.overrideMask() & property) == 0 && (imp->tableFormat.overrideMask() & property) != 0)
        return imp->tableFormat.margin(margin);
    return format.margin(margin);
}

Tarn::ErrorStatus KoDbFormattedTableData::setMargin(std::int32_t row, std::int32_t column, std::uint32_t margins,
                                                    double value)
{
    Imp* imp = Imp::of(this);
    if (!imp->isFormatEditable(row, column))
        return Tarn::eIsWriteProtected;
    KoTableFormat* format = imp->getFormat(row, column);
    if (!format)
        return Tarn::eInvalidInput;
    imp->recordFormatUndo(row, column);
    imp->notifyCellsChanged(row, column, Imp::kChangeFormat);
    return format->setMargin(margins, value);
}

bool KoDbFormattedTableData::isMergeAllEnabled(std::int32_t row, std::int32_t column) const
{
    return Imp::of(this)->formatOrDefault(row, column).isMergeAllEnabled();
}

Tarn::ErrorStatus KoDbFormattedTableData::enableMergeAll(std::int32_t row, std::int32_t column, bool enable)
{
    return Imp::of(this)->enableMergeAll(row, column, enable);
}

// For a content, the result is the mask of its own format, or 0 if the cell or that format is
// missing. For the other positions it joins the format's main mask with its content-level mask.
std::uint32_t KoDbFormattedTableData::getOverride(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    const Imp* imp = Imp::of(this);
    if (row >= 0 && column >= 0 && content >= 0) {
        const KoFormattedTableDataCell* cell = imp->formattedCell(row, column);
        const KoContentFormat* own = cell ? cell->contentFormat(content) : nullptr;
        return own ? own->overrideMask : 0;
    }
    const KoTableFormat& format = imp->formatOrDefault(row, column);
    return format.overrideMask() | format.dataOrDefault().content.overrideMask;
}

Tarn::ErrorStatus KoDbFormattedTableData::setOverride(std::int32_t row, std::int32_t column, std::int32_t content,
                                                      std::uint32_t mask)
{
    Imp* imp = Imp::of(this);
    if (!imp->isFormatEditable(row, column))
        return Tarn::eIsWriteProtected;
    KoTableFormat* format = imp->getFormat(row, column);
    if (!format)
        return Tarn::eInvalidInput;
    if (row >= 0 && column >= 0 && content >= 0) {
        KoContentFormat* own = imp->formattedCell(row, column)->makeContentFormat(content);
        if (!own)
            return Tarn::eInvalidInput;
        imp->recordFormatUndo(row, column);
        // The mask is replaced, not added to. Either data type bit brings in the other, so a mask
        // of kCellPropDataFormat alone is stored as both.
        own->overrideMask = (mask & kDataTypeBits) != 0 ? mask | kDataTypeBits : mask;
    } else {
        imp->recordFormatUndo(row, column);
        (void)format->setOverrideMask(mask);
    }
    imp->notifyCellsChanged(row, column, Imp::kChangeFormat);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFormattedTableData::removeAllOverrides(std::int32_t row, std::int32_t column)
{
    return Imp::of(this)->removeAllOverrides(row, column);
}

bool KoDbFormattedTableData::isFormatEditable(std::int32_t row, std::int32_t column) const
{
    return Imp::of(this)->isFormatEditable(row, column);
}

Tarn::ErrorStatus KoDbFormattedTableData::setFieldId(std::int32_t row, std::int32_t column, std::int32_t content,
                                                     const KoDbObjectId& fieldId, KoDb::CellOption option)
{
    Imp* imp = Imp::of(this);
    const bool inherit = (option & KoDb::kInheritCellFormat) != 0 && fieldId.isValid();
    // This must run before the field is linked, because syncFieldFormat does nothing for a content
    // that already has a field. dataTypeFromField must run after, because it reads the field from
    // the content. A failure here leaves the content unlinked.
    if (inherit)
        if (const Tarn::ErrorStatus status = imp->syncFieldFormat(row, column, content, fieldId, option);
            status != Tarn::eOk)
            return status;
    const Tarn::ErrorStatus status = KoDbLinkedTableData::setFieldId(row, column, content, fieldId);
    if (status != Tarn::eOk || !inherit)
        return status;
    return imp->dataTypeFromField(row, column, content);
}

Tarn::ErrorStatus Imp::syncFieldFormat(std::int32_t row, std::int32_t column, std::int32_t content,
                                       const KoDbObjectId& fieldId, std::uint32_t flags)
{
    if (fieldId.isNull())
        return Tarn::eInvalidInput;
    // The index -1 stands for the cell as a whole and becomes 0, so the first content is looked
    // at.
    const KoCellContent* current = readContent(row, column, std::max(content, 0));
    if ((flags & KoDb::kInheritCellFormat) == 0 || (current && current->hasField()))
        return Tarn::eOk;
    KoDbObjectPointer<KoDbField> field(fieldId, KoDb::kForWrite);
    if (field.status() != Tarn::eOk)
        return field.status();
    KoValue::DataType type = KoValue::kTypeNone;
    KoValue::UnitType unit = KoValue::kUnitNone;
    (void)getDataType(row, column, content, type, unit);
    const KoString contentFormat = dataFormat(row, column, content);
    // Only a field with exactly one child and no text around it is adjusted. Others stay as they
    // are, and that counts as success.
    if (field->childCount() != 1 || !kodbHasSingleFieldWithoutText(field.object()))
        return Tarn::eOk;
    KoDbField* child = nullptr;
    if (field->getChild(0, child, KoDb::kForWrite) != Tarn::eOk || !child)
        return Tarn::eOk;
    KoValue value;
    (void)child->getValue(value);
    const KoString childFormat = child->getFormat() ? KoString(child->getFormat()) : KoString();
    if (value.dataType() != KoValue::kTypeNone) {
        const bool open = type == KoValue::kTypeNone || type == KoValue::kTypeGeneral;
        // Nothing is decided yet: the type is none or general and neither side has a string. The
        // child then gets a format built from the type and unit of its own value, unless the
        // formatter returns an empty one.
        if (open && childFormat.isEmpty() && contentFormat.isEmpty()) {
            KoString built;
            const KoDataType wanted{value.dataType(), value.unitType()};
            (void)KoFormatter::updateFormat(wanted, KoDataType{}, 0, &value, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, 0, built);
            if (!built.isEmpty())
                (void)child->setFormat(built.kwszPtr());
        } else if (type == value.dataType()) {
            // The types agree, so the strings are combined. An empty child takes the content's
            // string, a child's string stands alone if the content has none, and otherwise the
            // content's is applied to the child's. If the types disagree, the child is left alone.
            KoString merged = childFormat;
            if (merged.isEmpty())
                merged = contentFormat;
            else if (!contentFormat.isEmpty())
                (void)KoFormatter::applyFormat(contentFormat.kwszPtr(), merged);
            (void)child->setFormat(merged.kwszPtr() ? merged.kwszPtr() : u"");
        }
    }
    if (child->objectId().isValid())
        (void)child->close();
    return Tarn::eOk;
}

// Gives the content the type and string of its field, without a unit. A content that is no field
// gets kTypeGeneral, and a field that cannot be opened gets kTypeString, both with an empty
// string.
Tarn::ErrorStatus Imp::dataTypeFromField(std::int32_t row, std::int32_t column, std::int32_t content)
{
    KoValue::DataType type = KoValue::kTypeGeneral;
    KoString format;
    const KoCellContent* current = readContent(row, column, std::max(content, 0));
    if (current && current->contentType() == KoDb::kCellContentTypeField) {
        KoDbField* field = nullptr;
        if (current->openField(field, KoDb::kForRead) == Tarn::eOk) {
            type = static_cast<KoValue::DataType>(field->dataType());
            format = field->getFormat() ? KoString(field->getFormat()) : KoString();
            current->closeField(field);
        } else {
            type = KoValue::kTypeString;
        }
    }
    const KoValue::UnitType unit = KoValue::kUnitNone;
    // An empty string is passed in place of null, since null would tell setDataType to keep the
    // content's old string.
    return setDataType(row, column, content, &type, &unit, format.kwszPtr() ? format.kwszPtr() : u"");
}

// Works like dataTypeFromField but takes the unit over from the value too, and fails with
// eInvalidInput when there is no content to read.
Tarn::ErrorStatus Imp::dataTypeFromValue(std::int32_t row, std::int32_t column, std::int32_t content)
{
    const KoCellContent* current = readContent(row, column, std::max(content, 0));
    if (!current)
        return Tarn::eInvalidInput;
    KoValue value;
    (void)current->getValue(value);
    const KoValue::DataType type = value.dataType();
    const KoValue::UnitType unit = value.unitType();
    return setDataType(row, column, content, &type, &unit, value.getFormat() ? value.getFormat() : u"");
}
