// The table: its class, construction, the table-level settings, flags, partial undo, erasing and copies.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_style.h>
#include <kodb/text/entities/mtext.h>

#include "database/undo/undo_filer.h"
#include "objects/dictionaries/partial_undo.h"
#include "tables/data/table_data/table_content_imp.h"
#include "tables/entity/table_imp.h"

#include <cmath>

// The table registers as a child of the block reference, so position, rotation, cloning and undo
// of other records fall back to that class throughout the code below.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbTable, KoDbBlockReference, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 20,
                                           .proxyFlags = KoDbProxyFlags::kEraseAllowed |
                                                         KoDbProxyFlags::kDisablesProxyWarning,
                                           .ztxName = u"TARN_TABLE", .appName = u"Plexibase Classes")

namespace {

// {8F4C1A52-3B6E-4D0A-9C2E-7A15D3E0B961}
constexpr kodb::platform::Guid kTableClassId{
    0x8F4C1A52, 0x3B6E, 0x4D0A, {0x9C, 0x2E, 0x7A, 0x15, 0xD3, 0xE0, 0xB9, 0x61}};

} // namespace

// The implementation

KoDbImpTable::KoDbImpTable(KoDbTable* table)
    : KoDbImpBlockReference(table), mContent(std::make_unique<KoDbTableContent>()), measurer(new KoDbMText())
{
    // A second, non-owning view of the object mContent owns. It stays valid only while mContent
    // keeps that object, so the content is refilled through copyFrom and not replaced.
    mContentImp = KoDbImpTableContent::of(mContent.get());
    (void)mContent->setSize(1, 1);
    // A table under construction has no id yet, so the content gets a null one here. attachToStub
    // repeats the call with the real id.
    mContent->setHoldingTable(table, KoDbObjectId::kNull);
}

KoDbImpTable::~KoDbImpTable()
{
    pool.releasePool(false);
    overlayPool.releasePool(false);
    // The content is a member and outlives this body, so its pointer back to the table is cut
    // before the table goes away.
    mContent->setHoldingTable(nullptr, KoDbObjectId::kNull);
}

KoTableCell* KoDbImpTable::cell(std::int32_t row, std::int32_t column) const
{
    return mContentImp->tableCell(row, column);
}

std::int32_t KoDbImpTable::rows() const
{
    return mContent->numRows();
}

std::int32_t KoDbImpTable::columns() const
{
    return mContent->numColumns();
}

bool KoDbImpTable::isInTable(std::int32_t row, std::int32_t column) const
{
    // Upper bounds are exclusive: a table of 2 rows and 3 columns accepts rows 0 to 1 and columns
    // 0 to 2. An index of -1 is outside.
    return row >= 0 && column >= 0 && row < rows() && column < columns();
}

void KoDbImpTable::setTableFlag(std::uint16_t bits, bool on)
{
    // The bit operators widen to int, hence the casts back to 16 bits. This neither records undo
    // nor marks the table changed. A caller that wants undo must call recordUndo before it, while
    // the old word still stands.
    tableFlags = on ? static_cast<std::uint16_t>(tableFlags | bits) : static_cast<std::uint16_t>(tableFlags & ~bits);
}

void KoDbImpTable::setState(std::uint32_t bits, bool on)
{
    // Like setTableFlag, this changes the word alone. applyUndo relies on that when it raises and
    // drops kApplyingPartialUndo without leaving records.
    stateFlags = on ? (stateFlags | bits) : (stateFlags & ~bits);
}

Tarn::ErrorStatus KoDbImpTable::marked(Tarn::ErrorStatus status)
{
    // Passes the status through and marks the table only on success, so a setter can wrap its
    // content call in one expression and a refused value causes no change mark.
    if (status == Tarn::eOk)
        markChanged();
    return status;
}

KoDbDatabase* KoDbImpTable::drawing() const
{
    // A table outside any database falls back to the host's working database. With no host the
    // result is null, which callers must test.
    if (KoDbDatabase* own = table()->database())
        return own;
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

void KoDbImpTable::attachToStub(KoDbStub* stub, bool newObject)
{
    // The base attaches the stub first, since the id passed to the content below is read from the
    // table afterwards.
    KoDbImpBlockReference::attachToStub(stub, newObject);
    // The content records its changes in the table's undo and reports the table's id as its own.
    mContent->setHoldingTable(table(), table()->objectId());
}

// Partial undo. A record is the class of the table, a kind and the value of that kind as it was.

KoDbZsfFiler* KoDbImpTable::startUndo(UndoKind kind) const
{
    // Null means that nothing is to be recorded: undo is being played back, partial undo is
    // switched off, or recording is inactive. Callers stop there and write nothing.
    if (hasState(KoDbTable::kApplyingPartialUndo | KoDbTable::kNoPartialUndo) || !kodb::isUndoRecordingActive(*this))
        return nullptr;
    // The header order is fixed by the reader: the class address is consumed before
    // applyPartialUndo is called and arrives as its recordClass, and applyUndo then reads the kind
    // as its first value.
    KoDbZsfFiler* filer = undoFiler();
    (void)filer->writeAddress(KoDbTable::desc());
    (void)filer->writeInt32(kind);
    return filer;
}

namespace {

// The sequence here must match readBreaks value for value, because the record has no tags. A table
// without breaks but with two fragments gives false, 2, and then offset, first row and last row
// twice.
void writeBreaks(KoDbZsfFiler* filer, const KoDbImpTable& t)
{
    (void)filer->writeBool(t.breaks != nullptr);
    if (t.breaks) {
        const KoTableBreakData& b = *t.breaks;
        (void)filer->writeUInt32(b.options);
        (void)filer->writeInt32(b.flowDirection);
        (void)filer->writeDouble(b.spacing);
        (void)filer->writeInt32(static_cast<std::int32_t>(b.fragmentSettings.size()));
        for (const KoTableBreakSettings& s : b.fragmentSettings) {
            (void)filer->writeVector3d(s.offset);
            (void)filer->writeDouble(s.height);
            (void)filer->writeUInt32(s.flags);
        }
    }
    (void)filer->writeInt32(static_cast<std::int32_t>(t.fragments.size()));
    // Fragments are written whether or not there is break data, so the reader also expects their
    // count in both cases.
    for (const KoTableFragment& f : t.fragments) {
        (void)filer->writeVector3d(f.offset);
        (void)filer->writeInt32(f.firstRow);
        (void)filer->writeInt32(f.lastRow);
    }
}

// Undo records come from our own writer; a count that is out of reason still ends the read rather than the process.
constexpr std::int32_t kMaxUndoFragments = 1 << 20;

Tarn::ErrorStatus readBreaks(KoDbZsfFiler* filer, KoDbImpTable& t)
{
    bool has = false;
    Tarn::ErrorStatus status = filer->readBool(&has);
    if (status != Tarn::eOk)
        return status;
    // The old break data goes before the new is read. The new object is stored only once it has
    // been read whole, so a failure on the way leaves breaks null rather than half filled.
    t.breaks.reset();
    if (has) {
        auto b = std::make_unique<KoTableBreakData>();
        std::int32_t count = 0;
        if ((status = filer->readUInt32(&b->options)) != Tarn::eOk ||
            (status = filer->readInt32(&b->flowDirection)) != Tarn::eOk ||
            (status = filer->readDouble(&b->spacing)) != Tarn::eOk || (status = filer->readInt32(&count)) != Tarn::eOk)
            return status;
        // The count is tested before the resize, because a negative one cast to size_t would ask
        // for an enormous array. The highest count accepted is 1048576.
        if (count < 0 || count > kMaxUndoFragments)
            return Tarn::eInvalidInput;
        b->fragmentSettings.resize(static_cast<std::size_t>(count));
        for (KoTableBreakSettings& s : b->fragmentSettings)
            if ((status = filer->readVector3d(&s.offset)) != Tarn::eOk ||
                (status = filer->readDouble(&s.height)) != Tarn::eOk ||
                (status = filer->readUInt32(&s.flags)) != Tarn::eOk)
                return status;
        t.breaks = std::move(b);
    }
    std::int32_t count = 0;
    if ((status = filer->readInt32(&count)) != Tarn::eOk)
        return status;
    if (count < 0 || count > kMaxUndoFragments)
        return Tarn::eInvalidInput;
    // Replaces the old fragments with default ones and then fills them in place. If a read fails,
    // the fragments after that point keep their defaults.
    t.fragments.assign(static_cast<std::size_t>(count), KoTableFragment{});
    for (KoTableFragment& f : t.fragments)
        if ((status = filer->readVector3d(&f.offset)) != Tarn::eOk ||
            (status = filer->readInt32(&f.firstRow)) != Tarn::eOk ||
            (status = filer->readInt32(&f.lastRow)) != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

} // namespace

// Writes the value as it stands now, so it must run before the change it protects. Called
// afterwards it would record the new value, and undo would restore nothing.
void KoDbImpTable::recordUndo(UndoKind kind) const
{
    KoDbZsfFiler* filer = startUndo(kind);
    if (!filer)
        return;
    switch (kind) {
    // The 16-bit word travels as a 32-bit integer, and applyUndo narrows it again on reading.
    case kUndoTableFlags: (void)filer->writeInt32(tableFlags); break;
    case kUndoStateFlags: (void)filer->writeInt32(static_cast<std::int32_t>(stateFlags)); break;
    case kUndoPosition: (void)filer->writePoint3d(worldPosition()); break;
    case kUndoDirection: (void)filer->writeVector3d(mDirection); break;
    case kUndoBreaks: writeBreaks(filer, *this); break;
    // Nothing follows the header here. The content appends its own record to the filer that
    // contentChangeFiler hands out.
    case kUndoContent: break;
    }
}

// Plays back one record whose class address has already been read. Content records are passed on
// whole, while the other kinds store the current value for redo and then read the old one into the
// member.
Tarn::ErrorStatus KoDbImpTable::applyUndo(KoDbZsfFiler* filer)
{
    std::int32_t kind = 0;
    Tarn::ErrorStatus status = filer->readInt32(&kind);
    if (status != Tarn::eOk)
        return status;
    // A content record is nested: after the table's kind comes the class address of the content's
    // own record, which is read here because the content expects it as an argument, just as the
    // table does.
    if (kind == kUndoContent) {
        void* address = nullptr;
        status = filer->readAddress(&address);
        if (status != Tarn::eOk)
            KODB_FATAL(tarnErrorStatusText(status));
        // The block comes back by its own records: marking the table changed would build it again on the close
        // that ends the playback, making entities inside the undo that nothing takes back.
        return mContent->applyPartialUndo(filer, static_cast<KoRxClass*>(address));
    }
    // The range test relies on kUndoTableFlags being the lowest and kUndoBreaks the highest of the
    // kinds handled below. A kind outside it is passed over as success, without touching the
    // table.
    if (kind < kUndoTableFlags || kind > kUndoBreaks)
        return Tarn::eOk;
    table()->assertWriteEnabled(0, 1);
    // The value as it stands goes first, so that redo brings it back.
    recordUndo(static_cast<UndoKind>(kind));
    // Raised only after recordUndo, because startUndo returns null while this bit is set and the
    // redo record would be lost.
    setState(KoDbTable::kApplyingPartialUndo, true);
    std::int32_t word = 0;
    switch (kind) {
    case kUndoTableFlags:
        if ((status = filer->readInt32(&word)) == Tarn::eOk)
            tableFlags = static_cast<std::uint16_t>(word);
        break;
    case kUndoStateFlags:
        if ((status = filer->readInt32(&word)) == Tarn::eOk)
            stateFlags = static_cast<std::uint32_t>(word) | KoDbTable::kApplyingPartialUndo;
        break;
    case kUndoPosition: {
        KoGePoint3d point;
        if ((status = filer->readPoint3d(&point)) == Tarn::eOk)
            storeWorldPosition(point);
        break;
    }
    case kUndoDirection: status = filer->readVector3d(&mDirection); break;
    case kUndoBreaks: status = readBreaks(filer, *this); break;
    default: break;
    }
    // No case returns early, so the bit is dropped after a failed read too. Left set, it would
    // stop all later partial undo of this table.
    setState(KoDbTable::kApplyingPartialUndo, false);
    // In contrast to content records, these kinds mark the cells and the table changed, and do so
    // whatever the status of the read.
    markAllCellsChanged();
    markChanged();
    return status;
}

// Gives the content the filer for its change record, or null when the change is not to be
// recorded. The content reaches it through kodbHoldingTableChangeFiler.
KoDbZsfFiler* KoDbImpTable::contentChangeFiler(bool force)
{
    if (hasState(KoDbTable::kNoPartialUndo))
        return nullptr;
    KoDbTable* t = table();
    // The forced path returns the bare filer: no table header is written, and neither the database
    // nor a running playback is checked.
    if (force) {
        t->assertWriteEnabled(1, 1);
        return undoFiler();
    }
    if (!t->database())
        return nullptr;
    // The table is opened for writing before the playback test, so a content change made during
    // undo still passes through this call although it gets no filer.
    t->assertWriteEnabled(0, 1);
    if (hasState(KoDbTable::kApplyingPartialUndo))
        return nullptr;
    return startUndo(kUndoContent);
}

// Lets code that knows the table only by its public pointer reach the implementation. A content
// that has no holding table gets null and so records nothing.
KoDbZsfFiler* kodbHoldingTableChangeFiler(KoDbTable* table, bool force)
{
    return table ? KoDbImpTable::of(table)->contentChangeFiler(force) : nullptr;
}

// The public class

KoDbTable::KoDbTable() : KoDbBlockReference(new KoDbImpTable(this)) {}

KoDbTable::KoDbTable(const KoDbLinkedTableData* source, KoDb::TableCopyOption option)
    : KoDbBlockReference(new KoDbImpTable(this))
{
    // The lowest option bit is forced on whatever the caller passes: option 4 becomes 5. With a
    // null source the table keeps the one row and one column set by the implementation's
    // constructor.
    if (source)
        (void)tableImp()->content()->copyFrom(source, static_cast<KoDb::TableCopyOption>(option | 1u));
}

KoDbTable::KoDbTable(KoDbImpTable* imp) : KoDbBlockReference(imp) {}

KoDbTable::~KoDbTable() = default;

KoDbImpTable* KoDbTable::tableImp() const
{
    // The cast holds because the constructors here hand the base nothing but a KoDbImpTable. A
    // derived class must do the same through the constructor that takes one.
    return static_cast<KoDbImpTable*>(imp());
}

Tarn::ErrorStatus KoDbTable::getClassID(kodb::platform::Guid* classId) const
{
    if (!classId)
        return Tarn::eNullPtr;
    *classId = kTableClassId;
    return Tarn::eOk;
}

KoDbObjectId KoDbTable::tableStyle() const
{
    assertReadEnabled();
    return tableImp()->content()->tableStyleId();
}

Tarn::ErrorStatus KoDbTable::setTableStyle(const KoDbObjectId& id)
{
    assertWriteEnabled();
    KoDbImpTable& t = *tableImp();
    const KoDbObjectId current = t.content()->tableStyleId();
    // Only a non-null id equal to the current one ends the call here. A null id asks for the
    // drawing's default style and goes on.
    if (!id.isNull() && id == current)
        return Tarn::eOk;
    const KoDbObjectId self = objectId();
    // The table listens to its style as a persistent reactor, which is registered by id, so a
    // table without an id has nothing to remove. The flag is cleared even when the old style
    // cannot be opened.
    if (!self.isNull() && !current.isNull()) {
        KoDbObjectPointer<KoDbTableStyle> style(current, KoDb::kForWrite);
        if (style.status() == Tarn::eOk)
            (void)style->removePersistentReactor(self);
        t.setTableFlag(kStyleReactor, false);
    }
    KoDbObjectId next = id;
    if (next.isNull())
        if (KoDbDatabase* db = t.drawing())
            next = db->tablestyle();
    // With no valid style to set, the current one stays, and the code below registers the table
    // with it again.
    if (next.isValid() && next != t.content()->tableStyleId())
        (void)t.contentImp()->setTableStyleId(next, 8);
    // The style is read back rather than taken from next, as the result of setting it is not
    // checked. The reactor thus goes on the style the content really holds.
    const KoDbObjectId now = t.content()->tableStyleId();
    if (!self.isNull() && !now.isNull()) {
        KoDbObjectPointer<KoDbTableStyle> style(now, KoDb::kForWrite);
        if (style.status() == Tarn::eOk) {
            style->addPersistentReactor(self);
            t.setTableFlag(kStyleReactor, true);
        }
    }
    t.markChanged();
    return Tarn::eOk;
}

std::int32_t KoDbTable::numRows() const
{
    assertReadEnabled();
    return tableImp()->rows();
}

std::int32_t KoDbTable::numColumns() const
{
    assertReadEnabled();
    return tableImp()->columns();
}

namespace {

// setNumRows and setNumColumns grow a table of one row (column) only.
Tarn::ErrorStatus growTo(KoDbImpTable& t, std::int32_t n, bool rows)
{
    // Shared by rows and columns. The order of the tests decides the status: a table of 3 rows
    // asked for 3 gives eNotApplicable, not eOk, while a table of one row asked for 5 appends 4.
    const std::int32_t have = rows ? t.rows() : t.columns();
    if (n < 1)
        return Tarn::eInvalidInput;
    if (have > 1)
        return Tarn::eNotApplicable;
    if (n <= have)
        return Tarn::eOk;
    // The append call returns the index of the first new row or column, and a negative index means
    // failure. The table is marked changed only when the append worked.
    const std::int32_t first = rows ? t.content()->appendRow(n - have) : t.content()->appendColumn(n - have);
    if (first < 0)
        return Tarn::eInvalidInput;
    t.markChanged();
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbTable::setNumRows(std::int32_t n)
{
    assertWriteEnabled(0, 1);
    return growTo(*tableImp(), n, true);
}

Tarn::ErrorStatus KoDbTable::setNumColumns(std::int32_t n)
{
    assertWriteEnabled(0, 1);
    return growTo(*tableImp(), n, false);
}

Tarn::ErrorStatus KoDbTable::setSize(std::int32_t rows, std::int32_t columns)
{
    // Rejected before the table is opened for writing, so a zero size leaves it untouched.
    if (rows == 0 || columns == 0)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    return tableImp()->content()->setSize(rows, columns);
}

KoGeVector3d KoDbTable::direction() const
{
    assertReadEnabled();
    return tableImp()->mDirection;
}

double KoDbTable::vertCellMargin() const
{
    assertReadEnabled();
    // Row and column -1 stand for the table as a whole instead of a cell. The top margin answers
    // for both vertical ones, as setVertCellMargin writes top and bottom together.
    return tableImp()->content()->margin(-1, -1, KoDb::kCellMarginTop);
}

double KoDbTable::horzCellMargin() const
{
    assertReadEnabled();
    return tableImp()->content()->margin(-1, -1, KoDb::kCellMarginLeft);
}

Tarn::ErrorStatus KoDbTable::setVertCellMargin(double margin)
{
    if (margin < 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    return tableImp()->marked(
        tableImp()->content()->setMargin(-1, -1, KoDb::kCellMarginTop | KoDb::kCellMarginBottom, margin));
}

Tarn::ErrorStatus KoDbTable::setHorzCellMargin(double margin)
{
    if (margin < 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    return tableImp()->marked(
        tableImp()->content()->setMargin(-1, -1, KoDb::kCellMarginLeft | KoDb::kCellMarginRight, margin));
}

bool KoDbTable::isTitleSuppressed() const
{
    assertReadEnabled();
    return tableImp()->content()->isTitleSuppressed();
}

bool KoDbTable::isHeaderSuppressed() const
{
    assertReadEnabled();
    return tableImp()->content()->isHeaderSuppressed();
}

Tarn::ErrorStatus KoDbTable::suppressTitleRow(bool suppress)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->suppressTitleRow(suppress));
}

Tarn::ErrorStatus KoDbTable::suppressHeaderRow(bool suppress)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->suppressHeaderRow(suppress));
}

KoDb::FlowDirection KoDbTable::flowDirection() const
{
    assertReadEnabled();
    return tableImp()->content()->flowDirection();
}

KoDb::RowType KoDbImpTable::rowType(std::int32_t row) const
{
    // A row past the end counts as a data row, whatever is suppressed.
    if (row >= rows())
        return KoDb::kDataRow;
    const bool title = mContent->isTitleSuppressed();
    const bool header = mContent->isHeaderSuppressed();
    // Title and header take the first rows in that order, and a suppressed one gives up its place.
    // With the title suppressed, row 0 is the header and row 1 is already data. With both
    // suppressed, all rows are data.
    if (!title && !header)
        return row == 0 ? KoDb::kTitleRow : row == 1 ? KoDb::kHeaderRow : KoDb::kDataRow;
    if (title && !header)
        return row == 0 ? KoDb::kHeaderRow : KoDb::kDataRow;
    if (!title && header)
        return row == 0 ? KoDb::kTitleRow : KoDb::kDataRow;
    return KoDb::kDataRow;
}

KoDb::RowType KoDbTable::rowType(std::int32_t row) const
{
    assertReadEnabled();
    return tableImp()->rowType(row);
}

void KoDbTable::suppressInvisibleGrid(bool suppress)
{
    assertWriteEnabled(0, 1);
    // Setting the value that already stands leaves no undo record and no change mark. Otherwise
    // the record comes first, while the old flag is still in place.
    if (suppress != tableImp()->hasTableFlag(kInvisibleGridSuppressed)) {
        tableImp()->recordUndo(KoDbImpTable::kUndoTableFlags);
        tableImp()->setTableFlag(kInvisibleGridSuppressed, suppress);
        tableImp()->markChanged();
    }
}

bool KoDbTable::isInvisibleGridSuppressed() const
{
    assertReadEnabled();
    return tableImp()->hasTableFlag(kInvisibleGridSuppressed);
}

Tarn::ErrorStatus KoDbTable::setPosition(const KoGePoint3d& position)
{
    (void)KoDbBlockReference::setPosition(position);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::setRotation(double angle)
{
    (void)KoDbBlockReference::setRotation(angle);
    return Tarn::eOk;
}

double KoDbTable::rotation() const
{
    return KoDbBlockReference::rotation();
}

Tarn::ErrorStatus KoDbTable::copyFrom(const KoRxObject* other)
{
    const KoDbTable* source = KoDbTable::cast(other);
    if (!source)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    // The block reference part is copied before the table's own members. A failure here or in the
    // content returns at once, with the steps below not done.
    if (const Tarn::ErrorStatus status = KoDbBlockReference::copyFrom(other); status != Tarn::eOk)
        return status;
    KoDbImpTable& t = *tableImp();
    const KoDbImpTable& s = *source->tableImp();
    if (const Tarn::ErrorStatus status = t.content()->copyFrom(
            s.content(), static_cast<KoDb::TableCopyOption>(KoDb::kTableCopyExpandOrShrinkTable |
                                                            KoDb::kTableCopyRowHeight | KoDb::kTableCopyColumnWidth));
        status != Tarn::eOk)
        return status;
    // The copy makes a block of its own rather than writing into the source's.
    t.tableFlags = static_cast<std::uint16_t>(s.tableFlags & ~KoDbTable::kBlockGenerated);
    t.mDirection = s.mDirection;
    // Break data is duplicated, so each table owns its own. A source without any clears what this
    // table had.
    t.breaks = s.breaks ? std::make_unique<KoTableBreakData>(*s.breaks) : nullptr;
    t.fragments = s.fragments;
    // An invalid range means the source has no sub-selection, and then this table keeps its own.
    if (KoCellRanges::isValid(s.subSelection)) {
        t.subSelection = s.subSelection;
        t.subSelectionFragment = s.subSelectionFragment;
    }
    t.markAllCellsChanged();
    t.markChanged();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    // Records of other classes belong to the base. A record of this class has had its address read
    // already, so the filer stands at the kind.
    if (recordClass != KoDbTable::desc())
        return KoDbBlockReference::applyPartialUndo(filer, recordClass);
    return tableImp()->applyUndo(filer);
}

void kodbSetTableFlag(KoDbTable* table, std::uint16_t bits, bool on)
{
    if (!table)
        return;
    table->assertWriteEnabled(0, 1);
    KoDbImpTable& t = *KoDbImpTable::of(table);
    // Records undo even if the bits already have the wanted value, and does not mark the table
    // changed, in contrast to suppressInvisibleGrid.
    t.recordUndo(KoDbImpTable::kUndoTableFlags);
    t.setTableFlag(bits, on);
}

void kodbSetTableEditFlag(KoDbTable* table, std::uint32_t bits, bool on)
{
    // Sets session state directly, with no undo record and without opening the table for writing.
    if (table)
        KoDbImpTable::of(table)->setState(bits, on);
}

Tarn::ErrorStatus kodbGetTableData(const KoDbTable* table, KoDbFormattedTableData*& data)
{
    data = nullptr;
    if (!table)
        return Tarn::eInvalidInput;
    // The table keeps ownership. The caller may change the content through this pointer but must
    // not delete it or hold it longer than the table.
    data = KoDbImpTable::of(table)->content();
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbTranslateFields(KoDbTable* table, KoFdUpdateTableCellRefContext::Kind updateContext,
                                      const KoCellRange& range, const KoCellRange* range2)
{
    if (!table)
        return Tarn::eInvalidInput;
    const bool copied = updateContext == KoFdUpdateTableCellRefContext::kCopied;
    if (copied && !range2)
        return Tarn::eInvalidInput;
    // Only a copy has a target, namely the top left cell of range2: a range2 starting at row 4,
    // column 2 gives {4, 2}. For the other kinds a null target is passed on. The cast below needs
    // both enumerations to use the same values.
    const KoCell to{copied ? range2->topRow : 0, copied ? range2->leftColumn : 0};
    return KoDbImpTable::of(table)->contentImp()->updateReferences(
        static_cast<KoDbImpLinkedTableData::ReferenceChange>(updateContext), range, copied ? &to : nullptr);
}

const KoDbTableContent* kodbGetConstContent(const KoDbTable* table)
{
    return table ? KoDbImpTable::of(table)->content() : nullptr;
}

void kodbGetSubSelection(const KoDbTable* table, KoCellRange& range)
{
    range = table && table->tableImp() ? KoDbImpTable::of(table)->subSelection : KoCellRange{};
}

Tarn::ErrorStatus kodbSetSubSelection(KoDbTable* table, const KoCellRange& range, std::int32_t fragment)
{
    if (!table || !table->tableImp())
        return Tarn::eInvalidInput;
    table->assertReadEnabled();
    return KoDbImpTable::of(table)->applySubSelection(range, fragment);
}

Tarn::ErrorStatus kodbSetValue(KoDbTable* table, std::int32_t row, std::int32_t column, std::int32_t content,
                               const char16_t* text, KoValue::ParseOption option)
{
    if (!table || !table->tableImp())
        return Tarn::eInvalidInput;
    // Field codes in the text are parsed whatever the caller's options say, since that bit is
    // added to them.
    return table->setValue(row, column, content, text,
                           static_cast<KoValue::ParseOption>(option | KoValue::kParseTextForFieldCode));
}

Tarn::ErrorStatus kodbGetCellExtents(const KoDbTable* table, std::int32_t row, std::int32_t column, bool outerCell,
                                     KoGePoint3dArray& points)
{
    if (!table || !table->tableImp())
        return Tarn::eInvalidInput;
    return table->getCellExtents(row, column, outerCell, points);
}

bool ShareDB::setTableHeight(int lines, KoDbObjectId styleId, KoDbTable* table)
{
    KoDbObjectPointer<KoDbTableStyle> style(styleId, KoDb::kForRead);
    if (style.status() != Tarn::eOk || !table)
        return false;
    (void)table->setRowHeight(getRowHeight(lines, KoDb::kDataRow, style.object()));
    // The data height was just set for all rows, so title and header must follow to override it.
    // The header is row 1 below a title and row 0 without one. The style decides this, not the
    // table's own suppression.
    const bool title = !style->isTitleSuppressed();
    if (title)
        (void)table->setRowHeight(0, getRowHeight(lines, KoDb::kTitleRow, style.object()));
    if (!style->isHeaderSuppressed())
        (void)table->setRowHeight(title ? 1 : 0, getRowHeight(lines, KoDb::kHeaderRow, style.object()));
    (void)style.close();
    return true;
}

bool kodbEnableFieldTranslation(KoDbTable* table, bool enable)
{
    if (!table)
        return false;
    table->assertWriteEnabled(0, 1);
    return KoDbImpTable::of(table)->content()->enableFieldTranslation(enable);
}
