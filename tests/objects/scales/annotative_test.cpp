/*
 * Exercises annotation scales through a small drawing: the flags kept in extended data, the
 * per-scale representations, the choice of what draws in a viewport, the locking of the current
 * scale, and the auto-scale that follows a change of it. The fixture gives each of its tests a
 * fresh host, database and one closed note, which is reached again through its id. The later tests
 * sweep allocation failures: a setup restores the start state, an operation runs with one
 * allocation failing, and a check accepts either the whole result or an untouched drawing. The
 * last two tests walk tables that pair a class with the protocol extension its objects must find.
 */
#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/annotation/leaders/fcf.h>
#include <kodb/annotation/leaders/leader.h>
#include <kodb/annotation/leaders/mleader.h>
#include <kodb/annotation/leaders/mleader_context_data.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/header/header.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/entities/viewports/viewport_draw_context.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/objects/leader_styles/mleader_style.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/annotative_content.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_style.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "database/core/database_imp.h"
#include "note.h"
#include "support/drawing_helpers.h"
#include "support/recording_draw.h"
#include "support/viewport_sink.h"

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using kodb::test::boundScale;

/// Gives the host's auto-scale mode back the value it had when the test began.
struct ModeKept
{
    // This is a reference to the host's own variable, and the next member copies its value at
    // construction. Members are initialised in declaration order, so the reference must stay
    // first. The destructor then writes the copy back even when a failed assertion leaves the test
    // early.
    std::int16_t& mode;
    std::int16_t value = mode;
    ~ModeKept() { mode = value; }
};

// Holds the state the tests start from: a full-protocol host, the note classes and a database with
// one note in it. An open helper object stands in the way of the next open, so tests close or
// scope their pointers before they call the helpers below.
class Annotative : public testing::Test
{
protected:
    // Runs before each test and leaves the note in the database but closed. The tests keep only
    // its id and open it for read or write as they need.
    void SetUp() override
    {
        // The note is allocated plainly and handed to the database, so the fixture never deletes
        // it. Closing it here ends the open state that adding it leaves behind.
        auto* note = new Note;
        ASSERT_EQ(database.addKoDbObject(id, note), Tarn::eOk);
        ASSERT_EQ(note->close(), Tarn::eOk);
    }

    /// The codes and integers of the note's annotative extended data, strings as their first character.
    std::vector<int> groups()
    {
        // The pointer holds the note open for read until the return, so a caller must not have it
        // open for write at the same time.
        KoDbObjectPointer<Note> note(id, KoDb::kForRead);
        std::vector<int> result;
        // The chain belongs to the caller and is given back below once its values are copied. For
        // a note without data of this application the chain is null, the loop does not run and the
        // result is empty.
        resbuf* chain = note->xData(kodbAnnotativeApplication);
        for (const resbuf* node = chain; node; node = node->rbnext) {
            result.push_back(node->restype);
            // Only integer nodes add their value after their code; other nodes add the code alone.
            // A 1070 node holding 1 therefore appears as the two entries 1070, 1, while an opening
            // brace appears as just 1002.
            if (node->restype == 1070)
                result.push_back(node->resval.rint);
        }
        koutRelRb(chain);
        return result;
    }

    // Sets the flag through the free function, which touches the extended data. The note is open
    // for write only during this call, so groups() can read it straight afterwards.
    Tarn::ErrorStatus setAnnotative(bool flag)
    {
        KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
        return kodbSetAnnotative(note, flag);
    }
    // The counterpart for the force flag. It opens and closes the note in the same way, so calls
    // to the two helpers can follow each other in any order.
    Tarn::ErrorStatus setForce(bool flag)
    {
        KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
        return kodbSetForceAnnoAllVisible(note, flag);
    }

    // Declaration order matters for these members. The host and the classes are built ahead of the
    // database, and since members are destroyed in reverse order, the database goes while both
    // still exist.
    kodb::test::TestHost host;
    kodb::test::NoteClasses classes;
    KoDbDatabase database{true, true};
    // Filled by SetUp() and constant after that; it stays valid for as long as the database member
    // lives.
    KoDbObjectId id;
};

TEST_F(Annotative, TheFlagsLiveInAGroupOfTheirApplication)
{
    ASSERT_EQ(setAnnotative(true), Tarn::eOk);
    // Read in pairs, this is the application name, a string, the opening brace, the version 1, the
    // annotative flag 1 and the closing brace. There is no entry for the force flag yet, and
    // reading it back gives false.
    EXPECT_EQ(groups(), (std::vector<int>{1001, 1000, 1002, 1070, 1, 1070, 1, 1002}));
    KoDbObjectPointer<Note> note(id, KoDb::kForRead);
    EXPECT_TRUE(kodbAnnotative(note));
    EXPECT_FALSE(kodbForceAnnoAllVisible(note));
    // The two helpers called next open the note for write, so the read pointer has to let go of it
    // first.
    ASSERT_EQ(note.close(), Tarn::eOk);

    ASSERT_EQ(setForce(true), Tarn::eOk); // inserted before the closing brace
    EXPECT_EQ(groups(), (std::vector<int>{1001, 1000, 1002, 1070, 1, 1070, 1, 1070, 1, 1002}));
    ASSERT_EQ(setAnnotative(false), Tarn::eOk); // the force flag keeps the group
    // The annotative entry turns to 0 but stays in place. The flags are told apart by position
    // alone, the second integer for annotative and the third for force, so removing the entry
    // would make the force flag read as the annotative one.
    EXPECT_EQ(groups(), (std::vector<int>{1001, 1000, 1002, 1070, 1, 1070, 0, 1070, 1, 1002}));
    ASSERT_EQ(setForce(false), Tarn::eOk); // neither flag: the application's data go
    EXPECT_TRUE(groups().empty());
}

TEST_F(Annotative, ClearingAFlagOfAnObjectWithoutDataWritesNothing)
{
    // Both flags are cleared while the note has no data at all. The calls answer eOk and must not
    // create a group that only says that both are off.
    ASSERT_EQ(setForce(false), Tarn::eOk);
    ASSERT_EQ(setAnnotative(false), Tarn::eOk);
    EXPECT_TRUE(groups().empty());
    ASSERT_EQ(setForce(true), Tarn::eOk);
    // Setting force first writes a complete group: version 1, annotative 0, force 1. The 0 is
    // needed to hold the second position.
    EXPECT_EQ(groups(), (std::vector<int>{1001, 1000, 1002, 1070, 1, 1070, 0, 1070, 1, 1002}));
    // A null object is answered with a status rather than dereferenced.
    EXPECT_EQ(kodbSetAnnotative(nullptr, true), Tarn::eInvalidInput);
}

TEST_F(Annotative, AGroupOfAnotherVersionIsNotReadAndAnotherIsAppended)
{
    {
        KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
        // The application name is registered by hand because the data are written directly here;
        // kodbSetAnnotative() has not run on this database yet.
        ASSERT_TRUE(registerAppID(&database, kodbAnnotativeApplication));
        // This is the usual layout with a 2 where the library writes version 1. The flag after it
        // is set to 1, so a false from kodbAnnotative() can only come from the version. The final
        // 0 ends the argument list.
        resbuf* chain = koutBuildList(1001, kodbAnnotativeApplication, 1000, u"AnnotativeData", 1002, u"{", 1070,
                                      static_cast<std::int16_t>(2), 1070, static_cast<std::int16_t>(1), 1002, u"}", 0);
        ASSERT_NE(chain, nullptr);
        ASSERT_EQ(note->setXData(chain), Tarn::eOk);
        // Setting the data does not take the chain over, so it is released here by the code that
        // built it.
        koutRelRb(chain);
        EXPECT_FALSE(kodbAnnotative(note));
    }
    ASSERT_EQ(setAnnotative(true), Tarn::eOk);
    // The foreign group counts 8 entries: 1001, 1000, 1002, two 1070 codes with their values, and
    // 1002. The new group follows under the same application name, so it has no 1001 of its own
    // and adds 7, which makes 15. The foreign group is kept, not overwritten.
    EXPECT_EQ(groups().size(), 15u);
    KoDbObjectPointer<Note> note(id, KoDb::kForRead);
    EXPECT_TRUE(kodbAnnotative(note));
}

// A multileader style keeps its flag as its own field; a table style cannot be made annotative.
TEST_F(Annotative, StylesAnswerThroughTheExtensionsOfTheirClasses)
{
    // Neither style is added to the database. The extensions work directly on the objects, so no
    // opening or closing is involved.
    KoDbMLeaderStyle style;
    // The lookup goes by the class of the object and gives an extension that is shared, not owned:
    // nothing here deletes it. The object itself is passed again to each call.
    const KoDbAnnotativeObjectPE* forStyle = KoDbAnnotativeObjectPE::of(&style);
    ASSERT_NE(forStyle, nullptr);
    EXPECT_TRUE(forStyle->isA()->isDerivedFrom(KoDbAnnotativeObjectPE::desc()));
    ASSERT_EQ(forStyle->setAnnotative(&style, true), Tarn::eOk);
    // The flag set through the extension shows in the style's own accessor, which proves that the
    // two are one field and not a flag with a copy in extended data.
    EXPECT_TRUE(style.annotative());
    EXPECT_TRUE(forStyle->annotative(&style));
    // A style of this kind has no force flag. Setting it is refused with a status, and reading it
    // afterwards still gives false.
    EXPECT_EQ(forStyle->setForceAnnoAllVisible(&style, true), Tarn::eNotImplementedYet);
    EXPECT_FALSE(forStyle->forceAnnoAllVisible(&style));

    KoDbTableStyle tableStyle;
    const KoDbAnnotativeObjectPE* forTableStyle = KoDbAnnotativeObjectPE::of(&tableStyle);
    ASSERT_NE(forTableStyle, nullptr);
    EXPECT_EQ(forTableStyle->setAnnotative(&tableStyle, true), Tarn::eNotImplementedYet);
    EXPECT_FALSE(forTableStyle->annotative(&tableStyle));
    // The multileader style's extension is handed a table style on purpose. It checks the class of
    // its argument: the setter answers eInvalidInput and the getter false, so a mismatched pair
    // never reads the wrong object's fields.
    EXPECT_EQ(forStyle->setAnnotative(&tableStyle, true), Tarn::eInvalidInput);
    EXPECT_FALSE(forStyle->annotative(&tableStyle));
}

// Goes through the extension instead of the free functions of the first tests. For an entity, the
// extension keeps the flag and the list of scales in step: turning it on adds a scale, turning it
// off removes them.
TEST_F(Annotative, AnEntityMadeAnnotativeGetsTheCurrentScaleAndLosesThemAll)
{
    KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(note);
    ASSERT_NE(pe, nullptr);
    // The two extensions are separate: one answers for the flag, the other for the scales. Both
    // are looked up once and used while the note stays open for write.
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(note);
    ASSERT_EQ(pe->setAnnotative(note, true), Tarn::eOk);
    EXPECT_TRUE(pe->annotative(note));
    EXPECT_EQ(contexts->numContexts(note, u"KODB_ANNOTATIONSCALES"), 1);
    // The single scale is the drawing's current one at the time of the call, not a fixed default.
    EXPECT_TRUE(contexts->hasContext(note, *boundScale(database.cannoscaleId())));
    // A repeated request answers eOk. The scale count checked at the end would reveal a second
    // scale only if clearing failed to remove it.
    ASSERT_EQ(pe->setAnnotative(note, true), Tarn::eOk); // nothing to do
    ASSERT_EQ(pe->setAnnotative(note, false), Tarn::eOk);
    EXPECT_FALSE(pe->annotative(note));
    // Clearing the flag takes the scales with it, so a later setting starts again from the scale
    // that is current then.
    EXPECT_EQ(contexts->numContexts(note, u"KODB_ANNOTATIONSCALES"), 0);
}

TEST_F(Annotative, PaperOrientationIsTheApplicationsDataAlone)
{
    // The extension is made directly on the stack instead of being looked up by class. The test
    // needs only its base behaviour, and the note is never made annotative here: orientation does
    // not depend on that flag.
    KoDbPaperOrientBasePE orientation;
    KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
    EXPECT_FALSE(orientation.paperOrientation(note));
    ASSERT_EQ(orientation.setPaperOrientation(note, true), Tarn::eOk);
    EXPECT_TRUE(orientation.paperOrientation(note));
    ASSERT_EQ(orientation.setPaperOrientation(note, false), Tarn::eOk);
    EXPECT_FALSE(orientation.paperOrientation(note));
    // The base extension stores the flag but has no geometry to turn, so the transform is answered
    // as not implemented.
    EXPECT_EQ(orientation.applyPaperOrientationTransform(note, nullptr), Tarn::eNotImplementedYet);
}

// Covers the three outcomes of the draw decision for one representation at 1:2: the current scale
// matches, it differs, or the drawing shows every scale.
TEST_F(Annotative, ARepresentationDrawsAtItsScaleOrWhenEveryScaleShows)
{
    const KoDbObjectId half = kodb::test::scaleNamed(database, u"1:2");
    const KoDbObjectId tenth = kodb::test::scaleNamed(database, u"1:10");
    KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(note);
    ASSERT_EQ(contexts->addContext(note, *boundScale(half)), Tarn::eOk);
    // The data are borrowed from the note. They are used only while the scale they belong to stays
    // on it, and nothing here deletes them.
    KoDbObjectContextData* data = contexts->getContextData(note, *boundScale(half));
    kodb::test::RecordingDraw draw;
    // This is switched off before any helper is built. With it on, as at the end of this test, the
    // helper reports allVisible whatever the current scale is, and the comparisons in between
    // would mean nothing.
    ASSERT_EQ(database.setAnnoAllVisible(false), Tarn::eOk);
    ASSERT_EQ(database.setCannoscaleId(half), Tarn::eOk);
    {
        // The helper makes its decision in its constructor, so a new one is needed after each
        // change of the current scale. The fourth argument forces drawing, and the last one asks
        // for the viewport's axes.
        AnnoDrawHelper helper(note, &draw, data, false, true, false);
        EXPECT_TRUE(helper.draw);
        // Scales are compared by the value of their object id as a 64-bit integer, not by name or
        // ratio.
        EXPECT_EQ(helper.scaleId, static_cast<std::int64_t>(half.asValue()));
    }
    ASSERT_EQ(database.setCannoscaleId(tenth), Tarn::eOk);
    {
        // The current scale is now 1:10 while the data are for 1:2, so the representation stays
        // hidden. The second helper differs only in the force argument, and that alone makes it
        // draw.
        AnnoDrawHelper helper(note, &draw, data, false, true, false);
        EXPECT_FALSE(helper.shouldDraw());
        AnnoDrawHelper forced(note, &draw, data, true, true, false);
        EXPECT_TRUE(forced.draw);
    }
    ASSERT_EQ(database.setAnnoAllVisible(true), Tarn::eOk);
    AnnoDrawHelper helper(note, &draw, data, false, true, false);
    // Two separate answers are checked: draw stays false because 1:2 is still not the current
    // scale, while allVisible turns true. A caller has to look at both.
    EXPECT_FALSE(helper.draw);
    EXPECT_TRUE(helper.allVisible);
}

// A host whose current viewport is the one of a number.
struct CurrentViewportHost : TarnInternalServices
{
    // Zero stands for a host without a current viewport, in which case the override answers false
    // although it has written the 0.
    std::int32_t number = 0;
    bool currentViewportNumber(std::int32_t& current) override
    {
        current = number;
        return number != 0;
    }
};

// A drawing sink that reports the viewport it is told to. The id starts out null, which means a
// draw that belongs to no viewport.
struct DrawnViewport : kodb::test::ViewportSink
{
    KoDbObjectId drawn;
    KoDbObjectId viewportObjectId() const override { return drawn; }
};

// Sets up a sheet with one extra viewport, then varies what the host calls current and what the
// layout shows. The helper must notice each change on its own.
TEST_F(Annotative, TheViewportDrawnIsComparedWithTheHostsCurrentOneAndGivesItsAxes)
{
    KoDbObjectId viewportId;
    KoDbObjectId paperId;
    {
        // The block table is open only in this scope. Just the id of the sheet is carried out, and
        // the record is opened by it when needed.
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        paperId = table->paperSpaceId();
    }
    // The first viewport of the sheet brings the sheet's own, number 1, with it: this one is number 2.
    {
        KoDbObjectPointer<KoDbBlockTableRecord> paper(paperId, KoDb::kForWrite);
        auto* viewport = new KoDbViewport;
        ASSERT_EQ(paper->appendKoDbEntity(viewportId, viewport), Tarn::eOk);
        // The direction has length 2 on purpose. The helper's normal is compared with the unit
        // vector further down, so it must bring the direction to unit length.
        ASSERT_EQ(viewport->setViewDirection(KoGeVector3d(0.0, 0.0, 2.0)), Tarn::eOk);
        ASSERT_EQ(viewport->setTwistAngle(0.5), Tarn::eOk);
        ASSERT_EQ(viewport->close(), Tarn::eOk);
    }
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    CurrentViewportHost services;
    services.number = 2;
    // The host is given the address of a local object, so the end of the test has to clear it
    // while the object still exists.
    host.setInternalServices(&services);
    host.setWorkingDatabase(&database);
    const KoDbObjectId half = kodb::test::scaleNamed(database, u"1:2");
    KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(note);
    ASSERT_EQ(contexts->addContext(note, *boundScale(half)), Tarn::eOk);
    KoDbObjectContextData* data = contexts->getContextData(note, *boundScale(half));
    DrawnViewport draw;
    draw.drawn = viewportId;
    {
        AnnoDrawHelper helper(note, &draw, data, false, true, true);
        // The sink names the viewport by object id and the host names it by number. The helper has
        // to match the two, and here both mean viewport number 2.
        EXPECT_TRUE(helper.currentViewport);
        EXPECT_EQ(helper.normal, KoGeVector3d(0.0, 0.0, 1.0));
        EXPECT_EQ(helper.twist, 0.5);
        // Paper x runs across the view, turned back by the twist.
        KoGeVector3d across = KoGeVector3d(0.0, 0.0, 1.0).perpVector();
        // The twist was set to +0.5 radians, so the expected axis is turned by -0.5 about the view
        // direction. With the opposite sign the axis would lie a full radian away and the
        // comparison would fail.
        across.rotateBy(-0.5, KoGeVector3d(0.0, 0.0, 1.0));
        EXPECT_TRUE(helper.xAxis.isEqualTo(across.normal())) << helper.xAxis.x << " " << helper.xAxis.y;
        EXPECT_FALSE(helper.allVisible);
    }
    // Number 1 is the sheet's own viewport. The drawn one is unchanged, so only the host's answer
    // makes the helper say that it is not current.
    services.number = 1;
    {
        AnnoDrawHelper helper(note, &draw, data, false, true, false);
        EXPECT_FALSE(helper.currentViewport);
    }
    // A layout that shows every scale shows this one too, axes asked for or not.
    {
        // The layout is reached through its block record and has its own flag for showing every
        // scale. The scope closes both before the helpers read the layout.
        KoDbObjectPointer<KoDbBlockTableRecord> paper(paperId, KoDb::kForRead);
        KoDbObjectPointer<KoDbLayout> layout(paper->getLayoutId(), KoDb::kForWrite);
        ASSERT_EQ(layout.status(), Tarn::eOk);
        ASSERT_EQ(layout->setAnnoAllVisible(true), Tarn::eOk);
    }
    // Both values of the last argument are tried because the layout has to be consulted even when
    // no axes are wanted.
    for (const bool axes : {false, true}) {
        AnnoDrawHelper helper(note, &draw, data, false, true, axes);
        EXPECT_TRUE(helper.allVisible) << axes;
    }
    // Both pointers are withdrawn while their targets still exist: the services are a local of
    // this test, and the database member is destroyed ahead of the host.
    host.setWorkingDatabase(nullptr);
    host.setInternalServices(nullptr);
}

// Locking first brings the current scale in line with the host's current viewport: a viewport without a scale
// takes CANNOSCALE, and with no CANNOSCALE to give it the lock is refused.
TEST_F(Annotative, LockingFollowsTheHostsViewportAndFailsWhenItHasNoScaleToTake)
{
    const KoDbObjectId half = kodb::test::scaleNamed(database, u"1:2");
    KoDbObjectId paperId;
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        paperId = table->paperSpaceId();
    }
    KoDbObjectId viewportId;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> paper(paperId, KoDb::kForWrite);
        auto* viewport = new KoDbViewport;
        ASSERT_EQ(paper->appendKoDbEntity(viewportId, viewport), Tarn::eOk);
        // The viewport is closed without being given an annotation scale. That gap is what the
        // lock has to fill further down.
        ASSERT_EQ(viewport->close(), Tarn::eOk);
    }
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    CurrentViewportHost services;
    services.number = 2;
    host.setInternalServices(&services);
    host.setWorkingDatabase(&database);
    // The collection belongs to the database's context manager. It is one object for the whole
    // drawing, so its locked state outlives any single call.
    KoDbObjectContextCollection* scales = database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");

    // A drawing without a current scale, as a file may leave it: the setter takes none.
    EXPECT_EQ(database.setCannoscaleId(KoDbObjectId::kNull), Tarn::eInvalidInput);
    // Writing the header directly goes round the setter, which has just refused the null id. It is
    // the only way in this test to reach a drawing without a current scale.
    kodb::headerOf(&database).storeValue(kodb::HeaderKey::kCannoscale, kodb::HeaderValue::ofId(KoDbObjectId::kNull));
    // Marks the current viewport as changed, so that the lock below has a viewport to bring the
    // current scale in line with.
    KoDbImpDatabase::of(&database)->setCurrentViewportChanged(true);
    // A refused lock must leave nothing half done: the status says that it does not apply, and the
    // collection stays unlocked.
    EXPECT_EQ(scales->lockContext(boundScale(half).get()), Tarn::eNotApplicable);
    EXPECT_FALSE(scales->locked());

    ASSERT_EQ(database.setCannoscaleId(half), Tarn::eOk);
    // The same call now succeeds, and the only difference is that CANNOSCALE has a value.
    ASSERT_EQ(scales->lockContext(boundScale(half).get()), Tarn::eOk);
    EXPECT_TRUE(scales->locked());
    EXPECT_EQ(scales->unlockContext(), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
        // The lock has a lasting side effect: the viewport, which had no scale, now carries 1:2
        // and keeps it after the unlock.
        EXPECT_EQ(viewport->annotationScale(), half);
    }
    host.setWorkingDatabase(nullptr);
    host.setInternalServices(nullptr);
}

// Shows that the draw context works as a scope guard: it swaps the lock while it lives and puts
// back whatever lock it found.
TEST_F(Annotative, AViewportDrawContextLocksTheScalesToTheViewportsAndGivesTheEarlierLockBack)
{
    const KoDbObjectId half = kodb::test::scaleNamed(database, u"1:2");
    const KoDbObjectId tenth = kodb::test::scaleNamed(database, u"1:10");
    KoDbObjectId paperId;
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        paperId = table->paperSpaceId();
    }
    KoDbObjectId viewportId;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> paper(paperId, KoDb::kForWrite);
        auto* viewport = new KoDbViewport;
        ASSERT_EQ(paper->appendKoDbEntity(viewportId, viewport), Tarn::eOk);
        // The viewport is at 1:2 while the lock taken later is at 1:10. The two must differ, or
        // the test could not tell the swapped lock from the earlier one.
        ASSERT_EQ(viewport->setAnnotationScale(half), Tarn::eOk);
        ASSERT_EQ(viewport->close(), Tarn::eOk);
    }
    KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(note);
    ASSERT_EQ(contexts->addContext(note, *boundScale(half)), Tarn::eOk);
    ASSERT_EQ(contexts->addContext(note, *boundScale(tenth)), Tarn::eOk);
    // A third context joins 1:2 with this viewport's id, so the note has data meant for the view
    // as well as for the plain scale.
    ASSERT_EQ(
        contexts->addContext(note, KoDbAnnotationScaleView(static_cast<std::int64_t>(half.asValue()), viewportId)),
        Tarn::eOk);
    KoDbObjectContextCollection* scales = database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    // currentContext() hands over an object that the caller must delete, hence the unique_ptr. A
    // result of 0 stands for no current context.
    auto currentScale = [&] {
        std::unique_ptr<KoDbObjectContext> current(scales->currentContext(note));
        return current ? current->uniqueIdentifier() : 0;
    };
    // This is the earlier lock that the guard has to remember. It is at 1:10, and the note carries
    // that scale too.
    ASSERT_EQ(scales->lockContext(boundScale(tenth).get()), Tarn::eOk);
    DrawnViewport draw;
    draw.drawn = viewportId;
    {
        // The constructor replaces the lock with the viewport's scale, 1:2. The inner braces
        // matter, because the destructor at their end is what brings 1:10 back.
        KoSetViewportDrawContext context(note, &draw);
        EXPECT_EQ(currentScale(), static_cast<std::int64_t>(half.asValue()));
    }
    EXPECT_TRUE(scales->locked());
    EXPECT_EQ(currentScale(), static_cast<std::int64_t>(tenth.asValue()));
    // The lock is released before the next case, so that locked() can show whether a context
    // without a viewport takes one itself.
    ASSERT_EQ(scales->unlockContext(), Tarn::eOk);
    // A viewport draw of no viewport leaves the collections alone.
    draw.drawn = KoDbObjectId::kNull;
    {
        KoSetViewportDrawContext context(note, &draw);
        EXPECT_FALSE(scales->locked());
    }
}

} // namespace

// Shows that extended data put on a representation survive when its loaded form is dropped and
// fetched again.
TEST_F(Annotative, RepresentationsCarryExtendedDataIntoTheirStoredCopies)
{
    // The working database is set for the length of the test and cleared on its last line, ahead
    // of the destruction of the database.
    host.setWorkingDatabase(&database);
    const KoDbObjectId half = kodb::test::scaleNamed(database, u"1:2");
    {
        // This scope closes the note, so that the second half opens it anew and no pointer from
        // the first half is used again.
        KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
        KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(note);
        ASSERT_EQ(contexts->addContext(note, *boundScale(half)), Tarn::eOk);
        KoDbObjectContextData* data = contexts->getContextData(note, *boundScale(half));
        resbuf* chain = koutBuildList(1001, u"TARN", 1000, u"kept", 0);
        ASSERT_EQ(data->setXData(chain), Tarn::eOk); // outside the database: no open needed
        koutRelRb(chain);
    }
    KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(note);
    // Drops the loaded representations, and with them the pointer obtained above. The next
    // getContextData() then has to build the data from their stored copy, which is the step under
    // test.
    ASSERT_EQ(contexts->deleteContextData(note), Tarn::eOk);
    KoDbObjectContextData* reloaded = contexts->getContextData(note, *boundScale(half));
    ASSERT_NE(reloaded, nullptr);
    resbuf* chain = reloaded->xData(u"TARN");
    ASSERT_NE(chain, nullptr);
    // The first node of the chain carries the application name, so the string is expected in the
    // second. Both pointers are asserted because the next line follows them.
    ASSERT_NE(chain->rbnext, nullptr);
    EXPECT_EQ(std::u16string(chain->rbnext->resval.rstring), u"kept");
    koutRelRb(chain);
    host.setWorkingDatabase(nullptr);
}

// Follows one label through three ways in which the auto-scale must pass it over, then one in
// which it must not. Between the cases the current scale goes back to the first one, so that each
// change is again from a scale the label carries.
TEST_F(Annotative, ANewCurrentScaleIsAddedToTheObjectsThatCarryThePreviousOne)
{
    const KoDbObjectId first = database.cannoscaleId();
    const KoDbObjectId half = kodb::test::scaleNamed(database, u"1:2");
    KoDbObjectId offId;
    {
        KoDbObjectPointer<KoDbLayerTable> layers(database.layerTableId(), KoDb::kForWrite);
        auto* off = new KoDbLayerTableRecord;
        ASSERT_EQ(off->setName(u"Off"), Tarn::eOk);
        // The layer is off, not frozen. This one property decides between the modes tried below:
        // mode 1 respects it and mode 4 does not.
        off->setIsOff(true);
        ASSERT_EQ(layers->add(offId, off), Tarn::eOk);
        ASSERT_EQ(off->close(), Tarn::eOk);
    }
    KoDbObjectId labelId;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(database.imp()->modelSpaceId(), KoDb::kForWrite);
        auto* label = new Label;
        ASSERT_EQ(space->appendKoDbEntity(labelId, label), Tarn::eOk);
        ASSERT_EQ(label->setLayer(offId), Tarn::eOk);
        // Making the label annotative gives it the current scale, which is the first one. Only
        // objects that carry the previous scale are candidates for the new one.
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(label)->setAnnotative(label, true), Tarn::eOk);
        ASSERT_EQ(label->close(), Tarn::eOk);
    }
    // Opens the label anew for each count, so the number comes from the database as it is at that
    // moment. The label must not be open for write when this is called.
    auto scalesOf = [&] {
        KoDbObjectPointer<Label> label(labelId, KoDb::kForRead);
        return KoDbObjectContextPE::getObjectContextPE(label)->numContexts(label, u"KODB_ANNOTATIONSCALES");
    };
    ASSERT_EQ(scalesOf(), 1);
    // A reference and not a copy: assigning to it changes the host's preference that the database
    // reads, and the guard on the next line undoes that.
    std::int16_t& mode = getPrefsVariable()->annotationAutoScale;
    const ModeKept restore{mode};
    ASSERT_EQ(database.setAnnoAllVisible(false), Tarn::eOk);
    mode = 1; // the label lies on a layer that is off, which the layer rules refuse
    ASSERT_EQ(database.setCannoscaleId(half), Tarn::eOk);
    EXPECT_EQ(scalesOf(), 1);
    ASSERT_EQ(database.setCannoscaleId(first), Tarn::eOk);
    mode = 4;
    {
        // In mode 4 the layer no longer protects the label, as the end of the test shows, so a
        // count that stays at 1 here is the work of this guard alone.
        KoDbDisableAnnoAutoScale off;
        EXPECT_EQ(mode, 4) << "the guard leaves the host's mode as it is";
        ASSERT_EQ(database.setCannoscaleId(half), Tarn::eOk);
        EXPECT_EQ(scalesOf(), 1);
        ASSERT_EQ(database.setCannoscaleId(first), Tarn::eOk);
    }
    // A guard that another thread holds, as its save does, switches auto-scale off for that thread only.
    std::promise<void> held;
    // Two promises put the threads in step. The first tells the main thread that the other's guard
    // exists, the second keeps that guard alive until the scale has been changed. Without them the
    // two could run one after the other and the test would prove nothing.
    std::promise<void> done;
    std::thread other([&] {
        KoDbDisableAnnoAutoScale off;
        held.set_value();
        done.get_future().wait();
    });
    held.get_future().wait();
    // This is an EXPECT on purpose. An ASSERT would return from the test with the thread still
    // joinable, and the destructor of such a std::thread ends the program.
    EXPECT_EQ(database.setCannoscaleId(half), Tarn::eOk);
    // The other thread waits for this signal, so it must come before the join, which would
    // otherwise never return.
    done.set_value();
    other.join();
    // The guard was held by the other thread during the change, so this thread's auto-scale ran
    // and the label went from one scale to two.
    EXPECT_EQ(scalesOf(), 2);
    KoDbObjectPointer<Label> label(labelId, KoDb::kForRead);
    EXPECT_TRUE(KoDbObjectContextPE::getObjectContextPE(label)->hasContext(label, *boundScale(half)));
}

// Uses its own host and databases instead of the fixture, because it has to destroy databases in a
// chosen order while others live on.
TEST(AnnotationUpdates, AListLosesTheIdsOfADatabaseThatGoes)
{
    kodb::test::TestHost host;
    KoDbDatabase watcher(true, true);
    // Held by pointer so that reset() can destroy it in the middle of the test, while the watcher
    // still lists its id.
    auto other = std::make_unique<KoDbDatabase>(true, true);
    const KoDbObjectId own = watcher.cannoscaleId();
    const KoDbObjectId foreign = other->cannoscaleId();
    KoDbAnnoObjectBasePE::addAnnoUpdateArray(&watcher, own);
    KoDbAnnoObjectBasePE::addAnnoUpdateArray(&watcher, foreign);
    // The same id is added a second time. The length of 2 checked below, own and foreign, shows
    // that a duplicate is kept once.
    KoDbAnnoObjectBasePE::addAnnoUpdateArray(&watcher, foreign);
    KoArray<KoDbObjectId> ids;
    KoDbAnnoObjectBasePE::getAnnoUpdateArray(&watcher, ids);
    EXPECT_EQ(ids.length(), 2);
    other.reset();
    KoDbAnnoObjectBasePE::getAnnoUpdateArray(&watcher, ids);
    // The same array is passed again and now holds 1 id. The call therefore replaces the content
    // and does not append to it, and the foreign id left with its database.
    ASSERT_EQ(ids.length(), 1);
    EXPECT_EQ(ids[0], own);

    // A watcher that goes first leaves the watched database alone.
    auto second = std::make_unique<KoDbDatabase>(true, true);
    {
        // The opposite order: the watcher ends with this scope and the database it watched is
        // destroyed afterwards, which must not reach back to the watcher.
        KoDbDatabase early(true, true);
        KoDbAnnoObjectBasePE::addAnnoUpdateArray(&early, second->cannoscaleId());
    }
    second.reset();
    KoDbAnnoObjectBasePE::removeAnnoUpdateArray(&watcher, own);
    KoDbAnnoObjectBasePE::getAnnoUpdateArray(&watcher, ids);
    EXPECT_EQ(ids.length(), 0);
}

#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"

namespace {

// Labels on two layers that a layout's viewport freezes and one on a plain layer: with each allocation in turn
// failing, the auto-scale answers the shortage before any label changes, or answers eOk with both frozen layers
// listed and their labels left at their one scale; before, a frozen-layer list that came out short let those labels
// take the new scale with eOk.
TEST_F(Annotative, AutoScaleUnderShortageGivesNoScaleToLabelsOnLayersAViewportFreezes)
{
    // The sweep works by making the counted allocations fail one after the other, so without the
    // counting there is nothing to run.
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId first = database.cannoscaleId();
    const KoDbObjectId half = kodb::test::scaleNamed(database, u"1:2");
    // Positions are shared with the labels made later: label 0 lies on layer 0 and so on. Layers 0
    // and 1 get frozen, layer 2 stays plain.
    KoDbObjectId layers[3];
    {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
        for (int at = 0; at < 3; ++at) {
            auto* layer = new KoDbLayerTableRecord;
            // Adding the index to the letter gives LayerA, LayerB and LayerC, since the table
            // needs a distinct name for each.
            ASSERT_EQ(layer->setName((std::u16string(u"Layer") + char16_t(u'A' + at)).c_str()), Tarn::eOk);
            ASSERT_EQ(table->add(layers[at], layer), Tarn::eOk);
            ASSERT_EQ(layer->close(), Tarn::eOk);
        }
    }
    {
        KoDbObjectPointer<KoDbBlockTableRecord> paper(database.imp()->paperSpaceId(), KoDb::kForWrite);
        ASSERT_EQ(paper.status(), Tarn::eOk);
        auto* viewport = new KoDbViewport;
        KoDbObjectId viewportId;
        ASSERT_EQ(paper->appendKoDbEntity(viewportId, viewport), Tarn::eOk);
        KoArray<KoDbObjectId> frozen;
        frozen.append(layers[0]);
        frozen.append(layers[1]);
        // The layers are frozen for this viewport alone; the layer records themselves are not
        // touched. The auto-scale has to find them by going through the viewports.
        ASSERT_EQ(viewport->freezeLayersInViewport(frozen), Tarn::eOk);
        ASSERT_EQ(viewport->close(), Tarn::eOk);
    }
    KoDbObjectId labels[3];
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(database.imp()->modelSpaceId(), KoDb::kForWrite);
        for (int at = 0; at < 3; ++at) {
            auto* label = new Label;
            ASSERT_EQ(space->appendKoDbEntity(labels[at], label), Tarn::eOk);
            ASSERT_EQ(label->setLayer(layers[at]), Tarn::eOk);
            ASSERT_EQ(KoDbAnnotativeObjectPE::of(label)->setAnnotative(label, true), Tarn::eOk);
            ASSERT_EQ(label->close(), Tarn::eOk);
        }
    }
    // Made once ahead of the sweep, so that setup and checks have the scale at hand without
    // building it again for each run.
    const std::unique_ptr<KoDbAnnotationScale> halfScale = boundScale(half);
    auto scalesOf = [&](int at) {
        KoDbObjectPointer<Label> label(labels[at], KoDb::kForRead);
        return KoDbObjectContextPE::getObjectContextPE(label)->numContexts(label, u"KODB_ANNOTATIONSCALES");
    };
    std::int16_t& mode = getPrefsVariable()->annotationAutoScale;
    const ModeKept restore{mode};
    mode = 1;
    ASSERT_EQ(database.setAnnoAllVisible(false), Tarn::eOk);

    KoArray<KoDbObjectId> frozen;
    Tarn::ErrorStatus status = Tarn::eOk;
    // Calls the auto-scale directly instead of changing the current scale, which gives the test
    // its status and its list. The ids are copied afresh for each run, so no run can alter what
    // the next one starts from.
    auto scale = [&] {
        KoDbObjectId from = first;
        KoDbObjectId to = half;
        status = kodbAnnoAutoScale(&database, from, to, frozen);
    };
    // Brings the labels back to one scale. A run that succeeded has left 1:2 on the label of the
    // plain layer, and without its removal the next run would count 2 from the start.
    auto setup = [&] {
        for (const KoDbObjectId id : labels) {
            KoDbObjectPointer<Label> label(id, KoDb::kForWrite);
            KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(label);
            if (contexts->hasContext(label, *halfScale)) {
                ASSERT_EQ(contexts->removeContext(label, *halfScale), Tarn::eOk);
            }
        }
        frozen = KoArray<KoDbObjectId>();
        // A new array has no spare room, and growing by one makes the list allocate as it fills.
        // With a larger step one allocation could cover both layers, and the failure at the second
        // would never be tried.
        frozen.setGrowLength(1);
    };
    // One run without any failure comes first. It proves that the plain label does get scaled;
    // otherwise a function that did nothing would pass the checks for unchanged labels.
    setup();
    scale();
    ASSERT_EQ(status, Tarn::eOk);
    ASSERT_EQ(scalesOf(2), 2) << "the label on the plain layer takes the new scale";
    int failures = 0;
    // The sweep takes the setup, the operation and a check. The check is told whether the planned
    // failure was reached, so an error without one counts as wrong.
    kodb::test::sweepNothrowAllocations(setup, scale, [&](bool fired) {
        // These two hold for both outcomes: no shortage may let a label on a frozen layer take the
        // new scale.
        EXPECT_EQ(scalesOf(0), 1);
        EXPECT_EQ(scalesOf(1), 1);
        if (status == Tarn::eOk) {
            // A success has to name both frozen layers. A shorter list with eOk would mean that
            // the shortage was swallowed.
            EXPECT_EQ(frozen.length(), 2);
            EXPECT_TRUE(frozen.contains(layers[0]) && frozen.contains(layers[1]));
            return;
        }
        ++failures;
        EXPECT_TRUE(fired);
        EXPECT_EQ(status, Tarn::eOutOfMemory);
        EXPECT_EQ(frozen.length(), 0);
        // The plain label would take the scale in a full run, so a count of 1 shows that the
        // failure came before any label was changed.
        EXPECT_EQ(scalesOf(2), 1);
    });
    // Makes sure that at least one run answered a shortage. Without it the sweep could pass
    // through the success branch alone.
    EXPECT_GT(failures, 0);
}

/// Annotative labels appended to model space, each with the one scale a new annotative entity gets.
std::vector<KoDbObjectId> addLabels(KoDbDatabase& database, int count)
{
    std::vector<KoDbObjectId> labels;
    for (int at = 0; at < count; ++at) {
        // The label is created and appended first, then opened through its id. The pointer closes
        // it at the end of each turn, so the labels are ready to be opened by others when the
        // function returns.
        KoDbObjectPointer<Label> label(kodb::test::appendToBlock(database.imp()->modelSpaceId(), new Label),
                                       KoDb::kForWrite);
        // EXPECT is used because the function returns a value, and the ASSERT macros work only in
        // functions that return void.
        EXPECT_EQ(KoDbAnnotativeObjectPE::of(label)->setAnnotative(label, true), Tarn::eOk);
        labels.push_back(label->objectId());
    }
    return labels;
}

/// The label's scales; -1 when it does not open, as one left open for write by a failed operation.
int scalesOfLabel(KoDbObjectId id)
{
    KoDbObjectPointer<Label> label(id, KoDb::kForRead);
    // The -1 can match neither the count for an unscaled label nor that for a scaled one, so a
    // label left open shows up in the checks instead of ending the sweep.
    if (label.status() != Tarn::eOk)
        return -1;
    return KoDbObjectContextPE::getObjectContextPE(label)->numContexts(label, u"KODB_ANNOTATIONSCALES");
}

/// Takes the scale back from every label that has it, so that each run of a sweep starts from one scale apiece.
void dropScale(const std::vector<KoDbObjectId>& labels, const KoDbAnnotationScale& scale)
{
    for (const KoDbObjectId id : labels) {
        KoDbObjectPointer<Label> label(id, KoDb::kForWrite);
        // Runs at the start of each sweep step and so also catches a label that the step before it
        // left open for write.
        ASSERT_EQ(label.status(), Tarn::eOk) << "a label was left open";
        KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(label);
        if (contexts->hasContext(label, scale)) {
            ASSERT_EQ(contexts->removeContext(label, scale), Tarn::eOk);
        }
    }
}

// Four labels that every mode scales, with each allocation in turn failing or throwing: the auto-scale gives the
// new scale to all of them with eOk, or answers the shortage (or lets the throw go on) with every label at its one
// scale and the caller's frozen-layer list as it came; before, the labels scaled ahead of the failure kept the new
// scale.
TEST_F(Annotative, AutoScaleUnderShortageScalesEveryLabelOrNone)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId first = database.cannoscaleId();
    const KoDbObjectId half = kodb::test::scaleNamed(database, u"1:2");
    const std::vector<KoDbObjectId> labels = addLabels(database, 4);
    const std::unique_ptr<KoDbAnnotationScale> halfScale = boundScale(half);
    std::int16_t& mode = getPrefsVariable()->annotationAutoScale;
    const ModeKept restore{mode};
    // The two modes treat the caller's layer list differently, which the check for success depends
    // on; the labels lie on no special layer and are scaled in both.
    for (const std::int16_t rule : {std::int16_t{1}, std::int16_t{4}}) {
        SCOPED_TRACE(testing::Message() << "mode " << rule);
        mode = rule;
        // The same work is swept twice: once with the allocations that answer null and once with
        // those that throw std::bad_alloc.
        for (const bool nothrow : {true, false}) {
            SCOPED_TRACE(nothrow ? "failing" : "throwing");
            KoArray<KoDbObjectId> frozen;
            Tarn::ErrorStatus status = Tarn::eOk;
            bool thrown = false;
            auto setup = [&] {
                dropScale(labels, *halfScale);
                frozen = KoArray<KoDbObjectId>();
                frozen.setGrowLength(1);
                frozen.append(first); // not a layer: it stays when a failure gives the list back
            };
            auto scale = [&] {
                KoDbObjectId from = first;
                KoDbObjectId to = half;
                // Reset here because a throw leaves status at the value of an earlier run. The
                // check therefore looks at thrown first and reads status only when it is false.
                thrown = false;
                try {
                    status = kodbAnnoAutoScale(&database, from, to, frozen);
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
            };
            int failures = 0;
            kodb::test::sweepAllocations(nothrow, setup, scale, [&](bool fired) {
                int scaled = 0;
                for (const KoDbObjectId id : labels)
                    scaled += scalesOfLabel(id) == 2;
                if (!thrown && status == Tarn::eOk) {
                    EXPECT_EQ(scaled, 4);
                    // Mode 1 looks for frozen layers and keeps the one id already in the list, so
                    // the length is 1. Mode 4 has no use for the list and leaves it empty, so the
                    // length is 0.
                    EXPECT_EQ(frozen.length(), rule < 3 ? 1 : 0);
                    return;
                }
                ++failures;
                EXPECT_TRUE(fired);
                if (!thrown) {
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                }
                // Nothing between 0 and 4 is accepted: labels scaled ahead of the failure must
                // have been taken back.
                EXPECT_EQ(scaled, 0);
                ASSERT_EQ(frozen.length(), 1);
                // The length alone would not show that the list is the caller's own, so the entry
                // put in by the setup is compared too.
                EXPECT_EQ(frozen[0], first);
            });
            EXPECT_GT(failures, 0);
        }
    }
}

/// The scales of the drawing's scale list that are not erased.
int liveScales(KoDbDatabase& database)
{
    // Counts through the dictionary and not the context collection, so a copied scale that was
    // left behind or erased again can be told apart. A list that does not open gives -1.
    KoDbObjectPointer<KoDbDictionary> list(kodb::scaleListId(&database), KoDb::kForRead);
    if (list.status() != Tarn::eOk)
        return -1;
    int count = 0;
    // The iterator is allocated for the caller, and the unique_ptr frees it. An erased entry adds
    // 0, so a copy that was taken back does not count.
    const std::unique_ptr<KoDbDictionaryIterator> entries(list->newIterator());
    for (; !entries->done(); entries->next())
        count += !entries->objectId().isErased();
    return count;
}

// Labels of a drawing attached as an external reference are handed to their own drawing's scale list: with each
// allocation in turn failing or throwing, the call lists that drawing and gives every label the drawing's copy of
// the scale with eOk, or answers the shortage (or lets the throw go on) with no label scaled, the caller's list of
// drawings and the drawing's scale list as they came; before, a label that found no memory left labels unscaled with
// eOk, a throw left the labels before it scaled, and a failure left the copy of the scale in the drawing's list.
TEST_F(Annotative, AutoScaleOfAnExternalReferenceListsItsDrawingOrAnswersTheShortage)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId first = database.cannoscaleId();
    const KoDbObjectId half = kodb::test::scaleNamed(database, u"1:2");
    std::int16_t& mode = getPrefsVariable()->annotationAutoScale;
    const ModeKept restore{mode};
    // This mode does not go by the layer rules, so the labels depend only on the scale they carry
    // and on the available memory.
    mode = 4;
    // A fresh reference drawing for each run: each copy of the scale that it takes stays in its list.
    std::unique_ptr<KoDbDatabase> xref;
    std::vector<KoDbObjectId> labels;
    KoArray<void*> drawings;
    KoArray<KoDbObjectId> frozen;
    Tarn::ErrorStatus status = Tarn::eOk;
    int scalesBefore = 0;
    auto setup = [&] {
        // The assignment destroys the drawing of the run before, so its label ids and its entry in
        // the list are stale from here on; both are filled again below.
        xref = std::make_unique<KoDbDatabase>(true, true);
        xref->imp()->setXrefBlockId(first); // any id of the host drawing stands for the block here
        ASSERT_EQ(xref->setAnnoAllVisible(true), Tarn::eOk);
        labels = addLabels(*xref, 3);
        // Taken after the labels are made and just before the call, so the comparison at the end
        // sees only what the call itself added.
        scalesBefore = liveScales(*xref);
        drawings = KoArray<void*>();
        drawings.setGrowLength(1);
        // The host drawing already stands in the list. A success therefore adds the reference at
        // index 1, and a failure must leave exactly this one entry. Growing by one makes that
        // addition allocate.
        drawings.append(&database);
    };
    bool thrown = false;
    auto scale = [&] {
        KoDbObjectId from = first;
        KoDbObjectId to = half;
        thrown = false;
        try {
            status = kodbAnnoAutoScale(xref.get(), from, to, frozen, &drawings);
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
    };
    setup();
    ASSERT_EQ(scalesOfLabel(labels[0]), 1);
    // A run without failure comes first, to show that the labels of the reference do receive the
    // scale and that the drawing is listed.
    scale();
    ASSERT_EQ(status, Tarn::eOk);
    ASSERT_EQ(drawings.length(), 2);
    EXPECT_EQ(drawings[1], xref.get());
    EXPECT_EQ(scalesOfLabel(labels[2]), 2);
    for (const bool nothrow : {true, false}) {
        SCOPED_TRACE(nothrow ? "failing" : "throwing");
        int failures = 0;
        kodb::test::sweepAllocations(nothrow, setup, scale, [&](bool fired) {
            int scaled = 0;
            for (const KoDbObjectId id : labels)
                scaled += scalesOfLabel(id) == 2;
            if (!thrown && status == Tarn::eOk) {
                EXPECT_EQ(scaled, 3);
                ASSERT_EQ(drawings.length(), 2);
                EXPECT_EQ(drawings[1], xref.get());
                return;
            }
            ++failures;
            EXPECT_EQ(scaled, 0);
            EXPECT_TRUE(fired);
            if (!thrown) {
                EXPECT_EQ(status, Tarn::eOutOfMemory);
            }
            // The scale is copied into the reference's own list before labels can carry it. After
            // a failure that copy has to be gone as well, or the list would count one more than
            // before the call.
            EXPECT_EQ(liveScales(*xref), scalesBefore) << "the reference's copy of the scale stayed";
            ASSERT_EQ(drawings.length(), 1);
            // The one entry left must be the host drawing; the reference may not be announced when
            // its labels were not scaled.
            EXPECT_EQ(drawings[0], &database);
        });
        EXPECT_GT(failures, 0);
    }
}

// A layout's three viewports, each at a scale: with each allocation that answers null failing in turn, a start of
// the view iterator lists the model view and the three, or answers eOutOfMemory; before, a viewport list cut short
// gave fewer views with eOk.
TEST_F(Annotative, TheViewIteratorListsEveryViewportOrAnswersTheShortage)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    {
        KoDbObjectPointer<KoDbBlockTableRecord> paper(database.imp()->paperSpaceId(), KoDb::kForWrite);
        ASSERT_EQ(paper.status(), Tarn::eOk);
        // Three different scales, one for each viewport, so each viewport gives a view of its own.
        for (const char16_t* name : {u"1:1", u"1:2", u"1:4"}) {
            auto* viewport = new KoDbViewport;
            KoDbObjectId viewportId;
            ASSERT_EQ(paper->appendKoDbEntity(viewportId, viewport), Tarn::eOk);
            ASSERT_EQ(viewport->setAnnotationScale(kodb::test::scaleNamed(database, name)), Tarn::eOk);
            ASSERT_EQ(viewport->close(), Tarn::eOk);
        }
    }
    KoDbAnnotationScaleViewCollectionIterator views(&database);
    ASSERT_EQ(views.startStatus(), Tarn::eOk);
    // Counting uses the iterator up: it runs to the end and does not go back. Another count needs
    // a new start(), which the sweep calls in each of its runs.
    auto count = [&] {
        int listed = 0;
        for (; !views.done(); views.next())
            ++listed;
        return listed;
    };
    // One model view and the three viewports make 4. The sheet's own viewport is not among them.
    ASSERT_EQ(count(), 4);
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    // The setup is empty because start() itself begins the list anew, whatever the run before it
    // left.
    kodb::test::sweepNothrowAllocations([] {}, [&] { status = views.start(); },
                                        [&](bool fired) {
                                            EXPECT_EQ(views.startStatus(), status);
                                            // The count is taken after a failure too, so an
                                            // iterator whose start failed must still come to an
                                            // end.
                                            const int listed = count();
                                            if (status == Tarn::eOk) {
                                                EXPECT_EQ(listed, 4);
                                                return;
                                            }
                                            ++failures;
                                            EXPECT_TRUE(fired);
                                            EXPECT_EQ(status, Tarn::eOutOfMemory);
                                        });
    EXPECT_GT(failures, 0);
}

} // namespace

namespace {

// The annotative entities of model space and of a block its reference uses, gathered into a list that grows one id
// at a time while each allocation in turn fails: eOk with all of them, or eOutOfMemory with the list as it came;
// before, entities were left out with eOk, and the auto-scale passed them over.
TEST_F(Annotative, TheAnnotativeEntitiesAreGatheredWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId block = kodb::test::addBlock(database, u"NOTES");
    // Model space appears twice around the block, so its labels are not all made in one go. Three
    // turns of three give nine labels.
    for (const KoDbObjectId owner : {database.imp()->modelSpaceId(), block, database.imp()->modelSpaceId()})
        for (int at = 0; at < 3; ++at) {
            KoDbObjectPointer<Label> label(kodb::test::appendToBlock(owner, new Label), KoDb::kForWrite);
            ASSERT_EQ(KoDbAnnotativeObjectPE::of(label)->setAnnotative(label, true), Tarn::eOk);
        }
    (void)kodb::test::appendToBlock(database.imp()->modelSpaceId(), new KoDbBlockReference(KoGePoint3d(), block));
    KoArray<KoDbObjectId> held;
    // The list starts with the note's id, which is not annotative. It stands for what a caller may
    // already have in the list and must still be there after the call.
    held.append(id);
    KoArray<KoDbObjectId> whole = held;
    ASSERT_EQ(kodbGetAnnotativeEntities(&database, whole), Tarn::eOk);
    // Nine labels and the id that was already there make 10: the function appends, and the block's
    // labels count once.
    EXPECT_EQ(whole.length(), 10);
    EXPECT_GT(kodb::test::sweepListFill(
                  held, [&](KoArray<KoDbObjectId>& list) { return kodbGetAnnotativeEntities(&database, list); }),
              0);
}

} // namespace

namespace {

// The scales of a note, listed into a list that grows one context at a time while each allocation in turn fails:
// eOk with every scale, or eOutOfMemory with none and no context left behind; before, a scale was left out with
// eOk and its context lost.
TEST_F(Annotative, TheScalesOfAnObjectAreListedWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // The note stays open for write throughout, so the contexts are listed from the open object
    // and no opening takes part in the sweep.
    KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(note);
    for (const char16_t* name : {u"1:2", u"1:4", u"1:10", u"2:1"})
        ASSERT_EQ(contexts->addContext(note, *boundScale(kodb::test::scaleNamed(database, name))), Tarn::eOk);
    const int whole = contexts->numContexts(note, u"KODB_ANNOTATIONSCALES");
    // Only the four added scales count. The note was never made annotative, so the current scale
    // was not put on it.
    ASSERT_EQ(whole, 4);
    KoArray<void*> listed;
    // The listed contexts belong to the caller, but the array holds plain void pointers and frees
    // only its own storage. Each has to be cast back to its class for its destructor to run, and
    // only then may the array be replaced.
    const auto drop = [&] {
        for (void* context : listed)
            delete static_cast<KoDbObjectContext*>(context);
        listed = KoArray<void*>();
        listed.setGrowLength(1);
    };
    Tarn::ErrorStatus status = Tarn::eOk;
    std::int64_t liveBefore = 0;
    int failures = 0;
    kodb::test::sweepNothrowAllocations(
        drop,
        [&] {
            // Taken inside the operation, after the setup has freed the contexts of the run
            // before, so the difference shows only what this call leaves.
            liveBefore = kodb::test::threadLiveBlocks();
            status = contexts->getContexts(note, u"KODB_ANNOTATIONSCALES", listed);
        },
        [&](bool fired) {
            if (status == Tarn::eOk) {
                EXPECT_EQ(listed.length(), whole);
                return;
            }
            ++failures;
            EXPECT_TRUE(fired);
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            EXPECT_EQ(listed.length(), 0);
            // The array may still own storage although its length is 0. It is replaced before the
            // count, so that only contexts left behind could make the numbers differ.
            listed = KoArray<void*>();
            EXPECT_EQ(kodb::test::threadLiveBlocks(), liveBefore) << "contexts left behind";
        });
    // A run that succeeded leaves its contexts in the list, and no further setup follows the last
    // one.
    drop();
    EXPECT_GT(failures, 0);
}

} // namespace

namespace {

// A scale added to an annotative object of each kind that keeps its data through the full protocol, from its default
// data or from the data of another scale, with each allocation in turn failing or throwing: eOk with the scale, or
// eOutOfMemory or a throw with the object as it came; a shortage is never answered as an input the object refuses.
// Before, an MText whose sizes could not be brought to the new scale let the throw out with the scale kept.
TEST_F(Annotative, AScaleIsAddedToAnObjectOrTheShortageIsTold)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // The scale to be added and the one that may serve as its source are both made ahead of the
    // sweep.
    const std::unique_ptr<KoDbAnnotationScale> half = boundScale(kodb::test::scaleNamed(database, u"1:2"));
    const std::unique_ptr<KoDbAnnotationScale> quarter = boundScale(kodb::test::scaleNamed(database, u"1:4"));
    const KoDbObjectId space = database.imp()->modelSpaceId();
    struct Kind
    {
        const char* name;
        // Makes a new entity that belongs to nobody yet. A fresh one is needed for each run, so
        // the table holds functions and not objects.
        std::function<KoDbEntity*()> make;
    };
    const Kind kinds[] = {
        {"label", [] { return new Label; }},
        {"text", [] { return new KoDbText(KoGePoint3d(), u"x", KoDbObjectId::kNull, 1.0, 0.0); }},
        {"mtext",
         [] {
             auto* text = new KoDbMText;
             (void)text->setContents(u"x");
             return text;
         }},
        {"leader",
         [] {
             auto* leader = new KoDbLeader;
             (void)leader->appendVertex(KoGePoint3d(0, 0, 0));
             (void)leader->appendVertex(KoGePoint3d(5, 5, 0));
             return leader;
         }},
        {"tolerance", [] { return new KoDbFcf; }},
        {"dimension",
         [] { return new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)); }},
        {"multileader",
         [] {
             // addLeaderLine() reports the index of the new line through this variable. The test
             // has no use for it beyond giving the multileader some content.
             auto* leader = new KoDbMLeader;
             int line = 0;
             (void)leader->addLeaderLine(KoGePoint3d(1, 1, 0), line);
             return leader;
         }},
    };
    for (const Kind& kind : kinds)
        for (const bool fromAnother : {false, true})
            for (const bool nothrow : {true, false}) {
                SCOPED_TRACE(testing::Message() << kind.name << (fromAnother ? " from another scale" : "")
                                                << (nothrow ? " failing" : " throwing"));
                KoDbEntity* entity = nullptr;
                KoDbObjectContextPE* contexts = nullptr;
                // Null selects the call that starts from default data. Otherwise it points at the
                // 1:4 data of the current entity and is renewed with it in each setup.
                KoDbObjectContextData* model = nullptr;
                Tarn::ErrorStatus status = Tarn::eOk;
                bool thrown = false;
                int failures = 0;
                kodb::test::sweepAllocations(
                    nothrow,
                    [&] {
                        // Each run works on a new entity, since a failed one could hide damage
                        // that the next run would inherit. It is left open for write here, and the
                        // check closes it.
                        ASSERT_EQ(
                            kodbOpenKoDbObject(entity, kodb::test::appendToBlock(space, kind.make()), KoDb::kForWrite),
                            Tarn::eOk);
                        contexts = KoDbObjectContextPE::getObjectContextPE(entity);
                        ASSERT_NE(contexts, nullptr);
                        model = nullptr;
                        if (fromAnother) {
                            ASSERT_EQ(contexts->addContext(entity, *quarter), Tarn::eOk);
                            model = contexts->getContextData(entity, *quarter);
                        }
                    },
                    [&] {
                        // Reset for each run, because after a throw the status still has its
                        // earlier value and must not be read.
                        thrown = false;
                        try {
                            status = model ? contexts->addContext(entity, *half, model)
                                           : contexts->addContext(entity, *half);
                        } catch (const std::bad_alloc&) {
                            thrown = true;
                        }
                    },
                    [&](bool fired) {
                        // Both answers are taken first because the entity is closed on the next
                        // statement, after which the pointer must not be used.
                        const bool has = contexts->hasContext(entity, *half);
                        const int count = contexts->numContexts(entity, u"KODB_ANNOTATIONSCALES");
                        (void)entity->close();
                        if (!thrown && status == Tarn::eOk) {
                            EXPECT_TRUE(has);
                            return;
                        }
                        ++failures;
                        EXPECT_TRUE(fired);
                        if (!thrown) {
                            // A shortage must come back as a shortage. An answer such as invalid
                            // input would make the caller believe that the object cannot take the
                            // scale.
                            EXPECT_EQ(status, Tarn::eOutOfMemory);
                        }
                        EXPECT_FALSE(has);
                        // With a source scale the 1:4 entry must still be there alone, which gives
                        // 1; without one the entity has no scales, which gives 0.
                        EXPECT_EQ(count, fromAnother ? 1 : 0);
                    });
                // Their data are made with the allocations that throw.
                if (!nothrow) {
                    // At least one failure is demanded only in the throwing sweep; in the other, a
                    // kind may pass without one.
                    EXPECT_GT(failures, 0);
                }
            }
}

} // namespace

namespace {

// Each class's object-context extension is a class of its own, registered under its parent with its proxy flags,
// and its objects find it; derived classes find that of their nearest base.
TEST(ObjectContextExtensions, EachClassHasItsOwnRegisteredExtension)
{
    // The host comes first, because the objects of the table and the lookups in it need the
    // classes to be registered.
    kodb::test::TestHost host;
    struct Row
    {
        std::unique_ptr<KoDbObject> object;
        const char16_t* extension;
        const char16_t* parent;
        std::int32_t proxyFlags;
    };
    // Several rows share an extension: an attribute uses that of text, and the arc dimension that
    // of the angular ones. The large radial dimension is the one whose parent is another concrete
    // extension, and the multileader's is the one with proxy flags other than 0.
    Row rows[] = {
        {std::make_unique<KoDbText>(), u"KoDbObjectContextTextPE", u"KoDbObjectContextPE", 0},
        {std::make_unique<KoDbAttribute>(), u"KoDbObjectContextTextPE", u"KoDbObjectContextPE", 0},
        {std::make_unique<KoDbMText>(), u"KoDbObjectContextMTextPE", u"KoDbObjectContextPE", 0},
        {std::make_unique<KoDbLeader>(), u"KoDbObjectContextLeaderPE", u"KoDbObjectContextPE", 0},
        {std::make_unique<KoDbFcf>(), u"KoDbObjectContextFcfPE", u"KoDbObjectContextPE", 0},
        {std::make_unique<KoDbBlockReference>(), u"KoDbObjectContextBlkRefPE", u"KoDbObjectContextPE", 0},
        {std::make_unique<KoDbMLeader>(), u"KoDbObjectContextMLeaderPE", u"KoDbObjectContextPE", 27},
        {std::make_unique<KoDbHatch>(), u"KoDbObjectContextHatchPE", u"KoDbObjectContextPE", 0},
        {std::make_unique<KoDbAlignedDimension>(), u"KoDbObjectContextAlDimPE", u"KoDbObjectContextDimPE", 0},
        {std::make_unique<KoDbRotatedDimension>(), u"KoDbObjectContextAlDimPE", u"KoDbObjectContextDimPE", 0},
        {std::make_unique<KoDb2LineAngularDimension>(), u"KoDbObjectContextAngDimPE", u"KoDbObjectContextDimPE", 0},
        {std::make_unique<KoDb3PointAngularDimension>(), u"KoDbObjectContextAngDimPE", u"KoDbObjectContextDimPE", 0},
        {std::make_unique<KoDbArcDimension>(), u"KoDbObjectContextAngDimPE", u"KoDbObjectContextDimPE", 0},
        {std::make_unique<KoDbRadialDimension>(), u"KoDbObjectContextRaDimPE", u"KoDbObjectContextDimPE", 0},
        {std::make_unique<KoDbRadialDimensionLarge>(), u"KoDbObjectContextRaDimLrgPE", u"KoDbObjectContextRaDimPE", 0},
        {std::make_unique<KoDbDiametricDimension>(), u"KoDbObjectContextDmDimPE", u"KoDbObjectContextDimPE", 0},
        {std::make_unique<KoDbOrdinateDimension>(), u"KoDbObjectContextOrdDimPE", u"KoDbObjectContextDimPE", 0},
    };
    for (const Row& row : rows) {
        const std::string name = kodb::test::narrow(row.extension);
        SCOPED_TRACE(name);
        // The registry is asked by name and gives a general object, so the cast also proves that
        // the entry is a class.
        const auto* registered = KoRxClass::cast(korxSysClasses()->getAt(row.extension));
        ASSERT_NE(registered, nullptr);
        ASSERT_NE(registered->parentClass(), nullptr);
        EXPECT_EQ(std::u16string_view(registered->parentClass()->name()), row.parent);
        EXPECT_EQ(registered->proxyFlags(), row.proxyFlags);
        EXPECT_EQ(registered->ztxName(), nullptr);
        // The registry's class is held as const here while create() is called on a non-const one.
        // The new object must report exactly this class, which fails if an extension merely
        // inherits its parent's description.
        const std::unique_ptr<KoRxObject> made(const_cast<KoRxClass*>(registered)->create());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->isA(), registered);
        EXPECT_NE(KoDbObjectContextPE::cast(made.get()), nullptr);
        const KoDbObjectContextPE* found = KoDbObjectContextPE::getObjectContextPE(row.object.get());
        ASSERT_NE(found, nullptr);
        // Closes the circle: the extension reached through the object is of the same class as the
        // one found by name.
        EXPECT_EQ(found->isA(), registered);
    }
    // No row finds the shared parent of the dimension extensions as its own, so its place in the
    // hierarchy is checked by itself.
    const auto* dimensions = KoRxClass::cast(korxSysClasses()->getAt(u"KoDbObjectContextDimPE"));
    ASSERT_NE(dimensions, nullptr);
    EXPECT_EQ(std::u16string_view(dimensions->parentClass()->name()), u"KoDbObjectContextPE");
}

} // namespace

namespace {

// Asks for the C++ type and not the registered class. Implementations without a class of their own
// report their interface through isA(), so only the dynamic_cast can tell them apart. A null
// pointer gives false.
template <typename Extension>
bool isOf(const KoRxObject* found)
{
    return dynamic_cast<const Extension*>(found) != nullptr;
}

// The annotative and paper-orientation extensions that each class is given: the implementations without a class of
// their own answer as their interface, the multileader's and its style's have their own registered class; classes
// derived from these find the extension of their base.
TEST(AnnotativeExtensions, EachClassIsGivenTheExtensionOfItsRow)
{
    kodb::test::TestHost host;
    struct Row
    {
        std::unique_ptr<KoDbObject> object;
        // A test of the C++ type, filled with an instance of isOf. The class name in the next
        // field is checked separately, because several implementations share one name.
        std::function<bool(const KoRxObject*)> annotative;
        const char16_t* annotativeClass;
        std::function<bool(const KoRxObject*)> orientation; // none: the class has no row of its own
    };
    Row rows[] = {
        {std::make_unique<KoDbTextStyleTableRecord>(), isOf<KoDbAnnoObjectBasePE>, u"KoDbAnnotativeObjectPE",
         isOf<KoDbPaperOrientTextStylePE>},
        {std::make_unique<KoDbTableStyle>(), isOf<KoDbAnnoObjectBasePE>, u"KoDbAnnotativeObjectPE", nullptr},
        {std::make_unique<KoDbBlockTableRecord>(), isOf<KoDbAnnoObjectBasePE>, u"KoDbAnnotativeObjectPE",
         isOf<KoDbPaperOrientBlockPE>},
        {std::make_unique<KoDbDimStyleTableRecord>(), isOf<KoDbAnnoObjectBasePE>, u"KoDbAnnotativeObjectPE", nullptr},
        {std::make_unique<KoDbMLeaderStyle>(), isOf<KoDbAnnotativeObjectMLeaderStylePE>,
         u"KoDbAnnotativeObjectMLeaderStylePE", nullptr},
        {std::make_unique<KoDbText>(), isOf<KoDbAnnoEntityPE>, u"KoDbAnnotativeObjectPE", isOf<KoDbPaperOrientTextPE>},
        {std::make_unique<KoDbAttribute>(), isOf<KoDbAnnoEntityPE>, u"KoDbAnnotativeObjectPE",
         isOf<KoDbPaperOrientTextPE>},
        {std::make_unique<KoDbMText>(), isOf<KoDbAnnoEntityPE>, u"KoDbAnnotativeObjectPE",
         isOf<KoDbPaperOrientMTextPE>},
        {std::make_unique<KoDbBlockReference>(), isOf<KoDbAnnoEntityPE>, u"KoDbAnnotativeObjectPE",
         isOf<KoDbPaperOrientBlkRefPE>},
        {std::make_unique<KoDbTable>(), isOf<KoDbAnnoEntityPE>, u"KoDbAnnotativeObjectPE",
         isOf<KoDbPaperOrientBlkRefPE>},
        {std::make_unique<KoDbAlignedDimension>(), isOf<KoDbAnnoEntityPE>, u"KoDbAnnotativeObjectPE", nullptr},
        {std::make_unique<KoDbLeader>(), isOf<KoDbAnnoEntityPE>, u"KoDbAnnotativeObjectPE", nullptr},
        {std::make_unique<KoDbFcf>(), isOf<KoDbAnnoEntityPE>, u"KoDbAnnotativeObjectPE", nullptr},
        {std::make_unique<KoDbHatch>(), isOf<KoDbAnnoHatchPE>, u"KoDbAnnotativeObjectPE", isOf<KoDbPaperOrientHatchPE>},
        {std::make_unique<KoDbMLeader>(), isOf<KoDbAnnotativeObjectMLeaderPE>, u"KoDbAnnotativeObjectMLeaderPE",
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(kodb::test::narrow(row.object->isA()->name()));
        const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(row.object.get());
        ASSERT_NE(annotative, nullptr);
        EXPECT_TRUE(row.annotative(annotative));
        EXPECT_EQ(std::u16string_view(annotative->isA()->name()), row.annotativeClass);
        const KoDbPaperOrientationPE* orientation = KoDbPaperOrientationPE::of(row.object.get());
        // An empty function tests as false and stands for a class without an orientation
        // extension. The lookup must then give null, not some base extension.
        if (!row.orientation) {
            EXPECT_EQ(orientation, nullptr);
            continue;
        }
        ASSERT_NE(orientation, nullptr);
        EXPECT_TRUE(row.orientation(orientation));
        // All orientation extensions report the interface's class, which is why the line above had
        // to look at the C++ type.
        EXPECT_EQ(orientation->isA(), KoDbPaperOrientationPE::desc());
    }
    const auto* style = KoRxClass::cast(korxSysClasses()->getAt(u"KoDbAnnotativeObjectMLeaderStylePE"));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->parentClass(), KoDbAnnotativeObjectPE::desc());
    EXPECT_EQ(style->proxyFlags(), 27);
    // The registered class can make an instance by itself, and the result is the concrete
    // extension and not its interface.
    const std::unique_ptr<KoRxObject> made(const_cast<KoRxClass*>(style)->create());
    EXPECT_TRUE(isOf<KoDbAnnotativeObjectMLeaderStylePE>(made.get()));
    // Two of the implementations without a class of their own are looked up by name and must not
    // be in the registry.
    EXPECT_EQ(korxSysClasses()->getAt(u"KoDbAnnoEntityPE"), nullptr);
    EXPECT_EQ(korxSysClasses()->getAt(u"KoDbPaperOrientBlkRefPE"), nullptr);
}

} // namespace
