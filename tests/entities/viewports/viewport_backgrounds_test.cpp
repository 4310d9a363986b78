// The backgrounds a viewport shows and leaves, the sun it owns, and the views and coordinate systems it takes by
// kind or name.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/symbols/views/ucs_table.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>

// A background of a drawable kind of its own choosing.
class Backdrop : public KoDbObject
{
    KORX_DECLARE_MEMBERS(Backdrop);

public:
    // The reported kind comes from a plain field, so one class can stand in for kinds 5 and 6 in
    // one test and for an odd kind 3 in another.
    std::int32_t drawableType() const override { return kind; }
    std::int32_t kind = 5;
};

// A sun, as the drawing would hold one.
class KoDbSun : public KoDbObject
{
    // The sun carries no data. What matters is its class, since setSun takes an object of this
    // class and turns a Backdrop away.
    KORX_DECLARE_MEMBERS(KoDbSun);
};

KORX_CONS_DEFINE_MEMBERS(Backdrop, KoDbObject)
KORX_CONS_DEFINE_MEMBERS(KoDbSun, KoDbObject)

namespace {

class ViewportBackgrounds : public testing::Test
{
protected:
    ViewportBackgrounds()
    {
        // The members host and database are already built when this body runs. Both classes must
        // be registered before the hierarchy is built, because that call links each registered
        // class to its parent.
        Backdrop::rxInit();
        KoDbSun::rxInit();
        korxBuildClassHierarchy();
    }
    // The class dictionary is shared by the whole process, so the entries are removed after each
    // test and the next fixture registers its classes afresh.
    ~ViewportBackgrounds() override
    {
        (void)korxSysClasses()->remove(u"KoDbSun");
        (void)korxSysClasses()->remove(u"Backdrop");
    }

    // A background of the kind in the drawing's background dictionary.
    KoDbObjectId addBackdrop(std::int32_t kind, const char16_t* name)
    {
        // The object belongs to this function until setAt files it in the dictionary. From then on
        // the database owns it, so it is closed and not deleted.
        auto* backdrop = new Backdrop;
        backdrop->kind = kind;
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        KoDbObjectId backgroundsId;
        // Only the first call in a test finds no dictionary and creates one. With three backdrops,
        // the second and third calls reuse what the first one filed.
        if (named->getAt(u"TARN_BACKGROUND", backgroundsId) != Tarn::eOk) {
            auto* backgrounds = new KoDbDictionary;
            EXPECT_EQ(named->setAt(u"TARN_BACKGROUND", backgrounds, backgroundsId), Tarn::eOk);
            // The new dictionary comes back from setAt still open, so it has to be closed before
            // the pointer below can open it again for writing.
            EXPECT_EQ(backgrounds->close(), Tarn::eOk);
        }
        KoDbObjectPointer<KoDbDictionary> backgrounds(backgroundsId, KoDb::kForWrite);
        KoDbObjectId id;
        EXPECT_EQ(backgrounds->setAt(name, backdrop, id), Tarn::eOk);
        EXPECT_EQ(backdrop->close(), Tarn::eOk);
        return id;
    }

    // Looks the object up by id and not by its key, and answers false when no background
    // dictionary has been created yet.
    bool inDictionary(KoDbObjectId id)
    {
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForRead);
        KoDbObjectId backgroundsId;
        if (named->getAt(u"TARN_BACKGROUND", backgroundsId) != Tarn::eOk)
            return false;
        KoDbObjectPointer<KoDbDictionary> backgrounds(backgroundsId, KoDb::kForRead);
        return backgrounds->has(id);
    }

    // A viewport of the model space, which keeps it out of the sheet's bookkeeping.
    KoDbObjectId addViewport()
    {
        // The table is only read to find the model space, while the block record is opened for
        // writing because appending an entity changes it.
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        KoDbObjectPointer<KoDbBlockTableRecord> block(table->modelSpaceId(), KoDb::kForWrite);
        auto* viewport = new KoDbViewport;
        KoDbObjectId id;
        EXPECT_EQ(block->appendKoDbEntity(id, viewport), Tarn::eOk);
        // The viewport is handed back closed, so each test can open it by id in the mode it needs.
        EXPECT_EQ(viewport->close(), Tarn::eOk);
        return id;
    }

    // The host is declared before the database, so it is built first and outlives it.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// The background a viewport leaves becomes the previous one of its kind; one that a later one of its kind
// replaces leaves the drawing's background dictionary but stays itself.
TEST_F(ViewportBackgrounds, ALeftBackgroundIsKeptAsThePreviousOneOfItsKind)
{
    // Two backgrounds share kind 5 and the third has kind 6, which lets the test tell a
    // replacement within one kind from a switch between kinds.
    const KoDbObjectId first = addBackdrop(5, u"first");
    const KoDbObjectId second = addBackdrop(5, u"second");
    const KoDbObjectId third = addBackdrop(6, u"third");
    KoDbObjectPointer<KoDbViewport> viewport(addViewport(), KoDb::kForWrite);
    ASSERT_EQ(viewport->setBackground(first), Tarn::eOk);
    // Nothing was shown before the first background, so there is no previous one to keep.
    EXPECT_TRUE(viewport->previousBackground(5).isNull());
    ASSERT_EQ(viewport->setBackground(second), Tarn::eOk);
    EXPECT_EQ(viewport->background(), second);
    EXPECT_EQ(viewport->previousBackground(5), first);
    // Asked without a kind, the viewport gives the same answer here as for kind 5, the kind it has
    // just left.
    EXPECT_EQ(viewport->previousBackground(), first);
    // Leaving second for a background of kind 6 still files second under kind 5. That pushes first
    // out of the slot and out of the dictionary, yet first is not erased and its id stays usable.
    ASSERT_EQ(viewport->setBackground(third), Tarn::eOk);
    EXPECT_EQ(viewport->previousBackground(5), second);
    EXPECT_FALSE(inDictionary(first));
    EXPECT_FALSE(first.isErased());
    EXPECT_TRUE(inDictionary(second));

    // With 0 passed as the kind, third ends up under 6, the kind the object itself reports. The
    // last argument is what previousBackgroundForcedSwitch reads back.
    ASSERT_EQ(viewport->setPreviousBackground(third, 0, true), Tarn::eOk);
    EXPECT_EQ(viewport->previousBackground(6), third);
    EXPECT_TRUE(viewport->previousBackgroundForcedSwitch());
    EXPECT_TRUE(inDictionary(third)); // the current one is never let go
    EXPECT_EQ(viewport->setPreviousBackground(KoDbObjectId::kNull, 0), Tarn::eNullObjectId);
    // Kind 9 is refused although the id is valid, and the lookup below shows that nothing was
    // stored under it.
    EXPECT_EQ(viewport->setPreviousBackground(first, 9), Tarn::eInvalidInput);
    EXPECT_TRUE(viewport->previousBackground(9).isNull());
}

// The audit drops a background that is no background object.
TEST_F(ViewportBackgrounds, TheAuditDropsABackgroundOfAnotherKind)
{
    const KoDbObjectId odd = addBackdrop(3, u"odd");
    const KoDbObjectId id = addViewport();
    {
        // The inner scope closes the viewport, so it can be opened for writing again for the
        // audit. Setting a background of kind 3 succeeds here; it is the audit that rejects it.
        KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
        ASSERT_EQ(viewport->setBackground(odd), Tarn::eOk);
    }
    KoDbAuditInfo info;
    info.setFixErrors(true);
    info.setAuditPass(KoDbAuditInfo::PASS2);
    KoDbObjectPointer<KoDbViewport> viewport(id, KoDb::kForWrite);
    (void)viewport->audit(&info);
    EXPECT_TRUE(viewport->background().isNull());
    // A lower bound is enough, as the audit may count other errors of the viewport too.
    EXPECT_GE(info.numErrors(), 1);
}

// A viewport owns its sun: one in no drawing joins the viewport's, an old one is erased when asked.
TEST_F(ViewportBackgrounds, AViewportOwnsTheSunItTakes)
{
    KoDbObjectPointer<KoDbViewport> viewport(addViewport(), KoDb::kForWrite);
    KoDbObjectId sunId;
    EXPECT_EQ(viewport->setSun(sunId, nullptr), Tarn::eNullObjectPointer);
    auto* backdrop = new Backdrop;
    EXPECT_EQ(viewport->setSun(sunId, backdrop), Tarn::eWrongObjectType);
    // A refused object is not taken over, so the caller still has to delete it.
    delete backdrop;

    auto* sun = new KoDbSun;
    ASSERT_EQ(viewport->setSun(sunId, sun), Tarn::eOk);
    EXPECT_FALSE(sunId.isNull());
    EXPECT_EQ(viewport->sunId(), sunId);
    // The sun is still open after setSun, which is why its owner can be read through the raw
    // pointer before the close.
    EXPECT_EQ(sun->ownerId(), viewport->objectId());
    ASSERT_EQ(sun->close(), Tarn::eOk);

    auto* next = new KoDbSun;
    KoDbObjectId nextId;
    // No further argument is given, and the old sun is erased all the same, as the last check
    // shows.
    ASSERT_EQ(viewport->setSun(nextId, next), Tarn::eOk);
    ASSERT_EQ(next->close(), Tarn::eOk);
    EXPECT_EQ(viewport->sunId(), nextId);
    EXPECT_TRUE(sunId.isErased());
}

// The six views by kind, the coordinate system by kind and by name, and how the viewport plots.
TEST_F(ViewportBackgrounds, ViewsAndCoordinateSystemsByKindAndName)
{
    // The six views are those of the working drawing's base coordinate system.
    host.setWorkingDatabase(&database);
    KoDbObjectPointer<KoDbViewport> viewport(addViewport(), KoDb::kForWrite);
    // Each direction points from the target towards the viewer, so the top view looks down from +Z
    // and the front view is seen from -Y.
    const struct
    {
        KoDb::OrthographicView view;
        KoGeVector3d direction;
    } rows[] = {
        {KoDb::kTopView, KoGeVector3d(0, 0, 1)},    {KoDb::kBottomView, KoGeVector3d(0, 0, -1)},
        {KoDb::kFrontView, KoGeVector3d(0, -1, 0)}, {KoDb::kBackView, KoGeVector3d(0, 1, 0)},
        {KoDb::kLeftView, KoGeVector3d(-1, 0, 0)},  {KoDb::kRightView, KoGeVector3d(1, 0, 0)},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(viewport->setViewDirection(row.view), Tarn::eOk) << row.view;
        EXPECT_TRUE(viewport->viewDirection().isEqualTo(row.direction)) << row.view;
        // Starting from the non-orthographic value means a match can only come from the call
        // writing the view.
        KoDb::OrthographicView seen = KoDb::kNonOrthoView;
        EXPECT_TRUE(viewport->isViewOrthographic(seen));
        EXPECT_EQ(seen, row.view);
    }
    ASSERT_EQ(viewport->setViewDirection(KoGeVector3d(1, 1, 1)), Tarn::eOk);
    // This time the start value is a real view, so the check also proves that the call resets it
    // when the direction (1, 1, 1) lies along no axis.
    KoDb::OrthographicView seen = KoDb::kTopView;
    EXPECT_FALSE(viewport->isViewOrthographic(seen));
    EXPECT_EQ(seen, KoDb::kNonOrthoView);

    ASSERT_EQ(viewport->setUcs(KoDb::kFrontView), Tarn::eOk);
    EXPECT_TRUE(viewport->isUcsOrthographic(seen));
    EXPECT_EQ(seen, KoDb::kFrontView);
    KoDbObjectId ucsId;
    {
        // The scope closes the table before the viewport is given the record's id. The name is set
        // before add, since the table files its records by name.
        KoDbObjectPointer<KoDbUCSTable> table(KoDbUCSTable::tableIdIn(database), KoDb::kForWrite);
        auto* record = new KoDbUCSTableRecord;
        ASSERT_EQ(record->setName(u"Tilted"), Tarn::eOk);
        ASSERT_EQ(record->setOrigin(KoGePoint3d(10, 0, 0)), Tarn::eOk);
        ASSERT_EQ(table->add(ucsId, record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    // The front coordinate system was chosen by kind and not from a table record, so there is no
    // record id to report.
    EXPECT_TRUE(viewport->ucsName().isNull());
    ASSERT_EQ(viewport->setUcs(ucsId), Tarn::eOk);
    EXPECT_EQ(viewport->ucsName(), ucsId);
    KoGePoint3d origin;
    KoGeVector3d xAxis;
    KoGeVector3d yAxis;
    ASSERT_EQ(viewport->getUcs(origin, xAxis, yAxis), Tarn::eOk);
    // The viewport reports the origin of the record it was given, here 10 along X.
    EXPECT_TRUE(origin.isEqualTo(KoGePoint3d(10, 0, 0)));

    // Rendered plots as raster, wireframe as vectors.
    ASSERT_EQ(viewport->setShadePlot(3), Tarn::eOk);
    EXPECT_TRUE(viewport->plotAsRaster());
    EXPECT_FALSE(viewport->plotWireframe());
    // Going from 3 to 1 on the same viewport turns both answers round, so neither sticks from the
    // earlier setting.
    ASSERT_EQ(viewport->setShadePlot(1), Tarn::eOk);
    EXPECT_FALSE(viewport->plotAsRaster());
    EXPECT_TRUE(viewport->plotWireframe());
    (void)viewport.close();
    // The database goes away with the fixture, so the host must stop pointing at it first. The
    // viewport is closed before that.
    host.setWorkingDatabase(nullptr);
}

// The old entity record carries the rectangle, the flags and the coordinate system across.
TEST_F(ViewportBackgrounds, TheOldEntityRecordCarriesTheRectangleAndTheCoordinateSystem)
{
    // Both viewports of this test live on the stack and belong to no drawing, so they are never
    // opened or closed.
    KoDbViewport source;
    ASSERT_EQ(source.setCenterPoint(KoGePoint3d(1, 2, 0)), Tarn::eOk);
    ASSERT_EQ(source.setWidth(4.0), Tarn::eOk);
    ASSERT_EQ(source.setHeight(3.0), Tarn::eOk);
    ASSERT_EQ(source.setUcsPerViewport(false), Tarn::eOk);
    // The axes are turned a quarter about Z: X becomes (0, 1, 0) and Y becomes (-1, 0, 0), which
    // keeps them perpendicular with Z still (0, 0, 1). An X axis left at its default would fail
    // the last check.
    ASSERT_EQ(source.setUcs(KoGePoint3d(5, 0, 0), KoGeVector3d(0, 1, 0), KoGeVector3d(-1, 0, 0)), Tarn::eOk);
    erstruc record;
    ASSERT_EQ(source.fillLegacyRecord(record), Tarn::eOk);
    EXPECT_EQ(record.kind(), 24);
    KoDbViewport read;
    ASSERT_EQ(read.setFromLegacyRecord(record), Tarn::eOk);
    EXPECT_TRUE(read.centerPoint().isEqualTo(KoGePoint3d(1, 2, 0)));
    // Exact comparison works because 4.0 and 3.0 have exact binary forms and are only carried
    // across.
    EXPECT_EQ(read.width(), 4.0);
    EXPECT_EQ(read.height(), 3.0);
    EXPECT_FALSE(read.isUcsSavedWithViewport());
    KoGePoint3d origin;
    KoGeVector3d xAxis;
    KoGeVector3d yAxis;
    ASSERT_EQ(read.getUcs(origin, xAxis, yAxis), Tarn::eOk);
    EXPECT_TRUE(origin.isEqualTo(KoGePoint3d(5, 0, 0)));
    EXPECT_TRUE(xAxis.isEqualTo(KoGeVector3d(0, 1, 0)));
}

} // namespace
