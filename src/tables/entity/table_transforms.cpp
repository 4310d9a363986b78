// The placement of a table: its direction, the way its rows run, and what follows them.

#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_style.h>
#include <kodb/text/entities/mtext.h>

#include "database/entities/exploded_pieces.h"
#include "foundation/basics/message.h"
#include "foundation/basics/whole_append.h"
#include "tables/data/table_data/table_content_imp.h"
#include "tables/data/table_data/table_records.h"
#include "tables/entity/messages.h"
#include "tables/entity/table_imp.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Annotation scales.

bool KoDbImpTable::isAnnotativeTable() const
{
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(table());
    return pe && pe->annotative(table());
}

// Null stands for several cases alike: the table is not annotative, it has no context extension,
// or its current context data is not of the annotation scale kind.
KoDbAnnotScaleObjectContextData* KoDbImpTable::currentScaleData() const
{
    if (!isAnnotativeTable())
        return nullptr;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(table());
    return pe ? KoDbAnnotScaleObjectContextData::cast(
                    pe->getCurrentContextData(table(), u"KODB_ANNOTATIONSCALES", true))
              : nullptr;
}

// 0.0 means there is no usable scale, whether the data is missing or getScale fails. Callers have
// to test for it before they divide.
double KoDbImpTable::scaleOf(const KoDbAnnotScaleObjectContextData* data)
{
    double scale = 0.0;
    if (!data || data->getScale(scale) != Tarn::eOk)
        return 0.0;
    return scale;
}

// Moves a point towards the insertion point by the display scale. With the insertion at x = 10, a
// point at x = 30 and a scale of 4, the result is 10 + 20 / 4 = 15. A scale of 0 returns the point
// unchanged and keeps the division from failing.
KoGePoint3d KoDbImpTable::toDisplay(const KoGePoint3d& point) const
{
    const double s = displayScale();
    if (s == 0.0)
        return point;
    const KoGePoint3d insertion = tablePosition();
    return insertion + (point - insertion) / s;
}

// Turning annotative multiplies the table by the current scale about its insertion point, and
// turning plain divides it by that scale, so the two undo each other while the scale stays the
// same. A missing scale is no error: the answer is eOk and the size stays.
Tarn::ErrorStatus KoDbImpTable::rescaleAnnotative(bool toAnnotative)
{
    KoDbTable& t = *table();
    const KoGePoint3d insertion = tablePosition();
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(&t);
    if (!toAnnotative) {
        auto* data =
            pe ? KoDbAnnotScaleObjectContextData::cast(pe->getCurrentContextData(&t, u"KODB_ANNOTATIONSCALES", true))
               : nullptr;
        // Starts at 1 so that a table without context data gets an identity transform, which
        // transformBy passes over. The branch below starts at 0 instead and transforms only after
        // getScale has succeeded.
        double s = 1.0;
        if (data)
            (void)data->getScale(s);
        if (auto* placed = KoDbBlkRefObjectContextData::cast(data))
            (void)placed->setScaleFactors(KoGeScale3d(1.0, 1.0, 1.0));
        if (s != 0.0)
            (void)t.transformBy(KoGeMatrix3d::scaling(1.0 / s, insertion));
        return Tarn::eOk;
    }
    KoDbDatabase* db = drawing();
    KoDbObjectContextManager* manager = db ? db->objectContextManager() : nullptr;
    KoDbObjectContextCollection* scales = manager ? manager->contextCollection(u"KODB_ANNOTATIONSCALES") : nullptr;
    const std::unique_ptr<KoDbObjectContext> current(scales ? scales->currentContext(&t) : nullptr);
    double s = 0.0;
    if (const auto* scale = KoDbAnnotationScale::cast(current.get()); scale && scale->getScale(s) == Tarn::eOk)
        (void)t.transformBy(KoGeMatrix3d::scaling(s, insertion));
    return Tarn::eOk;
}

namespace kodb {

// The hook of the annotative extension: a table grows or shrinks by its scale as it turns annotative or plain.
bool tableTakesAnnotativeState(KoDbObject* object, bool annotative, Tarn::ErrorStatus& status)
{
    // False tells the caller that the object is no table, and status is then left untouched. True
    // means the table was handled and status holds the outcome.
    auto* table = KoDbTable::cast(object);
    if (!table)
        return false;
    status = KoDbImpTable::of(table)->rescaleAnnotative(annotative);
    return true;
}

} // namespace kodb

// A zero vector is refused because it cannot be made a unit vector, and the code that steps along
// mDirection multiplies it by plain lengths. The undo record is made before the member changes, so
// that it can hold the old direction.
Tarn::ErrorStatus KoDbImpTable::storeDirection(const KoGeVector3d& direction)
{
    if (direction.isZeroLength())
        return Tarn::eInvalidInput;
    recordUndo(kUndoDirection);
    mDirection = direction.normal();
    markAllCellsChanged();
    markChanged();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::setDirection(const KoGeVector3d& direction)
{
    // The test stands before assertWriteEnabled, so a refused direction returns before the table
    // is touched for writing. storeDirection repeats it for callers that come to it directly.
    if (direction.isZeroLength())
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    return tableImp()->storeDirection(direction);
}

// The rows stay where they were drawn: the insertion point moves to the other end of the table.
Tarn::ErrorStatus KoDbTable::setFlowDirection(KoDb::FlowDirection direction)
{
    if (direction != KoDb::kTtoB && direction != KoDb::kBtoT)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpTable& t = *tableImp();
    // The axis is read before the flow changes, because the insertion point has to move the way
    // the rows ran until now. For a table 30 high with its top at y = 100 and rows running down,
    // the new position is y = 70.
    const KoGeVector3d before = t.rowAxis();
    const bool changes = t.content()->flowDirection() != direction;
    if (const Tarn::ErrorStatus status = t.content()->setFlowDirection(direction); status != Tarn::eOk)
        return status;
    // Setting the flow the table already has must not move it, hence the comparison made before
    // the content was changed.
    if (changes)
        t.storeWorldPosition(t.worldPosition() + before * t.tableHeight());
    t.markAllCellsChanged();
    t.markChanged();
    return Tarn::eOk;
}

// Transforms.

namespace {

constexpr double kScaleTolerance = 1e-10;

// Every size that follows the table's scale: margins, overridden text heights, block scales, breaks.
void scaleSizes(KoDbImpTable& t, double s)
{
    KoDbTableContent& c = *t.content();
    KoDbTable& table = *t.table();
    constexpr KoDb::RowType kTypes[3] = {KoDb::kDataRow, KoDb::kHeaderRow, KoDb::kTitleRow};
    // A type without any row in the table is skipped, so its text height is not set.
    for (const KoDb::RowType type : kTypes)
        if (!t.rowsOfType(type, true).empty())
            (void)table.setTextHeight(table.textHeight(type) * s, type);
    if (t.breaks) {
        t.breaks->spacing *= s;
        for (KoTableBreakSettings& settings : t.breaks->fragmentSettings) {
            settings.offset *= s;
            settings.height *= s;
        }
    }
    constexpr KoDb::CellMargin kMargins[6] = {KoDb::kCellMarginTop,         KoDb::kCellMarginLeft,
                                              KoDb::kCellMarginBottom,      KoDb::kCellMarginRight,
                                              KoDb::kCellMarginHorzSpacing, KoDb::kCellMarginVertSpacing};
    for (std::int32_t row = 0; row < t.rows(); ++row)
        for (std::int32_t column = 0; column < t.columns(); ++column) {
            if (t.isCoveredByMerge(row, column))
                continue;
            for (const KoDb::CellMargin margin : kMargins)
                (void)c.setMargin(row, column, margin, c.margin(row, column, margin) * s);
            for (std::int32_t i = 0; i < c.numContents(row, column); ++i) {
                // Here only a height overridden in the cell itself is multiplied; the heights that
                // go by row type were done at the top.
                if (c.getOverride(row, column, i) & KoDb::kCellPropTextHeight)
                    (void)c.setTextHeight(row, column, i, c.textHeight(row, column, i) * s);
                if (c.contentType(row, column, i) == KoDb::kCellContentTypeBlock)
                    (void)c.setScale(row, column, i, c.scale(row, column, i) * s);
            }
        }
    for (const KoDb::CellMargin margin : kMargins)
        (void)c.setMargin(-1, -1, margin, c.margin(-1, -1, margin) * s);
}

} // namespace

// Column widths and row heights are scaled first, the mirror case is then worked out from the old
// placement, and only after that does the block reference transform itself. What the mirror needs
// from the old position, normal and direction has to be gathered before that call.
Tarn::ErrorStatus KoDbTable::transformBy(const KoGeMatrix3d& transform)
{
    // An identity returns before assertWriteEnabled, so it neither needs the table open for write
    // nor marks it as changed.
    if (transform.isEqualTo(KoGeMatrix3d::kIdentity))
        return Tarn::eOk;
    if (!transform.isUniScaledOrtho())
        return Tarn::eCannotScaleNonUniformly;
    assertWriteEnabled();
    KoDbImpTable& t = *tableImp();
    // The transform scales evenly in all directions, as checked above, so the length of one
    // transformed unit vector is the scale. Moving and turning do not affect it.
    KoGeVector3d unit = KoGeVector3d::kXAxis;
    unit.transformBy(transform);
    const double s = unit.length();
    for (std::int32_t column = 0; column < t.columns(); ++column)
        (void)t.contentImp()->setColumnWidth(column, t.content()->columnWidth(column) * s, true);
    for (std::int32_t row = 0; row < t.rows(); ++row)
        (void)t.contentImp()->setRowHeight(row, t.content()->rowHeight(row) * s, true);

    // A mirror keeps the table reading left to right: it starts at the mirrored far corner, or runs up.
    const KoGePoint3d start = t.worldPosition();
    // The columns have been scaled already, so the width is divided by s to get the old one: a
    // table 100 wide scaled by 2 now answers 200, and 200 / 2 gives 100 again. A scale of 0 is
    // replaced by 1 to avoid dividing by zero.
    const KoGePoint3d end = start + t.mDirection * (t.tableWidth() / (s == 0.0 ? 1.0 : s));
    KoGeVector3d direction = t.mDirection;
    direction.transformBy(transform);
    KoGePoint3d position = start;
    position.transformBy(transform);
    bool reverseFlow = false;
    const KoGeVector3d x = KoGeVector3d::kXAxis;
    KoGeVector3d tx = x;
    tx.transformBy(transform);
    KoGeVector3d ty = KoGeVector3d::kYAxis;
    ty.transformBy(transform);
    KoGeVector3d tz = KoGeVector3d::kZAxis;
    tz.transformBy(transform);
    // The sign of this triple product tells whether the axes change their handedness. Mirroring x
    // gives (-1,0,0), (0,1,0) and (0,0,1), whose product is -1, while a turn or an even positive
    // scale keeps it positive.
    const bool mirrors = tx.crossProduct(ty).dotProduct(tz) < 0.0;
    if (mirrors) {
        KoGePoint3d p0 = start;
        KoGePoint3d p1 = end;
        p0.transformBy(transform);
        p1.transformBy(transform);
        // Decides which way the table is kept readable. Mirrored top to bottom, a table from x = 0
        // to 100 still runs to the right, so it keeps its start and its rows turn round. Mirrored
        // left to right, it would run from 0 to -100, so it starts at -100 and keeps its row flow.
        if ((p1 - p0).dotProduct(t.mDirection) >= 0.0) {
            direction = p1 - p0;
            position = p0;
            reverseFlow = true;
        } else {
            direction = p0 - p1;
            position = p1;
        }
    }
    // Each annotation scale has an insertion point of its own; a mirror moves each to its own mirrored corner.
    std::vector<std::pair<KoDbBlockPlacement*, KoGePoint3d>> corners;
    // The corners are taken in world coordinates while the placements and the normal are still the
    // old ones. Positions in the placements are relative to the plane of the normal, which changes
    // further down.
    if (mirrors) {
        const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(t.normal());
        corners.emplace_back(&t.defaultPlacement(), toWorld * t.defaultPlacement().positionInEcs);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(this);
        const KoDbContextDataSubManager* scales =
            pe ? pe->getContextDataSubManager(this, u"KODB_ANNOTATIONSCALES", false, false) : nullptr;
        for (int i = 0; scales && i < scales->numContexts(false); ++i)
            if (auto* data = KoDbBlkRefObjectContextData::cast(scales->getContextData(i, false)))
                corners.emplace_back(&data->changePlacement(), toWorld * data->placement().positionInEcs);
    }
    // The old width as a vector, kept because the block reference is about to be transformed and
    // the direction stored anew.
    const KoGeVector3d alongOld = t.mDirection * (t.tableWidth() / (s == 0.0 ? 1.0 : s));
    if (const Tarn::ErrorStatus status = KoDbBlockReference::transformBy(transform); status != Tarn::eOk)
        return status;
    if (mirrors) {
        // The block reference keeps a plain placement: the table's own corner and a normal facing the viewer.
        KoGeVector3d n = t.normal();
        n.transformBy(transform);
        // The normal is stored before toPlane is built from it below, since the positions written
        // back must be in the new plane. A normal that comes out with no length is replaced by the
        // one the table has.
        t.storeNormal(n.isZeroLength() ? t.normal() : n.normal());
        t.storeWorldPosition(position);
        const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(t.normal());
        for (const auto& [placement, corner] : corners) {
            // With the flow reversed a placement keeps its own corner. Otherwise the opposite end
            // of the old first edge becomes the start: a corner at x = 0 of a table 100 wide moves
            // to 100, which a mirror about x = 0 takes to -100.
            KoGePoint3d moved = reverseFlow ? corner : corner + alongOld;
            moved.transformBy(transform);
            placement->positionInEcs = toPlane * moved;
        }
        if (reverseFlow)
            (void)t.content()->setFlowDirection(t.flowsUp() ? KoDb::kTtoB : KoDb::kBtoT);
    }
    (void)t.storeDirection(direction.isZeroLength() ? t.mDirection : direction.normal());
    // A plain move, turn or mirror has a scale of 1 up to rounding and must not multiply margins
    // and text heights by a number slightly off 1.
    if (std::fabs(s - 1.0) > kScaleTolerance && s != 0.0)
        scaleSizes(t, s);
    t.markAllCellsChanged();
    t.markChanged();
    return Tarn::eOk;
}

// Works on a clone and leaves this table as it is. Unlike transformBy it does not refuse uneven
// scaling: widths follow the scale along the rows and heights the scale across them. On success
// the copy belongs to the caller, and a failed clone leaves the pointer null.
Tarn::ErrorStatus KoDbTable::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    copy = nullptr;
    auto* table = KoDbTable::cast(clone());
    if (!table)
        return Tarn::eOutOfMemory;
    KoDbImpTable& t = *table->tableImp();
    KoGeVector3d x = t.mDirection.normal();
    KoGeVector3d n = t.normal();
    // Taken from the direction and the normal before either is transformed. Just its length is
    // used afterwards, so it does not matter whether it points up or down the table.
    KoGeVector3d y = x.crossProduct(n).normal();
    x.transformBy(transform);
    n.transformBy(transform);
    y.transformBy(transform);
    // For a table along the x axis, a transform that doubles x and triples y gives sx = 2 and sy =
    // 3, so a column of 10 becomes 20 and a row of 5 becomes 15.
    const double sx = x.length();
    const double sy = y.length();
    KoGePoint3d position = t.worldPosition();
    position.transformBy(transform);
    if (!n.isZeroLength())
        t.storeNormal(n.normal());
    if (!x.isZeroLength())
        t.mDirection = x.normal();
    t.storeWorldPosition(position);
    for (std::int32_t column = 0; column < t.columns(); ++column)
        (void)t.contentImp()->setColumnWidth(column, t.content()->columnWidth(column) * sx, true);
    for (std::int32_t row = 0; row < t.rows(); ++row)
        (void)t.contentImp()->setRowHeight(row, t.content()->rowHeight(row) * sy, true);
    // Text heights and block scales have a single factor, so they take the one across the rows,
    // which the row heights follow too.
    if (std::fabs(sy - 1.0) > kScaleTolerance && sy != 0.0) {
        constexpr KoDb::RowType kTypes[3] = {KoDb::kDataRow, KoDb::kHeaderRow, KoDb::kTitleRow};
        for (const KoDb::RowType type : kTypes)
            if (!t.rowsOfType(type, true).empty())
                (void)table->setTextHeight(table->textHeight(type) * sy, type);
        for (std::int32_t row = 0; row < t.rows(); ++row)
            for (std::int32_t column = 0; column < t.columns(); ++column)
                if (t.isBlockCell(row, column))
                    (void)t.content()->setScale(row, column, 0, t.content()->scale(row, column, 0) * sy);
    }
    t.markAllCellsChanged();
    t.markChanged();
    copy = table;
    return Tarn::eOk;
}

// Explode: the entities of the block, or what generation built in memory, with the table's look where they take
// it by block.
Tarn::ErrorStatus KoDbTable::explode(KoArray<KoDbEntity*>& pieces) const
{
    assertReadEnabled();
    const KoDbImpTable& t = *tableImp();
    KoArray<KoDbEntity*> parts;
    Tarn::ErrorStatus status = Tarn::eOk;
    // A part that a list has no room for makes the explode answer eOutOfMemory; the parts after it are deleted.
    bool room = true;
    if (t.blockId().isValid()) {
        status = KoDbBlockReference::explode(parts);
    } else {
        // The pool hands out its entries through a non-const object. The held entities themselves
        // are just cloned here, so the table keeps its own.
        KoDbImpTable& pool = const_cast<KoDbImpTable&>(t);
        for (const std::uint32_t kind : {KoTableEntityPool::kSolid, KoTableEntityPool::kMText,
                                         KoTableEntityPool::kReference, KoTableEntityPool::kLine}) {
            std::vector<KoTableEntityPool::Entry>& entries = pool.pool.entries(kind);
            // Entries past the used count are not part of the current drawing of the table and are
            // left out. The second bound keeps the index inside the vector.
            for (std::int32_t i = 0; room && i < pool.pool.used(kind) && static_cast<std::size_t>(i) < entries.size();
                 ++i)
                if (const KoDbEntity* held = entries[static_cast<std::size_t>(i)].held.get())
                    if (KoDbEntity* copy = KoDbEntity::cast(held->clone())) {
                        // An annotative table's pieces stand as the table shows at its current scale.
                        if (const double s = t.displayScale(); s != 0.0 && s != 1.0)
                            (void)copy->transformBy(KoGeMatrix3d::scaling(1.0 / s, t.tablePosition()));
                        room = kodb::appendPiece(parts, copy);
                    }
        }
    }
    // From here each part either goes on to the caller's list or is deleted. If room was already
    // lost while the parts were gathered, this loop deletes what was gathered.
    for (int i = 0; i < parts.length(); ++i) {
        KoDbEntity* part = parts.at(i);
        if (!room) {
            delete part;
            continue;
        }
        if (database()) {
            (void)part->setLayer(layerId(), true, true);
            (void)part->setMaterial(materialId(), true);
            if (database() && part->linetypeId() == database()->byBlockLinetype())
                (void)part->setLinetype(linetypeId(), true);
        }
        // Layer and material are set on the parts without a test, but colour, linetype and
        // lineweight only where a part takes them by block, since outside the block there is no
        // reference left to supply them.
        if (part->color().isByBlock())
            (void)part->setColor(color(), true);
        if (part->lineWeight() == KoDb::kLnWtByBlock)
            (void)part->setLineWeight(lineWeight(), true);
        if (KoDbMText* text = KoDbMText::cast(part))
            (void)text->setUseWordBreak(true);
        room = kodb::appendPiece(pieces, part);
    }
    // Running out of room outranks the status of the block reference's own explode.
    return room ? status : Tarn::eOutOfMemory;
}

void KoDbTable::list() const
{
    KoDbEntity::list();
    const KoDbImpTable& t = *tableImp();
    double at[3] = {t.worldPosition().x, t.worldPosition().y, t.worldPosition().z};
    // Begins as the world point, so there are coordinates to print even if the conversion writes
    // none.
    double ucs[3] = {at[0], at[1], at[2]};
    cvwtu(at, ucs);
    const KoGeVector3d n = t.normal();
    const KoGeVector3d d = t.mDirection;
    (void)aprintf(kodb::messageText(kodb::msg::tableListInsertion), ucs[0], ucs[1], ucs[2]);
    (void)aprintf(kodb::messageText(kodb::msg::tableListNormal), n.x, n.y, n.z);
    (void)aprintf(kodb::messageText(kodb::msg::tableListDirection), d.x, d.y, d.z);
    (void)aprintf(kodb::messageText(kodb::msg::tableListColumns), static_cast<int>(t.columns()));
    (void)aprintf(kodb::messageText(kodb::msg::tableListRows), static_cast<int>(t.rows()));
    // A style's name is its key in the dictionary that owns it.
    KoDbObjectPointer<KoDbTableStyle> style(t.content()->tableStyleId(), KoDb::kForRead);
    if (style.status() == Tarn::eOk) {
        KoDbObjectPointer<KoDbDictionary> styles(style->ownerId(), KoDb::kForRead);
        KoString name;
        if (styles.status() == Tarn::eOk && styles->nameAt(style->objectId(), name) == Tarn::eOk)
            (void)aprintf(kodb::messageText(kodb::msg::tableListStyle), name.kwszPtr());
    }
    (void)aprintf(u"\n");
}

// Geometry.

Tarn::ErrorStatus KoDbTable::getGeomExtents(KoDbExtents& extents) const
{
    assertReadEnabled();
    const KoDbImpTable& t = *tableImp();
    extents = KoDbExtents();
    const double width = t.tableWidth();
    const KoGeVector3d down = t.rowAxis();
    // A table without fragments is measured as one fragment with the full table height. Three
    // fragments add twelve corners.
    const std::size_t count = std::max<std::size_t>(t.fragments.size(), 1);
    bool any = false;
    for (std::size_t k = 0; k < count; ++k) {
        const KoGePoint3d origin = t.fragmentOrigin(static_cast<std::int32_t>(k));
        const double height = t.fragments.empty() ? t.tableHeight() : t.fragmentHeight(static_cast<std::int32_t>(k));
        // Adding all four corners, and not two opposite ones, keeps the box right for a table that
        // is turned.
        for (const KoGePoint3d& corner : {origin, origin + t.mDirection * width, origin + down * height,
                                          origin + t.mDirection * width + down * height}) {
            extents.addPoint(corner);
            any = true;
        }
    }
    return any ? Tarn::eOk : Tarn::eNullExtents;
}

Tarn::ErrorStatus KoDbTable::getCellExtents(std::int32_t row, std::int32_t column, bool outerCell,
                                            KoGePoint3dArray& points) const
{
    assertReadEnabled();
    const KoDbImpTable& t = *tableImp();
    if (!t.isInTable(row, column))
        return Tarn::eInvalidInput;
    double width = 0.0;
    double height = 0.0;
    (void)t.cellSize(row, column, false, width, height);
    KoGePoint3d corner = t.cellCorner(row, column, -1);
    const KoGeVector3d across = t.mDirection;
    const KoGeVector3d down = t.downAxis();
    // The inner cell takes the left margin off both sides and the top margin off both top and
    // bottom. A cell 50 wide with a left margin of 2 starts 2 further in and is 46 wide.
    if (!outerCell) {
        const double h = t.content()->margin(row, column, KoDb::kCellMarginLeft);
        const double v = t.content()->margin(row, column, KoDb::kCellMarginTop);
        corner += across * h + down * v;
        width -= 2.0 * h;
        height -= 2.0 * v;
    }
    // Four corners or none: one left out would put the others in its place.
    kodb::WholeAppend corners(points);
    // The points come in rows, not around the outline: start, across, down, then across and down.
    // Someone drawing the outline has to swap the last two. toDisplay is applied to the finished
    // corners, so the sums above stay in unscaled units.
    corners.addAll({t.toDisplay(corner), t.toDisplay(corner + across * width), t.toDisplay(corner + down * height),
                    t.toDisplay(corner + across * width + down * height)});
    return corners.status();
}

KoGePoint3d KoDbTable::attachmentPoint(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    return kodbGetAttachmentPoint(this, KoCell{row, column}, content, -1);
}

// A missing table gives the origin. A cell outside the table or a content index without a layout
// gives the table's insertion point, so the caller cannot tell these from a real attachment point
// by the result alone.
KoGePoint3d kodbGetAttachmentPoint(const KoDbTable* table, const KoCell& cell, std::int32_t content,
                                   std::int32_t fragment)
{
    if (!table || !table->tableImp())
        return KoGePoint3d();
    KoDbImpTable& t = *table->tableImp();
    if (!t.isInTable(cell.row, cell.column))
        return t.toDisplay(t.worldPosition());
    const KoTableCellLayout& layout = t.cellLayout(cell.row, cell.column);
    if (content < 0 || static_cast<std::size_t>(content) >= layout.contents.size())
        return t.toDisplay(t.worldPosition());
    // The layout keeps the position as an offset from the cell's corner, which is why the fragment
    // enters through cellCorner alone. The sum is made before toDisplay scales it about the
    // insertion point.
    return t.toDisplay(t.cellCorner(cell.row, cell.column, fragment) +
                       layout.contents[static_cast<std::size_t>(content)].position);
}
