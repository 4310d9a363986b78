#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/sweep_options.h>
#include <kodb/solids/history/display_nodes.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/history_subents.h>
#include <kodb/solids/history/operation_nodes.h>
#include <kodb/solids/history/primitive_nodes.h>
#include <kodb/solids/history/swept_nodes.h>
#include <kodb/solids/modeler/solid_markers.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/round_trip.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/entities/solid_support.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "solids/history/history_nodes.h"
#include "solids/history/history_reevaluation.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "support/thread_clock.h"

#include <algorithm>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kodb::test;
using kodb::history::GraphAccess;
using kodb::history::NodeAccess;
constexpr double kPi = std::numbers::pi;

class SolidHistory : public SolidTest
{};

double bodyVolume(BODY* body)
{
    KoDb3dSolid holder;
    EXPECT_EQ(holder.setBody(body), Tarn::eOk);
    return volumeOf(holder);
}

// The class names of a history's nodes, in node order.
std::vector<std::u16string> nodeClasses(const KoDbShHistory& history)
{
    std::vector<std::u16string> names;
    GraphAccess graph(*kodb::history::impOf(&history), KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return names;
    KoArray<std::uint32_t> ids;
    EXPECT_EQ(graph->getAllNodes(ids), Tarn::eOk);
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        NodeAccess<KoDbShHistoryNode> node(*graph, ids[i], KoDb::kForRead);
        names.emplace_back(node.status() == Tarn::eOk ? node->isA()->name() : u"?");
    }
    return names;
}

// The primitive index packs into bits 24 to 31 of the low word, read as a signed byte.
TEST(SolidHistoryIndex, PrimitiveIndicesPackIntoTheTopByteOfTheLowWord)
{
    struct Case
    {
        std::int64_t index;
        std::int32_t primitive;
        std::int64_t packed;
        std::int32_t readBack;
    };
    const Case cases[] = {
        {17, 0, 17, 0},
        {17, 3, 17 + (3LL << 24), 3},
        {5, 128, static_cast<std::int64_t>(static_cast<std::int32_t>(0x80000005u)), -128},
        {(1LL << 24) - 1, 255, -1, -1},
    };
    for (const Case& c : cases) {
        KoDbSubentId id(KoDb::kSubentFace, c.index);
        KoDbShHistory::addPrimitiveIndex(id, c.primitive);
        EXPECT_EQ(id.index(), c.packed) << c.index << " " << c.primitive;
        EXPECT_EQ(KoDbShHistory::isComplexIndex(id), c.primitive != 0);
        EXPECT_EQ(KoDbShHistory::primitiveIndex(id), c.readBack);
        KoDbShHistory::stripPrimitiveIndex(id);
        EXPECT_EQ(id.index(), c.index & 0xFFFFFF);
    }
}

// Every class of the history is registered as its files name it: parent, the release it was born in, proxy flags
// 1153 and the application; the two abstract bases have no record name and make no object. Registering again
// keeps the class.
TEST(SolidHistoryClasses, EachClassIsRegisteredAsItsFilesNameIt)
{
    const struct
    {
        KoRxClass* desc;
        const char16_t* parent;
        const char16_t* record; // null for the abstract bases
        std::int32_t version;
        std::int32_t maintenance;
    } classes[] = {
        {KoDbShHistory::desc(), u"KoDbObject", u"KOSH_HISTORY_CLASS", 26, 0},
        {KoDbShHistoryNode::desc(), u"KoDbEvalExpr", nullptr, 0, 0},
        {KoDbShPrimitive::desc(), u"KoDbShHistoryNode", nullptr, 0, 0},
        {KoDbShBox::desc(), u"KoDbShPrimitive", u"KOSH_BOX_CLASS", 26, 0},
        {KoDbShWedge::desc(), u"KoDbShPrimitive", u"KOSH_WEDGE_CLASS", 26, 0},
        {KoDbShPyramid::desc(), u"KoDbShPrimitive", u"KOSH_PYRAMID_CLASS", 26, 0},
        {KoDbShCylinder::desc(), u"KoDbShPrimitive", u"KOSH_CYLINDER_CLASS", 26, 0},
        {KoDbShCone::desc(), u"KoDbShCylinder", u"KOSH_CONE_CLASS", 26, 0},
        {KoDbShSphere::desc(), u"KoDbShPrimitive", u"KOSH_SPHERE_CLASS", 26, 0},
        {KoDbShTorus::desc(), u"KoDbShPrimitive", u"KOSH_TORUS_CLASS", 26, 0},
        {KoDbShExtrusion::desc(), u"KoDbShPrimitive", u"KOSH_EXTRUSION_CLASS", 26, 0},
        {KoDbShSweep::desc(), u"KoDbShPrimitive", u"KOSH_SWEEP_CLASS", 26, 0},
        {KoDbShRevolve::desc(), u"KoDbShPrimitive", u"KOSH_REVOLVE_CLASS", 26, 0},
        {KoDbShLoft::desc(), u"KoDbShPrimitive", u"KOSH_LOFT_CLASS", 26, 0},
        {KoDbShBrep::desc(), u"KoDbShPrimitive", u"KOSH_BREP_CLASS", 26, 0},
        {KoDbShBoolean::desc(), u"KoDbShHistoryNode", u"KOSH_BOOLEAN_CLASS", 25, 55},
        {KoDbShFillet::desc(), u"KoDbShHistoryNode", u"KOSH_FILLET_CLASS", 25, 55},
        {KoDbShChamfer::desc(), u"KoDbShHistoryNode", u"KOSH_CHAMFER_CLASS", 25, 55},
        {KoDbShSubentColor::desc(), u"KoDbShHistoryNode", u"KOSH_SUBENT_COLOR_CLASS", 25, 55},
        {KoDbShSubentMaterial::desc(), u"KoDbShHistoryNode", u"KOSH_SUBENT_MATERIAL_CLASS", 25, 55},
    };
    for (const auto& c : classes) {
        ASSERT_NE(c.desc, nullptr);
        const std::u16string name = c.desc->name();
        ASSERT_NE(c.desc->parentClass(), nullptr) << std::string(name.begin(), name.end());
        EXPECT_EQ(std::u16string(c.desc->parentClass()->name()), c.parent);
        if (!c.record) {
            EXPECT_TRUE(!c.desc->ztxName() || !*c.desc->ztxName());
            EXPECT_EQ(c.desc->create(), nullptr);
            continue;
        }
        EXPECT_EQ(std::u16string(c.desc->ztxName()), c.record);
        EXPECT_EQ(std::u16string(c.desc->appName()), u"Plexibase Classes");
        EXPECT_EQ(c.desc->proxyFlags(), 1153);
        std::int32_t version = 0;
        std::int32_t maintenance = 0;
        c.desc->getClassVersion(version, maintenance);
        EXPECT_EQ(version, c.version) << std::string(name.begin(), name.end());
        EXPECT_EQ(maintenance, c.maintenance);
        std::unique_ptr<KoRxObject> made(c.desc->create());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->isA(), c.desc);
    }
    EXPECT_TRUE(KoDbShCone::desc()->isDerivedFrom(KoDbShPrimitive::desc()));
    EXPECT_TRUE(KoDbShBrep::desc()->isDerivedFrom(KoDbShPrimitive::desc()));
    EXPECT_FALSE(KoDbShBoolean::desc()->isDerivedFrom(KoDbShPrimitive::desc()));
    KoRxClass* registered = KoDbShBoolean::desc();
    KoDbShBoolean::rxInit([](const KoRxClass*, char16_t*&, std::int32_t) {});
    EXPECT_EQ(KoDbShBoolean::desc(), registered);
}

// A creation starts the history again with one node; a frustum whose top radius is the base's is a cylinder.
TEST_F(SolidHistory, ACreationStartsTheHistoryWithOneEvaluatedNode)
{
    KoDbShHistory history;
    BODY* body = nullptr;
    ASSERT_EQ(history.createBox(2, 3, 4, body), Tarn::eOk);
    EXPECT_NEAR(bodyVolume(body), 24.0, 1e-9);
    EXPECT_EQ(nodeClasses(history), std::vector<std::u16string>{u"KoDbShBox"});
    EXPECT_NE(history.getSinkId(), 0u);

    body = nullptr;
    ASSERT_EQ(history.createFrustum(2, 1, 1, 1 + 1e-7, body), Tarn::eOk);
    EXPECT_NEAR(bodyVolume(body), 2 * kPi, 1e-6);
    EXPECT_EQ(nodeClasses(history), std::vector<std::u16string>{u"KoDbShCylinder"});
    body = nullptr;
    ASSERT_EQ(history.createFrustum(2, 1, 1, 1 + 1e-5, body), Tarn::eOk);
    kodb::history::deleteModelerBody(body);
    EXPECT_EQ(nodeClasses(history), std::vector<std::u16string>{u"KoDbShCone"});

    // A size the box refuses leaves no node at all.
    body = nullptr;
    EXPECT_EQ(history.createBox(0, 3, 4, body), Tarn::eCreateFailed);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(history.numNodes(), 0);
    EXPECT_EQ(history.getSinkId(), 0u);
}

// Only 1 to the number of nodes names a node; 0 and the negative indices of a top byte above 127 name none.
TEST_F(SolidHistory, APrimitiveIndexOutsideTheNodesNamesNone)
{
    KoDbShHistory history;
    BODY* body = nullptr;
    ASSERT_EQ(history.createSphere(1, body), Tarn::eOk);
    kodb::history::deleteModelerBody(body);
    std::uint32_t nodeId = 99;
    EXPECT_EQ(history.nodeIdAtPrimitiveIndex(1, nodeId), Tarn::eOk);
    EXPECT_EQ(nodeId, history.getSinkId());
    for (const std::int32_t index : {0, -1, -128, 2})
        EXPECT_EQ(history.nodeIdAtPrimitiveIndex(index, nodeId), Tarn::eInvalidInput) << index;
    // Of several indices the ones that name a node give their ids, and any other is refused.
    KoArray<std::int64_t> indices;
    (void)indices.append(1);
    KoArray<std::uint32_t> ids;
    EXPECT_EQ(history.nodeIdsAtPrimitiveIndices(indices, ids), Tarn::eOk);
    EXPECT_EQ(ids.length(), 1);
    for (const std::int64_t index : {0LL, -1LL, 2LL}) {
        (void)indices.append(index);
        ids.setLogicalLength(0);
        EXPECT_EQ(history.nodeIdsAtPrimitiveIndices(indices, ids), Tarn::eInvalidInput) << index;
        ASSERT_EQ(ids.length(), 1);
        EXPECT_EQ(ids[0], history.getSinkId());
        indices.removeLast();
    }
}

// A history made outside a drawing goes into one with its graph, which it then holds by id and owns; a second
// post, or one of a history whose graph already lies in a drawing, is refused and adds nothing.
TEST_F(SolidHistory, AHistoryIsPostedWithItsGraphOnce)
{
    KoDbDatabase drawing;
    auto history = std::make_unique<KoDbShHistory>();
    BODY* body = nullptr;
    ASSERT_EQ(history->createBox(1, 1, 1, body), Tarn::eOk);
    kodb::history::deleteModelerBody(body);
    KoDbObjectId id;
    ASSERT_EQ(history->postInDatabase(id, &drawing), Tarn::eOk);
    KoDbShHistory* posted = history.release();
    KoDbObjectId graphId;
    ASSERT_EQ(posted->getGraph(graphId), Tarn::eOk);
    ASSERT_FALSE(graphId.isNull());
    {
        KoDbObjectPointer<KoDbEvalGraph> graph(graphId, KoDb::kForRead);
        ASSERT_EQ(graph.status(), Tarn::eOk);
        EXPECT_EQ(graph->ownerId(), id);
    }
    KoDbObjectId again;
    EXPECT_EQ(posted->postInDatabase(again, &drawing), Tarn::eWrongDatabase);
    EXPECT_EQ(posted->close(), Tarn::eOk);

    KoDbShHistory other;
    kodb::history::impOf(&other)->graph.setId(graphId);
    EXPECT_EQ(other.postInDatabase(again, &drawing), Tarn::eWrongDatabase);
    EXPECT_EQ(other.database(), nullptr);
    kodb::history::impOf(&other)->graph.setId(KoDbObjectId::kNull);
}

// A stored body read from a record of several bodies keeps the first; the record's others go.
TEST_F(SolidHistory, AStoredBodyReadFromARecordOfSeveralKeepsTheFirst)
{
    KoDbDatabase drawing;
    BODY* box = nullptr;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, box), Tarn::eOk);
    BODY* ball = nullptr;
    ASSERT_EQ(kodb::modelerMakeSphere(2, ball), Tarn::eOk);
    auto* made = new KoDbShBrep;
    ASSERT_EQ(made->setBody(nullptr), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(drawing.addKoDbObject(id, made), Tarn::eOk);
    ASSERT_EQ(made->close(), Tarn::eOk);
    KoDbObjectPointer<KoDbShBrep> node(id, KoDb::kForWrite);
    ASSERT_EQ(node.status(), Tarn::eOk);

    // The node's own fields are what it files before its empty record.
    const auto filerIn = [&drawing] {
        auto filer = std::make_unique<KoDbMemoryZsfFiler>(&drawing);
        filer->setVersion(KoDb::kZsf2010, KoDb::kMReleaseCurrent);
        return filer;
    };
    auto bare = filerIn();
    ASSERT_EQ(node->zsfOutFields(bare.get()), Tarn::eOk);
    auto empty = filerIn();
    ASSERT_EQ(kodbAcisSaveEntityToZsfFiler(empty.get(), nullptr), Tarn::eOk);
    ASSERT_GT(bare->data().bitEnd(), empty->data().bitEnd());
    std::uint64_t fields = bare->data().bitEnd() - empty->data().bitEnd();
    auto record = filerIn();
    ASSERT_EQ(bare->data().seekBits(0), Tarn::eOk);
    for (; fields > 0; fields -= std::min<std::uint64_t>(fields, 32)) {
        const int count = static_cast<int>(std::min<std::uint64_t>(fields, 32));
        record->data().writeBits(bare->data().readBits(count), count);
    }
    Darray both;
    (void)both.add(ball);
    (void)both.add(box);
    ASSERT_EQ(kodbAcisSaveEntitiesToZsfFiler(0, record.get(), both, &drawing), Tarn::eOk);
    kodb::history::deleteModelerBody(box);
    kodb::history::deleteModelerBody(ball);

    ASSERT_EQ(record->seek(0, 0), Tarn::eOk);
    ASSERT_EQ(node->zsfInFields(record.get()), Tarn::eOk);
    BODY* kept = node->bodyForTaking();
    ASSERT_NE(kept, nullptr);
    KoDb3dSolid holder;
    ASSERT_EQ(holder.setBody(kept), Tarn::eOk);
    EXPECT_NEAR(volumeOf(holder), 4.0 / 3.0 * std::numbers::pi * 8.0, 1e-6);
}

// A history that undo read back refreshes its primitives at its next drawing, in a viewport too.
TEST_F(SolidHistory, AHistoryRestoredByUndoRefreshesItsPrimitivesWhenDrawn)
{
    KoDbShHistory history;
    BODY* body = nullptr;
    ASSERT_EQ(history.createBox(1, 1, 1, body), Tarn::eOk);
    kodb::history::deleteModelerBody(body);
    kodb::history::impOf(&history)->restoredByUndo = true;
    history.viewportDraw(nullptr);
    EXPECT_FALSE(kodb::history::impOf(&history)->restoredByUndo);
}

// A box minus a cylinder, filleted, recorded by a solid in a drawing: the history holds every step and the body
// it evaluates to is the solid's.
class RecordedSolid : public SolidHistory
{
protected:
    // Which edges the fillet rounds: the four upper edges of the box (r = 0.25), or the upper rim of the hole that
    // the subtraction made (r = 0.2).
    enum class Rounded { upperEdges, holeRim };

    KoDbObjectId build(KoDbDatabase& drawing, Rounded rounded = Rounded::upperEdges)
    {
        auto* solid = new KoDb3dSolid;
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), solid);
        KoDbObjectPointer<KoDb3dSolid> opened(id, KoDb::kForWrite);
        EXPECT_EQ(opened->setRecordHistory(true), Tarn::eOk);
        EXPECT_TRUE(opened->recordHistory());
        EXPECT_EQ(opened->createBox(4, 4, 2), Tarn::eOk);
        auto* hole = new KoDb3dSolid;
        const KoDbObjectId holeId = appendToBlock(drawing.currentSpaceId(), hole);
        {
            KoDbObjectPointer<KoDb3dSolid> tool(holeId, KoDb::kForWrite);
            EXPECT_EQ(tool->setRecordHistory(true), Tarn::eOk);
            EXPECT_EQ(tool->createFrustum(4, 0.5, 0.5, 0.5), Tarn::eOk);
            EXPECT_EQ(opened->booleanOper(KoDb::kBoolSubtract, tool.object()), Tarn::eOk);
            EXPECT_EQ(tool->erase(), Tarn::eOk);
        }
        boxMinusHole = volumeOf(*opened);
        // The upper edges of the box lie at z = 1 and span its width; the hole's upper rim lies there too, within
        // the hole's diameter.
        KoArray<KoDbSubentId*> edges;
        std::vector<KoDbSubentId> all = subentsOf(*opened, KoDb::kSubentEdge);
        std::vector<KoDbSubentId> chosen;
        for (const KoDbSubentId& edge : all) {
            KoDbFullSubentPath path(id, edge);
            KoDbExtents extents;
            if (opened->getSubentPathGeomExtents(path, extents) != Tarn::eOk ||
                std::abs(extents.minPoint().z - 1) > 1e-6 || std::abs(extents.maxPoint().z - 1) > 1e-6)
                continue;
            const double span = (extents.maxPoint() - extents.minPoint()).length();
            if (rounded == Rounded::upperEdges ? span > 3.9 : span < 1.5)
                chosen.push_back(edge);
        }
        EXPECT_EQ(chosen.size(), rounded == Rounded::upperEdges ? 4u : 1u);
        for (KoDbSubentId& edge : chosen)
            (void)edges.append(&edge);
        KoGeDoubleArray radii;
        KoGeDoubleArray none;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            (void)radii.append(rounded == Rounded::upperEdges ? 0.25 : 0.2);
            (void)none.append(0.0);
        }
        EXPECT_EQ(opened->filletEdges(edges, radii, none, none), Tarn::eOk);
        filleted = volumeOf(*opened);
        return id;
    }

    double boxMinusHole = 0.0;
    double filleted = 0.0;
};

TEST_F(RecordedSolid, EveryStepIsANodeAndTheHistoryGivesTheSolidsBody)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = build(drawing);
    EXPECT_NEAR(boxMinusHole, 32 - 2 * kPi * 0.25, 1e-6);
    EXPECT_LT(filleted, boxMinusHole - 1e-3);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(nodeClasses(*history),
              (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShCylinder", u"KoDbShBoolean", u"KoDbShFillet"}));
    BODY* body = nullptr;
    EXPECT_EQ(history->reevaluate(body, true, nullptr), Tarn::eOk);
    EXPECT_NEAR(bodyVolume(body), filleted, 1e-6);
    EXPECT_EQ(history->close(), Tarn::eOk);
}

// Saved and read in each version and in both formats, the history evaluates to the same body (the older formats
// keep its id in the solid's round-trip sections); a primitive's new size reaches the body through the fillet
// that follows its edges by their names.
TEST_F(RecordedSolid, TheHistoryEvaluatesToTheSameBodyAfterSaveAndReadAndFollowsAChangedPrimitive)
{
    TempFolder folder;
    for (KoDb::KoDbZsfVersion version : {KoDb::kZsf2010, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        for (const bool exchange : {false, true}) {
            const std::string label = std::to_string(version) + (exchange ? " exchange" : " drawing");
            const std::u16string path = folder.file("history" + std::to_string(version) + (exchange ? ".ztx" : ".zsf"));
            KoDbHandle handle;
            {
                KoDbDatabase drawing;
                handle = build(drawing).handle();
                ASSERT_EQ(exchange ? kodbZtxOutAsVersion(&drawing, path.c_str(), 16, version, KoDb::kMReleaseCurrent)
                                   : drawing.saveAs(path.c_str(), true, version),
                          Tarn::eOk)
                    << label;
            }
            KoDbDatabase back(false, true);
            ASSERT_EQ(exchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk) << label;
            // The host reads the whole drawing and tells of the end of its first open; an exchange read ends by
            // itself.
            if (!exchange) {
                ASSERT_EQ(back.closeInput(true), Tarn::eOk);
                kodbSendInitialZsfFileOpenComplete(&back);
            }
            KoDbObjectId id;
            ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk) << label;
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            ASSERT_EQ(solid.status(), Tarn::eOk) << label;
            EXPECT_TRUE(solid->recordHistory()) << label;
            auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
            {
                // The read evaluated the history again: its primitives hold their bodies.
                KoDbShHistory* read = historyOf(*solid, KoDb::kForRead);
                ASSERT_NE(read, nullptr);
                EXPECT_EQ(nodeClasses(*read), (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShCylinder",
                                                                           u"KoDbShBoolean", u"KoDbShFillet"}))
                    << label;
                GraphAccess graph(*kodb::history::impOf(read), KoDb::kForRead);
                KoArray<std::uint32_t> ids;
                ASSERT_EQ(graph->getAllNodes(ids), Tarn::eOk);
                NodeAccess<KoDbShHistoryNode> box(*graph, ids[0], KoDb::kForRead);
                EXPECT_FALSE(box->isEmptyBody()) << label;
                EXPECT_EQ(read->close(), Tarn::eOk);
            }
            ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk) << label;
            EXPECT_NEAR(volumeOf(*solid), filleted, 1e-6) << label;

            // The box grows by one in x: the result grows by that slab, less what the two rounds on the longer
            // edges take from it.
            KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
            ASSERT_NE(history, nullptr);
            ASSERT_NO_FATAL_FAILURE(editPrimitiveNode<KoDbShBox>(*history, 1, [](auto& box) {
                EXPECT_EQ(box.setLength(5), Tarn::eOk);
            })) << label;
            ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk) << label;
            const double round = 0.25 * 0.25 * (1 - kPi / 4);
            EXPECT_NEAR(volumeOf(*solid), filleted + 1 * 2 * 4 - 2 * round * 1, 1e-6) << label;
        }
    }
}

// A copy's history names the parts of its bodies from the copy's own steps: evaluated again it keeps the fillet,
// and a longer box reaches the result through it. The original is left as it was. The rim of the hole is named
// from the subtraction's step and a face of the hole, and its round from that name.
TEST_F(RecordedSolid, ACopyEvaluatedAgainKeepsItsFilletWithinItsDrawingAndInAnotherThatHasHistories)
{
    const auto expectCopyKeepsFillet = [&](const KoDbObjectId& copyId, const KoDbObjectId& originalId, double grown,
                                           const std::string& label) {
        KoDbObjectPointer<KoDb3dSolid> copy(copyId, KoDb::kForWrite);
        ASSERT_EQ(copy.status(), Tarn::eOk) << label;
        ASSERT_TRUE(copy->recordHistory()) << label;
        auto* imp = static_cast<KoDbImp3dSolid*>(copy->imp());
        ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk) << label;
        EXPECT_NEAR(volumeOf(*copy), filleted, 1e-6) << label;
        KoDbShHistory* history = historyOf(*copy, KoDb::kForWrite);
        ASSERT_NE(history, nullptr) << label;
        ASSERT_NO_FATAL_FAILURE(editPrimitiveNode<KoDbShBox>(*history, 1, [](auto& box) {
            EXPECT_EQ(box.setLength(5), Tarn::eOk);
        })) << label;
        ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk) << label;
        EXPECT_NEAR(volumeOf(*copy), grown, 1e-6) << label;
        KoDbObjectPointer<KoDb3dSolid> original(originalId, KoDb::kForWrite);
        ASSERT_EQ(original.status(), Tarn::eOk) << label;
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(original->imp())->reevaluateHistory(true, nullptr), Tarn::eOk) << label;
        EXPECT_NEAR(volumeOf(*original), filleted, 1e-6) << label;
    };
    // The box grows by one in x: the result grows by that slab, less what the rounds on the two longer upper edges
    // take from it; the hole's rim keeps its round.
    const double round = 0.25 * 0.25 * (1 - kPi / 4);
    for (const Rounded rounded : {Rounded::upperEdges, Rounded::holeRim}) {
        const std::string kind = rounded == Rounded::upperEdges ? "upper edges" : "hole's rim";
        const auto grownBy = [&] { return filleted + 1 * 2 * 4 - (rounded == Rounded::upperEdges ? 2 * round : 0); };
        {
            KoDbDatabase drawing;
            const KoDbObjectId id = build(drawing, rounded);
            KoArray<KoDbObjectId> ids;
            ids.append(id);
            KoDbIdMapping map;
            ASSERT_EQ(drawing.deepCloneObjects(ids, drawing.currentSpaceId(), map), Tarn::eOk);
            KoDbIdPair pair(id, KoDbObjectId::kNull, false, false, false);
            ASSERT_TRUE(map.compute(pair));
            expectCopyKeepsFillet(pair.value(), id, grownBy(), kind + ", copied in its drawing");
        }
        {
            KoDbDatabase target;
            const KoDbObjectId own = build(target, rounded);
            KoDbDatabase source;
            (void)build(source, rounded);
            const std::vector<KoDbObjectId> before = entityIds(target.currentSpaceId());
            ASSERT_EQ(target.insert(KoGeMatrix3d::kIdentity, &source), Tarn::eOk);
            KoDbObjectId inserted;
            for (const KoDbObjectId& each : entityIds(target.currentSpaceId()))
                if (std::find(before.begin(), before.end(), each) == before.end()) {
                    KoDbObjectPointer<KoDb3dSolid> solid(each, KoDb::kForRead);
                    if (solid.status() == Tarn::eOk && solid->recordHistory())
                        inserted = each;
                }
            ASSERT_FALSE(inserted.isNull());
            expectCopyKeepsFillet(inserted, own, grownBy(), kind + ", inserted into a drawing with histories");
        }
    }
}

// The rim of the hole is cut where a face of the box and the face of the hole meet: it takes its name from the same
// one every time the subtraction is made again, so the round recorded on it is found in every evaluation, however
// the parts of each body happen to lie in memory.
TEST_F(RecordedSolid, TheRoundOnAnEdgeTheSubtractionMadeIsFoundEveryTimeTheHistoryIsEvaluated)
{
    for (int drawingCount = 0; drawingCount < 4; ++drawingCount) {
        KoDbDatabase drawing;
        const KoDbObjectId id = build(drawing, Rounded::holeRim);
        ASSERT_LT(filleted, boxMinusHole - 0.01);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        for (int again = 0; again < 2; ++again) {
            ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->reevaluateHistory(true, nullptr), Tarn::eOk);
            EXPECT_NEAR(volumeOf(*solid), filleted, 1e-6) << "drawing " << drawingCount << ", evaluation " << again;
        }
    }
}

// Each copy's bodies are renamed from the steps of its own history: copying many recorded solids at once takes
// about as long a solid as copying a few. The copies are timed by the processor time of the thread that makes them,
// which a shared machine's other work does not stretch, and a cost growing with the number copied at once would
// make the larger one take more than three times as long a solid. The best of three interleaved runs counts.
TEST_F(RecordedSolid, CopyingManyRecordedSolidsTakesAboutAsLongASolidAsCopyingAFew)
{
    constexpr int kFew = 4;
    constexpr int kMany = 32;
    KoDbDatabase few;
    KoDbDatabase many;
    KoArray<KoDbObjectId> fewIds;
    KoArray<KoDbObjectId> manyIds;
    for (int i = 0; i < kFew; ++i)
        fewIds.append(build(few));
    for (int i = 0; i < kMany; ++i)
        manyIds.append(build(many));
    const auto secondsToCopy = [](KoDbDatabase& drawing, const KoArray<KoDbObjectId>& ids) {
        KoDbIdMapping map;
        const double start = kodb::test::threadSeconds();
        EXPECT_EQ(drawing.deepCloneObjects(ids, drawing.currentSpaceId(), map), Tarn::eOk);
        return kodb::test::threadSeconds() - start;
    };
    double fewBest = 1e9;
    double manyBest = 1e9;
    for (int run = 0; run < 3; ++run) {
        fewBest = std::min(fewBest, secondsToCopy(few, fewIds));
        manyBest = std::min(manyBest, secondsToCopy(many, manyIds));
    }
    EXPECT_LT(manyBest / kMany, 2.5 * fewBest / kFew)
        << kMany << " solids in " << manyBest << " s, " << kFew << " in " << fewBest << " s";
}

// The bevel of one upper edge of a 4 x 4 x 2 box, measured from its top face: it takes 0.125 per unit of length.
Tarn::ErrorStatus chamferUpperEdge(KoDb3dSolid& solid)
{
    KoDbSubentId top;
    KoDbSubentId edge;
    for (const KoDb::SubentType type : {KoDb::kSubentFace, KoDb::kSubentEdge})
        for (const KoDbSubentId& part : subentsOf(solid, type)) {
            KoDbExtents extents;
            if (solid.getSubentPathGeomExtents(KoDbFullSubentPath(solid.objectId(), part), extents) != Tarn::eOk)
                return Tarn::eInvalidInput;
            const KoGePoint3d low = extents.minPoint();
            const KoGePoint3d high = extents.maxPoint();
            if (std::abs(low.z - 1) > 1e-6 || std::abs(high.z - 1) > 1e-6)
                continue;
            if (type == KoDb::kSubentFace)
                top = part;
            else if (std::abs(low.y + 2) < 1e-6 && std::abs(high.y + 2) < 1e-6)
                edge = part;
        }
    if (top.type() != KoDb::kSubentFace || edge.type() != KoDb::kSubentEdge)
        return Tarn::eInvalidInput;
    KoArray<KoDbSubentId*> edges;
    (void)edges.append(&edge);
    return solid.chamferEdges(edges, top, 0.5, 0.5);
}

// A chamfer of one upper edge of a box, measured from the top face, follows that edge and face by their names: saved
// and read in both formats it evaluates to the same body, and when the box grows along the edge the bevel grows with
// it.
TEST_F(RecordedSolid, AChamferFollowsItsEdgeAndFaceThroughSaveAndAChangedPrimitive)
{
    TempFolder folder;
    for (const bool exchange : {false, true}) {
        const std::u16string path = folder.file(exchange ? "chamfer.ztx" : "chamfer.zsf");
        KoDbHandle handle;
        {
            KoDbDatabase drawing;
            auto* made = new KoDb3dSolid;
            const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), made);
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
            ASSERT_EQ(solid->createBox(4, 4, 2), Tarn::eOk);
            ASSERT_EQ(chamferUpperEdge(*solid), Tarn::eOk);
            ASSERT_NEAR(volumeOf(*solid), 32 - 0.125 * 4, 1e-6);
            handle = id.handle();
            ASSERT_EQ(solid.close(), Tarn::eOk);
            ASSERT_EQ(exchange ? kodbZtxOutAsVersion(&drawing, path.c_str(), 16, KoDb::kZsf2010, KoDb::kMReleaseCurrent)
                               : drawing.saveAs(path.c_str(), true, KoDb::kZsf2010),
                      Tarn::eOk);
        }
        KoDbDatabase back(false, true);
        ASSERT_EQ(exchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk);
        if (!exchange) {
            ASSERT_EQ(back.closeInput(true), Tarn::eOk);
            kodbSendInitialZsfFileOpenComplete(&back);
        }
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid.status(), Tarn::eOk);
        auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
        ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk) << exchange;
        EXPECT_NEAR(volumeOf(*solid), 32 - 0.125 * 4, 1e-6) << exchange;
        KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(nodeClasses(*history), (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShChamfer"})) << exchange;
        // The chamfer's step finds the one bevel it made.
        KoArray<std::int64_t> markers;
        EXPECT_EQ(history->getGsMarkersFromStepId(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentOfClass, 2)),
                                                  markers, imp->solidBody()),
                  Tarn::eOk);
        std::int32_t bevels = 0;
        for (std::int32_t i = 0; i < markers.length(); ++i)
            bevels += isSolidFaceGsMarker(markers[i]) ? 1 : 0;
        EXPECT_EQ(bevels, 1) << exchange;
        ASSERT_NO_FATAL_FAILURE(
            editPrimitiveNode<KoDbShBox>(*history, 1, [](auto& box) { EXPECT_EQ(box.setLength(5), Tarn::eOk); }));
        ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk) << exchange;
        EXPECT_NEAR(volumeOf(*solid), 40 - 0.125 * 5, 1e-6) << exchange;
    }
}

// A recorded chamfer is undone with its node and done again with it and with the names of its edge and face.
TEST_F(RecordedSolid, UndoingAChamferTakesItsNodeOutAndRedoBringsItBack)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(solid->createBox(4, 4, 2), Tarn::eOk);
    }
    startCommand(drawing);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(chamferUpperEdge(*solid), Tarn::eOk);
    }
    // Looked at for read only, so that nothing new is recorded between undo and redo.
    const auto check = [&](const std::vector<std::u16string>& nodes, double volume, const char* label) {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
        ASSERT_EQ(solid.status(), Tarn::eOk) << label;
        EXPECT_NEAR(volumeOf(*solid), volume, 1e-6) << label;
        KoDbShHistory* history = historyOf(*solid, KoDb::kForRead);
        ASSERT_NE(history, nullptr) << label;
        EXPECT_EQ(nodeClasses(*history), nodes) << label;
        EXPECT_EQ(history->close(), Tarn::eOk);
    };
    check({u"KoDbShBox", u"KoDbShChamfer"}, 31.5, "done");
    ASSERT_EQ(controller(drawing).undoCommand(1), Tarn::eOk);
    check({u"KoDbShBox"}, 32, "undone");
    ASSERT_EQ(controller(drawing).redo(), Tarn::eOk);
    check({u"KoDbShBox", u"KoDbShChamfer"}, 31.5, "redone");
    // The names the chamfer made came back with it: evaluated again, it still finds its edge and face.
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->reevaluateHistory(true, nullptr), Tarn::eOk);
    EXPECT_NEAR(volumeOf(*solid), 31.5, 1e-6);
}

// A fillet taken out of a recorded solid comes back with its names on undo: the history evaluates to the filleted
// body again.
TEST_F(RecordedSolid, AFilletTakenOutComesBackWithItsNamesOnUndo)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = build(drawing);
    startCommand(drawing);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        KoArray<KoDbFullSubentPath> fillet;
        (void)fillet.append(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentOfClass, 4)));
        ASSERT_EQ(solid->deleteSubentPaths(fillet), Tarn::eOk);
        EXPECT_NEAR(volumeOf(*solid), boxMinusHole, 1e-6);
    }
    ASSERT_EQ(controller(drawing).undoCommand(1), Tarn::eOk);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    EXPECT_NEAR(volumeOf(*solid), filleted, 1e-6);
    ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->reevaluateHistory(true, nullptr), Tarn::eOk);
    EXPECT_NEAR(volumeOf(*solid), filleted, 1e-6);
}

// A fillet the modeler cannot make leaves the solid, its body and its history as they were.
TEST_F(RecordedSolid, AFilletTheModelerRefusesLeavesTheHistoryAsItWas)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = build(drawing);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    std::vector<KoDbSubentId> all = subentsOf(*solid, KoDb::kSubentEdge);
    KoArray<KoDbSubentId*> edges;
    (void)edges.append(&all[0]);
    KoGeDoubleArray radii;
    KoGeDoubleArray none;
    (void)radii.append(30.0);
    (void)none.append(0.0);
    EXPECT_EQ(solid->filletEdges(edges, radii, none, none), Tarn::eFailedToBlend);
    EXPECT_TRUE(solid->recordHistory());
    EXPECT_NEAR(volumeOf(*solid), filleted, 1e-6);
    KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(nodeClasses(*history),
              (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShCylinder", u"KoDbShBoolean", u"KoDbShFillet"}));
    BODY* body = nullptr;
    EXPECT_EQ(history->reevaluate(body, true, nullptr), Tarn::eOk);
    EXPECT_NEAR(bodyVolume(body), filleted, 1e-6);
    EXPECT_EQ(history->close(), Tarn::eOk);
}

// A drawing whose objects are still read on demand when its first open completes keeps the names that the
// histories not yet read rely on: the fillet still finds its edges once the box has grown.
TEST_F(RecordedSolid, ALazilyOpenedDrawingKeepsTheNamesOfHistoriesNotYetRead)
{
    TempFolder folder;
    const std::u16string path = folder.file("lazy.zsf");
    KoDbHandle handle;
    {
        KoDbDatabase drawing;
        handle = build(drawing).handle();
        ASSERT_EQ(drawing.saveAs(path.c_str(), true, KoDb::kZsf2010), Tarn::eOk);
    }
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
    kodbSendInitialZsfFileOpenComplete(&back);
    KoDbObjectId id;
    ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid.status(), Tarn::eOk);
    KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
    ASSERT_NE(history, nullptr);
    ASSERT_NO_FATAL_FAILURE(
        editPrimitiveNode<KoDbShBox>(*history, 1, [](auto& box) { EXPECT_EQ(box.setLength(5), Tarn::eOk); }));
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk);
    const double round = 0.25 * 0.25 * (1 - kPi / 4);
    EXPECT_NEAR(volumeOf(*solid), filleted + 1 * 2 * 4 - 2 * round * 1, 1e-6);
}

// A set of a primitive's own parts resolves through the history to that primitive, its step and its node; a set
// of the solid's own parts, or one naming the boolean, does not.
TEST_F(RecordedSolid, ASetOfAPrimitivesPartsResolvesToThatPrimitive)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = build(drawing);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
    KoDbShHistory* history = historyOf(*solid, KoDb::kForRead);
    ASSERT_NE(history, nullptr);
    std::uint32_t boxId = 0;
    ASSERT_EQ(history->nodeIdAtPrimitiveIndex(1, boxId), Tarn::eOk);
    const auto ofPrimitive = [](std::int32_t primitive) {
        KoDbSubentId face(KoDb::kSubentFace, 1);
        KoDbShHistory::addPrimitiveIndex(face, primitive);
        return face;
    };
    KoDbSubentId onBox = ofPrimitive(1);
    KoDbShSubents box(nullptr, nullptr, &onBox, false);
    EXPECT_EQ(history->resolveSubents(box), Tarn::eOk);
    EXPECT_EQ(box.nodeId(), boxId);
    EXPECT_NE(box.stepId(), 0u);
    EXPECT_FALSE(box.resolvedToBrep());
    Darray parts;
    collectSubentEntities(box, parts);
    EXPECT_EQ(parts.length(), 1);

    KoDbShSubents none(nullptr, nullptr, KoArray<KoDbSubentId*>());
    EXPECT_EQ(history->resolveSubents(none), Tarn::eOk);
    KoDbSubentId own(KoDb::kSubentFace, 1);
    KoDbSubentId onBoolean = ofPrimitive(3);
    for (KoDbSubentId* refused : {&own, &onBoolean}) {
        KoDbShSubents set(nullptr, nullptr, refused, false);
        EXPECT_EQ(history->resolveSubents(set), Tarn::eInvalidInput);
        Darray nothing;
        collectSubentEntities(set, nothing);
        EXPECT_EQ(nothing.length(), 0);
    }
    EXPECT_EQ(history->close(), Tarn::eOk);
}

// The step of a node finds again the parts of the solid's body that it named, after save and read too: the box's
// step gives the markers of its six faces and the cylinder's of the hole; each of those faces stands for the face of
// its primitive's own body, and the fillet's rounds, which no primitive made, stand for none; the fillet's step
// finds the rounds it made.
TEST_F(RecordedSolid, TheStepOfANodeFindsThePartsItNamed)
{
    const auto check = [](const KoDb3dSolid& solid, const std::string& label) {
        auto* imp = static_cast<KoDbImp3dSolid*>(solid.imp());
        BODY* body = imp->solidBody();
        KoDbShHistory* history = historyOf(solid, KoDb::kForRead);
        ASSERT_NE(history, nullptr) << label;
        const KoDbObjectId id = solid.objectId();
        const auto node = [&](std::int64_t index) {
            return KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentOfClass, index));
        };
        const auto facesOfStep = [&](std::int64_t index) {
            KoArray<std::int64_t> markers;
            EXPECT_EQ(history->getGsMarkersFromStepId(node(index), markers, body), Tarn::eOk) << label << index;
            std::size_t faces = 0;
            for (std::int32_t i = 0; i < markers.length(); ++i)
                faces += isSolidFaceGsMarker(markers[i]) ? 1 : 0;
            return faces;
        };
        EXPECT_EQ(facesOfStep(1), 6u) << label;
        EXPECT_EQ(facesOfStep(2), 1u) << label;
        // The fillet's step finds the four rounds it made from its edges.
        EXPECT_EQ(facesOfStep(4), 4u) << label;
        const struct
        {
            KoDbFullSubentPath path;
            Tarn::ErrorStatus answer;
        } refused[] = {
            {node(3), Tarn::eInvalidInput}, // the boolean takes no step of its own
            {node(0), Tarn::eInvalidInput},
            {node(9), Tarn::eInvalidInput},
            {KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentFace, 4)), Tarn::eWrongSubentityType},
        };
        for (const auto& each : refused) {
            KoArray<std::int64_t> none;
            EXPECT_EQ(history->getGsMarkersFromStepId(each.path, none, body), each.answer) << label;
            EXPECT_TRUE(none.isEmpty()) << label;
        }
        // A node other than a primitive answers for its markers through its step.
        KoArray<std::int64_t> byStep;
        KoArray<std::int64_t> byPath;
        EXPECT_EQ(history->getGsMarkersFromStepId(node(4), byStep, body),
                  history->getGsMarkersAtSubentPath(node(4), byPath, body))
            << label;
        EXPECT_EQ(byStep.length(), byPath.length()) << label;
        EXPECT_EQ(history->getGsMarkersAtSubentPath(node(3), byPath, body), Tarn::eInvalidInput) << label;

        std::vector<std::int32_t> madeBy(3, 0);
        for (const KoDbSubentId& face : subentsOf(solid, KoDb::kSubentFace)) {
            ENTITY* part = imp->acisSubentPtr(face);
            const KoDbSubentId found = internalSubentId(&solid, part);
            if (found.type() == KoDb::kSubentNone) {
                ++madeBy[0];
                continue;
            }
            EXPECT_EQ(found.type(), KoDb::kSubentFace) << label;
            const std::int32_t primitive = KoDbShHistory::primitiveIndex(found);
            ASSERT_TRUE(primitive == 1 || primitive == 2) << label << primitive;
            ++madeBy[primitive];
            auto* own = static_cast<ENTITY*>(history->internalSubentPtr(found));
            ASSERT_NE(own, nullptr) << label;
            EXPECT_EQ(kodb::modelerSubentName(own), kodb::modelerSubentName(part)) << label;
        }
        EXPECT_EQ(madeBy, (std::vector<std::int32_t>{4, 6, 1})) << label;
        EXPECT_EQ(history->close(), Tarn::eOk);
    };
    TempFolder folder;
    for (const bool exchange : {false, true}) {
        const std::string label = exchange ? "exchange" : "drawing";
        const std::u16string path = folder.file(exchange ? "steps.ztx" : "steps.zsf");
        KoDbHandle handle;
        {
            KoDbDatabase drawing;
            const KoDbObjectId id = build(drawing);
            handle = id.handle();
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
            check(*solid, label + " before");
            ASSERT_EQ(solid.close(), Tarn::eOk);
            ASSERT_EQ(exchange ? kodbZtxOutAsVersion(&drawing, path.c_str(), 16, KoDb::kZsf2010, KoDb::kMReleaseCurrent)
                               : drawing.saveAs(path.c_str(), true, KoDb::kZsf2010),
                      Tarn::eOk);
        }
        KoDbDatabase back(false, true);
        ASSERT_EQ(exchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk) << label;
        if (!exchange) {
            ASSERT_EQ(back.closeInput(true), Tarn::eOk);
            kodbSendInitialZsfFileOpenComplete(&back);
        }
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
        ASSERT_EQ(solid.status(), Tarn::eOk);
        check(*solid, label + " read");
    }

    // A solid without a history names the parts of its body itself.
    KoDb3dSolid plain;
    ASSERT_EQ(plain.createBox(1, 2, 3), Tarn::eOk);
    for (const KoDbSubentId& face : subentsOf(plain, KoDb::kSubentFace)) {
        void* part = plain.internalSubentPtr(face);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(internalSubentId(&plain, part), face);
    }
    EXPECT_EQ(internalSubentId(nullptr, nullptr).type(), KoDb::kSubentNone);
}

// A solid answers for the names that its history uses once both are in a drawing; a copy outside one holds its
// history by pointer and names nothing yet.
TEST_F(RecordedSolid, TheSolidAnswersForTheNamesItsHistoryUses)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = build(drawing);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
    KoArray<std::uint32_t> steps;
    KoArray<std::uint32_t> named;
    ASSERT_EQ(static_cast<const KoDbImp3dSolid*>(solid->imp())->collectPersSubentNamingData(steps, named), Tarn::eOk);
    EXPECT_FALSE(steps.isEmpty());
    EXPECT_FALSE(named.isEmpty());
    std::unique_ptr<KoDb3dSolid> copy(KoDb3dSolid::cast(solid->clone()));
    ASSERT_NE(copy, nullptr);
    auto* copied = static_cast<KoDbImp3dSolid*>(copy->imp());
    KoArray<std::uint32_t> copySteps;
    KoArray<std::uint32_t> copyNamed;
    EXPECT_EQ(copied->collectPersSubentNamingData(copySteps, copyNamed), Tarn::eNotImplementedYet);
    EXPECT_TRUE(copySteps.isEmpty() && copyNamed.isEmpty());
    // A solid without a history has none to hand the cloner to.
    KoDb3dSolid plain;
    EXPECT_EQ(static_cast<KoDbImp3dSolid*>(plain.imp())->clonePersSubentNamingData(nullptr), Tarn::eNullObjectPointer);
}

// A solid copied into another drawing takes copies of the names its history uses: the fillet of the copy still
// finds its edges once the box has grown.
TEST_F(RecordedSolid, ASolidWrittenOutToAnotherDrawingKeepsTheNamesItsHistoryUses)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = build(drawing);
    KoDbDatabase* out = nullptr;
    KoArray<KoDbObjectId> ids;
    ids.append(id);
    ASSERT_EQ(drawing.wblock(out, ids, KoGePoint3d()), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> written(out);
    KoDbObjectId copyId;
    {
        KoDbBlockTableRecord* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, written->currentSpaceId(), KoDb::kForRead), Tarn::eOk);
        std::unique_ptr<KoDbBlockTableRecordIterator> walk;
        {
            KoDbBlockTableRecordIterator* made = nullptr;
            ASSERT_EQ(space->newIterator(made), Tarn::eOk);
            walk.reset(made);
        }
        for (; !walk->done(); walk->step()) {
            KoDbObjectId entity;
            ASSERT_EQ(walk->getEntityId(entity), Tarn::eOk);
            KoDbObjectPointer<KoDb3dSolid> solid(entity, KoDb::kForRead);
            if (solid.status() == Tarn::eOk && volumeOf(*solid) > 10)
                copyId = entity;
        }
        (void)space->close();
    }
    ASSERT_FALSE(copyId.isNull());
    KoDbObjectPointer<KoDb3dSolid> solid(copyId, KoDb::kForWrite);
    KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
    ASSERT_NE(history, nullptr);
    ASSERT_NO_FATAL_FAILURE(
        editPrimitiveNode<KoDbShBox>(*history, 1, [](auto& box) { EXPECT_EQ(box.setLength(5), Tarn::eOk); }));
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk);
    const double round = 0.25 * 0.25 * (1 - kPi / 4);
    EXPECT_NEAR(volumeOf(*solid), filleted + 1 * 2 * 4 - 2 * round * 1, 1e-6);
}

// A boolean that the evaluation's callback skips makes no body: the history hands out the stand-in of its sources.
TEST_F(SolidHistory, ASkippedBooleanMakesNoBody)
{
    KoDbShHistory history;
    BODY* body = nullptr;
    ASSERT_EQ(history.createBox(2, 2, 2, body), Tarn::eOk);
    KoDbShHistory other;
    BODY* tool = nullptr;
    ASSERT_EQ(other.createSphere(1.5, tool), Tarn::eOk);
    BODY* result = nullptr;
    ASSERT_EQ(history.booleanOper(body, tool, KoDb::kBoolUnite, &other, result), Tarn::eOk);
    kodb::history::deleteModelerBody(result);
    kodb::history::deleteModelerBody(body);
    kodb::history::deleteModelerBody(tool);
    struct SkipBooleans : KoDbShEvaluateCallback
    {
        std::int32_t beginNode(KoDbShHistoryNode* node) override
        {
            return KoDbShBoolean::cast(node) ? kSkipNode : kGoOn;
        }
    } skip;
    BODY* evaluated = nullptr;
    EXPECT_EQ(history.reevaluate(evaluated, false, &skip), Tarn::eNoEvaluatedBody);
    kodb::history::deleteModelerBody(evaluated);
    KoDbShEvaluateCallback all;
    evaluated = nullptr;
    EXPECT_EQ(history.reevaluate(evaluated, false, &all), Tarn::eOk);
    EXPECT_NE(evaluated, nullptr);
    kodb::history::deleteModelerBody(evaluated);
}

// While a node evaluates, the modeler's events reach the evaluation's callback with that node: a user's break that
// the boolean's modeler call sees is told as event 12 and cancels the boolean.
TEST_F(SolidHistory, TheModelersEventsReachTheCallbackOfTheNodeThatEvaluates)
{
    KoDbShHistory history;
    BODY* body = nullptr;
    ASSERT_EQ(history.createBox(2, 2, 2, body), Tarn::eOk);
    KoDbShHistory other;
    BODY* tool = nullptr;
    ASSERT_EQ(other.createSphere(1.5, tool), Tarn::eOk);
    BODY* result = nullptr;
    ASSERT_EQ(history.booleanOper(body, tool, KoDb::kBoolUnite, &other, result), Tarn::eOk);
    kodb::history::deleteModelerBody(result);
    kodb::history::deleteModelerBody(body);
    kodb::history::deleteModelerBody(tool);
    struct Listener : KoDbShEvaluateCallback
    {
        void modelerNotify(KoDbShHistoryNode* node, std::int32_t code, std::intptr_t, std::intptr_t, std::uint8_t,
                           std::intptr_t, std::int32_t) override
        {
            heard.emplace_back(node->isA()->name(), code);
        }
        void nodeCancelled(KoDbShHistoryNode* node) override { cancelled.emplace_back(node->isA()->name()); }
        std::vector<std::pair<std::u16string, std::int32_t>> heard;
        std::vector<std::u16string> cancelled;
    };
    kodb::test::TestHost host;
    for (const bool broken : {true, false}) {
        SCOPED_TRACE(broken);
        host.requestBreak(broken);
        (void)kodb::modelerSetMouseInterrupts(true);
        Listener listener;
        BODY* evaluated = nullptr;
        (void)history.reevaluate(evaluated, false, &listener);
        (void)kodb::modelerSetMouseInterrupts(false);
        kodb::history::deleteModelerBody(evaluated);
        if (broken) {
            EXPECT_EQ(listener.heard, (std::vector<std::pair<std::u16string, std::int32_t>>{{u"KoDbShBoolean", 12}}));
            EXPECT_EQ(listener.cancelled, std::vector<std::u16string>{u"KoDbShBoolean"});
        } else {
            EXPECT_TRUE(listener.heard.empty());
            EXPECT_TRUE(listener.cancelled.empty());
        }
    }
    // Outside an evaluation the modeler tells nobody.
    kodb::history::solidHistoryEvalCallback(12, 0, 0, 0, 0, 0);
}

// The filleted solid united with an extruded circle beside it: the extrusion joins the history as a node and the
// whole evaluates to the same body after save and read, also in an older format.
TEST_F(RecordedSolid, AnExtrusionAddedToTheHistoryEvaluatesAgainAfterSaveAndRead)
{
    TempFolder folder;
    for (KoDb::KoDbZsfVersion version : {KoDb::kZsf2010, KoDb::kZsf2007}) {
        for (const bool exchange : {false, true}) {
            const std::string label = std::to_string(version) + (exchange ? " exchange" : " drawing");
            const std::u16string path = folder.file("swept" + std::to_string(version) + (exchange ? ".ztx" : ".zsf"));
            KoDbHandle handle;
            double united = 0.0;
            {
                KoDbDatabase drawing;
                const KoDbObjectId id = build(drawing);
                handle = id.handle();
                const KoDbObjectId sweptId = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
                KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
                {
                    KoDbObjectPointer<KoDb3dSolid> swept(sweptId, KoDb::kForWrite);
                    ASSERT_EQ(swept->setRecordHistory(true), Tarn::eOk);
                    const KoDbCircle profile(KoGePoint3d(10, 0, 0), KoGeVector3d::kZAxis, 1.0);
                    KoDbSweepOptions options;
                    ASSERT_EQ(swept->createExtrudedSolid(&profile, KoGeVector3d(0, 0, 2), options), Tarn::eOk);
                    ASSERT_EQ(solid->booleanOper(KoDb::kBoolUnite, swept.object()), Tarn::eOk);
                    EXPECT_EQ(swept->erase(), Tarn::eOk);
                }
                united = volumeOf(*solid);
                EXPECT_NEAR(united, filleted + 2 * kPi, 1e-4) << label;
                ASSERT_EQ(solid.close(), Tarn::eOk);
                ASSERT_EQ(exchange ? kodbZtxOutAsVersion(&drawing, path.c_str(), 16, version, KoDb::kMReleaseCurrent)
                                   : drawing.saveAs(path.c_str(), true, version),
                          Tarn::eOk)
                    << label;
            }
            KoDbDatabase back(false, true);
            ASSERT_EQ(exchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk) << label;
            if (!exchange) {
                ASSERT_EQ(back.closeInput(true), Tarn::eOk);
                kodbSendInitialZsfFileOpenComplete(&back);
            }
            KoDbObjectId id;
            ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk) << label;
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            ASSERT_EQ(solid.status(), Tarn::eOk) << label;
            {
                KoDbShHistory* read = historyOf(*solid, KoDb::kForRead);
                ASSERT_NE(read, nullptr) << label;
                const std::vector<std::u16string> classes = nodeClasses(*read);
                EXPECT_NE(std::find(classes.begin(), classes.end(), u"KoDbShExtrusion"), classes.end()) << label;
                EXPECT_EQ(read->close(), Tarn::eOk);
            }
            ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->reevaluateHistory(true, nullptr), Tarn::eOk) << label;
            EXPECT_NEAR(volumeOf(*solid), united, 1e-4) << label;
        }
    }
}

// A boolean whose evaluation fails takes out the nodes it brought in and leaves the sink as it was.
TEST_F(SolidHistory, AFailedBooleanLeavesTheHistoryAsItWas)
{
    KoDbShHistory history;
    BODY* body = nullptr;
    ASSERT_EQ(history.createBox(2, 2, 2, body), Tarn::eOk);
    const std::uint32_t sink = history.getSinkId();
    KoDbShHistory other;
    ASSERT_EQ(other.createBrep(KoCmColor(), KoDbObjectId::kNull, nullptr), Tarn::eOk);
    BODY* result = nullptr;
    EXPECT_EQ(history.booleanOper(body, nullptr, KoDb::kBoolUnite, &other, result), Tarn::eCreateFailed);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(history.getSinkId(), sink);
    EXPECT_EQ(nodeClasses(history), std::vector<std::u16string>{u"KoDbShBox"});
    EXPECT_EQ(nodeClasses(other), std::vector<std::u16string>{u"KoDbShBrep"});
    kodb::history::deleteModelerBody(body);
}

} // namespace

namespace {

// A copy of a solid holds a copy of the history by pointer, which goes into the drawing with the copy.
TEST_F(RecordedSolid, ACopyOfASolidHasAHistoryOfItsOwn)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = build(drawing);
    KoDb3dSolid* copy = nullptr;
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
        copy = KoDb3dSolid::cast(solid->clone());
    }
    ASSERT_NE(copy, nullptr);
    auto* copied = static_cast<KoDbImp3dSolid*>(copy->imp());
    ASSERT_NE(copied->history.pointer(), nullptr);
    EXPECT_EQ(nodeClasses(*KoDbShHistory::cast(copied->history.pointer())),
              (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShCylinder", u"KoDbShBoolean", u"KoDbShFillet"}));
    const KoDbObjectId copyId = appendToBlock(drawing.currentSpaceId(), copy);
    KoDbObjectPointer<KoDb3dSolid> placed(copyId, KoDb::kForWrite);
    auto* imp = static_cast<KoDbImp3dSolid*>(placed->imp());
    EXPECT_TRUE(imp->history.holdsId());
    KoDbObjectPointer<KoDb3dSolid> original(id, KoDb::kForRead);
    EXPECT_NE(imp->history.id(), static_cast<KoDbImp3dSolid*>(original->imp())->history.id());
    ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk);
    EXPECT_NEAR(volumeOf(*placed), filleted, 1e-6);
}

// The path of the face of the node at a primitive index whose centre lies highest.
KoDbFullSubentPath topFaceOf(const KoDbShHistory& history, std::int32_t primitive)
{
    KoDbSubentId best;
    double highest = -1e300;
    for (std::uint32_t i = 1; i <= 64; ++i) {
        KoDbSubentId id(KoDb::kSubentFace, i);
        KoDbShHistory::addPrimitiveIndex(id, primitive);
        auto* face = static_cast<FACE*>(history.internalSubentPtr(id));
        KoGePoint3d centre;
        if (face && kodb::modelerGetFaceCenter(face, centre) == Tarn::eOk && centre.z > highest) {
            highest = centre.z;
            best = id;
        }
    }
    return KoDbFullSubentPath(KoDbObjectId::kNull, best);
}

// A face of a primitive moved through the history: the primitive gives way to a stored body whose top face rises,
// and the boolean above it follows. Paths of several nodes, of a node that is no primitive, or of a part the node
// lacks are refused and leave the history as it was.
TEST_F(SolidHistory, ATweakedFaceOfAPrimitiveMovesOnAStoredBodyInItsPlace)
{
    KoDbShHistory history;
    KoDbShHistory other;
    BODY* body = nullptr;
    ASSERT_EQ(history.createBox(2, 2, 2, body), Tarn::eOk);
    kodb::history::deleteModelerBody(body);
    BODY* ball = nullptr;
    ASSERT_EQ(other.createSphere(0.5, ball), Tarn::eOk);
    BODY* result = nullptr;
    ASSERT_EQ(history.booleanOper(nullptr, ball, KoDb::kBoolSubtract, &other, result), Tarn::eOk);
    kodb::history::deleteModelerBody(ball);
    const double before = bodyVolume(result);
    EXPECT_NEAR(before, 8 - 4.0 / 3.0 * kPi * 0.125, 1e-6);

    KoGeMatrix3d up;
    up(2, 3) = 1.0;
    const KoDbFullSubentPath top = topFaceOf(history, 1);
    KoDbSubentId missing(KoDb::kSubentFace, 99);
    KoDbShHistory::addPrimitiveIndex(missing, 1);
    KoDbSubentId ofBoolean(KoDb::kSubentFace, 1);
    KoDbShHistory::addPrimitiveIndex(ofBoolean, 3);
    KoDbSubentId ofSphere(KoDb::kSubentFace, 1);
    KoDbShHistory::addPrimitiveIndex(ofSphere, 2);
    struct Refusal
    {
        const char* what;
        std::vector<KoDbSubentId> ids;
        Tarn::ErrorStatus status;
    };
    const Refusal refusals[] = {
        {"no paths", {}, Tarn::eInvalidInput},
        {"a node that is no primitive", {ofBoolean}, Tarn::eInvalidInput},
        {"two nodes", {top.subentId(), ofSphere}, Tarn::eInvalidInput},
        {"a face the box lacks", {missing}, Tarn::eNullObjectPointer},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        KoArray<KoDbFullSubentPath> paths;
        for (const KoDbSubentId& id : refusal.ids)
            (void)paths.append(KoDbFullSubentPath(KoDbObjectId::kNull, id));
        body = nullptr;
        EXPECT_EQ(history.tweakLeafNode(paths, true, up, 0, 2, 0, 0, body), refusal.status);
        EXPECT_EQ(body, nullptr);
        EXPECT_EQ(nodeClasses(history).front(), u"KoDbShBox");
    }

    KoArray<KoDbFullSubentPath> paths;
    (void)paths.append(top);
    body = nullptr;
    ASSERT_EQ(history.tweakLeafNode(paths, true, up, 0, 2, 0, 0, body), Tarn::eOk);
    EXPECT_NEAR(bodyVolume(body), before + 4, 1e-6);
    EXPECT_EQ(nodeClasses(history), (std::vector<std::u16string>{u"KoDbShSphere", u"KoDbShBoolean", u"KoDbShBrep"}));
    // The moved face stays moved when the whole history is evaluated again.
    BODY* again = nullptr;
    ASSERT_EQ(history.reevaluate(again, false, nullptr), Tarn::eOk);
    EXPECT_NEAR(bodyVolume(again), before + 4, 1e-6);
}

// A colour given to a face of the box of a shown history goes in right after the box, before the operations on it,
// and the history evaluates to the same body; a second colour of the face takes the first one's place.
TEST_F(RecordedSolid, AColourOfAPrimitivesFaceGoesInRightAfterThePrimitive)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = build(drawing);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
    ASSERT_NE(history, nullptr);
    std::uint32_t boxId = 0;
    ASSERT_EQ(history->nodeIdAtPrimitiveIndex(1, boxId), Tarn::eOk);
    KoDbSubentId face = topFaceOf(*history, 1).subentId();
    for (const std::uint16_t index : {1, 5}) {
        SCOPED_TRACE(index);
        KoCmColor color;
        ASSERT_EQ(color.setColorIndex(index), Tarn::eOk);
        KoDbShSubents set(nullptr, nullptr, &face, false);
        BODY* body = nullptr;
        ASSERT_EQ(history->setSubentDisplay(set, KoDbShColorProperty(color), body), Tarn::eOk);
        EXPECT_NEAR(bodyVolume(body), filleted, 1e-6);
        const std::vector<std::u16string> classes = nodeClasses(*history);
        ASSERT_EQ(std::count(classes.begin(), classes.end(), u"KoDbShSubentColor"), 1);
        const auto at = std::find(classes.begin(), classes.end(), u"KoDbShSubentColor") - classes.begin();
        KoDbShHistoryNode* node = nullptr;
        KoDbSubentId ofColor(KoDb::kSubentOfClass, static_cast<std::uint32_t>(at + 1));
        ASSERT_EQ(history->getNodeAtSubentPath(ofColor, KoDb::kForRead, node), Tarn::eOk);
        auto* colored = KoDbShSubentColor::cast(node);
        ASSERT_NE(colored, nullptr);
        EXPECT_EQ(colored->operandId(), boxId);
        EXPECT_EQ(colored->colorValue().colorIndex(), index);
        std::vector<std::uint32_t> consumers;
        {
            GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
            EXPECT_EQ(kodb::history::outgoingNodes(*graph, boxId, consumers), Tarn::eOk);
            EXPECT_EQ(consumers, std::vector<std::uint32_t>{colored->nodeId()});
        }
        kodb::history::closeIfResident(node);
    }
    EXPECT_EQ(history->close(), Tarn::eOk);
}

// A solid that took its history back from an older file keeps it when the history still makes the solid's body
// once the read completes, and drops it when it makes another body; a solid of another drawing is not checked.
TEST_F(RecordedSolid, AHistoryTakenBackFromAnOlderFileMustStillMakeTheSolidsBody)
{
    KoDbDatabase drawing;
    const KoDbObjectId kept = build(drawing);
    const KoDbObjectId changed = build(drawing);
    KoDbDatabase other;
    const KoDbObjectId elsewhere = build(other);
    for (const KoDbObjectId& id : {changed, elsewhere}) {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        BODY* ball = nullptr;
        ASSERT_EQ(kodb::modelerMakeSphere(1, ball), Tarn::eOk);
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->installHistoryBody(ball), Tarn::eOk);
    }
    const KoDbObjectId later = build(drawing);
    for (const KoDbObjectId& id : {kept, changed})
        kodb::history::rememberSolidForHistoryCheck(id, &drawing);
    kodb::history::rememberSolidForHistoryCheck(elsewhere, &other);
    kodb::history::checkRememberedHistories(&other);
    kodb::history::checkRememberedHistories(&drawing);
    // A solid remembered again is checked when the read of its drawing completes.
    kodb::history::rememberSolidForHistoryCheck(later, &drawing);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(later, KoDb::kForWrite);
        BODY* ball = nullptr;
        ASSERT_EQ(kodb::modelerMakeSphere(1, ball), Tarn::eOk);
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->installHistoryBody(ball), Tarn::eOk);
    }
    kodbSendInitialZsfFileOpenComplete(&drawing);
    const auto hasHistory = [](const KoDbObjectId& id) {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
        return !static_cast<KoDbImp3dSolid*>(solid->imp())->history.isEmpty();
    };
    EXPECT_TRUE(hasHistory(kept));
    EXPECT_FALSE(hasHistory(changed));
    EXPECT_TRUE(hasHistory(elsewhere));
    EXPECT_FALSE(hasHistory(later));
    EXPECT_NEAR(volumeAt(kept), filleted, 1e-6);
}

} // namespace

namespace {

// Saving to a format without the history's field keeps the history's id in the solid's round-trip sections for
// the file; in the drawing the history stays owned by its solid, save after save.
TEST_F(RecordedSolid, AnOlderSaveLeavesEachHistoryOwnedByItsSolid)
{
    TempFolder folder;
    KoDbDatabase drawing;
    const KoDbObjectId first = build(drawing);
    const KoDbObjectId second = build(drawing);
    for (int round = 0; round < 2; ++round) {
        const std::u16string path = folder.file("older" + std::to_string(round) + ".zsf");
        ASSERT_EQ(drawing.saveAs(path.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
        for (const KoDbObjectId& id : {first, second}) {
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
            ASSERT_EQ(solid.status(), Tarn::eOk);
            KoDbShHistory* history = historyOf(*solid, KoDb::kForRead);
            ASSERT_NE(history, nullptr);
            EXPECT_EQ(history->ownerId(), id) << round;
            EXPECT_EQ(history->close(), Tarn::eOk);
        }
    }
}

} // namespace

namespace {

// A node of the history, or a part of one of its primitives, shows that primitive while anything of it stays
// highlighted; a plain face shows none, and a highlight of the whole solid forgets the sub-entities.
TEST_F(RecordedSolid, HighlightingAPrimitivesPartsShowsItUntilNoneIsHighlighted)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = build(drawing);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
    ASSERT_EQ(solid.status(), Tarn::eOk);
    const auto* imp = static_cast<const KoDbImp3dSolid*>(solid->imp());
    const KoDbSubentId node(KoDb::kSubentOfClass, 1);
    KoDbSubentId edge(KoDb::kSubentEdge, 3);
    KoDbShHistory::addPrimitiveIndex(edge, 1);
    const KoDbSubentId face(KoDb::kSubentFace, 2);

    (void)solid->highlight(KoDbFullSubentPath(id, node));
    (void)solid->highlight(KoDbFullSubentPath(id, edge));
    (void)solid->highlight(KoDbFullSubentPath(id, face));
    EXPECT_EQ(imp->shownPrimitives.length(), 1);
    EXPECT_TRUE(imp->historyHighlight);
    EXPECT_EQ(imp->highlightedSubentities().length(), 3);

    (void)solid->unhighlight(KoDbFullSubentPath(id, node));
    EXPECT_EQ(imp->shownPrimitives.length(), 1);
    (void)solid->unhighlight(KoDbFullSubentPath(id, edge));
    EXPECT_TRUE(imp->shownPrimitives.isEmpty());
    EXPECT_FALSE(imp->historyHighlight);
    EXPECT_EQ(imp->highlightedSubentities().length(), 1);

    (void)solid->highlight(KoDbFullSubentPath(id, KoDbSubentId()));
    EXPECT_TRUE(imp->highlightedSubentities().isEmpty());
}

} // namespace

namespace {

// Two solids that trade ids keep their histories, each owned by the id its solid has now; a solid trades with
// solids only.
TEST_F(RecordedSolid, SolidsThatTradeIdsKeepTheirHistoriesOwned)
{
    KoDbDatabase drawing;
    const KoDbObjectId first = build(drawing);
    const KoDbObjectId second = build(drawing);
    const KoDbObjectId line = appendToBlock(drawing.currentSpaceId(), new KoDbLine);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(first, KoDb::kForWrite);
        ASSERT_EQ(solid.status(), Tarn::eOk);
        EXPECT_EQ(solid->swapIdWith(line), Tarn::eIllegalReplacement);
        ASSERT_EQ(solid->swapIdWith(second), Tarn::eOk);
    }
    for (const KoDbObjectId& id : {first, second}) {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
        ASSERT_EQ(solid.status(), Tarn::eOk);
        KoDbShHistory* history = historyOf(*solid, KoDb::kForRead);
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(history->ownerId(), id);
        EXPECT_EQ(history->close(), Tarn::eOk);
    }
}

} // namespace

namespace {

// A solid names its history, the history's graph and its nodes. A clone holds its copy of the history by pointer,
// so it has no id to give; a solid without a history names nothing.
TEST_F(RecordedSolid, ASolidNamesItsHistoryItsGraphAndItsNodes)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = build(drawing);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
    ASSERT_EQ(solid.status(), Tarn::eOk);
    const auto* imp = static_cast<const KoDbImp3dSolid*>(solid->imp());
    KoDbObjectId historyId;
    EXPECT_EQ(imp->getHistoryId(historyId), Tarn::eOk);
    EXPECT_FALSE(historyId.isNull());
    EXPECT_EQ(historyId, imp->history.id());
    KoDbObjectId graphId;
    ASSERT_EQ(imp->getHistoryGraphId(graphId), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbEvalGraph> graph(graphId, KoDb::kForRead);
        ASSERT_EQ(graph.status(), Tarn::eOk);
        EXPECT_EQ(graph->ownerId(), historyId);
    }
    KoDbObjectId nodeId;
    ASSERT_EQ(solid->historyNodeIdAt(KoDbSubentId(KoDb::kSubentOfClass, 2), nodeId), Tarn::eOk);
    KoDbShHistoryNode* node = nullptr;
    ASSERT_EQ(imp->getNodeAtSubentPath(KoDbSubentId(KoDb::kSubentOfClass, 2), KoDb::kForRead, node), Tarn::eOk);
    EXPECT_EQ(node->objectId(), nodeId);
    EXPECT_NE(KoDbShCylinder::cast(node), nullptr);
    EXPECT_EQ(node->close(), Tarn::eOk);
    EXPECT_EQ(solid->historyNodeIdAt(KoDbSubentId(KoDb::kSubentFace, 1), nodeId), Tarn::eInvalidInput);
    EXPECT_TRUE(imp->isHistoryEvaluable());

    // Only a highlighted primitive is drawn with the body.
    KoArray<std::int64_t> drawn;
    (void)solid->highlight(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentOfClass, 2)));
    solid->getPrimitiveDrawArray(drawn);
    ASSERT_EQ(drawn.length(), 1);
    EXPECT_EQ(drawn[0], 2);

    std::unique_ptr<KoDb3dSolid> copy(KoDb3dSolid::cast(solid->clone()));
    ASSERT_NE(copy, nullptr);
    const auto* copied = static_cast<const KoDbImp3dSolid*>(copy->imp());
    ASSERT_NE(copied->history.pointer(), nullptr);
    historyId = id;
    EXPECT_EQ(copied->getHistoryId(historyId), Tarn::eOk);
    EXPECT_TRUE(historyId.isNull());
    EXPECT_EQ(copy->historyNodeIdAt(KoDbSubentId(KoDb::kSubentOfClass, 2), nodeId), Tarn::eNotInDatabase);
    EXPECT_EQ(copied->getNodeAtSubentPath(KoDbSubentId(KoDb::kSubentOfClass, 2), KoDb::kForRead, node), Tarn::eOk);

    KoDb3dSolid bare;
    const auto* none = static_cast<const KoDbImp3dSolid*>(bare.imp());
    EXPECT_EQ(none->getHistoryGraphId(graphId), Tarn::eNullObjectPointer);
    EXPECT_EQ(bare.historyNodeIdAt(KoDbSubentId(KoDb::kSubentOfClass, 0), nodeId), Tarn::eNullObjectPointer);
    EXPECT_EQ(none->getNodeAtSubentPath(KoDbSubentId(KoDb::kSubentOfClass, 0), KoDb::kForRead, node),
              Tarn::eNullObjectPointer);
    drawn.setLogicalLength(0);
    bare.getPrimitiveDrawArray(drawn);
    EXPECT_TRUE(drawn.isEmpty());
}

// A host without the full modeler marks every solid it reads from a drawing file, of any format, so that a later
// read by a host that has the modeler evaluates the history again.
TEST_F(RecordedSolid, AHostWithoutTheFullModelerMarksTheHistoryToBeEvaluatedLater)
{
    TempFolder folder;
    for (KoDb::KoDbZsfVersion version : {KoDb::kZsf2010, KoDb::kZsf2004}) {
        const std::u16string path = folder.file("marked" + std::to_string(version) + ".zsf");
        KoDbHandle handle;
        {
            KoDbDatabase drawing;
            handle = build(drawing).handle();
            ASSERT_EQ(drawing.saveAs(path.c_str(), true, version), Tarn::eOk);
        }
        class RegionsOnly : public TestHost
        {
        public:
            std::int32_t modelerKind() override { return 1; }
        } reduced;
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk) << version;
        ASSERT_EQ(back.closeInput(true), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk) << version;
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid.status(), Tarn::eOk);
        std::int8_t deferred = 0;
        EXPECT_EQ(KoXrecRoundTrip::yankSectionInt8(solid.object(), u"TARN_SOLID_DEFERRED_EVAL", deferred),
                  KoXrecRoundTrip::eOk)
            << version;
        EXPECT_EQ(deferred, 1) << version;
    }
}

// Picking the solid's own body for history nodes names the nodes whose steps made the picked part: a face of the box
// its box, the hole's wall its cylinder; a round the fillet made from an edge carries no step and names nothing. A
// marker of no kind is refused, and so is a host without the full modeler.
TEST_F(RecordedSolid, PickingItsOwnBodyForNodesNamesTheNodesThatMadeThePart)
{
    KoDbDatabase drawing;
    mHost.setWorkingDatabase(&drawing);
    const KoDbObjectId id = build(drawing);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
    const auto nodesAt = [&](const KoDbSubentId& part, std::vector<std::int64_t>& nodes) {
        KoArray<std::int64_t> markers;
        EXPECT_EQ(solid->getGsMarkersAtSubentPath(KoDbFullSubentPath(id, part), markers), Tarn::eOk);
        EXPECT_FALSE(markers.isEmpty());
        std::int32_t count = -1;
        KoDbFullSubentPath* paths = nullptr;
        const Tarn::ErrorStatus status =
            solid->getSubentPathsAtGsMarker(KoDb::kSubentOfClass, markers.isEmpty() ? 1 : markers[0], KoGePoint3d(),
                                            KoGeMatrix3d(), count, paths, 0, nullptr);
        const std::unique_ptr<KoDbFullSubentPath[]> owned(paths);
        nodes.clear();
        for (std::int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(paths[i].subentId().type(), KoDb::kSubentOfClass);
            EXPECT_EQ(paths[i].objectIds().length(), 1);
            nodes.push_back(paths[i].subentId().index());
        }
        return status;
    };
    const auto faceWhere = [&](const auto& holds) {
        for (const KoDbSubentId& face : subentsOf(*solid, KoDb::kSubentFace)) {
            KoDbExtents extents;
            if (solid->getSubentPathGeomExtents(KoDbFullSubentPath(id, face), extents) == Tarn::eOk &&
                holds(extents.minPoint(), extents.maxPoint()))
                return face;
        }
        ADD_FAILURE() << "no such face";
        return KoDbSubentId();
    };
    const KoDbSubentId bottom =
        faceWhere([](const KoGePoint3d& low, const KoGePoint3d& high) { return high.z < -1 + 1e-6 && low.x < -1.9; });
    const KoDbSubentId wall = faceWhere([](const KoGePoint3d& low, const KoGePoint3d& high) {
        return std::abs(low.x + 0.5) < 1e-6 && std::abs(high.x - 0.5) < 1e-6 && high.z - low.z > 1.9;
    });
    const KoDbSubentId round = faceWhere([](const KoGePoint3d& low, const KoGePoint3d& high) {
        return std::abs(low.z - 0.75) < 1e-6 && std::abs(high.z - 1) < 1e-6 && high.x - low.x < 0.3;
    });
    std::int32_t boxIndex = 0;
    std::int32_t cylinderIndex = 0;
    {
        KoDbShHistory* history = historyOf(*solid, KoDb::kForRead);
        ASSERT_NE(history, nullptr);
        KoArray<std::uint32_t> ids;
        {
            kodb::history::GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
            ASSERT_EQ(graph->getAllNodes(ids), Tarn::eOk);
        }
        ASSERT_GE(ids.length(), 2);
        boxIndex = history->primitiveIndexOfNode(ids[0]);
        cylinderIndex = history->primitiveIndexOfNode(ids[1]);
        EXPECT_EQ(history->close(), Tarn::eOk);
    }
    std::vector<std::int64_t> nodes;
    EXPECT_EQ(nodesAt(bottom, nodes), Tarn::eOk);
    EXPECT_EQ(nodes, std::vector<std::int64_t>{boxIndex});
    EXPECT_EQ(nodesAt(wall, nodes), Tarn::eOk);
    EXPECT_EQ(nodes, std::vector<std::int64_t>{cylinderIndex});
    EXPECT_EQ(nodesAt(round, nodes), Tarn::eOk);
    EXPECT_TRUE(nodes.empty());
    // An edge that the fillet left alone still names the box that made it.
    for (const KoDbSubentId& edge : subentsOf(*solid, KoDb::kSubentEdge)) {
        KoDbExtents extents;
        if (solid->getSubentPathGeomExtents(KoDbFullSubentPath(id, edge), extents) != Tarn::eOk ||
            extents.maxPoint().z > -1 + 1e-6 || extents.maxPoint().x - extents.minPoint().x < 3.9)
            continue;
        EXPECT_EQ(nodesAt(edge, nodes), Tarn::eOk);
        EXPECT_EQ(nodes, std::vector<std::int64_t>{boxIndex}) << "edge " << edge.index();
    }

    std::int32_t count = 0;
    KoDbFullSubentPath* paths = nullptr;
    EXPECT_EQ(solid->getSubentPathsAtGsMarker(KoDb::kSubentOfClass, 12345, KoGePoint3d(), KoGeMatrix3d(), count, paths,
                                              0, nullptr),
              Tarn::eInvalidInput);
    class RegionsOnly : public TestHost
    {
    public:
        std::int32_t modelerKind() override { return 1; }
    };
    {
        RegionsOnly reduced;
        reduced.setWorkingDatabase(&drawing);
        EXPECT_EQ(nodesAt(bottom, nodes), Tarn::eInvalidInput);
        EXPECT_TRUE(nodes.empty());
    }
    mHost.setWorkingDatabase(nullptr);
}

} // namespace
