/*
 * Exercises the grips of cylinders, cones, spheres, tori and pyramids: which are made for a view,
 * what dragging them does to the primitive, and how the dimensions shown at a grip read and set
 * its sizes. Some tests drag grips on a bare primitive node; others go through a solid in a
 * drawing, taking grips from its recorded history and following changes into the body's volume.
 * Both share the fixture's viewport and its one array of owned grips, so a view is set with look()
 * before direction-dependent grips are asked for, and the array is emptied before another
 * primitive's grips are searched.
 */
#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/solids/history/grip_app_data.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "solids/entities/solid3d_imp.h"
#include "solids/entities/solid_support.h"
#include "solids/history/history_evaluation.h"

#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace {

using namespace kodb::test;

// The grip index that each kind of application data keeps.
std::uint32_t indexOf(const KoDbGripData* grip)
{
    // The application data is an untyped pointer, so it is taken as the common base first; only
    // then can dynamic_cast tell the kinds apart. Cone, torus and pyramid records keep the number
    // in a field of their own and have to be asked for before falling back on gripIndex. Another
    // kind with its own field would need its own branch, or its grips would be searched by the
    // wrong number.
    auto* data = static_cast<ShPrimitiveAppData*>(grip->appData());
    if (auto* cone = dynamic_cast<ConeAppData*>(data))
        return cone->coneGripIndex;
    if (auto* torus = dynamic_cast<TorusAppData*>(data))
        return torus->torusGripIndex;
    if (auto* pyramid = dynamic_cast<PyramidAppData*>(data))
        return pyramid->pyramidGripIndex;
    return data->gripIndex;
}

// The fixture owns the viewport and the grips of the running test. Pointers found in the array
// stay valid only until the next clear(), which indices() and drag() also call.
class RoundGrips : public SolidTest
{
protected:
    // The host's globals hold a pointer to the fixture's own viewport, so it is taken back before
    // the fixture is destroyed. The grips go before the base class tears down the rest.
    void TearDown() override
    {
        kodbCurrentGlobals(&mHost)->SetCurrentViewport(nullptr);
        clear();
        SolidTest::TearDown();
    }

    // Makes a viewport looking along the given direction the current one. The vector need not be
    // of unit length: the three axes are normalized here, and the screen's x and y are built
    // perpendicular to the direction and to each other. A zero vector has no direction and must
    // not be passed.
    void look(const KoGeVector3d& direction)
    {
        view.viewDirection = direction.normal();
        view.screenXDirection = direction.perpVector().normal();
        view.screenYDirection = direction.crossProduct(view.screenXDirection).normal();
        kodbCurrentGlobals(&mHost)->SetCurrentViewport(&view);
    }

    void clear()
    {
        for (KoDbGripData* grip : grips)
            delete grip;
        // The length is set to zero because the pointers left in the array now dangle; a second
        // clear() would delete them again.
        grips.setLogicalLength(0);
    }

    // Makes a fresh set of grips for the node and returns their numbers. A multiset is used
    // because one number can belong to several grips: a four-sided pyramid has four with index 4.
    // The new grips stay in the fixture's array, where callers can look at them afterwards.
    std::multiset<std::uint32_t> indices(KoDbShPrimitive& node)
    {
        // The node is told that its earlier grips are done while they still exist, before clear()
        // deletes them.
        node.gripStatus(kGripsDone);
        clear();
        EXPECT_EQ(node.getGripPoints(grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk);
        std::multiset<std::uint32_t> found;
        for (KoDbGripData* grip : grips)
            found.insert(indexOf(grip));
        return found;
    }

    // Drags the first count grips that carry the index. The grips are made anew for the node's
    // present state, so drags can follow one another and each starts from the sizes the last one
    // left; grip pointers held from before the call are invalid after it. Too few matching grips
    // are reported as a failure, but the move is still tried with those found.
    Tarn::ErrorStatus drag(KoDbShPrimitive& node, std::uint32_t index, const KoGeVector3d& offset, std::int32_t flags,
                           std::int32_t count = 1)
    {
        (void)indices(node);
        KoArray<void*> data;
        for (KoDbGripData* grip : grips)
            if (indexOf(grip) == index && data.length() < count)
                (void)data.append(grip->appData());
        EXPECT_EQ(data.length(), count) << index;
        return node.moveGripPointsAt(data, offset, flags);
    }

    KoViewport view;
    KoArray<KoDbGripData*> grips;
};

constexpr std::int32_t kExactDisplacement = 2;
constexpr std::int32_t kExactPosition = 4;

TEST_F(RoundGrips, TheViewDecidesWhichGripsAreMade)
{
    KoDbShCylinder cylinder;
    (void)cylinder.setHeight(2);
    (void)cylinder.setXRadius(1);
    (void)cylinder.setYRadius(1);
    KoDbShCone cone;
    (void)cone.setHeight(2);
    (void)cone.setXRadius(1);
    (void)cone.setYRadius(1);
    (void)cone.setTopXRadius(0.5);
    KoDbShSphere sphere;
    (void)sphere.setRadius(1);
    KoDbShTorus torus;
    (void)torus.setMajorRadius(3);
    (void)torus.setMinorRadius(1);
    // No view has been set yet, so the grips that depend on one are missing: index 0 alone for the
    // cylinder and torus, and for the cone also index 7, the grip of its top radius.
    EXPECT_EQ(indices(cylinder), (std::multiset<std::uint32_t>{0}));
    EXPECT_EQ(indices(cone), (std::multiset<std::uint32_t>{0, 7}));
    EXPECT_EQ(indices(sphere), (std::multiset<std::uint32_t>{1}));
    EXPECT_EQ(indices(torus), (std::multiset<std::uint32_t>{0}));
    // Looking down the axis shows the radius grips 3 to 6 and leaves out 1 and 2, which lie along
    // the axis. The view from the side below gives the cylinder the opposite choice.
    look(KoGeVector3d(0, 0, -1));
    EXPECT_EQ(indices(cylinder), (std::multiset<std::uint32_t>{0, 3, 4, 5, 6}));
    EXPECT_EQ(indices(cone), (std::multiset<std::uint32_t>{0, 3, 4, 5, 6, 7}));
    look(KoGeVector3d(0, 1, 0));
    EXPECT_EQ(indices(cylinder), (std::multiset<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(indices(torus), (std::multiset<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(RoundGrips, CylinderAndConeGripsChangeHeightAndRadiiAsTheirRulesSay)
{
    // An oblique view lies along none of the axes, so both the axis grips and the radius grips are
    // there to be dragged.
    look(KoGeVector3d(-1, -2, -3));
    KoDbShCylinder cylinder;
    (void)cylinder.setHeight(10);
    (void)cylinder.setXRadius(1);
    (void)cylinder.setYRadius(1);
    // The top pulled down through the base by an exact displacement: the axis turns over, the base stays.
    EXPECT_EQ(drag(cylinder, 1, KoGeVector3d(0, 0, -15), kExactDisplacement), Tarn::eOk);
    // The node is centred on its origin, so height 10 puts the base at z = -5 and the top at 5.
    // Moved by -15 the top reaches -10, which is 5 from the base on its other side. The axis then
    // points down and the centre lies midway, at -7.5.
    EXPECT_DOUBLE_EQ(cylinder.height(), 5);
    KoGePoint3d o;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    cylinder.transform().getCoordSystem(o, x, y, z);
    EXPECT_TRUE(z.isEqualTo(KoGeVector3d(0, 0, -1)));
    EXPECT_TRUE(o.isEqualTo(KoGePoint3d(0, 0, -7.5)));

    KoDbShCylinder round;
    (void)round.setHeight(2);
    (void)round.setXRadius(1);
    (void)round.setYRadius(1);
    // Grip 3 lies on the negative x side, so a move of -1 along x is outwards and takes the x
    // radius from 1 to 2. Equal radii change together, which keeps the cylinder round.
    EXPECT_EQ(drag(round, 3, KoGeVector3d(-1, 0, 0), 0), Tarn::eOk);
    EXPECT_DOUBLE_EQ(round.xRadius(), 2);
    EXPECT_DOUBLE_EQ(round.yRadius(), 2);
    EXPECT_TRUE(round.isCylindrical());
    KoDbShCylinder oval;
    (void)oval.setHeight(2);
    (void)oval.setXRadius(1);
    (void)oval.setYRadius(3);
    // With unequal radii the same drag changes only the radius along its own axis; y stays 3.
    EXPECT_EQ(drag(oval, 3, KoGeVector3d(-1, 0, 0), 0), Tarn::eOk);
    EXPECT_DOUBLE_EQ(oval.xRadius(), 2);
    EXPECT_DOUBLE_EQ(oval.yRadius(), 3);

    KoDbShCone pointed;
    (void)pointed.setHeight(2);
    (void)pointed.setXRadius(1);
    (void)pointed.setYRadius(1);
    (void)pointed.setTopXRadius(0);
    // The top radius starts at 0 and its grip grows it towards -x. A move along y adds nothing and
    // leaves 0, a move along +x would give -1, and both are refused. Since a refusal leaves the
    // radius at 0, the move of -2 along x afterwards gives exactly 2.
    for (const double refused : {0.0, -1.0}) {
        const KoGeVector3d along = refused == 0.0 ? KoGeVector3d(0, 1, 0) : KoGeVector3d(1, 0, 0);
        EXPECT_EQ(drag(pointed, 7, along, kExactDisplacement), Tarn::eInvalidInput) << refused;
    }
    EXPECT_EQ(drag(pointed, 7, KoGeVector3d(-2, 0, 0), kExactDisplacement), Tarn::eOk);
    EXPECT_DOUBLE_EQ(pointed.topXRadius(), 2);
}

TEST_F(RoundGrips, SphereTorusAndPyramidGrips)
{
    look(KoGeVector3d(-1, -2, -3));
    KoDbShSphere sphere;
    (void)sphere.setRadius(2);
    // Grip 2 is on the positive x side of the sphere, so 2 + 1 gives a radius of 3.
    EXPECT_EQ(drag(sphere, 2, KoGeVector3d(1, 0, 0), kExactPosition), Tarn::eOk);
    EXPECT_DOUBLE_EQ(sphere.radius(), 3);

    // A negative major radius follows the tube centre only while it stays inside the tube.
    KoDbShTorus torus;
    (void)torus.setMajorRadius(-1);
    (void)torus.setMinorRadius(3);
    EXPECT_EQ(drag(torus, 5, KoGeVector3d(-1, 0, 0), kExactPosition), Tarn::eOk);
    EXPECT_DOUBLE_EQ(torus.majorRadius(), -2);
    // Another step would take the major radius from -2 to -3, as far as the tube radius of 3. The
    // drag still reports success but leaves the radius at -2, so the status alone does not tell
    // whether anything moved.
    EXPECT_EQ(drag(torus, 5, KoGeVector3d(-1, 0, 0), kExactPosition), Tarn::eOk);
    EXPECT_DOUBLE_EQ(torus.majorRadius(), -2);

    KoDbShPyramid pyramid;
    (void)pyramid.setHeight(2);
    (void)pyramid.setSides(4);
    (void)pyramid.setRadius(1);
    (void)pyramid.setTopRadius(0);
    const std::multiset<std::uint32_t> made = indices(pyramid);
    EXPECT_EQ(made.count(4), 4u);
    EXPECT_EQ(made.count(3), 4u);
    EXPECT_EQ(made.count(5), 1u);
    // The radius is measured to the vertices. A base vertex of radius 1 on the diagonal has x and
    // y of size sqrt(0.5), and half the height of 2 puts it at z = -1.
    const double h = std::sqrt(0.5);
    bool vertexFound = false;
    for (KoDbGripData* grip : grips)
        vertexFound = vertexFound || (indexOf(grip) == 4 && grip->gripPoint().isEqualTo(KoGePoint3d(h, -h, -1)));
    EXPECT_TRUE(vertexFound);
    // drag() takes the first grip with index 4, which has to be the vertex found above: only from
    // there is (h, -h, 0) a move straight outwards. Its length is 1, so the radius goes from 1 to
    // 2 and the height is untouched.
    EXPECT_EQ(drag(pyramid, 4, KoGeVector3d(h, -h, 0), kExactPosition), Tarn::eOk);
    EXPECT_NEAR(pyramid.radius(), 2, 1e-12);
    EXPECT_DOUBLE_EQ(pyramid.height(), 2);
    // A pointed top pushed inward is refused; two grips together move the whole.
    EXPECT_EQ(drag(pyramid, 5, KoGeVector3d(0, 0, 0.5), kExactPosition), Tarn::eInvalidInput);
    // A count of 2 hands over two vertex grips at once. The offset then goes wholly into the
    // node's translation, and the radius stays at 2 from the earlier drag.
    EXPECT_EQ(drag(pyramid, 4, KoGeVector3d(1, 2, 3), 0, 2), Tarn::eOk);
    EXPECT_TRUE(pyramid.transform().translation().isEqualTo(KoGeVector3d(1, 2, 3)));
    EXPECT_NEAR(pyramid.radius(), 2, 1e-12);
}

} // namespace

namespace {

// A value typed into the dimension of a cylinder's radius grip sets both radii of a round cylinder, and the solid
// follows.
TEST_F(RoundGrips, ATypedRadiusSetsBothRadiiOfARoundCylinder)
{
    look(KoGeVector3d(-1, -2, -3));
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(solid->createFrustum(2, 1, 1, 1), Tarn::eOk);
        KoDbShHistory* history = nullptr;
        // The history comes back as a raw open pointer, so it has to be closed by hand, and before
        // the enclosing block closes the solid.
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForRead, history, false), Tarn::eOk);
        ASSERT_EQ(history->getGripPoints(grips, 0.01, 5, view.viewDirection, 4), Tarn::eOk);
        EXPECT_EQ(history->close(), Tarn::eOk);
    }
    KoDbGripData* radius = nullptr;
    for (KoDbGripData* grip : grips)
        if (indexOf(grip) == 4)
            radius = grip;
    ASSERT_NE(radius, nullptr);
    KoArray<void*> records;
    // The grip supplies a function that fills the array with two records: first the dimension for
    // the resulting value, then the one for the change. The caller owns them and must cast them
    // back to KoDbDimData to delete them, since the array holds only untyped pointers.
    radius->hotGripDimensionFunc()(radius, id, 1.0, records);
    ASSERT_EQ(records.length(), 2);
    auto* result = static_cast<KoDbDimData*>(records[0]);
    EXPECT_EQ(result->appData()->kind(), 3);
    EXPECT_EQ(static_cast<KoDbDimData*>(records[1])->appData()->kind(), 4);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        (void)result->setValueFunc()(result, solid.object(), 3.0, KoGeVector3d(1, 0, 0));
        // Both radii have to be 3 for this volume, pi * 9 * 2. If only one had followed, the oval
        // section would give pi * 3 * 2.
        EXPECT_NEAR(volumeOf(*solid), 3.141592653589793 * 9 * 2, 1e-6);
    }
    for (std::int32_t i = 0; i < records.length(); ++i)
        delete static_cast<KoDbDimData*>(records[i]);
    // A height typed into the top grip's dimension keeps the base, and undo takes it back from the node.
    KoDbGripData* top = nullptr;
    for (KoDbGripData* grip : grips)
        if (indexOf(grip) == 1)
            top = grip;
    ASSERT_NE(top, nullptr);
    // The old records are already deleted; without this the new ones would follow dangling
    // pointers and the count would be 4.
    records.setLogicalLength(0);
    top->hotGripDimensionFunc()(top, id, 1.0, records);
    ASSERT_EQ(records.length(), 2);
    auto* height = static_cast<KoDbDimData*>(records[0]);
    EXPECT_EQ(height->appData()->kind(), 11);
    // The command starts after the radius was typed, so undoing one command takes back the height
    // alone and leaves the radius at 3.
    startCommand(drawing);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        (void)height->setValueFunc()(height, solid.object(), 5.0, KoGeVector3d(0, 0, 1));
        EXPECT_NEAR(volumeOf(*solid), 3.141592653589793 * 9 * 5, 1e-6);
    }
    ASSERT_EQ(controller(drawing).undoCommand(1), Tarn::eOk);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        // Re-evaluating builds the body again from the recorded node. The volume therefore shows
        // that undo restored the node's height of 2; checking the restored body alone would not
        // reveal a node still holding 5.
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->reevaluateHistory(true, nullptr), Tarn::eOk);
        EXPECT_NEAR(volumeOf(*solid), 3.141592653589793 * 9 * 2, 1e-6);
    }
    for (std::int32_t i = 0; i < records.length(); ++i)
        delete static_cast<KoDbDimData*>(records[i]);
}

} // namespace

namespace {

// A value typed into the radius dimension of a pyramid's vertex grip sets its radius.
TEST_F(RoundGrips, ATypedPyramidRadiusSetsItsRadius)
{
    look(KoGeVector3d(-1, -2, -3));
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(solid->createPyramid(3, 4, 1, 0), Tarn::eOk);
        // The pyramid is moved off the origin so that the dimensions are tested on a solid whose
        // position is not the default one.
        KoGeMatrix3d aside;
        aside.setToTranslation(KoGeVector3d(5, 0, 0));
        ASSERT_EQ(solid->transformBy(aside), Tarn::eOk);
        KoDbShHistory* history = nullptr;
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForRead, history, false), Tarn::eOk);
        ASSERT_EQ(history->getGripPoints(grips, 0.01, 5, view.viewDirection, 4), Tarn::eOk);
        EXPECT_EQ(history->close(), Tarn::eOk);
    }
    KoDbGripData* vertex = nullptr;
    KoDbGripData* apex = nullptr;
    // Four grips share index 4 and the first is kept; any vertex would do, as they all set the one
    // radius.
    for (KoDbGripData* grip : grips) {
        if (indexOf(grip) == 4 && !vertex)
            vertex = grip;
        if (indexOf(grip) == 1)
            apex = grip;
    }
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(apex, nullptr);
    KoArray<void*> records;
    // The height dimensions lie at elevation 0 wherever the pyramid stands; the radius ones in its base.
    apex->hotGripDimensionFunc()(apex, id, 1.0, records);
    ASSERT_EQ(records.length(), 2);
    for (std::int32_t i = 0; i < records.length(); ++i) {
        EXPECT_DOUBLE_EQ(static_cast<KoDbDimData*>(records[i])->dimension()->elevation(), 0.0);
        delete static_cast<KoDbDimData*>(records[i]);
    }
    records.setLogicalLength(0);
    vertex->hotGripDimensionFunc()(vertex, id, 1.0, records);
    ASSERT_EQ(records.length(), 2);
    auto* result = static_cast<KoDbDimData*>(records[0]);
    EXPECT_EQ(result->appData()->kind(), 5);
    // The height of 3 is centred on the origin, so the base lies at z = -1.5; the move along x
    // does not change that.
    EXPECT_DOUBLE_EQ(result->dimension()->elevation(), -1.5);
    startCommand(drawing);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        (void)result->setValueFunc()(result, solid.object(), 2.0, KoGeVector3d(1, 0, 0));
        // A square whose vertices are r from its centre has the area 2 * r * r. With r = 2 and
        // height 3 the volume is 8 * 3 / 3 = 8; with the first radius of 1, expected again after
        // undo, it is 2.
        EXPECT_NEAR(volumeOf(*solid), 2 * 4 * 3 / 3.0, 1e-6);
    }
    // Undo takes the typed radius back from the node too.
    ASSERT_EQ(controller(drawing).undoCommand(1), Tarn::eOk);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->reevaluateHistory(true, nullptr), Tarn::eOk);
        EXPECT_NEAR(volumeOf(*solid), 2 * 1 * 3 / 3.0, 1e-6);
    }
    for (std::int32_t i = 0; i < records.length(); ++i)
        delete static_cast<KoDbDimData*>(records[i]);
}

} // namespace

namespace {

// A solid of one recorded primitive lists the primitive's kind and sizes after its own lines.
TEST_F(RoundGrips, ASolidOfOnePrimitiveListsIt)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createTorus(5, 1), Tarn::eOk);
    // The host's output may already hold text, so only what list() adds after this point is
    // searched.
    const std::size_t before = mHost.output().size();
    solid->list();
    const std::u16string listed = mHost.output().substr(before);
    EXPECT_NE(listed.find(u"Torus"), std::u16string::npos);
    EXPECT_NE(listed.find(u"Tube radius"), std::u16string::npos);
}

} // namespace

namespace {

// After a drag of one grip its dimensions measure the moved node: the radius from the base centre to the grip,
// the change from the grip's place at grip time.
TEST_F(RoundGrips, AGripsDimensionsFollowItsDrag)
{
    look(KoGeVector3d(-1, -2, -3));
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    // Opens the solid and then its history for writing, runs the work and closes the history
    // before the solid. An ASSERT that fails in here leaves only this lambda, not the test, so the
    // code after a call must check what it relies on.
    const auto withHistory = [&](const auto& work) {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        KoDbShHistory* history = nullptr;
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForWrite, history, false), Tarn::eOk);
        work(*history);
        EXPECT_EQ(history->close(), Tarn::eOk);
    };
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(solid->createFrustum(2, 1, 1, 1), Tarn::eOk);
    }
    withHistory([&](KoDbShHistory& history) {
        EXPECT_EQ(history.getGripPoints(grips, 0.01, 5, view.viewDirection, 4), Tarn::eOk);
    });
    KoDbGripData* radius = nullptr;
    for (KoDbGripData* grip : grips)
        if (indexOf(grip) == 4)
            radius = grip;
    ASSERT_NE(radius, nullptr);
    KoArray<void*> records;
    // The dimensions are made before the drag. The records are kept and their points read again
    // after it, which is what shows that they follow the node.
    radius->hotGripDimensionFunc()(radius, id, 1.0, records);
    ASSERT_EQ(records.length(), 2);
    withHistory([&](KoDbShHistory& history) {
        KoArray<void*> moved;
        (void)moved.append(radius->appData());
        BODY* body = nullptr;
        EXPECT_EQ(history.moveGripPointsAt(moved, KoGeVector3d(1, 0, 0), 0, body), Tarn::eOk);
        // The move hands a body back through its last parameter, and the caller has to delete it.
        kodb::history::deleteModelerBody(body);
    });
    auto* dimension = KoDbAlignedDimension::cast(static_cast<KoDbDimData*>(records[0])->dimension());
    ASSERT_NE(dimension, nullptr);
    // The grip was at (1, 0, -1), on the base circle of radius 1; moved by 1 along x it ends at
    // distance 2 from the base centre.
    EXPECT_TRUE(dimension->xLine2Point().isEqualTo(KoGePoint3d(2, 0, -1)));
    EXPECT_TRUE(dimension->xLine1Point().isEqualTo(KoGePoint3d(0, 0, -1)));
    // The change runs from where the grip was; its line stands beside the other's, half a dimension scale away.
    auto* change = KoDbAlignedDimension::cast(static_cast<KoDbDimData*>(records[1])->dimension());
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->xLine1Point().isEqualTo(KoGePoint3d(1, 0, -1)));
    EXPECT_TRUE(change->xLine2Point().isEqualTo(KoGePoint3d(2, 0, -1)));
    EXPECT_GT(change->dimscale(), 0.0);
    EXPECT_TRUE(change->dimLinePoint().isEqualTo(KoGePoint3d(1.5, change->dimscale() / 2, -1)));
    for (std::int32_t i = 0; i < records.length(); ++i)
        delete static_cast<KoDbDimData*>(records[i]);
    // The cylinder's radius grip also has index 4, so its grips must be gone before the pyramid's
    // are searched.
    clear();

    // A pyramid's vertex grip: its radius dimension runs from the base centre to the moved vertex, the change
    // from the vertex at grip time.
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->createPyramid(2, 4, 1, 0), Tarn::eOk);
    }
    withHistory([&](KoDbShHistory& history) {
        EXPECT_EQ(history.getGripPoints(grips, 0.01, 5, view.viewDirection, 4), Tarn::eOk);
    });
    KoDbGripData* vertex = nullptr;
    for (KoDbGripData* grip : grips)
        if (indexOf(grip) == 4)
            vertex = grip;
    ASSERT_NE(vertex, nullptr);
    // The place is copied before the drag, because it is the reference for both the offset and the
    // expected points.
    const KoGePoint3d was = static_cast<ShPrimitiveAppData*>(vertex->appData())->gripPoint;
    KoArray<void*> pyramidRecords;
    vertex->hotGripDimensionFunc()(vertex, id, 1.0, pyramidRecords);
    ASSERT_EQ(pyramidRecords.length(), 2);
    double radiusAfter = 0.0;
    withHistory([&](KoDbShHistory& history) {
        KoArray<void*> moved;
        (void)moved.append(vertex->appData());
        BODY* body = nullptr;
        // The offset is half the way from the base centre to the vertex, so it points straight
        // outwards whichever of the four vertices was found.
        EXPECT_EQ(history.moveGripPointsAt(moved, (was - KoGePoint3d(0, 0, -1)) * 0.5, 0, body), Tarn::eOk);
        kodb::history::deleteModelerBody(body);
        std::uint32_t nodeId = 0;
        ASSERT_EQ(history.nodeIdAtPrimitiveIndex(1, nodeId), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        ASSERT_EQ(history.openGraph(KoDb::kForRead, graph), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(graph->getNode(nodeId, KoDb::kForRead, object), Tarn::eOk);
        // The radius is read from the recorded node while it is open, then node and graph are
        // closed in the reverse order of opening.
        radiusAfter = KoDbShPyramid::cast(object)->radius();
        (void)object->close();
        (void)graph->close();
    });
    EXPECT_GT(radiusAfter, 1.0);
    auto* first = KoDbAlignedDimension::cast(static_cast<KoDbDimData*>(pyramidRecords[0])->dimension());
    auto* grown = KoDbAlignedDimension::cast(static_cast<KoDbDimData*>(pyramidRecords[1])->dimension());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(grown, nullptr);
    const KoGePoint3d centre(0, 0, -1);
    // The expected end keeps the vertex's direction from the base centre and takes its distance
    // from the node's own radius, so the dimension is compared with what the drag really produced.
    const KoGePoint3d reached = centre + (was - centre).normal() * radiusAfter;
    EXPECT_TRUE(first->xLine1Point().isEqualTo(centre));
    EXPECT_TRUE(first->xLine2Point().isEqualTo(reached));
    EXPECT_TRUE(grown->xLine1Point().isEqualTo(was));
    EXPECT_TRUE(grown->xLine2Point().isEqualTo(reached));
    for (std::int32_t i = 0; i < pyramidRecords.length(); ++i)
        delete static_cast<KoDbDimData*>(pyramidRecords[i]);
}

// A grip dragged off its own direction: the resulting-value dimension ends where the grip was taken, not where the
// changed radius puts the surface, and the change runs from the grip-time distance along the same way. A height grip
// dragged past the base turns the axis over and measures from the base to the new top.
TEST_F(RoundGrips, ADimensionEndsWhereItsGripWasDragged)
{
    look(KoGeVector3d(-1, -2, -3));
    // One drag with the points expected afterwards: fixed and moving are the ends of the
    // resulting-value dimension, and changeStart is where the change dimension begins. The change
    // must end at moving too.
    struct Case
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDb3dSolid&)> make;
        std::uint32_t index;
        KoGeVector3d offset;
        KoGePoint3d fixed;
        KoGePoint3d moving;
        KoGePoint3d changeStart;
    };
    const KoGePoint3d base(0, 0, -1);
    // The cylinder's grip goes from (1, 0, -1) to (2, 1, -1). The change starts 1 from the base
    // centre, the old radius, but along the new direction (2, 1, 0). The sphere does the same with
    // its radius of 4 towards (6, 1, 0). In the last case the top falls from z = 1 to -2, past the
    // base at -1, and the change starts at the old top.
    const std::vector<Case> cases = {
        {"cylinder radius", [](KoDb3dSolid& s) { return s.createFrustum(2, 1, 1, 1); }, 4, KoGeVector3d(1, 1, 0), base,
         KoGePoint3d(2, 1, -1), base + KoGeVector3d(2, 1, 0).normal()},
        {"sphere radius", [](KoDb3dSolid& s) { return s.createSphere(4); }, 2, KoGeVector3d(2, 1, 0), KoGePoint3d(),
         KoGePoint3d(6, 1, 0), KoGePoint3d() + KoGeVector3d(6, 1, 0).normal() * 4.0},
        {"sphere along", [](KoDb3dSolid& s) { return s.createSphere(4); }, 2, KoGeVector3d(2, 0, 0), KoGePoint3d(),
         KoGePoint3d(6, 0, 0), KoGePoint3d(4, 0, 0)},
        {"cylinder height turned over", [](KoDb3dSolid& s) { return s.createFrustum(2, 1, 1, 1); }, 1,
         KoGeVector3d(0, 0, -3), base, KoGePoint3d(0, 0, -2), KoGePoint3d(0, 0, 1)},
    };
    for (const Case& c : cases) {
        KoDbDatabase drawing;
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
        const auto withHistory = [&](const auto& work) {
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            KoDbShHistory* history = nullptr;
            ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForWrite, history, false),
                      Tarn::eOk);
            work(*history);
            EXPECT_EQ(history->close(), Tarn::eOk);
        };
        {
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
            ASSERT_EQ(c.make(*solid.object()), Tarn::eOk) << c.name;
        }
        // Grips of the previous case must not be found again by index, and the two sphere cases
        // even use the same one.
        clear();
        withHistory([&](KoDbShHistory& history) {
            EXPECT_EQ(history.getGripPoints(grips, 0.01, 5, view.viewDirection, 4), Tarn::eOk);
        });
        KoDbGripData* grip = nullptr;
        for (KoDbGripData* candidate : grips)
            if (indexOf(candidate) == c.index)
                grip = candidate;
        ASSERT_NE(grip, nullptr) << c.name;
        KoArray<void*> records;
        grip->hotGripDimensionFunc()(grip, id, 1.0, records);
        ASSERT_EQ(records.length(), 2) << c.name;
        withHistory([&](KoDbShHistory& history) {
            KoArray<void*> moved;
            (void)moved.append(grip->appData());
            BODY* body = nullptr;
            EXPECT_EQ(history.moveGripPointsAt(moved, c.offset, kExactDisplacement, body), Tarn::eOk) << c.name;
            kodb::history::deleteModelerBody(body);
        });
        auto* result = KoDbAlignedDimension::cast(static_cast<KoDbDimData*>(records[0])->dimension());
        auto* change = KoDbAlignedDimension::cast(static_cast<KoDbDimData*>(records[1])->dimension());
        ASSERT_NE(result, nullptr);
        ASSERT_NE(change, nullptr);
        EXPECT_TRUE(result->xLine1Point().isEqualTo(c.fixed)) << c.name;
        EXPECT_TRUE(result->xLine2Point().isEqualTo(c.moving)) << c.name;
        // The dimension line passes through the dragged grip itself, so this dimension has no
        // offset to the side.
        EXPECT_TRUE(result->dimLinePoint().isEqualTo(c.moving)) << c.name;
        EXPECT_TRUE(change->xLine1Point().isEqualTo(c.changeStart)) << c.name;
        EXPECT_TRUE(change->xLine2Point().isEqualTo(c.moving)) << c.name;
        for (std::int32_t i = 0; i < records.length(); ++i)
            delete static_cast<KoDbDimData*>(records[i]);
        // The grips are deleted while the drawing they were made for still exists; it goes at the
        // end of this pass.
        clear();
    }
}

} // namespace

namespace {

// A typed change that would make a sphere's or a torus's radius negative changes nothing; a smaller one shrinks it.
TEST_F(RoundGrips, ATypedChangeThatWouldMakeARadiusNegativeIsIgnored)
{
    look(KoGeVector3d(-1, -2, -3));
    constexpr double kPi = 3.141592653589793;
    // The volumes are worked out from the sizes given to create: 4/3 * pi * r^3 for the sphere and
    // 2 * pi^2 * R * r^2 for the torus. The typed change acts on the sphere's radius and the
    // torus's tube radius, both 2 at first, so shrunk is the same formula with r = 1 and R still
    // 5.
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDb3dSolid&)> create;
        std::uint32_t grip;
        std::int32_t change;
        double volume;
        double shrunk; // after a change of 1 inwards
    } cases[] = {
        {"sphere", [](KoDb3dSolid& s) { return s.createSphere(2); }, 2, 4, 4 * kPi * 8 / 3, 4 * kPi / 3},
        {"torus", [](KoDb3dSolid& s) { return s.createTorus(5, 2); }, 1, 4, 2 * kPi * kPi * 5 * 4,
         2 * kPi * kPi * 5 * 1},
    };
    for (const auto& c : cases) {
        clear();
        KoDbDatabase drawing;
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
        {
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
            ASSERT_EQ(c.create(*solid), Tarn::eOk) << c.name;
            KoDbShHistory* history = nullptr;
            ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForRead, history, false),
                      Tarn::eOk);
            ASSERT_EQ(history->getGripPoints(grips, 0.01, 5, view.viewDirection, 4), Tarn::eOk);
            EXPECT_EQ(history->close(), Tarn::eOk);
        }
        KoDbGripData* grip = nullptr;
        for (KoDbGripData* each : grips)
            if (indexOf(each) == c.grip && !grip)
                grip = each;
        ASSERT_NE(grip, nullptr) << c.name;
        KoArray<void*> records;
        grip->hotGripDimensionFunc()(grip, id, 1.0, records);
        ASSERT_EQ(records.length(), 2) << c.name;
        // The second record is the change dimension: a value typed there is added to or taken from
        // the radius and does not replace it.
        auto* change = static_cast<KoDbDimData*>(records[1]);
        EXPECT_EQ(change->appData()->kind(), c.change) << c.name;
        // Inwards: towards the centre of the sphere, or of the tube from the torus's outer grip.
        const KoGeVector3d inwards =
            KoGePoint3d::kOrigin - grip->gripPoint() + (c.grip == 1 ? KoGeVector3d(-5, 0, 0) : KoGeVector3d());
        // The order matters: 3 would make the radius 2 - 3 = -1 and must leave it at 2, so that 1
        // then brings it to 1. The vector passed along is only 0.1 long; it tells which way the
        // change goes, while its size comes from the typed value.
        for (const auto& [typed, volume] : {std::pair{3.0, c.volume}, std::pair{1.0, c.shrunk}}) {
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            (void)change->setValueFunc()(change, solid.object(), typed, inwards.normal() * 0.1);
            EXPECT_NEAR(volumeOf(*solid), volume, 1e-6) << c.name << " " << typed;
        }
        for (std::int32_t i = 0; i < records.length(); ++i)
            delete static_cast<KoDbDimData*>(records[i]);
    }
}

} // namespace
