/*
 * Files the columns, rows and cells of a table in two forms: a zsf stream whose values carry no
 * group codes, and a ztx stream of coded groups between begin and end strings. Each method lets
 * its base class file its part first and stops on an error there, then adds its own: the formatted
 * level a table format, the table level a 32-bit style with a width or height, or with a cell's
 * optional layout. Readers must take the parts in the writers' order. Column, row and cell formats
 * share one pair of ztx helpers, and column and row sizes another.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include "tables/data/table_data/record_filing.h"
#include "tables/data/table_data/table_records.h"

using namespace kodb::tabledata;

namespace {

// A code has a meaning only inside its own record: 40 is the size in a column or row record but
// the required width in a cell record. Codes that one reader's switch handles must differ from
// each other, so a new cell value needs a number that the cell record does not use yet.
enum Group : std::int16_t {
    kGroupFormat = 300,
    kGroupValue = 90,
    kGroupSize = 40,
    kGroupHasLayout = 91,
    kGroupRequiredWidth = 40,
    kGroupRequiredHeight = 41,
    kGroupLayoutId = 330,
    kGroupLayoutContents = 92,
    kGroupBoxOffset = 10,
    kGroupPosition = 11,
    kGroupTextBoxWidth = 43,
    kGroupTextBoxHeight = 44,
    kGroupExtentWidth = 45,
    kGroupExtentHeight = 46,
    kGroupLine = 93,
};

// The record of a level's table format, behind its base record.
Tarn::ErrorStatus writeFormatRecord(KoDbZtxFiler* filer, const KoTableFormat& format, const char16_t* begin,
                                    const char16_t* name, const char16_t* end)
{
    (void)filer->writeString(kGroupBegin, begin);
    (void)filer->writeString(kGroupFormat, name);
    (void)format.ztxOutFields(filer);
    (void)filer->writeString(kGroupEnd, end);
    // The results of the single writes are dropped; the filer's status after the end string is
    // what the caller gets.
    return filer->filerStatus();
}

// Reads what writeFormatRecord wrote. The record names are not compared here, so it is the
// position behind the base record that tells which format this is.
Tarn::ErrorStatus readFormatRecord(KoDbZtxFiler* filer, KoTableFormat& format)
{
    // Without a begin group the format stays untouched.
    if (const Tarn::ErrorStatus status = expectBegin(filer); status != Tarn::eOk)
        return status;
    // Kept outside the lambda because its bool result can only say whether a group was taken, not
    // which error the format met.
    Tarn::ErrorStatus formatStatus = Tarn::eOk;
    const Tarn::ErrorStatus status = readGroups(filer, [&](const resbuf& item) {
        if (item.restype != kGroupFormat)
            return false;
        // The format reads its groups from the same filer, starting right behind group 300, so the
        // lambda does not handle them itself.
        formatStatus = format.ztxInFields(filer);
        return formatStatus == Tarn::eOk;
    });
    // The format's own error goes first, as it is more exact than the status that the group loop
    // ends with after a refused group.
    return formatStatus != Tarn::eOk ? formatStatus : status;
}

// The 32-bit value and the size of a table column or row, behind the formatted record.
Tarn::ErrorStatus writeStyleAndSize(KoDbZtxFiler* filer, const char16_t* begin, std::uint32_t style, double size,
                                    const char16_t* end)
{
    (void)filer->writeString(kGroupBegin, begin);
    (void)filer->writeInt32(kGroupValue, static_cast<std::int32_t>(style));
    (void)filer->writeDouble(kGroupSize, size);
    (void)filer->writeString(kGroupEnd, end);
    // As with the format record, only the filer's final status is reported.
    return filer->filerStatus();
}

// The two groups are told apart by code, so their order does not matter. A group that is absent
// leaves the caller's value as it was.
Tarn::ErrorStatus readStyleAndSize(KoDbZtxFiler* filer, std::uint32_t& style, double& size)
{
    if (const Tarn::ErrorStatus status = expectBegin(filer); status != Tarn::eOk)
        return status;
    return readGroups(filer, [&](const resbuf& item) {
        switch (item.restype) {
        // The cast undoes the one in the writer: a style with its top bit set travels as a
        // negative number and comes back with the same bits.
        case kGroupValue: style = static_cast<std::uint32_t>(item.resval.rlong); return true;
        case kGroupSize: size = item.resval.rreal; return true;
        default: return false;
        }
    });
}

} // namespace

// The linked column's fields come first and the format last; zsfInFields relies on this order,
// since nothing in the stream marks where the format starts.
Tarn::ErrorStatus KoFormattedTableDataColumn::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoLinkedTableDataColumn::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    // The format's status is returned directly, as nothing follows it at this level.
    return format.zsfOutFields(filer);
}

Tarn::ErrorStatus KoFormattedTableDataColumn::zsfInFields(KoDbZsfFiler* filer)
{
    // If the base part fails, the filer does not stand at the format, so the format is left
    // unread.
    if (const Tarn::ErrorStatus status = KoLinkedTableDataColumn::zsfInFields(filer); status != Tarn::eOk)
        return status;
    return format.zsfInFields(filer);
}

// The format gets a begin and end pair of its own, behind the groups of the linked column and not
// nested in them.
Tarn::ErrorStatus KoFormattedTableDataColumn::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoLinkedTableDataColumn::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    return writeFormatRecord(filer, format, u"FORMATTEDTABLEDATACOLUMN_BEGIN", u"COLUMNTABLEFORMAT",
                             u"FORMATTEDTABLEDATACOLUMN_END");
}

Tarn::ErrorStatus KoFormattedTableDataColumn::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoLinkedTableDataColumn::ztxInFields(filer); status != Tarn::eOk)
        return status;
    // The base read must have gone through the linked column's groups by now, because the helper
    // expects a begin group next.
    return readFormatRecord(filer, format);
}

// Same layout as for a column: the linked row's fields, then the format.
Tarn::ErrorStatus KoFormattedTableDataRow::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoLinkedTableDataRow::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    return format.zsfOutFields(filer);
}

Tarn::ErrorStatus KoFormattedTableDataRow::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoLinkedTableDataRow::zsfInFields(filer); status != Tarn::eOk)
        return status;
    return format.zsfInFields(filer);
}

// Differs from the column's record only in its three strings, which the reader here does not
// compare.
Tarn::ErrorStatus KoFormattedTableDataRow::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoLinkedTableDataRow::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    return writeFormatRecord(filer, format, u"FORMATTEDTABLEDATAROW_BEGIN", u"ROWTABLEFORMAT",
                             u"FORMATTEDTABLEDATAROW_END");
}

Tarn::ErrorStatus KoFormattedTableDataRow::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoLinkedTableDataRow::ztxInFields(filer); status != Tarn::eOk)
        return status;
    return readFormatRecord(filer, format);
}

// Cells follow the same order, so a table cell's style and layout come after this format in the
// stream.
Tarn::ErrorStatus KoFormattedTableDataCell::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoLinkedTableDataCell::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    return format.zsfOutFields(filer);
}

Tarn::ErrorStatus KoFormattedTableDataCell::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoLinkedTableDataCell::zsfInFields(filer); status != Tarn::eOk)
        return status;
    return format.zsfInFields(filer);
}

Tarn::ErrorStatus KoFormattedTableDataCell::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoLinkedTableDataCell::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    return writeFormatRecord(filer, format, u"FORMATTEDTABLEDATACELL_BEGIN", u"CELLTABLEFORMAT",
                             u"FORMATTEDTABLEDATACELL_END");
}

// KoTableCell::ztxInFields calls this first and then expects the begin group of its own record.
Tarn::ErrorStatus KoFormattedTableDataCell::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoLinkedTableDataCell::ztxInFields(filer); status != Tarn::eOk)
        return status;
    return readFormatRecord(filer, format);
}

// Appends style and width, in this order, behind the formatted column; the values have no codes,
// so a change here needs the same change in zsfInFields.
Tarn::ErrorStatus KoTableColumn::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoFormattedTableDataColumn::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeInt32(static_cast<std::int32_t>(cellStyle));
    (void)filer->writeDouble(width);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoTableColumn::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoFormattedTableDataColumn::zsfInFields(filer); status != Tarn::eOk)
        return status;
    // The filer reads signed 32-bit values, so the unsigned style goes through a signed local and
    // is cast back bit for bit.
    std::int32_t style = 0;
    (void)filer->readInt32(&style);
    cellStyle = static_cast<std::uint32_t>(style);
    (void)filer->readDouble(&width);
    return filer->filerStatus();
}

// A column thus leaves its table format record and then this one, each with its own begin and end.
Tarn::ErrorStatus KoTableColumn::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoFormattedTableDataColumn::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    return writeStyleAndSize(filer, u"TABLECOLUMN_BEGIN", cellStyle, width, u"TABLECOLUMN_END");
}

Tarn::ErrorStatus KoTableColumn::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoFormattedTableDataColumn::ztxInFields(filer); status != Tarn::eOk)
        return status;
    // Fills the members directly, so a group missing from the record keeps the value that the
    // column had before.
    return readStyleAndSize(filer, cellStyle, width);
}

// Mirrors the column, with the height in place of the width.
Tarn::ErrorStatus KoTableRow::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoFormattedTableDataRow::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeInt32(static_cast<std::int32_t>(cellStyle));
    (void)filer->writeDouble(height);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoTableRow::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoFormattedTableDataRow::zsfInFields(filer); status != Tarn::eOk)
        return status;
    // Signed local for the same reason as in the column.
    std::int32_t style = 0;
    (void)filer->readInt32(&style);
    cellStyle = static_cast<std::uint32_t>(style);
    (void)filer->readDouble(&height);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoTableRow::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoFormattedTableDataRow::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    return writeStyleAndSize(filer, u"TABLEROW_BEGIN", cellStyle, height, u"TABLEROW_END");
}

// The record is read by the same helper as a column's, with group 40 landing in the height.
Tarn::ErrorStatus KoTableRow::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoFormattedTableDataRow::ztxInFields(filer); status != Tarn::eOk)
        return status;
    return readStyleAndSize(filer, cellStyle, height);
}

// Writes the style, then a flag of 1 or 0, and only after a 1 the layout: state, two sizes, id,
// count and contents. A cell without a layout ends at the flag.
Tarn::ErrorStatus KoTableCell::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoFormattedTableDataCell::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeInt32(static_cast<std::int32_t>(cellStyle));
    (void)filer->writeInt32(mLayout ? 1 : 0);
    if (mLayout) {
        (void)filer->writeInt32(static_cast<std::int32_t>(mLayout->state));
        (void)filer->writeDouble(mLayout->requiredWidth);
        (void)filer->writeDouble(mLayout->requiredHeight);
        (void)filer->writeSoftPointerId(KoDbSoftPointerId(mLayout->id));
        (void)filer->writeInt32(static_cast<std::int32_t>(mLayout->contents.size()));
        // The count goes ahead of the contents because the zsf reader has no end mark and loops by
        // that number. The seven values of each content must stay in the order in which the reader
        // takes them.
        for (const KoTableContentLayout& content : mLayout->contents) {
            (void)filer->writeVector3d(content.boxOffset);
            (void)filer->writeVector3d(content.position);
            (void)filer->writeDouble(content.textBoxWidth);
            (void)filer->writeDouble(content.textBoxHeight);
            (void)filer->writeDouble(content.extentWidth);
            (void)filer->writeDouble(content.extentHeight);
            (void)filer->writeInt32(content.line);
        }
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoTableCell::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoFormattedTableDataCell::zsfInFields(filer); status != Tarn::eOk)
        return status;
    std::int32_t style = 0;
    std::int32_t follows = 0;
    // Both values must arrive before the cell changes; if either read fails, the old style and
    // layout stay.
    if (filer->readInt32(&style) != Tarn::eOk || filer->readInt32(&follows) != Tarn::eOk)
        return filer->filerStatus();
    cellStyle = static_cast<std::uint32_t>(style);
    // Dropped before the flag is tested, so a cell read without a layout does not keep an earlier
    // one, and one read with a layout starts from a new record.
    mLayout.reset();
    // Only the lowest bit counts: 1 and 3 announce a layout, 0 and 2 do not.
    if ((follows & 1) == 0)
        return filer->filerStatus();
    KoTableCellLayout& record = makeLayout();
    std::int32_t stateWord = 0;
    std::int32_t count = 0;
    KoDbSoftPointerId id;
    // The reads stop at the first failure. The sizes go straight into the record, while state and
    // id wait in locals until the whole group has been read.
    if (filer->readInt32(&stateWord) != Tarn::eOk || filer->readDouble(&record.requiredWidth) != Tarn::eOk ||
        filer->readDouble(&record.requiredHeight) != Tarn::eOk || filer->readSoftPointerId(&id) != Tarn::eOk ||
        filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    record.state = static_cast<std::uint32_t>(stateWord);
    record.id = id;
    // A negative count cannot come from a valid list, and the loop would pass over it silently, so
    // it is reported as damage.
    if (count < 0)
        return Tarn::eZsfNeedsRecovery;
    // Nothing is reserved from the count, so a number larger than the data ends at the first
    // failed read and not in one large allocation.
    for (std::int32_t i = 0; i < count; ++i) {
        KoTableContentLayout content;
        if (filer->readVector3d(&content.boxOffset) != Tarn::eOk ||
            filer->readVector3d(&content.position) != Tarn::eOk ||
            filer->readDouble(&content.textBoxWidth) != Tarn::eOk ||
            filer->readDouble(&content.textBoxHeight) != Tarn::eOk ||
            filer->readDouble(&content.extentWidth) != Tarn::eOk ||
            filer->readDouble(&content.extentHeight) != Tarn::eOk || filer->readInt32(&content.line) != Tarn::eOk)
            return filer->filerStatus();
        // Added only once all seven values are in: if the third content fails, the record holds
        // two complete ones.
        record.contents.push_back(content);
    }
    return filer->filerStatus();
}

// Group 91 is written once or twice: a layout with state 3 gives 91 with 1 and then 91 with 3, a
// cell without a layout just 91 with 0.
Tarn::ErrorStatus KoTableCell::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoFormattedTableDataCell::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kGroupBegin, u"TABLECELL_BEGIN");
    (void)filer->writeInt32(kGroupValue, static_cast<std::int32_t>(cellStyle));
    (void)filer->writeInt32(kGroupHasLayout, mLayout ? 1 : 0);
    if (mLayout) {
        (void)filer->writeInt32(kGroupHasLayout, static_cast<std::int32_t>(mLayout->state));
        (void)filer->writeDouble(kGroupRequiredWidth, mLayout->requiredWidth);
        (void)filer->writeDouble(kGroupRequiredHeight, mLayout->requiredHeight);
        (void)filer->writeObjectId(kGroupLayoutId, mLayout->id);
        (void)filer->writeInt32(kGroupLayoutContents, static_cast<std::int32_t>(mLayout->contents.size()));
        // The line, group 93, must stay the last value of each content, because the reader takes
        // it as the end of that content.
        for (const KoTableContentLayout& content : mLayout->contents) {
            (void)filer->writeVector3d(kGroupBoxOffset, content.boxOffset);
            (void)filer->writeVector3d(kGroupPosition, content.position);
            (void)filer->writeDouble(kGroupTextBoxWidth, content.textBoxWidth);
            (void)filer->writeDouble(kGroupTextBoxHeight, content.textBoxHeight);
            (void)filer->writeDouble(kGroupExtentWidth, content.extentWidth);
            (void)filer->writeDouble(kGroupExtentHeight, content.extentHeight);
            (void)filer->writeInt32(kGroupLine, content.line);
        }
    }
    (void)filer->writeString(kGroupEnd, u"TABLECELL_END");
    return filer->filerStatus();
}

// The second group 91 is the record's state and wins over the first, which only says that a record follows.
Tarn::ErrorStatus KoTableCell::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoFormattedTableDataCell::ztxInFields(filer); status != Tarn::eOk)
        return status;
    // The layout is made whatever the first group 91 will say, since the groups are stored as they
    // come; for a cell written without one, the state ends as 0.
    KoTableCellLayout& record = makeLayout();
    if (const Tarn::ErrorStatus status = expectBegin(filer); status != Tarn::eOk)
        return status;
    // Cleared only after the begin group was found. Contents are appended below, so old ones would
    // otherwise stay in front of those read.
    record = KoTableCellLayout{};
    bool open = false;
    // Gives the content being filled and starts a new one at the first group after a finished
    // content. The reference is used at once and not kept, since a later emplace_back may move the
    // contents.
    auto current = [&]() -> KoTableContentLayout& {
        if (!open) {
            record.contents.emplace_back();
            open = true;
        }
        return record.contents.back();
    };
    return readGroups(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case kGroupValue: cellStyle = static_cast<std::uint32_t>(item.resval.rlong); return true;
        case kGroupHasLayout: record.state = static_cast<std::uint32_t>(item.resval.rlong); return true;
        case kGroupRequiredWidth: record.requiredWidth = item.resval.rreal; return true;
        case kGroupRequiredHeight: record.requiredHeight = item.resval.rreal; return true;
        case kGroupLayoutId: record.id = idOf(item); return true;
        // The count is accepted but not used: the groups themselves show where each content starts
        // and ends.
        case kGroupLayoutContents: return true;
        case kGroupBoxOffset:
            current().boxOffset = KoGeVector3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            return true;
        case kGroupPosition:
            current().position = KoGeVector3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            return true;
        case kGroupTextBoxWidth: current().textBoxWidth = item.resval.rreal; return true;
        case kGroupTextBoxHeight: current().textBoxHeight = item.resval.rreal; return true;
        case kGroupExtentWidth: current().extentWidth = item.resval.rreal; return true;
        case kGroupExtentHeight: current().extentHeight = item.resval.rreal; return true;
        case kGroupLine:
            current().line = item.resval.rlong;
            // Closes the content, so the next content group starts another: 10, 11, 93, 10, 93
            // gives two contents, the second with its position left at the default.
            open = false;
            return true;
        default: return false;
        }
    });
}
