// The table geometry object: the cells' layout records of a table kept as an object of the drawing.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table_geometry.h>

#include "database/objects/object_imp.h"
#include "tables/data/table_data/table_content_imp.h"
#include "tables/data/table_data/table_records.h"

#include <vector>

// Keeps a copy of the layout records of a table's cells as a drawing object of its own, row by row
// in one flat list. fillFrom() takes the records out of a table content, and restoreTo() puts them
// back into a content of the same size. In between, the zsf and ztx pairs of methods carry the
// list through a filer, and the index methods read or change single records. The two sizes and the
// list belong together; the writers and restoreTo() ask consistent() before they walk the list.
KORX_CONS_DEFINE_MEMBERS(KoDbTableGeometry, KoDbObject, .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 1,
                         .proxyFlags = 0x480, .ztxName = u"TABLEGEOMETRY", .appName = u"Plexibase Classes")

/// The state of a KoDbTableGeometry.
class KoDbImpTableGeometry : public KoDbImpObject
{
public:
    explicit KoDbImpTableGeometry(KoDbTableGeometry* owner) : KoDbImpObject(owner) {}
    // The cast is unchecked and holds because the KoDbTableGeometry constructor installs a
    // KoDbImpTableGeometry. A const object still yields a state that can be changed, so const
    // methods have to keep to reading by themselves.
    static KoDbImpTableGeometry* of(const KoDbTableGeometry* object)
    {
        return static_cast<KoDbImpTableGeometry*>(object->imp());
    }
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    // One record for each cell in row order: with 3 columns, row 2 and column 1 is at index 2 * 3
    // + 1 = 7.
    std::vector<KoTableCellLayout> cells;

    // The product is taken in 64 bits, because two valid 32-bit sizes can overflow together: 70000
    // rows by 70000 columns give 4900000000. An empty table, 0 by 0 without records, passes.
    bool consistent() const
    {
        return rows >= 0 && columns >= 0 &&
               static_cast<std::int64_t>(cells.size()) == static_cast<std::int64_t>(rows) * columns;
    }
};

namespace {

// Group codes of the ztx form, shared by ztxOutFields() and ztxInFields(). A new value needs a
// code here, a write and a case in the reader, since the reader stops at a code it does not know.
enum Group : std::int16_t {
    kRows = 90,
    kColumns = 91,
    kCellCount = 92,
    kCellState = 93,
    kRequiredWidth = 40,
    kRequiredHeight = 41,
    kCellId = 330,
    kContentCount = 94,
    kBoxOffset = 10,
    kPosition = 11,
    kTextBoxWidth = 43,
    kTextBoxHeight = 44,
    kExtentWidth = 45,
    kExtentHeight = 46,
    kLine = 95,
};

} // namespace

KoDbTableGeometry::KoDbTableGeometry() : KoDbObject(new KoDbImpTableGeometry(this)) {}

KoDbTableGeometry::~KoDbTableGeometry() = default;

std::int32_t KoDbTableGeometry::numRows() const
{
    assertReadEnabled();
    return KoDbImpTableGeometry::of(this)->rows;
}

std::int32_t KoDbTableGeometry::numColumns() const
{
    assertReadEnabled();
    return KoDbImpTableGeometry::of(this)->columns;
}

std::int32_t KoDbTableGeometry::numCells() const
{
    assertReadEnabled();
    return static_cast<std::int32_t>(KoDbImpTableGeometry::of(this)->cells.size());
}

// The argument is tested before the write assertion, so a null content leaves the object
// untouched. Otherwise the old records are dropped first and the list is rebuilt in full.
Tarn::ErrorStatus KoDbTableGeometry::fillFrom(const KoDbTableContent* content)
{
    if (!content)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpTableGeometry& g = *KoDbImpTableGeometry::of(this);
    const KoDbImpTableContent& c = *KoDbImpTableContent::of(content);
    g.cells.clear();
    g.rows = content->numRows();
    g.columns = content->numColumns();
    for (std::int32_t row = 0; row < g.rows; ++row)
        for (std::int32_t column = 0; column < g.columns; ++column) {
            const KoTableCell* cell = c.tableCell(row, column);
            // A missing cell gets a default record instead of being left out. restoreTo() finds a
            // cell's record by position alone, so a gap would shift the records of the cells after
            // it.
            g.cells.push_back(cell ? cell->layout() : KoTableCellLayout{});
        }
    return Tarn::eOk;
}

// False means that the index is outside the list, and then none of the four results has been
// written.
bool KoDbTableGeometry::cellLayout(std::int32_t index, std::uint32_t& state, double& requiredWidth,
                                   double& requiredHeight, std::int32_t& contents) const
{
    assertReadEnabled();
    const KoDbImpTableGeometry& g = *KoDbImpTableGeometry::of(this);
    if (index < 0 || static_cast<std::size_t>(index) >= g.cells.size())
        return false;
    const KoTableCellLayout& cell = g.cells[static_cast<std::size_t>(index)];
    state = cell.state;
    requiredWidth = cell.requiredWidth;
    requiredHeight = cell.requiredHeight;
    contents = static_cast<std::int32_t>(cell.contents.size());
    return true;
}

// An index outside the list gives the null id rather than an error, so a caller that must tell it
// from a cell with a null id has to look at numCells() first.
KoDbObjectId KoDbTableGeometry::cellId(std::int32_t index) const
{
    assertReadEnabled();
    const KoDbImpTableGeometry& g = *KoDbImpTableGeometry::of(this);
    if (index < 0 || static_cast<std::size_t>(index) >= g.cells.size())
        return KoDbObjectId::kNull;
    return g.cells[static_cast<std::size_t>(index)].id;
}

// An index outside the list is ignored, and the caller gets no sign of it.
void KoDbTableGeometry::setCellId(std::int32_t index, const KoDbObjectId& id)
{
    assertWriteEnabled();
    KoDbImpTableGeometry& g = *KoDbImpTableGeometry::of(this);
    if (index >= 0 && static_cast<std::size_t>(index) < g.cells.size())
        g.cells[static_cast<std::size_t>(index)].id = id;
}

Tarn::ErrorStatus KoDbTableGeometry::restoreTo(KoDbTableContent* content) const
{
    assertReadEnabled();
    const KoDbImpTableGeometry& g = *KoDbImpTableGeometry::of(this);
    // The sizes have to match one by one, not just in their product: six records taken from 2 by 3
    // cells would land in the wrong places of 3 by 2. The consistency test also keeps the index
    // used below inside the list.
    if (!content || content->numRows() != g.rows || content->numColumns() != g.columns || !g.consistent())
        return Tarn::eInvalidInput;
    const KoDbImpTableContent& c = *KoDbImpTableContent::of(content);
    std::size_t index = 0;
    // The index moves on in the loop header, so a missing cell passes over its record and the
    // cells after it still get their own.
    for (std::int32_t row = 0; row < g.rows; ++row)
        for (std::int32_t column = 0; column < g.columns; ++column, ++index)
            if (KoTableCell* cell = c.tableCell(row, column))
                cell->makeLayout() = g.cells[index];
    return Tarn::eOk;
}

// These writes carry no codes, so their order and types have to match the reads of zsfInFields()
// one by one, the base class part first. The results of the single writes are dropped; the caller
// gets the filer's status at the end.
Tarn::ErrorStatus KoDbTableGeometry::zsfOutFields(KoDbZsfFiler* filer) const
{
    assertReadEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpTableGeometry& g = *KoDbImpTableGeometry::of(this);
    (void)filer->writeInt32(g.rows);
    (void)filer->writeInt32(g.columns);
    // A list that does not match the sizes goes out as a count of 0 without records. A 2 by 3
    // object with 5 records writes 2, 3, 0; the reader then finds that 0 is not 6 and stops with
    // an empty list.
    const bool whole = g.consistent();
    (void)filer->writeInt32(whole ? static_cast<std::int32_t>(g.cells.size()) : 0);
    if (whole)
        for (const KoTableCellLayout& cell : g.cells) {
            (void)filer->writeUInt32(cell.state);
            (void)filer->writeDouble(cell.requiredWidth);
            (void)filer->writeDouble(cell.requiredHeight);
            (void)filer->writeSoftPointerId(KoDbSoftPointerId(cell.id));
            (void)filer->writeInt32(static_cast<std::int32_t>(cell.contents.size()));
            for (const KoTableContentLayout& content : cell.contents) {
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

Tarn::ErrorStatus KoDbTableGeometry::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpTableGeometry& g = *KoDbImpTableGeometry::of(this);
    // The old records go before the sizes are read, so that an early return cannot leave new sizes
    // over old cells.
    g.cells.clear();
    std::int32_t count = 0;
    if (filer->readInt32(&g.rows) != Tarn::eOk || filer->readInt32(&g.columns) != Tarn::eOk ||
        filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    // The count has to equal the product exactly. Sizes 2 and 3 with a count of 5 return here,
    // with an empty list and the rest of the fields unread.
    if (g.rows < 0 || g.columns < 0 ||
        static_cast<std::int64_t>(count) != static_cast<std::int64_t>(g.rows) * g.columns)
        return filer->filerStatus();
    // Each record is read before it is kept: a damaged count ends with the input.
    for (std::int32_t i = 0; i < count; ++i) {
        KoTableCellLayout cell;
        KoDbSoftPointerId id;
        std::int32_t contents = 0;
        // A failure here keeps the cells read so far. The list is then shorter than rows *
        // columns, so consistent() is false and restoreTo() refuses the object.
        if (filer->readUInt32(&cell.state) != Tarn::eOk || filer->readDouble(&cell.requiredWidth) != Tarn::eOk ||
            filer->readDouble(&cell.requiredHeight) != Tarn::eOk || filer->readSoftPointerId(&id) != Tarn::eOk ||
            filer->readInt32(&contents) != Tarn::eOk)
            return filer->filerStatus();
        cell.id = id;
        // A negative number runs no turn and leaves the cell without contents.
        for (std::int32_t k = 0; k < contents; ++k) {
            KoTableContentLayout content;
            if (filer->readVector3d(&content.boxOffset) != Tarn::eOk ||
                filer->readVector3d(&content.position) != Tarn::eOk ||
                filer->readDouble(&content.textBoxWidth) != Tarn::eOk ||
                filer->readDouble(&content.textBoxHeight) != Tarn::eOk ||
                filer->readDouble(&content.extentWidth) != Tarn::eOk ||
                filer->readDouble(&content.extentHeight) != Tarn::eOk || filer->readInt32(&content.line) != Tarn::eOk)
                return filer->filerStatus();
            cell.contents.push_back(content);
        }
        g.cells.push_back(std::move(cell));
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbTableGeometry::ztxOutFields(KoDbZtxFiler* filer) const
{
    assertReadEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpTableGeometry& g = *KoDbImpTableGeometry::of(this);
    (void)filer->writeString(100, u"KoDbTableGeometry");
    (void)filer->writeInt32(kRows, g.rows);
    (void)filer->writeInt32(kColumns, g.columns);
    const bool whole = g.consistent();
    (void)filer->writeInt32(kCellCount, whole ? static_cast<std::int32_t>(g.cells.size()) : 0);
    if (whole)
        for (const KoTableCellLayout& cell : g.cells) {
            (void)filer->writeUInt32(kCellState, cell.state);
            (void)filer->writeDouble(kRequiredWidth, cell.requiredWidth);
            (void)filer->writeDouble(kRequiredHeight, cell.requiredHeight);
            (void)filer->writeObjectId(kCellId, cell.id);
            (void)filer->writeInt32(kContentCount, static_cast<std::int32_t>(cell.contents.size()));
            // The line number goes out last for each content. It is the code on which the reader
            // stores the content, so a value written after it would count for the next one.
            for (const KoTableContentLayout& content : cell.contents) {
                (void)filer->writeVector3d(kBoxOffset, content.boxOffset);
                (void)filer->writeVector3d(kPosition, content.position);
                (void)filer->writeDouble(kTextBoxWidth, content.textBoxWidth);
                (void)filer->writeDouble(kTextBoxHeight, content.textBoxHeight);
                (void)filer->writeDouble(kExtentWidth, content.extentWidth);
                (void)filer->writeDouble(kExtentHeight, content.extentHeight);
                (void)filer->writeInt32(kLine, content.line);
            }
        }
    return filer->filerStatus();
}

// Reads by code instead of by position: values gather in one cell and one content, and the closing
// codes move these into the lists. Unlike zsfInFields(), it does not compare the cell count with
// rows * columns; consistent() answers that when the object is used.
Tarn::ErrorStatus KoDbTableGeometry::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer); status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbTableGeometry"))
        return filer->filerStatus();
    KoDbImpTableGeometry& g = *KoDbImpTableGeometry::of(this);
    g.cells.clear();
    std::int32_t cellCount = 0;
    std::int32_t contentCount = 0;
    KoTableCellLayout cell;
    KoTableContentLayout content;
    // A cell ends with its content count when it has no contents, else with the last of them.
    auto endCell = [&] {
        g.cells.push_back(std::move(cell));
        // Back to defaults after the move, so that a value absent from the next cell is not taken
        // over from this one.
        cell = KoTableCellLayout{};
        return static_cast<std::int32_t>(g.cells.size()) >= cellCount;
    };
    while (true) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            return Tarn::eOk;
        const KoResbufValue& v = item.resval;
        bool done = false;
        switch (item.restype) {
        case kRows: g.rows = v.rlong; break;
        case kColumns: g.columns = v.rlong; break;
        case kCellCount:
            cellCount = v.rlong;
            // With no cells to come, reading ends at once and the items that follow are left for
            // the next reader.
            done = cellCount <= 0;
            break;
        // The value arrives signed, and the cast keeps its bits: -1 becomes 4294967295.
        case kCellState: cell.state = static_cast<std::uint32_t>(v.rlong); break;
        case kRequiredWidth: cell.requiredWidth = v.rreal; break;
        case kRequiredHeight: cell.requiredHeight = v.rreal; break;
        case kCellId: (void)kodbGetObjectId(cell.id, v.rlname); break;
        case kContentCount:
            contentCount = v.rlong;
            // With a count of 0 no line number will follow, so the cell has to be closed here.
            // With a count of 2 it stays open, and the second line number closes it.
            if (contentCount <= static_cast<std::int32_t>(cell.contents.size()))
                done = endCell();
            break;
        case kBoxOffset: content.boxOffset = KoGeVector3d(v.rpoint[0], v.rpoint[1], v.rpoint[2]); break;
        case kPosition: content.position = KoGeVector3d(v.rpoint[0], v.rpoint[1], v.rpoint[2]); break;
        case kTextBoxWidth: content.textBoxWidth = v.rreal; break;
        case kTextBoxHeight: content.textBoxHeight = v.rreal; break;
        case kExtentWidth: content.extentWidth = v.rreal; break;
        case kExtentHeight: content.extentHeight = v.rreal; break;
        case kLine:
            content.line = v.rlong;
            cell.contents.push_back(content);
            content = KoTableContentLayout{};
            if (static_cast<std::int32_t>(cell.contents.size()) >= contentCount)
                done = endCell();
            break;
        // A foreign code is put back before leaving, so that the next reader gets it. A cell that
        // has not been closed by then is dropped.
        default: (void)filer->pushBackItem(); return Tarn::eOk;
        }
        if (done)
            return Tarn::eOk;
    }
}
