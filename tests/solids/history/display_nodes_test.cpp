#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/materials/material_values.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/history/display_nodes.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/history_subents.h>
#include <kodb/solids/history/primitive_nodes.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "entities/modeler_base/modeler_calls.h"
#include "objects/materials/material_imp.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/entities/solid_support.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "solids/history/history_nodes.h"
#include "solids/modeler/modeler_wrappers.h"
#include "support/temp_folder.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace kodb::test;
using kodb::history::GraphAccess;
using kodb::history::NodeAccess;

class DisplayNodes : public SolidTest
{
protected:
    static std::vector<std::u16string> nodeClasses(const KoDb3dSolid& solid)
    {
        std::vector<std::u16string> names;
        KoDbShHistory* history = historyOf(solid, KoDb::kForRead);
        if (!history)
            return names;
        {
            GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
            KoArray<std::uint32_t> ids;
            EXPECT_EQ(graph->getAllNodes(ids), Tarn::eOk);
            for (std::int32_t i = 0; i < ids.length(); ++i) {
                NodeAccess<KoDbShHistoryNode> node(*graph, ids[i], KoDb::kForRead);
                names.emplace_back(node.status() == Tarn::eOk ? node->isA()->name() : u"?");
            }
        }
        (void)history->close();
        return names;
    }

    // The faces of the solid whose own colour has the index.
    static std::vector<KoDbSubentId> facesOfColor(const KoDb3dSolid& solid, std::uint16_t index)
    {
        std::vector<KoDbSubentId> found;
        for (const KoDbSubentId& face : subentsOf(solid, KoDb::kSubentFace)) {
            KoCmColor color;
            if (solid.getSubentColor(face, color) == Tarn::eOk && !color.isByLayer() && !color.isByBlock() &&
                color.colorIndex() == index)
                found.push_back(face);
        }
        return found;
    }

    static KoDbObjectId addMaterial(KoDbDatabase& drawing, const char16_t* name)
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
};

// A face given a colour on a solid that records history is a node after the box: the colour comes back on the
// same face after save and read in both formats, and stays on it when the box grows.
TEST_F(DisplayNodes, AFacesColourIsANodeThatFollowsTheFaceThroughSaveAndAChangedPrimitive)
{
    TempFolder folder;
    for (const bool exchange : {false, true}) {
        const std::string label = exchange ? "exchange" : "drawing";
        const std::u16string path = folder.file(exchange ? "colour.ztx" : "colour.zsf");
        KoDbHandle handle;
        {
            KoDbDatabase drawing;
            const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
            ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
            // The top face, at z = 1.
            KoDbSubentId top;
            for (const KoDbSubentId& face : subentsOf(*solid, KoDb::kSubentFace)) {
                KoDbExtents extents;
                if (solid->getSubentPathGeomExtents(KoDbFullSubentPath(id, face), extents) == Tarn::eOk &&
                    std::abs(extents.minPoint().z - 1) < 1e-9)
                    top = face;
            }
            ASSERT_EQ(top.type(), KoDb::kSubentFace);
            KoCmColor red;
            ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
            ASSERT_EQ(solid->setSubentColor(top, red), Tarn::eOk) << label;
            EXPECT_TRUE(solid->recordHistory());
            EXPECT_EQ(nodeClasses(*solid), (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShSubentColor"}));
            ASSERT_EQ(facesOfColor(*solid, 1).size(), 1u) << label;
            handle = id.handle();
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
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid.status(), Tarn::eOk);
        EXPECT_EQ(nodeClasses(*solid), (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShSubentColor"})) << label;
        auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
        ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk) << label;
        EXPECT_EQ(facesOfColor(*solid, 1).size(), 1u) << label;

        // The box grows in z; the coloured face is still the top one.
        KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
        ASSERT_NE(history, nullptr);
        ASSERT_NO_FATAL_FAILURE(
            editPrimitiveNode<KoDbShBox>(*history, 1, [](auto& box) { EXPECT_EQ(box.setHeight(4), Tarn::eOk); }));
        ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk) << label;
        const std::vector<KoDbSubentId> red = facesOfColor(*solid, 1);
        ASSERT_EQ(red.size(), 1u) << label;
        KoDbExtents extents;
        ASSERT_EQ(solid->getSubentPathGeomExtents(KoDbFullSubentPath(id, red[0]), extents), Tarn::eOk);
        EXPECT_NEAR(extents.minPoint().z, 2, 1e-9) << label;
        EXPECT_NEAR(extents.maxPoint().z, 2, 1e-9) << label;
    }
}

// A second colour given to the same face supersedes the first: its node goes, and the face shows the second.
TEST_F(DisplayNodes, ASecondColourOfTheSameFaceTakesTheFirstsPlace)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    const std::vector<KoDbSubentId> faces = subentsOf(*solid, KoDb::kSubentFace);
    ASSERT_GE(faces.size(), 2u);
    KoCmColor red;
    KoCmColor blue;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    ASSERT_EQ(solid->setSubentColor(faces[0], red), Tarn::eOk);
    // Another face keeps its own node.
    ASSERT_EQ(solid->setSubentColor(faces[1], red), Tarn::eOk);
    EXPECT_EQ(nodeClasses(*solid),
              (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShSubentColor", u"KoDbShSubentColor"}));
    const std::vector<KoDbSubentId> now = subentsOf(*solid, KoDb::kSubentFace);
    ASSERT_EQ(solid->setSubentColor(now[0], blue), Tarn::eOk);
    EXPECT_EQ(nodeClasses(*solid),
              (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShSubentColor", u"KoDbShSubentColor"}));
    EXPECT_EQ(facesOfColor(*solid, 5).size(), 1u);
    EXPECT_EQ(facesOfColor(*solid, 1).size(), 1u);
    // The run of display nodes after the box ends at the last of them.
    KoDbShHistory* history = historyOf(*solid, KoDb::kForRead);
    ASSERT_NE(history, nullptr);
    {
        GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
        std::uint32_t boxId = 0;
        ASSERT_EQ(history->nodeIdAtPrimitiveIndex(1, boxId), Tarn::eOk);
        Tarn::ErrorStatus listed = Tarn::eInvalidInput;
        EXPECT_EQ(kodb::history::lastSubentDisplayNodeAfter(*graph, boxId, listed), history->getSinkId());
        EXPECT_EQ(listed, Tarn::eOk);
        EXPECT_EQ(kodb::history::lastSubentDisplayNodeAfter(*graph, history->getSinkId(), listed),
                  history->getSinkId());
        EXPECT_EQ(listed, Tarn::eOk);
    }
    EXPECT_EQ(history->close(), Tarn::eOk);
}

// Through a part of the box's own body (the history shown), the history reads the look the solid gives that face.
TEST_F(DisplayNodes, TheLookOfAPrimitivesFaceIsReadFromTheSolidsBody)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    const std::vector<KoDbSubentId> faces = subentsOf(*solid, KoDb::kSubentFace);
    ASSERT_EQ(solid->setSubentColor(faces[0], red), Tarn::eOk);
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    KoDbShHistory* history = historyOf(*solid, KoDb::kForRead);
    ASSERT_NE(history, nullptr);
    std::size_t reds = 0;
    std::size_t read = 0;
    for (const KoDbSubentId& face : faces) {
        KoDbSubentId ofBox = face;
        KoDbShHistory::addPrimitiveIndex(ofBox, 1);
        KoDbShSubents set(imp->solidBody(), imp->indexMap(), &ofBox, true);
        KoDbShColorProperty look{KoCmColor()};
        // A face that carries no colour of its own gives none.
        const Tarn::ErrorStatus status = history->getSubentDisplay(set, look, true);
        if (status == Tarn::eNotApplicable)
            ++read;
        else if (status == Tarn::eOk && look.color().colorIndex() == 1)
            ++reds;
    }
    (void)history->close();
    EXPECT_EQ(reds, 1u);
    EXPECT_EQ(read, faces.size() - 1);
    // A set of the solid's own parts is not the history's to answer.
    KoDbSubentId plain = faces[0];
    KoDbShSubents own(imp->solidBody(), imp->indexMap(), &plain, true);
    KoDbShColorProperty look{KoCmColor()};
    history = historyOf(*solid, KoDb::kForRead);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->getSubentDisplay(own, look, true), Tarn::eNotApplicable);
    (void)history->close();
}

// A colour given to the whole solid reaches its history: the round that a fillet made in the drawing's current
// colour does not take that colour back when the history is evaluated again.
TEST_F(DisplayNodes, TheWholeSolidsColourOutlivesTheNextEvaluation)
{
    KoDbDatabase drawing;
    KoCmColor green;
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    ASSERT_EQ(drawing.setCecolor(green), Tarn::eOk);
    KoDbSubentId edge = subentsOf(*solid, KoDb::kSubentEdge).front();
    KoArray<KoDbSubentId*> edges;
    (void)edges.append(&edge);
    KoGeDoubleArray radii;
    KoGeDoubleArray none;
    (void)radii.append(0.5);
    (void)none.append(0.0);
    ASSERT_EQ(solid->filletEdges(edges, radii, none, none), Tarn::eOk);
    ASSERT_EQ(facesOfColor(*solid, 3).size(), 1u);

    ASSERT_EQ(solid->setColorIndex(5), Tarn::eOk);
    EXPECT_TRUE(facesOfColor(*solid, 3).empty());
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk);
    EXPECT_TRUE(facesOfColor(*solid, 3).empty());
    EXPECT_EQ(solid->colorIndex(), 5);
}

// A history node gives its own colour and material; a face of the box, named through the history, the colour that
// the history's record leaves on it; a face of the solid's body, the colour stored on the body.
TEST_F(DisplayNodes, ANodeAndAFaceOfItsBoxGiveTheLookTheHistoryHolds)
{
    KoDbDatabase drawing;
    const KoDbObjectId steel = addMaterial(drawing, u"Steel");
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    ASSERT_EQ(solid->setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(solid->setMaterial(steel), Tarn::eOk);
    const KoDbSubentId box(KoDb::kSubentOfClass, 1);
    KoCmColor color;
    ASSERT_EQ(solid->getSubentColor(box, color), Tarn::eOk);
    EXPECT_EQ(color.colorIndex(), 3);
    KoDbObjectId material;
    ASSERT_EQ(solid->getSubentMaterial(box, material), Tarn::eOk);
    EXPECT_EQ(material, steel);
    EXPECT_NE(solid->getSubentColor(KoDbSubentId(KoDb::kSubentOfClass, 7), color), Tarn::eOk);

    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    const KoDbSubentId face = subentsOf(*solid, KoDb::kSubentFace).front();
    ASSERT_EQ(solid->setSubentColor(face, red), Tarn::eOk);
    ASSERT_EQ(solid->getSubentColor(face, color), Tarn::eOk);
    EXPECT_EQ(color.colorIndex(), 1);
    int redFaces = 0;
    for (std::int64_t index = 1; index <= 6; ++index) {
        KoDbSubentId ofBox(KoDb::kSubentFace, index);
        KoDbShHistory::addPrimitiveIndex(ofBox, 1);
        if (solid->getSubentColor(ofBox, color) == Tarn::eOk && color.colorIndex() == 1)
            ++redFaces;
    }
    EXPECT_EQ(redFaces, 1);
}

// A material given to the whole solid with its parts takes the place of its faces' own; given to the entity alone it
// leaves them.
TEST_F(DisplayNodes, AMaterialOfTheWholeBodyTakesThePlaceOfItsFaces)
{
    KoDbDatabase drawing;
    const KoDbObjectId steel = addMaterial(drawing, u"Steel");
    const KoDbObjectId wood = addMaterial(drawing, u"Wood");
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    const KoDbSubentId face = subentsOf(*solid, KoDb::kSubentFace).front();
    ASSERT_EQ(solid->setSubentMaterial(face, steel), Tarn::eOk);
    KoDbObjectId on;
    ASSERT_EQ(solid->getSubentMaterial(face, on), Tarn::eOk);
    ASSERT_EQ(on, steel);
    ASSERT_EQ(solid->setMaterial(wood, false), Tarn::eOk);
    ASSERT_EQ(solid->getSubentMaterial(face, on), Tarn::eOk);
    EXPECT_EQ(on, steel);
    // What is no material is refused, and the faces keep theirs.
    EXPECT_EQ(solid->setMaterial(drawing.layerTableId()), Tarn::eNotThatKindOfClass);
    ASSERT_EQ(solid->getSubentMaterial(face, on), Tarn::eOk);
    EXPECT_EQ(on, steel);
    EXPECT_EQ(solid->materialId(), wood);
    ASSERT_EQ(solid->setMaterial(wood), Tarn::eOk);
    EXPECT_EQ(solid->materialId(), wood);
    for (const KoDbSubentId& each : subentsOf(*solid, KoDb::kSubentFace))
        EXPECT_FALSE(solid->getSubentMaterial(each, on) == Tarn::eOk && on == steel);
}

// A face's material is a node too; a material erased since stamps nothing more and the history still evaluates.
TEST_F(DisplayNodes, AFacesMaterialIsANodeAndAnErasedMaterialStampsNothing)
{
    KoDbDatabase drawing;
    const KoDbObjectId material = addMaterial(drawing, u"Steel");
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    const KoDbSubentId face = subentsOf(*solid, KoDb::kSubentFace).front();
    ASSERT_EQ(solid->setSubentMaterial(face, material), Tarn::eOk);
    EXPECT_EQ(nodeClasses(*solid), (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShSubentMaterial"}));
    const auto withMaterial = [&] {
        std::size_t count = 0;
        for (const KoDbSubentId& each : subentsOf(*solid, KoDb::kSubentFace)) {
            KoDbObjectId on;
            if (solid->getSubentMaterial(each, on) == Tarn::eOk && on == material)
                ++count;
        }
        return count;
    };
    EXPECT_EQ(withMaterial(), 1u);
    {
        KoDbObjectPointer<KoDbMaterial> erased(material, KoDb::kForWrite);
        ASSERT_EQ(erased->erase(), Tarn::eOk);
    }
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk);
    EXPECT_EQ(withMaterial(), 0u);
    KoDbShHistory* history = historyOf(*solid, KoDb::kForRead);
    ASSERT_NE(history, nullptr);
    {
        GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
        NodeAccess<KoDbShSubentMaterial> node(*graph, history->getSinkId(), KoDb::kForWrite);
        ASSERT_NE(node.get(), nullptr);
        EXPECT_EQ(node->materialId(), drawing.byLayerMaterial());
        EXPECT_NE(node->persSubentId(), 0u);
    }
    EXPECT_EQ(history->close(), Tarn::eOk);
}

// A material property whose material is refused makes no node, and the persistent sub-entity that naming the face
// made for it does not stay behind in the drawing's manager.
TEST_F(DisplayNodes, ARefusedMaterialLeavesNoPersistentSubentityBehind)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    KoDbSubentId face = subentsOf(*solid, KoDb::kSubentFace).front();
    KoCmColor colors[3];
    for (std::uint16_t i = 0; i < 3; ++i)
        ASSERT_EQ(colors[i].setColorIndex(static_cast<std::uint16_t>(i + 1)), Tarn::eOk);
    ASSERT_EQ(solid->setSubentColor(face, colors[0]), Tarn::eOk);
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    KoDbShSubents set(imp->solidBody(), imp->indexMap(), &face, true);
    const auto namedBy = [&](const KoDbShSubentDisplayData& data) {
        std::unique_ptr<KoDbShHistoryNode> node(data.createNode(&drawing, set));
        const auto* color = KoDbShSubentColor::cast(node.get());
        return color ? color->persSubentId() : 0u;
    };
    const std::uint32_t before = namedBy(KoDbShColorProperty(colors[1]));
    ASSERT_NE(before, 0u);
    // The solid is no material.
    EXPECT_EQ(KoDbShMaterialProperty(id).createNode(&drawing, set), nullptr);
    const std::uint32_t after = namedBy(KoDbShColorProperty(colors[2]));
    ASSERT_EQ(after, before + 2) << "the refused node named the face in between";
    KoDbPersSubentManager* manager = kodbGetPersSubentManager(&drawing, KoDb::kForRead, false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->auditPersSubent(before, nullptr), Tarn::eOk);
    EXPECT_NE(manager->auditPersSubent(before + 1, nullptr), Tarn::eOk);
    EXPECT_EQ(manager->close(), Tarn::eOk);
}

// A mapper given to a face of a recording solid is a material node that holds it: the sink's face carries the
// mapper and the history says it has one. The default mapper makes a node whose mapper has projection 4.
TEST_F(DisplayNodes, AFacesMapperIsAMaterialNodeThatHoldsIt)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    KoDbSubentId face = subentsOf(*solid, KoDb::kSubentFace).front();
    KoGiMapper mapper;
    mapper.setProjection(3);
    mapper.setUTiling(2);
    {
        KoDbShSubents set(imp->solidBody(), imp->indexMap(), &face, true);
        std::unique_ptr<KoDbShHistoryNode> plain(KoDbShMaterialMapperProperty(KoGiMapper()).createNode(&drawing, set));
        ASSERT_NE(plain, nullptr);
        KoGiMapper held;
        ASSERT_EQ(kodb::materials::getMapperXData(*plain, held), Tarn::eOk);
        EXPECT_EQ(held.projection(), 4u);
        EXPECT_EQ(KoDbShMaterialMapperProperty(KoGiMapper()).createNode(nullptr, set), nullptr);
    }
    KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
    ASSERT_NE(history, nullptr);
    KoDbShSubents set(imp->solidBody(), imp->indexMap(), &face, true);
    BODY* body = nullptr;
    ASSERT_EQ(history->setSubentDisplay(set, KoDbShMaterialMapperProperty(mapper), body), Tarn::eOk);
    EXPECT_TRUE(history->hasMaterialMapper());
    EXPECT_EQ(history->close(), Tarn::eOk);
    ASSERT_EQ(imp->installHistoryBody(body), Tarn::eOk);
    EXPECT_EQ(nodeClasses(*solid), (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShSubentMaterial"}));
    KoGiMapper found;
    ASSERT_EQ(kodb::modelerGetEntityMapper(reinterpret_cast<FACE*>(imp->acisSubentPtr(face)), found), Tarn::eOk);
    EXPECT_TRUE(found == mapper);
    EXPECT_EQ(kodb::modelerHasMaterialData(reinterpret_cast<ENTITY*>(imp->solidBody())), 1);
    // The mapper stays on the face when the history is evaluated again.
    ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk);
    EXPECT_EQ(kodb::modelerHasMaterialData(reinterpret_cast<ENTITY*>(imp->solidBody())), 1);
}

// A mapper that a face of a recording solid's body carries from outside the history joins the history as a node
// that holds it and names the face, when the solid tidies its history before an evaluation, and stamps it on the
// face when the history is evaluated; once the history holds a mapper, tidying adds no second node.
TEST_F(DisplayNodes, AMapperOnTheSolidsFaceJoinsTheHistoryBeforeAnEvaluation)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    const KoDbSubentId face = subentsOf(*solid, KoDb::kSubentFace).back();
    KoGiMapper mapper;
    mapper.setProjection(1);
    ASSERT_EQ(kodb::modelerSetEntityMapper(reinterpret_cast<FACE*>(imp->acisSubentPtr(face)), mapper, 1), Tarn::eOk);
    ASSERT_EQ(imp->tidyHistoryBeforeEvaluation(), Tarn::eOk);
    EXPECT_EQ(nodeClasses(*solid), (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShSubentMaterial"}));
    {
        KoDbShHistory* history = historyOf(*solid, KoDb::kForRead);
        ASSERT_NE(history, nullptr);
        EXPECT_TRUE(history->hasMaterialMapper());
        GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
        NodeAccess<KoDbShSubentMaterial> node(*graph, history->getSinkId(), KoDb::kForRead);
        ASSERT_NE(node.get(), nullptr);
        EXPECT_NE(node->persSubentId(), 0u);
        KoGiMapper held;
        ASSERT_EQ(kodb::materials::getMapperXData(*node.get(), held), Tarn::eOk);
        EXPECT_TRUE(held == mapper);
        EXPECT_EQ(history->close(), Tarn::eOk);
    }
    // The node stamps the mapper on the face when the history is evaluated.
    ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk);
    KoGiMapper found;
    ASSERT_EQ(kodb::modelerGetEntityMapper(reinterpret_cast<FACE*>(imp->acisSubentPtr(face)), found), Tarn::eOk);
    EXPECT_TRUE(found == mapper);
    ASSERT_EQ(imp->tidyHistoryBeforeEvaluation(), Tarn::eOk);
    EXPECT_EQ(nodeClasses(*solid).size(), 2u);
}

// A mapper node that cannot join the history (here: a history without a sink to follow) goes again: the history
// keeps its one node and the answer is the failure.
TEST_F(DisplayNodes, AMapperNodeThatJoinsNothingGoesAgain)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    KoGiMapper mapper;
    mapper.setProjection(1);
    const KoDbSubentId face = subentsOf(*solid, KoDb::kSubentFace).back();
    ASSERT_EQ(kodb::modelerSetEntityMapper(reinterpret_cast<FACE*>(imp->acisSubentPtr(face)), mapper, 1), Tarn::eOk);
    KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
    ASSERT_NE(history, nullptr);
    kodb::history::impOf(history)->sinkId = 0;
    EXPECT_NE(history->addPostrioMappers(imp->solidBody(), imp->indexMap()), Tarn::eOk);
    EXPECT_EQ(history->numNodes(), 1);
    EXPECT_EQ(history->getSinkId(), 0u);
    EXPECT_EQ(history->close(), Tarn::eOk);
}

// A colour given to a face of a stored body's own parts is stamped on that body, and the colour node after it that
// coloured the same face is superseded and goes.
TEST_F(DisplayNodes, AColourOnAStoredBodysFaceIsStampedThereAndSupersedesTheNodeAfterIt)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    KoCmColor red;
    KoCmColor blue;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    ASSERT_EQ(solid->setSubentColor(subentsOf(*solid, KoDb::kSubentFace).front(), red), Tarn::eOk);
    const std::vector<KoDbSubentId> coloured = facesOfColor(*solid, 1);
    ASSERT_EQ(coloured.size(), 1u);
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
    ASSERT_NE(history, nullptr);
    KoArray<KoDbFullSubentPath> paths;
    (void)paths.append(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentFace, 1)));
    BODY* body = nullptr;
    ASSERT_EQ(history->convertToBrepAtSubentPaths(paths, body), Tarn::eOk);
    kodb::history::deleteModelerBody(body);
    ASSERT_EQ(history->numNodes(), 2);
    // The stored body is the second node now.
    KoDbSubentId face = coloured[0];
    KoDbShHistory::addPrimitiveIndex(face, 2);
    KoDbShSubents set(imp->solidBody(), imp->indexMap(), &face, false);
    body = nullptr;
    ASSERT_EQ(history->setSubentDisplay(set, KoDbShColorProperty(blue), body), Tarn::eOk);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(imp->installHistoryBody(body), Tarn::eOk);
    EXPECT_EQ(history->numNodes(), 1);
    EXPECT_EQ(history->close(), Tarn::eOk);
    EXPECT_EQ(nodeClasses(*solid), (std::vector<std::u16string>{u"KoDbShBrep"}));
    EXPECT_EQ(facesOfColor(*solid, 5).size(), 1u);
    EXPECT_TRUE(facesOfColor(*solid, 1).empty());
}

// A colour or material that a stored body's face carries itself comes off that body when a later change of the same
// kind covers the face, and the tidying leaves no marks on the stored body. A change of another face or kind
// leaves it.
TEST_F(DisplayNodes, ALaterChangeOfAStoredBodysFaceTakesTheStoredLookOff)
{
    KoDbDatabase drawing;
    const KoDbObjectId steel = addMaterial(drawing, u"Steel");
    const KoDbObjectId brass = addMaterial(drawing, u"Brass");
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    KoCmColor red;
    KoCmColor blue;
    KoCmColor green;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    const std::vector<KoDbSubentId> faces = subentsOf(*solid, KoDb::kSubentFace);
    ASSERT_GE(faces.size(), 3u);
    ASSERT_EQ(solid->setSubentColor(faces[0], red), Tarn::eOk);
    ASSERT_EQ(solid->setSubentColor(faces[1], red), Tarn::eOk);
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    {
        KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
        ASSERT_NE(history, nullptr);
        KoArray<KoDbFullSubentPath> paths;
        (void)paths.append(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentFace, 1)));
        BODY* body = nullptr;
        ASSERT_EQ(history->convertToBrepAtSubentPaths(paths, body), Tarn::eOk);
        kodb::history::deleteModelerBody(body);
        EXPECT_EQ(history->close(), Tarn::eOk);
    }
    // The stored body's position among the nodes, and its body.
    const auto brepPosition = [&] {
        const std::vector<std::u16string> names = nodeClasses(*solid);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == u"KoDbShBrep")
                return static_cast<std::int32_t>(i + 1);
        return 0;
    };
    const auto storedBody = [&](KoDbShHistory& history) -> ENTITY* {
        std::uint32_t brepId = 0;
        if (history.nodeIdAtPrimitiveIndex(brepPosition(), brepId) != Tarn::eOk)
            return nullptr;
        GraphAccess graph(*kodb::history::impOf(&history), KoDb::kForRead);
        NodeAccess<KoDbShBrep> brep(*graph, brepId, KoDb::kForRead);
        return brep.get() ? reinterpret_cast<ENTITY*>(brep->bodyForSharing()) : nullptr;
    };
    const auto stampOnStoredBody = [&](const KoDbSubentId& solidFace, const KoDbShSubentDisplayData& data) {
        KoDbSubentId face = solidFace;
        KoDbShHistory::addPrimitiveIndex(face, brepPosition());
        KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
        ASSERT_NE(history, nullptr);
        KoDbShSubents set(imp->solidBody(), imp->indexMap(), &face, false);
        BODY* body = nullptr;
        ASSERT_EQ(history->setSubentDisplay(set, data, body), Tarn::eOk);
        ASSERT_EQ(imp->installHistoryBody(body), Tarn::eOk);
        EXPECT_EQ(history->close(), Tarn::eOk);
    };
    // What the stored body carries: whether its parts have colours and materials of their own, and its marks.
    struct Carried
    {
        bool color = false;
        bool material = false;
        std::int32_t marked = 0;
        bool operator==(const Carried&) const = default;
    };
    const auto carried = [&] {
        Carried found;
        KoDbShHistory* history = historyOf(*solid, KoDb::kForRead);
        if (!history)
            return found;
        if (ENTITY* body = storedBody(*history)) {
            found.color = kodb::modelerHasColor(body) != 0;
            found.material = kodb::modelerHasSubentMaterials(body);
            Darray entities;
            KoArray<std::int32_t> values;
            KoArray<std::int32_t> counts;
            kodb::findCleanDisplayEntities(body, entities, values, counts);
            found.marked = entities.length();
        }
        (void)history->close();
        return found;
    };
    const auto materialOn = [&](const KoDbSubentId& face) {
        KoDbObjectId on;
        return solid->getSubentMaterial(face, on) == Tarn::eOk ? on : KoDbObjectId::kNull;
    };

    stampOnStoredBody(faces[0], KoDbShColorProperty(blue));
    ASSERT_EQ(nodeClasses(*solid), (std::vector<std::u16string>{u"KoDbShSubentColor", u"KoDbShBrep"}));
    ASSERT_EQ(carried(), (Carried{true, false, 0}));
    // A material of the same face is another kind: the stored colour stays.
    ASSERT_EQ(solid->setSubentMaterial(faces[0], brass), Tarn::eOk);
    EXPECT_EQ(carried(), (Carried{true, false, 0}));
    ASSERT_EQ(solid->setSubentColor(faces[0], green), Tarn::eOk);
    EXPECT_EQ(carried(), (Carried{false, false, 0}));
    EXPECT_EQ(facesOfColor(*solid, 3).size(), 1u);
    EXPECT_TRUE(facesOfColor(*solid, 5).empty());
    EXPECT_EQ(materialOn(faces[0]), brass);

    stampOnStoredBody(faces[2], KoDbShMaterialProperty(steel));
    ASSERT_EQ(carried(), (Carried{false, true, 0}));
    ASSERT_EQ(solid->setSubentColor(faces[2], red), Tarn::eOk);
    EXPECT_EQ(carried(), (Carried{false, true, 0}));
    ASSERT_EQ(solid->setSubentMaterial(faces[2], brass), Tarn::eOk);
    EXPECT_EQ(carried(), (Carried{false, false, 0}));
    EXPECT_EQ(materialOn(faces[2]), brass);
}

// Taking a face's material away (a null material) adds no node: it only tidies away the node of the material the
// face had, and the face shows none.
TEST_F(DisplayNodes, ANullMaterialOnlyTidiesTheFacesMaterialAway)
{
    KoDbDatabase drawing;
    const KoDbObjectId material = addMaterial(drawing, u"Steel");
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    const KoDbSubentId face = subentsOf(*solid, KoDb::kSubentFace).front();
    ASSERT_EQ(solid->setSubentMaterial(face, material), Tarn::eOk);
    ASSERT_EQ(nodeClasses(*solid), (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShSubentMaterial"}));
    const KoDbSubentId again = subentsOf(*solid, KoDb::kSubentFace).front();
    EXPECT_EQ(solid->setSubentMaterial(again, KoDbObjectId::kNull), Tarn::eOk);
    EXPECT_EQ(nodeClasses(*solid), (std::vector<std::u16string>{u"KoDbShBox"}));
    for (const KoDbSubentId& each : subentsOf(*solid, KoDb::kSubentFace)) {
        KoDbObjectId on;
        EXPECT_FALSE(solid->getSubentMaterial(each, on) == Tarn::eOk && on == material);
    }
}

// The colour and material nodes after a stored body that is the history's one source go into its body: the body
// shows them, the nodes go, and the stored body is the sink. A history of nothing else is then dropped when the
// solid tidies it.
TEST_F(DisplayNodes, DisplayNodesAfterAStoredBodyGoIntoItsBody)
{
    KoDbDatabase drawing;
    const KoDbObjectId material = addMaterial(drawing, u"Steel");
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(solid->setSubentColor(subentsOf(*solid, KoDb::kSubentFace).front(), red), Tarn::eOk);
    ASSERT_EQ(solid->setSubentMaterial(subentsOf(*solid, KoDb::kSubentFace).back(), material), Tarn::eOk);
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    {
        KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
        ASSERT_NE(history, nullptr);
        EXPECT_FALSE(kodb::history::impOf(history)->isSingleBrepHistory());
        KoArray<KoDbFullSubentPath> paths;
        (void)paths.append(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentFace, 1)));
        BODY* body = nullptr;
        ASSERT_EQ(history->convertToBrepAtSubentPaths(paths, body), Tarn::eOk);
        kodb::history::deleteModelerBody(body);
        EXPECT_TRUE(kodb::history::impOf(history)->isSingleBrepHistory());
        EXPECT_EQ(history->close(), Tarn::eOk);
    }
    ASSERT_EQ(nodeClasses(*solid),
              (std::vector<std::u16string>{u"KoDbShSubentColor", u"KoDbShSubentMaterial", u"KoDbShBrep"}));
    {
        KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
        ASSERT_NE(history, nullptr);
        std::uint32_t brepId = 0;
        ASSERT_EQ(history->nodeIdAtPrimitiveIndex(3, brepId), Tarn::eOk);
        EXPECT_EQ(history->replaceDisplayNodesAfterBreps(), Tarn::eOk);
        EXPECT_EQ(history->getSinkId(), brepId);
        EXPECT_EQ(history->close(), Tarn::eOk);
    }
    EXPECT_EQ(nodeClasses(*solid), (std::vector<std::u16string>{u"KoDbShBrep"}));
    ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk);
    EXPECT_EQ(facesOfColor(*solid, 1).size(), 1u);
    std::size_t withMaterial = 0;
    for (const KoDbSubentId& each : subentsOf(*solid, KoDb::kSubentFace)) {
        KoDbObjectId on;
        if (solid->getSubentMaterial(each, on) == Tarn::eOk && on == material)
            ++withMaterial;
    }
    EXPECT_EQ(withMaterial, 1u);
    // A stored body with nothing after it is no history worth keeping.
    ASSERT_EQ(imp->tidyHistoryBeforeEvaluation(), Tarn::eOk);
    EXPECT_FALSE(solid->recordHistory());
    EXPECT_TRUE(imp->history.isEmpty());
}

// A colour or material given to the whole history reaches the faces' own nodes too, and takes the faces' own looks
// off a stored body.
TEST_F(DisplayNodes, TheHistorysColourAndMaterialOverrideThoseOfItsFaces)
{
    KoDbDatabase drawing;
    const KoDbObjectId steel = addMaterial(drawing, u"Steel");
    const KoDbObjectId brass = addMaterial(drawing, u"Brass");
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    KoCmColor green;
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(solid->setSubentColor(subentsOf(*solid, KoDb::kSubentFace).front(), red), Tarn::eOk);
    ASSERT_EQ(solid->setSubentMaterial(subentsOf(*solid, KoDb::kSubentFace).back(), steel), Tarn::eOk);
    KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->setColor(green), Tarn::eOk);
    EXPECT_EQ(history->setMaterial(brass), Tarn::eOk);
    {
        GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
        KoArray<std::uint32_t> ids;
        ASSERT_EQ(graph->getAllNodes(ids), Tarn::eOk);
        ASSERT_EQ(ids.length(), 3);
        NodeAccess<KoDbShSubentColor> color(*graph, ids[1], KoDb::kForRead);
        ASSERT_NE(color.get(), nullptr);
        EXPECT_EQ(color->colorValue().colorIndex(), 3);
        NodeAccess<KoDbShSubentMaterial> material(*graph, ids[2], KoDb::kForWrite);
        ASSERT_NE(material.get(), nullptr);
        EXPECT_EQ(material->materialId(), brass);
    }
    // The same looks stamped into a stored body are taken off it.
    KoArray<KoDbFullSubentPath> paths;
    (void)paths.append(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentFace, 1)));
    BODY* body = nullptr;
    ASSERT_EQ(history->convertToBrepAtSubentPaths(paths, body), Tarn::eOk);
    kodb::history::deleteModelerBody(body);
    ASSERT_EQ(history->replaceDisplayNodesAfterBreps(), Tarn::eOk);
    const auto storedBody = [&] {
        GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
        NodeAccess<KoDbShBrep> brep(*graph, history->getSinkId(), KoDb::kForRead);
        return brep.get() ? reinterpret_cast<ENTITY*>(brep->bodyForSharing()) : nullptr;
    };
    ASSERT_NE(storedBody(), nullptr);
    ASSERT_TRUE(kodb::modelerHasColor(storedBody()) != 0);
    ASSERT_TRUE(kodb::modelerHasSubentMaterials(storedBody()));
    EXPECT_EQ(history->setColor(green), Tarn::eOk);
    EXPECT_EQ(kodb::modelerHasColor(storedBody()), 0);
    EXPECT_EQ(history->setMaterial(brass), Tarn::eOk);
    EXPECT_FALSE(kodb::modelerHasSubentMaterials(storedBody()));
    EXPECT_EQ(history->close(), Tarn::eOk);
}

// A node of a history as a change may leave it: its step and the nodes its edges come from.
struct Node
{
    std::uint32_t id = 0;
    std::uint32_t step = 0;
    std::vector<std::uint32_t> from;
    bool operator==(const Node&) const = default;
};

void PrintTo(const Node& node, std::ostream* out)
{
    *out << node.id << " step " << node.step << " from";
    for (const std::uint32_t id : node.from)
        *out << ' ' << id;
}

// A face's colour named as a part of the box, while a node of the history is held open for write elsewhere: the
// change fails and leaves every node with its step and its operand. Held open, the covered blue node that the new
// node would feed cannot take its new operand; before, the new node went and the blue node was left joined to
// nothing. Held open, a later node keeps the steps from being given: before, a step given to the box, whose step
// had been taken, stayed given.
TEST_F(DisplayNodes, AChangeAtTheBoxThatANodeRefusesLeavesEveryNodeAsItWas)
{
    const auto nodesOf = [&](const KoDb3dSolid& solid) {
        std::vector<Node> nodes;
        KoDbShHistory* history = historyOf(solid, KoDb::kForRead);
        if (!history)
            return nodes;
        {
            GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
            KoArray<std::uint32_t> ids;
            EXPECT_EQ(graph->getAllNodes(ids), Tarn::eOk);
            for (std::int32_t i = 0; i < ids.length(); ++i) {
                Node node{ids[i], 0, {}};
                EXPECT_EQ(kodb::history::incomingNodes(*graph, ids[i], node.from), Tarn::eOk);
                NodeAccess<KoDbShHistoryNode> opened(*graph, ids[i], KoDb::kForRead);
                node.step = opened.get() ? opened->stepId() : 0;
                nodes.push_back(node);
            }
        }
        (void)history->close();
        return nodes;
    };
    enum class Held { coveredNode, laterNode };
    for (const Held held : {Held::coveredNode, Held::laterNode}) {
        SCOPED_TRACE(held == Held::coveredNode ? "the covered node held" : "a later node held");
        KoDbDatabase drawing;
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(solid->createBox(4, 4, 2), Tarn::eOk);
        KoCmColor red;
        KoCmColor blue;
        KoCmColor green;
        ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
        ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
        ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
        const std::vector<KoDbSubentId> faces = subentsOf(*solid, KoDb::kSubentFace);
        ASSERT_EQ(solid->setSubentColor(faces.back(), blue), Tarn::eOk);
        ASSERT_EQ(solid->setSubentColor(faces.front(), green), Tarn::eOk);
        std::vector<Node> before = nodesOf(*solid);
        ASSERT_EQ(before.size(), 3u);
        KoDbObjectId heldId;
        {
            KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
            ASSERT_NE(history, nullptr);
            {
                GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
                heldId = NodeAccess<KoDbObject>(*graph, before[held == Held::coveredNode ? 1 : 2].id, KoDb::kForRead)
                             .object()
                             ->objectId();
                if (held == Held::laterNode) {
                    // A node without a step, which the change gives one.
                    NodeAccess<KoDbShHistoryNode> box(*graph, before[0].id, KoDb::kForWrite);
                    ASSERT_EQ(box.status(), Tarn::eOk);
                    ASSERT_EQ(box->setStepId(0), Tarn::eOk);
                }
            }
            (void)history->close();
        }
        before = nodesOf(*solid);
        KoDbSubentId face = faces.back();
        KoDbShHistory::addPrimitiveIndex(face, 1);
        Tarn::ErrorStatus status = Tarn::eOk;
        {
            KoDbObjectPointer<KoDbShHistoryNode> other(heldId, KoDb::kForWrite);
            ASSERT_EQ(other.status(), Tarn::eOk);
            status = solid->setSubentColor(face, red);
        }
        EXPECT_NE(status, Tarn::eOk);
        EXPECT_EQ(nodesOf(*solid), before);
        EXPECT_EQ(facesOfColor(*solid, 5).size(), 1u);
        EXPECT_TRUE(facesOfColor(*solid, 1).empty());
    }
}

// A history whose colour node no longer finds its face (the pyramid it coloured lost its top) takes later looks as
// before: a face coloured at the pyramid or at the end of the history shows its colour, and a second colour of that
// face takes the first one's place. Before, the stale node's failure refused every change at a node with
// eCreateFailed and kept the covered colour nodes.
TEST_F(DisplayNodes, AColourNodeWhoseFaceIsGoneLeavesLaterLooksAsTheyWere)
{
    KoCmColor red;
    KoCmColor blue;
    KoCmColor green;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    for (const bool atTheNode : {true, false}) {
        SCOPED_TRACE(atTheNode ? "at the pyramid" : "at the end");
        KoDbDatabase drawing;
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(solid->createPyramid(2, 4, 2, 1), Tarn::eOk);
        // The top face, at z = 1.
        KoDbSubentId top;
        for (const KoDbSubentId& face : subentsOf(*solid, KoDb::kSubentFace)) {
            KoDbExtents extents;
            if (solid->getSubentPathGeomExtents(KoDbFullSubentPath(id, face), extents) == Tarn::eOk &&
                std::abs(extents.minPoint().z - 1) < 1e-9 && std::abs(extents.maxPoint().z - 1) < 1e-9)
                top = face;
        }
        ASSERT_EQ(top.type(), KoDb::kSubentFace);
        ASSERT_EQ(solid->setSubentColor(top, red), Tarn::eOk);
        ASSERT_EQ(facesOfColor(*solid, 1).size(), 1u);
        {
            KoDbShHistory* history = historyOf(*solid, KoDb::kForWrite);
            ASSERT_NE(history, nullptr);
            ASSERT_NO_FATAL_FAILURE(editPrimitiveNode<KoDbShPyramid>(
                *history, 1, [](auto& pyramid) { ASSERT_EQ(pyramid.setTopRadius(0), Tarn::eOk); }));
        }
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->reevaluateHistory(true, nullptr), Tarn::eOk);
        ASSERT_TRUE(facesOfColor(*solid, 1).empty());
        const std::vector<std::u16string> stale = nodeClasses(*solid);
        ASSERT_EQ(stale, (std::vector<std::u16string>{u"KoDbShPyramid", u"KoDbShSubentColor"}));

        KoDbSubentId side = subentsOf(*solid, KoDb::kSubentFace).front();
        if (atTheNode)
            KoDbShHistory::addPrimitiveIndex(side, 1);
        ASSERT_EQ(solid->setSubentColor(side, blue), Tarn::eOk);
        EXPECT_EQ(facesOfColor(*solid, 5).size(), 1u);
        ASSERT_EQ(solid->setSubentColor(side, green), Tarn::eOk);
        EXPECT_TRUE(facesOfColor(*solid, 5).empty());
        EXPECT_EQ(facesOfColor(*solid, 3).size(), 1u);
        // The stale node stays; the second colour of the side took the first one's place.
        EXPECT_EQ(nodeClasses(*solid),
                  (std::vector<std::u16string>{u"KoDbShPyramid", u"KoDbShSubentColor", u"KoDbShSubentColor"}));
    }
}

} // namespace

// A face's colour named as a part of the box goes in before the colours given after it: a later colour of another
// face, which shares an edge with it or not, keeps its node and its look.
TEST_F(DisplayNodes, AColourAtTheBoxLeavesTheLaterColourOfANeighbouringFace)
{
    KoCmColor red;
    KoCmColor blue;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    for (std::size_t other = 1; other < 6; ++other) {
        SCOPED_TRACE(other);
        KoDbDatabase drawing;
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(solid->createBox(4, 4, 2), Tarn::eOk);
        const std::vector<KoDbSubentId> faces = subentsOf(*solid, KoDb::kSubentFace);
        ASSERT_EQ(faces.size(), 6u);
        ASSERT_EQ(solid->setSubentColor(faces[other], blue), Tarn::eOk);
        KoDbSubentId face = faces[0];
        KoDbShHistory::addPrimitiveIndex(face, 1);
        ASSERT_EQ(solid->setSubentColor(face, red), Tarn::eOk);
        EXPECT_EQ(nodeClasses(*solid),
                  (std::vector<std::u16string>{u"KoDbShBox", u"KoDbShSubentColor", u"KoDbShSubentColor"}));
        EXPECT_EQ(facesOfColor(*solid, 5).size(), 1u);
        EXPECT_EQ(facesOfColor(*solid, 1).size(), 1u);
    }
}

// A history that no longer records goes when a face of the solid takes a colour or a material itself, and stays when
// the face is not there to take it or the material is not one; a solid without a body takes either with nothing to
// change.
TEST_F(DisplayNodes, AHistoryThatNoLongerRecordsGoesOnlyWithAFaceChanged)
{
    KoDbDatabase drawing;
    const KoDbObjectId steel = addMaterial(drawing, u"Steel");
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    ASSERT_EQ(solid->setRecordHistory(false), Tarn::eOk);
    const std::vector<std::u16string> kept{u"KoDbShBox"};
    ASSERT_EQ(nodeClasses(*solid), kept);
    const KoDbSubentId missing(KoDb::kSubentFace, 99);
    const KoDbSubentId face = subentsOf(*solid, KoDb::kSubentFace).front();
    EXPECT_EQ(solid->setSubentColor(missing, red), Tarn::eNullObjectPointer);
    EXPECT_EQ(solid->setSubentMaterial(missing, steel), Tarn::eNullObjectPointer);
    EXPECT_NE(solid->setSubentMaterial(face, drawing.currentSpaceId()), Tarn::eOk);
    EXPECT_EQ(nodeClasses(*solid), kept);
    ASSERT_EQ(solid->setSubentColor(face, red), Tarn::eOk);
    EXPECT_TRUE(nodeClasses(*solid).empty());
    EXPECT_EQ(facesOfColor(*solid, 1), std::vector<KoDbSubentId>{face});

    KoDb3dSolid empty;
    EXPECT_EQ(empty.setSubentColor(face, red), Tarn::eOk);
    EXPECT_EQ(empty.setSubentMaterial(face, KoDbObjectId::kNull), Tarn::eOk);
}

// A solid that records its history but has lost its body has no part to give a look to, whatever part is named:
// each change answers eOk and records nothing; with the body, a part that cannot take the look is refused.
TEST_F(DisplayNodes, ARecordingSolidWithoutABodyTakesEveryLookWithNothingToChange)
{
    KoDbDatabase drawing;
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    const KoDbSubentId vertex(KoDb::kSubentVertex, 1);
    const KoDbSubentId edge(KoDb::kSubentEdge, 1);
    EXPECT_EQ(solid->setSubentColor(vertex, red), Tarn::eInvalidInput);
    EXPECT_EQ(solid->setSubentMaterial(edge, KoDbObjectId::kNull), Tarn::eInvalidInput);
    EXPECT_EQ(solid->setSubentMaterialMapper(edge, KoGiMapper()), Tarn::eInvalidInput);
    static_cast<KoDbImp3dSolid*>(solid->imp())->replaceBody(nullptr);
    EXPECT_EQ(solid->setSubentColor(vertex, red), Tarn::eOk);
    EXPECT_EQ(solid->setSubentMaterial(edge, KoDbObjectId::kNull), Tarn::eOk);
    EXPECT_EQ(solid->setSubentMaterialMapper(edge, KoGiMapper()), Tarn::eOk);
    EXPECT_EQ(nodeClasses(*solid), std::vector<std::u16string>{u"KoDbShBox"});
}
