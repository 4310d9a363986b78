#include <kodb/runtime/classes/rx_registration.h>

#include "tables/data/table_data/content_fields.h"
#include "tables/data/table_data/formatted/formatted_table_data_imp.h"
#include "tables/data/table_data/table_operations.h"
#include "tables/data/table_data/table_records.h"

KORX_CONS_DEFINE_MEMBERS(KoLinkedTableDataColumn, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoLinkedTableDataRow, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoLinkedTableDataCell, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoFormattedTableDataColumn, KoLinkedTableDataColumn)
KORX_CONS_DEFINE_MEMBERS(KoFormattedTableDataRow, KoLinkedTableDataRow)
KORX_CONS_DEFINE_MEMBERS(KoFormattedTableDataCell, KoLinkedTableDataCell)
KORX_CONS_DEFINE_MEMBERS(KoTableColumn, KoFormattedTableDataColumn)
KORX_CONS_DEFINE_MEMBERS(KoTableRow, KoFormattedTableDataRow)
KORX_CONS_DEFINE_MEMBERS(KoTableCell, KoFormattedTableDataCell)

namespace {

constexpr std::uint32_t kFormatKindCell = 1;
constexpr std::uint32_t kFormatKindRow = 2;
constexpr std::uint32_t kFormatKindColumn = 3;

// The state bits that a linked copy keeps only with kTableCopyFullCellState.
constexpr std::uint32_t kLinkedCopyBits = KoDb::kCellStateContentLocked | KoDb::kCellStateLinked |
                                          KoDb::kCellStateContentModified | KoDb::kCellStateFormatLocked |
                                          KoDb::kCellStateFormatModified;

bool has(std::uint32_t option, std::uint32_t bit)
{
    return (option & bit) != 0;
}

// What a cell format answers for the properties of a content format, through its parents.
KoContentFormat inheritedContentFormat(const KoTableFormat& format)
{
    KoContentFormat inherited;
    (void)format.getDataType(inherited.dataType, inherited.unitType);
    (void)format.format(inherited.format);
    inherited.rotation = format.rotation();
    inherited.scale = format.scale();
    inherited.alignment = format.alignment();
    inherited.color = format.color();
    inherited.textStyle = format.textStyle();
    inherited.textHeight = format.textHeight();
    return inherited;
}

} // namespace

// Columns

KoLinkedTableDataColumn::KoLinkedTableDataColumn() = default;
KoLinkedTableDataColumn::~KoLinkedTableDataColumn() = default;

Tarn::ErrorStatus KoLinkedTableDataColumn::copyFrom(const KoRxObject* source)
{
    const KoLinkedTableDataColumn* column = KoLinkedTableDataColumn::cast(source);
    return column ? copyFrom(column, 0) : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoLinkedTableDataColumn::copyFrom(const KoLinkedTableDataColumn* source, std::uint32_t)
{
    if (!source)
        return Tarn::eInvalidInput;
    if (source == this)
        return Tarn::eOk;
    name = source->name;
    customData = source->customData;
    namedData = source->namedData;
    return Tarn::eOk;
}

KoFormattedTableDataColumn::KoFormattedTableDataColumn()
{
    format.setFormatKind(kFormatKindColumn);
}

KoFormattedTableDataColumn::~KoFormattedTableDataColumn() = default;

Tarn::ErrorStatus KoFormattedTableDataColumn::copyFrom(const KoLinkedTableDataColumn* source, std::uint32_t option)
{
    if (!source)
        return Tarn::eInvalidInput;
    if (source == this)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = KoLinkedTableDataColumn::copyFrom(source, option);
    if (const auto* other = KoFormattedTableDataColumn::cast(source))
        (void)format.copyFrom(&other->format, option);
    return status;
}

KoTableColumn::KoTableColumn() = default;
KoTableColumn::~KoTableColumn() = default;

Tarn::ErrorStatus KoTableColumn::copyFrom(const KoLinkedTableDataColumn* source, std::uint32_t option)
{
    if (!source)
        return Tarn::eInvalidInput;
    if (source == this)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = KoFormattedTableDataColumn::copyFrom(source, option);
    const auto* other = KoTableColumn::cast(source);
    if (!other)
        return status;
    if (!has(option, KoDb::kTableCopySkipFormat) && !has(option, KoDb::kTableCopySkipCellStyle))
        cellStyle = other->cellStyle;
    if (!has(option, KoDb::kTableCopySkipGeometry))
        width = other->width;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoTableColumn::setWidth(double value)
{
    if (value == 0.0)
        return Tarn::eInvalidInput;
    width = value;
    return Tarn::eOk;
}

// Rows

KoLinkedTableDataRow::KoLinkedTableDataRow() = default;
KoLinkedTableDataRow::~KoLinkedTableDataRow() = default;

Tarn::ErrorStatus KoLinkedTableDataRow::copyFrom(const KoRxObject* source)
{
    const KoLinkedTableDataRow* row = KoLinkedTableDataRow::cast(source);
    return row ? copyFrom(row, 0) : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoLinkedTableDataRow::copyFrom(const KoLinkedTableDataRow* source, std::uint32_t)
{
    if (!source)
        return Tarn::eInvalidInput;
    if (source == this)
        return Tarn::eOk;
    customData = source->customData;
    namedData = source->namedData;
    return Tarn::eOk;
}

KoFormattedTableDataRow::KoFormattedTableDataRow()
{
    format.setFormatKind(kFormatKindRow);
}

KoFormattedTableDataRow::~KoFormattedTableDataRow() = default;

Tarn::ErrorStatus KoFormattedTableDataRow::copyFrom(const KoLinkedTableDataRow* source, std::uint32_t option)
{
    if (!source)
        return Tarn::eInvalidInput;
    if (source == this)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = KoLinkedTableDataRow::copyFrom(source, option);
    if (const auto* other = KoFormattedTableDataRow::cast(source))
        (void)format.copyFrom(&other->format, option);
    return status;
}

KoTableRow::KoTableRow() = default;
KoTableRow::~KoTableRow() = default;

Tarn::ErrorStatus KoTableRow::copyFrom(const KoLinkedTableDataRow* source, std::uint32_t option)
{
    if (!source)
        return Tarn::eInvalidInput;
    if (source == this)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = KoFormattedTableDataRow::copyFrom(source, option);
    const auto* other = KoTableRow::cast(source);
    if (!other)
        return status;
    if (!has(option, KoDb::kTableCopySkipFormat) && !has(option, KoDb::kTableCopySkipCellStyle))
        cellStyle = other->cellStyle;
    if (!has(option, KoDb::kTableCopySkipGeometry))
        height = other->height;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoTableRow::setHeight(double value)
{
    if (value == 0.0)
        return Tarn::eInvalidInput;
    height = value;
    return Tarn::eOk;
}

// Cells

KoLinkedTableDataCell::KoLinkedTableDataCell() = default;
KoLinkedTableDataCell::~KoLinkedTableDataCell() = default;

std::unique_ptr<KoCellContent> KoLinkedTableDataCell::createContent() const
{
    return std::make_unique<KoCellContent>();
}

std::unique_ptr<KoLinkedTableDataCell> KoLinkedTableDataCell::makeEmpty() const
{
    return std::make_unique<KoLinkedTableDataCell>();
}

void KoLinkedTableDataCell::changed(std::uint32_t) {}

std::uint32_t KoLinkedTableDataCell::contentKinds() const
{
    if (contents.empty())
        return KoDb::kCellContentTypeValue;
    std::uint32_t kinds = 0;
    for (const auto& content : contents)
        kinds |= content->contentType();
    return kinds;
}

bool KoLinkedTableDataCell::isEmpty() const
{
    for (const auto& content : contents) {
        if (content->contentType() != KoDb::kCellContentTypeValue || content->rawValue().isValid())
            return false;
    }
    return true;
}

Tarn::ErrorStatus KoLinkedTableDataCell::copyFrom(const KoRxObject* source)
{
    const KoLinkedTableDataCell* cell = KoLinkedTableDataCell::cast(source);
    return cell ? copyFrom(cell, 0) : Tarn::eInvalidInput;
}

namespace {

bool skipsContent(const KoCellContent& content, std::uint32_t option, std::int32_t targetIndex)
{
    switch (content.contentType()) {
    case KoDb::kCellContentTypeValue:
        if (has(option, KoDb::kTableCopySkipValue))
            return true;
        break;
    case KoDb::kCellContentTypeBlock:
        if (has(option, KoDb::kTableCopySkipBlock))
            return true;
        break;
    case KoDb::kCellContentTypeField:
        if (has(option, KoDb::kTableCopySkipField) &&
            (!has(option, KoDb::kTableCopyForceContentCopy) || targetIndex == 0))
            return true;
        break;
    default: break;
    }
    return has(option, KoDb::kTableCopySkipFormula) && content.hasFormula();
}

} // namespace

Tarn::ErrorStatus KoLinkedTableDataCell::copyFrom(const KoLinkedTableDataCell* source, std::uint32_t option)
{
    if (!source)
        return Tarn::eInvalidInput;
    if (source == this)
        return Tarn::eOk;
    if (!isContentEditable() && !has(option, KoDb::kTableCopyOverwriteReadOnlyContent))
        return Tarn::eOk;
    if ((state & KoDb::kCellStateContentModified) != 0 &&
        !has(option, KoDb::kTableCopyOverwriteContentModifiedAfterUpdate))
        return Tarn::eOk;
    if (has(option, KoDb::kTableCopyOnlyContentModifiedAfterUpdate) &&
        (source->state & KoDb::kCellStateContentModified) == 0)
        return Tarn::eOk;
    const bool keepsLink = has(option, KoDb::kTableCopySkipContent) || has(option, KoDb::kTableCopySkipDataLink);
    if (!has(option, KoDb::kTableCopySkipCellState)) {
        state = (state & ~0xFu) | (source->state & 0xFu);
        if (keepsLink && !has(option, KoDb::kTableCopyFullCellState) && (state & KoDb::kCellStateLinked) != 0)
            state &= ~kLinkedCopyBits;
    }
    if (!has(option, KoDb::kTableCopySkipContent)) {
        toolTip = source->toolTip;
        customData = source->customData;
        namedData = source->namedData;
        if (!has(option, KoDb::kTableCopySkipDataLink)) {
            link.reset();
            if (source->link)
                link = std::make_unique<KoDataLinkRecord>(*source->link);
        } else if (!holdsLink() && (state & KoDb::kCellStateLinked) != 0) {
            state &= ~(KoDb::kCellStateContentLocked | KoDb::kCellStateFormatLocked);
        }
        // A linked target takes what its source holds, unless the copy forces the skip tests on it too.
        const bool linkedTarget =
            (state & KoDb::kCellStateLinked) != 0 && !has(option, KoDb::kTableCopyForceContentCopy);
        std::int32_t target = 0;
        for (const auto& content : source->contents) {
            const std::int32_t index = target++;
            if (!linkedTarget && skipsContent(*content, option, index))
                continue;
            if (index >= numContents())
                contents.push_back(createContent());
            if (const Tarn::ErrorStatus status =
                    contents[static_cast<std::size_t>(index)]->copyFrom(content.get(), option);
                status != Tarn::eOk)
                return status;
        }
    }
    if (has(option, KoDb::kTableCopyForceContentCopy))
        state = source->state;
    return Tarn::eOk;
}

KoFormattedTableDataCell::KoFormattedTableDataCell()
{
    format.setFormatKind(kFormatKindCell);
}

KoFormattedTableDataCell::~KoFormattedTableDataCell() = default;

std::unique_ptr<KoCellContent> KoFormattedTableDataCell::createContent() const
{
    return std::make_unique<KoFormattedCellContent>();
}

std::unique_ptr<KoLinkedTableDataCell> KoFormattedTableDataCell::makeEmpty() const
{
    return std::make_unique<KoFormattedTableDataCell>();
}

KoContentFormat* KoFormattedTableDataCell::contentFormat(std::int32_t content) const
{
    auto* formatted = KoFormattedCellContent::cast(contentAt(content));
    return formatted ? formatted->contentFormat() : nullptr;
}

KoContentFormat* KoFormattedTableDataCell::makeContentFormat(std::int32_t content)
{
    auto* formatted = KoFormattedCellContent::cast(contentAt(content));
    return formatted ? &formatted->makeContentFormat() : nullptr;
}

Tarn::ErrorStatus KoFormattedTableDataCell::copyFrom(const KoLinkedTableDataCell* source, std::uint32_t option)
{
    if (!source)
        return Tarn::eInvalidInput;
    if (source == this)
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = KoLinkedTableDataCell::copyFrom(source, option); status != Tarn::eOk)
        return status;
    const auto* other = KoFormattedTableDataCell::cast(source);
    return other ? copyFormatFrom(other, option) : Tarn::eOk;
}

Tarn::ErrorStatus KoFormattedTableDataCell::copyFormatFrom(const KoFormattedTableDataCell* source, std::uint32_t option)
{
    if (!source)
        return Tarn::eInvalidInput;
    if (source == this || has(option, KoDb::kTableCopySkipFormat))
        return Tarn::eOk;
    if (!isFormatEditable() && !has(option, KoDb::kTableCopyOverwriteReadOnlyFormat))
        return Tarn::eOk;
    if ((state & KoDb::kCellStateFormatModified) != 0 &&
        !has(option, KoDb::kTableCopyOverwriteFormatModifiedAfterUpdate))
        return Tarn::eOk;
    if (has(option, KoDb::kTableCopyOnlyFormatModifiedAfterUpdate) &&
        (source->state & KoDb::kCellStateFormatModified) == 0)
        return Tarn::eOk;
    (void)format.copyFrom(&source->format, option);
    if (!has(option, KoDb::kTableCopySkipContentFormat)) {
        if (contents.empty() && !source->contents.empty())
            contents.push_back(createContent());
        const std::int32_t count = std::min(numContents(), source->numContents());
        for (std::int32_t i = 0; i < count; ++i) {
            auto* mine = KoFormattedCellContent::cast(contentAt(i));
            const auto* theirs = KoFormattedCellContent::cast(source->contentAt(i));
            if (!mine || !theirs)
                continue;
            if (has(option, KoDb::kTableCopySkipDissimilarContentFormat) &&
                mine->contentType() != theirs->contentType())
                continue;
            if (!theirs->contentFormat()) {
                if (KoContentFormat* own = mine->contentFormat())
                    own->overrideMask = 0;
                // A value of a type other than the one inherited keeps its own data type.
                KoValue::DataType inherited = KoValue::kTypeNone;
                KoValue::UnitType unit = KoValue::kUnitNone;
                (void)format.getDataType(inherited, unit);
                const KoValue::DataType type = mine->rawValue().dataType();
                if (mine->contentType() == KoDb::kCellContentTypeValue && type != KoValue::kTypeNone &&
                    type != inherited)
                    mine->makeContentFormat().overrideMask |= KoDb::kCellPropDataType | KoDb::kCellPropDataFormat;
                continue;
            }
            KoContentFormat& target = mine->makeContentFormat();
            const KoValue::DataType oldType = target.dataType;
            const KoValue::UnitType oldUnit = target.unitType;
            const KoString oldFormat = target.format;
            target = *theirs->contentFormat();
            mine->setMask |= theirs->setMask;
            // In a styled table only what differs from this cell's inheritance stays an override.
            if (has(option, KoDb::kTableCopyConvertFormatToOverrides) && !format.parents().empty()) {
                const KoContentFormat inherited = inheritedContentFormat(format);
                target.overrideMask = 0;
                (void)target.markDifferences(KoDb::kCellPropContentMask, &inherited);
            }
            // A field takes the copied format text itself, as does a value copied whole.
            if (has(option, KoDb::kTableCopyForceContentCopy) || mine->contentType() != KoDb::kCellContentTypeValue) {
                if (!target.format.isEmpty())
                    (void)kodb::tabledata::setContentFormat(*mine, nullptr, target.format.kwszPtr());
                continue;
            }
            if (has(option, KoDb::kTableCopySkipDissimilarContentFormat) && target.dataType != oldType) {
                target.dataType = oldType;
                target.unitType = oldUnit;
                target.format = oldFormat;
            }
            KoValue value = mine->rawValue();
            if (value.isValid() && value.dataType() != target.dataType &&
                value.convertTo(target.dataType, target.unitType))
                mine->setRawValue(value);
            if (!target.format.isEmpty()) {
                KoValue formatted = mine->rawValue();
                (void)formatted.setFormat(target.format.kwszPtr());
                mine->setRawValue(formatted);
            }
        }
    }
    constexpr std::uint32_t kFormatStateBits =
        KoDb::kCellStateFormatLocked | KoDb::kCellStateFormatReadOnly | KoDb::kCellStateFormatModified;
    if (has(option, KoDb::kTableCopyForceContentCopy))
        state = source->state;
    else
        state = (state & ~kFormatStateBits) | (source->state & kFormatStateBits);
    changed(KoDbImpLinkedTableData::kChangeFormat | KoDbImpLinkedTableData::kChangeGrid);
    return Tarn::eOk;
}

KoTableCell::KoTableCell() = default;
KoTableCell::~KoTableCell() = default;

std::unique_ptr<KoLinkedTableDataCell> KoTableCell::makeEmpty() const
{
    return std::make_unique<KoTableCell>();
}

Tarn::ErrorStatus KoTableCell::copyFrom(const KoLinkedTableDataCell* source, std::uint32_t option)
{
    if (!source)
        return Tarn::eInvalidInput;
    if (source == this)
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = KoFormattedTableDataCell::copyFrom(source, option); status != Tarn::eOk)
        return status;
    if (const auto* other = KoTableCell::cast(source))
        if (!has(option, KoDb::kTableCopySkipFormat) && !has(option, KoDb::kTableCopySkipCellStyle))
            cellStyle = other->cellStyle;
    return Tarn::eOk;
}

void KoTableCell::changed(std::uint32_t flags)
{
    (void)setLayoutState(kodb::tabledata::layoutMaskOfChange(flags), true);
}

Tarn::ErrorStatus KoTableCell::setLayoutState(std::uint32_t mask, bool clear)
{
    if (!mLayout || isLayoutLocked())
        return Tarn::eNotApplicable;
    if (clear)
        kodb::tabledata::clearLayoutState(*mLayout, mask);
    else
        mLayout->state |= mask;
    return Tarn::eOk;
}

const KoTableCellLayout& KoTableCell::layout() const
{
    static const KoTableCellLayout kEmpty;
    return mLayout ? *mLayout : kEmpty;
}

KoTableCellLayout& KoTableCell::makeLayout()
{
    if (!mLayout)
        mLayout = std::make_unique<KoTableCellLayout>();
    return *mLayout;
}

bool KoTableCell::lockLayout(bool lock)
{
    const bool was = isLayoutLocked();
    mLockFlags = lock ? (mLockFlags | 1u) : (mLockFlags & ~1u);
    return was;
}
