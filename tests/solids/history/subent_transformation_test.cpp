#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/solid_extensions.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/history_node.h>

#include "solids/entities/solid3d_imp.h"
#include "solids/entities/solid_support.h"
#include "solids/history/history_imp.h"
#include "solids/history/history_nodes.h"

namespace {

using namespace kodb::test;

class SubentTransformation : public SolidTest
{
protected:
    /// Runs an action on the solid's history, open for write, and closes it.
    template <typename Action>
    static void withHistory(const KoDb3dSolid& solid, Action action)
    {
        KoDbShHistory* history = historyOf(solid, KoDb::kForWrite);
        ASSERT_NE(history, nullptr);
        action(*history);
        EXPECT_EQ(history->close(), Tarn::eOk);
    }

    static std::pair<std::int32_t, std::int32_t> replacementIds(const KoDb3dSolid& solid)
    {
        std::pair<std::int32_t, std::int32_t> ids{0, 0};
        withHistory(solid, [&](KoDbShHistory& history) {
            kodb::history::impOf(&history)->getReplacementNodeIds(ids.first, ids.second);
        });
        return ids;
    }
};

// A box recorded by a solid: its top face, named through the box's node, is tagged on the box's own body, found
// again there, and untagged; tagging and finishing each clear what the history remembers of a replaced node.
TEST_F(SubentTransformation, APrimitivesFaceIsTaggedAndFoundOnThePrimitivesBody)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    auto* protocol = KoDbSubentXformationPE::cast(solid->queryX(KoDbSubentXformationPE::desc()));
    ASSERT_NE(protocol, nullptr);

    // The top face of the box's body, as an id with the box's primitive index.
    KoDbSubentId top;
    ENTITY* topOfBox = nullptr;
    withHistory(*solid, [&](KoDbShHistory& history) {
        KoDbShHistoryNode* node = nullptr;
        ASSERT_EQ(history.getNodeAtSubentPath(KoDbSubentId(KoDb::kSubentOfClass, 1), KoDb::kForWrite, node), Tarn::eOk);
        auto* box = KoDbShPrimitive::cast(node);
        ASSERT_NE(box, nullptr);
        // The node numbers the parts of its body once it has been told of the body, as drawing it does.
        box->modified();
        Darray faces;
        ASSERT_EQ(kodb::getAllFaces(box->bodyForSharing(), faces, 0), Tarn::eOk);
        for (std::int32_t i = 0; i < faces.length(); ++i) {
            KoGePoint3d centre;
            if (kodb::modelerGetFaceCenter(static_cast<FACE*>(faces[i]), centre) == Tarn::eOk &&
                std::abs(centre.z - 1.0) < 1e-9) {
                topOfBox = static_cast<ENTITY*>(faces[i]);
                top = box->acisSubentId(topOfBox);
            }
        }
        (void)node->close();
    });
    ASSERT_EQ(top.type(), KoDb::kSubentFace);
    KoDbShHistory::addPrimitiveIndex(top, 1);
    ASSERT_TRUE(KoDbShHistory::isComplexIndex(top));
    KoArray<KoDbFullSubentPath> paths;
    paths.append(KoDbFullSubentPath(id, top));
    const KoDbFullSubentPath wholeBox(id, KoDbSubentId(KoDb::kSubentOfClass, 1));

    withHistory(*solid, [](KoDbShHistory& history) {
        kodb::history::impOf(&history)->setReplacedNodeId(3);
        kodb::history::impOf(&history)->setReplacementNodeId(4);
    });
    ASSERT_EQ(protocol->tagSubentPaths(solid.object(), paths), Tarn::eOk);
    EXPECT_EQ(replacementIds(*solid), std::make_pair(-1, -1));
    KoArray<std::int32_t> carried;
    EXPECT_EQ(kodb::modelerGetNamedValues(topOfBox, "FaceSubentIndex", carried), 1);

    KoArray<KoDbFullSubentPath> resolved = paths;
    resolved.append(wholeBox);
    ASSERT_EQ(protocol->resolveSubentPaths(solid.object(), resolved), Tarn::eOk);
    ASSERT_EQ(resolved.length(), 2);
    EXPECT_EQ(resolved[0].subentId(), top);
    EXPECT_EQ(resolved[1].subentId(), wholeBox.subentId());

    withHistory(*solid, [](KoDbShHistory& history) { kodb::history::impOf(&history)->setReplacedNodeId(3); });
    ASSERT_EQ(protocol->finishSubentTransformation(solid.object(), paths), Tarn::eOk);
    EXPECT_EQ(replacementIds(*solid), std::make_pair(-1, -1));
    EXPECT_EQ(kodb::modelerGetNamedValues(topOfBox, "FaceSubentIndex", carried), 0);
    resolved = paths;
    ASSERT_EQ(protocol->resolveSubentPaths(solid.object(), resolved), Tarn::eOk);
    EXPECT_EQ(resolved[0].subentId().type(), KoDb::kSubentNone);
}

// Without a history a part named through a primitive resolves to nothing, and tagging it finds no node.
TEST_F(SubentTransformation, WithoutAHistoryAPrimitivesPartNamesNothing)
{
    KoDb3dSolid solid;
    ASSERT_EQ(solid.createBox(2, 2, 2), Tarn::eOk);
    auto* protocol = KoDbSubentXformationPE::cast(solid.queryX(KoDbSubentXformationPE::desc()));
    ASSERT_NE(protocol, nullptr);
    KoDbSubentId face(KoDb::kSubentFace, 1);
    KoDbShHistory::addPrimitiveIndex(face, 1);
    KoArray<KoDbFullSubentPath> paths;
    paths.append(KoDbFullSubentPath(KoDbObjectId::kNull, face));
    EXPECT_EQ(protocol->tagSubentPaths(&solid, paths), Tarn::eNullObjectPointer);
    EXPECT_EQ(protocol->finishSubentTransformation(&solid, paths), Tarn::eNullObjectPointer);
    ASSERT_EQ(protocol->resolveSubentPaths(&solid, paths), Tarn::eOk);
    EXPECT_EQ(paths[0].subentId().type(), KoDb::kSubentNone);
}

} // namespace
