/*
 * Damages polylines and meshes on purpose and checks what their audit reports and repairs, with
 * one test of the area and length a listing leaves behind. An entity goes into model space through
 * added(), stays open for write while the test spoils it, is run through audited() and is closed
 * by the test. The fullest sequence audits without fixing, then with fixing, then once more, and
 * expects eLeftErrorsUnfixed, eFixedAllErrors and eOk in that order. PASS1 is used for the
 * entity's own flags and sizes, PASS2 for its fit and the objects in its list. The host is
 * declared before the drawing, so it outlives it.
 */
#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/meshes/polyface_mesh.h>
#include <kodb/entities/meshes/polygon_mesh.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/classes/rx_class.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/complex_header.h"
#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "entities/meshes/polygon_mesh_imp.h"
#include "entities/polylines/old_style/polyline2d_imp.h"
#include "entities/polylines/old_style/polyline3d_imp.h"
#include "support/report_host.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An entity in the model space of a drawing, open for write.
template <typename Entity>
Entity* added(KoDbDatabase& drawing, Entity* entity)
{
    // Only the space is closed again; the entity is handed back still open, so each caller has to
    // close it. The checks are EXPECT and not ASSERT because ASSERT returns without a value, which
    // a function that returns a pointer can't do.
    KoDbObject* space = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(space, drawing.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, entity), Tarn::eOk);
    EXPECT_EQ(space->close(), Tarn::eOk);
    return entity;
}

// Each call builds its own KoDbAuditInfo, so nothing recorded in one audit carries over into the
// next one's status.
Tarn::ErrorStatus audited(KoDbEntity& entity, KoDbAuditInfo::AuditPass pass, bool fix)
{
    KoDbAuditInfo info;
    info.setFixErrors(fix);
    info.setAuditPass(pass);
    return entity.audit(&info);
}

TEST(PolylineAudit, FlagsThatNoKindHasAreCleared)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    auto* polyline = added(drawing, new KoDb2dPolyline);
    // The flags are written straight into the implementation object. 0x0109 is 0x0100 + 0x0008 +
    // 0x0001, and the repair below leaves 0x0001, so it has to drop the first two bits and keep
    // the last.
    polyline->poly2dImp()->flags = 0x0109;
    EXPECT_EQ(audited(*polyline, KoDbAuditInfo::PASS1, false), Tarn::eLeftErrorsUnfixed);
    // An audit that may not fix reports the error and leaves the value as it was.
    EXPECT_EQ(polyline->poly2dImp()->flags, 0x0109);
    EXPECT_EQ(audited(*polyline, KoDbAuditInfo::PASS1, true), Tarn::eFixedAllErrors);
    EXPECT_EQ(polyline->poly2dImp()->flags, 0x0001);
    // A second fixing run finds nothing more, so the repair leaves a state that the audit itself
    // accepts.
    EXPECT_EQ(audited(*polyline, KoDbAuditInfo::PASS1, true), Tarn::eOk);
    EXPECT_EQ(polyline->close(), Tarn::eOk);
}

// A sound quadratic fit is not reported; one that lost its fit vertices is made simple.
TEST(PolylineAudit, OnlyAFitWithoutItsVerticesIsReported)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoArray<KoGePoint3d> points;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 1), KoGePoint3d(4, 4, 2)})
        points.append(p);
    auto* sound = added(drawing, new KoDb3dPolyline(KoDb::k3dSimplePoly, points));
    // splineFit computes the fit and adds its vertices along with the new type, which makes this
    // the polyline that the audit must leave alone.
    ASSERT_EQ(sound->splineFit(KoDb::k3dQuadSplinePoly, 4), Tarn::eOk);
    EXPECT_EQ(audited(*sound, KoDbAuditInfo::PASS2, true), Tarn::eOk);
    EXPECT_EQ(sound->polyType(), KoDb::k3dQuadSplinePoly);
    auto* relabelled = added(drawing, new KoDb3dPolyline(KoDb::k3dSimplePoly, points));
    // setPolyType changes the type without a fit being made, so the polyline claims to be
    // quadratic while its list holds just the three plain points. The repair takes back the type;
    // it doesn't compute the missing fit.
    ASSERT_EQ(relabelled->setPolyType(KoDb::k3dQuadSplinePoly), Tarn::eOk);
    EXPECT_EQ(audited(*relabelled, KoDbAuditInfo::PASS2, true), Tarn::eFixedAllErrors);
    EXPECT_EQ(relabelled->polyType(), KoDb::k3dSimplePoly);
    EXPECT_EQ(sound->close(), Tarn::eOk);
    EXPECT_EQ(relabelled->close(), Tarn::eOk);
}

TEST(PolylineAudit, MeshFlagsAndSizesAreRepaired)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    auto* mesh = added(drawing, new KoDbPolygonMesh);
    // Two errors are planted for a single run. Of 0x4015 the bit 0x4000 is cleared and 0x15 stays,
    // and the size of -2 is raised to 1.
    mesh->meshImp()->flags = 0x4015;
    mesh->meshImp()->mSize = -2;
    EXPECT_EQ(audited(*mesh, KoDbAuditInfo::PASS1, true), Tarn::eFixedAllErrors);
    EXPECT_EQ(mesh->meshImp()->flags, 0x15);
    EXPECT_EQ(mesh->mSize(), 1);
    EXPECT_EQ(mesh->close(), Tarn::eOk);
}

} // namespace

namespace {

// The listing leaves the area and length it printed as the document's last ones; an open outline is closed for
// the area and not for the length.
TEST(PolylineListing, TheAreaAndLengthBecomeTheDocumentsLast)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    // Three sides of a 10 by 10 square, without the one from (0,10) back to (0,0). The area counts
    // as if that side were there, 10 * 10 = 100, while the length is that of the drawn sides, 3 *
    // 10 = 30.
    auto* open = added(drawing, new KoDb2dPolyline);
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 10, 0), KoGePoint3d(0, 10, 0)})
        ASSERT_EQ(open->appendVertex(new KoDb2dVertex(p)), Tarn::eOk);
    open->list();
    // The area prints in the drawing's units, the area conversion's mode word taken ahead of the value.
    EXPECT_NE(host.output().find(u"area 100"), std::u16string::npos) << kodb::test::narrow(host.output());
    // The globals belong to the drawing, so the same pointer shows the new values after each later
    // listing.
    KoDbGlobals* globals = drawing.imp()->handleTable().globals();
    ASSERT_NE(globals, nullptr);
    EXPECT_DOUBLE_EQ(globals->area(), 100.0);
    EXPECT_DOUBLE_EQ(globals->perimeter(), 30.0);
    // Closing adds the fourth side to the length, 30 + 10 = 40.
    ASSERT_EQ(open->makeClosed(), Tarn::eOk);
    open->list();
    EXPECT_DOUBLE_EQ(globals->perimeter(), 40.0);
    EXPECT_EQ(open->close(), Tarn::eOk);

    // This square stands in the plane x = 0. Its projection onto the XY plane has no area, so 100
    // can only come from measuring in the polyline's own plane.
    KoArray<KoGePoint3d> points;
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(0, 10, 0), KoGePoint3d(0, 10, 10), KoGePoint3d(0, 0, 10)})
        points.append(p);
    auto* square = added(drawing, new KoDb3dPolyline(KoDb::k3dSimplePoly, points, true));
    square->list();
    EXPECT_DOUBLE_EQ(globals->area(), 100.0);
    EXPECT_DOUBLE_EQ(globals->perimeter(), 40.0);
    EXPECT_EQ(square->close(), Tarn::eOk);
}

} // namespace

namespace {

// A face that names a vertex the mesh lacks is found by the audit and erased when fixing.
TEST(PolylineAudit, AFaceBeyondTheVerticesIsErased)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    auto* mesh = added(drawing, new KoDbPolyFaceMesh);
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 0)})
        ASSERT_EQ(mesh->appendVertex(new KoDbPolyFaceMeshVertex(p)), Tarn::eOk);
    // The face is appended while its numbers are still good, 1 to 3 for the three vertices. One of
    // them is changed to 9 only afterwards, so the bad number gets in through the face record and
    // not through appendFaceRecord.
    auto* face = new KoDbFaceRecord(1, 2, 3, 0);
    KoDbObjectId faceId;
    ASSERT_EQ(mesh->appendFaceRecord(faceId, face), Tarn::eOk);
    ASSERT_EQ(face->setVertexAt(2, 9), Tarn::eOk);
    ASSERT_EQ(face->close(), Tarn::eOk);
    EXPECT_EQ(audited(*mesh, KoDbAuditInfo::PASS2, false), Tarn::eLeftErrorsUnfixed);
    EXPECT_EQ(audited(*mesh, KoDbAuditInfo::PASS2, true), Tarn::eFixedAllErrors);
    // Eok here shows that the erased face no longer counts as an error, although the mesh still
    // has its three vertices and no face that uses them.
    EXPECT_EQ(audited(*mesh, KoDbAuditInfo::PASS2, true), Tarn::eOk);
    EXPECT_EQ(mesh->close(), Tarn::eOk);
}

} // namespace

namespace {

// Gives a polyline that is already in model space before its vertices are appended. It comes back
// open for write and the caller closes it; the number of points isn't checked, so a test can ask
// for too few.
KoDb2dPolyline* polylineThrough(KoDbDatabase& drawing, std::initializer_list<KoGePoint3d> points)
{
    auto* polyline = added(drawing, new KoDb2dPolyline);
    for (const KoGePoint3d& point : points)
        EXPECT_EQ(polyline->appendVertex(new KoDb2dVertex(point)), Tarn::eOk);
    return polyline;
}

} // namespace

// The end check of the second pass: a polyline needs two vertices, and a sequence end that was erased is made anew
// only when fixing.
TEST(PolylineAudit, TheSequenceEndAndTheVertexCountAreChecked)
{
    kodb::test::ReportHost host;
    KoDbDatabase drawing;
    auto* single = polylineThrough(drawing, {KoGePoint3d(0, 0, 0)});
    // Fixing is allowed here and still doesn't help: one vertex is below the minimum of two, and
    // the audit doesn't make up a second.
    EXPECT_EQ(audited(*single, KoDbAuditInfo::PASS2, true), Tarn::eUnrecoverableErrors);
    EXPECT_EQ(single->close(), Tarn::eOk);

    auto* polyline = polylineThrough(drawing, {KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0)});
    EXPECT_EQ(audited(*polyline, KoDbAuditInfo::PASS2, true), Tarn::eOk);
    KoDbSequenceEnd* end = nullptr;
    // The sequence end is opened just to learn its id. The id is copied before the close, because
    // it is needed later to tell the old end from its replacement.
    ASSERT_EQ(polyline->poly2dImp()->openSequenceEnd(end, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId erased = end->objectId();
    EXPECT_EQ(end->close(), Tarn::eOk);
    // A damaged drawing can hold it erased, which the caller may not do.
    erased.stub()->setErased(true);
    EXPECT_EQ(audited(*polyline, KoDbAuditInfo::PASS2, false), Tarn::eLeftErrorsUnfixed);
    EXPECT_TRUE(host.reported(u"Sequence End Null or invalid;"));
    EXPECT_TRUE(host.reported(u"Not fixed"));
    // The reports pile up in the host, so they are dropped here to make sure that the next match
    // comes from the fixing run.
    host.reports.clear();
    EXPECT_EQ(audited(*polyline, KoDbAuditInfo::PASS2, true), Tarn::eFixedAllErrors);
    EXPECT_TRUE(host.reported(u"Replaced"));
    const KoDbObjectId made = polyline->poly2dImp()->sequenceEndId();
    EXPECT_FALSE(made.isNull());
    // The repair makes a new object under a new id; the erased one isn't brought back.
    EXPECT_NE(made, erased);
    EXPECT_EQ(audited(*polyline, KoDbAuditInfo::PASS2, true), Tarn::eOk);
    EXPECT_EQ(polyline->close(), Tarn::eOk);
}

// A line in the list of a mesh or polyline is reported in the second pass and, when fixing, taken out.
TEST(PolylineAudit, AStrangerInAVertexListIsTakenOut)
{
    kodb::test::ReportHost host;
    KoDbDatabase drawing;
    // Plants a line in the owner's list, runs the three audits and closes the owner, so the owner
    // must come in open for write and must not be used afterwards. An ASSERT that fails in here
    // leaves the lambda only, and the trace names the class it was working on.
    const auto smuggledInto = [&](KoDbEntity* owner) {
        // The cast is unchecked: it holds because the four kinds passed below keep their parts in
        // a KoDbImpComplexHeader.
        KoDbImpComplexHeader& header = *static_cast<KoDbImpComplexHeader*>(owner->imp());
        SCOPED_TRACE(kodb::test::narrow(owner->isA()->name()));
        auto* line = added(drawing, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
        KoDbStub* stub = line->objectId().stub();
        EXPECT_EQ(line->close(), Tarn::eOk);
        {
            KoDbObject* space = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(space, drawing.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
            // The line went into model space to get an id and a stub. It has to leave that list
            // before it joins the owner's, or one stub would stand in two lists. The removal
            // doesn't erase it, as the check after the first audit confirms.
            EXPECT_EQ(KoDbBlockTableRecord::cast(space)->blockImp()->entities().remove(stub, false), Tarn::eOk);
            EXPECT_EQ(space->close(), Tarn::eOk);
        }
        ASSERT_EQ(header.subEntities().appendStubs(&stub, 1), Tarn::eOk);
        {
            KoDbObject* moved = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(moved, KoDbObjectId(stub), KoDb::kForWrite), Tarn::eOk);
            // With the owner id pointing at the new owner, the line differs from a proper part by
            // its class alone, which is the error the reports are searched for.
            EXPECT_EQ(moved->setOwnerId(owner->objectId()), Tarn::eOk);
            EXPECT_EQ(moved->close(), Tarn::eOk);
        }
        host.reports.clear();
        EXPECT_EQ(audited(*owner, KoDbAuditInfo::PASS2, false), Tarn::eLeftErrorsUnfixed);
        EXPECT_TRUE(host.reported(u"wrong subobject class"));
        EXPECT_FALSE(stub->isErased());
        EXPECT_EQ(audited(*owner, KoDbAuditInfo::PASS2, true), Tarn::eFixedAllErrors);
        // Taken out means erased as well, not just unlinked from the list.
        EXPECT_TRUE(stub->isErased());
        EXPECT_EQ(audited(*owner, KoDbAuditInfo::PASS2, true), Tarn::eOk);
        EXPECT_EQ(owner->close(), Tarn::eOk);
    };
    auto* mesh = added(drawing, new KoDbPolygonMesh);
    smuggledInto(mesh);
    auto* faces = added(drawing, new KoDbPolyFaceMesh);
    smuggledInto(faces);
    auto* flat = added(drawing, new KoDb2dPolyline);
    // Two vertices satisfy the minimum that the second pass asks for. With fewer, the fixing run
    // would end in eUnrecoverableErrors instead of eFixedAllErrors.
    for (const KoGePoint3d& point : {KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0)})
        EXPECT_EQ(flat->appendVertex(new KoDb2dVertex(point)), Tarn::eOk);
    smuggledInto(flat);
    KoArray<KoGePoint3d> points;
    points.append(KoGePoint3d(0, 0, 0));
    points.append(KoGePoint3d(1, 1, 1));
    auto* spatial = added(drawing, new KoDb3dPolyline(KoDb::k3dSimplePoly, points));
    smuggledInto(spatial);
}

// A vertex taken out of the list leaves a hole in its block of slots: the walk of the second pass goes past it
// and still finds the stranger that stands after it.
TEST(PolylineAudit, AHoleInTheVertexListDoesNotEndTheWalk)
{
    kodb::test::ReportHost host;
    KoDbDatabase drawing;
    auto* flat = added(drawing, new KoDb2dPolyline);
    std::vector<KoDb2dVertex*> vertices;
    for (const KoGePoint3d& point : {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(2, 0, 0)}) {
        vertices.push_back(new KoDb2dVertex(point));
        EXPECT_EQ(flat->appendVertex(vertices.back()), Tarn::eOk);
    }
    KoDbSpace& list = static_cast<KoDbImpComplexHeader*>(flat->imp())->subEntities();
    KoDbStub* middle = vertices[1]->objectId().stub();
    // The slot's address is taken while the stub still stands in it, since after the removal there
    // is nothing left to look it up by.
    void** middleSlot = kodb::space::slotOf(middle);
    ASSERT_NE(middleSlot, nullptr);
    ASSERT_EQ(list.remove(middle, false), Tarn::eOk);
    auto* line = added(drawing, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
    KoDbStub* stranger = line->objectId().stub();
    // The owner is set while the line is still open. Moving it between the lists afterwards works
    // on the stub alone and needs no open object.
    EXPECT_EQ(line->setOwnerId(flat->objectId()), Tarn::eOk);
    EXPECT_EQ(line->close(), Tarn::eOk);
    {
        KoDbObject* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, drawing.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(KoDbBlockTableRecord::cast(space)->blockImp()->entities().remove(stranger, false), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
    }
    ASSERT_EQ(list.appendStubs(&stranger, 1), Tarn::eOk);
    // The hole stands between the first vertex and the stranger.
    ASSERT_EQ(*middleSlot, nullptr);
    // Counted from the hole at 0, the first vertex stands at -1, the third at 1 and the stranger
    // at 2. The difference means something only because they all lie in one block of slots.
    EXPECT_EQ(kodb::space::slotOf(stranger) - middleSlot, 2);
    host.reports.clear();
    // A walk that took the null slot for the end of the list would stop two slots short of the
    // stranger and not report it. The two vertices that remain are enough for the vertex count.
    EXPECT_EQ(audited(*flat, KoDbAuditInfo::PASS2, false), Tarn::eLeftErrorsUnfixed);
    EXPECT_TRUE(host.reported(u"wrong subobject class"));
    // The hole itself is an ordinary state of the list and not an error.
    EXPECT_FALSE(host.reported(u"Null stub in space"));
    EXPECT_EQ(flat->close(), Tarn::eOk);
}
