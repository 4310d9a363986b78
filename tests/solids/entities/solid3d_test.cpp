/*
 * Puts solids through GoogleTest cases and judges them by what can be measured: volume, a topology
 * string, counts of faces, colours and snap points. A typical test builds a body from a primitive
 * or a region, sometimes hands it to a drawing and reaches it again by id or handle, runs an
 * operation and compares the result with a figure worked out by hand. Boxes are centred on the
 * origin, so a box of side 2 has its top at z = 1, and many expectations rest on that. Tests that
 * ask for a volume by id first let the pointer that edited the solid go out of scope. The colour
 * tests share levelFace, facesOfColour and colourOfIndex, which find faces by position or colour
 * because an operation may renumber them.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/linear/fast_transform.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/materials/material_values.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/solids/entities/body.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "solid_support.h"
#include "support/temp_folder.h"
#include "support/viewport_sink.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace kodb::test;
constexpr double kPi = std::numbers::pi;

// Adds nothing to SolidTest; it gives the tests here their suite name.
class Solid3d : public SolidTest
{};

// Each primitive's volume is that of its formula; what lies at the resolution is refused and leaves the solid empty.
TEST_F(Solid3d, EveryPrimitiveMakesItsVolumeAndRefusesSizesAtTheResolution)
{
    struct Case
    {
        const char* name;
        // Run on a fresh solid for each row, so no row starts from a body that another row left
        // behind.
        std::function<Tarn::ErrorStatus(KoDb3dSolid&)> make;
        // A value above zero is the exact volume wanted; -1 marks a shape whose volume need only
        // come out positive.
        double volume;
    };
    // About 1.1756. The pentagon's area is then 5 * 1.382 / (4 * 0.7265), about 2.378, and since
    // the pyramid is 3 high, the height cancels the third in area * height / 3 and the row below
    // can give the area itself as the volume.
    const double sideOf5 = 2 * std::sin(kPi / 5); // the side of a pentagon of circumradius 1
    // A frustum's arguments are height, the two base radii and the top radius: the cone (3, 1, 1,
    // 0) has pi * 1 * 3 / 3 = pi, and the elliptic cylinder (1, 2, 1, 2) has pi * 2 * 1 * 1. The
    // torus is 2 * pi^2 * 3 * 1^2. A wedge is half its box, 24 / 2 = 12, also with a negative
    // length. The four-sided pyramid of circumradius sqrt(2) stands on a square of side 2, so it
    // has 4 * 3 / 3 = 4.
    const Case made[] = {
        {"box", [](KoDb3dSolid& s) { return s.createBox(2, 3, 4); }, 24.0},
        {"cylinder", [](KoDb3dSolid& s) { return s.createFrustum(2, 1, 1, 1); }, 2 * kPi},
        {"cone", [](KoDb3dSolid& s) { return s.createFrustum(3, 1, 1, 0); }, kPi},
        {"elliptic cylinder", [](KoDb3dSolid& s) { return s.createFrustum(1, 2, 1, 2); }, 2 * kPi},
        {"sphere", [](KoDb3dSolid& s) { return s.createSphere(2); }, 4.0 / 3 * kPi * 8},
        {"torus", [](KoDb3dSolid& s) { return s.createTorus(3, 1); }, 2 * kPi * kPi * 3},
        {"spindle torus", [](KoDb3dSolid& s) { return s.createTorus(-1, 2); }, -1.0},
        {"wedge", [](KoDb3dSolid& s) { return s.createWedge(2, 3, 4); }, 12.0},
        {"mirrored wedge", [](KoDb3dSolid& s) { return s.createWedge(-2, 3, 4); }, 12.0},
        {"pyramid", [](KoDb3dSolid& s) { return s.createPyramid(3, 4, std::sqrt(2.0), 0); }, 4.0},
        {"pentagonal pyramid", [](KoDb3dSolid& s) { return s.createPyramid(3, 5, 1, 0); },
         5 * sideOf5 * sideOf5 / (4 * std::tan(kPi / 5))},
        {"triangular frustum", [](KoDb3dSolid& s) { return s.createPyramid(1, 3, 1, 0.5); }, -1.0},
        {"pyramid of 32 sides", [](KoDb3dSolid& s) { return s.createPyramid(1, 32, 1, 0); }, -1.0},
    };
    for (const Case& c : made) {
        KoDb3dSolid solid;
        ASSERT_EQ(c.make(solid), Tarn::eOk) << c.name;
        ASSERT_FALSE(solid.isNull()) << c.name;
        const double volume = volumeOf(solid);
        // The tolerance grows with the volume, so one bound serves small and large shapes alike:
        // for the box of 24 it is 2.4e-5.
        if (c.volume > 0)
            EXPECT_NEAR(volume, c.volume, 1e-6 * c.volume) << c.name;
        else
            EXPECT_GT(volume, 0.0) << c.name;
    }

    // The limit is asked of the modeler instead of being written as a number, so the cases built
    // from it sit exactly on the edge of what is allowed.
    const double resabs = kodb::modelerResabs();
    ASSERT_GT(resabs, 0.0);
    // Several rows are the near neighbours of accepted ones: 33 sides against 32, 2 sides against
    // 3, and a spindle torus of -2 with tube 2 against -1 with tube 2. The wedge shows that its
    // sizes are judged by magnitude, since -2 was accepted above and -resabs is refused here,
    // while a box takes no negative length.
    const std::pair<const char*, std::function<Tarn::ErrorStatus(KoDb3dSolid&)>> refused[] = {
        {"box at the resolution", [&](KoDb3dSolid& s) { return s.createBox(1, 1, resabs); }},
        {"box of a negative length", [](KoDb3dSolid& s) { return s.createBox(-1, 2, 3); }},
        {"frustum of a negative top", [](KoDb3dSolid& s) { return s.createFrustum(1, 1, 1, -0.5); }},
        {"sphere of no radius", [](KoDb3dSolid& s) { return s.createSphere(0); }},
        {"spindle torus past its tube", [](KoDb3dSolid& s) { return s.createTorus(-2, 2); }},
        {"pyramid of 33 sides", [](KoDb3dSolid& s) { return s.createPyramid(1, 33, 1, 0); }},
        {"pyramid of 2 sides", [](KoDb3dSolid& s) { return s.createPyramid(1, 2, 1, 0); }},
        {"flat wedge", [&](KoDb3dSolid& s) { return s.createWedge(1, 1, -resabs); }},
    };
    for (const auto& [name, make] : refused) {
        KoDb3dSolid solid;
        EXPECT_EQ(make(solid), Tarn::eOutOfRange) << name;
        EXPECT_TRUE(solid.isNull()) << name;
    }
    // Together with the refused box of height resabs this brackets the limit: the resolution
    // itself is too small, twice the resolution is enough.
    KoDb3dSolid thin;
    EXPECT_EQ(thin.createBox(1, 1, 2 * resabs), Tarn::eOk);
}

// A body that is no solid is refused by setBody, which leaves the solid as it was.
TEST_F(Solid3d, SetBodyTakesOnlySolids)
{
    KoDb3dSolid solid;
    ASSERT_EQ(solid.createBox(1, 1, 1), Tarn::eOk);
    EXPECT_EQ(solid.setBody(nullptr), Tarn::eInvalidInput);
    // A body that holds a single point is a genuine modeler body but encloses nothing, which sets
    // this refusal apart from that of a null pointer.
    ENTITY* point = kodb::modelerMakePointBody(KoGePoint3d(1, 2, 3));
    ASSERT_NE(point, nullptr);
    // A refused body stays with the caller, and so the test deletes it afterwards. Were setBody to
    // keep it in spite of the error, that deletion would pull the body from under the solid.
    EXPECT_EQ(solid.setBody(point), Tarn::eInvalidInput);
    (void)kodb::modelerDeleteEntity(point);
    EXPECT_NEAR(volumeOf(solid), 1.0, 1e-9);
}

// A solid of each version and both formats reads back with its volume and topology, in a drawing.
TEST_F(Solid3d, ASolidReadsBackInEveryVersionAndBothFormats)
{
    TempFolder folder;
    // Four versions times two formats make eight round trips. Version and extension are both part
    // of the file name, so no round can read a file that another round wrote.
    for (KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010}) {
        for (const bool exchange : {false, true}) {
            const std::string label = std::to_string(version) + (exchange ? " exchange" : " drawing");
            // The handle is what leads back to the solid after reading. It is stored in the file,
            // whereas an object id belongs to the database in memory that gave it.
            KoDbHandle handle;
            double volume = 0.0;
            std::string topology;
            const std::u16string path = folder.file("solid" + std::to_string(version) + (exchange ? ".ztx" : ".zsf"));
            {
                // The writing database lives in a block of its own and is gone before the file is
                // read, so whatever is found afterwards can have come from the file alone.
                KoDbDatabase drawing;
                auto* solid = new KoDb3dSolid;
                ASSERT_EQ(solid->createBox(4, 3, 2), Tarn::eOk);
                auto* hole = new KoDb3dSolid;
                // The cylinder is exactly as tall as the box, 2, and both are centred, so it cuts
                // right through: 24 - pi * 0.25 * 2 leaves about 22.43. The hole brings a curved
                // face and round edges into the file, which a plain box would not.
                ASSERT_EQ(hole->createFrustum(2, 0.5, 0.5, 0.5), Tarn::eOk);
                ASSERT_EQ(solid->booleanOper(KoDb::kBoolSubtract, hole), Tarn::eOk);
                // The boolean empties the tool but does not free the object. It was given to no
                // drawing, so the test still owns it.
                delete hole;
                // Both measurements are taken while the solid is still the test's own; the next
                // step hands it to the drawing, and from there on only its handle is used.
                volume = volumeOf(*solid);
                topology = topologyOf(*solid);
                handle = appendToBlock(drawing.currentSpaceId(), solid).handle();
                ASSERT_EQ(exchange ? kodbZtxOutAsVersion(&drawing, path.c_str(), 16, version, KoDb::kMReleaseCurrent)
                                   : drawing.saveAs(path.c_str(), true, version),
                          Tarn::eOk)
                    << label;
            }
            KoDbDatabase back(false, true);
            ASSERT_EQ(exchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk) << label;
            KoDbObjectId id;
            ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk) << label;
            KoDbObjectPointer<KoDb3dSolid> read(id, KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk) << label;
            // The bound is relative, about 2e-8 for this body. The topology string is compared as
            // well, because a body could keep its volume and still come back with its faces or
            // edges divided differently.
            EXPECT_NEAR(volumeOf(*read), volume, 1e-9 * volume) << label;
            EXPECT_EQ(topologyOf(*read), topology) << label;
        }
    }
}

// An empty solid, region and body of a drawing read back empty in every version and both formats; before, the
// exchange file's text of no body refused its record, and with it the whole file.
TEST_F(Solid3d, EmptyModelerEntitiesReadBackEmptyInEveryVersionAndBothFormats)
{
    TempFolder folder;
    for (KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010}) {
        for (const bool exchange : {false, true}) {
            const std::string label = std::to_string(version) + (exchange ? " exchange" : " drawing");
            const std::u16string path = folder.file("empty" + std::to_string(version) + (exchange ? ".ztx" : ".zsf"));
            KoDbHandle solid;
            KoDbHandle region;
            KoDbHandle body;
            {
                // As with the full solid, the writing database ends with this block, so the check
                // below sees nothing but the file.
                KoDbDatabase drawing;
                solid = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid).handle();
                region = appendToBlock(drawing.currentSpaceId(), new KoDbRegion).handle();
                body = appendToBlock(drawing.currentSpaceId(), new KoDbBody).handle();
                ASSERT_EQ(exchange ? kodbZtxOutAsVersion(&drawing, path.c_str(), 16, version, KoDb::kMReleaseCurrent)
                                   : drawing.saveAs(path.c_str(), true, version),
                          Tarn::eOk)
                    << label;
            }
            KoDbDatabase back(false, true);
            // An exchange read leaves a message that tells why it failed, and this is added to the
            // output; for a drawing file an empty text is added instead.
            ASSERT_EQ(exchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk)
                << label << ": " << narrow(exchange ? kodbLastZtxReadMessage() : u"");
            // Turns a handle from the written drawing into an id of the one read back. It uses
            // EXPECT and not ASSERT because a fatal assertion returns without a value and cannot
            // stand in a lambda that returns one; a handle that is not found is then caught by the
            // status checks on the pointers.
            const auto openedAt = [&](const KoDbHandle& handle) {
                KoDbObjectId id;
                EXPECT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk) << label;
                return id;
            };
            KoDbObjectPointer<KoDb3dSolid> readSolid(openedAt(solid), KoDb::kForRead);
            KoDbObjectPointer<KoDbRegion> readRegion(openedAt(region), KoDb::kForRead);
            KoDbObjectPointer<KoDbBody> readBody(openedAt(body), KoDb::kForRead);
            // All three statuses are asserted before the first dereference, since a pointer that
            // failed to open has no entity behind it.
            ASSERT_EQ(readSolid.status(), Tarn::eOk) << label;
            ASSERT_EQ(readRegion.status(), Tarn::eOk) << label;
            ASSERT_EQ(readBody.status(), Tarn::eOk) << label;
            // isNull answers whether the entity has a body. Opening with eOk and still being null
            // is the point here: the entity came back, and it came back empty.
            EXPECT_TRUE(readSolid->isNull()) << label;
            EXPECT_TRUE(readRegion->isNull()) << label;
            EXPECT_TRUE(readBody->isNull()) << label;
        }
    }
}

// A copy, a clone and a wblock each hold a body of their own: changing the source changes none of them.
TEST_F(Solid3d, CopiesCloneAndWblockHoldBodiesOfTheirOwn)
{
    KoDbDatabase drawing;
    auto* source = new KoDb3dSolid;
    ASSERT_EQ(source->createSphere(1), Tarn::eOk);
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), source);
    // About 4.18879, that is 4/3 * pi. It lies far from the volume 1 that the source is given
    // later, so a copy that shared the source's body could not pass for an independent one.
    const double sphere = volumeAt(id);

    KoDb3dSolid copy;
    std::unique_ptr<KoDb3dSolid> clone;
    {
        // Copy and clone are both taken while the source is open for reading, and the block ends
        // that before the source is opened for writing further down.
        KoDbObjectPointer<KoDb3dSolid> opened(id, KoDb::kForRead);
        ASSERT_EQ(copy.copyFrom(opened.object()), Tarn::eOk);
        clone.reset(KoDb3dSolid::cast(opened->clone()));
    }
    ASSERT_TRUE(clone);
    KoDbDatabase* written = nullptr;
    // wblock hands back a new database through its reference argument. The caller owns it, hence
    // the unique_ptr right after.
    ASSERT_EQ(drawing.wblock(written), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> wblock(written);
    {
        KoDbObjectPointer<KoDb3dSolid> opened(id, KoDb::kForWrite);
        // Making a primitive in a solid that already has a body replaces that body. It is done
        // after all three duplicates exist, so any body still shared with the source would now
        // show as volume 1 in one of them.
        ASSERT_EQ(opened->createBox(1, 1, 1), Tarn::eOk);
    }
    EXPECT_NEAR(volumeAt(id), 1.0, 1e-9);
    EXPECT_NEAR(volumeOf(copy), sphere, 1e-9);
    EXPECT_NEAR(volumeOf(*clone), sphere, 1e-9);
    // The id in the source drawing means nothing in the written one, so the entity is found by
    // listing the space; exactly one must be there.
    const std::vector<KoDbObjectId> ids = entityIds(wblock->currentSpaceId());
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NEAR(volumeAt(ids[0]), sphere, 1e-9);

    // A copy from an object of another class is refused and leaves the target as it was.
    KoDbLine line;
    // A line is an entity too but has no body to give. The copy still holds the sphere at this
    // point, which makes it visible if a refused copy were to empty its target first.
    EXPECT_EQ(copy.copyFrom(&line), Tarn::eWrongObjectType);
    EXPECT_NEAR(volumeOf(copy), sphere, 1e-9);
}

// A copy takes over the source's use of the modeler with its display cache and option bytes, also into a solid that
// had left the modeler. While the host's application answers yes to both of its mode queries the copy leaves the
// geometry behind, the target's own too; one yes is not enough.
TEST_F(Solid3d, ACopyTakesTheModelerFlagAndFollowsTheHostsModes)
{
    KoDb3dSolid source;
    ASSERT_EQ(source.createBox(1, 2, 3), Tarn::eOk);
    // The mode flag, the display cache and the option bytes are reached through the implementation
    // object. The cast is unchecked and relies on a solid's implementation being a
    // KoDbImpModelerGeometry.
    const auto* sourceGeometry = static_cast<const KoDbImpModelerGeometry*>(source.imp());
    ASSERT_TRUE(sourceGeometry->modelerEnabled());
    ASSERT_NE(sourceGeometry->displayCache(), nullptr);

    KoDb3dSolid target;
    // This pointer is taken once and read again after the copy, so the test also relies on
    // copyFrom filling the target's existing implementation object and not putting another in its
    // place.
    auto* targetGeometry = static_cast<KoDbImpModelerGeometry*>(target.imp());
    // The target starts in the opposite state to the source, so a flag that is on after the copy
    // can only have come from the copying.
    targetGeometry->leaveModelerMode();
    ASSERT_FALSE(targetGeometry->modelerEnabled());
    // The two option bytes travel with the copy.
    auto* sourceOptions = static_cast<KoDbImpModelerGeometry*>(source.imp());
    // One byte is switched off and the other on, so a copy that mixed the two up, or carried one
    // value into both, would fail one of the checks below.
    sourceOptions->setTransformsExtensionData(false);
    sourceOptions->setRegionDrawFlag(true);
    ASSERT_EQ(target.copyFrom(&source), Tarn::eOk);
    EXPECT_TRUE(targetGeometry->modelerEnabled());
    EXPECT_NE(targetGeometry->displayCache(), nullptr);
    // 1 * 2 * 3 = 6, the source's box; the target had no body before.
    EXPECT_NEAR(volumeOf(target), 6.0, 1e-9);
    EXPECT_FALSE(targetGeometry->transformsExtensionData());
    EXPECT_TRUE(targetGeometry->regionDrawFlag());
    sourceOptions->setTransformsExtensionData(true);
    sourceOptions->setRegionDrawFlag(false);

    // Stands in for the host's application and answers the two mode queries with plain fields,
    // which the loop below changes between copies.
    struct Modes : KoDbHostApplication
    {
        bool first = false;
        bool second = false;
        bool firstModeQuery() override { return first; }
        bool secondModeQuery() override { return second; }
    };
    // Hands out its own member, so the application object lives exactly as long as the host does.
    struct ModeHost : TestHost
    {
        Modes modes;
        KoDbHostApplication* applicationObject() override { return &modes; }
    };
    // Built after the plain copy above has been checked, so these two answers play no part in that
    // one.
    ModeHost host;
    // The third value of each row says whether the geometry is to be kept: it is false for the one
    // row where both queries say yes. The first row names std::tuple so that the element type can
    // be deduced; the other rows then take that type.
    for (const auto& [first, second, kept] :
         {std::tuple{true, false, true}, {false, true, true}, {true, true, false}}) {
        SCOPED_TRACE(testing::Message() << first << second);
        host.modes.first = first;
        host.modes.second = second;
        KoDb3dSolid copy;
        // The copy begins with a sphere of its own, about 4.19. When geometry is kept, a volume of
        // 6 proves that the sphere was replaced; when it is left behind, an empty result proves
        // that the sphere went too and was not merely left alone.
        ASSERT_EQ(copy.createSphere(1.0), Tarn::eOk);
        ASSERT_EQ(copy.copyFrom(&source), Tarn::eOk);
        EXPECT_EQ(!static_cast<const KoDbImpModelerGeometry*>(copy.imp())->isNull(), kept);
        if (kept) {
            EXPECT_NEAR(volumeOf(copy), 6.0, 1e-9);
        }
    }
}

// With DISPSILH on a cylinder draws its silhouettes in a viewport, unless the host's application holds them back
// with its first mode query.
TEST_F(Solid3d, TheHostsApplicationMayHoldSilhouettesBack)
{
    struct Modes : KoDbHostApplication
    {
        bool first = false;
        bool firstModeQuery() override { return first; }
    };
    // The same arrangement as in the copy test with one query alone; the object is declared
    // together with its type.
    struct ModeHost : TestHost
    {
        Modes modes;
        KoDbHostApplication* applicationObject() override { return &modes; }
    } host;
    KoDbDatabase drawing;
    ASSERT_EQ(drawing.setDispSilh(true), Tarn::eOk);
    // The solid joins the drawing while still empty and gets its body through the write pointer
    // that follows, so it already belongs to the drawing with DISPSILH on when it is drawn.
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->createFrustum(4, 1, 1, 1), Tarn::eOk);
    // A new cylinder stands along z. The quarter turn lays it along y, because seen straight down
    // its axis a cylinder shows its rims and no separate silhouette lines along its side.
    ASSERT_EQ(solid->transformBy(KoGeMatrix3d::rotation(std::numbers::pi / 2, KoGeVector3d::kXAxis)), Tarn::eOk);
    for (const bool held : {false, true}) {
        host.modes.first = held;
        // A new sink for each round, since lines collected in the first would make the second look
        // as if it had drawn something.
        ViewportSink sink;
        solid->viewportDraw(&sink);
        // Silhouettes may arrive as polylines or as polygons, so both lists must be empty to count
        // as held back. Comparing the result with held covers both directions: something drawn
        // when not held, nothing when held.
        EXPECT_EQ(sink.lines.polylines.empty() && sink.lines.polygons.empty(), held) << held;
    }
}

// Every modelling operation on a solid in a drawing is taken back by undo and done again by redo.
TEST_F(Solid3d, EveryOperationIsUndoneAndRedone)
{
    using Edit = std::function<Tarn::ErrorStatus(KoDb3dSolid&)>;
    // Fills out with the addresses of entries in store, not with ids of its own. The caller must
    // therefore keep store alive and unchanged until the modelling call has returned; assigning to
    // it or growing it would leave the pointers dangling.
    const auto facesOf = [](KoDb3dSolid& solid, std::initializer_list<int> which, KoArray<KoDbSubentId*>& out,
                            std::vector<KoDbSubentId>& store) {
        store = subentsOf(solid, KoDb::kSubentFace);
        for (int i : which)
            out.append(&store[static_cast<std::size_t>(i)]);
    };
    // The top face of the box: the one whose centre lies highest.
    const auto topFace = [](KoDb3dSolid& solid) {
        // The search starts below any real height. Exact equality of the lowest and highest z
        // picks out level faces: the sides of the box reach from -1 to 1 and drop out, which
        // leaves the faces at -1 and 1. If no face qualifies, the id comes back as it was built.
        KoDbSubentId top;
        double highest = -1e300;
        for (const KoDbSubentId& face : subentsOf(solid, KoDb::kSubentFace)) {
            KoDbExtents box;
            if (solid.getSubentPathGeomExtents(KoDbFullSubentPath(solid.objectId(), face), box) == Tarn::eOk &&
                box.minPoint().z > highest && box.minPoint().z == box.maxPoint().z) {
                highest = box.minPoint().z;
                top = face;
            }
        }
        return top;
    };
    // Each edit receives a box of side 2 and volume 8 that is already in a drawing and open for
    // writing, and must return the status of its own operation. Anything it borrows, such as a
    // tool solid or an array of ids, need only live until it returns.
    const std::pair<const char*, Edit> edits[] = {
        {"subtract",
         [](KoDb3dSolid& s) {
             // Height 4 lets the cylinder stand out of the box at both ends, so no end face
             // coincides with the box's. It removes pi * 0.25 * 2, about 1.57.
             KoDb3dSolid tool;
             EXPECT_EQ(tool.createFrustum(4, 0.5, 0.5, 0.5), Tarn::eOk);
             return s.booleanOper(KoDb::kBoolSubtract, &tool);
         }},
        {"unite",
         [](KoDb3dSolid& s) {
             KoDb3dSolid tool;
             EXPECT_EQ(tool.createSphere(1), Tarn::eOk);
             // The lift puts the ball's centre in the middle of the top face, so its upper half
             // sticks out and the union gains 2/3 * pi, about 2.09. Left at the origin the ball
             // would lie inside the box and the union would change nothing.
             KoGeMatrix3d up;
             up.setToTranslation(KoGeVector3d(0, 0, 1));
             EXPECT_EQ(tool.transformBy(up), Tarn::eOk);
             return s.booleanOper(KoDb::kBoolUnite, &tool);
         }},
        {"slice",
         [](KoDb3dSolid& s) {
             // With true the part that is cut off is given back as a new solid, which belongs to
             // the caller and is deleted here. The plane at z = 0.5 divides 8 into 2 and 6, so the
             // volume changes whichever part stays.
             KoDb3dSolid* other = nullptr;
             const Tarn::ErrorStatus status =
                 s.getSlice(KoGePlane(KoGePoint3d(0, 0, 0.5), KoGeVector3d(0, 0, 1)), true, other);
             EXPECT_NE(other, nullptr);
             delete other;
             return status;
         }},
        {"fillet",
         [](KoDb3dSolid& s) {
             std::vector<KoDbSubentId> edges = subentsOf(s, KoDb::kSubentEdge);
             // The array holds pointers into edges, so that vector has to live, unchanged, until
             // filletEdges returns.
             KoArray<KoDbSubentId*> ids;
             ids.append(&edges[0]);
             KoGeDoubleArray radius;
             // Each array has one entry because one edge is rounded. The zero array serves for
             // both setback arguments. The fillet takes away 0.25^2 * (1 - pi / 4) * 2, about
             // 0.027, small but far above the 1e-9 that the loop below counts as a change.
             KoGeDoubleArray none;
             radius.append(0.25);
             none.append(0.0);
             return s.filletEdges(ids, radius, none, none);
         }},
        {"chamfer",
         [](KoDb3dSolid& s) {
             std::vector<KoDbSubentId> edges = subentsOf(s, KoDb::kSubentEdge);
             KoArray<KoDbSubentId*> ids;
             ids.append(&edges[0]);
             // A chamfer also needs a base face that touches the edge. The loop looks for one
             // whose graphics markers include the edge's marker. If more than one matches, the
             // last stays, and as both distances are 0.25 the choice does not affect the shape.
             KoDbSubentId face;
             for (const KoDbSubentId& candidate : subentsOf(s, KoDb::kSubentFace)) {
                 KoArray<std::int64_t> markers;
                 EXPECT_EQ(s.getGsMarkersAtSubentPath(KoDbFullSubentPath(s.objectId(), candidate), markers), Tarn::eOk);
                 KoArray<std::int64_t> edgeMarker;
                 (void)s.getGsMarkersAtSubentPath(KoDbFullSubentPath(s.objectId(), edges[0]), edgeMarker);
                 if (markers.contains(edgeMarker[0]))
                     face = candidate;
             }
             return s.chamferEdges(ids, face, 0.25, 0.25);
         }},
        {"extrude a face",
         [&](KoDb3dSolid& s) {
             // A named variable and not a temporary, because the array keeps its address until the
             // call is over. Extruding the 2 by 2 face by 1 without taper adds 4, which gives 12.
             KoDbSubentId top = topFace(s);
             KoArray<KoDbSubentId*> ids;
             ids.append(&top);
             return s.extrudeFaces(ids, 1.0, 0.0);
         }},
        {"offset a face",
         [&](KoDb3dSolid& s) {
             KoDbSubentId top = topFace(s);
             KoArray<KoDbSubentId*> ids;
             ids.append(&top);
             // Half a unit outwards over an area of 4 adds 2 to the volume.
             return s.offsetFaces(ids, 0.5);
         }},
        {"move a face",
         [&](KoDb3dSolid& s) {
             KoDbSubentId top = topFace(s);
             KoArray<KoDbSubentId*> ids;
             ids.append(&top);
             KoGeMatrix3d up;
             up.setToTranslation(KoGeVector3d(0, 0, 0.5));
             // A lift of 0.5 gives the same volume of 10 as the offset before it, but it is
             // reached through a transformation, so another route of the modeler is undone and
             // redone.
             return s.transformFaces(ids, up);
         }},
        {"offset the body", [](KoDb3dSolid& s) { return s.offsetBody(0.25); }},
        {"shell",
         [&](KoDb3dSolid& s) {
             KoDbSubentId top = topFace(s);
             KoArray<KoDbSubentId*> ids;
             ids.append(&top);
             return s.shellBody(ids, -0.1);
         }},
        {"taper",
         [&](KoDb3dSolid& s) {
             // Declared here and not inside facesOf, since ids will point into it while taperFaces
             // works.
             std::vector<KoDbSubentId> store;
             KoArray<KoDbSubentId*> ids;
             facesOf(s, {0}, ids, store);
             return s.taperFaces(ids, KoGePoint3d(0, 0, -1), KoGeVector3d(0, 0, 1), 0.1);
         }},
        {"imprint",
         [](KoDb3dSolid& s) {
             // The line lies in the plane of the top face and runs past it on both sides, so it
             // cuts the face from edge to edge. An imprint moves no material and the volume stays
             // 8; that is why this edit compares the topology itself.
             KoDbLine across(KoGePoint3d(-2, 0, 1), KoGePoint3d(2, 0, 1));
             const std::string before = topologyOf(s);
             const Tarn::ErrorStatus status = s.imprintEntity(&across);
             EXPECT_NE(topologyOf(s), before);
             return status;
         }},
    };
    // A new drawing for each edit keeps the undo record down to that one edit.
    for (const auto& [name, edit] : edits) {
        KoDbDatabase drawing;
        auto* made = new KoDb3dSolid;
        ASSERT_EQ(made->createBox(2, 2, 2), Tarn::eOk);
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), made);
        const double before = volumeAt(id);
        std::string topologyBefore;
        std::string topologyAfter;
        // Opens a new command after the box is in place, so undoing one command takes back the
        // edit alone and leaves the box to be measured.
        startCommand(drawing);
        {
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            // The topology is read inside the block, through the pointer that is open for writing;
            // volumeAt goes by the id and is asked once the block has closed the solid.
            topologyBefore = topologyOf(*solid);
            ASSERT_EQ(edit(*solid.object()), Tarn::eOk) << name;
            topologyAfter = topologyOf(*solid);
        }
        const double after = volumeAt(id);
        // Guards the rest of the test: an operation that answered eOk and did nothing would pass
        // undo and redo without any effort. Either measure may show the change, since an imprint
        // alters the topology but not the volume.
        EXPECT_TRUE(std::abs(after - before) > 1e-9 || topologyAfter != topologyBefore) << name;
        ASSERT_EQ(controller(drawing).undoCommand(1), Tarn::eOk) << name;
        EXPECT_NEAR(volumeAt(id), before, 1e-9) << name;
        ASSERT_EQ(controller(drawing).redo(), Tarn::eOk) << name;
        // Redo is held against the volume measured after the edit and not against a formula, so
        // the same check fits every edit in the table.
        EXPECT_NEAR(volumeAt(id), after, 1e-9) << name;
    }
}

// A face move listens to the mouse while the host says the user drags interactively: a break then stops it and the
// body stays as it was; without the host's word the same break changes nothing and the face moves.
TEST_F(Solid3d, AFaceMoveListensForABreakWhileTheHostSaysADragRuns)
{
    // Answers the host's question about a running drag with a field that the loop switches.
    struct Dragging : TarnInternalServices
    {
        bool isInteractiveDrag() override { return dragging; }
        bool dragging = false;
    } services;
    // The host is given the address of an object on this test's stack, so it must be cleared again
    // before the test ends; the last two lines do that and also withdraw the break.
    mHost.setInternalServices(&services);
    // Requested once, ahead of both rounds, so the break is the same in each and the drag flag is
    // the only difference between them.
    mHost.requestBreak();
    for (const bool dragging : {true, false}) {
        SCOPED_TRACE(dragging);
        services.dragging = dragging;
        KoDbDatabase drawing;
        auto* made = new KoDb3dSolid;
        ASSERT_EQ(made->createBox(2, 2, 2), Tarn::eOk);
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), made);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid.status(), Tarn::eOk);
        // Collects the level faces above z = 0.5. In a box reaching from -1 to 1 that is the top
        // alone, which the length check confirms before anything is moved.
        KoArray<KoDbFullSubentPath> paths;
        for (const KoDbSubentId& face : subentsOf(*solid, KoDb::kSubentFace)) {
            KoDbExtents box;
            if (solid->getSubentPathGeomExtents(KoDbFullSubentPath(id, face), box) == Tarn::eOk &&
                box.minPoint().z > 0.5 && box.minPoint().z == box.maxPoint().z)
                paths.append(KoDbFullSubentPath(id, face));
        }
        ASSERT_EQ(paths.length(), 1);
        EXPECT_EQ(solid->transformSubentPathsBy(paths, KoGeMatrix3d::translation(KoGeVector3d(0, 0, 0.5))),
                  dragging ? Tarn::eUserBreak : Tarn::eOk);
        // Stopped, the box keeps 2 * 2 * 2 = 8; moved, its top rises by 0.5 and it has 2 * 2 * 2.5
        // = 10.
        EXPECT_NEAR(volumeOf(*solid), dragging ? 8.0 : 10.0, 1e-9);
    }
    mHost.requestBreak(false);
    mHost.setInternalServices(nullptr);
}

// Faces move by their paths and the neighbours follow; a move the modeler refuses keeps the body and the history's
// recording. A fillet's face can be taken out, and the faces beside it grow back over the gap.
TEST_F(Solid3d, SubentityPathsMoveAndGoOnlyWhenTheModelerTakesThem)
{
    KoDbDatabase drawing;
    auto* made = new KoDb3dSolid;
    // Recording is switched on before the box is made, so that the box itself is part of the
    // history; the later checks look at when the flag falls.
    ASSERT_EQ(made->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(made->createBox(2, 2, 2), Tarn::eOk);
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), made);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid.status(), Tarn::eOk);
    // Finds the top as the highest level face. The same path is used for all the moves that
    // follow, up to the fillet.
    KoDbSubentId top;
    double highest = -1e300;
    for (const KoDbSubentId& face : subentsOf(*solid, KoDb::kSubentFace)) {
        KoDbExtents box;
        if (solid->getSubentPathGeomExtents(KoDbFullSubentPath(id, face), box) == Tarn::eOk &&
            box.minPoint().z > highest && box.minPoint().z == box.maxPoint().z) {
            highest = box.minPoint().z;
            top = face;
        }
    }
    KoArray<KoDbFullSubentPath> paths;
    paths.append(KoDbFullSubentPath(id, top));
    // A good path followed by one that names no face. The whole call is refused, not just the bad
    // entry; the volume of 8 checked after the next move shows that the top did not move by the 1
    // asked for here.
    KoArray<KoDbFullSubentPath> mixed = paths;
    mixed.append(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentOfClass, 1)));
    EXPECT_EQ(solid->transformSubentPathsBy(mixed, KoGeMatrix3d::translation(KoGeVector3d(0, 0, 1))),
              Tarn::eInvalidInput);
    // An identity matrix is accepted and changes nothing: the volume stays 8, and the recording,
    // checked further down, stays on.
    EXPECT_EQ(solid->transformSubentPathsBy(paths, KoGeMatrix3d()), Tarn::eOk);
    EXPECT_NEAR(volumeOf(*solid), 8.0, 1e-9);

    // A box has six faces, so number 999 names none. This gives another status than a path of the
    // wrong kind: the type is right, the object is missing.
    KoArray<KoDbFullSubentPath> missing;
    missing.append(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentFace, 999)));
    EXPECT_EQ(solid->transformSubentPathsBy(missing, KoGeMatrix3d::translation(KoGeVector3d(0, 0, 1))),
              Tarn::eNullObjectPointer);
    // The refused move must leave the same topology and not just the same volume, since a body
    // could be partly rebuilt and still measure 8. The top at z = 1 would go to -4, below the
    // bottom at -1.
    const std::string before = topologyOf(*solid);
    // Down through the bottom the box would turn inside out.
    EXPECT_NE(solid->transformSubentPathsBy(paths, KoGeMatrix3d::translation(KoGeVector3d(0, 0, -5))), Tarn::eOk);
    EXPECT_EQ(topologyOf(*solid), before);
    EXPECT_NEAR(volumeOf(*solid), 8.0, 1e-9);
    // Neither the refused moves nor the identity move have ended the recording. The move by 0.5
    // that follows succeeds and does end it, so the flag falls together with an actual change of
    // the body.
    EXPECT_TRUE(solid->recordHistory());
    ASSERT_EQ(solid->transformSubentPathsBy(paths, KoGeMatrix3d::translation(KoGeVector3d(0, 0, 0.5))), Tarn::eOk);
    EXPECT_NEAR(volumeOf(*solid), 10.0, 1e-9);
    EXPECT_FALSE(solid->recordHistory());

    std::vector<KoDbSubentId> edges = subentsOf(*solid, KoDb::kSubentEdge);
    KoArray<KoDbSubentId*> rounded;
    // Which edge comes first does not matter: each edge of this box lies between two flat faces,
    // so rounding it takes volume away and adds one curved face.
    rounded.append(&edges[0]);
    KoGeDoubleArray radius, setback;
    radius.append(0.25);
    setback.append(0.0);
    ASSERT_EQ(solid->filletEdges(rounded, radius, setback, setback), Tarn::eOk);
    const double filleted = volumeOf(*solid);
    ASSERT_LT(filleted, 10.0);
    // The fillet's face is the one curved face: flat in no direction.
    KoArray<KoDbFullSubentPath> fillet;
    for (const KoDbSubentId& face : subentsOf(*solid, KoDb::kSubentFace)) {
        KoDbExtents box;
        ASSERT_EQ(solid->getSubentPathGeomExtents(KoDbFullSubentPath(id, face), box), Tarn::eOk);
        // The flat faces lie square to an axis, so one side of their box is zero. The fillet's box
        // measures 0.25 by 0.25 by the length of the edge, well over 1e-6 each way.
        const KoGeVector3d size = box.maxPoint() - box.minPoint();
        if (size.x > 1e-6 && size.y > 1e-6 && size.z > 1e-6)
            fillet.append(KoDbFullSubentPath(id, face));
    }
    ASSERT_EQ(fillet.length(), 1);
    ASSERT_EQ(solid->deleteSubentPaths(fillet), Tarn::eOk);
    // The sharp edge is back: 2 * 2 * 2.5 = 10 again, and six faces in place of seven.
    EXPECT_NEAR(volumeOf(*solid), 10.0, 1e-9);
    EXPECT_EQ(subentsOf(*solid, KoDb::kSubentFace).size(), 6u);
    // An empty list is refused as invalid input and does not count as a deletion with nothing to
    // do.
    EXPECT_EQ(solid->deleteSubentPaths(KoArray<KoDbFullSubentPath>()), Tarn::eInvalidInput);
}

// A face keeps its own colour through a fillet that trims it, and no other face takes it.
TEST_F(Solid3d, AFaceKeepsItsColourThroughAFillet)
{
    KoDb3dSolid box;
    ASSERT_EQ(box.createBox(2, 2, 2), Tarn::eOk);
    // Like the top search in the tests above, but for a solid in no drawing: the path is built on
    // a null object id and the face number alone identifies the part.
    const auto highestFace = [](const KoDb3dSolid& solid) {
        KoDbSubentId top;
        double highest = -1e300;
        for (const KoDbSubentId& face : subentsOf(solid, KoDb::kSubentFace)) {
            KoDbExtents extents;
            if (solid.getSubentPathGeomExtents(KoDbFullSubentPath(KoDbObjectId::kNull, face), extents) == Tarn::eOk &&
                extents.minPoint().z > highest && extents.minPoint().z == extents.maxPoint().z) {
                highest = extents.minPoint().z;
                top = face;
            }
        }
        return top;
    };
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(box.setSubentColor(highestFace(box), red), Tarn::eOk);
    // An edge of the top face: one whose box lies at the top.
    KoDbSubentId topEdge;
    // The lower end of an edge's box must lie above 0.5. That drops the upright edges, which reach
    // down to -1, and those of the bottom. Of the four that remain the last one found is kept; any
    // of them borders the coloured face and so trims it.
    for (const KoDbSubentId& edge : subentsOf(box, KoDb::kSubentEdge)) {
        KoDbExtents extents;
        if (box.getSubentPathGeomExtents(KoDbFullSubentPath(KoDbObjectId::kNull, edge), extents) == Tarn::eOk &&
            extents.minPoint().z > 0.5)
            topEdge = edge;
    }
    KoArray<KoDbSubentId*> rounded;
    rounded.append(&topEdge);
    KoGeDoubleArray radius, setback;
    radius.append(0.25);
    setback.append(0.0);
    ASSERT_EQ(box.filletEdges(rounded, radius, setback, setback), Tarn::eOk);
    // Looked up again after the fillet, since the id from before may now name another face. What
    // identifies the top is its height, which the fillet does not change.
    const KoDbSubentId top = highestFace(box);
    // Two checks work together: the comparison inside the loop catches a colour that moved to
    // another face, and the count catches one that was lost, in which case the comparison would
    // not run at all.
    int redFaces = 0;
    for (const KoDbSubentId& face : subentsOf(box, KoDb::kSubentFace)) {
        KoCmColor shown;
        if (box.getSubentColor(face, shown) == Tarn::eOk && shown.colorIndex() == 1) {
            ++redFaces;
            EXPECT_EQ(face, top);
        }
    }
    EXPECT_EQ(redFaces, 1);
}

// The flat face whose box lies highest (or lowest).
KoDbSubentId levelFace(const KoDb3dSolid& solid, bool highest)
{
    // If the solid has no level face, this comes back as it was built, so callers must pass a body
    // that has one.
    KoDbSubentId found;
    double best = highest ? -1e300 : 1e300;
    for (const KoDbSubentId& face : subentsOf(solid, KoDb::kSubentFace)) {
        KoDbExtents extents;
        // Only a face lying level has the same z at both corners of its box; upright, tilted and
        // curved faces are passed over, as is a face whose extents cannot be found. The path has a
        // null object id, so the solid need not be in a drawing.
        if (solid.getSubentPathGeomExtents(KoDbFullSubentPath(KoDbObjectId::kNull, face), extents) != Tarn::eOk ||
            extents.minPoint().z != extents.maxPoint().z)
            continue;
        const double z = extents.minPoint().z;
        // The comparison is strict, so of several faces at the same height the first one listed is
        // kept.
        if (highest ? z > best : z < best) {
            best = z;
            found = face;
        }
    }
    return found;
}

// Goes by the colour a face shows, which need not be one of its own: in the blend test six faces
// are found under index 1 because the solid as a whole has it. A face for which the solid reports
// no colour is left out.
std::vector<KoDbSubentId> facesOfColour(const KoDb3dSolid& solid, std::uint16_t index)
{
    std::vector<KoDbSubentId> faces;
    for (const KoDbSubentId& face : subentsOf(solid, KoDb::kSubentFace)) {
        KoCmColor shown;
        if (solid.getSubentColor(face, shown) == Tarn::eOk && shown.colorIndex() == index)
            faces.push_back(face);
    }
    return faces;
}

// The status is dropped, so an index that setColorIndex refuses would go unnoticed here; the
// callers pass 1 and 3.
KoCmColor colourOfIndex(std::uint16_t index)
{
    KoCmColor colour;
    (void)colour.setColorIndex(index);
    return colour;
}

// Every operation that gives a solid a new shape leaves a coloured face its colour, and gives it to no other face,
// however the operation renumbers the faces.
TEST_F(Solid3d, AColouredFaceKeepsItsColourThroughEveryModellingOperation)
{
    // Shared by the three operations on the bottom face. bottomOf writes the id here and returns
    // an array that points at it, so the variable has to live outside the lambda; inside, it would
    // be gone before the operation read the array.
    KoDbSubentId bottom;
    const auto bottomOf = [&bottom](const KoDb3dSolid& s) {
        bottom = levelFace(s, false);
        KoArray<KoDbSubentId*> ids;
        ids.append(&bottom);
        return ids;
    };
    // The line runs over the middle of the coloured top, from x = -2 to 2 at z = 1, and so divides
    // that very face in two.
    const auto imprintAcrossTheTop = [](KoDb3dSolid& s) {
        KoDbLine across(KoGePoint3d(-2, 0, 1), KoGePoint3d(2, 0, 1));
        return s.imprintEntity(&across);
    };
    // The operations cut the top, split it, or work on the bottom or a side, but none moves it
    // from z = 1. The checks below depend on that, so an operation added here must leave the top
    // at its height.
    const std::pair<const char*, std::function<Tarn::ErrorStatus(KoDb3dSolid&)>> operations[] = {
        {"subtraction of a cylinder through it",
         [](KoDb3dSolid& s) {
             // Radius 0.3 keeps the hole inside the top face, which gets an opening but remains
             // one face.
             KoDb3dSolid cylinder;
             if (const Tarn::ErrorStatus status = cylinder.createFrustum(4, 0.3, 0.3, 0.3); status != Tarn::eOk)
                 return status;
             return s.booleanOper(KoDb::kBoolSubtract, &cylinder);
         }},
        {"union with a box on its side",
         [](KoDb3dSolid& s) {
             // Moved by 1.25, the unit box spans x from 0.75 to 1.75 and overlaps the side of the
             // large one. It reaches up to z = 0.5 only, so the top face is not touched while the
             // faces around it are rebuilt.
             KoDb3dSolid side;
             if (const Tarn::ErrorStatus status = side.createBox(1, 1, 1); status != Tarn::eOk)
                 return status;
             (void)side.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1.25, 0, 0)));
             return s.booleanOper(KoDb::kBoolUnite, &side);
         }},
        {"slice",
         [](KoDb3dSolid& s) {
             // With false the other part is not asked for. The cut at x = 0.5 trims the top face
             // to a strip, and that strip must still have the colour.
             KoDb3dSolid* other = nullptr;
             return s.getSlice(KoGePlane(KoGePoint3d(0.5, 0, 0), KoGeVector3d(1, 0, 0)), false, other);
         }},
        {"extrusion of the bottom face", [&](KoDb3dSolid& s) { return s.extrudeFaces(bottomOf(s), 1, 0); }},
        {"offset of the bottom face", [&](KoDb3dSolid& s) { return s.offsetFaces(bottomOf(s), 0.5); }},
        {"shell open at the bottom", [&](KoDb3dSolid& s) { return s.shellBody(bottomOf(s), 0.2); }},
        {"imprint across the top", imprintAcrossTheTop},
        {"imprint and clean",
         [&](KoDb3dSolid& s) {
             // The imprint first makes two coloured halves and cleaning joins them again, so this
             // row ends with one coloured face where the plain imprint ends with two.
             if (const Tarn::ErrorStatus status = imprintAcrossTheTop(s); status != Tarn::eOk)
                 return status;
             return s.cleanBody();
         }},
    };
    for (const auto& [name, operate] : operations) {
        KoDb3dSolid box;
        ASSERT_EQ(box.createBox(2, 2, 2), Tarn::eOk);
        // The colour goes on before the operation, and the solid is in no drawing, so the faces'
        // colours have to be carried by the body itself.
        ASSERT_EQ(box.setSubentColor(levelFace(box, true), colourOfIndex(1)), Tarn::eOk);
        ASSERT_EQ(operate(box), Tarn::eOk) << name;
        // The imprint splits the top face in two; each half keeps the colour.
        const std::vector<KoDbSubentId> red = facesOfColour(box, 1);
        // The name is turned into a string so that the text is compared and not the addresses of
        // two literals.
        ASSERT_EQ(red.size(), std::string(name) == "imprint across the top" ? 2u : 1u) << name;
        for (const KoDbSubentId& face : red) {
            KoDbExtents extents;
            ASSERT_EQ(box.getSubentPathGeomExtents(KoDbFullSubentPath(KoDbObjectId::kNull, face), extents), Tarn::eOk);
            // Height and colour together identify the original face. Exact equality with 1 is
            // asked for because the operations leave this face in its plane.
            EXPECT_EQ(extents.minPoint().z, 1.0) << name;
            EXPECT_EQ(extents.maxPoint().z, 1.0) << name;
        }
    }
}

// The faces of the solid taken into a union keep their own colours, and each lump that a separation gives keeps
// those of its own faces.
TEST_F(Solid3d, FacesKeepTheirColoursThroughAUnionAndASeparation)
{
    // The first box covers z from -1 to 1. The second is 4 high and raised by 2, so it covers z
    // from 0 to 4, and with x from 4 to 6 it stays clear of the first. In the union the highest
    // level face therefore comes from the second and the lowest from the first, and levelFace can
    // tell them apart.
    KoDb3dSolid near;
    KoDb3dSolid far;
    ASSERT_EQ(near.createBox(2, 2, 2), Tarn::eOk);
    ASSERT_EQ(far.createBox(2, 2, 4), Tarn::eOk);
    ASSERT_EQ(far.transformBy(KoGeMatrix3d::translation(KoGeVector3d(5, 0, 2))), Tarn::eOk);
    ASSERT_EQ(far.setSubentColor(levelFace(far, true), colourOfIndex(3)), Tarn::eOk);
    ASSERT_EQ(near.setSubentColor(levelFace(near, false), colourOfIndex(1)), Tarn::eOk);
    // The boxes do not touch, so the union is one solid of two lumps, and no face is trimmed or
    // merged. A colour found on a wrong face could only come from the bookkeeping.
    ASSERT_EQ(near.booleanOper(KoDb::kBoolUnite, &far), Tarn::eOk);
    ASSERT_EQ(facesOfColour(near, 3).size(), 1u);
    EXPECT_EQ(facesOfColour(near, 3)[0], levelFace(near, true));
    ASSERT_EQ(facesOfColour(near, 1).size(), 1u);
    EXPECT_EQ(facesOfColour(near, 1)[0], levelFace(near, false));

    KoArray<KoDb3dSolid*> lumps;
    // One lump stays in the solid and the other comes back as a new one that the caller owns.
    ASSERT_EQ(near.separateBody(lumps), Tarn::eOk);
    ASSERT_EQ(lumps.length(), 1);
    std::unique_ptr<KoDb3dSolid> other(lumps[0]);
    // Which lump stays behind is not taken for granted. The volumes settle it: 2 * 2 * 4 = 16 for
    // the tall box against 8 for the other.
    KoDb3dSolid* tall = volumeOf(near) > volumeOf(*other) ? &near : other.get();
    KoDb3dSolid* small = tall == &near ? other.get() : &near;
    ASSERT_EQ(facesOfColour(*tall, 3).size(), 1u);
    EXPECT_EQ(facesOfColour(*tall, 3)[0], levelFace(*tall, true));
    // Each lump must also be free of the other's colour, or colours copied to both sides would go
    // unnoticed.
    EXPECT_TRUE(facesOfColour(*tall, 1).empty());
    ASSERT_EQ(facesOfColour(*small, 1).size(), 1u);
    EXPECT_EQ(facesOfColour(*small, 1)[0], levelFace(*small, false));
    EXPECT_TRUE(facesOfColour(*small, 3).empty());
}

// Without a history a fillet's or chamfer's new face shows the drawing's current colour, and the faces it trims
// keep the solid's.
TEST_F(Solid3d, ABlendsNewFaceShowsTheCurrentColourAndTheOthersTheSolids)
{
    // The edge is passed by reference because the arrays keep its address; it belongs to the loop
    // below and outlives the call.
    const std::pair<const char*, std::function<Tarn::ErrorStatus(KoDb3dSolid&, KoDbSubentId&)>> blends[] = {
        {"fillet",
         [](KoDb3dSolid& s, KoDbSubentId& edge) {
             KoArray<KoDbSubentId*> edges;
             edges.append(&edge);
             KoGeDoubleArray radius, setback;
             radius.append(0.25);
             setback.append(0.0);
             return s.filletEdges(edges, radius, setback, setback);
         }},
        {"chamfer",
         [](KoDb3dSolid& s, KoDbSubentId& edge) {
             KoArray<KoDbSubentId*> edges;
             edges.append(&edge);
             // The edge handed in borders the top face, so the top can be the base of the chamfer.
             // It is looked up at the moment of the call.
             return s.chamferEdges(edges, levelFace(s, true), 0.25, 0.25);
         }},
    };
    for (const auto& [name, blend] : blends) {
        KoDbDatabase drawing;
        auto* made = new KoDb3dSolid;
        ASSERT_EQ(made->createBox(2, 2, 2), Tarn::eOk);
        ASSERT_EQ(made->setColorIndex(1), Tarn::eOk);
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), made);
        // The current colour is set after the box has been made and coloured, and it differs from
        // the solid's 1, so index 3 on a face can only mean one that the blend created.
        ASSERT_EQ(drawing.setCecolor(colourOfIndex(3)), Tarn::eOk);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(false), Tarn::eOk);
        // An edge of the top face.
        KoDbSubentId edge;
        // Keeps the last edge whose whole box lies above z = 0.5, which is one of the four around
        // the top.
        for (const KoDbSubentId& each : subentsOf(*solid, KoDb::kSubentEdge)) {
            KoDbExtents extents;
            if (solid->getSubentPathGeomExtents(KoDbFullSubentPath(id, each), extents) == Tarn::eOk &&
                extents.minPoint().z > 0.5)
                edge = each;
        }
        ASSERT_EQ(blend(*solid, edge), Tarn::eOk) << name;
        const std::vector<KoDbSubentId> faces = subentsOf(*solid, KoDb::kSubentFace);
        // The six faces of the box and the one that the blend adds. The two counts that follow
        // divide the seven into one of the current colour and six that show the solid's.
        ASSERT_EQ(faces.size(), 7u) << name;
        EXPECT_EQ(facesOfColour(*solid, 3).size(), 1u) << name;
        EXPECT_EQ(facesOfColour(*solid, 1).size(), 6u) << name;
        EXPECT_EQ(solid->colorIndex(), 1) << name;
        // The new face is the one tilted or curved face: its box is flat in no direction.
        for (const KoDbSubentId& face : facesOfColour(*solid, 3)) {
            // The new face spans 0.25 by 0.25 by 2, whereas a face of the box has one side of
            // zero. This makes sure that the colour sits on the blend and not on a trimmed
            // neighbour.
            KoDbExtents box;
            ASSERT_EQ(solid->getSubentPathGeomExtents(KoDbFullSubentPath(id, face), box), Tarn::eOk);
            const KoGeVector3d size = box.maxPoint() - box.minPoint();
            EXPECT_TRUE(size.x > 1e-6 && size.y > 1e-6 && size.z > 1e-6) << name;
        }
    }
}

// A face of a solid that records no history takes a material of its drawing, and a null material takes it away
// again, as it does where a history records the change; an edge takes none, nor does an id that is not a material.
TEST_F(Solid3d, AFacesMaterialIsGivenAndTakenAway)
{
    KoDbDatabase drawing;
    KoDbObjectId steel;
    {
        // Dictionary and material are plain open pointers, so both are closed by hand inside this
        // block, before the solid refers to the material by its id.
        KoDbDictionary* materials = nullptr;
        ASSERT_EQ(drawing.getMaterialDictionary(materials, KoDb::kForWrite), Tarn::eOk);
        auto* material = new KoDbMaterial;
        EXPECT_EQ(material->setName(u"Steel"), Tarn::eOk);
        // Puts the material into the dictionary and fills in steel, the id that the rest of the
        // test works with.
        EXPECT_EQ(materials->setAt(u"Steel", material, steel), Tarn::eOk);
        (void)material->close();
        (void)materials->close();
    }
    auto* made = new KoDb3dSolid;
    ASSERT_EQ(made->createBox(2, 2, 2), Tarn::eOk);
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), made);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    // States the condition the test depends on: a new solid does not record a history, so the
    // material is set on the face itself.
    ASSERT_FALSE(solid->recordHistory());
    const KoDbSubentId top = levelFace(*solid, true);
    ASSERT_EQ(solid->setSubentMaterial(top, steel), Tarn::eOk);
    KoDbObjectId on;
    ASSERT_EQ(solid->getSubentMaterial(top, on), Tarn::eOk);
    EXPECT_EQ(on, steel);
    ASSERT_EQ(solid->setSubentMaterial(top, KoDbObjectId::kNull), Tarn::eOk);
    // Taking the material away may leave a getter that fails or one that gives some other id; the
    // check allows both and rules out only that steel is still there.
    EXPECT_FALSE(solid->getSubentMaterial(top, on) == Tarn::eOk && on == steel);
    EXPECT_EQ(solid->setSubentMaterial(subentsOf(*solid, KoDb::kSubentEdge).front(), steel), Tarn::eInvalidInput);
    // The id of the drawing's current space is valid but names no material, so the kind of object
    // is checked and not just whether the id is null.
    EXPECT_NE(solid->setSubentMaterial(top, drawing.currentSpaceId()), Tarn::eOk);
    EXPECT_FALSE(solid->getSubentMaterial(top, on) == Tarn::eOk && on == steel);
}

// A face takes a material mapper and gives it back, with a history as a node of it and without one on the face;
// only faces take one.
TEST_F(Solid3d, AFaceKeepsTheMaterialMapperItWasGiven)
{
    // Projection and transform are both set, so comparing the mappers afterwards covers the two of
    // them.
    KoGiMapper cylindrical;
    cylindrical.setProjection(3);
    cylindrical.setTransform(KoGeMatrix3d::translation(KoGeVector3d(1, 2, 3)));

    KoDb3dSolid loose;
    ASSERT_EQ(loose.createBox(2, 2, 2), Tarn::eOk);
    const KoDbSubentId top = levelFace(loose, true);
    KoGiMapper read;
    // A face without a mapper answers with an error. This is asked first, so that the success
    // after setting can be put down to the setting.
    EXPECT_NE(loose.getSubentMaterialMapper(top, read), Tarn::eOk);
    ASSERT_EQ(loose.setSubentMaterialMapper(top, cylindrical), Tarn::eOk);
    ASSERT_EQ(loose.getSubentMaterialMapper(top, read), Tarn::eOk);
    EXPECT_TRUE(read == cylindrical);
    // The bottom must still have none: the mapper belongs to the one face and does not spread over
    // the solid.
    EXPECT_NE(loose.getSubentMaterialMapper(levelFace(loose, false), read), Tarn::eOk);
    const KoDbSubentId edge = subentsOf(loose, KoDb::kSubentEdge).front();
    EXPECT_EQ(loose.setSubentMaterialMapper(edge, cylindrical), Tarn::eInvalidInput);
    EXPECT_EQ(loose.getSubentMaterialMapper(edge, read), Tarn::eInvalidInput);

    KoDbDatabase drawing;
    auto* made = new KoDb3dSolid;
    ASSERT_EQ(made->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(made->createBox(2, 2, 2), Tarn::eOk);
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), made);
    KoDbObjectPointer<KoDb3dSolid> recorded(id, KoDb::kForWrite);
    ASSERT_EQ(recorded->setSubentMaterialMapper(levelFace(*recorded, true), cylindrical), Tarn::eOk);
    // Setting a mapper leaves the recording on, unlike a face move made directly on the body,
    // which ends it.
    EXPECT_TRUE(recorded->recordHistory());
    // The top is looked up anew for each call, so the test does not depend on the face keeping its
    // number once the mapper is recorded.
    ASSERT_EQ(recorded->getSubentMaterialMapper(levelFace(*recorded, true), read), Tarn::eOk);
    EXPECT_TRUE(read == cylindrical);
    EXPECT_NE(recorded->getSubentMaterialMapper(levelFace(*recorded, false), read), Tarn::eOk);
}

// Cleaning merges the faces that an imprint split; an empty solid has nothing to clean.
TEST_F(Solid3d, CleaningMergesTheFacesAnImprintSplit)
{
    KoDb3dSolid empty;
    // Nothing to clean counts as success, and the call must not put a body into an empty solid.
    EXPECT_EQ(empty.cleanBody(), Tarn::eOk);
    EXPECT_TRUE(empty.isNull());
    KoDb3dSolid box;
    ASSERT_EQ(box.createBox(2, 2, 2), Tarn::eOk);
    KoDbLine across(KoGePoint3d(-2, 0, 1), KoGePoint3d(2, 0, 1));
    ASSERT_EQ(box.imprintEntity(&across), Tarn::eOk);
    // Six faces and one more, because the line splits the top in two. Without this check a failed
    // imprint would make the cleaning look successful.
    ASSERT_EQ(subentsOf(box, KoDb::kSubentFace).size(), 7u);
    ASSERT_EQ(box.cleanBody(), Tarn::eOk);
    EXPECT_EQ(subentsOf(box, KoDb::kSubentFace).size(), 6u);
    // A box has 12 edges. The imprint adds one and splits the two it ends on, which makes 15, so
    // 12 shows that the split edges were joined again as well as the faces.
    EXPECT_EQ(subentsOf(box, KoDb::kSubentEdge).size(), 12u);
    double volume = 0;
    KoGePoint3d centroid;
    // Filled through plain pointers, three values each, so the arrays must have this size although
    // the volume alone is checked.
    double moments[3], products[3], principal[3], radii[3];
    KoGeVector3d axes[3];
    KoDbExtents extents;
    ASSERT_EQ(box.getMassProp(volume, centroid, moments, products, principal, axes, radii, extents), Tarn::eOk);
    EXPECT_NEAR(volume, 8.0, 1e-9);
}

// A refused boolean leaves both solids whole; a done one leaves the other solid empty.
TEST_F(Solid3d, ABooleanTakesTheOtherSolidOnlyWhenItSucceeds)
{
    KoDb3dSolid box;
    ASSERT_EQ(box.createBox(2, 2, 2), Tarn::eOk);
    // Radius 0.9 fits inside the box, whose faces lie 1 from the centre, so the intersection is
    // the whole ball and its volume is known exactly: 4/3 * pi * 0.729, about 3.054.
    KoDb3dSolid ball;
    ASSERT_EQ(ball.createSphere(0.9), Tarn::eOk);
    // The cast forces in an operation number that stands for no boolean used here, which makes the
    // call fail although both solids are sound.
    EXPECT_EQ(box.booleanOper(static_cast<KoDb::BoolOperType>(7), &ball), Tarn::eGeneralModelingFailure);
    EXPECT_NEAR(volumeOf(box), 8.0, 1e-9);
    const double ballVolume = 4.0 / 3 * kPi * 0.9 * 0.9 * 0.9;
    EXPECT_NEAR(volumeOf(ball), ballVolume, 1e-6);
    EXPECT_EQ(box.booleanOper(KoDb::kBoolIntersect, &ball), Tarn::eOk);
    EXPECT_NEAR(volumeOf(box), ballVolume, 1e-6);
    // The ball object still exists after the successful boolean but has no body left; after the
    // refused one above it still had its full volume.
    EXPECT_TRUE(ball.isNull());
    EXPECT_EQ(box.booleanOper(KoDb::kBoolUnite, nullptr), Tarn::eInvalidInput);
}

// Interference, sections and the split into lumps.
TEST_F(Solid3d, InterferenceSectionsAndLumps)
{
    KoDb3dSolid first;
    ASSERT_EQ(first.createBox(2, 2, 2), Tarn::eOk);
    KoDb3dSolid second;
    ASSERT_EQ(second.createBox(2, 2, 2), Tarn::eOk);
    KoGeMatrix3d shift;
    shift.setToTranslation(KoGeVector3d(1, 0, 0));
    ASSERT_EQ(second.transformBy(shift), Tarn::eOk);
    bool interfere = false;
    KoDb3dSolid* common = nullptr;
    ASSERT_EQ(first.checkInterference(&second, true, interfere, common), Tarn::eOk);
    ASSERT_TRUE(interfere);
    ASSERT_NE(common, nullptr);
    // The boxes cover x from -1 to 1 and from 0 to 2, so they share a slab of 1 * 2 * 2 = 4. The
    // common solid is new and belongs to the caller.
    EXPECT_NEAR(volumeOf(*common), 4.0, 1e-9);
    delete common;

    KoDb3dSolid far;
    ASSERT_EQ(far.createBox(1, 1, 1), Tarn::eOk);
    shift.setToTranslation(KoGeVector3d(10, 0, 0));
    ASSERT_EQ(far.transformBy(shift), Tarn::eOk);
    // common still has the address of the solid just deleted. Finding it null afterwards shows
    // that the call clears its output when there is nothing in common; otherwise a caller could go
    // on to use a stale pointer.
    ASSERT_EQ(first.checkInterference(&far, true, interfere, common), Tarn::eOk);
    EXPECT_FALSE(interfere);
    EXPECT_EQ(common, nullptr);

    KoDbRegion* section = nullptr;
    ASSERT_EQ(first.getSection(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d(0, 0, 1)), section), Tarn::eOk);
    ASSERT_NE(section, nullptr);
    double area = 0.0;
    EXPECT_EQ(section->getArea(area), Tarn::eOk);
    // The plane passes through the middle of the box and cuts a square of 2 by 2. The region's
    // normal follows that of the plane, so its z is 1 and not -1.
    EXPECT_NEAR(area, 4.0, 1e-9);
    KoGeVector3d normal;
    EXPECT_EQ(section->getNormal(normal), Tarn::eOk);
    EXPECT_NEAR(normal.z, 1.0, 1e-9);
    delete section;
    // The box ends at z = 1, so a plane at 5 misses it. That is no error: the status is eOk and
    // the region is null, which callers have to check for.
    ASSERT_EQ(first.getSection(KoGePlane(KoGePoint3d(0, 0, 5), KoGeVector3d(0, 0, 1)), section), Tarn::eOk);
    EXPECT_EQ(section, nullptr);

    // Two boxes united apart make one solid of two lumps; the separation leaves one in each solid.
    ASSERT_EQ(first.booleanOper(KoDb::kBoolUnite, &far), Tarn::eOk);
    KoArray<KoDb3dSolid*> lumps;
    ASSERT_EQ(first.separateBody(lumps), Tarn::eOk);
    ASSERT_EQ(lumps.length(), 1);
    // The sum is compared, 8 + 1 = 9, because either lump may be the one that stays in the first
    // solid.
    EXPECT_NEAR(volumeOf(first) + volumeOf(*lumps[0]), 9.0, 1e-9);
    delete lumps[0];
    // The list still has the deleted solid in it. It is emptied so that the length after the
    // second call tells what that call added: nothing, as the solid is down to one lump.
    lumps.setLogicalLength(0);
    ASSERT_EQ(first.separateBody(lumps), Tarn::eOk);
    EXPECT_EQ(lumps.length(), 0);
}

// A region swept into solids: extruded (tapered), revolved and swept along a path.
TEST_F(Solid3d, RegionsMakeSolidsByExtrusionRevolutionAndSweep)
{
    // The circle lies in the plane z = 0, 3 away from the y axis and with radius 1, so its area is
    // pi and it stays clear of the axis it is revolved about.
    KoDbCircle circle(KoGePoint3d(3, 0, 0), KoGeVector3d::kZAxis, 1);
    KoArray<void*> curves;
    curves.append(&circle);
    KoArray<void*> regions;
    ASSERT_EQ(KoDbRegion::createFromCurves(curves, regions), Tarn::eOk);
    ASSERT_EQ(regions.length(), 1);
    // The regions come back as untyped pointers that the caller owns, so the entry is cast to its
    // class and put under a unique_ptr at once.
    std::unique_ptr<KoDbRegion> region(static_cast<KoDbRegion*>(regions[0]));

    KoDb3dSolid extruded;
    ASSERT_EQ(extruded.extrude(region.get(), 2.0), Tarn::eOk);
    // Area pi times height 2.
    EXPECT_NEAR(volumeOf(extruded), 2 * kPi, 1e-6);
    KoDb3dSolid tapered;
    ASSERT_EQ(tapered.extrude(region.get(), 1.0, 0.1), Tarn::eOk);
    // A taper of 0.1 radians draws the far end in to a radius of about 0.9, which leaves some 2.84
    // of the straight prism's 3.14. The check asks only for less, so it fixes the direction of the
    // taper and not its exact shape.
    EXPECT_LT(volumeOf(tapered), kPi);
    // The solid already has a body when these refusals are tried. A height at the resolution and a
    // taper that comes within it of a right angle are both out of range, while a missing region is
    // invalid input.
    EXPECT_EQ(tapered.extrude(region.get(), kodb::modelerResabs()), Tarn::eOutOfRange);
    EXPECT_EQ(tapered.extrude(region.get(), 1.0, kPi / 2 - kodb::modelerResabs()), Tarn::eOutOfRange);
    EXPECT_EQ(tapered.extrude(nullptr, 1.0), Tarn::eInvalidInput);

    // About the Y axis: a torus of major radius 3; more than a turn is a full turn.
    for (const double angle : {2 * kPi, 7.0, -7.0}) {
        KoDb3dSolid revolved;
        // An angle of 7 is a little over 2 * pi, about 6.283, and must give the same volume as the
        // exact turn, in either direction.
        ASSERT_EQ(revolved.revolve(region.get(), KoGePoint3d::kOrigin, KoGeVector3d::kYAxis, angle), Tarn::eOk);
        EXPECT_NEAR(volumeOf(revolved), 2 * kPi * kPi * 3, 1e-4) << angle;
    }
    KoDb3dSolid crossing;
    // This axis passes through the centre of the circle, so the region lies on both sides of it
    // and the turning halves would run into each other.
    EXPECT_EQ(crossing.revolve(region.get(), KoGePoint3d(3, 0, 0), KoGeVector3d::kYAxis, kPi), Tarn::eInvalidAxis);

    // The path starts at the circle's centre and runs straight along its normal for 5, so the
    // sweep is a plain cylinder of volume 5 * pi.
    KoDbLine path(KoGePoint3d(3, 0, 0), KoGePoint3d(3, 0, 5));
    KoDb3dSolid swept;
    ASSERT_EQ(swept.extrudeAlongPath(region.get(), &path), Tarn::eOk);
    EXPECT_NEAR(volumeOf(swept), 5 * kPi, 1e-4);
    EXPECT_EQ(swept.extrudeAlongPath(region.get(), &path, kPi / 2), Tarn::eOutOfRange);
}

// A face of a body becomes a region of its own where it is flat; the modeler's face comes with it.
TEST_F(Solid3d, AFlatFaceBecomesARegion)
{
    KoDb3dSolid box;
    ASSERT_EQ(box.createBox(2, 3, 4), Tarn::eOk);
    const auto* boxBody = static_cast<const KoDbImpModelerGeometry*>(box.imp());
    ENTITY* face = nullptr;
    KoDbRegion* region = nullptr;
    ASSERT_EQ(boxBody->faceRegionAtSubent(KoDbSubentId(KoDb::kSubentFace, 1), face, region), Tarn::eOk);
    // The region is new and belongs to the caller, whereas the face remains part of the box, as
    // its equality with acisSubentPtr shows, and must not be deleted.
    std::unique_ptr<KoDbRegion> owned(region);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(face, boxBody->acisSubentPtr(KoDbSubentId(KoDb::kSubentFace, 1)));
    double area = 0.0;
    ASSERT_EQ(region->getArea(area), Tarn::eOk);
    // Which face has number 1 is left open, so any of the three sizes will do: 2 * 3, 2 * 4 or 3 *
    // 4.
    EXPECT_TRUE(std::abs(area - 6) < 1e-9 || std::abs(area - 8) < 1e-9 || std::abs(area - 12) < 1e-9) << area;
    EXPECT_EQ(boxBody->faceRegionAtSubent(KoDbSubentId(KoDb::kSubentEdge, 1), face, region), Tarn::eInvalidInput);
    // Both outputs still held values from the successful call, so their being null shows that a
    // refusal clears them. The unique_ptr above keeps the first region, so nothing is lost when
    // region is overwritten.
    EXPECT_TRUE(face == nullptr && region == nullptr);
    EXPECT_EQ(boxBody->faceRegionAtSubent(KoDbSubentId(KoDb::kSubentFace, 99), face, region), Tarn::eInvalidInput);

    KoDb3dSolid cylinder;
    ASSERT_EQ(cylinder.createFrustum(2, 1, 1, 1), Tarn::eOk);
    const auto* cylinderBody = static_cast<const KoDbImpModelerGeometry*>(cylinder.imp());
    bool curvedRefused = false;
    // A cylinder has three faces, two flat ends and the round side. All are tried because the
    // side's number is not assumed.
    for (std::int32_t index = 1; index <= 3; ++index) {
        const Tarn::ErrorStatus status =
            cylinderBody->faceRegionAtSubent(KoDbSubentId(KoDb::kSubentFace, index), face, region);
        // Takes over the region of a flat end in each turn and frees it; for the round side it
        // holds null, which a unique_ptr accepts.
        std::unique_ptr<KoDbRegion> made(region);
        if (status == Tarn::eNonPlanarEntity) {
            curvedRefused = true;
            // For a curved face the refusal still hands out the modeler's face, so the caller can
            // use it although no region could be made. This differs from an invalid id, where both
            // outputs are null.
            EXPECT_NE(face, nullptr);
            EXPECT_EQ(region, nullptr);
        }
    }
    EXPECT_TRUE(curvedRefused);
}

// Grips and snaps come from the body: a box's corners, and the ends and middle of an edge that a marker names.
TEST_F(Solid3d, GripsAndSnapsOfVerticesEdgesAndFaces)
{
    KoDbDatabase drawing;
    auto* made = new KoDb3dSolid;
    ASSERT_EQ(made->createBox(2, 2, 2), Tarn::eOk);
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), made);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> geometry;
    ASSERT_EQ(solid->getGripPoints(grips, modes, geometry), Tarn::eOk);
    // The eight corners are the least that must be there; more grips are allowed. One corner is
    // named exactly, since a count alone would not show where the grips lie.
    EXPECT_GE(grips.length(), 8);
    EXPECT_TRUE(grips.contains(KoGePoint3d(1, 1, 1)));

    const KoDbSubentId edge = subentsOf(*solid, KoDb::kSubentEdge).front();
    KoArray<std::int64_t> markers;
    ASSERT_EQ(solid->getGsMarkersAtSubentPath(KoDbFullSubentPath(id, edge), markers), Tarn::eOk);
    // An edge answers to a single marker, which the snap calls below use to name it.
    ASSERT_EQ(markers.length(), 1);
    KoGePoint3dArray ends;
    // The ends of an edge do not depend on where it was picked, so default points and an identity
    // view are passed.
    ASSERT_EQ(solid->getOsnapPoints(KoDb::kOsModeEnd, markers[0], KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity,
                                    ends, geometry),
              Tarn::eOk);
    ASSERT_EQ(ends.length(), 2);
    KoGePoint3dArray middle;
    ASSERT_EQ(solid->getOsnapPoints(KoDb::kOsModeMid, markers[0], KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity,
                                    middle, geometry),
              Tarn::eOk);
    ASSERT_EQ(middle.length(), 1);
    EXPECT_TRUE(middle[0].isEqualTo(ends[0] + (ends[1] - ends[0]) / 2));
    KoGePoint3dArray centre;
    ASSERT_EQ(solid->getOsnapPoints(KoDb::kOsModeCen, markers[0], KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity,
                                    centre, geometry),
              Tarn::eOk);
    // A straight edge has no centre, and that is a success with no points, not an error.
    EXPECT_EQ(centre.length(), 0);

    // A face's marker gives its centre; its path comes back from the marker.
    const KoDbSubentId face = subentsOf(*solid, KoDb::kSubentFace).front();
    // The array still has the edge's marker, and the calls below read entry 0, so it is emptied
    // before the face's marker is added.
    markers.setLogicalLength(0);
    ASSERT_EQ(solid->getGsMarkersAtSubentPath(KoDbFullSubentPath(id, face), markers), Tarn::eOk);
    ASSERT_EQ(solid->getOsnapPoints(KoDb::kOsModeCen, markers[0], KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity,
                                    centre, geometry),
              Tarn::eOk);
    ASSERT_EQ(centre.length(), 1);
    // A face's centre lies 1 from the origin along a single axis, for instance (0, 0, 1) or (-1,
    // 0, 0), so the absolute values add up to 1 whichever face came first.
    EXPECT_NEAR(std::abs(centre[0].x) + std::abs(centre[0].y) + std::abs(centre[0].z), 1.0, 1e-9);
    std::int32_t count = 0;
    KoDbFullSubentPath* paths = nullptr;
    ASSERT_EQ(solid->getSubentPathsAtGsMarker(KoDb::kSubentFace, markers[0], KoGePoint3d(), KoGeMatrix3d::kIdentity,
                                              count, paths),
              Tarn::eOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(paths[0].subentId(), face);
    // The paths come back as an array allocated for the caller, who releases it with delete[].
    delete[] paths;
    // Asked with a fast view transform, the solid names nothing and says so, so that the caller asks again.
    count = -1;
    // Count and pointer are first given values that the call has to replace. The pointer is merely
    // something other than null and is not read through; were it left alone, the null check below
    // would fail.
    paths = reinterpret_cast<KoDbFullSubentPath*>(&count);
    EXPECT_EQ(solid->getSubentPathsAtGsMarker(KoDb::kSubentFace, markers[0], KoGePoint3d(), KoGeFastTransform(), count,
                                              paths),
              Tarn::eNotImplementedYet);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(paths, nullptr);
}

// A round edge of a cylinder snaps as the circle it is: to its centre and its four quadrant points.
TEST_F(Solid3d, ARoundEdgeSnapsToItsCentreAndQuadrants)
{
    KoDbDatabase drawing;
    auto* made = new KoDb3dSolid;
    ASSERT_EQ(made->createFrustum(2, 1, 1, 1), Tarn::eOk);
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), made);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
    // Collects the height of each round edge found, to be checked once all edges have been seen.
    std::vector<double> rims;
    for (const KoDbSubentId& edge : subentsOf(*solid, KoDb::kSubentEdge)) {
        KoArray<std::int64_t> markers;
        ASSERT_EQ(solid->getGsMarkersAtSubentPath(KoDbFullSubentPath(id, edge), markers), Tarn::eOk);
        // Asks one kind of snap at the current edge's marker. The check inside is an EXPECT
        // because the lambda returns the points, which a fatal assertion would not allow.
        const auto snaps = [&](KoDb::OsnapMode mode) {
            KoGePoint3dArray points;
            KoArray<std::int32_t> ids;
            EXPECT_EQ(solid->getOsnapPoints(mode, markers[0], KoGePoint3d(1, 0, 1), KoGePoint3d(3, 0, 0),
                                            KoGeMatrix3d::kIdentity, points, ids),
                      Tarn::eOk);
            return points;
        };
        const KoGePoint3dArray centre = snaps(KoDb::kOsModeCen);
        // Passes over an edge that has no centre, such as a straight one on the side, so the test
        // holds whether or not the body has such an edge.
        if (centre.isEmpty())
            continue;
        ASSERT_EQ(centre.length(), 1);
        EXPECT_NEAR(centre[0].x, 0.0, 1e-9);
        EXPECT_NEAR(centre[0].y, 0.0, 1e-9);
        rims.push_back(centre[0].z);
        const KoGePoint3dArray quadrants = snaps(KoDb::kOsModeQuad);
        ASSERT_EQ(quadrants.length(), 4);
        for (const KoGePoint3d& point : quadrants) {
            // A distance of 1 from the centre at the same height puts the point on the rim; four
            // such points are the circle's quadrants.
            EXPECT_NEAR(point.distanceTo(centre[0]), 1.0, 1e-9);
            EXPECT_NEAR(point.z, centre[0].z, 1e-9);
        }
    }
    // Sorted because the order of the edges is not assumed. The cylinder is 2 high and centred, so
    // its rims lie at -1 and 1.
    std::sort(rims.begin(), rims.end());
    ASSERT_EQ(rims.size(), 2u);
    EXPECT_NEAR(rims[0], -1.0, 1e-9);
    EXPECT_NEAR(rims[1], 1.0, 1e-9);
}

// The nearest point of a straight edge to a pick ray: the ray's closest approach, held to the edge's ends; seen along
// the edge itself, from its end towards its start, the start, and from its start towards its end, the point of the
// edge nearest the pick.
TEST_F(Solid3d, TheNearestPointOfAStraightEdgeFollowsThePickRay)
{
    KoDbDatabase drawing;
    auto* made = new KoDb3dSolid;
    ASSERT_EQ(made->createBox(2, 2, 2), Tarn::eOk);
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), made);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
    // The edge along x at y = -1, z = -1, and its start and end as the edge's end snap gives them.
    std::int64_t marker = 0;
    for (const KoDbSubentId& edge : subentsOf(*solid, KoDb::kSubentEdge)) {
        KoDbExtents extents;
        ASSERT_EQ(solid->getSubentPathGeomExtents(KoDbFullSubentPath(id, edge), extents), Tarn::eOk);
        // Longer than 1.9 in x selects the four edges along x, and staying below -0.9 in both y
        // and z leaves one of them. The margins of 0.1 absorb any slack in the extents.
        if (extents.maxPoint().x - extents.minPoint().x > 1.9 && extents.maxPoint().y < -0.9 &&
            extents.maxPoint().z < -0.9) {
            KoArray<std::int64_t> markers;
            ASSERT_EQ(solid->getGsMarkersAtSubentPath(KoDbFullSubentPath(id, edge), markers), Tarn::eOk);
            marker = markers[0];
        }
    }
    // Zero is the starting value, so this fails if no edge met the conditions.
    ASSERT_NE(marker, 0);
    KoGePoint3dArray ends;
    KoArray<std::int32_t> geometry;
    ASSERT_EQ(solid->getOsnapPoints(KoDb::kOsModeEnd, marker, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity,
                                    ends, geometry),
              Tarn::eOk);
    ASSERT_EQ(ends.length(), 2);
    // The edge may run towards +x or -x. The start is therefore taken from the end snap, and the
    // end with positive x is found separately, so the expectations hold for both directions.
    const KoGePoint3d start = ends[0];
    const KoGePoint3d plusEnd = ends[0].x > 0 ? ends[0] : ends[1];
    // Puts the viewing direction into the third row of the view matrix, from where the snap is to
    // read it; the other rows keep the values of a new matrix.
    const auto viewAlong = [](const KoGeVector3d& direction) {
        KoGeMatrix3d view;
        for (int i = 0; i < 3; ++i)
            view.entry[2][i] = direction[i];
        return view;
    };
    // From above and from the side the pick keeps its x, 0.3 and -0.4, and drops onto the edge.
    // Seen from the pick, the edge lies along the view vector in the first case and against it in
    // the second, so the pick ray has to count in both directions. A pick at x = 5 is held to the
    // end at x = 1. The last two look along the edge, where closest approach singles out no point,
    // and their answers depend on which way the view runs.
    const struct
    {
        const char* name;
        KoGePoint3d pick;
        KoGeVector3d view;
        KoGePoint3d expected;
    } cases[] = {
        {"from above", KoGePoint3d(0.3, -1, 5), KoGeVector3d(0, 0, -1), KoGePoint3d(0.3, -1, -1)},
        {"from the side", KoGePoint3d(-0.4, 7, -1), KoGeVector3d(0, 1, 0), KoGePoint3d(-0.4, -1, -1)},
        {"past the end", KoGePoint3d(5, -1, 5), KoGeVector3d(0, 0, -1), plusEnd},
        {"along the edge", KoGePoint3d(0.5, -1, -1), (start - ends[1]).normal(), start},
        {"along the edge from its start", KoGePoint3d(0.5, -1, -1), (ends[1] - start).normal(),
         KoGePoint3d(0.5, -1, -1)},
    };
    for (const auto& each : cases) {
        KoGePoint3dArray near;
        ASSERT_EQ(solid->getOsnapPoints(KoDb::kOsModeNear, marker, each.pick, KoGePoint3d(), viewAlong(each.view), near,
                                        geometry),
                  Tarn::eOk)
            << each.name;
        // Exactly one point is expected in every case, also where the view runs along the edge and
        // many points lie on the ray.
        ASSERT_EQ(near.length(), 1) << each.name;
        EXPECT_TRUE(near[0].isEqualTo(each.expected))
            << each.name << ": " << near[0].x << " " << near[0].y << " " << near[0].z;
    }
    // A face's marker snaps to nothing but its centre; an edge's to no centre.
    KoGePoint3dArray none;
    EXPECT_EQ(solid->getOsnapPoints(KoDb::kOsModeCen, marker, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity,
                                    none, geometry),
              Tarn::eOk);
    EXPECT_EQ(none.length(), 0);
}

// Faces, edges, vertices and history nodes answer the identifiers of their classes; other sub-entities none.
TEST_F(Solid3d, SubentitiesAnswerTheIdentifiersOfTheirClasses)
{
    using kodb::platform::Guid;
    // Each row pairs a sub-entity with the status and identifier it must answer. The two
    // kSubentOfClass rows differ only in the class they name: without one the id is answered like
    // a history node, with the solid's own class it is refused.
    const struct
    {
        KoDbSubentId id;
        Tarn::ErrorStatus status;
        Guid expected;
    } cases[] = {
        {KoDbSubentId(KoDb::kSubentFace, 1),
         Tarn::eOk,
         {0x4FC6CEE8, 0x23F6, 0x405F, {0x8B, 0xA2, 0x1F, 0x70, 0x36, 0x05, 0x07, 0x15}}},
        {KoDbSubentId(KoDb::kSubentEdge, 1),
         Tarn::eOk,
         {0x559E3754, 0x6F34, 0x47AF, {0xBC, 0x1F, 0xE2, 0xBE, 0x71, 0x2B, 0x16, 0xEB}}},
        {KoDbSubentId(KoDb::kSubentVertex, 1),
         Tarn::eOk,
         {0x203D46FB, 0xC6F0, 0x4E95, {0xB7, 0x02, 0xC1, 0xE0, 0x1A, 0xDE, 0xBC, 0x04}}},
        {KoDbSubentId(KoDb::kSubentOfClass, 1),
         Tarn::eOk,
         {0x25F43C48, 0x6A48, 0x4646, {0x8E, 0xC4, 0xD3, 0x45, 0x63, 0xD6, 0xA4, 0xF4}}},
        {KoDbSubentId(KoDb::kSubentOfClass, 1, KoDb3dSolid::desc()), Tarn::eInvalidInput, {}},
        {KoDbSubentId(KoDb::kSubentNone, 0), Tarn::eInvalidInput, {}},
    };
    KoDb3dSolid solid;
    ASSERT_EQ(solid.createBox(1, 1, 1), Tarn::eOk);
    for (const auto& c : cases) {
        // Cleared for each row, so that a refusal compares equal to the empty identifier of its
        // row and not to whatever the previous row was given.
        Guid found{};
        EXPECT_EQ(solid.getSubentClassId(KoDbFullSubentPath(KoDbObjectId::kNull, c.id), &found), c.status);
        EXPECT_TRUE(found == c.expected);
    }
}

// A modeler file takes copies of the bodies of solids, regions, bodies and surfaces, in their colours, and gives
// them back as new entities; lines and empty solids give it nothing, and no file is written for them alone.
TEST_F(Solid3d, ModelerFilesCarryCopiesOfTheBodiesInTheirColours)
{
    TempFolder folder;
    const std::u16string path = folder.file("bodies.sat");
    KoDb3dSolid box;
    ASSERT_EQ(box.createBox(1, 2, 3), Tarn::eOk);
    // The colour of the entity alone: its body carries none of its own.
    ASSERT_EQ(box.setColorIndex(1, false), Tarn::eOk);
    KoCmEntityColor own;
    // Confirms the starting point: the body does not have colour 1, so when the colour turns up in
    // the file later, the writing must have put it there.
    EXPECT_NE(kodb::modelerGetColor(static_cast<ENTITY*>(box.body()), own) == Tarn::eOk && own.colorIndex() == 1, true);
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    KoDb3dSolid empty;
    // Two entities that have no body to give, for different reasons: a line is of the wrong kind,
    // and the solid is empty. Both stay in the list when the box is added below.
    KoArray<void*> nothing;
    nothing.append(&line);
    nothing.append(&empty);
    EXPECT_EQ(KoDbBody::acisOut(path.c_str(), nothing), Tarn::eInvalidInput);
    // The refusal has to come before the file is opened, or an empty file would be left on disk.
    EXPECT_FALSE(std::filesystem::exists(folder.path("bodies.sat")));

    KoArray<void*> written = nothing;
    written.append(&box);
    // The line and the empty solid are in the list again, but one entity with a body is enough for
    // success; they are passed over, and so exactly one entity is read back.
    ASSERT_EQ(KoDbBody::acisOut(path.c_str(), written), Tarn::eOk);
    // The box still has its body, so what went into the file was a copy.
    EXPECT_FALSE(box.isNull());
    KoArray<void*> read;
    ASSERT_EQ(KoDbBody::acisIn(path.c_str(), read), Tarn::eOk);
    ASSERT_EQ(read.length(), 1);
    // Entities read from the file belong to the caller and are in no drawing yet.
    std::unique_ptr<KoDbEntity> back(static_cast<KoDbEntity*>(read[0]));
    const auto* solid = KoDb3dSolid::cast(back.get());
    ASSERT_NE(solid, nullptr);
    EXPECT_NEAR(volumeOf(*solid), 6.0, 1e-9);
    KoCmEntityColor carried;
    // The body itself is asked, not the entity, because it is the body that has to bring the
    // colour through the file.
    ASSERT_EQ(kodb::modelerGetColor(static_cast<ENTITY*>(solid->body()), carried), Tarn::eOk);
    EXPECT_EQ(carried.colorIndex(), 1);
}

// A solid read from a modeler file into the working drawing leaves the names of its parts behind: they belong to
// the drawing that wrote them.
TEST_F(Solid3d, ASolidReadFromAModelerFileCarriesNoNamesOfItsParts)
{
    TempFolder folder;
    const std::u16string path = folder.file("named.sat");
    KoDbDatabase drawing;
    // acisIn takes no drawing as an argument, so the one meant here is made the working drawing.
    // It is a local object, and the last line takes it from the host again before it is destroyed.
    mHost.setWorkingDatabase(&drawing);
    KoDbPersSubentManager* manager = kodbGetPersSubentManager(&drawing, KoDb::kForWrite, true);
    ASSERT_NE(manager, nullptr);
    BODY* box = nullptr;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, box), Tarn::eOk);
    const std::uint32_t step = manager->createNewStep();
    // The new step becomes the modeler's naming step while the box is converted, and the previous
    // one is put back right after, so that later modeling is not named under this step.
    const std::uint32_t previous = kodb::modelerSetNamingStep(step);
    manager->convertToPrimitive(box, step);
    (void)kodb::modelerSetNamingStep(previous);
    // Makes sure that the body has names before it is written; without them the missing names at
    // the end would prove nothing.
    ASSERT_TRUE(manager->doesBodyHavePersSubentNamingData(box));
    Darray bodies;
    (void)bodies.add(box);
    // The saved file now has the named body, so the one in memory can be deleted. The manager is
    // then closed, which leaves it free for the import and for being opened again below.
    ASSERT_EQ(kodb::modelerSaveEntitiesToFile(path.c_str(), 1, bodies, 1, &drawing), Tarn::eOk);
    (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(box));
    ASSERT_EQ(manager->close(), Tarn::eOk);

    KoArray<void*> read;
    ASSERT_EQ(KoDbBody::acisIn(path.c_str(), read), Tarn::eOk);
    ASSERT_EQ(read.length(), 1);
    std::unique_ptr<KoDbEntity> back(static_cast<KoDbEntity*>(read[0]));
    const auto* solid = KoDb3dSolid::cast(back.get());
    ASSERT_NE(solid, nullptr);
    EXPECT_NEAR(volumeOf(*solid), 6.0, 1e-9);
    // The same drawing's manager is opened again, now for reading, so that the check asks the very
    // manager under which the names were given.
    manager = kodbGetPersSubentManager(&drawing, KoDb::kForRead, false);
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->doesBodyHavePersSubentNamingData(static_cast<BODY*>(solid->body())));
    EXPECT_EQ(manager->close(), Tarn::eOk);
    mHost.setWorkingDatabase(nullptr);
}

// A body entity takes a modeler body, and neither nothing nor a part of another body.
TEST_F(Solid3d, ABodyEntityTakesOnlyABody)
{
    KoDb3dSolid box;
    ASSERT_EQ(box.createBox(1, 2, 3), Tarn::eOk);
    KoDbBody body;
    EXPECT_EQ(body.setBody(nullptr), Tarn::eInvalidInput);
    // The edge belongs to the box's body. Were it accepted, two entities would hold on to parts of
    // one body.
    EXPECT_EQ(body.setBody(box.internalSubentPtr(subentsOf(box, KoDb::kSubentEdge).front())), Tarn::eInvalidInput);
    EXPECT_TRUE(body.isNull());
    // The body entity keeps what it is given, so it receives a copy and the box keeps its own. The
    // last check shows that exactly this pointer is taken over and not duplicated once more.
    ENTITY* copy = nullptr;
    ASSERT_EQ(kodb::modelerCopyEntity(static_cast<ENTITY*>(box.body()), copy, true), Tarn::eOk);
    ASSERT_EQ(body.setBody(copy), Tarn::eOk);
    EXPECT_EQ(body.body(), copy);
}

// A box explodes into six square regions, each with the solid's layer and colour.
TEST_F(Solid3d, ASolidExplodesIntoRegionsOfItsFaces)
{
    KoDb3dSolid solid;
    ASSERT_EQ(solid.createBox(2, 2, 2), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(solid.setColor(red), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(solid.explode(pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 6);
    // The pieces are new entities in no drawing, so each one is deleted at the end of its turn.
    for (KoDbEntity* piece : pieces) {
        auto* region = KoDbRegion::cast(piece);
        ASSERT_NE(region, nullptr);
        double area = 0.0;
        EXPECT_EQ(region->getArea(area), Tarn::eOk);
        EXPECT_NEAR(area, 4.0, 1e-9);
        EXPECT_EQ(region->colorIndex(), 1);
        delete piece;
    }
    // An empty solid has no faces to turn into regions, and that is reported as not applicable and
    // not as a success without pieces.
    KoDb3dSolid empty;
    EXPECT_EQ(empty.explode(pieces), Tarn::eNotApplicable);
}

// Processor seconds to make a star of the corners as a region, extrude it and list its faces: the process's own
// time, which other work on the machine does not stretch.
double starPrismSeconds(int corners)
{
    const std::clock_t start = std::clock();
    KoDbPolyline star;
    for (int i = 0; i < corners; ++i) {
        // Corners alternate between radius 10 and 5, which gives the points of the star. The
        // number of corners should be even, as 250 and 2000 are; with an odd number the last and
        // the first corner would both lie at 10.
        const double radius = i % 2 ? 5 : 10;
        const double angle = 2 * kPi * i / corners;
        EXPECT_EQ(star.addVertexAt(i, KoGePoint2d(radius * std::cos(angle), radius * std::sin(angle))), Tarn::eOk);
    }
    star.setClosed(true);
    KoArray<void*> curves;
    curves.append(&star);
    KoArray<void*> regions;
    EXPECT_EQ(KoDbRegion::createFromCurves(curves, regions), Tarn::eOk);
    EXPECT_EQ(regions.length(), 1);
    // The checks above do not stop the function, so an empty result has to be handled: a null
    // region goes on to extrude, which refuses it, and no missing entry is read.
    std::unique_ptr<KoDbRegion> region(regions.isEmpty() ? nullptr : static_cast<KoDbRegion*>(regions[0]));
    KoDb3dSolid prism;
    EXPECT_EQ(prism.extrude(region.get(), 3.0), Tarn::eOk);
    // One side face for each corner and the two ends: 252 faces for 250 corners, 2002 for 2000.
    // Listing them is part of the work that is timed.
    EXPECT_EQ(subentsOf(prism, KoDb::kSubentFace).size(), static_cast<std::size_t>(corners + 2));
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// The work of a prism over a star grows with its corners, not with their square: eight times the corners take far
// less than sixty-four times as long (about ten times on a quiet machine, somewhat more beside a full test run).
// Each size is timed at its best of three runs, taken in turn, so that a busy machine slows both alike; the bound
// lies halfway, in ratio, between linear and quadratic work.
TEST_F(Solid3d, APrismOverAStarTakesWorkInProportionToItsCorners)
{
#ifdef KODB_SANITIZED
    // The sanitizers' bookkeeping grows with the heap, so their times do not measure the work.
    GTEST_SKIP() << "timed in the builds without sanitizers";
#endif
    // Larger than any time that can be measured, so the first round replaces it.
    double small = 1e300;
    double large = 1e300;
    for (int round = 0; round < 3; ++round) {
        // The minimum is kept because other load can lengthen a run but cannot make it shorter
        // than the work needs.
        small = std::min(small, starPrismSeconds(250));
        large = std::min(large, starPrismSeconds(2000));
    }
    // If 250 corners take 0.1 s, linear work would need 0.8 s for 2000 and quadratic work 6.4 s,
    // while the bound allows 2.4 s. The middle in ratio is sqrt(8 * 64), about 22.6, and 24 lies
    // just above it.
    EXPECT_LT(large, 24 * small) << small << " s for 250 corners, " << large << " s for 2000";
}

} // namespace

namespace {

// A colour index for the whole solid takes the faces' own colours away; an index above by-layer is refused.
TEST_F(Solid3d, AColourIndexForTheWholeSolidReplacesTheColoursOfItsFaces)
{
    KoDbDatabase drawing;
    auto* made = new KoDb3dSolid;
    ASSERT_EQ(made->createBox(2, 2, 2), Tarn::eOk);
    // The sphere has a colour and is moved so that its centre lies on the box's side at x = 1.
    // Half of it sticks out, so the union is certain to have a face from the coloured tool.
    KoDb3dSolid tool;
    ASSERT_EQ(tool.createSphere(1), Tarn::eOk);
    ASSERT_EQ(tool.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(tool.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0))), Tarn::eOk);
    ASSERT_EQ(made->booleanOper(KoDb::kBoolUnite, &tool), Tarn::eOk);
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), made);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    // States the condition for the rest: the united body does carry colours, so there is something
    // to take away.
    ASSERT_TRUE(kodbModelerHasColor(static_cast<ENTITY*>(solid->body())));
    EXPECT_EQ(solid->setColorIndex(257), Tarn::eInvalidIndex);
    // A refused index must not strip the colours first and fail afterwards.
    EXPECT_TRUE(kodbModelerHasColor(static_cast<ENTITY*>(solid->body())));
    ASSERT_EQ(solid->setColorIndex(5), Tarn::eOk);
    EXPECT_EQ(solid->colorIndex(), 5);
    // Once the index is accepted the body has no colours left, so its faces can show nothing but
    // the solid's 5.
    EXPECT_FALSE(kodbModelerHasColor(static_cast<ENTITY*>(solid->body())));
    // 256 stands for by-layer and is the highest index accepted here; together with the refused
    // 257 it marks the limit from both sides.
    EXPECT_EQ(solid->setColorIndex(256), Tarn::eOk);
}

} // namespace
