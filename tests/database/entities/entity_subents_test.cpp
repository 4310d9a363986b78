/*
 * Exercises what an entity does beyond its own geometry: subentity paths and highlighting, block
 * content properties, neighbours in a block's list, regeneration, redraw on close and material
 * mappers. Small classes take the place of host services and write down the calls they get, and a
 * test compares that record with what it expects. Tests on stored lines share a fixture that puts
 * three lines into the model space of a fresh database. Services, contexts and the working
 * database are set for one test and taken back at its end, because the objects behind them are
 * short-lived.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/ecs_pe.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/geometry/linear/fast_transform.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/objects/materials/material_values.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/runtime/host/process_settings.h>

#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "database/entities/entity_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "support/null_traits.h"
#include "support/redraw_watch.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

namespace {

// Numbers its edges from 1 and draws edge n with the marker 10 n.
class Edges : public KoDbEntity
{
public:
    // Appends to the caller's array and leaves earlier entries in place. Anything but an edge
    // numbered 1 or higher is refused before the array is touched: edge 2 gives 20, while face 1
    // gives eInvalidInput.
    Tarn::ErrorStatus getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                               KoArray<std::int64_t>& markers) const override
    {
        if (path.subentId().type() != KoDb::kSubentEdge || path.subentId().index() < 1)
            return Tarn::eInvalidInput;
        markers.append(path.subentId().index() * 10);
        return Tarn::eOk;
    }
};

class Bare : public KoDbEntity
{};

// Writes down each highlight call it is given.
class Highlights : public TarnInternalServices
{
public:
    // The value differs from 0, so the recorded text shows which calls passed on the host's
    // context: highlighting the whole entity arrives with 0, and both unhighlight calls arrive
    // with 7.
    std::int64_t highlightContext() override { return 7; }
    Tarn::ErrorStatus highlightMarkers(bool on, std::int32_t idCount, const KoDbObjectId*, std::int32_t markerCount,
                                       const std::int64_t* markers, std::int64_t context) override
    {
        // Ids are noted by count and markers by value, so edge 2 of one object reads "on ids 1
        // markers 20 context 7".
        std::string text = std::string(on ? "on" : "off") + " ids " + std::to_string(idCount) + " markers";
        for (std::int32_t i = 0; i < markerCount; ++i)
            text += " " + std::to_string(markers[i]);
        calls.push_back(text + " context " + std::to_string(context));
        return Tarn::eOk;
    }
    Tarn::ErrorStatus highlightEntity(bool on, const KoDbObjectId&, std::int64_t context) override
    {
        calls.push_back(std::string(on ? "on" : "off") + " entity context " + std::to_string(context));
        return Tarn::eOk;
    }
    // Kept in order of arrival, since the test compares the whole sequence at once.
    std::vector<std::string> calls;
};

TEST(SubentPaths, AreEqualOnlyWithTheSameIdsInTheSameOrderAndTheSameSubentity)
{
    // Two ids that differ; the test needs no objects behind them.
    const KoDbObjectId a(KoDbObjectId::Marker::kNone);
    const KoDbObjectId b(KoDbObjectId::Marker::kDefault);
    KoArray<KoDbObjectId> ab;
    ab.append(a);
    ab.append(b);
    KoArray<KoDbObjectId> ba;
    ba.append(b);
    ba.append(a);
    const KoDbSubentId edge1(KoDb::kSubentEdge, 1);
    const KoDbFullSubentPath path(ab, edge1);
    EXPECT_EQ(path, KoDbFullSubentPath(path));
    // From here on a single part of the path changes at a time, first the order of the ids, then
    // the edge number, then the subentity type, so a failure points to the part that was not
    // compared.
    EXPECT_NE(path, KoDbFullSubentPath(ba, edge1));
    EXPECT_NE(path, KoDbFullSubentPath(ab, KoDbSubentId(KoDb::kSubentEdge, 2)));
    EXPECT_NE(path, KoDbFullSubentPath(ab, KoDbSubentId(KoDb::kSubentVertex, 1)));
    // The short constructor, with one id, a type and an index, must build the same path as the one
    // that takes a ready subentity id.
    EXPECT_EQ(KoDbFullSubentPath(a, KoDb::kSubentFace, 3), KoDbFullSubentPath(a, KoDbSubentId(KoDb::kSubentFace, 3)));
    // The class is part of a subentity's identity too: edge 1 with a class given is not equal to
    // edge 1 without one.
    EXPECT_NE(KoDbSubentId(KoDb::kSubentEdge, 1), KoDbSubentId(KoDb::kSubentEdge, 1, KoDbEntity::desc()));

    KoDbFullSubentPath assigned;
    assigned = path;
    // Through the reference, source and target are the same object. An assignment that emptied its
    // id array before copying would end with length 0 instead of 2.
    KoDbFullSubentPath& same = assigned;
    assigned = same; // assigning a path to itself keeps it
    EXPECT_EQ(assigned, path);
    EXPECT_EQ(assigned.objectIds().logicalLength(), 2);
}

TEST(SubentPaths, AClassWithoutSubentitiesHasNone)
{
    // Bare overrides nothing, so the answers below are those of KoDbEntity itself. A class with
    // subentities has to override these methods to get anything but eNotApplicable or a null
    // pointer.
    Bare bare;
    const KoDbFullSubentPath path(KoDbObjectId::kNull, KoDb::kSubentEdge, 1);
    KoArray<KoDbFullSubentPath> paths;
    paths.append(path);
    EXPECT_EQ(bare.addSubentPaths(paths), Tarn::eNotApplicable);
    EXPECT_EQ(bare.deleteSubentPaths(paths), Tarn::eNotApplicable);
    EXPECT_EQ(bare.transformSubentPathsBy(paths, KoGeMatrix3d()), Tarn::eNotApplicable);
    KoDbExtents extents;
    EXPECT_EQ(bare.getSubentPathGeomExtents(path, extents), Tarn::eNotApplicable);
    KoArray<std::int64_t> markers;
    EXPECT_EQ(bare.getGsMarkersAtSubentPath(path, markers), Tarn::eNotApplicable);
    EXPECT_EQ(bare.subentPtr(path), nullptr);

    // Both outputs start with values a caller could mistake for a result. The call must reset them
    // to 0 and null even though it fails.
    std::int32_t count = 5;
    KoDbFullSubentPath* found = &paths[0];
    EXPECT_EQ(bare.getSubentPathsAtGsMarker(KoDb::kSubentEdge, 1, KoGePoint3d(), KoGeMatrix3d(), count, found),
              Tarn::eNotApplicable);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(found, nullptr);
    // The first call cleared both outputs, so they are filled again before the overload that takes
    // a KoGeFastTransform is tried.
    count = 5;
    found = &paths[0];
    EXPECT_EQ(bare.getSubentPathsAtGsMarker(KoDb::kSubentEdge, 1, KoGePoint3d(), KoGeFastTransform(), count, found),
              Tarn::eNotApplicable);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(found, nullptr);

    // Starts as a translation to prove that the failing call still writes the identity into it.
    KoGeMatrix3d compound = KoGeMatrix3d::translation(KoGeVector3d(1.0, 0.0, 0.0));
    EXPECT_EQ(bare.getCompoundObjectTransform(compound), Tarn::eNotApplicable);
    EXPECT_TRUE(compound.isEqualTo(KoGeMatrix3d::kIdentity));
}

TEST(SubentPaths, HighlightingGoesToTheHostThroughTheMarkersOfThePath)
{
    kodb::test::TestHost host;
    Edges edges;
    const KoDbFullSubentPath whole;
    const KoDbFullSubentPath second(KoDbObjectId::kNull, KoDb::kSubentEdge, 2);
    // No internal services are installed yet, so there is nobody to pass the request to, and the
    // call says so with an error.
    EXPECT_EQ(edges.highlight(whole), Tarn::eNotSupportedInZsfApi);

    Highlights services;
    host.setInternalServices(&services);
    // An empty path means the whole entity and goes to highlightEntity. A path with a subentity
    // first asks the class for its markers and then goes to highlightMarkers.
    EXPECT_EQ(edges.highlight(whole), Tarn::eOk);
    EXPECT_EQ(edges.highlight(second, true), Tarn::eOk);
    EXPECT_EQ(edges.unhighlight(second), Tarn::eOk);
    EXPECT_EQ(edges.unhighlight(whole), Tarn::eOk);
    // A path the class cannot give markers for is refused before the host hears of it.
    EXPECT_EQ(edges.highlight(KoDbFullSubentPath(KoDbObjectId::kNull, KoDb::kSubentFace, 1)), Tarn::eInvalidInput);
    // Five requests were made since the services were installed, but four are recorded: the face
    // was turned down by getGsMarkersAtSubentPath. Marker 20 is edge 2 times 10.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"on entity context 0", "on ids 1 markers 20 context 7",
                                                        "off ids 1 markers 20 context 7", "off entity context 7"}));

    // Without a host of its own a class has no markers to show.
    Bare bare;
    EXPECT_EQ(bare.highlight(second), Tarn::eNotApplicable);
    // The services are declared after the host and so are destroyed before it; the host must let
    // go of them first.
    host.setInternalServices(nullptr);
}

} // namespace

namespace {

class Thick : public KoDbEntity
{
public:
    // The number to look for later: it has to turn up as the third component of the extrusion.
    double drawnThickness() const override { return 3.0; }
};

class CurrentEntity : public TarnInternalServices
{
public:
    // Until the test fills in the id it is null, which tells the library that no entity is
    // current.
    void currentEntity(KoDbObjectId& id) override { id = current; }
    KoDbObjectId current;
};

TEST(LegacyExtrusion, ComesFromTheThicknessOfTheHostsCurrentEntity)
{
    kodb::test::TestHost host;
    kodb::LegacyGeometryState state;
    // Makes the local state the one getextrudir writes to. It has to be unset at the end, since
    // the state dies with the test.
    kodb::setWorkingLegacyState(&state);
    KoDbDatabase database(true, true);
    auto* thick = new Thick;
    KoDbObjectId id;
    // The database takes the entity over and gives it an id; the entity is still open afterwards
    // and is closed before getextrudir looks it up by that id.
    ASSERT_EQ(database.imp()->addKoDbObject(id, thick), Tarn::eOk);
    ASSERT_EQ(thick->close(), Tarn::eOk);

    getextrudir(); // a host without internal services has no current entity
    EXPECT_EQ(state.extrusionSet, 0);
    CurrentEntity services;
    host.setInternalServices(&services);
    getextrudir(); // nor one that names none
    EXPECT_EQ(state.extrusionSet, 0);
    services.current = id;
    getextrudir();
    // The flag turns to 1 just when a current entity with a thickness is found. The two earlier
    // calls left it at 0, so the extrusion read next comes from this call.
    EXPECT_EQ(state.extrusionSet, 1);
    EXPECT_EQ(state.extrusion[2], 3.0);
    host.setInternalServices(nullptr);
    kodb::setWorkingLegacyState(nullptr);
}

} // namespace

namespace {

TEST(BlockContent, TakesLayerZeroAndTheByBlockLinetype)
{
    kodb::test::TestHost host;
    Bare outside;
    EXPECT_EQ(kodbSetBlockContentProperties(nullptr, nullptr), Tarn::eInvalidInput);
    // The entity belongs to no database, none is passed and the host has no working one, so there
    // is nowhere to take the layer and linetype from.
    EXPECT_EQ(kodbSetBlockContentProperties(&outside, nullptr), Tarn::eNoDatabase);

    KoDbDatabase database(true, true);
    KoDbDatabase* given = &database;
    // This form takes the database first and the entity second, the reverse of the calls that
    // begin with an entity.
    ASSERT_EQ(kodbSetBlockContentProperties(given, &outside), Tarn::eOk);
    EXPECT_EQ(outside.layerId(), database.layerZero());
    EXPECT_EQ(outside.linetypeId(), database.byBlockLinetype());

    // Without a database given, an entity outside any takes the host's working one.
    Bare second;
    host.setWorkingDatabase(&database);
    ASSERT_EQ(kodbSetBlockContentProperties(&second, nullptr), Tarn::eOk);
    EXPECT_EQ(second.linetypeId(), database.byBlockLinetype());
    host.setWorkingDatabase(nullptr);
}

} // namespace

namespace {

TEST(EntityEcs, TheProtocolOfEveryEntityGivesItsSystemAndARepresentativePoint)
{
    kodb::test::TestHost host;
    // The protocol is looked up on the class KoDbEntity and then used for a KoDbLine and for a
    // class derived in this test, which shows that derived classes need no entry of their own.
    auto* protocol = KoDbEcsPE::cast(KoDbEntity::desc()->queryX(KoDbEcsPE::desc()));
    ASSERT_NE(protocol, nullptr);
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 4, 6));
    KoGePoint3d origin;
    // Starts as a translation, so the identity checked below must have been written by the call.
    KoGeMatrix3d ecs = KoGeMatrix3d::translation(KoGeVector3d(1, 1, 1));
    ASSERT_EQ(protocol->getEntityEcs(&line, origin, ecs), Tarn::eOk);
    // The point lies halfway between the ends of the line: (0, 0, 0) and (2, 4, 6) give (1, 2, 3).
    EXPECT_TRUE(origin.isEqualTo(KoGePoint3d(1, 2, 3)));
    EXPECT_TRUE(ecs.isEqualTo(KoGeMatrix3d::kIdentity));

    // A class without extents of its own stands at the origin.
    Bare bare;
    origin = KoGePoint3d(5, 5, 5);
    ASSERT_EQ(protocol->getEntityEcs(&bare, origin, ecs), Tarn::eOk);
    EXPECT_TRUE(origin.isEqualTo(KoGePoint3d::kOrigin));
    // Subentity systems are not offered by this protocol, not even for an empty path.
    EXPECT_EQ(protocol->getSubentEcs(&line, KoDbFullSubentPath(), origin, ecs), Tarn::eNotImplementedYet);
}

} // namespace

namespace {

class Regens : public TarnInternalServices
{
public:
    // Adds to the ids of earlier calls instead of replacing them, so an unwanted second call would
    // show as a larger count. The 0 it returns is taken as success by the library.
    std::int32_t queueForRegen(const KoDbObjectId* ids, std::int32_t count) override
    {
        queued.insert(queued.end(), ids, ids + count);
        return 0;
    }
    std::vector<KoDbObjectId> queued;
};

// Gives each test a database of its own with three lines in model space. The lines are closed when
// the test body starts, so a test opens the ones it needs in the mode it needs and closes them
// again.
class SpaceOfLines : public testing::Test
{
protected:
    void SetUp() override
    {
        KoDbObject* table = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(table, database.blockTableId(), KoDb::kForRead), Tarn::eOk);
        // The id is read while the table is open; the table is closed before the space is opened
        // for write.
        const KoDbObjectId spaceId = KoDbBlockTable::cast(table)->modelSpaceId();
        ASSERT_EQ(table->close(), Tarn::eOk);
        KoDbObject* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, spaceId, KoDb::kForWrite), Tarn::eOk);
        for (KoDbObjectId& id : ids) {
            auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
            // Appending fixes the order of the list: ids[0], ids[1], ids[2]. The neighbour tests
            // depend on it.
            ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, line), Tarn::eOk);
            ASSERT_EQ(line->close(), Tarn::eOk);
        }
        ASSERT_EQ(space->close(), Tarn::eOk);
    }
    KoDbEntity* open(KoDbObjectId id, KoDb::OpenMode mode)
    {
        KoDbObject* object = nullptr;
        // The ASSERT macros need a function that returns void, so a failed open is noted here with
        // EXPECT and the test goes on. The caller has to close what it gets.
        EXPECT_EQ(kodbOpenKoDbObject(object, id, mode, true), Tarn::eOk);
        return KoDbEntity::cast(object);
    }
    // The cast is unchecked and holds because an entity's implementation object derives from
    // KoDbImpEntity.
    static KoDbImpEntity* imp(KoDbEntity* entity) { return static_cast<KoDbImpEntity*>(entity->imp()); }

    // Members are built in this order and destroyed in reverse, so the host is there before the
    // database is made and until after it is gone.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId ids[3];
};

TEST_F(SpaceOfLines, NeighboursPassOverErasedEntriesOnlyWhenAsked)
{
    // Erasing the middle line leaves its entry in the list, which gives the calls below something
    // to pass over or to stop at.
    KoDbEntity* middle = open(ids[1], KoDb::kForWrite);
    ASSERT_EQ(middle->erase(), Tarn::eOk);
    ASSERT_EQ(middle->close(), Tarn::eOk);
    KoDbEntity* first = open(ids[0], KoDb::kForRead);
    KoDbObjectId next;
    // The second argument decides about erased entries: with true the next of ids[0] is ids[2],
    // with false it is the erased ids[1].
    ASSERT_EQ(imp(first)->getNextEntityId(next, true, false), Tarn::eOk);
    EXPECT_EQ(next, ids[2]);
    ASSERT_EQ(imp(first)->getNextEntityId(next, false, false), Tarn::eOk);
    EXPECT_EQ(next, ids[1]);
    // Filled with a real id first, so the null found afterwards must come from the call. Running
    // off either end of the list is eOk with a null id, not an error.
    KoDbObjectId previous = ids[2];
    ASSERT_EQ(imp(first)->getPrevEntityId(previous, true, false), Tarn::eOk);
    EXPECT_TRUE(previous.isNull());
    ASSERT_EQ(first->close(), Tarn::eOk);
    KoDbEntity* last = open(ids[2], KoDb::kForRead);
    ASSERT_EQ(imp(last)->getNextEntityId(next, true, false), Tarn::eOk);
    EXPECT_TRUE(next.isNull());
    ASSERT_EQ(imp(last)->getPrevEntityId(previous, true, false), Tarn::eOk);
    EXPECT_EQ(previous, ids[0]);
    ASSERT_EQ(last->close(), Tarn::eOk);

    KoDbLine loose;
    // An entity in no list gets the same answer as the last one in a list, and the stale id is
    // cleared.
    next = ids[0];
    ASSERT_EQ(imp(&loose)->getNextEntityId(next, true, false), Tarn::eOk);
    EXPECT_TRUE(next.isNull());
}

TEST_F(SpaceOfLines, AGraphicsUpdateIsQueuedWithTheHostForTheWorkingDrawingOnly)
{
    Regens services;
    host.setInternalServices(&services);
    host.setWorkingDatabase(&database);
    KoDbEntity* line = open(ids[0], KoDb::kForWrite);
    // Sets the mark that queueForGraphicsUpdate looks for; without it the call returns eOk and
    // tells the host nothing.
    line->recordGraphicsModified(true);
    EXPECT_EQ(imp(line)->queueForGraphicsUpdate(), Tarn::eOk);
    EXPECT_EQ(services.queued, std::vector<KoDbObjectId>{ids[0]});
    // The mark is gone: a second call does nothing.
    EXPECT_EQ(imp(line)->queueForGraphicsUpdate(), Tarn::eOk);
    EXPECT_EQ(services.queued.size(), 1u);
    line->recordGraphicsModified(true);
    // The mark is set again, so the refusal below is due to the missing working database and not
    // to a missing mark. The count stays at 1.
    host.setWorkingDatabase(nullptr);
    EXPECT_EQ(imp(line)->queueForGraphicsUpdate(), Tarn::eNotCurrentDatabase);
    EXPECT_EQ(services.queued.size(), 1u);
    ASSERT_EQ(line->close(), Tarn::eOk);
    host.setInternalServices(nullptr);
}

// A document's graphics context whose regenerator answers as told and notes what it was given.
class RegeneratingContext : public KoGiContext, public KoGiRegenerator
{
public:
    KoDbDatabase* database() const override { return nullptr; }
    bool isPlotGeneration() const override { return false; }
    bool isPsOut() const override { return false; }
    bool isBoundaryClipping() const override { return false; }
    // One object plays both parts. The method is const but must return a pointer that can be
    // changed through; the cast is valid because the context in the test is not const.
    KoGiRegenerator* regenerator() const override { return const_cast<RegeneratingContext*>(this); }
    std::int32_t regenerate(KoGiDrawable* drawable) override
    {
        // Noted before answering, so a regeneration that reports failure is recorded as well.
        regenerated.push_back(drawable);
        return answer;
    }
    // The library reads 1 as success; the test sets 2 to see a failure.
    std::int32_t answer = 1;
    std::vector<KoGiDrawable*> regenerated;
};

// The override is a plain function pointer and can carry no state, so it leaves the entity it was
// given here.
KoDbEntity* gOverridden = nullptr;

bool overrideRegeneration(KoDbEntity* entity, bool flag)
{
    gOverridden = entity;
    return flag;
}

TEST_F(SpaceOfLines, ARegenerationGoesToTheHostsOverrideElseToTheDocumentsRegenerator)
{
    KoDbEntity* line = open(ids[0], KoDb::kForRead);
    // The library's own context cannot regenerate.
    EXPECT_FALSE(kodbRegeneratePrivate(line, true, false));
    EXPECT_FALSE(kodbRegeneratePrivate(nullptr, true, false));

    KoDbGlobals* globals = getGlobalsOf(&database);
    ASSERT_NE(globals, nullptr);
    // Kept to be put back at the end, because the context installed in its place is a local
    // object.
    KoGiContext* before = globals->koGiContext();
    RegeneratingContext context;
    globals->SetKoGiContext(&context);
    // The result follows the regenerator's answer and not the flag: false with answer 1 gives
    // true, and true with answer 2 gives false.
    EXPECT_TRUE(kodbRegeneratePrivate(line, false, false));
    context.answer = 2;
    EXPECT_FALSE(kodbRegeneratePrivate(line, true, false));
    EXPECT_EQ(context.regenerated, (std::vector<KoGiDrawable*>{line, line}));

    // An override answers alone, with the caller's flag.
    kodbSetEntityRegenOverride(&overrideRegeneration);
    EXPECT_TRUE(kodbRegeneratePrivate(line, true, false));
    EXPECT_FALSE(kodbRegeneratePrivate(line, false, false));
    EXPECT_EQ(gOverridden, line);
    // Still the two calls from before the override was set: while it is in place the regenerator
    // is not asked, although its context is still installed.
    EXPECT_EQ(context.regenerated.size(), 2u);
    kodbSetEntityRegenOverride(nullptr);
    globals->SetKoGiContext(before);
    ASSERT_EQ(line->close(), Tarn::eOk);
}

TEST_F(SpaceOfLines, ClearingTheGraphicsMarkLeavesNothingToQueue)
{
    Regens services;
    host.setInternalServices(&services);
    // With services and a working database in place a marked line would be queued, so the empty
    // list below can come just from the cleared mark.
    host.setWorkingDatabase(&database);
    KoDbEntity* line = open(ids[0], KoDb::kForWrite);
    line->recordGraphicsModified(true);
    kodbClearGraphicsModified(line);
    // Null is accepted and does nothing.
    kodbClearGraphicsModified(nullptr);
    EXPECT_EQ(imp(line)->queueForGraphicsUpdate(), Tarn::eOk);
    EXPECT_TRUE(services.queued.empty());
    ASSERT_EQ(line->close(), Tarn::eOk);
    host.setWorkingDatabase(nullptr);
    host.setInternalServices(nullptr);
}

TEST_F(SpaceOfLines, AClosedEntityWhoseGraphicsChangedIsRedrawnByTheHostAndHeardByItsReactors)
{
    kodb::test::RedrawRecorder graphics;
    host.setGraphicsServices(&graphics);
    kodb::test::GraphicsWatch watch;
    KoDbEntity* line = open(ids[0], KoDb::kForWrite);
    line->addReactor(&watch);
    // Nothing changed: nothing to tell.
    EXPECT_EQ(imp(line)->processClose(), Tarn::eOk);
    EXPECT_TRUE(graphics.redrawn.empty());
    EXPECT_EQ(watch.heard, 0);
    // Another drawing is the working one: the reactors hear, the host does not redraw.
    line->recordGraphicsModified(true);
    EXPECT_EQ(imp(line)->processClose(), Tarn::eOk);
    EXPECT_TRUE(graphics.redrawn.empty());
    EXPECT_EQ(watch.heard, 1);
    host.setWorkingDatabase(&database);
    line->recordGraphicsModified(true);
    EXPECT_EQ(imp(line)->processClose(), Tarn::eOk);
    // One redraw against two notices: the round without a working database reached the reactor
    // alone.
    EXPECT_EQ(graphics.redrawn, std::vector<const KoDbEntity*>{line});
    EXPECT_EQ(watch.heard, 2);
    // The line lives on in the fixture's database after this body ends, while the watch does not,
    // so the reactor has to be taken off here.
    line->removeReactor(&watch);
    ASSERT_EQ(line->close(), Tarn::eOk);
    host.setWorkingDatabase(nullptr);
    host.setGraphicsServices(nullptr);
}

TEST(EntityOwner, AnEntityOfABlockOutsideADatabaseKnowsItsListAndTheEntityBeforeIt)
{
    kodb::test::TestHost host;
    // Allocated with new and not deleted here, because the block table takes the record over, and
    // with it the lines it holds.
    auto* record = new KoDbBlockTableRecord;
    ASSERT_EQ(record->setName(u"PARTS"), Tarn::eOk);
    KoDbLine* lines[3];
    for (KoDbLine*& line : lines) {
        line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        ASSERT_EQ(record->appendKoDbEntity(line), Tarn::eOk);
    }
    auto imp = [](KoDbEntity* entity) { return static_cast<KoDbImpEntity*>(entity->imp()); };
    // Outside a database there are no ids to go by, so the neighbour is found as a pointer. The
    // first entity has none before it.
    EXPECT_EQ(imp(lines[0])->prevEntity(), nullptr);
    EXPECT_EQ(imp(lines[1])->prevEntity(), lines[0]);
    EXPECT_EQ(imp(lines[2])->prevEntity(), lines[1]);
    EXPECT_EQ(imp(lines[2])->space(), record->imp()->subspace());
    KoDbLine loose;
    EXPECT_EQ(imp(&loose)->space(), nullptr);
    EXPECT_EQ(imp(&loose)->prevEntity(), nullptr);

    // In a database the list is reached through the owner's stub, and neighbours go by id.
    KoDbDatabase database(true, true);
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    // Adding the record brings its lines into the database as well; from then on they have the
    // object ids used below.
    ASSERT_EQ(table->add(record), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    const KoDbObjectId recordId = record->objectId();
    ASSERT_EQ(record->close(), Tarn::eOk);
    KoDbObject* opened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(opened, lines[2]->objectId(), KoDb::kForRead), Tarn::eOk);
    // The pointer route ends with the move into the database: both calls now give null, although
    // lines[1] still stands before lines[2]. getPrevEntityId further down finds it.
    EXPECT_EQ(imp(lines[2])->detachedOwner(), nullptr);
    EXPECT_EQ(imp(lines[2])->prevEntity(), nullptr);
    KoDbObject* owner = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(owner, recordId, KoDb::kForRead), Tarn::eOk);
    // The owner is opened for this comparison, to reach its list from the other side.
    EXPECT_EQ(imp(lines[2])->space(), owner->imp()->subspace());
    ASSERT_EQ(owner->close(), Tarn::eOk);
    KoDbObjectId previous;
    ASSERT_EQ(imp(lines[2])->getPrevEntityId(previous, true, false), Tarn::eOk);
    EXPECT_EQ(previous, lines[1]->objectId());
    ASSERT_EQ(opened->close(), Tarn::eOk);
}

} // namespace

namespace {

// Traits that keep the mapper they are given.
struct MapperTraits : kodb::test::NullTraits<KoGiSubEntityTraits>
{
    // Stays null until setMapper is called with a mapper. Just the address is kept, so the mapper
    // must still exist when the test reads it.
    const KoGiMapper* given = nullptr;
    void setMapper(const KoGiMapper* mapper) override { given = mapper; }
};

// The mapper record of the optional data files a flag and, only with a mapper, the mapper with one tiling for both;
// it hands its mapper to traits, and a record without one hands none.
TEST(MapperRecords, FileTheFlagAndTheMapperAndHandTheMapperToTraits)
{
    kodb::test::TestHost host;
    KoGiMapper mapper;
    mapper.setProjection(3);
    // The two tilings differ on purpose, so that the loss of one of them in the filed form can be
    // seen.
    mapper.setUTiling(2);
    mapper.setVTiling(3);
    mapper.setAutoTransform(2);
    const KoGeMatrix3d placed = KoGeMatrix3d::translation(KoGeVector3d(1, 2, 3));
    mapper.setTransform(placed);
    const kodb::MapperRecord record = kodb::mapperToRecord(mapper);
    EXPECT_EQ(record.noMapper, 0);
    EXPECT_EQ(record.vTiling, 3u);

    for (const bool withMapper : {true, false}) {
        SCOPED_TRACE(withMapper);
        // A record made by default counts as one without a mapper, so the second round files the
        // flag alone.
        const kodb::MapperRecord written = withMapper ? record : kodb::MapperRecord{};
        KoDbMemoryZsfFiler filer;
        ASSERT_EQ(KoDbImpEntity::zsfOutMapperRecord(&written, &filer), Tarn::eOk);
        (void)filer.seek(0, 0);
        kodb::MapperRecord read;
        // Set to the opposite of the expected value, so a reader that left the flag alone would
        // fail the next check.
        read.noMapper = withMapper ? 1 : 0;
        ASSERT_EQ(KoDbImpEntity::zsfInMapperRecord(&read, &filer), Tarn::eOk);
        EXPECT_EQ(read.noMapper, withMapper ? 0 : 1);
        if (withMapper) {
            EXPECT_EQ(read.projection, 3u);
            EXPECT_EQ(read.uTiling, 2u);
            // Written as 3 and read as 2: the filed form has room for one tiling, the U one, and
            // both directions get it back.
            EXPECT_EQ(read.vTiling, 2u);
            EXPECT_EQ(read.autoTransform, 2u);
            EXPECT_TRUE(read.transform.isEqualTo(placed));
        }
        MapperTraits traits;
        KoDbImpEntity::applyMapperRecord(&read, &traits);
        // With the flag set the traits must end with no mapper at all, not with a default one.
        ASSERT_EQ(traits.given != nullptr, withMapper);
        if (withMapper) {
            EXPECT_EQ(traits.given->projection(), 3u);
        }
    }
    KoDbMemoryZsfFiler filer;
    EXPECT_EQ(KoDbImpEntity::zsfOutMapperRecord(nullptr, &filer), Tarn::eInvalidInput);
    EXPECT_EQ(KoDbImpEntity::zsfInMapperRecord(nullptr, &filer), Tarn::eInvalidInput);
}

TEST_F(SpaceOfLines, AMaterialMapperIsKeptInExtendedDataAndFollowsTheEntity)
{
    KoDbEntity* line = open(ids[0], KoDb::kForWrite);
    KoGiMapper mapper;
    mapper.setProjection(3);
    mapper.setUTiling(2);
    mapper.setVTiling(3);
    // The quarter turn is applied first and the shift second. With a rotation in the matrix, a
    // change to the axes would show after the move below.
    const KoGeMatrix3d placed = KoGeMatrix3d::translation(KoGeVector3d(1, 2, 3)) *
                                KoGeMatrix3d::rotation(std::numbers::pi / 2, KoGeVector3d::kZAxis);
    mapper.setTransform(placed);
    ASSERT_EQ(line->setMaterialMapper(mapper), Tarn::eOk);

    KoGiMapper read;
    ASSERT_EQ(line->getMaterialMapper(read), Tarn::eOk);
    EXPECT_EQ(read.projection(), 3u);
    EXPECT_EQ(read.uTiling(), 2u);
    // Unlike the filed record, extended data keeps both tilings apart, 2 and 3, because a second
    // application holds what the first has no place for.
    EXPECT_EQ(read.vTiling(), 3u);
    EXPECT_TRUE(read.transform().isEqualTo(placed));

    // Moved with the entity, the origin moves and the axes stay.
    ASSERT_EQ(line->transformBy(KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0))), Tarn::eOk);
    ASSERT_EQ(line->getMaterialMapper(read), Tarn::eOk);
    // The move is multiplied in from the left: the origin goes from (1, 2, 3) to (11, 2, 3) and
    // the quarter turn is kept.
    EXPECT_TRUE(read.transform().isEqualTo(KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0)) * placed));

    // Without the second application's data both tilings are the first one's.
    resbuf* drop = koutBuildList(1001, u"TARN_MATERIAL_MAPPER_2", 0);
    ASSERT_EQ(line->setXData(drop), Tarn::eOk);
    (void)koutRelRb(drop);
    ASSERT_EQ(line->getMaterialMapper(read), Tarn::eOk);
    EXPECT_EQ(read.vTiling(), 2u);

    // Too few positions are refused; the identity removes the data.
    resbuf* shortData = koutBuildList(1001, u"TARN_MATERIAL_MAPPER", 1070, 1, 1070, 1, 1070, 1, 0);
    ASSERT_EQ(line->setXData(shortData), Tarn::eOk);
    (void)koutRelRb(shortData);
    EXPECT_EQ(line->getMaterialMapper(read), Tarn::eInvalidZtxCode);
    ASSERT_EQ(line->setMaterialMapper(KoGiMapper::kIdentity), Tarn::eOk);
    // With the data gone the call reports eDeletedEntry, yet it still sets its output to the
    // identity, so nothing of the former mapper is left in it.
    EXPECT_EQ(line->getMaterialMapper(read), Tarn::eDeletedEntry);
    EXPECT_TRUE(read == KoGiMapper::kIdentity);
    ASSERT_EQ(line->close(), Tarn::eOk);

    KoDbLine loose;
    EXPECT_EQ(loose.setMaterialMapper(mapper), Tarn::eNoDatabase);
}

} // namespace

namespace {

TEST_F(SpaceOfLines, LayersAndLinetypesAreFoundByNameInTheWorkingDrawing)
{
    KoDbEntity* line = open(ids[0], KoDb::kForWrite);
    // The line has a database of its own, but names are looked up in the host's working one, so
    // the call fails until that is set.
    EXPECT_EQ(setLayerByName(u"0", line), Tarn::eNoDatabase); // no working drawing
    host.setWorkingDatabase(&database);
    EXPECT_EQ(setLayerByName(u"0", line), Tarn::eOk);
    EXPECT_EQ(line->layerId(), database.layerZero());
    EXPECT_EQ(setLinetypeByName(u"ByBlock", line), Tarn::eOk);
    EXPECT_EQ(line->linetypeId(), database.byBlockLinetype());
    // A name the table lacks is answered, and the entity keeps what it had.
    EXPECT_NE(setLinetypeByName(u"NoSuchLinetype", line), Tarn::eOk);
    EXPECT_EQ(line->linetypeId(), database.byBlockLinetype());
    ASSERT_EQ(line->close(), Tarn::eOk);
    host.setWorkingDatabase(nullptr);

    EXPECT_EQ(closeOrDelete(nullptr), Tarn::eOk);
    // The test keeps no pointer to the new line: the call takes it over. Null counts as done, and
    // an entity that lives in a database is closed and stays there.
    EXPECT_EQ(closeOrDelete(new KoDbLine), Tarn::eOk);
    EXPECT_EQ(closeOrDelete(open(ids[1], KoDb::kForRead)), Tarn::eOk);
}

} // namespace
