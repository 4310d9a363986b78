// A face of a solid that records its history given a colour or a material while memory runs out: the solid, its
// history's nodes and graph, and the drawing's name manager are closed again whatever the change answers or lets out,
// and the change is made whole or not at all.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/materials/material.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/solids/entities/body.h>
#include <kodb/solids/entities/entity_conversion.h>
#include <kodb/solids/entities/grip_app_data.h>
#include <kodb/solids/entities/procedural_surfaces.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/solid_extensions.h>
#include <kodb/solids/entities/surface.h>
#include <kodb/solids/entities/sweep_options.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/history_node.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "database/entities/exploded_pieces.h"
#include "solids/entities/messages.h"
#include "solids/entities/regions/region_imp.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/entities/solid_support.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/curve_sweep.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kodb::test;
using kodb::history::GraphAccess;
using kodb::history::NodeAccess;

class SubentDisplayFailedAllocation : public SolidTest
{};

// The region within a closed outline through the points; null after a failure, which the test has been told of.
std::unique_ptr<KoDbRegion> regionWithin(std::initializer_list<KoGePoint2d> corners)
{
    KoDbPolyline outline;
    for (const KoGePoint2d& point : corners)
        EXPECT_EQ(outline.addVertexAt(outline.numVerts(), point), Tarn::eOk);
    outline.setClosed(true);
    return regionOf({&outline});
}

// A node as a change of a face's look may leave it: its class, its step, and the nodes its edges come from.
struct Node
{
    std::uint32_t id = 0;
    std::u16string kind;
    std::uint32_t step = 0;
    std::vector<std::uint32_t> from;
    bool operator==(const Node&) const = default;
};

void PrintTo(const Node& node, std::ostream* out)
{
    *out << node.id << ' ' << std::string(node.kind.begin(), node.kind.end()) << " step " << node.step << " from";
    for (const std::uint32_t id : node.from)
        *out << ' ' << id;
}

struct Look
{
    std::uint32_t sink = 0;
    std::vector<Node> nodes;
    std::int16_t colorIndex = -1;
    // By handle, so that looks in two drawings compare.
    std::uint64_t material = 0;
    bool operator==(const Look&) const = default;
};

void PrintTo(const Look& look, std::ostream* out)
{
    *out << "sink " << look.sink << ", colour " << look.colorIndex << ", material " << look.material << ", nodes:";
    for (const Node& node : look.nodes) {
        *out << " [";
        PrintTo(node, out);
        *out << ']';
    }
}

// What the solid shows of the face and what its history holds, read with memory enough.
Look lookOf(const KoDbObjectId& id, const KoDbSubentId& face)
{
    Look look;
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
    EXPECT_EQ(solid.status(), Tarn::eOk) << "the solid was left open";
    if (solid.status() != Tarn::eOk)
        return look;
    KoCmColor color;
    if (solid->getSubentColor(face, color) == Tarn::eOk)
        look.colorIndex = color.colorIndex();
    KoDbObjectId material;
    if (solid->getSubentMaterial(face, material) == Tarn::eOk)
        look.material = material.handle().value();
    KoDbShHistory* history = nullptr;
    EXPECT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForRead, history, false), Tarn::eOk);
    if (!history)
        return look;
    look.sink = kodb::history::impOf(history)->sinkId;
    {
        // For write: a graph or node that the change left open for read refuses it.
        GraphAccess graph(*kodb::history::impOf(history), KoDb::kForWrite);
        EXPECT_EQ(graph.status(), Tarn::eOk);
        KoArray<std::uint32_t> ids;
        EXPECT_EQ(graph->getAllNodes(ids), Tarn::eOk);
        for (int i = 0; i < ids.length(); ++i) {
            Node node{ids[i], {}, 0, {}};
            KoArray<KoDbEvalEdgeInfo*> edges;
            EXPECT_EQ(graph->getIncomingEdges(ids[i], edges), Tarn::eOk);
            for (int e = 0; e < edges.length(); ++e) {
                node.from.push_back(edges[e]->from());
                delete edges[e];
            }
            NodeAccess<KoDbShHistoryNode> opened(*graph, ids[i], KoDb::kForWrite);
            EXPECT_EQ(opened.status(), Tarn::eOk) << "node " << ids[i] << " was left open";
            if (opened.get()) {
                node.kind = opened->isA()->name();
                node.step = opened->stepId();
            }
            look.nodes.push_back(node);
        }
    }
    EXPECT_EQ(history->close(), Tarn::eOk);
    return look;
}

KoDbObjectId addMaterial(KoDbDatabase& drawing, const char16_t* name = u"Steel")
{
    KoDbDictionary* materials = nullptr;
    EXPECT_EQ(drawing.getMaterialDictionary(materials, KoDb::kForWrite), Tarn::eOk);
    auto* material = new KoDbMaterial;
    EXPECT_EQ(material->setName(name), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(materials->setAt(name, material, id), Tarn::eOk);
    (void)material->close();
    (void)materials->close();
    return id;
}

// The drawing's name manager, when it has one, opens for write.
void expectManagerClosed(KoDbDatabase& drawing)
{
    KoDbObjectId id;
    {
        KoDbDictionary* named = nullptr;
        ASSERT_EQ(drawing.getNamedObjectsDictionary(named, KoDb::kForRead), Tarn::eOk);
        (void)named->getAt(u"TARN_PERSUBENTMGR", id);
        (void)named->close();
    }
    if (!id.isNull()) {
        KoDbObjectPointer<KoDbPersSubentManager> manager(id, KoDb::kForWrite);
        EXPECT_EQ(manager.status(), Tarn::eOk) << "the name manager was left open";
    }
}

// What the change starts from: a recorded box; the box with the changed face coloured blue before, a change that a
// new colour covers; a box with another face coloured blue and a cylinder united with it after.
// The coloured box once more, the change naming the face as a part of the box node, so that its node goes in right
// after the box and the later blue is covered; the same with a later brass face, which a material covers; and with
// the box made a stored body, the change stamped on that body.
enum class Start { box, colouredBox, colouredUnion, colouredBoxAtTheBox, brassBoxAtTheBox, colouredStoredBody };

KoDbObjectId buildSolid(KoDbDatabase& drawing, Start start)
{
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    EXPECT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    EXPECT_EQ(solid->createBox(4, 4, 2), Tarn::eOk);
    if (start == Start::box)
        return id;
    if (start == Start::brassBoxAtTheBox) {
        EXPECT_EQ(solid->setSubentMaterial(subentsOf(*solid, KoDb::kSubentFace).back(), addMaterial(drawing, u"Brass")),
                  Tarn::eOk);
        return id;
    }
    KoCmColor blue;
    EXPECT_EQ(blue.setColorIndex(5), Tarn::eOk);
    const std::vector<KoDbSubentId> faces = subentsOf(*solid, KoDb::kSubentFace);
    EXPECT_EQ(solid->setSubentColor(start == Start::colouredUnion ? faces.front() : faces.back(), blue), Tarn::eOk);
    if (start == Start::colouredStoredBody) {
        KoDbShHistory* history = nullptr;
        EXPECT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForWrite, history, false), Tarn::eOk);
        KoArray<KoDbFullSubentPath> paths;
        (void)paths.append(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentFace, 1)));
        BODY* body = nullptr;
        EXPECT_EQ(history->convertToBrepAtSubentPaths(paths, body), Tarn::eOk);
        kodb::history::deleteModelerBody(body);
        EXPECT_EQ(history->close(), Tarn::eOk);
    }
    if (start != Start::colouredUnion)
        return id;
    const KoDbObjectId toolId = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> tool(toolId, KoDb::kForWrite);
    EXPECT_EQ(tool->setRecordHistory(true), Tarn::eOk);
    EXPECT_EQ(tool->createFrustum(3, 0.5, 0.5, 0.5), Tarn::eOk);
    EXPECT_EQ(solid->booleanOper(KoDb::kBoolUnite, tool.object()), Tarn::eOk);
    EXPECT_EQ(tool->erase(), Tarn::eOk);
    return id;
}

// Each allocation of the change fails in turn, of both kinds, on a fresh box, on a box whose face is coloured
// already and on a coloured union: whatever the change answers or lets out, the solid, every node of its history,
// its graph and the drawing's name manager are closed and open for write again, and the change is whole or not
// there: a failure leaves the solid, its history and its look as they were, and eOk has the new node with its step
// and shows its look. Before, a shortage while the manager was first made stopped the program, a step or a name
// that threw left the manager open for good, an edge that threw left the graph open, and a walk of the nodes that
// threw while it listed the leaves left the graph open for read, so that the new node stayed. A tidying pass that
// failed took out earlier nodes and the new one, a body that the solid refused left the node in the history, and a
// node whose part could not be named or found for want of memory, or whose operand failed, answered eOk stamping
// nothing. A change that names the face as a part of the box, whose node goes in after the box and covers the
// later blue, is as whole: before, a joining that threw left the node without its operand, a body that the solid
// refused left the node in the history, an evaluation that failed or a refused body took the new node out after
// the covered node had gone for good, a shortage while the nodes were counted or a part listed as changed skipped
// the tidying and left the blue over the red, and an evaluation whose node failed answered eOk.
TEST_F(SubentDisplayFailedAllocation, AFaceGivenItsLookWhileMemoryRunsOutLeavesNothingOpen)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    struct Change
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDb3dSolid&, const KoDbSubentId&, const KoDbObjectId& material)> run;
    };
    const Change changes[] = {
        {"colour",
         [](KoDb3dSolid& solid, const KoDbSubentId& face, const KoDbObjectId&) {
             KoCmColor red;
             (void)red.setColorIndex(1);
             return solid.setSubentColor(face, red);
         }},
        {"material", [](KoDb3dSolid& solid, const KoDbSubentId& face,
                        const KoDbObjectId& material) { return solid.setSubentMaterial(face, material); }},
    };
    int failures = 0;
    const std::pair<Start, const char*> starts[] = {{Start::box, "on the box"},
                                                    {Start::colouredBox, "on the coloured box"},
                                                    {Start::colouredUnion, "on the union"},
                                                    {Start::colouredBoxAtTheBox, "on the coloured box at the box"},
                                                    {Start::brassBoxAtTheBox, "on the brass box at the box"},
                                                    {Start::colouredStoredBody, "on the coloured stored body"}};
    for (const auto& [start, where] : starts)
        for (const Change& change : changes)
            for (const bool nothrow : {true, false}) {
                // What the change leaves with memory enough, and the same with the nodes it covers kept.
                Look done;
                Look kept;
                SCOPED_TRACE(testing::Message()
                             << change.name << ' ' << where << (nothrow ? ", answering null" : ", throwing"));
                // Past the first few hundred the allocations are the evaluation's, many alike: one in seventeen.
                for (std::int64_t nth = 0;; nth += nth < 300 ? 1 : 17) {
                    SCOPED_TRACE(nth);
                    KoDbDatabase drawing;
                    const KoDbObjectId material = addMaterial(drawing);
                    const KoDbObjectId id = buildSolid(drawing, start);
                    KoDbSubentId face;
                    {
                        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
                        ASSERT_EQ(solid.status(), Tarn::eOk);
                        face = subentsOf(*solid, KoDb::kSubentFace).back();
                    }
                    const Look before = lookOf(id, face);
                    KoDbSubentId changed = face;
                    if (start == Start::colouredBoxAtTheBox || start == Start::brassBoxAtTheBox)
                        KoDbShHistory::addPrimitiveIndex(changed, 1);
                    else if (start == Start::colouredStoredBody)
                        KoDbShHistory::addPrimitiveIndex(changed, 2);
                    Tarn::ErrorStatus status = Tarn::eOk;
                    bool thrown = false;
                    bool fired = false;
                    {
                        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
                        ASSERT_EQ(solid.status(), Tarn::eOk);
                        if (nth == 0) {
                            ASSERT_EQ(change.run(*solid, changed, material), Tarn::eOk);
                        } else {
                            std::unique_ptr<ScopedAllocationFault> fault;
                            std::unique_ptr<ScopedNothrowAllocationFault> nothrowFault;
                            if (nothrow)
                                nothrowFault = std::make_unique<ScopedNothrowAllocationFault>(nth);
                            else
                                fault = std::make_unique<ScopedAllocationFault>(nth);
                            try {
                                status = change.run(*solid, changed, material);
                            } catch (const std::bad_alloc&) {
                                thrown = true;
                            }
                            fired = nothrow ? nothrowFault->failed() : fault->failed();
                        }
                    }
                    expectManagerClosed(drawing);
                    const Look after = lookOf(id, face);
                    if (nth == 0) {
                        ASSERT_NE(after, before);
                        done = after;
                        kept = after;
                        kept.nodes = before.nodes;
                        kept.nodes.push_back(after.nodes.back());
                        kept.nodes.back().from = {before.sink};
                        continue;
                    }
                    // A failure leaves the solid, its history and its look as they were; eOk has made the whole
                    // change and shows it.
                    if (thrown || status != Tarn::eOk) {
                        ++failures;
                        EXPECT_EQ(after, before)
                            << "answered " << (thrown ? "a throw" : "a failure") << " with the change not taken back";
                    } else if (after != done) {
                        // Memory that runs out as the change takes out the earlier nodes it covers leaves them,
                        // which changes no look; a covered node after the new one would show over it.
                        EXPECT_EQ(after, start == Start::colouredBox || start == Start::colouredUnion ? kept : done)
                            << "answered eOk with the change not made or not shown";
                    }
                    if (!fired || HasFatalFailure())
                        break;
                }
            }
    EXPECT_GE(failures, 8);
}

// A solid exploded when its list of pieces cannot grow: eOutOfMemory, or eOk with a piece for every face; before, a
// piece that found no room was dropped and leaked, and the explode answered eOk. A pyramid of twelve sides has more
// faces than the modeler's list of pieces holds before it grows; before, a face that list had no room for was
// dropped and leaked with eOk.
TEST_F(SubentDisplayFailedAllocation, AnExplodeWithoutRoomForAPieceFails)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDb3dSolid box;
    ASSERT_EQ(box.createBox(4, 4, 2), Tarn::eOk);
    KoDb3dSolid pyramid;
    ASSERT_EQ(pyramid.createPyramid(3, 12, 2, 1), Tarn::eOk);
    for (const KoDb3dSolid* solid : {&box, &pyramid}) {
        SCOPED_TRACE(solid == &box ? "a box" : "a pyramid");
        EXPECT_GT(sweepExplode(*solid), 0);
    }
}

// A spline that the modeler holds, offset while memory runs out: eOutOfMemory (eGeneralModelingFailure from within
// the modeler), or eOk with the offset whole; before, an offset that the caller's list had no room for was dropped
// and leaked with eOk.
TEST_F(SubentDisplayFailedAllocation, AModelerSplineOffsetWithoutRoomFails)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbGlobals* globals = kodbCurrentGlobals(&mHost);
    globals->setModelerSetting(1);
    KoGePoint3dArray fit;
    for (const KoGePoint3d& point : {KoGePoint3d(0, 0, 0), KoGePoint3d(2, 1, 0), KoGePoint3d(4, 0, 0)})
        fit.append(point);
    const KoDbSpline spline(fit, 3, 0.0);
    globals->setModelerSetting(0);
    EXPECT_GT(sweepCurves([&](KoDbVoidPtrArray& out) { return spline.getOffsetCurves(0.5, out); },
                          Tarn::eGeneralModelingFailure),
              0);
}

// A region's face boundaries and a modeler file read back while memory runs out: eOutOfMemory (eGeneralModelingFailure
// from within the modeler), or eOk with every boundary or body; before, a boundary's piece without room was dropped
// and leaked, and a body without room in the caller's list was dropped and leaked, each with eOk.
TEST_F(SubentDisplayFailedAllocation, RegionBoundariesAndABodyFileReadAreWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const std::unique_ptr<KoDbRegion> region =
        regionWithin({KoGePoint2d(0, 0), KoGePoint2d(4, 0), KoGePoint2d(4, 3), KoGePoint2d(2, 5), KoGePoint2d(0, 3)});
    ASSERT_NE(region, nullptr);

    TempFolder folder;
    const std::u16string path = folder.file("bodies.sat");
    std::vector<std::unique_ptr<KoDb3dSolid>> boxes;
    KoArray<void*> written;
    for (int i = 0; i < 12; ++i) {
        boxes.push_back(std::make_unique<KoDb3dSolid>());
        ASSERT_EQ(boxes.back()->createBox(1 + i, 1, 1), Tarn::eOk);
        written.append(boxes.back().get());
    }
    ASSERT_EQ(KoDbBody::acisOut(path.c_str(), written), Tarn::eOk);

    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(int&)> run;
        int whole;
    } calls[] = {
        {"boundaries",
         [&](int& found) {
             KoArray<void*> curves;
             KoArray<void*> wires;
             bool dropped = false;
             const Tarn::ErrorStatus status = getRegionFaceBoundaries(*region, KoGeMatrix3d(), curves, wires, dropped);
             found = curves.length() == wires.length() ? curves.length() : -1;
             if (status == Tarn::eOk && curves.length() == 1) {
                 // Every edge of the outline is a piece of the boundary.
                 const auto* boundary = static_cast<const KoGeCurve3d*>(curves[0]);
                 if (boundary->type() != KoGe::kCompositeCrv3d ||
                     static_cast<const KoGeCompositeCurve3d*>(boundary)->numCurves() != 5)
                     found = -1;
             }
             for (void* curve : curves)
                 delete static_cast<KoGeCurve3d*>(curve);
             for (void* wire : wires)
                 (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(wire));
             return status;
         },
         1},
        {"file read",
         [&](int& found) {
             KoArray<void*> read;
             const Tarn::ErrorStatus status = KoDbBody::acisIn(path.c_str(), read);
             found = read.length();
             for (void* entity : read)
                 delete static_cast<KoDbEntity*>(entity);
             return status;
         },
         12},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        int found = 0;
        ASSERT_EQ(call.run(found), Tarn::eOk);
        ASSERT_EQ(found, call.whole);
        int shortages = 0;
        Tarn::ErrorStatus status = Tarn::eOk;
        sweepNothrowAllocations([] {}, [&] { status = call.run(found); },
                                [&](bool fired) {
                                    if (status == Tarn::eOk) {
                                        EXPECT_EQ(found, call.whole);
                                    } else {
                                        EXPECT_TRUE(fired);
                                        shortages += status == Tarn::eOutOfMemory;
                                        if (status != Tarn::eGeneralModelingFailure) {
                                            EXPECT_EQ(status, Tarn::eOutOfMemory);
                                        }
                                    }
                                });
        EXPECT_GT(shortages, 0);
    }
}

// A modeler file written while memory runs out holds every body or is not written: before, a copy that found no room
// in the list of copies was left out of the file and leaked, with eOk.
TEST_F(SubentDisplayFailedAllocation, AModelerFileWrittenShortOfMemoryHoldsEveryBodyOrIsAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    std::vector<std::unique_ptr<KoDb3dSolid>> boxes;
    KoArray<void*> written;
    for (int i = 0; i < 12; ++i) {
        boxes.push_back(std::make_unique<KoDb3dSolid>());
        ASSERT_EQ(boxes.back()->createBox(1 + i, 1, 1), Tarn::eOk);
        written.append(boxes.back().get());
    }
    TempFolder folder;
    const std::u16string path = folder.file("bodies.sat");
    const auto bodiesInFile = [&] {
        KoArray<void*> read;
        EXPECT_EQ(KoDbBody::acisIn(path.c_str(), read), Tarn::eOk);
        const int found = read.length();
        for (void* entity : read)
            delete static_cast<KoDbEntity*>(entity);
        return found;
    };
    int shortages = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    sweepNothrowAllocations([] {}, [&] { status = KoDbBody::acisOut(path.c_str(), written); },
                            [&](bool fired) {
                                if (status == Tarn::eOk) {
                                    EXPECT_EQ(bodiesInFile(), 12);
                                    return;
                                }
                                EXPECT_TRUE(fired);
                                shortages += status == Tarn::eOutOfMemory;
                                if (status != Tarn::eGeneralModelingFailure) {
                                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                                }
                            });
    EXPECT_GT(shortages, 0);
}

// Options whose implementation found no memory read as the defaults: a solid or surface swept, extruded, revolved
// or lofted with them is made as with default options. Before, each creation stepped through the missing
// implementation and the process crashed.
TEST_F(SubentDisplayFailedAllocation, OptionsThatFoundNoMemoryMakeWhatTheDefaultsMake)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const auto unmade = [](auto& options) {
        ScopedNothrowAllocationFault fault(1);
        options.emplace();
        EXPECT_TRUE(fault.failed());
        EXPECT_EQ(options->imp(), nullptr);
    };
    std::optional<KoDbSweepOptions> sweep;
    std::optional<KoDbRevolveOptions> revolve;
    std::optional<KoDbLoftOptions> loft;
    unmade(sweep);
    unmade(revolve);
    unmade(loft);
    KoDbCircle circle(KoGePoint3d(3, 0, 0), KoGeVector3d::kZAxis, 1);
    KoDbCircle higher(KoGePoint3d(3, 0, 4), KoGeVector3d::kZAxis, 1);
    KoDbLine path(KoGePoint3d(3, 0, 0), KoGePoint3d(3, 0, 5));
    KoArray<KoDbEntity*> sections;
    sections.append(&circle);
    sections.append(&higher);
    const std::function<Tarn::ErrorStatus(KoDb3dSolid&)> makers[] = {
        [&](KoDb3dSolid& solid) { return solid.createExtrudedSolid(&circle, KoGeVector3d(0, 0, 2), *sweep); },
        [&](KoDb3dSolid& solid) { return solid.createSweptSolid(&circle, &path, *sweep); },
        [&](KoDb3dSolid& solid) {
            return solid.createRevolvedSolid(&circle, KoGePoint3d::kOrigin, KoGeVector3d::kYAxis, std::numbers::pi, 0,
                                             *revolve);
        },
        [&](KoDb3dSolid& solid) { return solid.createLoftedSolid(sections, KoArray<KoDbEntity*>(), nullptr, *loft); },
    };
    for (const auto& make : makers) {
        KoDb3dSolid solid;
        EXPECT_EQ(make(solid), Tarn::eOk);
        EXPECT_GT(volumeOf(solid), 0.0);
    }
    KoDbExtrudedSurface extruded;
    EXPECT_EQ(extruded.createExtrudedSurface(&circle, KoGeVector3d(0, 0, 2), *sweep), Tarn::eOk);
    KoDbSweptSurface swept;
    EXPECT_EQ(swept.createSweptSurface(&circle, &path, *sweep), Tarn::eOk);
    EXPECT_EQ(swept.setSweepOptions(*sweep), Tarn::eOk);
}

// A square region swept round a square path with mitred corners, and lofted between two such regions, while each
// allocation, of either kind, fails in turn: eOk with the solid that memory gives, or a failure (or the shortage let
// out) with no body (eOutOfMemory; eGeneralModelingFailure from within the modeler; eInvalidInput for a wire it could
// not make), and nothing left behind either way. Before, boundaries that found no memory swept the corners rounded
// with eOk, a polyline's wire made short of memory read past the end of its list of points, a shortage within the
// modeler's mitred sweep was swept again rounded and answered eOk, and a throw on the way left the curves, pieces and
// wires made so far behind.
TEST_F(SubentDisplayFailedAllocation, ARegionSweptOrLoftedWhileMemoryRunsOutIsWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // A square of side 2 across the x axis at x, as a region.
    const auto squareRegion = [](double x) {
        KoDbPolyline square;
        for (const auto& [y, z] : {std::pair{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}})
            EXPECT_EQ(square.addVertexAt(square.numVerts(), KoGePoint2d(y, z)), Tarn::eOk);
        square.setClosed(true);
        KoGeMatrix3d upright;
        upright.setCoordSystem(KoGePoint3d(x, 0, 0), KoGeVector3d(0, 1, 0), KoGeVector3d(0, 0, 1),
                               KoGeVector3d(1, 0, 0));
        EXPECT_EQ(square.transformBy(upright), Tarn::eOk);
        KoArray<void*> curves;
        curves.append(&square);
        KoArray<void*> regions;
        EXPECT_EQ(KoDbRegion::createFromCurves(curves, regions), Tarn::eOk);
        EXPECT_EQ(regions.length(), 1);
        return std::unique_ptr<KoDbRegion>(regions.isEmpty() ? nullptr : static_cast<KoDbRegion*>(regions[0]));
    };
    const std::unique_ptr<KoDbRegion> near = squareRegion(0);
    const std::unique_ptr<KoDbRegion> far = squareRegion(5);
    ASSERT_TRUE(near && far);
    KoDbPolyline path;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}})
        ASSERT_EQ(path.addVertexAt(path.numVerts(), KoGePoint2d(x, y)), Tarn::eOk);
    path.setClosed(true);
    KoArray<KoDbEntity*> sections;
    sections.append(near.get());
    sections.append(far.get());
    KoDbSweepOptions mitred;
    mitred.setMiterOption(static_cast<KoDbSweepOptions::MiterOption>(1));
    KoDbLoftOptions loft;
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDb3dSolid&)> make;
        double volume;
    } calls[] = {
        {"sweep", [&](KoDb3dSolid& solid) { return solid.createSweptSolid(near.get(), &path, mitred); }, 4.0 * 40.0},
        {"loft",
         [&](KoDb3dSolid& solid) { return solid.createLoftedSolid(sections, KoArray<KoDbEntity*>(), nullptr, loft); },
         4.0 * 5.0},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        {
            KoDb3dSolid solid;
            ASSERT_EQ(call.make(solid), Tarn::eOk);
            ASSERT_NEAR(volumeOf(solid), call.volume, 1e-6 * call.volume);
        }
        // A profile refused for want of memory prints its message, and the output it goes through takes a block the
        // first time in the program and keeps it (as after another test here): the null-answering pass runs once
        // before its blocks are counted.
        for (const auto& [nothrow, counted] : {std::pair{true, false}, {true, true}, {false, true}}) {
            SCOPED_TRACE(nothrow ? "answering null" : "throwing");
            std::unique_ptr<KoDb3dSolid> solid;
            std::int64_t liveBefore = 0;
            Tarn::ErrorStatus status = Tarn::eOk;
            bool thrown = false;
            int shortages = 0;
            sweepAllocations(
                nothrow,
                [&] {
                    solid.reset();
                    liveBefore = threadLiveBlocks();
                    solid = std::make_unique<KoDb3dSolid>();
                },
                [&] {
                    thrown = false;
                    try {
                        status = call.make(*solid);
                    } catch (const std::bad_alloc&) {
                        thrown = true;
                    }
                },
                [&](bool fired) {
                    if (!thrown && status == Tarn::eOk) {
                        EXPECT_NEAR(volumeOf(*solid), call.volume, 1e-6 * call.volume);
                    } else {
                        EXPECT_TRUE(fired);
                        EXPECT_TRUE(solid->isNull());
                        shortages += thrown || status == Tarn::eOutOfMemory;
                        // A wire that the modeler could not make for want of memory reads as a profile it cannot
                        // take.
                        if (!thrown && status != Tarn::eGeneralModelingFailure && status != Tarn::eInvalidInput) {
                            EXPECT_EQ(status, Tarn::eOutOfMemory);
                        }
                    }
                    // The solid takes what it holds with it; nothing else outlives the call. A throw that the
                    // modeler answered as a status passed through the kernel, which keeps what it had taken on the
                    // way (the sanitizer build holds our own blocks there too, passing over the kernel's).
                    solid.reset();
                    if (counted && (nothrow || thrown || status == Tarn::eOk)) {
                        EXPECT_EQ(threadLiveBlocks(), liveBefore) << "left behind";
                    }
                });
            EXPECT_GT(shortages, 0);
        }
    }
}

// Straight geometry pieces out of one plane stand as a 3D polyline while each allocation, of either kind, fails in
// turn: the polyline with every corner, or nothing, and nothing left behind. Before, a list of the pieces cut short by
// memory gave a polyline that had lost its last corners.
TEST_F(SubentDisplayFailedAllocation, AChainOfGeometryPiecesStandsWholeOrNotAtAll)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoGeCurve3dArray bent;
    const KoGePoint3d corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}};
    for (int i = 0; i + 1 < 6; ++i)
        bent.append(new KoGeLineSeg3d(corners[i], corners[i + 1]));
    const KoGeCompositeCurve3d spatial(bent);
    auto* chain = reinterpret_cast<ENTITY*>(const_cast<KoGeCompositeCurve3d*>(&spatial));
    const auto cornersOf = [](const KoDbEntity* made) {
        const KoDb3dPolyline* polyline = KoDb3dPolyline::cast(made);
        if (!polyline)
            return -1;
        // One parameter step from each corner to the next.
        double last = 0.0;
        return polyline->getEndParam(last) == Tarn::eOk ? static_cast<int>(std::lround(last)) + 1 : -1;
    };
    {
        const std::unique_ptr<KoDbEntity> whole(wireChainToPolyline(false, chain, nullptr));
        ASSERT_EQ(cornersOf(whole.get()), 6);
    }
    for (const bool nothrow : {true, false}) {
        SCOPED_TRACE(nothrow ? "answering null" : "throwing");
        std::unique_ptr<KoDbEntity> made;
        std::int64_t liveBefore = 0;
        int failures = 0;
        sweepAllocations(
            nothrow,
            [&] {
                made.reset();
                liveBefore = threadLiveBlocks();
            },
            [&] {
                try {
                    made.reset(wireChainToPolyline(false, chain, nullptr));
                } catch (const std::bad_alloc&) {
                    made.reset();
                }
            },
            [&](bool fired) {
                if (!made) {
                    EXPECT_TRUE(fired);
                    EXPECT_EQ(threadLiveBlocks(), liveBefore) << "left behind";
                    ++failures;
                    return;
                }
                EXPECT_EQ(cornersOf(made.get()), 6);
            });
        EXPECT_GT(failures, 0);
    }
}

// A solid separated into its lumps, the interference of two solids and a surface turned into regions, each into a
// list that cannot grow: eOutOfMemory (eGeneralModelingFailure from within the modeler) with the solid as it was, or
// eOk with every piece; before, a lump was taken from the solid and lost, or a piece dropped and leaked, with eOk.
TEST_F(SubentDisplayFailedAllocation, SeparationsInterferencesAndRegionsAreWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDb3dSolid near;
    ASSERT_EQ(near.createBox(2, 2, 2), Tarn::eOk);
    KoDb3dSolid far;
    ASSERT_EQ(far.createBox(1, 1, 1), Tarn::eOk);
    ASSERT_EQ(far.transformBy(KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0))), Tarn::eOk);
    KoDb3dSolid two;
    KoDb3dSolid ball;
    ASSERT_EQ(ball.createSphere(1), Tarn::eOk);
    const std::unique_ptr<KoDbRegion> region =
        regionWithin({KoGePoint2d(0, 0), KoGePoint2d(2, 0), KoGePoint2d(2, 2), KoGePoint2d(0, 2)});
    ASSERT_NE(region, nullptr);
    KoDbPlaneSurface plane;
    ASSERT_EQ(plane.createFromRegion(region.get()), Tarn::eOk);
    auto* interference = KoDbInterferencePE::cast(near.queryX(KoDbInterferencePE::desc()));
    ASSERT_NE(interference, nullptr);

    // The test's own list of pieces, which the separation's lumps join without growing it.
    KoArray<KoDbEntity*> pieces;
    const struct
    {
        const char* name;
        std::function<void()> setup;
        std::function<Tarn::ErrorStatus(KoArray<KoDbEntity*>&)> run;
        // The modeler's count of lumps reads none when it runs short: the solid is then left whole, with eOk.
        bool mayStayWhole = false;
    } calls[] = {
        {"separation",
         [&] {
             KoDb3dSolid apart;
             ASSERT_EQ(apart.copyFrom(&far), Tarn::eOk);
             ASSERT_EQ(two.copyFrom(&near), Tarn::eOk);
             ASSERT_EQ(two.booleanOper(KoDb::kBoolUnite, &apart), Tarn::eOk);
             pieces = KoArray<KoDbEntity*>(4);
         },
         [&](KoArray<KoDbEntity*>& pieces) {
             KoArray<KoDb3dSolid*> lumps;
             const Tarn::ErrorStatus status = two.separateBody(lumps);
             for (KoDb3dSolid* lump : lumps)
                 pieces.append(lump);
             const double kept = lumps.length() == 1 ? volumeOf(*lumps[0]) : 0.0;
             EXPECT_NEAR(volumeOf(two) + kept, 9.0, 1e-9);
             return status;
         },
         true},
        {"interference", [] {},
         [&](KoArray<KoDbEntity*>& pieces) { return interference->makeInterferenceObjects(pieces, &near, &ball, 0); }},
        {"regions", [] {}, [&](KoArray<KoDbEntity*>& pieces) { return plane.convertToRegion(pieces); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        pieces = KoArray<KoDbEntity*>();
        call.setup();
        ASSERT_EQ(call.run(pieces), Tarn::eOk);
        const int whole = pieces.length();
        ASSERT_EQ(whole, 1);
        kodb::deletePieces(pieces);
        int shortages = 0;
        Tarn::ErrorStatus status = Tarn::eOk;
        sweepNothrowAllocations(
            [&] {
                pieces = KoArray<KoDbEntity*>();
                call.setup();
            },
            [&] { status = call.run(pieces); },
            [&](bool fired) {
                if (status == Tarn::eOk) {
                    if (!call.mayStayWhole || !pieces.isEmpty()) {
                        EXPECT_EQ(pieces.length(), whole);
                    }
                } else {
                    EXPECT_TRUE(fired);
                    shortages += status == Tarn::eOutOfMemory;
                    if (status != Tarn::eGeneralModelingFailure) {
                        EXPECT_EQ(status, Tarn::eOutOfMemory);
                    }
                }
                kodb::deletePieces(pieces);
            });
        EXPECT_GT(shortages, 0);
    }
}

// A solid of three lumps separated while any allocation in turn answers null or throws: eOk with the solid keeping
// one lump and two new solids after the caller's own in the list, or a failure with the solid whole and the list as
// it came; nothing is left behind either way. Before, a throw on making a new solid leaked the copy and the lumps
// not yet taken, and a lump that a new solid could not take cost the solid every lump after its first.
TEST_F(SubentDisplayFailedAllocation, ASeparationIsWholeOrLeavesTheSolidAndTheListAsTheyCame)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const auto box = [](double side, double x, KoDb3dSolid& solid) {
        ASSERT_EQ(solid.createBox(side, side, side), Tarn::eOk);
        ASSERT_EQ(solid.transformBy(KoGeMatrix3d::translation(KoGeVector3d(x, 0, 0))), Tarn::eOk);
    };
    KoDb3dSolid parts[3];
    box(2, 0, parts[0]);
    box(1, 10, parts[1]);
    box(3, 20, parts[2]);
    const double whole = 8.0 + 1.0 + 27.0;
    std::unique_ptr<KoDb3dSolid> three;
    KoDb3dSolid held;
    KoArray<KoDb3dSolid*> list;
    std::int64_t liveBefore = 0;
    const auto setup = [&] {
        liveBefore = threadLiveBlocks();
        three = std::make_unique<KoDb3dSolid>();
        ASSERT_EQ(three->copyFrom(&parts[0]), Tarn::eOk);
        for (int i = 1; i < 3; ++i) {
            KoDb3dSolid other;
            ASSERT_EQ(other.copyFrom(&parts[i]), Tarn::eOk);
            ASSERT_EQ(three->booleanOper(KoDb::kBoolUnite, &other), Tarn::eOk);
        }
        ASSERT_NEAR(volumeOf(*three), whole, 1e-9);
        // Room for the caller's own solid only, so that making room for the lumps needs memory.
        list = KoArray<KoDb3dSolid*>(1);
        list.append(&held);
    };
    // Once with memory, which also makes what the modeler keeps from its first use.
    setup();
    ASSERT_EQ(three->separateBody(list), Tarn::eOk);
    ASSERT_EQ(list.length(), 3);
    delete list[1];
    delete list[2];
    list = KoArray<KoDb3dSolid*>();
    three.reset();
    for (const bool nothrow : {true, false}) {
        SCOPED_TRACE(nothrow ? "answering null" : "throwing");
        Tarn::ErrorStatus status = Tarn::eOk;
        bool threw = false;
        int failures = 0;
        int separations = 0;
        sweepAllocations(
            nothrow, setup,
            [&] {
                threw = false;
                try {
                    status = three->separateBody(list);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            },
            [&](bool fired) {
                ASSERT_GE(list.length(), 1);
                EXPECT_EQ(list[0], &held);
                if (!threw && status == Tarn::eOk && list.length() == 3) {
                    ++separations;
                    double volumes[] = {volumeOf(*three), volumeOf(*list[1]), volumeOf(*list[2])};
                    std::sort(std::begin(volumes), std::end(volumes));
                    EXPECT_NEAR(volumes[0], 1.0, 1e-9);
                    EXPECT_NEAR(volumes[1], 8.0, 1e-9);
                    EXPECT_NEAR(volumes[2], 27.0, 1e-9);
                } else {
                    // A failure, or the modeler's count of lumps reading none under shortage (eOk, nothing done).
                    EXPECT_TRUE(fired);
                    failures += threw || status != Tarn::eOk;
                    EXPECT_EQ(list.length(), 1);
                    EXPECT_NEAR(volumeOf(*three), whole, 1e-9);
                }
                for (int i = 1; i < list.length(); ++i)
                    delete list[i];
                list = KoArray<KoDb3dSolid*>();
                three.reset();
                EXPECT_EQ(threadLiveBlocks(), liveBefore) << "left behind";
            });
        EXPECT_GT(failures, 0);
        EXPECT_GT(separations, 0);
    }
}

// A solid, region or body whose making throws on any allocation leaves nothing behind; before, a display cache made
// before a shortage in the index map was lost.
TEST_F(SubentDisplayFailedAllocation, AModelerEntityWhoseMakingThrowsLeavesNothing)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const std::function<void()> makers[] = {
        [] { KoDb3dSolid solid; },
        [] { KoDbRegion region; },
        [] { KoDbBody body; },
    };
    for (const auto& make : makers) {
        make();
        std::int64_t liveBefore = 0;
        bool threw = false;
        const int runs = sweepAllocations(
            false, [&] { liveBefore = threadLiveBlocks(); },
            [&] {
                threw = false;
                try {
                    make();
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            },
            [&](bool fired) {
                EXPECT_EQ(threw, fired);
                EXPECT_EQ(threadLiveBlocks(), liveBefore) << "left behind";
            });
        EXPECT_GT(runs, 1);
    }
}

// The grip points of a solid, a region, a body and a surface, and the grip data of the four surfaces that remember how
// they were made, while memory runs out: each query gives what it gives with memory, or eOutOfMemory with the
// caller's list as it came and no grip handed out.
// Profiles a sweep refuses as a whole, a circle and a line beside its plane, are refused or the shortage answered
// while the lists of what they were found to be cannot grow, and no frame is made either way.
TEST_F(SubentDisplayFailedAllocation, ProfilesWeighedWhileTheirListsCannotGrowAreRefusedOrAShortage)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0);
    KoDbLine beside(KoGePoint3d(0, 0, 1), KoGePoint3d(2, 0, 1));
    KoArray<KoDbEntity*> profiles;
    profiles.append(&circle);
    profiles.append(&beside);
    std::optional<KoDbSweepOptions> options;
    Tarn::ErrorStatus status = Tarn::eOk;
    sweepNothrowAllocations([&] { options.emplace(); }, [&] { status = options->setSweepEntityTransform(profiles); },
                            [&](bool fired) {
                                EXPECT_TRUE(status == Tarn::eInvalidInput || (fired && status == Tarn::eOutOfMemory))
                                    << status;
                                KoGeMatrix3d frame;
                                EXPECT_FALSE(options->getSweepEntityTransform(frame));
                            });
}

// Profiles that lie in one plane, weighed while the lists of what they were found to be cannot grow: the sweep's
// frame is made, or the shortage is answered without the frame and without telling the user the profiles lie in no
// plane, where it was refused as profiles out of plane.
TEST_F(SubentDisplayFailedAllocation, CoplanarProfilesWeighedWhileTheirListsCannotGrowAreFramedOrAShortage)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbCircle small(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0);
    KoDbCircle large(KoGePoint3d(3, 0, 0), KoGeVector3d::kZAxis, 2.0);
    KoArray<KoDbEntity*> profiles;
    profiles.append(&small);
    profiles.append(&large);
    const std::u16string refusal = kodb::messageText(kodb::msg::sweepProfileNotPlanar);
    std::optional<TestHost> host;
    std::optional<KoDbSweepOptions> options;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations(
        [&] {
            options.emplace();
            host.reset();
            host.emplace();
        },
        [&] { status = options->setSweepEntityTransform(profiles, true); },
        [&](bool fired) {
            KoGeMatrix3d frame;
            if (status == Tarn::eOk) {
                EXPECT_TRUE(options->getSweepEntityTransform(frame));
            } else {
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_FALSE(options->getSweepEntityTransform(frame));
            }
            EXPECT_EQ(host->output().find(refusal), std::u16string::npos);
        });
    EXPECT_GT(failures, 0);
}

TEST_F(SubentDisplayFailedAllocation, ModelerGripsAreWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoViewport view;
    view.viewDirection = KoGeVector3d(-1, -2, -3).normal();
    view.screenXDirection = view.viewDirection.perpVector().normal();
    view.screenYDirection = view.viewDirection.crossProduct(view.screenXDirection).normal();
    kodbCurrentGlobals(&mHost)->SetCurrentViewport(&view);
    struct Forget
    {
        KoDbGlobals* globals;
        ~Forget() { globals->SetCurrentViewport(nullptr); }
    } forget{kodbCurrentGlobals(&mHost)};

    KoDb3dSolid solid;
    ASSERT_EQ(solid.createBox(2, 3, 4), Tarn::eOk);
    KoDbBody body;
    ASSERT_EQ(body.setBody(static_cast<const KoDbImpModelerGeometry*>(solid.imp())->copyModelerRep()), Tarn::eOk);
    const std::unique_ptr<KoDbRegion> region =
        regionWithin({KoGePoint2d(0, 0), KoGePoint2d(4, 0), KoGePoint2d(4, 3), KoGePoint2d(0, 3)});
    ASSERT_NE(region, nullptr);

    const KoDbCircle circle(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
    const KoDbLine side(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
    const KoDbLine path(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 3));
    KoDbExtrudedSurface extruded;
    ASSERT_EQ(extruded.createExtrudedSurface(&side, KoGeVector3d(0, 2, 2), KoDbSweepOptions()), Tarn::eOk);
    KoDbSweptSurface swept;
    ASSERT_EQ(swept.createSweptSurface(&circle, &path, KoDbSweepOptions()), Tarn::eOk);
    KoDbRevolvedSurface revolved;
    ASSERT_EQ(revolved.createRevolvedSurface(&side, KoGePoint3d(), KoGeVector3d::kZAxis, std::numbers::pi, 0.0,
                                             KoDbRevolveOptions()),
              Tarn::eOk);
    KoDbCircle lower(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
    KoDbCircle upper(KoGePoint3d(0, 0, 2), KoGeVector3d::kZAxis, 2.0);
    KoArray<KoDbEntity*> sections;
    sections.append(&lower);
    sections.append(&upper);
    KoDbLoftedSurface lofted;
    ASSERT_EQ(lofted.createLoftedSurface(sections, KoArray<KoDbEntity*>(), nullptr, KoDbLoftOptions()), Tarn::eOk);

    const std::pair<const char*, const KoDbEntity*> plain[] = {
        {"solid", &solid}, {"body", &body}, {"region", region.get()}, {"surface", &extruded}};
    for (const auto& [name, entity] : plain) {
        SCOPED_TRACE(name);
        EXPECT_GT(sweepGripPoints(*entity), 0);
    }
    const std::pair<const char*, KoDbEntity*> remembering[] = {
        {"extruded", &extruded}, {"swept", &swept}, {"revolved", &revolved}, {"lofted", &lofted}};
    for (const auto& [name, surface] : remembering) {
        SCOPED_TRACE(name);
        EXPECT_GT(sweepGripHandout([&](KoArray<KoDbGripData*>& grips) {
                      return surface->getGripPoints(grips, 0.01, 5, view.viewDirection, 0);
                  }),
                  0);
        surface->gripStatus(kGripsDone);
    }
}

// A box's snaps at the marker of an edge and of a face while memory runs out: the points a snap gives with memory,
// or eOutOfMemory with the caller's list as it came.
TEST_F(SubentDisplayFailedAllocation, ModelerSnapsAreWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbDatabase drawing;
    auto* made = new KoDb3dSolid;
    ASSERT_EQ(made->createBox(2, 2, 2), Tarn::eOk);
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), made);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
    const auto markerOf = [&](KoDb::SubentType type) {
        KoArray<std::int64_t> markers;
        EXPECT_EQ(solid->getGsMarkersAtSubentPath(KoDbFullSubentPath(id, subentsOf(*solid, type).front()), markers),
                  Tarn::eOk);
        return markers.isEmpty() ? 0 : markers[0];
    };
    const SnapAt edge{markerOf(KoDb::kSubentEdge), KoGePoint3d(0.3, -1, 1), KoGePoint3d(5, 5, 5)};
    EXPECT_GT(sweepSnaps(*solid, {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModePerp, KoDb::kOsModeNear}, edge), 0);
    EXPECT_GT(sweepSnaps(*solid, {KoDb::kOsModeCen}, {markerOf(KoDb::kSubentFace)}), 0);
}

// A face of a box and of a body, the two faces of a body's edge and an edge of a region, picked at their markers
// while memory runs out, alone and under two inserts: every path leads from the outermost insert down to the entity,
// or the pick fails with no paths.
TEST_F(SubentDisplayFailedAllocation, PathsPickedAtAMarkerLeadThroughTheirInsertsOrThePickFails)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbDatabase drawing;
    auto* made = new KoDb3dSolid;
    ASSERT_EQ(made->createBox(2, 2, 2), Tarn::eOk);
    const KoDbObjectId solidId = appendToBlock(drawing.currentSpaceId(), made);
    KoDbObjectPointer<KoDb3dSolid> solid(solidId, KoDb::kForRead);
    KoDbBody body;
    ASSERT_EQ(body.setBody(static_cast<const KoDbImpModelerGeometry*>(solid->imp())->copyModelerRep()), Tarn::eOk);
    const std::unique_ptr<KoDbRegion> region =
        regionWithin({KoGePoint2d(0, 0), KoGePoint2d(4, 0), KoGePoint2d(4, 3), KoGePoint2d(0, 3)});
    ASSERT_NE(region, nullptr);

    const auto markerOf = [](const KoDbEntity& entity, KoDb::SubentType type) {
        KoArray<std::int64_t> markers;
        EXPECT_EQ(
            entity.getGsMarkersAtSubentPath(KoDbFullSubentPath(entity.objectId(), KoDbSubentId(type, 1)), markers),
            Tarn::eOk);
        return markers.isEmpty() ? std::int64_t(0) : markers[0];
    };
    const KoDbObjectId inserts[] = {drawing.currentSpaceId(), drawing.blockTableId()};
    const struct
    {
        const char* name;
        const KoDbEntity* entity;
        KoDb::SubentType marked;
        KoDb::SubentType type;
        std::int32_t paths;
    } cases[] = {
        {"solid", solid.object(), KoDb::kSubentFace, KoDb::kSubentFace, 1},
        {"body", &body, KoDb::kSubentFace, KoDb::kSubentFace, 1},
        {"body's edge", &body, KoDb::kSubentEdge, KoDb::kSubentFace, 2},
        {"region", region.get(), KoDb::kSubentEdge, KoDb::kSubentEdge, 1},
    };
    for (const auto& each : cases)
        for (const std::int32_t insertCount : {0, 2}) {
            SCOPED_TRACE(std::string(each.name) + (insertCount ? " under inserts" : " alone"));
            const std::int64_t marker = markerOf(*each.entity, each.marked);
            ASSERT_NE(marker, 0);
            std::vector<KoDbObjectId> leading(inserts, inserts + insertCount);
            if (insertCount == 0)
                leading.push_back(each.entity->objectId());
            const int failures = sweepMarkerPaths(
                *each.entity, each.type, marker, std::vector<KoDbObjectId>(inserts, inserts + insertCount),
                [&](std::int32_t count, const KoDbFullSubentPath* paths) {
                    ASSERT_EQ(count, each.paths);
                    for (std::int32_t i = 0; i < count; ++i) {
                        const KoArray<KoDbObjectId>& ids = paths[i].objectIds();
                        EXPECT_EQ(std::vector<KoDbObjectId>(ids.asArrayPtr(), ids.asArrayPtr() + ids.length()),
                                  leading);
                        EXPECT_EQ(paths[i].subentId().type(), each.type);
                    }
                    if (each.marked == each.type) {
                        EXPECT_EQ(paths[0].subentId(), KoDbSubentId(each.type, 1));
                    }
                });
            EXPECT_GT(failures, 0);
        }
}

// Two grips of a revolved surface's profile dragged together while memory runs out: the move answers a failure with
// the profile as it was, or eOk with both ends moved, never one end alone.
TEST_F(SubentDisplayFailedAllocation, AGripMoveOfSeveralGripsIsWholeOrNotDone)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbLine side(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
    const KoGeVector3d offset(1, 0, 0);
    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<KoDbRevolvedSurface> surface;
    KoArray<KoDbGripData*> grips;
    KoArray<void*> ends;
    const auto drop = [&] {
        for (KoDbGripData* grip : grips)
            delete grip;
        grips.setLogicalLength(0);
    };
    int failures = 0;
    sweepNothrowAllocations(
        [&] {
            drop();
            surface = std::make_unique<KoDbRevolvedSurface>();
            ASSERT_EQ(surface->createRevolvedSurface(&side, KoGePoint3d(), KoGeVector3d::kZAxis, std::numbers::pi, 0.0,
                                                     KoDbRevolveOptions()),
                      Tarn::eOk);
            ASSERT_EQ(surface->getGripPoints(grips, 0.01, 5, KoGeVector3d(0, 0, -1), 0), Tarn::eOk);
            // The line's two ends, grips 0 and 2 of its start, middle and end.
            ends.setLogicalLength(0);
            (void)ends.append(grips[0]->appData());
            (void)ends.append(grips[2]->appData());
        },
        [&] { status = surface->moveGripPointsAt(ends, offset, 0); },
        [&](bool) {
            const auto* line = KoDbLine::cast(surface->getRevolveEntity());
            ASSERT_NE(line, nullptr);
            const KoGeVector3d moved = status == Tarn::eOk ? offset : KoGeVector3d();
            EXPECT_TRUE(line->startPoint().isEqualTo(side.startPoint() + moved)) << status;
            EXPECT_TRUE(line->endPoint().isEqualTo(side.endPoint() + moved)) << status;
            if (status != Tarn::eOk)
                ++failures;
        });
    drop();
    EXPECT_GT(failures, 0);
}

// A surface lofted through a dozen circles while each allocation that answers null fails in turn: eOk with a body that
// runs through every circle, or a failure with no body; a section that the surface's own list or the list handed to the
// modeler had no room for would leave a shorter loft with eOk.
TEST_F(SubentDisplayFailedAllocation, ALoftThroughManySectionsTakesThemAllOrFails)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    constexpr int kSections = 12;
    std::vector<std::unique_ptr<KoDbCircle>> circles;
    KoArray<KoDbEntity*> sections;
    for (int i = 0; i < kSections; ++i) {
        circles.push_back(std::make_unique<KoDbCircle>(KoGePoint3d(0, 0, i), KoGeVector3d::kZAxis, 1.0));
        sections.append(circles.back().get());
    }
    std::unique_ptr<KoDbLoftedSurface> surface;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations(
        [&] { surface = std::make_unique<KoDbLoftedSurface>(); },
        [&] { status = surface->createLoftedSurface(sections, KoArray<KoDbEntity*>(), nullptr, KoDbLoftOptions()); },
        [&](bool fired) {
            if (status != Tarn::eOk) {
                EXPECT_TRUE(fired);
                EXPECT_TRUE(surface->isNull()) << status;
                ++failures;
                return;
            }
            EXPECT_EQ(surface->numCrossSections(), kSections);
            KoDbExtents extents;
            ASSERT_EQ(surface->getGeomExtents(extents), Tarn::eOk);
            EXPECT_NEAR(extents.minPoint().z, 0.0, 1e-6);
            EXPECT_NEAR(extents.maxPoint().z, kSections - 1.0, 1e-6);
        });
    EXPECT_GT(failures, 0);

    // A copy of the loft reads its sections back from the filed record: all of them, or no copy.
    ASSERT_EQ(surface->numCrossSections(), kSections);
    std::unique_ptr<KoRxObject> copy;
    failures = 0;
    sweepNothrowAllocations([&] { copy.reset(); }, [&] { copy.reset(surface->clone()); },
                            [&](bool fired) {
                                const auto* lofted = KoDbLoftedSurface::cast(copy.get());
                                if (!lofted) {
                                    EXPECT_TRUE(fired);
                                    ++failures;
                                    return;
                                }
                                EXPECT_EQ(lofted->numCrossSections(), kSections);
                            });
    EXPECT_GT(failures, 0);
}

} // namespace

namespace {

// A square of side 2 in the ground plane with its lowest corner at (x, y), as a region.
std::unique_ptr<KoDbRegion> groundSquare(double x, double y)
{
    KoDbPolyline square;
    for (const KoGePoint2d& point :
         {KoGePoint2d(x, y), KoGePoint2d(x + 2, y), KoGePoint2d(x + 2, y + 2), KoGePoint2d(x, y + 2)})
        EXPECT_EQ(square.addVertexAt(square.numVerts(), point), Tarn::eOk);
    square.setClosed(true);
    KoArray<void*> curves;
    curves.append(&square);
    KoArray<void*> regions;
    EXPECT_EQ(KoDbRegion::createFromCurves(curves, regions), Tarn::eOk);
    EXPECT_EQ(regions.length(), 1);
    return std::unique_ptr<KoDbRegion>(regions.isEmpty() ? nullptr : static_cast<KoDbRegion*>(regions[0]));
}

// Where a region meets a line, an arc it must extend, a line above it seen from overhead and another region, into a
// list that cannot grow: eOk with every point, or eOutOfMemory with the list as it came and no modeler entity left
// behind; before, a point, an edge or a projected edge that found no room was left out with eOk, and one made for
// the occasion leaked. While an allocation throws, a failure leaves the list as it came and nothing is left behind,
// and eOk holds every point: a shortage inside a modeler entry that answers null (an edge, a projected curve, the
// curve of an edge) is a shortage, where before it stood for an edge that could not be made and the points it would
// have met were left out with eOk. Before, the curve of every other region's edge seen along a plane leaked, memory
// or not.
TEST_F(SubentDisplayFailedAllocation, ARegionsMeetingPointsAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const std::unique_ptr<KoDbRegion> region = groundSquare(0, 0);
    const std::unique_ptr<KoDbRegion> beside = groundSquare(1, 1);
    ASSERT_TRUE(region && beside);
    const KoDbLine across(KoGePoint3d(-1, 1, 0), KoGePoint3d(3, 1, 0));
    const KoDbLine above(KoGePoint3d(-1, 0.5, 5), KoGePoint3d(3, 0.5, 5));
    const KoDbArc arc(KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, 1.2, 0.0, 0.2);
    const KoGePlane ground(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis);
    const struct
    {
        const char* name;
        const KoDbEntity& other;
        KoDb::Intersect type;
        const KoGePlane* plane;
        int points;
    } meetings[] = {
        {"a line", across, KoDb::kOnBothOperands, nullptr, 2},
        {"an arc extended", arc, KoDb::kExtendArg, nullptr, 8},
        {"a line above, seen", above, KoDb::kOnBothOperands, &ground, 2},
        {"another region", *beside, KoDb::kOnBothOperands, nullptr, 2},
        {"another region, seen", *beside, KoDb::kOnBothOperands, &ground, 2},
    };
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    for (const auto& each : meetings) {
        SCOPED_TRACE(each.name);
        const auto fill = [&](KoGePoint3dArray& points) {
            return each.plane ? region->intersectWith(&each.other, each.type, *each.plane, points, 0, 0)
                              : region->intersectWith(&each.other, each.type, points, 0, 0);
        };
        KoGePoint3dArray whole;
        ASSERT_EQ(fill(whole), Tarn::eOk);
        EXPECT_EQ(whole.length(), each.points);
        EXPECT_GT(sweepListFill(held, fill), 0);
        EXPECT_GT(sweepThrownListFill(held, fill), 0);
    }
}

} // namespace

namespace {

// A solid, taken apart into bodies of its faces, and a region, into the curves of its edges, while an allocation
// throws: eOk with every piece, or eOutOfMemory or the throw let out, and nothing left behind once the pieces are
// deleted; before, the modeler entity of a piece whose holder could not be made, and the parts not yet converted,
// were left behind.
TEST_F(SubentDisplayFailedAllocation, AnExplodeThatThrowsLeavesNothingBehind)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDb3dSolid box;
    ASSERT_EQ(box.createBox(4, 4, 2), Tarn::eOk);
    const std::unique_ptr<KoDbRegion> square = groundSquare(0, 0);
    ASSERT_TRUE(square);
    for (const KoDbEntity* entity :
         {static_cast<const KoDbEntity*>(&box), static_cast<const KoDbEntity*>(square.get())}) {
        SCOPED_TRACE(entity == &box ? "a solid" : "a region");
        KoArray<KoDbEntity*> pieces;
        ASSERT_EQ(entity->explode(pieces), Tarn::eOk);
        const int whole = pieces.length();
        EXPECT_GT(whole, 1);
        deleteEntities(pieces);
        Tarn::ErrorStatus status = Tarn::eOk;
        bool threw = false;
        std::int64_t liveBefore = 0;
        int failures = 0;
        sweepAllocations(
            false,
            [&] {
                pieces = KoArray<KoDbEntity*>();
                liveBefore = threadLiveBlocks();
            },
            [&] {
                threw = false;
                try {
                    status = entity->explode(pieces);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            },
            [&](bool fired) {
                if (!threw && status == Tarn::eOk) {
                    EXPECT_EQ(pieces.length(), whole);
                } else {
                    ++failures;
                    EXPECT_TRUE(fired);
                    if (!threw) {
                        EXPECT_EQ(status, Tarn::eOutOfMemory);
                    }
                }
                deleteEntities(pieces);
                EXPECT_EQ(threadLiveBlocks(), liveBefore) << "left behind";
            });
        EXPECT_GT(failures, 0);
    }
}

} // namespace

namespace {

// An extruded surface and a swept one made from a circle while each allocation that answers null fails in turn: the
// surface, with the frame of its profile as with memory, or eOutOfMemory; before, profiles that could not be weighed
// for want of memory were taken for a profile that gives no frame, and the surface was made as it lay, with eOk.
TEST_F(SubentDisplayFailedAllocation, ASurfaceTakesTheFrameOfItsProfileOrAShortage)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbCircle circle(KoGePoint3d(1, 2, 0), KoGeVector3d(0, 1, 1).normal(), 1.0);
    const KoDbLine path(KoGePoint3d(1, 2, 0), KoGePoint3d(1, 6, 4));
    const auto frameOf = [](const auto& surface) {
        KoDbSweepOptions options;
        surface.getSweepOptions(options);
        KoGeMatrix3d frame;
        EXPECT_TRUE(options.getSweepEntityTransform(frame));
        return frame;
    };
    for (const bool swept : {false, true}) {
        SCOPED_TRACE(swept ? "swept" : "extruded");
        std::optional<KoDbExtrudedSurface> extruded;
        std::optional<KoDbSweptSurface> along;
        const auto make = [&] {
            return swept ? along->createSweptSurface(&circle, &path, KoDbSweepOptions())
                         : extruded->createExtrudedSurface(&circle, KoGeVector3d(0, 4, 4), KoDbSweepOptions());
        };
        extruded.emplace();
        along.emplace();
        ASSERT_EQ(make(), Tarn::eOk);
        const KoGeMatrix3d whole = swept ? frameOf(*along) : frameOf(*extruded);
        ASSERT_FALSE(whole.isEqualTo(KoGeMatrix3d()));
        Tarn::ErrorStatus status = Tarn::eOk;
        int failures = 0;
        sweepNothrowAllocations(
            [&] {
                extruded.emplace();
                along.emplace();
            },
            [&] { status = make(); },
            [&](bool fired) {
                if (status == Tarn::eOk) {
                    EXPECT_TRUE((swept ? frameOf(*along) : frameOf(*extruded)).isEqualTo(whole));
                    return;
                }
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
            });
        EXPECT_GT(failures, 0);
    }
}

} // namespace
