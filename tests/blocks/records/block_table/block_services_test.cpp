// Posting entities into the current space, the arc through three points, and the checks of coordinate axes.

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_services.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layers/layer_table.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/quick_space_iterator.h"
#include "database/objects/space_services.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Has no overrides and no geometry, so it serves where a test cares about posting, listing or
// erasing. The explosion test uses it as well, as an entity whose explosion is answered with an
// error.
class Shape : public KoDbEntity
{};

// Gives each test its own drawing and makes it the host's working database. postToDb,
// addEntitiesToDB and appendExplodedEntity are handed no database in these tests, so the working
// one is what ties them to the drawing that the checks read.
class BlockServicesTest : public ::testing::Test
{
protected:
    void SetUp() override { host.setWorkingDatabase(&database); }
    // TearDown runs before the fixture's members are destroyed, so the host lets go of the
    // database while it still exists.
    void TearDown() override { host.setWorkingDatabase(nullptr); }
    // Looks the id up in the block table and closes the table again before returning, so a call
    // leaves nothing open. For false it answers the paper space that the table holds as current.
    KoDbObjectId spaceId(bool model)
    {
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        const KoDbObjectId id = model ? table->modelSpaceId() : table->paperSpaceId();
        EXPECT_EQ(table->close(), Tarn::eOk);
        return id;
    }
    // Collects ids without opening the entities themselves. The ids come in the iterator's order,
    // and the arc test counts on that when it takes the last one as the entity just posted.
    std::vector<KoDbObjectId> entitiesOf(KoDbObjectId block)
    {
        std::vector<KoDbObjectId> ids;
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableRecordIterator* iterator = nullptr;
        EXPECT_EQ(KoDbBlockTableRecord::cast(object)->newIterator(iterator), Tarn::eOk);
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            EXPECT_EQ(iterator->getEntityId(id), Tarn::eOk);
            ids.push_back(id);
        }
        // newIterator hands the iterator over to the caller. It is deleted while the block it
        // walks is still open.
        delete iterator;
        EXPECT_EQ(object->close(), Tarn::eOk);
        return ids;
    }

    // Declared before the database on purpose of order: members are built top down and destroyed
    // bottom up, so the host is there for the whole life of the database.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// Tilemode true sends a posted entity to model space, false to paper space. The mode is set anew
// in each turn, before the shape is posted.
TEST_F(BlockServicesTest, PostingGoesToTheSpaceThatTilemodeNames)
{
    for (const bool model : {true, false}) {
        ASSERT_EQ(database.setTilemode(model), Tarn::eOk);
        auto* shape = new Shape;
        KoDbObjectId id;
        ASSERT_EQ(postToDb(shape, id), Tarn::eOk);
        // The whole list is compared, not just searched. It therefore also shows that the space
        // was empty before, and that in the second turn the first shape did not follow into paper
        // space.
        EXPECT_EQ(entitiesOf(spaceId(model)), std::vector<KoDbObjectId>{id});
    }
    EXPECT_EQ(postToDb(nullptr), Tarn::eNullObjectPointer);
}

// The entity that must fail stands first in the batch. An append that stopped at the first failure
// would leave the second entity without an id, so the non-null id of fresh shows that the loop
// went on, while the returned status is still that of the failure.
TEST_F(BlockServicesTest, BatchPostsTryEveryEntityAndAnswerTheFirstFailure)
{
    auto* posted = new Shape;
    ASSERT_EQ(postToDb(posted), Tarn::eOk);
    KoDbEntity* present = nullptr;
    // appendEntities takes pointers, so the shape that is already in the drawing has to be opened
    // to be offered again. The call leaves it open, and the test closes it afterwards.
    ASSERT_EQ(kodbOpenKoDbEntity(present, posted->objectId(), KoDb::kForRead), Tarn::eOk);
    auto* fresh = new Shape;
    KoArray<KoDbEntity*> entities;
    entities.append(present);
    entities.append(fresh);
    EXPECT_EQ(ShareDB::appendEntities(entities, &database, nullptr), Tarn::eAlreadyInDb);
    EXPECT_FALSE(fresh->objectId().isNull());
    EXPECT_EQ(present->close(), Tarn::eOk);
    // Two entities: the shape posted at the start and fresh. The refused one is not listed a
    // second time.
    EXPECT_EQ(entitiesOf(spaceId(true)).size(), 2u);

    // addEntitiesToDB leaves each posted entity open for read for the caller.
    auto* first = new Shape;
    auto* second = new Shape;
    // The array holds untyped pointers, so the compiler does not check what is appended. The
    // caller has to see to it that each one is an entity.
    KoArray<void*> batch;
    batch.append(first);
    batch.append(second);
    ASSERT_EQ(addEntitiesToDB(batch), Tarn::eOk);
    for (Shape* shape : {first, second}) {
        EXPECT_TRUE(shape->isReadEnabled());
        EXPECT_EQ(shape->close(), Tarn::eOk);
    }
}

// The host hears of each hatch among the posted pieces; the answer is the last piece's, and an entity that is in a
// drawing already is passed by.
TEST_F(BlockServicesTest, BatchPostsTellTheHostOfHatchesAndAnswerTheLastPiece)
{
    // Records the hatch notices as pairs of hatch id and event number, in the order they arrive,
    // so a missing, repeated or extra notice makes the comparison below fail.
    struct Services : TarnInternalServices
    {
        std::vector<std::pair<KoDbObjectId, std::int32_t>> heard;
        void hatchChanged(const KoDbObjectId& hatch, std::int32_t event, const KoDbObjectId& object, std::int32_t,
                          bool) override
        {
            // Notices that name a second object are left out, so the expected list rests on those
            // with a null object id alone.
            if (object.isNull())
                heard.emplace_back(hatch, event);
        }
    } services;
    host.setInternalServices(&services);
    auto* shape = new Shape;
    auto* hatch = new KoDbHatch;
    KoArray<void*> batch;
    batch.append(shape);
    batch.append(hatch);
    ASSERT_EQ(addEntitiesToDB(batch), Tarn::eOk);
    // Two pieces are posted but one pair is expected: the shape causes no notice, the hatch one
    // with event 4. Both pieces are still open for read here, so the hatch can be asked for its
    // id.
    EXPECT_EQ(services.heard, (std::vector<std::pair<KoDbObjectId, std::int32_t>>{{hatch->objectId(), 4}}));
    EXPECT_EQ(shape->close(), Tarn::eOk);
    EXPECT_EQ(hatch->close(), Tarn::eOk);
    // The services object lives on this function's stack and the host outlives it, so the pointer
    // is taken back before the function returns.
    host.setInternalServices(nullptr);
    // An empty batch has no last piece whose status could be answered, and the result is eOk.
    KoArray<void*> none;
    EXPECT_EQ(addEntitiesToDB(none), Tarn::eOk);
}

// An exploded entity's pieces go to model space of the working drawing; an entity that does not explode posts
// nothing.
TEST_F(BlockServicesTest, AnExplodedEntityIsPostedPieceByPiece)
{
    // Paper space is made current so that the two rules can be told apart: postToDb would follow
    // tilemode into paper space, while the exploded pieces are expected in model space.
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    // The polyline stays on the stack and never joins the drawing. What is posted are the pieces
    // made from it.
    KoDbPolyline polyline;
    // Inserting at numVerts() puts each vertex at the end, at places 0, 1 and 2. Three vertices of
    // an open polyline bound two straight segments, (0,0) to (5,0) and (5,0) to (5,5), hence the
    // two lines expected below.
    for (const KoGePoint2d& vertex : {KoGePoint2d(0, 0), KoGePoint2d(5, 0), KoGePoint2d(5, 5)})
        ASSERT_EQ(polyline.addVertexAt(polyline.numVerts(), vertex), Tarn::eOk);
    ASSERT_EQ(ShareDB::appendExplodedEntity(&polyline), Tarn::eOk);
    const std::vector<KoDbObjectId> pieces = entitiesOf(spaceId(true));
    ASSERT_EQ(pieces.size(), 2u);
    for (const KoDbObjectId piece : pieces) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(kodbOpenKoDbEntity(entity, piece, KoDb::kForRead), Tarn::eOk);
        EXPECT_NE(KoDbLine::cast(entity), nullptr);
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
    EXPECT_TRUE(entitiesOf(spaceId(false)).empty());
    // After the failed explosion model space still holds the two lines from before, so the error
    // comes without a partial result.
    Shape plain;
    EXPECT_NE(ShareDB::appendExplodedEntity(&plain), Tarn::eOk);
    EXPECT_EQ(entitiesOf(spaceId(true)).size(), 2u);
    EXPECT_EQ(ShareDB::appendExplodedEntity(nullptr), Tarn::eNullEntityPointer);
}

// Posts an arc for each case and reads it back as the last entity of model space. The count before
// and after proves that exactly one entity was added, so the last id belongs to this case.
TEST_F(BlockServicesTest, TheArcThroughThreePointsPassesThroughTheMiddleOne)
{
    struct Case
    {
        KoGePoint3d start, middle, end;
    };
    // Counter-clockwise, clockwise, the longer way round, and a half circle.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}},
        {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 1, 0}},
        {{0, -2, 0}, {2, 0, 0}, {0, 2, 0}},
    };
    // The third case is the telling one: from 0 degrees over -90 to 90 degrees the arc has to
    // sweep 270 degrees clockwise. An arc drawn from the two end points alone could take the 90
    // degree quarter and miss the middle. The fourth case has radius 2, so a fixed unit radius
    // would fail there.
    for (const Case& c : cases) {
        const std::size_t before = entitiesOf(spaceId(true)).size();
        postArcThrough3Points(c.start, c.middle, c.end);
        const std::vector<KoDbObjectId> ids = entitiesOf(spaceId(true));
        ASSERT_EQ(ids.size(), before + 1);
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(kodbOpenKoDbEntity(entity, ids.back(), KoDb::kForRead), Tarn::eOk);
        auto* arc = KoDbArc::cast(entity);
        ASSERT_NE(arc, nullptr);
        KoGePoint3d point;
        double param = 0;
        // Each point lies on the arc: its parameter lies within the arc's.
        for (const KoGePoint3d& on : {c.start, c.middle, c.end}) {
            EXPECT_EQ(arc->getClosestPointTo(on, point), Tarn::eOk);
            // The closest point on an arc that went the wrong way would be one of its ends. In the
            // third case that puts (0,-1,0) at a distance of about 1.41 from (1,0,0), far above
            // the tolerance.
            EXPECT_LT(point.distanceTo(on), 1e-9);
        }
        double endParam = 0;
        ASSERT_EQ(arc->getEndParam(endParam), Tarn::eOk);
        ASSERT_EQ(arc->getParamAtPoint(c.middle, param), Tarn::eOk);
        // Both bounds are strict, so a middle point that came out at the end parameter would fail
        // as well.
        EXPECT_GT(param, 0.0);
        EXPECT_LT(param, endParam);
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
    // Three points on a line make no arc.
    const std::size_t before = entitiesOf(spaceId(true)).size();
    // The outcome is read from the number of entities, which has to stay the same; the call itself
    // is not asked for a status.
    postArcThrough3Points({0, 0, 0}, {1, 1, 0}, {2, 2, 0});
    EXPECT_EQ(entitiesOf(spaceId(true)).size(), before);
}

// The shapes are posted as two in model space and one in paper space, so the order of posting is
// also the order that an unsorted scan has to give. The same scan is then repeated by draw order
// after one entity was moved.
TEST_F(BlockServicesTest, TheQuickScanWalksModelSpaceThenPaperSpaceInListOrDrawOrder)
{
    std::vector<KoDbObjectId> posted;
    for (const bool model : {true, true, false}) {
        ASSERT_EQ(database.setTilemode(model), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(postToDb(new Shape, id), Tarn::eOk);
        posted.push_back(id);
    }
    KoDbGlobals* globals = kodbCurrentGlobals(&host);
    ASSERT_NE(globals, nullptr);
    // The scan below is handed neither a drawing nor a block, so the two spaces are entered in the
    // globals before it starts. The paper space id comes first, the model space id second.
    globals->setSpaceBlockIds(spaceId(false), spaceId(true));
    // startScan already stands on the first entity, so the loop reads current() once and then
    // steps. Each step may cross from model space into paper space, and a null stub ends the walk.
    auto scan = [](bool sorted) {
        std::vector<KoDbObjectId> seen;
        KoDbQuickSpaceIterator iterator;
        iterator.startScan(sorted);
        for (KoDbStub* stub = iterator.current(); stub; stub = iterator.nextEntityWithSpaceSwitch())
            seen.push_back(stub);
        return seen;
    };
    EXPECT_EQ(scan(false), posted);

    // Draw order puts the first model-space entity on top.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, spaceId(true), KoDb::kForWrite), Tarn::eOk);
    KoDbSortentsTable* table = nullptr;
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->getSortentsTable(table, KoDb::kForWrite, true), Tarn::eOk);
    KoArray<KoDbObjectId> moving;
    moving.append(posted[0]);
    ASSERT_EQ(table->moveToTop(moving), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    // On top means drawn last, so the moved entity comes last among those of its own space: the
    // model part turns from 0, 1 into 1, 0. Paper space still follows after it, with its one
    // entity unmoved.
    EXPECT_EQ(scan(true), (std::vector<KoDbObjectId>{posted[1], posted[0], posted[2]}));
    // The globals are reached through the host, not through the drawing, so the ids are cleared
    // before the drawing goes.
    globals->setSpaceBlockIds(KoDbObjectId::kNull, KoDbObjectId::kNull);
}

// The two paper space checks differ: isPaperSpaceName takes a name with a number behind it, such
// as *paper_space7, while isPaperSpaceBlockName refuses *Paper_Space7 and takes the bare name.
// Upper and lower case do not matter to the names accepted here. For the numbers 0 and 11
// tableIdByNumber answers a null id, so a caller has to test the id.
TEST_F(BlockServicesTest, SpaceNamesAndTableNumbers)
{
    EXPECT_TRUE(isPaperSpaceName(u"*paper_space7"));
    EXPECT_FALSE(isPaperSpaceName(u"*Paper"));
    EXPECT_TRUE(isPaperSpaceBlockName(u"*PAPER_SPACE"));
    EXPECT_FALSE(isPaperSpaceBlockName(u"*Paper_Space7"));
    EXPECT_TRUE(isModelSpaceBlockName(u"*model_space"));
    EXPECT_EQ(tableIdByNumber(1, database), database.blockTableId());
    EXPECT_TRUE(tableIdByNumber(0, database).isNull());
    EXPECT_TRUE(tableIdByNumber(11, database).isNull());
}

// The array mixes a shape that is in no drawing with one that is. The test keeps no pointer to the
// first, which is handed over for good, and follows the second through its id. The array comes
// back empty, so no pointer to a deleted entity is left in it.
TEST_F(BlockServicesTest, TemporaryEntitiesAreDeletedOrErased)
{
    auto* posted = new Shape;
    KoDbObjectId id;
    ASSERT_EQ(postToDb(posted, id), Tarn::eOk);
    KoDbEntity* opened = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(opened, id, KoDb::kForRead), Tarn::eOk);
    KoArray<KoDbEntity*> entities;
    entities.append(new Shape);
    entities.append(opened);
    ASSERT_EQ(removeOrDeleteEntities(entities), Tarn::eOk);
    EXPECT_TRUE(entities.isEmpty());
    EXPECT_TRUE(id.isErased());
    // Erasing does not close the entity: it was opened by the test before the call and is still
    // open afterwards, so the test closes it through the same pointer.
    EXPECT_EQ(opened->close(), Tarn::eOk);
    // An unknown layer name gives a null id rather than some default layer.
    EXPECT_TRUE(layerIdFromName(u"NOSUCHLAYER", &database).isNull());
}

// The finding is 0 for good axes, 1 for an x axis that is not of unit length, 2 for such a y axis
// and 3 for axes that are not at a right angle. In the last row y = (1,1,0) has a length of about
// 1.41 and also stands at 45 degrees to x. The answer is 3, so the angle outranks the length of y.
TEST(CheckUcsAxes, TellsAndMendsBadAxes)
{
    struct Case
    {
        double x[3];
        double y[3];
        int finding;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 0},
        {{2, 0, 0}, {0, 1, 0}, 1},
        {{1, 0, 0}, {0, 2, 0}, 2},
        {{1, 0, 0}, {1, 1, 0}, 3},
    };
    for (const Case& c : cases) {
        kodb::LegacyUcsPlane plane;
        std::copy(std::begin(c.x), std::end(c.x), plane.xAxis);
        std::copy(std::begin(c.y), std::end(c.y), plane.yAxis);
        // The order of the three calls matters. The first must leave the plane as it is, or the
        // second would find nothing. The second mends the axes yet still answers what it found
        // before mending, and the third shows by its 0 that the plane is now good.
        EXPECT_EQ(checkUcsAxes(plane, false), c.finding);
        EXPECT_EQ(checkUcsAxes(plane, true), c.finding);
        EXPECT_EQ(checkUcsAxes(plane, false), 0);
    }
}

} // namespace

#include <kodb/blocks/references/block_reference.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/host/internal_services.h>

namespace {

// Keeps the id of each entity it is told to update, repeats included, so a reference that was told
// twice would make the list too long.
class Updates : public TarnInternalServices
{
public:
    // The id is kept rather than the pointer, so the list can still be compared once the entities
    // are closed.
    void updateEntity(KoDbEntity* entity) override { updated.push_back(entity->objectId()); }
    std::vector<KoDbObjectId> updated;
};

// Every reference of a block is shown anew, through the blocks that nest it too; a layout's block tells none.
TEST_F(BlockServicesTest, TheReferencesOfABlockAreToldOfItsChange)
{
    const KoDbObjectId part = kodb::test::addBlock(database, u"PART");
    const KoDbObjectId group = kodb::test::addBlock(database, u"GROUP");
    // Builds two ways to PART: directly from model space, and from model space through GROUP. A
    // change of PART therefore concerns three references: the one inside GROUP, the direct one,
    // and the one that places GROUP.
    const KoDbObjectId inGroup = kodb::test::appendToBlock(group, new KoDbBlockReference(KoGePoint3d(0, 0, 0), part));
    const KoDbObjectId direct =
        kodb::test::appendToBlock(spaceId(true), new KoDbBlockReference(KoGePoint3d(5, 0, 0), part));
    const KoDbObjectId ofGroup =
        kodb::test::appendToBlock(spaceId(true), new KoDbBlockReference(KoGePoint3d(9, 0, 0), group));
    // Asked before the services are set: with nobody to tell, the answer is eNotApplicable even
    // though references exist.
    EXPECT_EQ(notifyReferencesOfBlock(part), Tarn::eNotApplicable);
    Updates updates;
    host.setInternalServices(&updates);
    ASSERT_EQ(notifyReferencesOfBlock(part), Tarn::eOk);
    // The order in which references are told is not part of the check, so both lists are sorted. A
    // repeated id would still show, since the lengths would differ.
    std::sort(updates.updated.begin(), updates.updated.end());
    std::vector<KoDbObjectId> expected{inGroup, direct, ofGroup};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(updates.updated, expected);
    updates.updated.clear();
    (void)kodb::test::appendToBlock(spaceId(true), new KoDbBlockReference(KoGePoint3d(0, 0, 0), spaceId(false)));
    // The reference just appended places the paper space block, so there is one that could be
    // told. The list stays empty all the same because the block belongs to a layout. A null id is
    // also answered with eOk and tells nobody.
    EXPECT_EQ(notifyReferencesOfBlock(spaceId(false)), Tarn::eOk);
    EXPECT_EQ(notifyReferencesOfBlock(KoDbObjectId::kNull), Tarn::eOk);
    EXPECT_TRUE(updates.updated.empty());
    // The id is that of a block reference, not of a block record, so the object opens but is of
    // the wrong class.
    EXPECT_EQ(notifyReferencesOfBlock(direct), Tarn::eNotThatKindOfClass);

    // The flagged form tells the references only of a block whose objects take their fields' values.
    ASSERT_EQ(notifyReferencesOfFlaggedBlock(part), Tarn::eOk);
    EXPECT_TRUE(updates.updated.empty());
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, part, KoDb::kForRead), Tarn::eOk);
        // This flag is all that changes between the two calls of notifyReferencesOfFlaggedBlock:
        // without it the call gives eOk and tells nobody, with it the same three references are
        // told as before.
        KoDbBlockTableRecord::cast(object)->blockImp()->setStateFlag(KoDbImpBlockTableRecord::kFieldsUpdating, true);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    ASSERT_EQ(notifyReferencesOfFlaggedBlock(part), Tarn::eOk);
    std::sort(updates.updated.begin(), updates.updated.end());
    EXPECT_EQ(updates.updated, expected);
    host.setInternalServices(nullptr);
    EXPECT_EQ(notifyReferencesOfFlaggedBlock(part), Tarn::eNotApplicable);
}

// The associative network that a block keeps goes; a layout's block keeps its own unless it has an enhanced-block
// graph.
TEST_F(BlockServicesTest, AssociativeNetworksLeaveTheirBlocks)
{
    // Hangs a network entry on the block's extension dictionary, with an enhanced-block entry
    // beside it if asked, and returns the id of the network, not of the block. The entries are
    // plain xrecords, so what the removal goes by is the key they stand under.
    const auto keepNetwork = [&](KoDbObjectId block, bool enhanced) {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForWrite), Tarn::eOk);
        (void)object->createExtensionDictionary();
        KoDbObject* opened = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(opened, object->extensionDictionary(), KoDb::kForWrite), Tarn::eOk);
        auto* extension = KoDbDictionary::cast(opened);
        KoDbObjectId id;
        auto* network = new KoDbXrecord;
        EXPECT_EQ(extension->setAt(u"TARN_HEDGE_WORKS_ASSOCNETWORK", network, id), Tarn::eOk);
        EXPECT_EQ(network->close(), Tarn::eOk);
        if (enhanced) {
            KoDbObjectId graph;
            auto* record = new KoDbXrecord;
            EXPECT_EQ(extension->setAt(u"TARN_ENHANCEDBLOCK", record, graph), Tarn::eOk);
            EXPECT_EQ(record->close(), Tarn::eOk);
        }
        EXPECT_EQ(extension->close(), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return id;
    };
    // Tells an erased object by the status of opening it. An object that does open is closed
    // again, so the check leaves nothing open behind it.
    const auto erased = [](KoDbObjectId id) {
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead);
        if (opened == Tarn::eOk)
            (void)object->close();
        return opened == Tarn::eWasErased;
    };
    // These three ids are those of the networks. They cover an ordinary block, a layout's block
    // without a graph and a layout's block with one.
    const KoDbObjectId part = keepNetwork(kodb::test::addBlock(database, u"PART"), false);
    const KoDbObjectId layout = keepNetwork(spaceId(false), false);
    const KoDbObjectId model = keepNetwork(spaceId(true), true);
    // A block without any network is no error.
    ASSERT_EQ(kodbRemoveAssocNetworksFromBlock(kodb::test::addBlock(database, u"BARE")), Tarn::eOk);
    // keepNetwork gave back the network's id, so the block PART has to be looked up again by name.
    KoDbObjectId partBlock;
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(table->getAt(u"PART", partBlock), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    ASSERT_EQ(kodbRemoveAssocNetworksFromBlock(partBlock), Tarn::eOk);
    ASSERT_EQ(kodbRemoveAssocNetworksFromBlock(spaceId(false)), Tarn::eOk);
    ASSERT_EQ(kodbRemoveAssocNetworksFromBlock(spaceId(true)), Tarn::eOk);
    EXPECT_TRUE(erased(part));
    EXPECT_FALSE(erased(layout));
    EXPECT_TRUE(erased(model));
}

} // namespace

#include <kodb/blocks/indexes/spatial_index.h>

#include "blocks/records/block_table/block_table_record_imp.h"

namespace {

// A block that the walk of referencing blocks marked loses the mark, its source record and its indexes; an
// unmarked one keeps its index.
TEST_F(BlockServicesTest, ClonedBlocksLoseTheirMarksAndIndexes)
{
    const KoDbObjectId marked = kodb::test::addBlock(database, u"MARKED");
    const KoDbObjectId plain = kodb::test::addBlock(database, u"PLAIN");
    // Both blocks get the same index and the same source record and differ in the mark alone, so
    // any later difference between them comes from the mark.
    for (const KoDbObjectId id : {marked, plain}) {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
        auto* record = KoDbBlockTableRecord::cast(object);
        ASSERT_EQ(KoDbIndexFilterManager::addIndex(record, new KoDbSpatialIndex), Tarn::eOk);
        record->blockImp()->setStateFlag(KoDbImpBlockTableRecord::kWalkVisited, id == marked);
        // Model space serves as a source record because its id is not null; the check further down
        // asks nothing else of it.
        record->blockImp()->entities().setSourceRecord(spaceId(true));
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    ASSERT_EQ(resetClonedBlockMarks(&database), Tarn::eOk);
    EXPECT_EQ(resetClonedBlockMarks(nullptr), Tarn::eNoDatabase);
    for (const KoDbObjectId id : {marked, plain}) {
        SCOPED_TRACE(id == marked ? "marked" : "plain");
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        auto* record = KoDbBlockTableRecord::cast(object);
        // The plain block never had the mark, so this holds for both. The next two checks tell
        // them apart: the marked block ends with 0 indexes and a null source record, the plain one
        // keeps its 1 index and its source.
        EXPECT_FALSE(record->blockImp()->hasStateFlag(KoDbImpBlockTableRecord::kWalkVisited));
        EXPECT_EQ(KoDbIndexFilterManager::numIndexes(record), id == marked ? 0 : 1);
        EXPECT_EQ(record->blockImp()->entities().sourceRecord().isNull(), id == marked);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
}

// The extents of a block leave out what is on frozen layers when asked, down into the blocks of nested references.
TEST_F(BlockServicesTest, BlockExtentsSkipFrozenLayersThroughNestedReferences)
{
    KoDbObjectId frozen;
    {
        KoDbLayerTable* table = nullptr;
        ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* layer = new KoDbLayerTableRecord;
        ASSERT_EQ(layer->setName(u"ICE"), Tarn::eOk);
        ASSERT_EQ(layer->setIsFrozen(true), Tarn::eOk);
        frozen = kodb::test::addRecord(*table, layer);
        ASSERT_EQ(table->close(), Tarn::eOk);
    }
    const KoDbObjectId inner = kodb::test::addBlock(database, u"INNER");
    kodb::test::appendToBlock(inner, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
    auto* far = new KoDbLine(KoGePoint3d(100, 100, 0), KoGePoint3d(101, 101, 0));
    // The frozen layer is set on a line inside INNER, while the extents are asked of OUTER, so the
    // choice to skip frozen layers has to reach one level down.
    ASSERT_EQ(far->setLayer(frozen), Tarn::eOk);
    kodb::test::appendToBlock(inner, far);
    const KoDbObjectId outer = kodb::test::addBlock(database, u"OUTER");
    kodb::test::appendToBlock(outer, new KoDbBlockReference(KoGePoint3d(10, 0, 0), inner));
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, outer, KoDb::kForRead), Tarn::eOk);
    // The reference moves INNER by 10 in x, so the near line spans 10 to 11 and the far one 110 to
    // 111. With everything counted the maximum is 111, without the frozen line it is 11, and the
    // minimum is 10 both times.
    for (const bool skipFrozen : {false, true}) {
        KoDbExtents extents;
        ASSERT_EQ(kodbiAddBlockExtents(extents, KoDbBlockTableRecord::cast(object), skipFrozen, false, false, false),
                  Tarn::eOk);
        EXPECT_NEAR(extents.minPoint().x, 10.0, 1e-9);
        EXPECT_NEAR(extents.maxPoint().x, skipFrozen ? 11.0 : 111.0, 1e-9);
    }
    ASSERT_EQ(object->close(), Tarn::eOk);
}

} // namespace

// del_hblocklist answers how many objects it erased, and it takes the ids from the globals' erase
// list, which has to be filled before the call. An empty list gives 0.
TEST_F(BlockServicesTest, TheEraseListIsErasedInOneGoAndEmptied)
{
    KoDbGlobals* globals = kodbCurrentGlobals(&host);
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(del_hblocklist(), 0);

    KoDbObjectId first;
    KoDbObjectId second;
    ASSERT_EQ(postToDb(new Shape, first), Tarn::eOk);
    ASSERT_EQ(postToDb(new Shape, second), Tarn::eOk);
    // The null id in the middle has to be passed over without ending the run: three entries, yet
    // the count is 2 and the id behind the gap is erased too.
    globals->eraseList() = {first, KoDbObjectId(), second};
    // The state is remembered because the call must leave undo recording as it found it, and must
    // not leave a transaction open.
    const bool undoWasOn = database.undoRecording();
    EXPECT_EQ(del_hblocklist(), 2);
    EXPECT_TRUE(first.isErased());
    EXPECT_TRUE(second.isErased());
    EXPECT_TRUE(globals->eraseList().empty());
    EXPECT_EQ(database.undoRecording(), undoWasOn);
    EXPECT_EQ(database.transactionManager()->numActiveTransactions(), 0);

    // An object already erased is left alone and not counted.
    globals->eraseList() = {first};
    EXPECT_EQ(del_hblocklist(), 0);
}

#include <kodb/entities/viewports/viewport.h>

// The overall viewport of a layout is the first viewport in its block's list. The flag of
// getViewportArray decides whether it is among the ids.
TEST_F(BlockServicesTest, TheViewportsOfTheLayoutsLeaveTheOverallOneOutUnlessAsked)
{
    KoArray<KoDbObjectId> ids;
    ASSERT_EQ(database.getViewportArray(ids, true), Tarn::eOk);
    ASSERT_EQ(ids.length(), 0);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, spaceId(false), KoDb::kForWrite), Tarn::eOk);
    auto* paper = KoDbBlockTableRecord::cast(object);
    KoDbObjectId shape;
    // An entity that is no viewport is put in front, so that the first viewport and the first
    // entity of the block are not the same.
    ASSERT_EQ(paper->appendKoDbEntity(shape, new Shape), Tarn::eOk);
    KoDbObjectId added[2];
    for (KoDbObjectId& id : added) {
        auto* viewport = new KoDbViewport;
        ASSERT_EQ(paper->appendKoDbEntity(id, viewport), Tarn::eOk);
        EXPECT_EQ(viewport->close(), Tarn::eOk);
    }
    EXPECT_EQ(paper->close(), Tarn::eOk);

    ASSERT_EQ(database.getViewportArray(ids, true), Tarn::eOk);
    ASSERT_GE(ids.length(), 2);
    EXPECT_EQ(ids[0], added[0]) << "the first in list order, the shape passed over";
    EXPECT_EQ(ids.last(), added[1]);
    const int all = ids.length();
    // The array is used again, so it is emptied first; ids from the earlier call could otherwise
    // count towards the new length.
    ids.setLogicalLength(0);
    ASSERT_EQ(database.getViewportArray(ids, false), Tarn::eOk);
    // The two calls are compared with each other rather than with a fixed number. One layout has
    // viewports here, so exactly one id, its overall viewport, drops out.
    EXPECT_EQ(ids.length(), all - 1);
    int at = 0;
    EXPECT_FALSE(ids.find(added[0], at)) << "the overall viewport is left out";
    EXPECT_TRUE(ids.find(added[1], at));
}
