// What older formats cannot hold of views, viewports and UCS records, parked before such a save and taken back
// when such a file is read.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/tables/symbol_utilities.h>
#include <kodb/symbols/views/ucs_table.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/round_trip.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "symbols/dim_styles/chain_builder.h"
#include "symbols/views/side_records.h"
#include "symbols/views/test_sun.h"
#include "symbols/views/view_records_imp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Checks that view, viewport and UCS settings survive a save to a format that has no place for
// them, and the read that follows. Some tests drive one record through a memory filer, with
// decomposeForSave called before the record is written; others write a whole drawing into a
// temporary folder and read it into a second database. A further group puts round-trip sections in
// place by hand and runs the reading side on them, including damaged ones. This fixture supplies
// the single working database that the record-level tests share.
struct RoundTrips : ::testing::Test
{
    // Declared before the database so that it is destroyed after it: members go in reverse order,
    // and the database still has its host while it is torn down.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};

    void SetUp() override { host.setWorkingDatabase(&database); }

    // Saves a record as an older format would, then reads that save back into it.
    template <class Record>
    void saveAndRead(Record& record, KoDb::KoDbZsfVersion version)
    {
        // The answer must be null, meaning that no other object takes the record's place in the
        // save, so the record itself can be written below. The two out arguments are needed only
        // for the call.
        KoDbObjectId replaced;
        bool exchangeXData = false;
        EXPECT_EQ(record.decomposeForSave(version, replaced, exchangeXData), nullptr);
        KoDbMemoryZsfFiler filer(&database);
        // Set before anything is written. The same filer later serves the read, so both directions
        // run under one version.
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on to its own expectations with the record as it stands.
        ASSERT_EQ(record.zsfOutFields(&filer), Tarn::eOk);
        // Writing leaves the filer at the end of the data, so it goes back to the start before the
        // read.
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        ASSERT_EQ(record.zsfInFields(&filer), Tarn::eOk);
    }
};

} // namespace

TEST_F(RoundTrips, UcsRecordsKeepTheirBaseOriginsThroughRelease14)
{
    KoDbObjectId id;
    ASSERT_EQ(KoDbSymbolUtilities::servicesPtr106()->createUcsTableRecord(id, u"Base", &database), Tarn::eOk);
    KoDbObjectPointer<KoDbUCSTableRecord> record(id, KoDb::kForWrite);
    // A single base origin, for the left view, is stored, so the count checked after the read has
    // a known value.
    ASSERT_EQ(record->setUcsBaseOrigin(KoGePoint3d(1, 2, 3), KoDb::kLeftView), Tarn::eOk);
    saveAndRead(*record.object(), KoDb::kZsfR14);
    // One entry exactly: 0 would mean that the origin was lost, 2 that reading added it beside the
    // one already there.
    EXPECT_EQ(record->baseOriginCount(), 1);
    EXPECT_EQ(record->ucsBaseOrigin(KoDb::kLeftView), KoGePoint3d(1, 2, 3));
}

// An object keeps the id of another in a section of its own, and the other is marked changed; an id without a name
// leaves no section.
TEST_F(RoundTrips, AnObjectKeepsTheIdOfAnotherInASection)
{
    KoDbObjectId keeperId;
    KoDbObjectId keptId;
    ASSERT_EQ(KoDbSymbolUtilities::servicesPtr106()->createUcsTableRecord(keeperId, u"Keeper", &database), Tarn::eOk);
    ASSERT_EQ(KoDbSymbolUtilities::servicesPtr106()->createUcsTableRecord(keptId, u"Kept", &database), Tarn::eOk);
    // Collects the id of each object reported as modified. Repeats are kept, since the test only
    // asks whether an id occurs at all.
    struct ModifiedIds : KoDbDatabaseReactor
    {
        std::vector<KoDbObjectId> ids;
        void objectModified(const KoDbDatabase*, const KoDbObject* object) override
        {
            ids.push_back(object->objectId());
        }
    } modified;
    // Added after both records are created, so their creation does not fill the list.
    database.addReactor(&modified);
    KoDbObjectPointer<KoDbUCSTableRecord> keeper(keeperId, KoDb::kForWrite);
    // The status is held in a variable and checked only after the reactor is removed. A failing
    // ASSERT returns at once, and would otherwise leave the database pointing at a reactor on a
    // dead stack frame.
    const Tarn::ErrorStatus put = kodb::putRoundTripObjectId(*keeper.object(), u"KEPT", keptId);
    database.removeReactor(&modified);
    ASSERT_EQ(put, Tarn::eOk);
    // The test opens only the keeper, so a notification for the kept record has to come from
    // within the put.
    EXPECT_NE(std::find(modified.ids.begin(), modified.ids.end(), keptId), modified.ids.end());
    // A null id is refused with a status of its own; the last line of the test confirms that the
    // refusal left nothing under that name.
    EXPECT_EQ(kodb::putRoundTripObjectId(*keeper.object(), u"NONE", KoDbObjectId::kNull), Tarn::eNotApplicable);
    KoDbObjectId back;
    ASSERT_EQ(KoXrecRoundTrip::yankSectionObjectId(keeper.object(), u"KEPT", back), KoXrecRoundTrip::eOk);
    EXPECT_EQ(back, keptId);
    EXPECT_NE(KoXrecRoundTrip::yankSectionObjectId(keeper.object(), u"NONE", back), KoXrecRoundTrip::eOk);
}

TEST_F(RoundTrips, ViewsKeepWhatTheOlderFormatsLack)
{
    KoDbObjectId id;
    ASSERT_EQ(KoDbSymbolUtilities::servicesPtr106()->createViewTableRecord(id, u"North", &database), Tarn::eOk);
    // A second view serves as the live section, because the test compares only the id and needs
    // one that exists in this database.
    KoDbObjectId sectionId;
    ASSERT_EQ(KoDbSymbolUtilities::servicesPtr106()->createViewTableRecord(sectionId, u"Stand-in", &database),
              Tarn::eOk);
    KoDbObjectPointer<KoDbViewTableRecord> record(id, KoDb::kForWrite);
    ASSERT_EQ(record->setIsCameraPlottable(true), Tarn::eOk);
    ASSERT_EQ(record->setLiveSection(sectionId), Tarn::eOk);
    // The axes are the world axes turned a quarter about Z: X goes to (0, 1, 0) and Y to (-1, 0,
    // 0). They are of unit length and perpendicular.
    ASSERT_EQ(record->setUcs(KoGePoint3d(0, 0, 5), KoGeVector3d(0, 1, 0), KoGeVector3d(-1, 0, 0)), Tarn::eOk);
    saveAndRead(*record.object(), KoDb::kZsfR14);
    EXPECT_TRUE(record->isCameraPlottable());
    EXPECT_EQ(record->liveSection(), sectionId);
    EXPECT_TRUE(record->isUcsAssociatedToView());
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    // getUcs hands out the origin and both axes together; x and y are there for the call, and the
    // origin is what is compared.
    ASSERT_EQ(record->getUcs(origin, x, y), Tarn::eOk);
    EXPECT_EQ(origin, KoGePoint3d(0, 0, 5));
}

TEST_F(RoundTrips, TheViewportTableKeepsTheSettingsOfEachViewport)
{
    KoDbObjectId activeId;
    {
        KoDbObjectPointer<KoDbViewportTable> table(KoDbViewportTable::tableIdIn(database), KoDb::kForRead);
        ASSERT_EQ(table->getAt(kodbActiveViewportName, activeId), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbViewportTableRecord> active(activeId, KoDb::kForWrite);
        active->setGridMajor(12);
        active->setGridAdaptive(false);
        ASSERT_EQ(active->setContrast(4), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbViewportTable> table(KoDbViewportTable::tableIdIn(database), KoDb::kForWrite);
    KoDbObjectId replaced;
    bool exchangeXData = false;
    // The call goes to the table and not to the viewport, because the table holds the sections of
    // its viewports, under names built from their corners, as a later test spells out.
    EXPECT_EQ(table->decomposeForSave(KoDb::kZsf2004, replaced, exchangeXData), nullptr);
    // Closed by hand, so the table is no longer open for write while the viewport is written and
    // read below.
    ASSERT_EQ(table.close(), Tarn::eOk);

    KoDbObjectPointer<KoDbViewportTableRecord> active(activeId, KoDb::kForWrite);
    KoDbMemoryZsfFiler filer(&database);
    filer.setVersion(KoDb::kZsf2004, KoDb::kMReleaseCurrent);
    ASSERT_EQ(active->zsfOutFields(&filer), Tarn::eOk);
    // Changed after the write, so the 12 expected at the end cannot be a value that simply stayed
    // in memory: the read has to bring it back over the 5.
    active->setGridMajor(5);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    ASSERT_EQ(active->zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(active->gridMajor(), 12);
    EXPECT_FALSE(active->isGridAdaptive());
    EXPECT_DOUBLE_EQ(active->contrast(), 4);
}

namespace {

// Through a version-21 file a view keeps the newer settings that the format lacks.
TEST(ViewRoundTrips, AViewKeepsItsNewerSettingsThroughAVersion21File)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase drawing;
    KoDbObjectId styleId;
    {
        KoDbObjectPointer<KoDbDictionary> styles(
            KoDbImpDatabase::of(&drawing)->header().filedObject(KoDbHeader::FiledObject::kVisualStyleDictionary),
            KoDb::kForRead);
        ASSERT_EQ(styles.status(), Tarn::eOk);
        ASSERT_EQ(styles->getAt(u"Conceptual", styleId), Tarn::eOk);
    }
    KoDbObjectId viewId;
    KoDbObjectId sectionId;
    ASSERT_EQ(KoDbSymbolUtilities::servicesPtr106()->createViewTableRecord(viewId, u"North", &drawing), Tarn::eOk);
    ASSERT_EQ(KoDbSymbolUtilities::servicesPtr106()->createViewTableRecord(sectionId, u"Stand-in", &drawing),
              Tarn::eOk);
    {
        KoDbObjectPointer<KoDbViewTableRecord> view(viewId, KoDb::kForWrite);
        ASSERT_EQ(view->setVisualStyle(styleId), Tarn::eOk);
        ASSERT_EQ(view->setIsCameraPlottable(true), Tarn::eOk);
        ASSERT_EQ(view->setLiveSection(sectionId), Tarn::eOk);
    }
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, KoDb::kZsfR14, folder, back));
    KoDbObjectId readId;
    {
        KoDbObjectPointer<KoDbViewTable> views(KoDbViewTable::tableIdIn(back), KoDb::kForRead);
        ASSERT_EQ(views.status(), Tarn::eOk);
        ASSERT_EQ(views->getAt(u"North", readId), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbViewTableRecord> view(readId, KoDb::kForRead);
    ASSERT_EQ(view.status(), Tarn::eOk);
    // The view read back lives in another database, so references are matched by handle, which the
    // file carries, and not by object id.
    EXPECT_EQ(view->visualStyle().handle(), styleId.handle());
    EXPECT_TRUE(view->isCameraPlottable());
    EXPECT_EQ(view->liveSection().handle(), sectionId.handle());
}

} // namespace

// Through an exchange file of an older version a tiled viewport keeps the settings that the format lacks.
TEST(ViewRoundTrips, ATiledViewportKeepsItsNewerSettingsThroughAnOlderExchangeFile)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase drawing;
    // The older format's leftovers are kept aside for the working drawing, so the drawing has to
    // be made current before it is written.
    host.setWorkingDatabase(&drawing);
    const KoDbObjectId activeId = kodbGetCurVportTableRecordId(&drawing);
    {
        KoDbObjectPointer<KoDbViewportTableRecord> active(activeId, KoDb::kForWrite);
        ASSERT_EQ(active.status(), Tarn::eOk);
        active->setGridMajor(12);
        active->setGridAdaptive(false);
        ASSERT_EQ(active->setContrast(4), Tarn::eOk);
        ASSERT_EQ(active->setRenderMode(KoDbAbstractViewTableRecord::kFlatShaded), Tarn::eOk);
    }
    const std::u16string path = folder.file("older.ztx");
    ASSERT_EQ(kodbZtxOutAsVersion(&drawing, path.c_str(), 16, KoDb::kZsf2004, KoDb::kMReleaseCurrent), Tarn::eOk);
    // Cleared once the file is written, so the host does not keep a pointer to a local database,
    // and the read runs with no working drawing.
    host.setWorkingDatabase(nullptr);

    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(path.c_str()), Tarn::eOk);
    KoDbObjectPointer<KoDbViewportTableRecord> active(kodbGetCurVportTableRecordId(&back), KoDb::kForRead);
    ASSERT_EQ(active.status(), Tarn::eOk);
    EXPECT_EQ(active->gridMajor(), 12);
    EXPECT_FALSE(active->isGridAdaptive());
    EXPECT_DOUBLE_EQ(active->contrast(), 4);
    EXPECT_EQ(active->renderMode(), KoDbAbstractViewTableRecord::kFlatShaded);
    // The test set a render mode and no visual style, so this asks that the viewport read back has
    // some style beside its mode, without saying which.
    EXPECT_FALSE(active->visualStyle().isNull());
}

namespace {

// Holds a drawing with one view, "North", and a second database to read it into. Tests change the
// view through viewId, then call writeAndRead or, where the read or the lookup by name is to turn
// out differently, write and read by themselves.
struct ViewsThroughExchangeFiles : ::testing::Test
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase drawing;
    KoDbDatabase back{false, true};
    KoDbObjectId styleId;
    KoDbObjectId viewId;

    // A failed ASSERT here keeps the test body from running, so tests can rely on styleId and
    // viewId being set.
    void SetUp() override
    {
        KoDbObjectPointer<KoDbDictionary> styles(
            KoDbImpDatabase::of(&drawing)->header().filedObject(KoDbHeader::FiledObject::kVisualStyleDictionary),
            KoDb::kForRead);
        ASSERT_EQ(styles.status(), Tarn::eOk);
        ASSERT_EQ(styles->getAt(u"Conceptual", styleId), Tarn::eOk);
        ASSERT_EQ(KoDbSymbolUtilities::servicesPtr106()->createViewTableRecord(viewId, u"North", &drawing), Tarn::eOk);
    }

    // Writes the drawing as an exchange file of the version and reads it into `back`; answers the view read.
    KoDbObjectId writeAndRead(std::int32_t version)
    {
        const std::u16string path = folder.file("views.ztx");
        EXPECT_EQ(kodbZtxOutAsVersion(&drawing, path.c_str(), 16, static_cast<KoDb::KoDbZsfVersion>(version),
                                      KoDb::kMReleaseCurrent),
                  Tarn::eOk);
        EXPECT_EQ(back.ztxIn(path.c_str()), Tarn::eOk);
        KoDbObjectPointer<KoDbViewTable> views(KoDbViewTable::tableIdIn(back), KoDb::kForRead);
        KoDbObjectId readId;
        EXPECT_EQ(views->getAt(u"North", readId), Tarn::eOk);
        return readId;
    }
};

} // namespace

// An exchange file of an older version keeps what its view groups lack in the view's round-trip sections.
TEST_F(ViewsThroughExchangeFiles, AViewKeepsItsNewerSettingsThroughAnOlderExchangeFile)
{
    KoDbObjectId sectionId;
    ASSERT_EQ(KoDbSymbolUtilities::servicesPtr106()->createViewTableRecord(sectionId, u"Stand-in", &drawing),
              Tarn::eOk);
    {
        KoDbObjectPointer<KoDbViewTableRecord> view(viewId, KoDb::kForWrite);
        ASSERT_EQ(view->setVisualStyle(styleId), Tarn::eOk);
        ASSERT_EQ(view->setIsCameraPlottable(true), Tarn::eOk);
        ASSERT_EQ(view->setLiveSection(sectionId), Tarn::eOk);
    }
    const KoDbObjectId readId = writeAndRead(KoDb::kZsf2004);
    KoDbObjectPointer<KoDbViewTableRecord> view(readId, KoDb::kForRead);
    ASSERT_EQ(view.status(), Tarn::eOk);
    EXPECT_EQ(view->visualStyle().handle(), styleId.handle());
    EXPECT_TRUE(view->isCameraPlottable());
    EXPECT_EQ(view->liveSection().handle(), sectionId.handle());
    // The sections are taken out as they are read.
    resbuf* left = nullptr;
    // yankSection takes an object it may change, hence the cast from the view opened for read. Any
    // answer but eOk means that the section is gone.
    EXPECT_NE(KoXrecRoundTrip::yankSection(left, const_cast<KoDbViewTableRecord*>(view.object()), u"CAMERAPLOTTABLE"),
              KoXrecRoundTrip::eOk);
}

// The exchange groups of a view carry no sun: an exchange file of the current format keeps it aside.
TEST_F(ViewsThroughExchangeFiles, AViewKeepsItsSunThroughACurrentExchangeFile)
{
    {
        KoDbObjectPointer<KoDbViewTableRecord> view(viewId, KoDb::kForWrite);
        // The field is written directly, past setSun, so the id of an existing style can serve: no
        // sun object has to be made and no owner changes. The test only follows the handle through
        // the file.
        static_cast<KoDbImpViewTableRecord*>(view->recordImp())->view.sun = styleId;
    }
    const KoDbObjectId readId = writeAndRead(KoDb::kZsfCurrent);
    KoDbObjectPointer<KoDbViewTableRecord> view(readId, KoDb::kForRead);
    ASSERT_EQ(view.status(), Tarn::eOk);
    EXPECT_EQ(view->sunId().handle(), styleId.handle());
    // What the writer parked for the file is not left behind in the drawing written.
    KoDbObjectPointer<KoDbViewTableRecord> written(viewId, KoDb::kForWrite);
    resbuf* left = nullptr;
    EXPECT_NE(KoXrecRoundTrip::yankSection(left, written.object(), u"SUNID"), KoXrecRoundTrip::eOk);
}

// A sun kept for a view of the newer formats that cannot be read fails the read.
TEST_F(ViewsThroughExchangeFiles, AViewsKeptSunThatCannotBeReadFailsTheRead)
{
    {
        KoDbObjectPointer<KoDbViewTableRecord> view(viewId, KoDb::kForWrite);
        kodb::ChainBuilder wrong;
        // A kept sun is an object reference under group 360, as the viewport test below writes it.
        // An integer under 70 gives a section that is present but names no object.
        wrong.integer(70, 1);
        kodb::putRoundTripSection(*view.object(), u"SUNID", wrong);
    }
    const std::u16string path = folder.file("damaged.ztx");
    // Writing has to succeed, so that the error below is known to come from the read. writeAndRead
    // would not do here, as it expects the read to succeed.
    ASSERT_EQ(kodbZtxOutAsVersion(&drawing, path.c_str(), 16, KoDb::kZsfCurrent, KoDb::kMReleaseCurrent), Tarn::eOk);
    EXPECT_EQ(back.ztxIn(path.c_str()), Tarn::eFilerError);
}

// A view that an older writer saved under a short name takes its long name back from its round-trip section.
TEST_F(ViewsThroughExchangeFiles, AViewTakesItsLongNameBackFromAnOlderExchangeFile)
{
    const std::u16string longName = u"North elevation as built by the site team";
    {
        KoDbObjectPointer<KoDbViewTableRecord> view(viewId, KoDb::kForWrite);
        kodb::ChainBuilder names;
        // Group 1 holds the short name, which is the one the record carries here, and group 2 the
        // long name to be restored.
        names.text(1, u"North");
        names.text(2, longName.c_str());
        kodb::putRoundTripSection(*view.object(), u"EXTNAMES", names);
    }
    const std::u16string path = folder.file("older.ztx");
    ASSERT_EQ(kodbZtxOutAsVersion(&drawing, path.c_str(), 16, KoDb::kZsf2004, KoDb::kMReleaseCurrent), Tarn::eOk);
    ASSERT_EQ(back.ztxIn(path.c_str()), Tarn::eOk);
    KoDbObjectPointer<KoDbViewTable> views(KoDbViewTable::tableIdIn(back), KoDb::kForRead);
    ASSERT_EQ(views.status(), Tarn::eOk);
    KoDbObjectId readId;
    // Asked of the table and not of the record, so the table must find the view under its restored
    // name. writeAndRead looks for "North" and would miss it.
    EXPECT_EQ(views->getAt(longName.c_str(), readId), Tarn::eOk);
}

// The older exchange groups carry a view's render mode alone: the view takes the visual style that shows it.
TEST_F(ViewsThroughExchangeFiles, AViewOfAnOlderExchangeFileTakesTheVisualStyleOfItsRenderMode)
{
    {
        KoDbObjectPointer<KoDbViewTableRecord> view(viewId, KoDb::kForWrite);
        ASSERT_EQ(view->setRenderMode(KoDbAbstractViewTableRecord::kFlatShaded), Tarn::eOk);
        // Cleared after the render mode is set, so the view has no style when the call starts,
        // whatever setting the mode did to it.
        ASSERT_EQ(view->setVisualStyle(KoDbObjectId::kNull), Tarn::eOk);
    }
    // Called directly on the drawing, with no file written: the view has been put into the state
    // that the older groups would leave, a render mode and no style.
    ASSERT_EQ(kodb::takeViewRoundTripsAfterZtxIn(drawing, KoDb::kZsf2004), Tarn::eOk);
    KoDbObjectPointer<KoDbViewTableRecord> view(viewId, KoDb::kForRead);
    EXPECT_EQ(view->renderMode(), KoDbAbstractViewTableRecord::kFlatShaded);
    EXPECT_FALSE(view->visualStyle().isNull());
}

// A sun kept for a tiled viewport of an older file comes back owned by the viewport; an id there that names no sun
// (a damaged file) leaves that object with the owner it has, through every section taken before it too.
TEST_F(RoundTrips, AViewportTakesBackItsKeptSunAndNothingElse)
{
    // Made before the first KoDbSun, so the class is registered when the object is created; it is
    // taken out again when the test ends.
    const kodb::test::SunClass sunClass;
    KoDbObjectId activeId;
    {
        KoDbObjectPointer<KoDbViewportTable> table(KoDbViewportTable::tableIdIn(database), KoDb::kForRead);
        ASSERT_EQ(table->getAt(kodbActiveViewportName, activeId), Tarn::eOk);
    }
    auto* made = new KoDbSun;
    KoDbObjectId sunId;
    ASSERT_EQ(database.addKoDbObject(sunId, made), Tarn::eOk);
    ASSERT_EQ(made->close(), Tarn::eOk);
    // The same steps run for the current layer, an object that is no sun, and then for the real
    // sun; the trace below tells which one failed.
    for (const KoDbObjectId named : {database.clayer(), sunId}) {
        const bool isSun = named == sunId;
        SCOPED_TRACE(isSun ? "a sun" : "a layer");
        KoDbObjectId owner;
        {
            KoDbObjectPointer<KoDbObject> object(named, KoDb::kForRead);
            // Noted before any section is put, because putting one changes the owner.
            owner = object->ownerId();
        }
        KoDbObjectPointer<KoDbViewportTableRecord> active(activeId, KoDb::kForWrite);
        {
            const KoGePoint2d low = active->lowerLeftCorner();
            const KoGePoint2d high = active->upperRightCorner();
            char prefix[128];
            // The viewport's corners, to three decimals, are the key to its sections in the table.
            // Corners (0, 0) and (1, 1) give "VTR_0.000_0.000_1.000_1.000_", and with the suffix
            // "SUNID" the full section name. A different rounding or order would make the section
            // impossible to find.
            std::snprintf(prefix, sizeof prefix, "VTR_%.3f_%.3f_%.3f_%.3f_", low.x, low.y, high.x, high.y);
            // Widens char by char, which is enough because the text is plain ASCII.
            const std::u16string corners(prefix, prefix + std::char_traits<char>::length(prefix));
            KoDbObjectPointer<KoDbViewportTable> table(KoDbViewportTable::tableIdIn(database), KoDb::kForWrite);
            // A sound section beside the sun's, so the read has another one to take for the same
            // viewport.
            kodb::ChainBuilder grid;
            grid.integer(70, 3);
            kodb::putRoundTripSection(*table.object(), (corners + u"GRIDDISPLAY").c_str(), grid);
            kodb::ChainBuilder sun;
            sun.entityName(360, named);
            kodb::putRoundTripSection(*table.object(), (corners + u"SUNID").c_str(), sun);
            // Put in memory, the section's hard-owner group takes the object; a damaged file names it only.
            if (!isSun) {
                KoDbObjectPointer<KoDbObject> object(named, KoDb::kForWrite);
                ASSERT_EQ(object->setOwnerId(owner), Tarn::eOk);
            }
        }
        // The table has been closed by the scope above, while the viewport stays open for write to
        // receive the settings.
        kodbReadVportRoundTrip(*active.object(), KoDb::kZsf2004, false);
        KoDbObjectPointer<KoDbObject> object(named, KoDb::kForRead);
        // A sun has to move to the viewport, while the layer must still have the owner noted at
        // the start of this pass.
        EXPECT_EQ(object->ownerId(), isSun ? activeId : owner);
    }
}

// A sun read from an older file whose class the library does not know is a proxy of that class: the tiled viewport
// and the named view that kept one take it back as their own all the same.
TEST(SunsThroughAnOlderFile, ASunReadWithoutItsClassComesBackOwnedByItsView)
{
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    const std::u16string path = folder.file("sun.zsf");
    // Looks the viewport up by name in whichever database is given, since the test needs it in the
    // drawing saved and in the one read. The table is closed again on return.
    const auto activeViewport = [](KoDbDatabase& drawing) {
        KoDbObjectPointer<KoDbViewportTable> table(KoDbViewportTable::tableIdIn(drawing), KoDb::kForRead);
        KoDbObjectId id;
        EXPECT_EQ(table->getAt(kodbActiveViewportName, id), Tarn::eOk);
        return id;
    };
    const auto namedView = [](KoDbDatabase& drawing) {
        KoDbObjectPointer<KoDbViewTable> table(KoDbViewTable::tableIdIn(drawing), KoDb::kForRead);
        KoDbObjectId id;
        EXPECT_EQ(table->getAt(u"North", id), Tarn::eOk);
        return id;
    };
    {
        const kodb::test::SunClass sunClass;
        KoDbDatabase drawing(true, true);
        // What an older format cannot hold is kept aside for the drawing being worked on.
        host.setWorkingDatabase(&drawing);
        KoDbObjectId viewId;
        ASSERT_EQ(KoDbSymbolUtilities::servicesPtr106()->createViewTableRecord(viewId, u"North", &drawing), Tarn::eOk);
        // Both kinds of record are handled through their common base, so the viewport and the
        // named view go through the same steps.
        for (const KoDbObjectId id : {activeViewport(drawing), viewId}) {
            KoDbObjectPointer<KoDbAbstractViewTableRecord> record(id, KoDb::kForWrite);
            ASSERT_EQ(record.status(), Tarn::eOk);
            auto* sun = new KoDbSun;
            KoDbObjectId sunId;
            ASSERT_EQ(record->setSun(sunId, sun), Tarn::eOk);
            ASSERT_EQ(sun->close(), Tarn::eOk);
        }
        // Kept in a variable so that the working database is cleared before a failed check can
        // leave the scope and destroy the drawing.
        const Tarn::ErrorStatus saved = drawing.saveAs(path.c_str(), true, KoDb::kZsf2004);
        host.setWorkingDatabase(nullptr);
        ASSERT_EQ(saved, Tarn::eOk);
        // The drawing that was saved keeps each sun with its view.
        for (const KoDbObjectId id : {activeViewport(drawing), viewId}) {
            KoDbObjectPointer<KoDbAbstractViewTableRecord> record(id, KoDb::kForRead);
            KoDbObjectPointer<KoDbObject> sun(record->sunId(), KoDb::kForRead);
            ASSERT_EQ(sun.status(), Tarn::eOk);
            EXPECT_EQ(sun->ownerId(), id);
        }
    }
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
    for (const KoDbObjectId id : {activeViewport(back), namedView(back)}) {
        KoDbObjectPointer<KoDbAbstractViewTableRecord> record(id, KoDb::kForRead);
        ASSERT_EQ(record.status(), Tarn::eOk);
        SCOPED_TRACE(kodb::test::narrow(record->isA()->name()));
        // Checked before the sun is opened, so a reference that was lost is told apart from one
        // that does not open.
        ASSERT_FALSE(record->sunId().isNull());
        KoDbObjectPointer<KoDbObject> sun(record->sunId(), KoDb::kForRead);
        ASSERT_EQ(sun.status(), Tarn::eOk);
        // Confirms that the class really was unknown during the read; without this the ownership
        // check would also pass for an ordinary sun.
        EXPECT_TRUE(sun->isAProxy());
        EXPECT_EQ(sun->ownerId(), id);
    }
}
