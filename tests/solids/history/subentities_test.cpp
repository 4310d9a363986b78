#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/history/grip_app_data.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/operation_nodes.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/entities/solid_support.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "solids/history/operations/blend_routines.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kodb::test;

class HistoryParts : public SolidTest
{};

// A history of a box and a sphere united, outside any drawing.
void unite(KoDbShHistory& history, KoDbShHistory& other)
{
    BODY* body = nullptr;
    ASSERT_EQ(history.createBox(2, 2, 2, body), Tarn::eOk);
    BODY* ball = nullptr;
    ASSERT_EQ(other.createSphere(1.5, ball), Tarn::eOk);
    BODY* result = nullptr;
    ASSERT_EQ(history.booleanOper(body, ball, KoDb::kBoolUnite, &other, result), Tarn::eOk);
    kodb::history::deleteModelerBody(body);
    kodb::history::deleteModelerBody(ball);
    kodb::history::deleteModelerBody(result);
}

// A box node evaluated by itself builds its sub-entity map from its body, and the markers of the whole node walk
// it: the box's 6 faces, then its 12 edges, then its 8 vertices, each carrying the primitive index asked for. A
// node that was never evaluated, or whose body has gone, has nothing to answer from.
TEST_F(HistoryParts, TheMarkersOfAWholeNodeAreThoseOfItsFacesEdgesAndVertices)
{
    KoDbShBox box;
    ASSERT_EQ(box.setLength(2), Tarn::eOk);
    ASSERT_EQ(box.setWidth(3), Tarn::eOk);
    ASSERT_EQ(box.setHeight(4), Tarn::eOk);
    const KoDbFullSubentPath whole(KoDbObjectId::kNull, KoDbSubentId(KoDb::kSubentOfClass, 1));
    KoArray<std::int64_t> markers;
    EXPECT_EQ(box.getGsMarkersAtSubentPath(whole, markers, 3), Tarn::eInvalidInput);
    EXPECT_TRUE(markers.isEmpty());

    const auto kindsOf = [](const KoArray<std::int64_t>& found) {
        std::vector<std::int32_t> kinds;
        for (std::int32_t i = 0; i < found.length(); ++i) {
            kinds.push_back(kodb::modelerGsMarkerType(found[i]));
            EXPECT_EQ(kodb::modelerGsMarkerNodeId(found[i]), 3) << i;
        }
        return kinds;
    };
    std::vector<std::int32_t> expected(6, KoDb::kSubentFace);
    expected.insert(expected.end(), 12, KoDb::kSubentEdge);
    expected.insert(expected.end(), 8, KoDb::kSubentVertex);
    ASSERT_EQ(box.synch(), Tarn::eOk);
    ASSERT_EQ(box.getGsMarkersAtSubentPath(whole, markers, 3), Tarn::eOk);
    EXPECT_EQ(kindsOf(markers), expected);
    for (std::int32_t face = 0; face < 6; ++face)
        EXPECT_EQ(kodb::modelerGsMarkerFaceIndex(markers[face]), face + 1);

    // A moved box has its map built again from the moved body.
    ASSERT_EQ(box.transformBy(KoGeMatrix3d::translation(KoGeVector3d(5, 0, 0))), Tarn::eOk);
    KoArray<std::int64_t> moved;
    ASSERT_EQ(box.getGsMarkersAtSubentPath(whole, moved, 3), Tarn::eOk);
    EXPECT_EQ(kindsOf(moved), expected);

    box.deleteBody();
    KoArray<std::int64_t> none;
    EXPECT_EQ(box.getGsMarkersAtSubentPath(whole, none, 3), Tarn::eInvalidInput);
    EXPECT_TRUE(none.isEmpty());
}

// A leaf primitive left without a body builds it again by itself; one that still has its body keeps it.
TEST_F(HistoryParts, APrimitiveWithoutABodyIsBuiltAgain)
{
    KoDbShHistory history;
    KoDbShHistory other;
    unite(history, other);
    const auto withNode = [&](std::int32_t index, KoDb::OpenMode mode, const auto& work) {
        std::uint32_t id = 0;
        ASSERT_EQ(history.nodeIdAtPrimitiveIndex(index, id), Tarn::eOk);
        kodb::history::GraphAccess graph(*kodb::history::impOf(&history), KoDb::kForRead);
        ASSERT_EQ(graph.status(), Tarn::eOk);
        kodb::history::NodeAccess<KoDbShHistoryNode> node(*graph, id, mode);
        ASSERT_EQ(node.status(), Tarn::eOk);
        work(*node.get());
    };
    BODY* kept = nullptr;
    withNode(1, KoDb::kForWrite, [](KoDbShHistoryNode& node) { node.deleteBody(); });
    withNode(2, KoDb::kForRead, [&](KoDbShHistoryNode& node) { kept = node.bodyForSharing(); });
    ASSERT_NE(kept, nullptr);
    KoDbImpShHistory* imp = kodb::history::impOf(&history);
    ASSERT_TRUE(imp->hasEmptyPrimitive());
    imp->synchEmptyPrimitives();
    EXPECT_FALSE(imp->hasEmptyPrimitive());
    withNode(1, KoDb::kForRead, [](KoDbShHistoryNode& node) {
        KoDbExtents box;
        ASSERT_EQ(node.getSubentPathGeomExtents(box), Tarn::eOk);
        EXPECT_NEAR(box.maxPoint().x - box.minPoint().x, 2.0, 1e-6);
    });
    withNode(2, KoDb::kForRead, [&](KoDbShHistoryNode& node) { EXPECT_EQ(node.bodyForSharing(), kept); });
}

// A marker names the part of the node at its primitive index; one of another type names nothing and leaves no
// count behind.
TEST_F(HistoryParts, AMarkerNamesAPartOfTheNodeAtItsPrimitiveIndex)
{
    KoDbShHistory history;
    KoDbShHistory other;
    unite(history, other);
    KoArray<std::int64_t> primitives;
    history.getAllPrimitiveIndices(primitives);
    ASSERT_EQ(primitives.length(), 2);
    EXPECT_EQ(primitives[0], 1);
    EXPECT_EQ(primitives[1], 2);

    const std::int64_t face = kodb::modelerFaceIndexToGsMarker(1, 2);
    std::int32_t count = 5;
    KoDbFullSubentPath* paths = nullptr;
    ASSERT_EQ(history.getSubentPathsAtGsMarker(KoDb::kSubentFace, face, count, paths), Tarn::eOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(KoDbShHistory::primitiveIndex(paths[0].subentId()), 2);
    EXPECT_NE(history.internalSubentPtr(paths[0].subentId()), nullptr);
    delete[] paths;

    count = 5;
    paths = nullptr;
    EXPECT_EQ(history.getSubentPathsAtGsMarker(KoDb::kSubentEdge, face, count, paths), Tarn::eWrongSubentityType);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(paths, nullptr);
    EXPECT_EQ(history.getSubentPathsAtGsMarker(KoDb::kSubentFace, kodb::modelerFaceIndexToGsMarker(1, 9), count, paths),
              Tarn::eWrongSubentityType);
}

// A history whose graph does not open answers why when picked, rather than taking the marker for one of another type.
TEST_F(HistoryParts, AMarkerPickedThroughAGraphThatDoesNotOpenAnswersWhy)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    KoDbShHistory* history = nullptr;
    ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForRead, history, false), Tarn::eOk);
    const KoDbObjectId graphId = kodb::history::impOf(history)->graph.id();
    ASSERT_FALSE(graphId.isNull());
    {
        KoDbObjectPointer<KoDbEvalGraph> graph(graphId, KoDb::kForWrite);
        ASSERT_EQ(graph.status(), Tarn::eOk);
        ASSERT_EQ(graph->erase(), Tarn::eOk);
    }
    std::int32_t count = 5;
    KoDbFullSubentPath* paths = nullptr;
    EXPECT_EQ(
        history->getSubentPathsAtGsMarker(KoDb::kSubentFace, kodb::modelerFaceIndexToGsMarker(1, 1), count, paths),
        Tarn::eWasErased);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(paths, nullptr);
    EXPECT_EQ(history->close(), Tarn::eOk);
}

// A history node of a solid, named by its primitive index, measures as its own body; without a history the solid
// has no node to measure.
TEST_F(HistoryParts, ANodesExtentsAreThoseOfItsBody)
{
    KoDbDatabase drawing;
    mHost.setWorkingDatabase(&drawing);
    KoDb3dSolid solid;
    ASSERT_EQ(solid.setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid.createBox(2, 4, 6), Tarn::eOk);
    KoDb3dSolid ball;
    ASSERT_EQ(ball.createSphere(1), Tarn::eOk);
    ASSERT_EQ(ball.transformBy(KoGeMatrix3d::translation(KoGeVector3d(0, 0, 3))), Tarn::eOk);
    ASSERT_EQ(solid.booleanOper(KoDb::kBoolUnite, &ball), Tarn::eOk);
    const std::pair<std::int64_t, KoDbExtents> nodes[] = {
        {1, KoDbExtents(KoGePoint3d(-1, -2, -3), KoGePoint3d(1, 2, 3))},
        {2, KoDbExtents(KoGePoint3d(-1, -1, 2), KoGePoint3d(1, 1, 4))},
    };
    for (const auto& [index, expected] : nodes) {
        SCOPED_TRACE(index);
        KoDbExtents found;
        ASSERT_EQ(solid.getSubentPathGeomExtents(
                      KoDbFullSubentPath(KoDbObjectId::kNull, KoDbSubentId(KoDb::kSubentOfClass, index)), found),
                  Tarn::eOk);
        EXPECT_LT(found.minPoint().distanceTo(expected.minPoint()), 1e-6);
        EXPECT_LT(found.maxPoint().distanceTo(expected.maxPoint()), 1e-6);
    }
    KoDb3dSolid plain;
    ASSERT_EQ(plain.createBox(1, 1, 1), Tarn::eOk);
    KoDbExtents none;
    EXPECT_NE(plain.getSubentPathGeomExtents(
                  KoDbFullSubentPath(KoDbObjectId::kNull, KoDbSubentId(KoDb::kSubentOfClass, 1)), none),
              Tarn::eOk);
    mHost.setWorkingDatabase(nullptr);
}

// A solid that records its history names the parts of its primitives and its nodes through the history: a face of
// the sphere gives an entity, its markers carry the sphere's primitive index, and a pick by such a marker names
// the sphere's face again; the solid's own faces still answer through its body.
TEST_F(HistoryParts, ASolidNamesThePartsOfItsPrimitivesThroughTheHistory)
{
    KoDbDatabase drawing;
    mHost.setWorkingDatabase(&drawing);
    KoDb3dSolid solid;
    ASSERT_EQ(solid.setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid.createBox(2, 2, 2), Tarn::eOk);
    KoDb3dSolid ball;
    ASSERT_EQ(ball.createSphere(1), Tarn::eOk);
    ASSERT_EQ(ball.transformBy(KoGeMatrix3d::translation(KoGeVector3d(0, 0, 1.5))), Tarn::eOk);
    ASSERT_EQ(solid.booleanOper(KoDb::kBoolUnite, &ball), Tarn::eOk);
    KoDbSubentId sphereFace(KoDb::kSubentFace, 1);
    KoDbShHistory::addPrimitiveIndex(sphereFace, 2);
    const KoDbFullSubentPath ofSphere(KoDbObjectId::kNull, sphereFace);
    const KoDbFullSubentPath node(KoDbObjectId::kNull, KoDbSubentId(KoDb::kSubentOfClass, 2));

    EXPECT_NE(solid.internalSubentPtr(sphereFace), nullptr);
    EXPECT_NE(solid.internalSubentPtr(node.subentId()), nullptr);
    std::unique_ptr<KoDbEntity> face(solid.subentPtr(ofSphere));
    EXPECT_NE(face, nullptr);
    EXPECT_EQ(std::unique_ptr<KoDbEntity>(solid.subentPtr(node)), nullptr);
    const KoDbSubentId own = subentsOf(solid, KoDb::kSubentFace).front();
    EXPECT_NE(std::unique_ptr<KoDbEntity>(solid.subentPtr(KoDbFullSubentPath(KoDbObjectId::kNull, own))), nullptr);

    KoArray<std::int64_t> markers;
    ASSERT_EQ(solid.getGsMarkersAtSubentPath(ofSphere, markers), Tarn::eOk);
    ASSERT_FALSE(markers.isEmpty());
    EXPECT_EQ(kodb::modelerGsMarkerNodeId(markers[0]), 2);
    std::int32_t count = 0;
    KoDbFullSubentPath* paths = nullptr;
    ASSERT_EQ(solid.getSubentPathsAtGsMarker(KoDb::kSubentFace, markers[0], KoGePoint3d(), KoGeMatrix3d(), count, paths,
                                             0, nullptr),
              Tarn::eOk);
    const std::unique_ptr<KoDbFullSubentPath[]> owned(paths);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(paths[0].subentId(), sphereFace);
    EXPECT_EQ(
        solid.getSubentPathsAtGsMarker(KoDb::kSubentFace, 0, KoGePoint3d(), KoGeMatrix3d(), count, paths, 0, nullptr),
        Tarn::eInvalidInput);
    mHost.setWorkingDatabase(nullptr);
}

// Faces of a stored body are taken away and the history evaluated; anything the modeler cannot take away is its
// failure, with the history as it was.
TEST_F(HistoryParts, DeletingAtAStoredBodyRemovesItsFacesOrAnswersTheModelersFailure)
{
    BODY* box = nullptr;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, box), Tarn::eOk);
    KoDbShHistory history;
    ASSERT_EQ(history.createBrep(KoCmColor(), KoDbObjectId::kNull, box), Tarn::eOk);
    kodb::history::deleteModelerBody(box);

    KoArray<KoDbFullSubentPath> edges;
    KoDbSubentId edge(KoDb::kSubentEdge, 1);
    KoDbShHistory::addPrimitiveIndex(edge, 1);
    (void)edges.append(KoDbFullSubentPath(KoDbObjectId::kNull, edge));
    BODY* body = nullptr;
    EXPECT_EQ(history.deleteAtLeafNode(edges, body), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(body, nullptr);

    KoDbShHistory boxes;
    ASSERT_EQ(boxes.createBox(1, 1, 1, body), Tarn::eOk);
    kodb::history::deleteModelerBody(body);
    body = nullptr;
    EXPECT_EQ(boxes.deleteAtLeafNode(edges, body), Tarn::eOk);
    EXPECT_EQ(body, nullptr);
}

// A face of a solid that shows its primitive's grips goes from the body itself, but one that the modeler cannot heal
// over does not: the deletion fails and the solid keeps its faces, its volume and its history.
TEST_F(HistoryParts, AFaceThatCannotBeHealedOverStaysWithTheSolidsHistory)
{
    KoDbDatabase drawing;
    mHost.setWorkingDatabase(&drawing);
    {
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(solid->createFrustum(2, 1, 1, 0.5), Tarn::eOk);
        const double volume = volumeOf(*solid);
        const std::vector<KoDbSubentId> faces = subentsOf(*solid, KoDb::kSubentFace);
        ASSERT_EQ(faces.size(), 3u);
        for (const KoDbSubentId& face : faces) {
            SCOPED_TRACE(face.index());
            KoArray<KoDbFullSubentPath> paths;
            (void)paths.append(KoDbFullSubentPath(id, face));
            EXPECT_NE(solid->deleteSubentPaths(paths), Tarn::eOk);
            EXPECT_EQ(subentsOf(*solid, KoDb::kSubentFace).size(), 3u);
            EXPECT_NEAR(volumeOf(*solid), volume, 1e-9);
            EXPECT_TRUE(solid->recordHistory());
        }
    }
    mHost.setWorkingDatabase(nullptr);
}

// A fillet whose value lists fall short of its edges is refused instead of reading past them.
TEST_F(HistoryParts, AFilletRefusesValueListsShorterThanItsEdges)
{
    KoDbShFillet fillet;
    auto* imp = kodb::history::impAs<KoDbImpShFillet>(&fillet);
    (void)imp->edges.append(7);
    (void)imp->edges.append(8);
    KoArray<double> one;
    (void)one.append(0.5);
    ASSERT_EQ(fillet.setRadiuses(one), Tarn::eOk);
    ASSERT_EQ(fillet.setStartSetbacks(one), Tarn::eOk);
    ASSERT_EQ(fillet.setEndSetbacks(one), Tarn::eOk);
    Darray edges;
    KoArray<double> radii;
    KoArray<double> starts;
    KoArray<double> ends;
    EXPECT_EQ(fillet.resolveEdges(nullptr, edges, radii, starts, ends), Tarn::eInvalidInput);
    EXPECT_EQ(radii.length(), 0);
}

// Every connected set of a chamfer's edges must be one the modeler can blend, not only the first: a cylinder's seam,
// which has its one face on both sides, refuses the chamfer after a sound rim and leaves the cylinder as it was.
// Two sound rims are both chamfered.
TEST_F(HistoryParts, AChamferChecksEachConnectedSetOfItsEdges)
{
    const auto faceCount = [](BODY* body) {
        Darray faces;
        EXPECT_EQ(kodb::getAllFaces(body, faces, 0), Tarn::eOk);
        return faces.length();
    };
    for (const bool withSeam : {true, false}) {
        BODY* cylinder = nullptr;
        ASSERT_EQ(kodb::modelerMakeFrustum(2.0, 1.0, 1.0, 1.0, cylinder), Tarn::eOk);
        ASSERT_EQ(faceCount(cylinder), 3);
        Darray all;
        ASSERT_EQ(kodb::getAllEdges(cylinder, all, 0), Tarn::eOk);
        void* seam = nullptr;
        Darray rims;
        for (std::int32_t i = 0; i < all.length(); ++i) {
            KoGePoint3d start;
            KoGePoint3d end;
            kodb::modelerGetCurveEndPoints(static_cast<ENTITY*>(all[i]), start, end);
            if (start.isEqualTo(end))
                (void)rims.add(all[i]);
            else
                seam = all[i];
        }
        ASSERT_NE(seam, nullptr);
        ASSERT_EQ(rims.length(), 2);
        Darray sideFaces;
        ASSERT_EQ(kodb::getAllEdgeFaces(static_cast<EDGE*>(seam), sideFaces, 0), Tarn::eOk);
        ASSERT_GT(sideFaces.length(), 0);
        Darray faces;
        (void)faces.add(sideFaces[0]);
        Darray edges;
        (void)edges.add(rims[0]);
        (void)edges.add(withSeam ? seam : rims[1]);
        bool blended = true;
        const Tarn::ErrorStatus status = kodb::history::chamferBlend(edges, faces, 0.2, 0.2, KoCmColor(), KoCmColor(),
                                                                     KoDbObjectId(), KoDbObjectId(), blended);
        if (withSeam) {
            EXPECT_EQ(status, Tarn::eNoConnectedBlendSet);
            EXPECT_FALSE(blended);
            EXPECT_EQ(faceCount(cylinder), 3);
        } else {
            EXPECT_EQ(status, Tarn::eOk);
            EXPECT_TRUE(blended);
            EXPECT_EQ(faceCount(cylinder), 5);
        }
        kodb::history::deleteModelerBody(cylinder);
    }
}

} // namespace

namespace {

// A stored body's one grip stands under the middle of its box and moves the whole body.
TEST_F(HistoryParts, AStoredBodysGripMovesTheWholeBody)
{
    BODY* box = nullptr;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, box), Tarn::eOk);
    KoDbShHistory history;
    ASSERT_EQ(history.createBrep(KoCmColor(), KoDbObjectId::kNull, box), Tarn::eOk);
    kodb::history::deleteModelerBody(box);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(history.getGripPoints(grips, 0.01, 5, KoGeVector3d(0, 0, -1), 0), Tarn::eOk);
    ASSERT_EQ(grips.length(), 1);
    EXPECT_TRUE(grips[0]->gripPoint().isEqualTo(KoGePoint3d(0, 0, -1)));
    KoArray<void*> data;
    (void)data.append(grips[0]->appData());
    BODY* moved = nullptr;
    ASSERT_EQ(history.moveGripPointsAt(data, KoGeVector3d(0, 0, 5), 0, moved), Tarn::eOk);
    KoGePoint3d low;
    KoGePoint3d high;
    ASSERT_EQ(kodb::modelerGetExtents(reinterpret_cast<ENTITY*>(moved), low, high), Tarn::eOk);
    EXPECT_NEAR(low.z, 4, 1e-6);
    kodb::history::deleteModelerBody(moved);
    history.gripStatus(kGripsDone);
    for (KoDbGripData* grip : grips)
        delete grip;
}

} // namespace

namespace {

// The faults that a first reading of the history's behaviour showed, each answered soundly.
TEST_F(HistoryParts, ReadingAFilletIntoAFilledNodeReplacesItsData)
{
    KoDbShFillet fillet;
    auto* imp = kodb::history::impAs<KoDbImpShFillet>(&fillet);
    KoArray<double> values;
    for (const std::uint32_t edge : {7u, 8u}) {
        (void)imp->edges.append(edge);
        (void)values.append(0.25);
    }
    ASSERT_EQ(fillet.setRadiuses(values), Tarn::eOk);
    ASSERT_EQ(fillet.setStartSetbacks(values), Tarn::eOk);
    ASSERT_EQ(fillet.setEndSetbacks(values), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(fillet.ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    KoDbDatabase drawing;
    // The record's name comes first, read by whoever makes the object.
    ASSERT_EQ(chain->restype, 0);
    BagInFiler in(chain->rbnext, &drawing);
    in.haltAtClassBoundries(true);
    EXPECT_EQ(fillet.ztxInFields(&in), Tarn::eOk);
    (void)koutRelRb(chain);
    EXPECT_EQ(imp->edges.length(), 2);
    KoArray<double> radii;
    ASSERT_EQ(fillet.getRadiuses(radii), Tarn::eOk);
    EXPECT_EQ(radii.length(), 2);
}

// The exchange readers of the history and of a chamfer take their groups in any order, and refuse a record that
// lacks a required one.
TEST_F(HistoryParts, ExchangeRecordsReadInAnyOrderAndRefuseAMissingGroup)
{
    KoDbShHistory history;
    ASSERT_EQ(history.setShowHistory(true), Tarn::eOk);
    ASSERT_EQ(history.setRecordHistory(true), Tarn::eOk);
    KoDbShChamfer chamfer;
    ASSERT_EQ(chamfer.setBaseDistance(0.5), Tarn::eOk);
    ASSERT_EQ(chamfer.setOtherDistance(0.25), Tarn::eOk);
    const struct
    {
        KoDbObject* object;
        const char16_t* marker;
        std::int16_t dropped;
    } cases[] = {
        {&history, u"KoDbShHistory", 281}, {&history, u"KoDbShHistory", 90}, {&chamfer, u"KoDbShChamfer", 95},
        {&chamfer, u"KoDbShChamfer", 90},  {&chamfer, u"KoDbShChamfer", 0},  {&history, u"KoDbShHistory", 0},
    };
    KoDbDatabase drawing;
    for (const auto& c : cases) {
        BagOutFiler out;
        ASSERT_EQ(c.object->ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        // The groups after the class's marker, in reverse, without the dropped one.
        resbuf* marker = chain;
        while (marker && !(marker->restype == 100 && std::u16string(marker->resval.rstring) == c.marker))
            marker = marker->rbnext;
        ASSERT_NE(marker, nullptr);
        resbuf* reversed = nullptr;
        for (resbuf* item = marker->rbnext; item;) {
            resbuf* next = item->rbnext;
            if (item->restype == c.dropped) {
                item->rbnext = nullptr;
                (void)koutRelRb(item);
            } else {
                item->rbnext = reversed;
                reversed = item;
            }
            item = next;
        }
        marker->rbnext = reversed;
        std::unique_ptr<KoDbObject> copy(static_cast<KoDbObject*>(c.object->isA()->create()));
        BagInFiler in(chain->rbnext, &drawing);
        in.haltAtClassBoundries(true);
        EXPECT_EQ(copy->ztxInFields(&in), c.dropped ? Tarn::eMissingZtxField : Tarn::eOk) << c.dropped;
        (void)koutRelRb(chain);
        if (c.dropped != 0)
            continue;
        if (auto* read = KoDbShHistory::cast(copy.get())) {
            EXPECT_TRUE(read->showHistory());
            EXPECT_TRUE(read->recordHistory());
        } else {
            double base = 0.0;
            double other = 0.0;
            ASSERT_EQ(static_cast<KoDbShChamfer*>(copy.get())->getBaseDistance(base), Tarn::eOk);
            ASSERT_EQ(static_cast<KoDbShChamfer*>(copy.get())->getOtherDistance(other), Tarn::eOk);
            EXPECT_EQ(base, 0.5);
            EXPECT_EQ(other, 0.25);
        }
    }
}

// A blend node erased where no manager can take its persistent ids back keeps them.
TEST_F(HistoryParts, ABlendWithoutAManagerKeepsItsEdges)
{
    ASSERT_EQ(kodbHostApplicationServices()->workingDatabase(), nullptr);
    KoDbShFillet fillet;
    KoDbShChamfer chamfer;
    for (KoDbShBlend* blend : {static_cast<KoDbShBlend*>(&fillet), static_cast<KoDbShBlend*>(&chamfer)}) {
        auto* imp = kodb::history::impAs<KoDbImpShBlend>(blend);
        for (const std::uint32_t edge : {7u, 8u})
            (void)imp->edges.append(edge);
        blend->releaseStepId();
        EXPECT_EQ(blend->edgeIds().length(), 2);
    }
}

TEST_F(HistoryParts, ATransformThatANodeRefusesIsTheHistorysAnswer)
{
    BODY* box = nullptr;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, box), Tarn::eOk);
    KoDbShHistory history;
    ASSERT_EQ(history.createBrep(KoCmColor(), KoDbObjectId::kNull, box), Tarn::eOk);
    kodb::history::deleteModelerBody(box);
    EXPECT_NE(history.transformBy(KoGeMatrix3d::scaling(0.0)), Tarn::eOk);
    EXPECT_EQ(history.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0))), Tarn::eOk);
}

// A stored body followed by a fillet is a history worth keeping; a stored body alone is not.
TEST_F(HistoryParts, AStoredBodyWithAnOperationAboveItIsNoSingleStoredBody)
{
    BODY* box = nullptr;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, box), Tarn::eOk);
    KoDbShHistory history;
    ASSERT_EQ(history.createBrep(KoCmColor(), KoDbObjectId::kNull, box), Tarn::eOk);
    kodb::history::deleteModelerBody(box);
    EXPECT_TRUE(kodb::history::impOf(&history)->isSingleBrepHistory());
    KoDbEvalGraph* graph = nullptr;
    ASSERT_EQ(history.openGraph(KoDb::kForWrite, graph), Tarn::eOk);
    auto* fillet = new KoDbShFillet;
    std::uint32_t nodeId = 0;
    ASSERT_EQ(graph->addNode(fillet, nodeId), Tarn::eOk);
    ASSERT_EQ(fillet->connectOperand(history.getSinkId()), Tarn::eOk);
    EXPECT_FALSE(kodb::history::impOf(&history)->isSingleBrepHistory());
}

} // namespace

namespace {

std::vector<std::u16string> classesOf(const KoDbShHistory& history)
{
    std::vector<std::u16string> names;
    KoDbEvalGraph* graph = nullptr;
    if (history.openGraph(KoDb::kForRead, graph) != Tarn::eOk)
        return names;
    KoArray<std::uint32_t> ids;
    (void)graph->getAllNodes(ids);
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        KoDbObject* node = nullptr;
        if (graph->getNode(ids[i], KoDb::kForRead, node) == Tarn::eOk)
            names.emplace_back(node->isA()->name());
    }
    return names;
}

double volumeOfBody(BODY* body)
{
    KoDb3dSolid holder;
    EXPECT_EQ(holder.setBody(body), Tarn::eOk);
    return volumeOf(holder);
}

// A source taken out takes its boolean with it; every source is never taken; a primitive turns into a stored body
// of the same shape.
TEST_F(HistoryParts, NodesAreTakenOutOrTurnedIntoStoredBodies)
{
    KoDbShHistory history;
    KoDbShHistory other;
    unite(history, other);
    BODY* body = nullptr;
    KoArray<std::int64_t> both;
    (void)both.append(1);
    (void)both.append(2);
    EXPECT_EQ(history.deleteSubentPaths(both, body), Tarn::eCannotBeErasedByCaller);
    KoArray<std::int64_t> none;
    (void)none.append(0);
    EXPECT_EQ(history.deleteSubentPaths(none, body), Tarn::eInvalidInput);
    EXPECT_EQ(classesOf(history), (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShSphere", u"KoDbShBoolean"}));

    KoArray<KoDbFullSubentPath> first;
    (void)first.append(KoDbFullSubentPath(KoDbObjectId::kNull, KoDbSubentId(KoDb::kSubentOfClass, 1)));
    ASSERT_EQ(history.convertToBrepAtSubentPaths(first, body), Tarn::eOk);
    EXPECT_EQ(classesOf(history), (std::vector<std::u16string>{u"KoDbShSphere", u"KoDbShBoolean", u"KoDbShBrep"}));
    const double united = volumeOfBody(body);
    EXPECT_GT(united, 8.0);

    KoArray<std::int64_t> sphere;
    (void)sphere.append(1);
    body = nullptr;
    ASSERT_EQ(history.deleteSubentPaths(sphere, body), Tarn::eOk);
    EXPECT_EQ(classesOf(history), std::vector<std::u16string>{u"KoDbShBrep"});
    EXPECT_NEAR(volumeOfBody(body), 8.0, 1e-9);
}

} // namespace
