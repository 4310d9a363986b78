/*
 * Exercises the protocol extensions that a solid offers through queryX, among them interference,
 * coordinate systems, sample solids, dynamic UCS planes and the tagging of subentities, and then
 * the colours of single faces and edges. A test builds its solids in memory, fetches the protocol
 * from one of them and passes the solids to it as arguments. Subentities are named by a type and
 * an index that an edit may change, so several tests find a face or an edge by its extents
 * instead. The filtering switch is tested in fresh processes, because its answer lasts as long as
 * the process.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/solid_extensions.h>

#include "solid_support.h"
#include "support/fresh_process.h"

#include <memory>

namespace {

using namespace kodb::test;

class SolidExtensions : public SolidTest
{};

// Looks the protocol up by its class descriptor and casts the result to it. The tests check the
// pointer for null before using it and never delete it.
template <class Protocol>
Protocol* extensionOf(const KoRxObject& object)
{
    return Protocol::cast(object.queryX(Protocol::desc()));
}

// The interference of two solids is the solid of their common volume; solids apart give none, and an entity that
// is no solid is refused.
TEST_F(SolidExtensions, InterferenceMakesTheCommonSolid)
{
    KoDb3dSolid first;
    ASSERT_EQ(first.createBox(2, 2, 2), Tarn::eOk);
    KoDb3dSolid second;
    ASSERT_EQ(second.createSphere(1), Tarn::eOk);
    // The centre of the sphere now lies on the box's face x = 1, so half of the ball, a volume of
    // 2π/3, is inside the box.
    ASSERT_EQ(second.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0))), Tarn::eOk);
    auto* interference = extensionOf<KoDbInterferencePE>(first);
    ASSERT_NE(interference, nullptr);
    KoArray<KoDbEntity*> results;
    ASSERT_EQ(interference->makeInterferenceObjects(results, &first, &second, 0), Tarn::eOk);
    ASSERT_EQ(results.length(), 1);
    EXPECT_GT(volumeOf(*KoDb3dSolid::cast(results[0])), 0.0);
    // The solids in the results belong to the caller.
    delete results[0];
    // Drops the pointer just deleted and lets the next length count only new results.
    results.setLogicalLength(0);

    // The move adds to the earlier one: the sphere is now centred at x = 11, well clear of the
    // box, which ends at x = 1.
    ASSERT_EQ(second.transformBy(KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0))), Tarn::eOk);
    // Finding nothing in common is a success with no results, not an error.
    EXPECT_EQ(interference->makeInterferenceObjects(results, &first, &second, 0), Tarn::eOk);
    EXPECT_EQ(results.length(), 0);
    KoDbRegion region;
    EXPECT_EQ(interference->makeInterferenceObjects(results, &first, &region, 0), Tarn::eNotImplementedYet);
    EXPECT_EQ(interference->makeInterferenceObjects(results, nullptr, &second, 0), Tarn::eInvalidInput);
    // A solid without a body shares nothing.
    KoDb3dSolid empty;
    EXPECT_EQ(interference->makeInterferenceObjects(results, &first, &empty, 0), Tarn::eOk);
}

// A solid's system stands at its centroid; a face's at the centre of its box.
TEST_F(SolidExtensions, TheCoordinateSystemOfASolidAndOfItsFaces)
{
    KoDb3dSolid solid;
    ASSERT_EQ(solid.createBox(2, 4, 6), Tarn::eOk);
    // The box was centred on the origin, so its centroid moves to (1, 2, 3).
    ASSERT_EQ(solid.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 2, 3))), Tarn::eOk);
    auto* ecs = extensionOf<KoDbEcsPE>(solid);
    ASSERT_NE(ecs, nullptr);
    KoGePoint3d origin;
    KoGeMatrix3d system;
    ASSERT_EQ(ecs->getEntityEcs(&solid, origin, system), Tarn::eOk);
    EXPECT_TRUE(origin.isEqualTo(KoGePoint3d(1, 2, 3)));
    // Which face comes first is left open. Its centre lies 1, 2 or 3 from the centroid, and the
    // tolerance below takes in all of these.
    const KoDbSubentId face = subentsOf(solid, KoDb::kSubentFace).front();
    ASSERT_EQ(ecs->getSubentEcs(&solid, KoDbFullSubentPath(KoDbObjectId::kNull, face), origin, system), Tarn::eOk);
    EXPECT_NEAR(origin.distanceTo(KoGePoint3d(1, 2, 3)), 1.0, 3.0);
    // An edge has one grip, at its middle, and stands there.
    auto* solidEcs = KoDb3dSolidEcsPE::cast(ecs);
    ASSERT_NE(solidEcs, nullptr);
    for (const KoDbSubentId& edge : subentsOf(solid, KoDb::kSubentEdge)) {
        KoDbExtents box;
        ASSERT_EQ(solid.getSubentPathGeomExtents(KoDbFullSubentPath(KoDbObjectId::kNull, edge), box), Tarn::eOk);
        ASSERT_EQ(solidEcs->getSubentEcsAndPoint(&solid, edge, origin, system, KoGeVector3d(0, 0, -1)), Tarn::eOk);
        // The edges of the box are straight, so the centre of an edge's extents is its middle
        // point.
        EXPECT_TRUE(origin.isEqualTo(box.minPoint() + (box.maxPoint() - box.minPoint()) / 2));
    }
    // Index 999 names no edge of the box, so the call must refuse it.
    EXPECT_EQ(solidEcs->getSubentEcsAndPoint(&solid, KoDbSubentId(KoDb::kSubentEdge, 999), origin, system,
                                             KoGeVector3d(0, 0, -1)),
              Tarn::eInvalidInput);
    KoDbLine line;
    EXPECT_EQ(ecs->getEntityEcs(&line, origin, system), Tarn::eInvalidInput);
}

// The host that switches the filtering of a solid's properties off: its mode and its setting 218.
std::int32_t gSettingAsked = 0;

// Notes which setting was asked for, so the test can tell whether the host was asked at all. The
// odd capitals make sure that the answer is compared without regard to case.
void settingOff(std::u16string& text, std::int32_t setting)
{
    gSettingAsked = setting;
    text = u"oFF";
}

// A host whose services offer only the function that reads a setting's text; for any other number
// it gives null.
struct SettingHost : TarnInternalServices
{
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        // The function travels as a general function pointer, so its signature must match what the
        // caller casts it back to.
        return number == KoDbHostCallback::kSettingText ? reinterpret_cast<TarnHostFunction>(&settingOff) : nullptr;
    }
};

// Only a host of mode 3 whose setting 218 reads "Off" switches the filtering off; the answer is kept for the process.
TEST(SolidPropertyFilter, OnlyTheHostsSettingSwitchesTheFilteringOff)
{
    for (const std::int32_t mode : {3, 4}) {
        // A static variable can be used in the lambda without a capture, which is how the mode
        // reaches it.
        static std::int32_t gMode;
        gMode = mode;
        inFreshProcess([] {
            TestHost host;
            SettingHost internal;
            host.setInternalServices(&internal);
            host.setProductCode(gMode);
            KoDb3dSolidPropCustomizationPE extension;
            EXPECT_EQ(extension.filteringSwitchedOff(), gMode == 3);
            // In mode 4 the setting is not even read, so the recorded number stays at 0.
            EXPECT_EQ(gSettingAsked, gMode == 3 ? 218 : 0);
            // The mode changes after the first answer. In the pass that began with mode 3 the
            // extension must still say true, which shows that it does not work the answer out
            // again.
            host.setProductCode(4);
            EXPECT_EQ(extension.filteringSwitchedOff(), gMode == 3);
            // The services object is declared after the host and so is destroyed first; detaching
            // it keeps the host from holding a pointer to a dead object.
            host.setInternalServices(nullptr);
        });
    }
}

// A sample solid joins model space for each primitive's identifier; an unknown identifier, or one in lower case,
// adds nothing, and so does a primitive that solids cannot build.
TEST_F(SolidExtensions, SampleSolidsOfThePropertyDisplay)
{
    KoDbDatabase drawing;
    KoDb3dSolid probe;
    auto* customization = extensionOf<KoDbPropertyFilterCustomizationPE>(probe);
    ASSERT_NE(customization, nullptr);
    EXPECT_FALSE(customization->filteringSwitchedOff());
    KoDbObjectId model;
    {
        KoDbBlockTable* blocks = nullptr;
        ASSERT_EQ(drawing.getSymbolTable(blocks, KoDb::kForRead), Tarn::eOk);
        model = blocks->modelSpaceId();
        // The table is closed before the samples are made; only the id of model space is needed
        // from here on.
        ASSERT_EQ(blocks->close(), Tarn::eOk);
    }
    const char16_t* made[] = {u"{85F990A3-B999-4B54-B51C-12285EF699A9}", u"{1916D077-D7E8-442D-B801-20A09BE68B76}",
                              u"{B2703319-69D4-4DC9-BEF4-0F53439C440D}", u"{1B25232D-9DD7-46DA-8666-3AF0FB82F44B}"};
    for (const char16_t* id : made) {
        KoDbObjectId sample;
        ASSERT_TRUE(customization->makeSampleObject(&drawing, nullptr, sample, id));
        EXPECT_GT(volumeAt(sample), 0.0);
    }
    // Counted after the four samples have joined, so the refused calls below must leave this
    // number as it is.
    const int count = entityCount(model);
    KoDbObjectId none;
    // This is the first identifier of the list above with its letters in lower case.
    EXPECT_FALSE(customization->makeSampleObject(&drawing, nullptr, none, u"{85f990a3-b999-4b54-b51c-12285ef699a9}"));
    EXPECT_FALSE(customization->makeSampleObject(&drawing, nullptr, none, u"{AFF3D134-574E-4F11-96F2-3204F340B5EA}"));
    EXPECT_FALSE(customization->makeSampleObject(nullptr, nullptr, none, u"{85F990A3-B999-4B54-B51C-12285EF699A9}"));
    EXPECT_EQ(entityCount(model), count);
}

// A planar face of a solid offers the dynamic UCS its plane, laid along its edge nearest to the point; a curved
// face and an edge offer none.
TEST_F(SolidExtensions, PlanarFacesOfferPlanesAlongTheirNearestEdge)
{
    KoDb3dSolid box;
    ASSERT_EQ(box.createBox(1, 1, 1), Tarn::eOk);
    auto* ucs = extensionOf<KoDbDynamicUCSPE>(box);
    ASSERT_NE(ucs, nullptr);
    // The view-based search is called on the concrete class, so the protocol pointer is cast down
    // to it.
    auto* solids = dynamic_cast<KoDb3dSolidDynamicUCSPE*>(ucs);
    ASSERT_NE(solids, nullptr);
    EXPECT_NE(extensionOf<KoDbSubentXformationPE>(box), nullptr);

    KoArray<KoGePlane> planes;
    double distance = -1.0;
    // The point lies on the top face, z = 0.5. Its nearest edge is the one at x = 0.5, so the
    // distance is 0.5 - 0.4 = 0.1.
    ASSERT_EQ(ucs->getCandidatePlanes(planes, distance, &box, KoGePoint3d(0.4, 0, 0.5)), Tarn::eOk);
    ASSERT_EQ(planes.length(), 1);
    EXPECT_TRUE(planes[0].normal().isParallelTo(KoGeVector3d::kZAxis));
    EXPECT_NEAR(distance, 0.1, 1e-9);
    // This point lies on no face of the box, so there is no plane to offer.
    EXPECT_EQ(ucs->getCandidatePlanes(planes, distance, &box, KoGePoint3d(5, 5, 5)), Tarn::eNotApplicable);

    double width = 0.0;
    double height = 0.0;
    KoArray<KoGePlane> viewed;
    const KoGePlane view(KoGePoint3d(0.2, 0.2, 10), KoGeVector3d::kZAxis);
    bool faceFound = false;
    // All six faces are tried, as the test does not rely on which index has the face that meets
    // the view.
    for (std::int32_t index = 1; index <= 6; ++index)
        if (solids->candidatePlanes(viewed, distance, width, height, &box, KoDbSubentId(KoDb::kSubentFace, index),
                                    view) == Tarn::eOk)
            faceFound = true;
    EXPECT_TRUE(faceFound);
    // √2 is the diagonal of a face of 1 by 1.
    EXPECT_NEAR(width, std::sqrt(2.0), 1e-9);
    EXPECT_EQ(solids->candidatePlanes(viewed, distance, width, height, &box, KoDbSubentId(KoDb::kSubentEdge, 1), view),
              Tarn::eWrongSubentityType);

    KoDb3dSolid cylinder;
    ASSERT_EQ(cylinder.createFrustum(2, 1, 1, 1), Tarn::eOk);
    bool curvedRefused = false;
    // A cylinder has three faces, two caps and the side. Only faces that give no plane go on to
    // the check inside.
    for (std::int32_t index = 1; index <= 3; ++index) {
        const KoDbSubentId face(KoDb::kSubentFace, index);
        KoGePlane plane;
        double toEdge = -1.0;
        if (!facePlaneAtNearestEdge(&cylinder, KoGePoint3d(1, 0, 0), face, plane, toEdge)) {
            // The distance is set even when no plane is found: it starts at -1 here and must come
            // back as 0.
            EXPECT_EQ(toEdge, 0.0);
            curvedRefused = curvedRefused || solids->candidatePlanes(viewed, distance, width, height, &cylinder, face,
                                                                     view) == Tarn::eWrongObjectType;
        }
    }
    EXPECT_TRUE(curvedRefused);
}

// Faces and edges take colours of their own; a vertex takes none, and a material must be one.
// A face tagged before an edit that renumbers the faces is found again after it, and once the tags are taken off
// it is found no more.
TEST_F(SolidExtensions, ATaggedFaceIsFoundAgainAfterAnEdit)
{
    KoDb3dSolid box;
    ASSERT_EQ(box.createBox(2, 2, 2), Tarn::eOk);
    auto* protocol = extensionOf<KoDbSubentXformationPE>(box);
    ASSERT_NE(protocol, nullptr);
    // Finds the face by place instead of by index: the box reaches from -1 to 1, and only its top
    // has both z extents at 1. The fillet at the bottom leaves that face where it is, so the same
    // search works after the edit.
    const auto topFace = [](const KoDb3dSolid& solid) {
        KoDbSubentId top;
        for (const KoDbSubentId& face : subentsOf(solid, KoDb::kSubentFace)) {
            KoDbExtents box;
            if (solid.getSubentPathGeomExtents(KoDbFullSubentPath(KoDbObjectId::kNull, face), box) == Tarn::eOk &&
                box.minPoint().z == 1.0 && box.maxPoint().z == 1.0)
                top = face;
        }
        return top;
    };
    KoArray<KoDbFullSubentPath> paths;
    paths.append(KoDbFullSubentPath(KoDbObjectId::kNull, topFace(box)));
    ASSERT_EQ(protocol->tagSubentPaths(&box, paths), Tarn::eOk);

    // A fillet on a bottom edge gives the faces new places.
    KoDbSubentId bottomEdge;
    for (const KoDbSubentId& edge : subentsOf(box, KoDb::kSubentEdge)) {
        KoDbExtents extents;
        // Only the edges lying in the plane z = -1 stay below -0.5; the upright ones reach up to
        // 1. The last one found is rounded.
        if (box.getSubentPathGeomExtents(KoDbFullSubentPath(KoDbObjectId::kNull, edge), extents) == Tarn::eOk &&
            extents.maxPoint().z < -0.5)
            bottomEdge = edge;
    }
    KoArray<KoDbSubentId*> rounded;
    rounded.append(&bottomEdge);
    KoGeDoubleArray radius, setback;
    radius.append(0.25);
    setback.append(0.0);
    ASSERT_EQ(box.filletEdges(rounded, radius, setback, setback), Tarn::eOk);

    // The paths are resolved in place, so a copy is used and the original list stays for taking
    // the tags off.
    KoArray<KoDbFullSubentPath> resolved = paths;
    ASSERT_EQ(protocol->resolveSubentPaths(&box, resolved), Tarn::eOk);
    ASSERT_EQ(resolved.length(), 1);
    // The top face is looked up anew, since its index after the fillet may differ from the one in
    // paths.
    EXPECT_EQ(resolved[0].subentId(), topFace(box));

    ASSERT_EQ(protocol->finishSubentTransformation(&box, paths), Tarn::eOk);
    // Starts again from the original paths. The call still succeeds, but a face without its tag
    // comes back with the type kSubentNone.
    resolved = paths;
    ASSERT_EQ(protocol->resolveSubentPaths(&box, resolved), Tarn::eOk);
    EXPECT_EQ(resolved[0].subentId().type(), KoDb::kSubentNone);
}

TEST_F(SolidExtensions, FacesAndEdgesTakeColoursOfTheirOwn)
{
    KoDb3dSolid box;
    ASSERT_EQ(box.createBox(1, 1, 1), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    for (const KoDb::SubentType type : {KoDb::kSubentFace, KoDb::kSubentEdge}) {
        const KoDbSubentId id(type, 1);
        ASSERT_EQ(box.setSubentColor(id, red), Tarn::eOk) << type;
        KoCmColor read;
        ASSERT_EQ(box.getSubentColor(id, read), Tarn::eOk) << type;
        EXPECT_EQ(read.colorIndex(), 1) << type;
    }
    EXPECT_EQ(box.setSubentColor(KoDbSubentId(KoDb::kSubentVertex, 1), red), Tarn::eInvalidInput);
    // A face index that does not exist gives another error than a kind of subentity that cannot
    // take a colour.
    EXPECT_EQ(box.setSubentColor(KoDbSubentId(KoDb::kSubentFace, 99), red), Tarn::eNullObjectPointer);
    // A null id names no material and is refused.
    EXPECT_EQ(box.setSubentMaterial(KoDbSubentId(KoDb::kSubentEdge, 1), KoDbObjectId()), Tarn::eInvalidInput);
}

// A face that takes a colour gives it to its edges, and to no other edge.
TEST_F(SolidExtensions, AColouredFaceColoursItsEdges)
{
    KoDb3dSolid box;
    ASSERT_EQ(box.createBox(1, 1, 1), Tarn::eOk);
    // A failure is reported with EXPECT because ASSERT returns without a value, which a lambda
    // that returns extents does not allow.
    const auto extentsOf = [&](const KoDbSubentId& id) {
        KoDbExtents extents;
        EXPECT_EQ(box.getSubentPathGeomExtents(KoDbFullSubentPath(KoDbObjectId::kNull, id), extents), Tarn::eOk);
        return extents;
    };
    KoDbSubentId top;
    for (const KoDbSubentId& face : subentsOf(box, KoDb::kSubentFace))
        if (extentsOf(face).minPoint().z > 0.4)
            top = face;
    ASSERT_EQ(top.type(), KoDb::kSubentFace);
    KoCmColor green;
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(box.setSubentColor(top, green), Tarn::eOk);
    int coloured = 0;
    for (const KoDbSubentId& edge : subentsOf(box, KoDb::kSubentEdge)) {
        const bool onTop = extentsOf(edge).minPoint().z > 0.4;
        KoCmColor read;
        // An edge whose colour cannot be read counts as not coloured and does not fail the test by
        // itself.
        const bool green = box.getSubentColor(edge, read) == Tarn::eOk && read.colorIndex() == 3;
        EXPECT_EQ(green, onTop) << "edge " << edge.index();
        coloured += green ? 1 : 0;
    }
    // The loop compares each edge with its place; the count adds that there really were four edges
    // on top.
    EXPECT_EQ(coloured, 4);
}

} // namespace
