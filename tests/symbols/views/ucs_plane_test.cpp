// The UCS plane: its setters, orthographic planes, named planes and their refresh, and its filed forms.

#include <kodb/database/core/database.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/views/current_ucs.h>
#include <kodb/symbols/views/ucs_plane.h>
#include <kodb/symbols/views/ucs_table.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"

#include "support/test_host.h"

#include <kodb/database/core/globals.h>
#include <kodb/geometry/legacy/legacy_state.h>

#include <gtest/gtest.h>

TEST(UcsPlane, RefusedAxesLeaveThePlaneUnchanged)
{
    kodb::test::TestHost host;
    KoDbUcsPlane plane;
    ASSERT_EQ(plane.setUcs(KoGePoint3d(1, 2, 3), KoGeVector3d(0, 2, 0), KoGeVector3d(-3, 0, 0)), Tarn::eOk);
    EXPECT_EQ(plane.xAxis(), KoGeVector3d(0, 1, 0));
    EXPECT_EQ(plane.setXAxis(KoGeVector3d(0, 0, 0)), Tarn::eBadUCS);
    EXPECT_EQ(plane.setUcs(KoGePoint3d(), KoGeVector3d(1, 0, 0), KoGeVector3d(1, 0, 0)), Tarn::eBadUCS);
    EXPECT_EQ(plane.xAxis(), KoGeVector3d(0, 1, 0));
    EXPECT_EQ(plane.yAxis(), KoGeVector3d(-1, 0, 0));
    EXPECT_EQ(plane.origin(), KoGePoint3d(1, 2, 3));
}

namespace {

struct NamedPlanes : ::testing::Test
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId ucsId;

    void SetUp() override
    {
        host.setWorkingDatabase(&database);
        KoDbObjectPointer<KoDbUCSTable> table(KoDbUCSTable::tableIdIn(database), KoDb::kForWrite);
        auto* record = new KoDbUCSTableRecord;
        ASSERT_EQ(record->setName(u"Base"), Tarn::eOk);
        ASSERT_EQ(record->setOrigin(KoGePoint3d(10, 0, 0)), Tarn::eOk);
        ASSERT_EQ(record->setUcsBaseOrigin(KoGePoint3d(0, 5, 0), KoDb::kFrontView), Tarn::eOk);
        ASSERT_EQ(table->add(ucsId, record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }

    void moveRecord(const KoGePoint3d& origin)
    {
        KoDbObjectPointer<KoDbUCSTableRecord> record(ucsId, KoDb::kForWrite);
        ASSERT_EQ(record->setOrigin(origin), Tarn::eOk);
    }
};

} // namespace

TEST_F(NamedPlanes, MirrorTheirRecordUnlessLocked)
{
    KoDbUcsPlane plane;
    ASSERT_EQ(plane.setUcs(ucsId), Tarn::eOk);
    EXPECT_EQ(plane.origin(), KoGePoint3d(10, 0, 0));
    moveRecord(KoGePoint3d(20, 0, 0));
    EXPECT_EQ(plane.origin(), KoGePoint3d(20, 0, 0));

    plane.setLocked(true);
    moveRecord(KoGePoint3d(30, 0, 0));
    EXPECT_EQ(plane.origin(), KoGePoint3d(20, 0, 0));
    plane.setUnlocked();
    EXPECT_EQ(plane.origin(), KoGePoint3d(30, 0, 0));
    EXPECT_EQ(plane.getUcsId(), ucsId);
}

TEST_F(NamedPlanes, OrthographicPlanesFollowTheirBaseAndSpace)
{
    KoDbUcsPlane plane;
    ASSERT_EQ(plane.setOrthographic(false, KoDb::kFrontView, ucsId), Tarn::eOk);
    // The front view: X stays, Y becomes the base's Z; the origin gains the base origin of the view.
    EXPECT_EQ(plane.origin(), KoGePoint3d(10, 5, 0));
    EXPECT_EQ(plane.xAxis(), KoGeVector3d(1, 0, 0));
    EXPECT_EQ(plane.yAxis(), KoGeVector3d(0, 0, 1));
    KoDb::OrthographicView view = KoDb::kNonOrthoView;
    EXPECT_TRUE(plane.isOrthographic(false, view, ucsId));
    EXPECT_EQ(view, KoDb::kFrontView);
    EXPECT_FALSE(plane.isOrthographic(true, view, ucsId));

    KoDbUcsPlane sheet;
    ASSERT_EQ(sheet.setOrthographic(true, KoDb::kLeftView), Tarn::eOk);
    EXPECT_EQ(sheet.orthoView(), -KoDb::kLeftView);
    EXPECT_EQ(sheet.xAxis(), KoGeVector3d(0, -1, 0));
    EXPECT_TRUE(sheet.isOrthographic(true, view));
    EXPECT_FALSE(sheet.isOrthographic(false, view));

    // Moving the origin of a plane orthographic to the world base moves the header's base origin only.
    KoDbUcsPlane world;
    ASSERT_EQ(world.setOrthographic(false, KoDb::kTopView), Tarn::eOk);
    ASSERT_EQ(world.moveOrigin(KoGePoint3d(3, 4, 5), false), Tarn::eOk);
    EXPECT_EQ(database.worldUcsBaseOrigin(KoDb::kTopView), KoGePoint3d(3, 4, 5));
    EXPECT_EQ(database.worldUcsBaseOrigin(KoDb::kFrontView), KoGePoint3d());
}

TEST_F(NamedPlanes, FilesEveryFormAndReadsTheOldReferenceGroups)
{
    KoDbUcsPlane plane;
    ASSERT_EQ(plane.setUcs(ucsId), Tarn::eOk);
    plane.setElevation(2.5);
    KoDbMemoryZsfFiler filer(&database);
    ASSERT_EQ(plane.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(plane.zsfOutHeader(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbUcsPlane copy;
    ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(copy, plane);
    KoDbUcsPlane header;
    ASSERT_EQ(header.zsfInHeader(&filer), Tarn::eOk);
    EXPECT_EQ(header, plane);

    resbuf* chain = plane.decomposeForSave();
    ASSERT_NE(chain, nullptr);
    KoDbUcsPlane roundTrip;
    ASSERT_EQ(roundTrip.zsfInRoundTrip(chain), Tarn::eOk);
    EXPECT_EQ(roundTrip, plane);
    (void)koutRelRb(chain);

    // Early files of version 22 name the UCS under 340; every other file under 345.
    BagOutFiler out;
    ASSERT_EQ(plane.ztxOutFields(&out), Tarn::eOk);
    resbuf* groups = out.getResBufChain();
    const resbuf* reference = groups;
    while (reference && reference->restype != 345)
        reference = reference->rbnext;
    ASSERT_NE(reference, nullptr);
    BagInFiler current(nullptr, &database);
    KoDbUcsPlane read;
    EXPECT_EQ(read.ztxInFields(&current, *reference), Tarn::eOk);
    EXPECT_EQ(read.getUcsId(), ucsId);
    resbuf old = *reference;
    old.restype = 340;
    EXPECT_EQ(KoDbUcsPlane().ztxInFields(&current, old), Tarn::eInvalidZtxCode);
    BagInFiler early(nullptr, &database);
    early.setZsfVersion(KoDb::kZsf2000, static_cast<KoDb::MaintenanceReleaseVersion>(44));
    KoDbUcsPlane earlyRead;
    EXPECT_EQ(earlyRead.ztxInFields(&early, old), Tarn::eOk);
    EXPECT_EQ(earlyRead.getUcsId(), ucsId);
    EXPECT_EQ(KoDbUcsPlane().ztxInFields(&early, *reference), Tarn::eInvalidZtxCode);
    (void)koutRelRb(groups);
}

TEST_F(NamedPlanes, CurrentUcsHelpersReadTheHeader)
{
    ASSERT_EQ(database.setUcsxdir(KoGeVector3d(0, 1, 0)), Tarn::eOk);
    ASSERT_EQ(database.setUcsydir(KoGeVector3d(-1, 0, 0)), Tarn::eOk);
    ASSERT_EQ(database.setPucsorg(KoGePoint3d(9, 9, 9)), Tarn::eOk);
    EXPECT_EQ(ucsXDir(), KoGeVector3d(0, 1, 0));
    KoGeVector3d normal;
    ucsNormalVector(normal);
    EXPECT_EQ(normal, KoGeVector3d(0, 0, 1));

    // A segment along minus X of the UCS answers its Y axis; one along Y answers minus X.
    KoGeVector3d direction;
    perpendicularInUcs(KoGePoint3d(0, 5, 0), KoGePoint3d(0, 1, 0), normal, direction);
    EXPECT_EQ(direction, KoGeVector3d(-1, 0, 0));
    perpendicularInUcs(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 0, 0), normal, direction);
    EXPECT_EQ(direction, KoGeVector3d(0, -1, 0));
    perpendicularInUcs(KoGePoint3d(1, 1, 0), KoGePoint3d(1, 1, 0), normal, direction);
    EXPECT_EQ(direction, KoGeVector3d(0, 0, 0));

    // With TILEMODE on the model-space UCS counts, whatever paper space holds.
    KoGeMatrix3d matrix;
    ASSERT_TRUE(kodbUcsMatrix(matrix, &database));
    EXPECT_EQ(KoGePoint3d(1, 0, 0).transformBy(matrix), KoGePoint3d(0, 1, 0));
    // With TILEMODE off paper space counts while the drawing's globals have the paper-space viewport current.
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    ASSERT_TRUE(kodbUcsMatrix(matrix, &database));
    EXPECT_EQ(KoGePoint3d(1, 0, 0).transformBy(matrix), KoGePoint3d(0, 1, 0)) << "no current viewport";
    KoViewport window;
    window.number = 1;
    getGlobalsOf(&database)->SetCurrentViewport(&window);
    ASSERT_TRUE(kodbUcsMatrix(matrix, &database));
    EXPECT_EQ(KoGePoint3d(0, 0, 0).transformBy(matrix), KoGePoint3d(9, 9, 9));
    window.number = 2;
    ASSERT_TRUE(kodbUcsMatrix(matrix, &database));
    EXPECT_EQ(KoGePoint3d(1, 0, 0).transformBy(matrix), KoGePoint3d(0, 1, 0)) << "a model-space viewport";
    getGlobalsOf(&database)->SetCurrentViewport(nullptr);
}

// The directions of the current UCS are paper space's while the host's current viewport is the paper-space one.
TEST_F(NamedPlanes, CurrentUcsDirectionsFollowTheHostsCurrentViewport)
{
    ASSERT_EQ(database.setUcsxdir(KoGeVector3d(0, 1, 0)), Tarn::eOk);
    ASSERT_EQ(database.setPucsxdir(KoGeVector3d(0, 0, 1)), Tarn::eOk);
    ASSERT_EQ(database.setPucsydir(KoGeVector3d(1, 0, 0)), Tarn::eOk);
    TarnInternalServices services;
    host.setInternalServices(&services);
    KoViewport window;
    KoDbGlobals* globals = kodbCurrentGlobals(&host);
    globals->SetCurrentViewport(&window);
    const struct
    {
        std::int16_t number;
        KoGeVector3d x;
    } cases[] = {{1, KoGeVector3d(0, 0, 1)}, {2, KoGeVector3d(0, 1, 0)}};
    for (const auto& each : cases) {
        window.number = each.number;
        EXPECT_EQ(ucsXDir(), each.x) << each.number;
    }
    window.number = 1;
    EXPECT_EQ(ucsYDir(), KoGeVector3d(1, 0, 0));
    globals->SetCurrentViewport(nullptr);
    EXPECT_EQ(ucsXDir(), KoGeVector3d(0, 1, 0)) << "no current viewport: model space";
    host.setInternalServices(nullptr);
}

// A new coordinate system from a normal alone becomes the current one of the drawing's globals: its Z axis is
// the normal and its origin the world origin, whatever point is given.
TEST_F(NamedPlanes, ANewCoordinateSystemFromANormalStartsAtTheOrigin)
{
    const KoGeVector3d normal = KoGeVector3d(1, 1, 1).normal();
    setNewCoordinateSystem(normal, KoGePoint3d(5, 6, 7), &database);
    const kodb::LegacyUcsPlane& current = getGlobalsOf(&database)->legacyState().ucs;
    const KoGeVector3d x(current.xAxis[0], current.xAxis[1], current.xAxis[2]);
    const KoGeVector3d y(current.yAxis[0], current.yAxis[1], current.yAxis[2]);
    EXPECT_TRUE(KoGePoint3d(current.origin[0], current.origin[1], current.origin[2]).isEqualTo(KoGePoint3d()));
    EXPECT_TRUE(x.crossProduct(y).normal().isEqualTo(normal));
    EXPECT_NEAR(x.dotProduct(normal), 0.0, 1e-12);
}

TEST(UcsPlane, LegacyFieldDescriptorsPointIntoThePlane)
{
    KoDbUcsPlane plane;
    ASSERT_EQ(plane.setOrigin(KoGePoint3d(1, 2, 3)), Tarn::eOk);
    KoDbUcsPlane::FieldDescriptor* fields = plane.getStructStDescUCSRec(true);
    int count = 0;
    while (fields[count].address)
        ++count;
    EXPECT_EQ(count, 6);
    EXPECT_EQ(fields[0].group, 10);
    EXPECT_EQ(static_cast<double*>(fields[0].address)[1], 2.0);
    EXPECT_EQ(*static_cast<double*>(fields[1].address), 3.0);
    delete[] fields;
    fields = plane.getStructStDesc();
    EXPECT_EQ(fields[9].group, 146);
    EXPECT_EQ(fields[10].address, nullptr);
    delete[] fields;
}

// A legacy entity record hands its coordinate system to a plane, from the copy it carries or from its slots.
TEST_F(NamedPlanes, TakeTheLegacyRecordsPlaneOrItsSlots)
{
    const auto setSlots = [](erstruc& record, const KoGePoint3d& origin, const KoGeVector3d& x, const KoGeVector3d& y) {
        const double values[9] = {origin.x, origin.y, origin.z, x.x, x.y, x.z, y.x, y.y, y.z};
        for (int i = 0; i < 9; ++i)
            *record.er3dPoint(i) = values[i];
    };

    erstruc tilted;
    setSlots(tilted, KoGePoint3d(1, 2, 3), KoGeVector3d(0, 1, 0), KoGeVector3d(-1, 0, 0));
    tilted.elevation = 4.5;
    KoDbUcsPlane plane;
    plane.setLocked(false);
    plane.fromE(&tilted);
    EXPECT_FALSE(plane.isLocked());
    EXPECT_EQ(plane.origin(), KoGePoint3d(1, 2, 3));
    EXPECT_EQ(plane.xAxis(), KoGeVector3d(0, 1, 0));
    EXPECT_EQ(plane.yAxis(), KoGeVector3d(-1, 0, 0));
    EXPECT_DOUBLE_EQ(plane.elevation(), 4.5);

    // The orthographic view is not the record's to change.
    KoDbUcsPlane orthographic;
    orthographic.setOrthoView(KoDb::kFrontView);
    orthographic.fromE(&tilted);
    EXPECT_EQ(orthographic.orthoView(), KoDb::kFrontView);

    // The record's object id is the named UCS the plane then mirrors.
    tilted.objectId = ucsId;
    plane.fromE(&tilted);
    EXPECT_EQ(plane.getUcsId(), ucsId);
    EXPECT_EQ(plane.origin(), KoGePoint3d(10, 0, 0));

    // An axis of no length gives the world axes and keeps the origin.
    erstruc empty;
    setSlots(empty, KoGePoint3d(7, 8, 9), KoGeVector3d(0, 0, 0), KoGeVector3d(0, 1, 0));
    KoDbUcsPlane fromEmpty;
    fromEmpty.fromE(&empty);
    EXPECT_EQ(fromEmpty.origin(), KoGePoint3d(7, 8, 9));
    EXPECT_EQ(fromEmpty.xAxis(), KoGeVector3d::kXAxis);
    EXPECT_EQ(fromEmpty.yAxis(), KoGeVector3d::kYAxis);

    // A plane given to a record comes back whole, whatever its slots say, and a second one replaces the first.
    KoDbUcsPlane given;
    ASSERT_EQ(given.setUcs(KoGePoint3d(5, 0, 0), KoGeVector3d(0, 0, 1), KoGeVector3d(1, 0, 0)), Tarn::eOk);
    given.setElevation(2.0);
    fromEmpty.toE(&empty);
    given.toE(&empty);
    ASSERT_NE(empty.ucsPlane, nullptr);
    KoDbUcsPlane back;
    back.fromE(&empty);
    EXPECT_EQ(back, given);
}
