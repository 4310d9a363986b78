// Point references on the geometry they snap to: which end of an arc a polyline runs, what a block reference, a
// ray or a text answers, how a mirror swaps the ends, which lists of geometry count as erased, and how a reference
// inside an external reference finds its objects again by their handles.

#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/text/entities/text.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

namespace {

class PointRefTest : public ::testing::Test
{
protected:
    KoDbObjectId add(KoDbEntity* entity) { return kodb::test::appendToBlock(database.imp()->modelSpaceId(), entity); }

    static KoDbFullSubentPath whole(KoDbObjectId id) { return KoDbFullSubentPath(id, KoDb::kSubentNone, 0); }

    static Tarn::ErrorStatus eval(KoDbPointRef::OsnapType type, const KoDbFullSubentPath& path, KoGePoint3d& point)
    {
        KoDbOsnapPointRef ref(type, &path, nullptr, nullptr);
        return ref.evalPoint(point);
    }

    // A block holding one line, placed once; external when asked.
    KoDbObjectId placeBlock(const char16_t* name, bool external, KoDbObjectId& inside)
    {
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* record = new KoDbBlockTableRecord();
        EXPECT_EQ(record->setName(name), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, record), Tarn::eOk);
        (void)table->close();
        if (external)
            static_cast<KoDbImpBlockTableRecord*>(record->imp())->setXrefFlags(true, false);
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0));
        EXPECT_EQ(record->appendKoDbEntity(inside, line), Tarn::eOk);
        (void)line->close();
        (void)record->close();
        return add(new KoDbBlockReference(KoGePoint3d(10, 20, 0), id));
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// An arc segment of a polyline whose bulge is negative runs against the arc it is made of: its start in the
// polyline's direction is the arc's end. Both end snaps follow the polyline, for either sign.
TEST_F(PointRefTest, EndSnapsOnAPolylineArcFollowThePolylinesDirection)
{
    for (const double bulge : {1.0, -1.0}) {
        SCOPED_TRACE(bulge);
        auto* polyline = new KoDbPolyline;
        ASSERT_EQ(polyline->addVertexAt(0, KoGePoint2d(0, 0), bulge), Tarn::eOk);
        ASSERT_EQ(polyline->addVertexAt(1, KoGePoint2d(10, 0)), Tarn::eOk);
        const KoDbFullSubentPath segment(add(polyline), KoDb::kSubentEdge, 1);
        bool isNew = false;
        bool reversed = false;
        bool isArc = true;
        KoDbEntity* piece = KoDbPointRef::subentPtr(segment, isNew, reversed, isArc);
        ASSERT_NE(KoDbArc::cast(piece), nullptr);
        EXPECT_TRUE(isNew);
        EXPECT_FALSE(isArc); // the polyline itself is no arc
        EXPECT_EQ(reversed, bulge < 0.0);
        delete piece;

        KoGePoint3d start;
        KoGePoint3d end;
        ASSERT_EQ(eval(KoDbPointRef::kSnapStart, segment, start), Tarn::eOk);
        ASSERT_EQ(eval(KoDbPointRef::kSnapEnd, segment, end), Tarn::eOk);
        EXPECT_TRUE(start.isEqualTo(KoGePoint3d(0, 0, 0))) << start.x << ", " << start.y;
        EXPECT_TRUE(end.isEqualTo(KoGePoint3d(10, 0, 0))) << end.x << ", " << end.y;
    }
}

// What geometry of other kinds answers: a ray's end is its base point, a block reference has only its insertion
// point, a text's insertion point depends on its alignment, and type 12 has no evaluation.
TEST_F(PointRefTest, RaysBlockReferencesAndTextsAnswerTheirOwnPoints)
{
    auto* ray = new KoDbRay;
    ASSERT_EQ(ray->setBasePoint(KoGePoint3d(2, 3, 0)), Tarn::eOk);
    ASSERT_EQ(ray->setUnitDir(KoGeVector3d::kXAxis), Tarn::eOk);
    const KoDbObjectId rayId = add(ray);
    KoDbObjectId inside;
    const KoDbObjectId reference = placeBlock(u"Plain", false, inside);
    auto* left = new KoDbText(KoGePoint3d(1, 1, 0), u"A", KoDbObjectId(), 1.0, 0.0);
    const KoDbObjectId leftText = add(left);
    auto* centred = new KoDbText(KoGePoint3d(1, 1, 0), u"A", KoDbObjectId(), 1.0, 0.0);
    ASSERT_EQ(centred->setHorizontalMode(KoDb::kTextCenter), Tarn::eOk);
    ASSERT_EQ(centred->setAlignmentPoint(KoGePoint3d(5, 5, 0)), Tarn::eOk);
    const KoDbObjectId centredText = add(centred);
    const KoDbObjectId circle = add(new KoDbCircle(KoGePoint3d(3, 3, 0), KoGeVector3d::kZAxis, 1.0));

    const struct
    {
        KoDbPointRef::OsnapType type;
        KoDbObjectId entity;
        Tarn::ErrorStatus status;
        KoGePoint3d point;
    } cases[] = {
        {KoDbPointRef::kSnapEnd, rayId, Tarn::eOk, {2, 3, 0}},
        {KoDbPointRef::kSnapStart, rayId, Tarn::eOk, {2, 3, 0}},
        {KoDbPointRef::kSnapCenter, reference, Tarn::eInvalidInput, {}},
        {KoDbPointRef::kSnapEnd, reference, Tarn::eInvalidInput, {}},
        {KoDbPointRef::kSnapInsertion, reference, Tarn::eOk, {10, 20, 0}},
        {KoDbPointRef::kSnapInsertion, leftText, Tarn::eOk, {1, 1, 0}},
        {KoDbPointRef::kSnapInsertion, centredText, Tarn::eOk, {5, 5, 0}},
        {static_cast<KoDbPointRef::OsnapType>(12), circle, Tarn::eInvalidInput, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        KoGePoint3d point;
        ASSERT_EQ(eval(c.type, whole(c.entity), point), c.status);
        if (c.status == Tarn::eOk) {
            EXPECT_TRUE(point.isEqualTo(c.point)) << point.x << ", " << point.y;
        }
    }
}

// A mirrored arc runs the other way round, so its end snap becomes a start snap. The reference keeps the swap, so
// every later evaluation, and a copy, gives the same point.
TEST_F(PointRefTest, AMirroredArcSwapsItsEndsOnce)
{
    const KoDbObjectId arc = add(new KoDbArc(KoGePoint3d(0, 0, 0), 1.0, 0.0, std::numbers::pi / 2.0));
    const KoDbFullSubentPath path = whole(arc);
    KoDbOsnapPointRef ref(KoDbPointRef::kSnapEnd, &path, nullptr, nullptr);
    ref.updateDueToMirror(true);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        KoGePoint3d point;
        ASSERT_EQ(ref.evalPoint(point), Tarn::eOk);
        EXPECT_TRUE(point.isEqualTo(KoGePoint3d(1, 0, 0))) << point.x << ", " << point.y;
        EXPECT_EQ(ref.osnapType(), KoDbPointRef::kSnapStart);
    }
    // An association hands the mirror on to each of its references.
    KoDbDimAssoc assoc;
    ASSERT_EQ(assoc.setPointRef(0, new KoDbOsnapPointRef(KoDbPointRef::kSnapEnd, &path, nullptr, nullptr)), Tarn::eOk);
    assoc.updateDueToMirror(true);
    EXPECT_TRUE(KoDbOsnapPointRef::cast(assoc.pointRef(0))->isMirrored());
    EXPECT_EQ(assoc.updateXrefSubentPath(), Tarn::eOk);
}

// Two separate lines meet where they would if extended: their apparent crossing lies beyond their ends.
TEST_F(PointRefTest, SeparateLinesCrossBeyondTheirEnds)
{
    const KoDbFullSubentPath first = whole(add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0))));
    const KoDbFullSubentPath second = whole(add(new KoDbLine(KoGePoint3d(5, 1, 0), KoGePoint3d(5, 3, 0))));
    const KoGePoint3d pick(1, 0, 0);
    for (const auto type : {KoDbPointRef::kSnapIntersection, KoDbPointRef::kSnapApparentIntersection}) {
        KoDbOsnapPointRef ref(type, &first, &second, &pick);
        KoGePoint3d point;
        ASSERT_EQ(ref.evalPoint(point), Tarn::eOk);
        EXPECT_TRUE(point.isEqualTo(KoGePoint3d(5, 0, 0))) << point.x << ", " << point.y;
    }
}

// Which references count as having lost their geometry, and that a previous reference can be replaced but not
// taken away by null.
TEST_F(PointRefTest, TheGeometryListDecidesWhatIsErased)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0)));
    const KoDbObjectId other = add(new KoDbLine(KoGePoint3d(2, -1, 0), KoGePoint3d(2, 1, 0)));
    const KoDbFullSubentPath path = whole(line);
    const KoDbFullSubentPath second = whole(other);

    KoDbOsnapPointRef plain(KoGePoint3d(1, 2, 3));
    KoGePoint3d point;
    ASSERT_EQ(plain.evalPoint(point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(1, 2, 3)));
    EXPECT_TRUE(plain.isGeomErased()); // it names no geometry at all

    KoDbOsnapPointRef crossing(KoDbPointRef::kSnapIntersection, &path, nullptr, nullptr);
    EXPECT_TRUE(crossing.isGeomErased()); // one curve of two
    ASSERT_EQ(crossing.setIntIdPath(second), Tarn::eOk);
    EXPECT_FALSE(crossing.isGeomErased());
    KoArray<KoDbFullSubentPath> paths;
    ASSERT_EQ(crossing.getEntities(paths, false), Tarn::eOk);
    EXPECT_EQ(paths.length(), 2);

    KoDbOsnapPointRef end(KoDbPointRef::kSnapEnd, &path, nullptr, nullptr, new KoDbOsnapPointRef(KoGePoint3d(1, 1, 0)));
    EXPECT_EQ(end.setLastPointRef(nullptr), Tarn::eInvalidInput);
    EXPECT_NE(end.lastPointRef(), nullptr);
    {
        KoDbEntity* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, line, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(opened->erase(), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    EXPECT_TRUE(end.isGeomErased());
}

// A nearest point on a line is kept as a share of its length, and the start and the middle of other snaps take
// no pick: a mid snap of a line answers its middle wherever the reference was picked.
TEST_F(PointRefTest, ANearestPointOnALineKeepsItsShareOfTheLength)
{
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(8, 0, 0)));
    const KoDbFullSubentPath path = whole(line);
    const KoGePoint3d pick(2, 0, 0);
    KoDbOsnapPointRef nearest(KoDbPointRef::kSnapNearest, &path, nullptr, &pick);
    EXPECT_DOUBLE_EQ(nearest.nearPointParam(), 0.25);
    {
        KoDbLine* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, line, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(opened->setEndPoint(KoGePoint3d(16, 0, 0)), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    KoGePoint3d point;
    ASSERT_EQ(nearest.evalPoint(point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(4, 0, 0)));
    // A share too small to tell from nothing is taken for the start, and kept so.
    ASSERT_EQ(nearest.setNearPointParam(1e-9), Tarn::eOk);
    ASSERT_EQ(nearest.evalPoint(point), Tarn::eOk);
    EXPECT_EQ(nearest.nearPointParam(), 0.0);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(0, 0, 0)));

    KoDbOsnapPointRef mid(KoDbPointRef::kSnapMid, &path, nullptr, &pick);
    ASSERT_EQ(mid.evalPoint(point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(8, 0, 0))) << point.x;
}

// A reference to an object inside an external reference stores the handles of the objects below the reference;
// a file carries the path only to the reference, and the handles find the objects again. When one is gone, the
// path is emptied and the geometry counts as erased.
TEST_F(PointRefTest, AReferenceInsideAnExternalReferenceIsFoundAgainByHandle)
{
    KoDbObjectId inside;
    const KoDbObjectId xref = placeBlock(u"Ext", true, inside);
    KoDbObjectId ownInside;
    const KoDbObjectId own = placeBlock(u"Own", false, ownInside);
    KoArray<KoDbObjectId> ids;
    ids.append(xref);
    ids.append(inside);
    const KoDbFullSubentPath path(ids, KoDbSubentId());
    KoDbOsnapPointRef ref(KoDbPointRef::kSnapEnd, &path, nullptr, nullptr);
    KoArray<KoDbObjectId> outer;
    KoArray<KoDbObjectId> inner;
    ASSERT_TRUE(ref.isXrefObj(outer, inner));
    EXPECT_EQ(outer.length(), 1);
    EXPECT_EQ(inner.length(), 1);
    KoArray<KoDbHandle> handles;
    ref.getXrefHandles(handles);
    ASSERT_EQ(handles.length(), 1);
    EXPECT_EQ(handles[0], inside.handle());
    KoGePoint3d point;
    ASSERT_EQ(ref.evalPoint(point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(14, 20, 0)));

    // A file holds the path up to the reference and the handles below it; read back, the handles find the rest.
    KoDbMemoryZsfFiler filer(&database);
    ASSERT_EQ(KoDbPointRef::zsfOutFields(&filer, &database, &ref), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbPointRef* read = nullptr;
    ASSERT_EQ(KoDbPointRef::zsfInFields(&filer, &database, read), Tarn::eOk);
    const std::unique_ptr<KoDbPointRef> owned(read);
    auto* back = KoDbOsnapPointRef::cast(read);
    ASSERT_NE(back, nullptr);
    KoDbFullSubentPath found;
    back->getIdPath(found);
    EXPECT_EQ(found.objectIds().length(), 1);
    back->getXrefHandles(handles);
    ASSERT_EQ(handles.length(), 1);
    ASSERT_EQ(back->updateXrefSubentPath(), Tarn::eOk);
    back->getIdPath(found);
    ASSERT_EQ(found.objectIds().length(), 2);
    EXPECT_EQ(found.objectIds()[1], inside);
    ASSERT_EQ(back->evalPoint(point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(14, 20, 0)));

    // Cut back to the reference, the path grows again from the handles.
    ASSERT_EQ(ref.setIdPath(KoDbFullSubentPath(outer, KoDbSubentId())), Tarn::eOk);
    ASSERT_EQ(ref.updateXrefSubentPath(), Tarn::eOk);
    ref.getIdPath(found);
    ASSERT_EQ(found.objectIds().length(), 2);
    EXPECT_EQ(found.objectIds()[1], inside);
    EXPECT_FALSE(ref.isGeomErased());

    KoArray<KoDbHandle> gone;
    gone.append(KoDbHandle(0xFFFFFu));
    ASSERT_EQ(ref.setXrefHandles(gone), Tarn::eOk);
    ASSERT_EQ(ref.updateXrefSubentPath(), Tarn::eOk);
    ref.getIdPath(found);
    EXPECT_TRUE(found.objectIds().isEmpty());
    EXPECT_TRUE(ref.isGeomErased());

    // A block of the drawing's own is no external reference: no handles.
    KoArray<KoDbObjectId> ownIds;
    ownIds.append(own);
    ownIds.append(ownInside);
    const KoDbFullSubentPath ownPath(ownIds, KoDbSubentId());
    KoDbOsnapPointRef local(KoDbPointRef::kSnapEnd, &ownPath, nullptr, nullptr);
    EXPECT_FALSE(local.isXrefObj(outer, inner));
    local.getXrefHandles(handles);
    EXPECT_TRUE(handles.isEmpty());
}

} // namespace

namespace {

// A reference without geometry keeps the point it was given; an end snap picked near the start stands for the
// start and follows it when the line is turned round.
TEST_F(PointRefTest, APlainPointAndAPickedEndKeepTheirMeaning)
{
    const KoDbFullSubentPath none;
    const KoGePoint3d given(3, 4, 5);
    KoDbOsnapPointRef plain(KoDbPointRef::kSnapNone, &none, nullptr, &given);
    KoGePoint3d point;
    ASSERT_EQ(plain.evalPoint(point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(given));
    KoDbOsnapPointRef end(KoDbPointRef::kSnapEnd, &none, nullptr, nullptr);
    EXPECT_EQ(end.evalPoint(point), Tarn::eInvalidInput);

    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbFullSubentPath path = whole(line);
    const KoGePoint3d nearStart(1, 0, 0);
    KoDbOsnapPointRef picked(KoDbPointRef::kSnapEnd, &path, nullptr, &nearStart);
    EXPECT_EQ(picked.osnapType(), KoDbPointRef::kSnapStart);
    {
        KoDbObjectPointer<KoDbLine> opened(line, KoDb::kForWrite);
        ASSERT_EQ(opened.status(), Tarn::eOk);
        ASSERT_EQ(opened->setStartPoint(KoGePoint3d(20, 0, 0)), Tarn::eOk);
        ASSERT_EQ(opened->setEndPoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
    }
    ASSERT_EQ(picked.evalPoint(point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(20, 0, 0)));
}

} // namespace
