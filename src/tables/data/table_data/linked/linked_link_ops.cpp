/*
 * Ties ranges of table cells to data links and moves values between the cells and a link's cache
 * table. The anchor cell of a linked range holds the link record with link id, flags and size,
 * while the range's cells carry the state bits. A fill refreshes the cache from the source and
 * then copies it into the cells; a write-back copies the cells into the cache and then lets the
 * link update its source. The link also keeps this table data as a target, so setting, removing
 * and joining a database must keep that registration in step with the records.
 */
#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/platform/clock/clock.h>

#include "database/core/held_table_content.h"
#include "foundation/basics/message.h"
#include "tables/data/links/data_link_imp.h"
#include "tables/data/table_data/linked/linked_table_data_imp.h"
#include "tables/data/table_data/messages.h"

#include <string>

using Imp = KoDbImpLinkedTableData;
using namespace KoCellRanges;

namespace {

// Bit in a link record's flags: setDataLink sets it, and the first fill that succeeds clears it in
// transfer. Until then an update brings formats along even when the link skips them on later
// updates.
constexpr std::int32_t kNotYetFilled = 1;
// The state bits that go with a removed link: locked, linked, modified, format locked, format modified.
constexpr std::uint32_t kLinkStateBits = 93;
// The state bits that a write-back clears on the whole cache.
constexpr std::uint32_t kCacheStateBits = 55;
// The update flags of a link's own update: 1 leaves its targets alone, 2 runs without targets.
constexpr std::int32_t kLinkUpdateFill = 2;
// Both flags together, 1 | 2 = 3; a fill carries just the second.
constexpr std::int32_t kLinkUpdateWriteBack = 3;

// Clears before it sets, so a bit named in both masks ends up set. With onlyUnmodified the
// clearing still reaches modified cells; just the setting passes them by, and the modified bit is
// tested after the clearing.
void setStateBits(Imp& imp, const KoCellRange& range, std::uint32_t set, std::uint32_t clear,
                  bool onlyUnmodified = false)
{
    // Clipping to the table lets callers pass a range that reaches past its edge. A range wholly
    // outside changes nothing.
    const KoCellRange cells = intersection(range, wholeTable(KoDbLinkedTableData::cast(imp.publicObject())));
    if (!isCellRange(cells))
        return;
    for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
        for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column)
            if (KoLinkedTableDataCell* cell = imp.cellAt(row, column)) {
                cell->state &= ~clear;
                if (!onlyUnmodified || (cell->state & KoDb::kCellStateContentModified) == 0)
                    cell->state |= set;
            }
}

// Tells transfer whether a write-back has anything to carry. It stops at the first modified cell,
// and a range outside the table counts as unmodified.
bool anyModified(const Imp& imp, const KoCellRange& range)
{
    const KoCellRange cells = intersection(range, wholeTable(KoDbLinkedTableData::cast(imp.publicObject())));
    if (!isCellRange(cells))
        return false;
    for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
        for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column)
            if (const KoLinkedTableDataCell* cell = imp.cellAt(row, column);
                cell && (cell->state & KoDb::kCellStateContentModified) != 0)
                return true;
    return false;
}

// Registers or unregisters a target with a link, opened for write for the change.
Tarn::ErrorStatus changeTarget(const KoDbObjectId& linkId, const KoDbObjectId& targetId, bool add)
{
    // If the link can't be opened, its target list stays as it was. The callers here drop this
    // status, so an erased or locked link doesn't stop a table from setting or removing its own
    // record.
    KoDbObjectPointer<KoDbDataLink> link(linkId, KoDb::kForWrite);
    if (link.status() != Tarn::eOk)
        return link.status();
    KoDbImpDataLink* imp = KoDbImpDataLink::of(link.object());
    if (add) {
        imp->addTarget(targetId, true);
        return Tarn::eOk;
    }
    return imp->removeTarget(targetId);
}

} // namespace

// Everything is checked before a cell changes, so that a refused link leaves the range as it was.
Tarn::ErrorStatus Imp::checkDataLink(const KoCellRange& range, const KoDbObjectId& dataLinkId, KoCell& anchor) const
{
    // The anchor is the top left cell of the expanded range, whichever corner the caller named
    // first. It is written before the checks, so it has a value even when the link is refused.
    const KoCellRange area = orderCorners(expand(KoDbLinkedTableData::cast(publicObject()), range));
    anchor = {area.topRow, area.leftColumn};
    const KoLinkedTableDataCell* cell = cellAt(anchor.row, anchor.column);
    if (!cell || dataLinkId.isNull())
        return Tarn::eInvalidInput;
    {
        // Opened just to learn that the id leads to a data link that can be opened; nothing is
        // read from it.
        KoDbObjectPointer<KoDbDataLink> link(dataLinkId, KoDb::kForRead);
        if (link.status() != Tarn::eOk)
            return link.status();
    }
    // A cell with its own record may have its link replaced unless its data is locked. A cell
    // without one must be editable and must not lie inside another link's range. The linked test
    // stays out of the first branch because an anchor is itself marked as linked, and replacing
    // would otherwise be refused.
    if (cell->link) {
        if ((cell->state & KoDb::kCellStateDataLocked) != 0)
            return Tarn::eIsWriteProtected;
    } else if (!cell->isContentEditable() || cell->isLinked()) {
        return Tarn::eIsWriteProtected;
    }
    return Tarn::eOk;
}

// Puts a link on the range's anchor: check, clear the old contents, drop an old link, write a new
// record, register with the link, then fill if asked. An invalid range changes nothing and gives
// eOk.
Tarn::ErrorStatus Imp::setDataLink(const KoCellRange& range, const KoDbObjectId& dataLinkId, bool updateNow)
{
    if (!isValid(range))
        return Tarn::eOk;
    KoCell anchor;
    if (const Tarn::ErrorStatus status = checkDataLink(range, dataLinkId, anchor); status != Tarn::eOk)
        return status;
    prepareForWrite(true);
    // The same area that checkDataLink worked out. The range form of deleteContent skips read-only
    // cells, so their contents stay.
    const KoCellRange area = orderCorners(expand(KoDbLinkedTableData::cast(publicObject()), range));
    (void)withoutRecords([&] { return KoDbLinkedTableData::cast(publicObject())->deleteContent(area); });
    KoLinkedTableDataCell* cell = cellAt(anchor.row, anchor.column);
    // The old link must go before its record is overwritten, because removeDataLink takes the old
    // range and link id from that record to clear the state bits and unregister the target.
    if (cell->link)
        (void)removeDataLink(anchor.row, anchor.column);
    cell->link = std::make_unique<KoDataLinkRecord>();
    cell->link->dataLinkId = dataLinkId;
    cell->link->flags = kNotYetFilled;
    // The link covers one cell until a fill sets the true size from what was copied.
    cell->link->rows = 1;
    cell->link->columns = 1;
    // Without a valid target id there is nothing to register yet. For table data that is itself a
    // database object, tableDataJoinedDatabase catches up on this.
    if (targetId().isValid())
        (void)changeTarget(dataLinkId, targetId(), true);
    notifyCell(cell, kChangeContent);
    cell->state |= KoDb::kCellStateLinked;
    contentFlags |= kHasDataLink;
    Tarn::ErrorStatus status = Tarn::eOk;
    // A failed first update is reported, but the record stays and keeps kNotYetFilled, so a later
    // update still counts as the first.
    if (updateNow)
        status = updateDataLink(anchor.row, anchor.column, KoDb::kUpdateDirectionSourceToData, 0);
    // Comes last, since clearing may have taken fields out and the fill may have brought new ones
    // in.
    recomputeFieldFlag();
    return status;
}

// Removes the record and the state bits; the values already in the cells stay.
Tarn::ErrorStatus Imp::removeDataLink(std::int32_t row, std::int32_t column)
{
    prepareForWrite(true);
    // The caller may name a cell inside the linked range; the record itself sits at the anchor.
    const KoCell anchor = anchorOf(row, column);
    KoLinkedTableDataCell* cell = cellAt(anchor.row, anchor.column);
    if (!anchor.isValid() || !cell)
        return Tarn::eInvalidInput;
    if (!cell->link)
        return Tarn::eDataLinkNotFound;
    // Taken before the reset, because the size of the range is kept in the record.
    const KoCellRange range = linkRangeOf(anchor);
    if (targetId().isValid() && cell->link->dataLinkId.isValid())
        (void)changeTarget(cell->link->dataLinkId, targetId(), false);
    cell->link.reset();
    notifyCell(cell, kChangeContent);
    if (isCellRange(range))
        setStateBits(*this, range, 0, kLinkStateBits);
    // Worked out anew rather than just cleared, as other cells may still hold links.
    recomputeLinkFlag();
    return Tarn::eOk;
}

// Write-back goes only where the link itself allows it: whatever a caller asks, the link's own option decides.
Tarn::ErrorStatus Imp::updateDataLink(std::int32_t row, std::int32_t column, std::int32_t direction,
                                      std::uint32_t option)
{
    const KoCell anchor = anchorOf(row, column);
    if (!anchor.isValid())
        return Tarn::eInvalidInput;
    prepareForWrite(true);
    const KoLinkedTableDataCell* cell = cellAt(anchor.row, anchor.column);
    if (!cell)
        return Tarn::eInvalidInput;
    if (!cell->holdsLink())
        return Tarn::eDataLinkNotFound;
    // The id is taken from the record once, and the link stays open for write through both the
    // link's own update and the transfer.
    const KoDbObjectId linkId = cell->link->dataLinkId;
    KoDbObjectPointer<KoDbDataLink> link(linkId, KoDb::kForWrite);
    if (link.status() != Tarn::eOk)
        return link.status();
    // The caller's options are added to the link's own, so a caller can switch options on but
    // can't switch off what the link sets. The permission test below reads the link's options
    // alone for the same reason.
    option |= link->updateOption();
    if (direction == KoDb::kUpdateDirectionDataToSource) {
        if ((link->updateOption() & KoDb::kUpdateOptionAllowSourceUpdate) == 0)
            return Tarn::eDataLinkSourceUpdateNotAllowed;
        // For a write-back the cells go into the cache first, since the link's update that follows
        // passes the cache on to the source. If this step fails, the source isn't touched.
        if (const Tarn::ErrorStatus status = transfer(anchor, *link.object(), direction, option); status != Tarn::eOk)
            return status;
    } else if (direction != KoDb::kUpdateDirectionSourceToData) {
        // The direction must equal one of the two values; a combination of both is refused here.
        return Tarn::eInvalidInput;
    }
    const Tarn::ErrorStatus status =
        KoDbImpDataLink::of(link.object())
            ->update(static_cast<KoDb::UpdateDirection>(direction), option,
                     direction == KoDb::kUpdateDirectionDataToSource ? kLinkUpdateWriteBack : kLinkUpdateFill);
    // A write-back is finished at this point. A fill goes on only if the link's update succeeded,
    // so a failed one leaves the cells with their former values.
    if (status != Tarn::eOk || direction != KoDb::kUpdateDirectionSourceToData)
        return status;
    return transfer(anchor, *link.object(), direction, option);
}

// Serves a link that is already open and updates the ranges here that hang on it. The status is
// that of the last matching range, or eNotApplicable if no anchor holds this link.
Tarn::ErrorStatus Imp::updateFromDataLink(KoDbDataLink* link, std::int32_t direction, std::uint32_t option)
{
    if (!link)
        return Tarn::eInvalidInput;
    std::vector<KoCellRange> ranges;
    std::vector<KoCell> anchors;
    linkedRanges(ranges, &anchors);
    Tarn::ErrorStatus last = Tarn::eNotApplicable;
    for (const KoCell& anchor : anchors) {
        // Looked up afresh for each anchor, because an earlier transfer may have changed the
        // table.
        const KoLinkedTableDataCell* cell = cellAt(anchor.row, anchor.column);
        if (!cell || !cell->link || cell->link->dataLinkId != link->objectId())
            continue;
        last = transfer(anchor, *link, direction, option);
    }
    return last;
}

// Moves data between the linked range and the whole of the link's cache.
Tarn::ErrorStatus Imp::transfer(const KoCell& anchor, KoDbDataLink& link, std::int32_t direction, std::uint32_t option)
{
    prepareForWrite(true);
    KoLinkedTableDataCell* cell = cellAt(anchor.row, anchor.column);
    if (!cell || !cell->link)
        return Tarn::eInvalidInput;
    KoDbImpDataLink* linkImp = KoDbImpDataLink::of(&link);
    KoDbObject* object = nullptr;
    // The cache is closed on this path too, even when opening it failed. An open that succeeds but
    // yields no object is turned into an error.
    if (const Tarn::ErrorStatus status = linkImp->openCache(object, KoDb::kForWrite); status != Tarn::eOk || !object) {
        linkImp->closeCache();
        return status != Tarn::eOk ? status : Tarn::eNullObjectPointer;
    }
    // Closes the cache on each return below, so the many early exits need no call of their own.
    struct CloseCache
    {
        KoDbImpDataLink* link;
        ~CloseCache() { link->closeCache(); }
    } closing{linkImp};
    auto* cache = KoDbLinkedTableData::cast(object);
    if (!cache)
        return Tarn::eNotThatKindOfClass;
    const std::int32_t rowCount = std::max(cell->link->rows, 1);
    const std::int32_t columnCount = std::max(cell->link->columns, 1);
    // A stored size below 1 counts as one cell. With the anchor at row 2, column 1 and a size of 3
    // by 2, the range runs from row 2 to 4 and column 1 to 2.
    KoCellRange current{anchor.row, anchor.column, anchor.row + rowCount - 1, anchor.column + columnCount - 1};
    const auto* self = KoDbLinkedTableData::cast(publicObject());
    if (direction == KoDb::kUpdateDirectionSourceToData) {
        const KoCellRange cacheRange = wholeTable(cache);
        // An empty cache leaves the cells, their state and the record untouched.
        if (!isCellRange(cacheRange))
            return Tarn::eOk;
        current = intersection(current, wholeTable(self));
        // Unmarks the whole former range before the copy. If 5 rows were linked and the cache now
        // has 3, the last 2 would otherwise stay locked and linked with no link covering them.
        setStateBits(*this, current, 0, KoDb::kCellStateContentLocked | KoDb::kCellStateLinked);
        cell->link->rows = 1;
        cell->link->columns = 1;
        // The first fill brings formats; later ones skip them under this option. With
        // kUpdateOptionSkipFormat set directly, the first fill skips them too.
        if ((option & KoDb::kUpdateOptionSkipFormatAfterFirstUpdate) != 0 && (cell->link->flags & kNotYetFilled) == 0)
            option |= KoDb::kUpdateOptionSkipFormat;
        // The two values differ in the single bit 0x100000, which is present when modified
        // contents may be overwritten.
        std::uint32_t copy =
            (option & KoDb::kUpdateOptionOverwriteContentModifiedAfterUpdate) != 0 ? 0x3C1041u : 0x2C1041u;
        if ((option & KoDb::kUpdateOptionOverwriteFormatModifiedAfterUpdate) != 0)
            copy |= KoDb::kTableCopyOverwriteFormatModifiedAfterUpdate;
        if ((option & KoDb::kUpdateOptionSkipFormat) != 0)
            copy |= KoDb::kTableCopySkipFormat;
        if ((option & KoDb::kUpdateOptionUpdateRowHeight) != 0)
            copy |= KoDb::kTableCopyRowHeight;
        if ((option & KoDb::kUpdateOptionUpdateColumnWidth) != 0)
            copy |= KoDb::kTableCopyColumnWidth;
        KoCellRange filled = current;
        const Tarn::ErrorStatus status = copyRange(cache, copy, cacheRange, current, &filled);
        // Fetched again because the copy may have changed the table's cells. On failure the record
        // keeps the size of 1 by 1 set above.
        cell = cellAt(anchor.row, anchor.column);
        if (status != Tarn::eOk || !cell || !cell->link)
            return status;
        cell->link->flags &= ~kNotYetFilled;
        // Both ends belong to the range, hence the + 1: rows 2 to 4 give 3.
        cell->link->rows = filled.bottomRow - filled.topRow + 1;
        cell->link->columns = filled.rightColumn - filled.leftColumn + 1;
        // Order matters here: modified marks are dropped first if they were to be overwritten,
        // then the linked bit goes on the filled cells, and last the lock goes on those not marked
        // as modified. Without the option, a cell that the user changed keeps its mark and stays
        // unlocked.
        if ((option & KoDb::kUpdateOptionOverwriteContentModifiedAfterUpdate) != 0)
            setStateBits(*this, filled, 0, KoDb::kCellStateContentModified);
        setStateBits(*this, filled, KoDb::kCellStateLinked, 0);
        setStateBits(*this, filled, KoDb::kCellStateContentLocked, 0, true);
        return Tarn::eOk;
    }
    if (direction != KoDb::kUpdateDirectionDataToSource)
        return Tarn::eInvalidInput;
    const bool full = (option & KoDb::kUpdateOptionForceFullSourceUpdate) != 0;
    // With nothing modified the cache stays as it is and the call succeeds. The full option skips
    // this test.
    if (!full && !anyModified(*this, current))
        return Tarn::eOk;
    // The cache grows to the linked size: with 2 rows against 5, it gets 3 more. The results are
    // dropped, since the range is cut to the cache's real size next.
    if (cache->numRows() < rowCount)
        (void)cache->appendRow(rowCount - cache->numRows());
    if (cache->numColumns() < columnCount)
        (void)cache->appendColumn(columnCount - cache->numColumns());
    current.bottomRow = std::min(current.bottomRow, current.topRow + cache->numRows() - 1);
    current.rightColumn = std::min(current.rightColumn, current.leftColumn + cache->numColumns() - 1);
    // The values differ in 0x00C00000, two bits that are present only in a partial write-back.
    const std::uint32_t copy = full ? 0x143C0040u : 0x14FC0040u;
    const Tarn::ErrorStatus status =
        cache->copyFrom(self, static_cast<KoDb::TableCopyOption>(copy), current, wholeTable(cache), nullptr);
    if (status != Tarn::eOk)
        return status;
    // Marks are cleared only after a successful copy, so cells whose write-back failed still count
    // as modified on the next try.
    setStateBits(*this, current, 0, KoDb::kCellStateContentModified);
    setStateBits(*Imp::of(cache), wholeTable(cache), 0, kCacheStateBits);
    return Tarn::eOk;
}

// Const because it changes the links and not this table data. Each link is opened on its own, and
// one that can't be opened doesn't hold up the rest. Without a target id it does nothing and gives
// eNotApplicable.
Tarn::ErrorStatus Imp::registerWithDataLinks(bool add) const
{
    const KoDbObjectId target = targetId();
    if (target.isNull())
        return Tarn::eNotApplicable;
    for (const auto& row : rows)
        for (const auto& cell : row->cells)
            if (cell->holdsLink())
                (void)changeTarget(cell->link->dataLinkId, target, add);
    return Tarn::eOk;
}

KoString Imp::linkedToolTip(std::int32_t row, std::int32_t column) const
{
    const KoLinkedTableDataCell* cell = cellAt(row, column);
    if (!cell || !cell->isLinked())
        return KoString();
    // The link comes from the anchor, but the closing hint depends on the state of the cell that
    // was asked about.
    const KoCell anchor = anchorOf(row, column);
    const KoLinkedTableDataCell* anchorCell = cellAt(anchor.row, anchor.column);
    if (!anchorCell || !anchorCell->holdsLink())
        return KoString();
    KoDbObjectPointer<KoDbDataLink> link(anchorCell->link->dataLinkId, KoDb::kForRead);
    if (link.status() != Tarn::eOk)
        return KoString();
    KoDb::UpdateDirection direction{};
    kodb::platform::SystemTime time{};
    KoString message;
    const Tarn::ErrorStatus outcome = link->getUpdateStatus(&direction, &time, &message);
    kodb::platform::FileTime universal{};
    kodb::platform::SystemTime local = time;
    // The update time is taken as universal time and turned into local time through a file time.
    // If the conversion fails, it is shown as it came.
    if (kodb::platform::fileTimeFromSystemTime(time, universal))
        (void)kodb::platform::systemTimeFromFileTime(kodb::platform::localFromUniversal(universal), local);
    const KoString when = KoValue(local).format(u"%c");
    std::u16string text;
    // Treats a null pointer as empty text, so strings without a buffer can be passed straight in.
    auto add = [&](const char16_t* part) { text += part ? part : u""; };
    const KoString own = link->getToolTip();
    add(own.kwszPtr());
    add(u"\n");
    add(kodb::messageText(kodb::msg::linkedTipLastUpdate));
    add(u": ");
    add(when.kwszPtr());
    add(u"\n");
    add(kodb::messageText(kodb::msg::linkedTipUpdateState));
    add(u": ");
    if (outcome == Tarn::eOk) {
        add(kodb::messageText(kodb::msg::linkedTipUpdateSucceeded));
    } else {
        add(kodb::messageText(kodb::msg::linkedTipUpdateFailed));
        add(u"\n");
        // The link's general status text stands in when the update left no message. That temporary
        // string lives until the call ends, long enough for its characters to be copied.
        add(message.isEmpty() ? KoDbImpDataLink::of(link.object())->updateStatusText().kwszPtr() : message.kwszPtr());
    }
    add(u"\n");
    add(kodb::messageText(kodb::msg::linkedTipDirection));
    add(u": ");
    add(kodb::messageText(direction == KoDb::kUpdateDirectionSourceToData ? kodb::msg::linkedTipFromSource
                                                                          : kodb::msg::linkedTipToSource));
    // The hint appears only for a cell free of edit locks. Since a fill locks unmodified cells,
    // such a cell was either changed or unlocked.
    if ((cell->state & KoDb::kCellStateContentEditLocks) == 0) {
        add(u"\n");
        add(kodb::messageText((cell->state & KoDb::kCellStateContentModified) != 0 ? kodb::msg::linkedTipModifiedHint
                                                                                   : kodb::msg::linkedTipUnlockHint));
    }
    return KoString(text.c_str());
}

// The data link hands its cache to the table data that it feeds, or collects what that holds.
Tarn::ErrorStatus kodb::datalink::updateTarget(KoDbObject& target, KoDbDataLink& link, const KoDbObjectId&,
                                               KoDb::UpdateDirection direction, std::uint32_t option)
{
    // A table target hands the update to the content it holds.
    auto* data = KoDbLinkedTableData::cast(&target);
    // The target may be the table data itself or an object that holds it; other targets give
    // eNotApplicable.
    if (!data)
        data = KoDbLinkedTableData::cast(kodbHeldTableContent(&target));
    if (!data)
        return Tarn::eNotApplicable;
    return Imp::of(data)->updateFromDataLink(&link, direction, option);
}

// Table data that joins a database finds its data links and gives its cells' fields to the database. Asked of every
// object that joins one: an entity can only be a table, whose content is table data, and anything else only table
// data itself, so each is asked about one class.
void kodb::tableDataJoinedDatabase(KoDbObject& object)
{
    if (object.imp()->isEntity()) {
        // A table entity's content: its cells' fields join the drawing as the table's.
        if (auto* held = KoDbLinkedTableData::cast(kodbHeldTableContent(&object)))
            (void)Imp::of(held)->contentsGetDatabase(wholeTable(held));
        return;
    }
    auto* data = KoDbLinkedTableData::cast(&object);
    if (!data)
        return;
    // Only table data that is a database object of its own registers with its links here; content
    // held by an entity just hands on its fields.
    Imp* imp = Imp::of(data);
    (void)imp->registerWithDataLinks(true);
    (void)imp->contentsGetDatabase(wholeTable(data));
}
