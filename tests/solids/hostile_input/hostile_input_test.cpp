// What a careless or hostile host hands the solid modeler through the library's calls: sizes that are zero,
// negative, not a number, infinite or huge; profiles of no area or that cross themselves; axes, paths and sections
// that make no solid; edits that cannot be made. Every row ends with a failure and no body, or with a body that is
// sound: not empty, checked by the modeler, of finite size. A sound body then goes through what a user runs on a
// result: its properties, explode, transforms of every kind, drawing, mesh output, a copy, storage in every version
// of both formats (the body comes back with its volume and extents) and the modeler's check.

#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/filer_types.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/solids/entities/sweep_options.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "solids/modeler/cutting_bodies.h"
#include "solids/modeler/modeler_support.h"
#include "solids/modeler/stored_bodies.h"
#include "support/recording_draw.h"
#include "support/temp_folder.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

// NaN compares false with each number, so a test such as size <= 0 lets it through. Its rows
// therefore reach a different path in the callee than the rows of zero and negative sizes.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity passes both a test for a positive size and a test for NaN. An upper bound or a check
// such as std::isfinite is needed to stop it.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double pi = std::numbers::pi;

/// An entity whose geometry is one body of the modeler, as the solid, region and surface entities hold theirs.
class Shape : public KoDbEntity
{
public:
    Shape() : KoDbEntity(new KoDbImpModelerGeometry(this, true)) {}
    // The static_cast checks nothing at run time. It holds because the constructor above gives the
    // entity an implementation object of exactly this type.
    KoDbImpModelerGeometry& geometry() { return *static_cast<KoDbImpModelerGeometry*>(imp()); }
};

bool finite(const KoGePoint3d& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

struct Extents
{
    KoGePoint3d low;
    KoGePoint3d high;
};

// A failed query is recorded as a nonfatal failure and the function still returns, so callers go
// on comparing. When several messages appear, the one from here explains those that follow.
Extents extentsOf(BODY* body)
{
    Extents extents;
    // BODY* and ENTITY* are exchanged by reinterpret_cast throughout the test. The cast adjusts no
    // address, so it relies on one pointer value serving as both for the same body.
    EXPECT_EQ(kodb::modelerGetExtents(reinterpret_cast<ENTITY*>(body), extents.low, extents.high), Tarn::eOk);
    return extents;
}

// A body that is not a solid answers 0 here. Volume comparisons on regions then become 0 against
// 0, and the extents carry the real check.
double volumeOf(BODY* body)
{
    return kodb::isSolid(reinterpret_cast<ENTITY*>(body), 0) ? kodb::test::massProps(body).volume : 0.0;
}

// The body is one that a user can go on with: not empty, checked by the modeler, of finite size and measures.
void expectSound(BODY* body)
{
    // ASSERT returns from this function alone, not from the caller. It stands first because the
    // queries below need a body; runRows finds out about the failure by counting.
    ASSERT_NE(body, nullptr);
    auto* entity = reinterpret_cast<ENTITY*>(body);
    EXPECT_EQ(kodb::isEmpty(body), 0) << "an empty body reported as made";
    EXPECT_EQ(kodb::modelerCheckEntity(entity), Tarn::eOk);
    const Extents extents = extentsOf(body);
    EXPECT_TRUE(finite(extents.low) && finite(extents.high));
    EXPECT_LE(extents.low.x, extents.high.x);
    // The start value of -1 is one that the test below refuses, so a call that answers eOk without
    // writing the area is caught as well.
    double area = -1.0;
    EXPECT_EQ(kodb::modelerGetArea(entity, area), Tarn::eOk);
    EXPECT_TRUE(std::isfinite(area) && area > 0.0) << area;
    // A region is flat and has no volume to ask for. Volume and centroid are therefore checked on
    // solids alone, while the area above is asked of both kinds.
    if (kodb::isSolid(entity, 0)) {
        const kodb::test::MassProps props = kodb::test::massProps(body);
        EXPECT_TRUE(std::isfinite(props.volume) && props.volume > 0.0) << props.volume;
        EXPECT_TRUE(finite(props.centroid));
    }
}

// The extents agree within a share of the body's size.
void expectSameExtents(const Extents& a, const Extents& b, double share = 1e-6)
{
    // The scale is the diagonal of the first box, but at least 1, so that a tiny body does not
    // shrink the tolerance to nothing. A box of 2 by 2 by 2 has a diagonal of about 3.46, which
    // lets a corner stray by about 3.5e-6 at the default share. A NaN corner fails the checks,
    // because no comparison with NaN holds.
    const double size = std::max(1.0, a.low.distanceTo(a.high));
    EXPECT_LE(a.low.distanceTo(b.low), share * size);
    EXPECT_LE(a.high.distanceTo(b.high), share * size);
}

// Sameness here means equal volume and equal extents; faces and edges are not compared. The volume
// tolerance is relative above 1 and absolute below it: a box of volume 8 may differ by 8e-9, a
// region by 1e-9 around 0. The first argument is the reference that sets both tolerances.
void expectSameShape(BODY* original, BODY* other)
{
    ASSERT_NE(other, nullptr);
    const double volume = volumeOf(original);
    EXPECT_NEAR(volumeOf(other), volume, 1e-9 * std::max(1.0, volume));
    expectSameExtents(extentsOf(original), extentsOf(other));
}

// Every version of the drawing format, and the exchange text of every version.
void expectStoredInEveryVersion(BODY* body)
{
    auto* entity = reinterpret_cast<ENTITY*>(body);
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR13, KoDb::kZsfR14, KoDb::kZsf2000, KoDb::kZsf2004,
                                               KoDb::kZsf2007, KoDb::kZsf2010Beta, KoDb::kZsf2010}) {
        SCOPED_TRACE(version);
        KoDbMemoryZsfFiler filer;
        // One filer object both writes and reads, so the version set here holds for the save and
        // for the restore. It must be set before the save.
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(kodbAcisSaveEntityToZsfFiler2(&filer, entity, nullptr), Tarn::eOk);
        // Saving leaves the filer's position behind the written data. Without going back to the
        // start, the restore would have nothing of the body to read.
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        ENTITY* restored = nullptr;
        ASSERT_EQ(kodbAcisRestoreEntityFromZsfFiler(&filer, restored), Tarn::eOk);
        // The holder takes the restored body before the comparison, so the body is released
        // whether or not the comparison passes.
        OwnedBody back(reinterpret_cast<BODY*>(restored));
        expectSameShape(body, back.get());

        std::unique_ptr<BagOutFiler> out(newBagOutFiler(version, KoDb::kMReleaseCurrent));
        ASSERT_EQ(kodbAcisSaveEntityToZtxFiler(out.get(), entity, nullptr), Tarn::eOk);
        // The text form travels as a resbuf chain in memory, not through a file. The chain is
        // released by hand at the end of the turn, after the reading filer has taken the body from
        // it.
        resbuf* chain = out->getResBufChain();
        BagInFiler in(chain, nullptr);
        ENTITY* read = nullptr;
        // EXPECT and not ASSERT: leaving the function here would skip the release of the chain
        // below. A restore that gives no body is then reported by expectSameShape, which tests for
        // null before it measures.
        EXPECT_EQ(kodbAcisRestoreEntityFromZtxFiler(&in, read), Tarn::eOk);
        OwnedBody text(reinterpret_cast<BODY*>(read));
        expectSameShape(body, text.get());
        (void)koutRelRb(chain);
    }
}

KoGeMatrix3d scaling(double x, double y, double z)
{
    // The three diagonal entries are replaced and the rest stays as the default matrix has it, an
    // identity without translation. The scaling is therefore about the origin and not about the
    // body's centre: a body that spans 1 to 2 in x spans 2 to 4 after a factor of 2. A factor of
    // -1 mirrors, and a factor of 0 makes the matrix singular.
    KoGeMatrix3d matrix;
    matrix(0, 0) = x;
    matrix(1, 1) = y;
    matrix(2, 2) = z;
    return matrix;
}

// A copy of the body through a scaling by axis: a sound body whose volume and extents scale with it, or a failure
// that leaves the copy as it was.
void expectScaled(BODY* body, double x, double y, double z, const char* what)
{
    SCOPED_TRACE(what);
    ENTITY* copy = nullptr;
    ASSERT_EQ(kodb::modelerCopyEntity(reinterpret_cast<ENTITY*>(body), copy, 1), Tarn::eOk);
    OwnedBody moved(reinterpret_cast<BODY*>(copy));
    // A refusal is accepted for each scaling, but the copy must then still match the original,
    // which catches a transform that stopped halfway. Success is hard to fake with bad factors.
    // With a NaN factor the expected volume is NaN and the comparison below fails; with a factor
    // of 0 a solid would need a volume above 0 that is also within 1e-4 of 0.
    if (kodb::modelerTransformBody(moved.get(), scaling(x, y, z)) != Tarn::eOk) {
        expectSameShape(body, moved.get());
        return;
    }
    expectSound(moved.get());
    // A scale that differs by axis turns the surfaces into approximations: the measures agree less closely.
    const double volume = volumeOf(body) * std::abs(x * y * z);
    // The absolute value is needed because a mirror gives a negative product while a volume stays
    // positive. For the factors 2, 3 and 0.5 the product is 3, so a box of volume 8 must come out
    // at 24, give or take 0.0024.
    EXPECT_NEAR(volumeOf(moved.get()), volume, 1e-4 * std::max(1.0, volume));
    const Extents before = extentsOf(body);
    const double factors[3] = {x, y, z};
    Extents expected;
    for (unsigned int axis = 0; axis < 3; ++axis) {
        const double a = before.low[axis] * factors[axis];
        const double b = before.high[axis] * factors[axis];
        // A negative factor swaps the two ends of the range, so they are sorted again. With a
        // factor of -1 the range 1 to 2 gives a = -1 and b = -2, and the expected range runs from
        // -2 to -1.
        expected.low[axis] = std::min(a, b);
        expected.high[axis] = std::max(a, b);
    }
    expectSameExtents(expected, extentsOf(moved.get()), 1e-2);
}

// What a user runs on a result. None of it may change the body.
void useResult(BODY* body)
{
    auto* entity = reinterpret_cast<ENTITY*>(body);
    // Volume and extents are taken before anything else runs and compared again in the last lines
    // of this function. Operations added here belong between the two.
    const double volume = volumeOf(body);
    const Extents extents = extentsOf(body);

    KoGePoint3d box[2];
    kodb::modelerGetBoundingBox(body, nullptr, nullptr, nullptr, box);
    EXPECT_TRUE(finite(box[0]) && finite(box[1]));
    // Area properties with a perimeter are asked of regions alone; solids go to the mass
    // properties below.
    if (kodb::isRegion(entity)) {
        ModelerAreaProps props;
        EXPECT_EQ(kodb::modelerGetAreaProps(body, props), Tarn::eOk);
        EXPECT_TRUE(std::isfinite(props.area) && std::isfinite(props.perimeter));
    }

    if (kodb::isSolid(entity, 0)) {
        // Mass properties in a coordinate system of the host's: a system that scales or mirrors is no frame to
        // measure in, and is refused rather than thrown at.
        for (const KoGeMatrix3d& system : {KoGeMatrix3d(), scaling(2, 2, 2), scaling(-1, 1, 1), scaling(kNaN, 1, 1)}) {
            double measured = -1.0;
            KoGePoint3d centroid;
            double moments[3] = {};
            double products[3] = {};
            double radii[3] = {};
            KoGeVector3d axes[3];
            KoGePoint3d range[2];
            double principal[3] = {};
            const Tarn::ErrorStatus status = kodb::modelerGetMassProp(body, system, measured, centroid, moments,
                                                                      products, radii, axes, range, principal);
            // The identity is picked out by value, and each other system in the list must give
            // exactly eGeneralModelingFailure. A system that merely turns or shifts would fall
            // into the refusal branch if it were added to the list, so the condition has to change
            // along with it. For the identity, the measured volume must agree with the one that
            // massProps gave at the start.
            if (system.isEqualTo(KoGeMatrix3d::kIdentity)) {
                EXPECT_EQ(status, Tarn::eOk);
                EXPECT_NEAR(measured, volume, 1e-9 * std::max(1.0, volume));
            } else {
                EXPECT_EQ(status, Tarn::eGeneralModelingFailure);
            }
        }
    }

    {
        // Picking along a ray from the host's cursor: a ray of no direction or not a number picks nothing.
        struct Ray
        {
            KoGePoint3d from;
            KoGeVector3d along;
            double radius;
            bool picks;
        };
        // The refused rays each spoil one input: a direction of zero length, a NaN in the start,
        // direction or radius, an infinity in the direction or radius. The first ray is a
        // well-formed one, run through the same call.
        for (const Ray& ray : {Ray{{-100, 0.1, 0.1}, {1, 0, 0}, 0.01, true}, Ray{{-100, 0, 0}, {0, 0, 0}, 0.01, false},
                               Ray{{kNaN, 0, 0}, {1, 0, 0}, 0.01, false}, Ray{{-100, 0, 0}, {kNaN, 0, 0}, 0.01, false},
                               Ray{{-100, 0, 0}, {1, 0, 0}, kNaN, false}, Ray{{-100, 0, 0}, {kInf, 0, 0}, 0.01, false},
                               Ray{{-100, 0, 0}, {1, 0, 0}, kInf, false}}) {
            Darray hits;
            KoGeDoubleArray params;
            const Tarn::ErrorStatus status =
                kodb::modelerRayTestBody(ray.from, ray.along, ray.radius, body, hits, params);
            // A refusal does not depend on the body, so it can be demanded for each one: no eOk
            // and no hit left in the array. Whether a good ray hits depends on where the row's
            // body lies, so nothing is asserted about it.
            if (!ray.picks) {
                EXPECT_NE(status, Tarn::eOk);
                EXPECT_EQ(hits.length(), 0);
            }
        }
    }

    Darray pieces;
    // A body may refuse to explode, but an eOk has to bring at least one piece.
    if (kodb::modelerExplodeBody(entity, pieces) == Tarn::eOk) {
        EXPECT_GT(pieces.length(), 0);
    }
    // The loop stands outside the success branch, so pieces put into the array before a failure
    // are deleted too. The pieces are separate bodies, and the exploded body stays with its owner.
    for (std::int32_t i = 0; i < pieces.length(); ++i)
        (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(pieces[i]));

    // Factors that differ by axis turn a sphere into an ellipsoid and a circle into an ellipse,
    // which a uniform scale would not do. The surfaces have to change their kind and not just
    // their size.
    expectScaled(body, 2, 3, 0.5, "non-uniform");
    expectScaled(body, -1, 1, 1, "mirror");
    expectScaled(body, 1, 1, 0, "singular");
    expectScaled(body, kNaN, 1, 1, "not a number");

    {
        // The interference with a unit cube at the origin and the section through it.
        OwnedBody cube;
        ASSERT_EQ(kodb::modelerMakeBox(1, 1, 1, cube.out()), Tarn::eOk);
        OwnedBody common;
        // The interference is asked of solids alone. An eOk without a body is accepted, because
        // the row's body may lie clear of the cube.
        if (kodb::isSolid(entity, 0) && interferenceBody(body, cube.get(), common.out()) == Tarn::eOk && common.get()) {
            expectSound(common.get());
        }
        const double centre[3] = {0, 0, 0};
        const double up[3] = {0, 0, 1};
        std::int32_t made = 0;
        OwnedBody section;
        // The cutting plane is z = 0. A body that lies wholly above or below it is not cut, so eOk
        // with made at 0 or without a section is accepted. If a section is reported, it must not
        // be empty.
        if (sectionBody(centre, up, made, body, section.out()) == Tarn::eOk && made && section.get()) {
            EXPECT_EQ(kodb::isEmpty(section.get()), 0);
        }
    }

    {
        Shape shape;
        ENTITY* copy = nullptr;
        ASSERT_EQ(kodb::modelerCopyEntity(entity, copy, 1), Tarn::eOk);
        // The entity gets a copy, because the original belongs to the caller's holder. Nothing in
        // this block deletes the copy: it is left to the geometry that now holds it.
        shape.geometry().setEntity(copy);
        kodb::test::RecordingDraw draw;
        EXPECT_TRUE(
            kodb::modelerWorldDraw(&draw, KoCmEntityColor(), &shape.geometry(), nullptr, nullptr, 0, 0, 0, nullptr));
        // A return of true from the drawing call would not show that anything was drawn. At least
        // one recorded line is required.
        EXPECT_FALSE(draw.lines().empty());
        Darray exploded;
        // The pieces come this time by way of the entity's geometry and not from the modeler call
        // above. They are the caller's to delete here as well.
        if (shape.geometry().explodePieces(exploded) == Tarn::eOk)
            for (std::int32_t i = 0; i < exploded.length(); ++i)
                (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(exploded[i]));
        KoDbExtents bounds;
        EXPECT_EQ(shape.geometry().geomExtents(bounds), Tarn::eOk);
    }

    {
        // The mesh output is of solids.
        kodb::test::TempFolder folder;
        // The expected status is settled once and both output calls are held to it. A region must
        // be refused with exactly this status; some other failure would not pass.
        const Tarn::ErrorStatus meshed = kodb::isSolid(entity, 0) ? Tarn::eOk : Tarn::eGeneralModelingFailure;
        EXPECT_EQ(kodb::modelerStlOut(folder.file("mesh.stl").c_str(), 1, body, nullptr), meshed);
        EXPECT_EQ(kodb::modelerStlOut(folder.file("mesh.bin").c_str(), 0, body, nullptr), meshed);
    }

    {
        ENTITY* copy = nullptr;
        ASSERT_EQ(kodb::modelerCopyEntity(entity, copy, 1), Tarn::eOk);
        // The clone is released at the end of this block, before the body is stored and checked
        // for the last time. If the copy shared data with the original, its release could show up
        // in those later steps.
        OwnedBody clone(reinterpret_cast<BODY*>(copy));
        expectSameShape(body, clone.get());
    }

    expectStoredInEveryVersion(body);
    EXPECT_EQ(kodb::modelerCheckEntity(entity), Tarn::eOk);
    // The same body is measured twice, so the tolerance is 1e-12 and not the 1e-9 used for a copy
    // or a restored body.
    EXPECT_NEAR(volumeOf(body), volume, 1e-12 * std::max(1.0, volume)) << "a user's query changed the body";
    expectSameExtents(extents, extentsOf(body));
}

/// What a row may end with.
enum class Ends {
    failure, ///< a status other than eOk and no body
    sound,   ///< eOk and a sound body
    either,  ///< one or the other
    /// a failure, or eOk with a sound body or with none: a boolean that leaves nothing deletes its result
    emptyOrSound,
};

struct Row
{
    // The name goes into the trace, so that a failure deep inside the shared helpers can be tied
    // to its row. Names should stay distinct within a table.
    const char* name;
    Ends ends;
    /// Makes the row's body into out and answers the status of the step that the row tries.
    std::function<Tarn::ErrorStatus(OwnedBody& out)> make;
    /// The status that a failure must be; eOk for any failure.
    Tarn::ErrorStatus failure = Tarn::eOk;
};

// The failures that the running test has seen so far.
int failuresSoFar()
{
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    // The parts are counted because the framework's own failure flag stays set after the first bad
    // row. With a count, the caller can compare before and after and learn whether the current row
    // failed. Fatal and nonfatal failures both count.
    int failures = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        failures += result->GetTestPartResult(i).failed() ? 1 : 0;
    return failures;
}

// Each row is made, judged by its status and then, if a body came out, checked and used. A bad row
// does not stop the table: the loop goes on with the next one, so one run reports all the rows
// that go wrong.
void runRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The count is taken before the row's maker runs, since some makers hold checks of their
        // own. A failure in there also keeps the body from going on to useResult.
        const int failures = failuresSoFar();
        OwnedBody body;
        const Tarn::ErrorStatus status = row.make(body);
        if (status != Tarn::eOk) {
            // After a failure out may still hold the row's input, such as the square that an
            // extrusion started from. It is not looked at, and the holder releases it at the end
            // of the turn.
            EXPECT_NE(row.ends, Ends::sound) << "failed with " << status;
            if (row.failure != Tarn::eOk) {
                EXPECT_EQ(status, row.failure);
            }
            continue;
        }
        EXPECT_NE(row.ends, Ends::failure) << "a step that cannot be made answered eOk";
        // eOk without a body is right for emptyOrSound alone, as when a box is subtracted from its
        // copy. For the other kinds the missing body is a failure, and there is nothing more to
        // check.
        if (!body.get()) {
            EXPECT_EQ(row.ends, Ends::emptyOrSound) << "eOk and no body";
            continue;
        }
        expectSound(body.get());
        // useResult builds on a body that has passed expectSound. Running it on one that has not
        // would bury the first message under failures that follow from it.
        if (failuresSoFar() > failures)
            continue;
        useResult(body.get());
    }
}

// Region from a closed outline of straight sides.
Tarn::ErrorStatus outline(std::vector<KoGePoint3d> points, OwnedBody& region)
{
    // A bulge of 0 means a straight side, and the vector has one entry for each point. For an
    // empty outline the count is 0 and data() may be null, which is what the row without points
    // hands to the modeler.
    const std::vector<double> bulges(points.size(), 0.0);
    return kodb::makeRegion(static_cast<std::int32_t>(points.size()), points.data(), bulges.data(), region.out());
}

Tarn::ErrorStatus square(double side, OwnedBody& region)
{
    // The square is centred on the origin, with its corners in counterclockwise order seen from
    // above. A side of 1 puts them at plus and minus 0.5.
    const double h = side / 2;
    return outline({{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}}, region);
}

// The square region of side 1 in the plane z = 0, off the origin by x.
Tarn::ErrorStatus squareAt(double x, OwnedBody& region)
{
    // The square reaches from x to x + 1 and from 0 to 1 in y. With x = 1 it lies clear of the y
    // axis that the revolutions turn about; with x = -0.5 the axis runs through its middle.
    return outline({{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}}, region);
}

Tarn::ErrorStatus extrude(double side, double height, const KoGeVector3d& direction, double taper, OwnedBody& out)
{
    if (const Tarn::ErrorStatus status = square(side, out); status != Tarn::eOk)
        return status;
    BODY* region = out.get();
    const Tarn::ErrorStatus status = kodb::modelerExtrudeRegion(region, height, direction, taper);
    // The extrusion is expected to change the body in place. If the call put another pointer into
    // region, out would go on holding the old one and the row would check the wrong body. The
    // comparison also runs when the extrusion has failed.
    if (region != out.get())
        ADD_FAILURE() << "the extrusion replaced the region's pointer";
    return status;
}

Tarn::ErrorStatus revolve(double x, const KoGePoint3d& point, const KoGeVector3d& axis, double angle, OwnedBody& out)
{
    if (const Tarn::ErrorStatus status = squareAt(x, out); status != Tarn::eOk)
        return status;
    BODY* region = out.get();
    std::int32_t invalidAxis = 0;
    // As in extrude, the profile is changed in place and out keeps holding it. The status alone
    // decides the row; the invalidAxis flag is taken because the call asks for it.
    return kodb::modelerRevolveRegion(region, point, axis, angle, invalidAxis);
}

// A box to edit.
Tarn::ErrorStatus block(OwnedBody& out)
{
    // The edit rows are built round the side of 2: the volume is 8, the middle lies 1 from each
    // face, and a fillet radius of 2 uses up a whole side. Changing the size changes what those
    // rows test.
    return kodb::modelerMakeBox(2, 2, 2, out.out());
}

std::vector<FACE*> facesOf(BODY* body)
{
    Darray faces;
    EXPECT_EQ(kodb::getAllFaces(body, faces, 0), Tarn::eOk);
    std::vector<FACE*> list;
    for (std::int32_t i = 0; i < faces.length(); ++i)
        list.push_back(static_cast<FACE*>(faces[i]));
    return list;
}

// The first edge of the body, marked with a round of the radius, and the blend made.
Tarn::ErrorStatus fillet(double radius, OwnedBody& out)
{
    (void)block(out);
    Darray edges;
    EXPECT_EQ(kodb::getAllEdges(out.get(), edges, 0), Tarn::eOk);
    Darray one;
    (void)one.add(edges[0]);
    // A blend takes two steps: the edge is marked with its radius, then the marked edges are
    // blended. Either step may refuse a bad radius, and its status becomes the row's. If marking
    // is refused, the blend is not run.
    if (const Tarn::ErrorStatus status = kodb::modelerSetEntityRounds(one, radius, 0.0, 0.0); status != Tarn::eOk)
        return status;
    Darray changed;
    // The blend works on the marked body itself, so out needs no new pointer.
    return kodb::modelerPerformBlend(one, changed);
}

Tarn::ErrorStatus chamfer(double first, double second, OwnedBody& out)
{
    (void)block(out);
    Darray edges;
    EXPECT_EQ(kodb::getAllEdges(out.get(), edges, 0), Tarn::eOk);
    Darray faces;
    // The two distances of a chamfer can differ, so marking needs a face next to the edge as well
    // as the edge. In a cube it does not matter which of the edge's faces comes first.
    EXPECT_EQ(kodb::getAllEdgeFaces(static_cast<EDGE*>(edges[0]), faces, 0), Tarn::eOk);
    Darray one;
    (void)one.add(edges[0]);
    if (const Tarn::ErrorStatus status = kodb::modelerSetEdgeChamfer(one, static_cast<FACE*>(faces[0]), first, second);
        status != Tarn::eOk)
        return status;
    Darray changed;
    return kodb::modelerPerformBlend(one, changed);
}

// The boolean of two boxes of side 2, the tool moved by x: the result goes to out.
Tarn::ErrorStatus boxes(KoDb::BoolOperType operation, double x, OwnedBody& out)
{
    (void)block(out);
    OwnedBody tool;
    (void)block(tool);
    KoGeMatrix3d move;
    // Entry (0, 3) is the shift along x. With boxes of side 2, a shift of 0 makes them coincide, 2
    // lets them share a face, and 5 leaves a gap of 3 between them.
    move(0, 3) = x;
    EXPECT_EQ(kodb::modelerTransformBody(tool.get(), move), Tarn::eOk);
    BODY* first = tool.release();
    // Both holders let go before the call, because the boolean uses up the first operand and
    // writes its result through the second. A holder that still owned either one could delete a
    // body that is already gone.
    BODY* second = out.release();
    const Tarn::ErrorStatus status = kodb::modelerBoolOperBodies(operation, first, second);
    // On success the first operand has been used up by the boolean. On failure it is still there
    // and has no holder, so it is deleted here.
    if (status != Tarn::eOk)
        (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(first));
    // out takes back whatever second holds now: the result, the untouched box after a failure, or
    // null when nothing is left. The null is how runRows recognizes an empty result.
    out.out() = second;
    return status;
}

} // namespace

TEST_F(SolidModelerTest, PrimitivesOfEveryBadSizeFailOrAreSound)
{
    const auto box = [](double l, double w, double h) {
        // The sizes are captured by value because the maker runs later, from inside runRows. By
        // then the parameters of the outer lambda are gone, and a reference to them would dangle.
        return [=](OwnedBody& out) { return kodb::modelerMakeBox(l, w, h, out.out()); };
    };
    const auto wedge = [](double l, double w, double h) {
        return [=](OwnedBody& out) { return kodb::modelerMakeWedge(l, w, h, out.out()); };
    };
    // One call makes cylinders and cones. A top radius equal to the base gives a cylinder, 0 gives
    // a cone to a point, and differing x and y radii make the base an ellipse.
    const auto frustum = [](double h, double x, double y, double top) {
        return [=](OwnedBody& out) { return kodb::modelerMakeFrustum(h, x, y, top, out.out()); };
    };
    const auto sphere = [](double r) { return [=](OwnedBody& out) { return kodb::modelerMakeSphere(r, out.out()); }; };
    const auto torus = [](double major, double minor) {
        return [=](OwnedBody& out) { return kodb::modelerMakeTorus(major, minor, out.out()); };
    };
    const auto pyramid = [](double h, double x, double y, double top, std::int32_t sides) {
        return [=](OwnedBody& out) { return kodb::modelerMakePyramid(h, x, y, top, sides, out.out()); };
    };
    const Tarn::ErrorStatus range = Tarn::eOutOfRange;
    // The sign of a size means different things to different primitives. A box of width -1 is
    // refused while a wedge with three negative sizes is sound. A torus of radii 1 and 2 is
    // refused while one of -1 and 2 is sound. Rows that must fail name eOutOfRange, so a failure
    // from deeper in the modeler does not pass for a check of the sizes.
    runRows({
        {"box of zero length", Ends::failure, box(0, 1, 1), range},
        {"box of negative width", Ends::failure, box(1, -1, 1), range},
        {"box of NaN height", Ends::failure, box(1, 1, kNaN), range},
        {"box of infinite length", Ends::failure, box(kInf, 1, 1), range},
        {"box of huge sides", Ends::either, box(1e30, 1e30, 1e30)},
        {"box of tiny sides", Ends::failure, box(1e-9, 1, 1), range},
        {"wedge of zero height", Ends::failure, wedge(1, 1, 0), range},
        {"wedge of NaN width", Ends::failure, wedge(1, kNaN, 1), range},
        {"wedge of infinite length", Ends::failure, wedge(-kInf, 1, 1), range},
        {"wedge mirrored", Ends::sound, wedge(-1, -2, -3)},
        {"cylinder of zero radius", Ends::failure, frustum(1, 0, 0, 0), range},
        {"cylinder of NaN radius", Ends::failure, frustum(1, kNaN, kNaN, kNaN), range},
        {"cylinder of NaN top", Ends::failure, frustum(1, 1, 1, kNaN), range},
        {"cylinder of infinite height", Ends::failure, frustum(kInf, 1, 1, 1), range},
        {"cone of negative top", Ends::failure, frustum(1, 1, 1, -1), range},
        {"cone of infinite top", Ends::failure, frustum(1, 1, 1, kInf), range},
        {"cone to a point", Ends::sound, frustum(2, 1, 1, 0)},
        {"elliptic cone to a point", Ends::sound, frustum(2, 1, 2, 0)},
        {"sphere of zero radius", Ends::failure, sphere(0), range},
        {"sphere of negative radius", Ends::failure, sphere(-1), range},
        {"sphere of NaN radius", Ends::failure, sphere(kNaN), range},
        {"sphere of infinite radius", Ends::failure, sphere(kInf), range},
        {"sphere of large radius", Ends::sound, sphere(1e6)},
        {"torus whose minor radius passes the major", Ends::failure, torus(1, 2), range},
        {"torus of equal radii", Ends::failure, torus(1, 1), range},
        {"torus of negative major radius", Ends::sound, torus(-1, 2)},
        {"torus of NaN radii", Ends::failure, torus(kNaN, 1), range},
        {"torus of infinite minor radius", Ends::failure, torus(1, kInf), range},
        {"pyramid of two sides", Ends::failure, pyramid(1, 1, 1, 0, 2), range},
        {"pyramid of 33 sides", Ends::failure, pyramid(1, 1, 1, 0, 33), range},
        {"pyramid of NaN top", Ends::failure, pyramid(1, 1, 1, kNaN, 4), range},
        {"pyramid of infinite height", Ends::failure, pyramid(kInf, 1, 1, 0, 4), range},
        {"pyramid of NaN radius", Ends::failure, pyramid(1, kNaN, 1, 0, 4), range},
        {"frustum of a pyramid", Ends::sound, pyramid(1, 2, 1, 1, 5)},
    });
}

TEST_F(SolidModelerTest, SweepsOfDegenerateInputsFailOrAreSound)
{
    // The rows may capture these two by reference, because runRows finishes before the test
    // function leaves its scope.
    const KoGeVector3d up(0, 0, 1);
    const KoGeVector3d none(0, 0, 0);
    runRows({
        {"region of zero area", Ends::failure,
         [](OwnedBody& out) {
             // The three corners lie on one line, so the outline closes without enclosing
             // anything.
             return outline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, out);
         }},
        {"region of a crossing outline", Ends::either,
         [](OwnedBody& out) {
             // The sides from (0, 0) to (1, 1) and from (1, 0) to (0, 1) cross at (0.5, 0.5). The
             // outline is two triangles that run in opposite senses, so their signed areas cancel
             // to 0. The modeler may refuse it or make a region, but a region has to be sound.
             return outline({{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, out);
         }},
        {"region of NaN corners", Ends::failure,
         [](OwnedBody& out) {
             return outline({{0, 0, 0}, {kNaN, 0, 0}, {1, 1, 0}}, out);
         }},
        {"region of infinite corners", Ends::failure,
         [](OwnedBody& out) {
             return outline({{0, 0, 0}, {kInf, 0, 0}, {1, 1, 0}}, out);
         }},
        {"region of no points", Ends::failure, [](OwnedBody& out) { return outline({}, out); }},
        {"extrusion of zero height", Ends::failure, [&](OwnedBody& out) { return extrude(1, 0, up, 0, out); }},
        {"extrusion of NaN height", Ends::failure, [&](OwnedBody& out) { return extrude(1, kNaN, up, 0, out); }},
        {"extrusion of infinite height", Ends::failure, [&](OwnedBody& out) { return extrude(1, kInf, up, 0, out); }},
        {"extrusion along no direction", Ends::sound, [&](OwnedBody& out) { return extrude(1, 1, none, 0, out); }},
        {"extrusion of a long thin bar", Ends::sound, [&](OwnedBody& out) { return extrude(1, 2000, up, 0, out); }},
        {"extrusion in the profile's plane", Ends::failure,
         [&](OwnedBody& out) { return extrude(1, 1, KoGeVector3d(1, 0, 0), 0, out); }},
        {"extrusion along NaN", Ends::failure,
         [&](OwnedBody& out) { return extrude(1, 1, KoGeVector3d(kNaN, 0, 1), 0, out); }},
        {"extrusion of NaN taper", Ends::failure, [&](OwnedBody& out) { return extrude(1, 1, up, kNaN, out); }},
        {"taper that closes the profile", Ends::either,
         [&](OwnedBody& out) { return extrude(1, 10, up, pi / 4, out); }},
        {"taper of a right angle", Ends::failure, [&](OwnedBody& out) { return extrude(1, 1, up, pi / 2, out); }},
        {"revolution about an axis through the profile", Ends::failure,
         [](OwnedBody& out) {
             // The square spans -0.5 to 0.5 in x and the y axis cuts it in two. Half a turn would
             // sweep each half through the space of the other.
             return revolve(-0.5, {0, 0, 0}, {0, 1, 0}, pi, out);
         }},
        {"revolution of a wide ring", Ends::sound,
         [&](OwnedBody& out) {
             // A full turn gives a ring of inner radius 1000, outer radius 1001 and height 1, with
             // a volume of 2001 pi, about 6286. The section is tiny beside the radius, which
             // strains tolerances that depend on size.
             return revolve(1000, {0, 0, 0}, {0, 1, 0}, 2 * pi, out);
         }},
        {"revolution of angle 0", Ends::failure,
         [](OwnedBody& out) {
             return revolve(1, {0, 0, 0}, {0, 1, 0}, 0, out);
         }},
        {"revolution of angle 1e300", Ends::sound,
         [](OwnedBody& out) {
             // The angle is finite, so unlike infinity it is not refused. At this magnitude
             // neighbouring doubles lie much further apart than a full turn, so no particular
             // angle can be expected; the row asks just for a sound body.
             return revolve(1, {0, 0, 0}, {0, 1, 0}, 1e300, out);
         }},
        {"revolution of NaN angle", Ends::failure,
         [](OwnedBody& out) {
             return revolve(1, {0, 0, 0}, {0, 1, 0}, kNaN, out);
         }},
        {"revolution of infinite angle", Ends::failure,
         [](OwnedBody& out) {
             return revolve(1, {0, 0, 0}, {0, 1, 0}, kInf, out);
         }},
        {"revolution about no axis", Ends::failure,
         [](OwnedBody& out) {
             return revolve(1, {0, 0, 0}, {0, 0, 0}, pi, out);
         }},
        {"revolution about a NaN axis", Ends::failure,
         [](OwnedBody& out) {
             return revolve(1, {0, 0, 0}, {kNaN, 1, 0}, pi, out);
         }},
        {"revolution about an axis at a NaN point", Ends::failure,
         [](OwnedBody& out) {
             return revolve(1, {kNaN, 0, 0}, {0, 1, 0}, pi, out);
         }},
        {"revolution about the profile's normal", Ends::failure,
         [](OwnedBody& out) {
             // The axis is perpendicular to the plane of the square. The turn slides the square
             // within its own plane and encloses no volume.
             return revolve(1, {0, 0, 0}, {0, 0, 1}, pi, out);
         }},
        {"sweep along a path in the profile's plane", Ends::either,
         [](OwnedBody& out) {
             (void)square(1, out);
             // The path runs along x inside the plane z = 0, where the square lies as well, so the
             // sweep has no height. The path stays the caller's and is deleted whatever the
             // status.
             ENTITY* path = kodb::modelerMakeLineEdge({0, 0, 0}, {5, 0, 0}, 0);
             BODY* region = out.get();
             const Tarn::ErrorStatus status = kodb::modelerExtrudeRegionAlongPath(region, path, 0.0);
             (void)kodb::modelerDeleteEntity(path);
             return status;
         }},
        {"sweep along a path of zero length", Ends::failure,
         [](OwnedBody& out) {
             (void)square(1, out);
             ENTITY* path = kodb::modelerMakeLineEdge({0, 0, 0}, {0, 0, 0}, 0);
             BODY* region = out.get();
             const Tarn::ErrorStatus status = kodb::modelerExtrudeRegionAlongPath(region, path, 0.0);
             (void)kodb::modelerDeleteEntity(path);
             return status;
         }},
        {"sweep along a path to a NaN point", Ends::failure,
         [](OwnedBody& out) {
             (void)square(1, out);
             ENTITY* path = kodb::modelerMakeLineEdge({0, 0, 0}, {0, kNaN, 5}, 0);
             BODY* region = out.get();
             const Tarn::ErrorStatus status = kodb::modelerExtrudeRegionAlongPath(region, path, 0.0);
             // No edge may come back for an end that is NaN. The sweep then receives a null path,
             // which must fail just as a bad path must, and there is nothing to delete.
             if (path)
                 (void)kodb::modelerDeleteEntity(path);
             return status;
         }},
        {"sweep along no path", Ends::failure,
         [](OwnedBody& out) {
             (void)square(1, out);
             BODY* region = out.get();
             return kodb::modelerExtrudeRegionAlongPath(region, nullptr, 0.0);
         }},
        {"sweep of a solid along a path", Ends::failure,
         [](OwnedBody& out) {
             (void)block(out);
             // The path is a good one of length 5, so the refusal has to come from the profile
             // being a solid.
             ENTITY* path = kodb::modelerMakeLineEdge({0, 0, 0}, {0, 0, 5}, 0);
             BODY* body = out.get();
             const Tarn::ErrorStatus status = kodb::modelerExtrudeRegionAlongPath(body, path, 0.0);
             (void)kodb::modelerDeleteEntity(path);
             return status;
         }},
    });
}

TEST_F(SolidModelerTest, LoftsOfSectionsOfDifferentKindsFailOrAreSound)
{
    // The sections are made by each row, kept for the loft and deleted after it.
    const auto loft = [](std::vector<std::function<ENTITY*()>> makers) {
        // The makers are captured by value, since the parameter is gone by the time the row runs.
        // The sections are built inside the row, so that their own checks count towards that row.
        return [makers](OwnedBody& out) {
            std::vector<ENTITY*> made;
            Darray sections;
            for (const auto& maker : makers) {
                made.push_back(maker());
                (void)sections.add(made.back());
            }
            Darray guides;
            const Tarn::ErrorStatus status =
                kodb::modelerMakeLoftedBody(sections, guides, nullptr, 1, KoDbLoftOptions(), out.out());
            // The loft leaves its sections to the caller, so they are deleted on success and on
            // failure alike. Null entries come from the row of a null section and are skipped.
            for (ENTITY* section : made)
                if (section)
                    (void)kodb::modelerDeleteEntity(section);
            return status;
        };
    };
    const auto squareAtHeight = [](double z, double side) {
        return [=]() -> ENTITY* {
            const double h = side / 2;
            // The same square shape at height z, handed over as a bare pointer. The loft row that
            // calls the maker deletes it.
            const KoGePoint3d points[4] = {{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}};
            const double bulges[4] = {};
            BODY* region = nullptr;
            EXPECT_EQ(kodb::makeRegion(4, points, bulges, region), Tarn::eOk);
            return reinterpret_cast<ENTITY*>(region);
        };
    };
    const auto lineAtHeight = [](double z) {
        return [=]() { return kodb::modelerMakeLineEdge({-1, 0, z}, {1, 0, z}, 0); };
    };
    const auto pointAt = [](double z) { return [=]() { return kodb::modelerMakePointBody({0, 0, z}); }; };
    const auto solid = []() -> ENTITY* {
        BODY* body = nullptr;
        EXPECT_EQ(kodb::modelerMakeSphere(1, body), Tarn::eOk);
        return reinterpret_cast<ENTITY*>(body);
    };
    // A null pointer in the list of sections, which the loft has to refuse and must not
    // dereference.
    const auto nothing = []() -> ENTITY* { return nullptr; };
    runRows({
        {"loft of two squares", Ends::sound, loft({squareAtHeight(0, 1), squareAtHeight(1, 2)})},
        {"loft of a square to a point", Ends::sound, loft({squareAtHeight(0, 1), pointAt(1)})},
        {"loft of a square and an open line", Ends::either, loft({squareAtHeight(0, 1), lineAtHeight(1)})},
        {"loft of a line and a point", Ends::either, loft({lineAtHeight(0), pointAt(1)})},
        {"loft of two points", Ends::failure, loft({pointAt(0), pointAt(1)})},
        {"loft of one section", Ends::failure, loft({squareAtHeight(0, 1)})},
        {"loft of two squares in one place", Ends::failure, loft({squareAtHeight(0, 1), squareAtHeight(0, 1)})},
        {"loft through a solid", Ends::either, loft({squareAtHeight(-3, 1), solid, squareAtHeight(3, 1)})},
        {"loft of a null section", Ends::failure, loft({squareAtHeight(0, 1), nothing})},
    });
}

TEST_F(SolidModelerTest, BlendsOfBadRadiiFailOrAreSound)
{
    // The box has edges of length 2, so a radius or distance of 50 cannot fit, while a radius of 2
    // just reaches the far side and may go either way. The chamfer rows put the bad value first
    // for 0 and -1 and second for NaN, so both arguments are tried.
    runRows({
        {"fillet of radius 0", Ends::failure, [](OwnedBody& out) { return fillet(0, out); }},
        {"fillet of negative radius", Ends::failure, [](OwnedBody& out) { return fillet(-0.5, out); }},
        {"fillet of NaN radius", Ends::failure, [](OwnedBody& out) { return fillet(kNaN, out); }},
        {"fillet of infinite radius", Ends::failure, [](OwnedBody& out) { return fillet(kInf, out); }},
        {"fillet larger than the body", Ends::failure, [](OwnedBody& out) { return fillet(50, out); }},
        {"fillet of the whole side", Ends::either, [](OwnedBody& out) { return fillet(2, out); }},
        {"chamfer of distance 0", Ends::failure, [](OwnedBody& out) { return chamfer(0, 0.5, out); }},
        {"chamfer of negative distance", Ends::failure, [](OwnedBody& out) { return chamfer(-1, 0.5, out); }},
        {"chamfer of NaN distance", Ends::failure, [](OwnedBody& out) { return chamfer(0.5, kNaN, out); }},
        {"chamfer larger than the body", Ends::failure, [](OwnedBody& out) { return chamfer(50, 50, out); }},
        {"blend of no marked edge", Ends::failure,
         [](OwnedBody& out) {
             (void)block(out);
             // Neither the box nor the array has a marked edge. The call has to say so with a
             // failure and not answer eOk for having done nothing.
             Darray none;
             Darray changed;
             return kodb::modelerPerformBlend(none, changed);
         }},
    });
}

TEST_F(SolidModelerTest, BooleansOfOddPairsFailOrAreSound)
{
    runRows({
        {"union of a body with itself", Ends::failure,
         [](OwnedBody& out) {
             (void)block(out);
             // Both operands are one and the same body. A boolean uses up one operand and writes
             // the other, so the pair must be refused before anything is touched: out keeps its
             // ownership and releases the body afterwards.
             BODY* first = out.get();
             BODY* second = out.get();
             return kodb::modelerBoolOperBodies(KoDb::kBoolUnite, first, second);
         }},
        {"union of a body with its copy", Ends::sound, [](OwnedBody& out) { return boxes(KoDb::kBoolUnite, 0, out); }},
        {"subtraction of a copy leaves nothing", Ends::emptyOrSound,
         [](OwnedBody& out) { return boxes(KoDb::kBoolSubtract, 0, out); }},
        {"union of boxes that touch", Ends::sound, [](OwnedBody& out) { return boxes(KoDb::kBoolUnite, 2, out); }},
        {"intersection of boxes that touch", Ends::emptyOrSound,
         [](OwnedBody& out) { return boxes(KoDb::kBoolIntersect, 2, out); }},
        {"intersection of boxes apart", Ends::emptyOrSound,
         [](OwnedBody& out) { return boxes(KoDb::kBoolIntersect, 5, out); }},
        {"operation of no kind", Ends::failure,
         [](OwnedBody& out) { return boxes(static_cast<KoDb::BoolOperType>(77), 1, out); }},
        {"union with an empty body", Ends::failure,
         [](OwnedBody& out) {
             (void)block(out);
             OwnedBody empty;
             (void)block(empty);
             OwnedBody copy;
             (void)block(copy);
             // The tool is an exact copy of the blank, so the subtraction leaves nothing. Both are
             // released from their holders first, because the boolean uses them up.
             BODY* tool = copy.release();
             BODY* blank = empty.release();
             EXPECT_EQ(kodb::modelerBoolOperBodies(KoDb::kBoolSubtract, tool, blank), Tarn::eOk);
             // What is left of a body that lost all of it is no body; a host that goes on with a stale copy
             // of the pointer hands a deleted body, which the modeler must not take for one.
             EXPECT_EQ(blank, nullptr);
             // The null stands for the body that the subtraction used up. The box in out is a good
             // operand, so the failure can come from the first one alone.
             BODY* first = nullptr;
             BODY* second = out.get();
             return kodb::modelerBoolOperBodies(KoDb::kBoolUnite, first, second);
         }},
        {"union of a region and a solid", Ends::failure,
         [](OwnedBody& out) {
             (void)block(out);
             OwnedBody region;
             (void)square(1, region);
             // The holders keep both bodies during this call, unlike in boxes. That works because
             // the pair must be refused and left alive, after which each holder releases its own.
             BODY* first = region.get();
             BODY* second = out.get();
             return kodb::modelerBoolOperBodies(KoDb::kBoolUnite, first, second);
         }},
        {"intersection of a region and a solid", Ends::emptyOrSound,
         [](OwnedBody& out) {
             (void)square(1, out);
             OwnedBody solid;
             (void)block(solid);
             // An intersection of the two kinds may succeed, so ownership is given up before the
             // call and settled afterwards in the same way as in boxes.
             BODY* first = out.release();
             BODY* second = solid.release();
             const Tarn::ErrorStatus status = kodb::modelerBoolOperBodies(KoDb::kBoolIntersect, first, second);
             if (status != Tarn::eOk)
                 (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(first));
             out.out() = second;
             return status;
         }},
        {"region boolean of a region and a solid", Ends::failure,
         [](OwnedBody& out) {
             (void)block(out);
             OwnedBody region;
             (void)square(1, region);
             BODY* first = region.get();
             BODY* second = out.get();
             return kodb::modelerBoolOperRegions(KoDb::kBoolUnite, first, second);
         }},
    });
}

TEST_F(SolidModelerTest, EditsThatCannotBeMadeFailOrAreSound)
{
    // Wraps an edit into a row: a fresh box is made, its faces are listed, and the edit gets both.
    // The edit changes the box in place, so its status is all that has to come back.
    const auto onFaces = [](std::function<Tarn::ErrorStatus(BODY*, std::vector<FACE*>&)> edit) {
        return [edit](OwnedBody& out) {
            (void)block(out);
            std::vector<FACE*> faces = facesOf(out.get());
            return edit(out.get(), faces);
        };
    };
    runRows({
        {"slice by a plane that misses", Ends::sound,
         [](OwnedBody& out) {
             (void)block(out);
             const double point[3] = {0, 0, 10};
             const double normal[3] = {0, 0, 1};
             // The start value of -1 tells a flag that the call never wrote from the 0 that means
             // no cut. The plane at z = 10 passes clear of the box: eOk is expected, with no
             // second body, the same pointer and the volume still 8.
             std::int32_t done = -1;
             BODY* body = out.get();
             BODY* other = nullptr;
             const Tarn::ErrorStatus status = sliceBody(point, normal, 1, done, body, other);
             EXPECT_EQ(done, 0);
             EXPECT_EQ(other, nullptr);
             EXPECT_EQ(body, out.get());
             EXPECT_NEAR(volumeOf(out.get()), 8.0, 1e-9);
             return status;
         }},
        {"slice by a plane of no normal", Ends::failure,
         [](OwnedBody& out) {
             (void)block(out);
             const double point[3] = {0, 0, 0};
             // A normal of zero length names no plane, so there is nothing to cut by. The status
             // must be a failure, unlike for a good plane that merely misses.
             const double normal[3] = {0, 0, 0};
             std::int32_t done = -1;
             BODY* body = out.get();
             BODY* other = nullptr;
             return sliceBody(point, normal, 1, done, body, other);
         }},
        {"slice by a plane of NaN point", Ends::failure,
         [](OwnedBody& out) {
             (void)block(out);
             const double point[3] = {kNaN, 0, 0};
             const double normal[3] = {0, 0, 1};
             std::int32_t done = -1;
             BODY* body = out.get();
             BODY* other = nullptr;
             return sliceBody(point, normal, 1, done, body, other);
         }},
        {"offset of a face past the body", Ends::either,
         onFaces([](BODY*, std::vector<FACE*>& faces) { return kodb::modelerOffsetFaces(1, faces.data(), -5.0); })},
        {"offset of faces by NaN", Ends::failure,
         onFaces([](BODY*, std::vector<FACE*>& faces) { return kodb::modelerOffsetFaces(1, faces.data(), kNaN); })},
        {"offset of the body inwards past its middle", Ends::failure,
         [](OwnedBody& out) {
             (void)block(out);
             // Opposite faces lie 2 apart and each moves in by 1.5, so they would pass each other
             // by 1. No body is left to make.
             return kodb::modelerOffsetBody(out.get(), -1.5);
         }},
        {"offset of the body by infinity", Ends::failure,
         [](OwnedBody& out) {
             (void)block(out);
             return kodb::modelerOffsetBody(out.get(), kInf);
         }},
        {"shell thicker than the body", Ends::failure, onFaces([](BODY* body, std::vector<FACE*>& faces) {
             return kodb::modelerShellBody(body, 1, faces.data(), 5.0, 0);
         })},
        {"shell of NaN thickness", Ends::failure, onFaces([](BODY* body, std::vector<FACE*>& faces) {
             return kodb::modelerShellBody(body, 1, faces.data(), kNaN, 0);
         })},
        {"shell of a negative count", Ends::failure, onFaces([](BODY* body, std::vector<FACE*>& faces) {
             // The face pointer is good and just the count is wrong. As a loop bound, -3 would run
             // no turns and look like success; taken as unsigned it would be huge. It has to be
             // refused as it stands.
             return kodb::modelerShellBody(body, -3, faces.data(), 0.1, 0);
         })},
        {"taper of faces by NaN", Ends::failure, onFaces([](BODY*, std::vector<FACE*>& faces) {
             return kodb::modelerTaperFaces(1, faces.data(), {0, 0, 0}, {0, 0, 1}, kNaN);
         })},
        {"extrusion of a face by NaN", Ends::failure, onFaces([](BODY* body, std::vector<FACE*>& faces) {
             return kodb::modelerExtrudeFaces(body, 1, faces.data(), kNaN, 0);
         })},
        {"move of faces by a singular matrix", Ends::failure, onFaces([](BODY*, std::vector<FACE*>& faces) {
             // The zero factors collapse the face into a single point at the origin.
             return kodb::modelerTransformFaces(1, faces.data(), scaling(0, 0, 0));
         })},
        {"move of faces by no move", Ends::either, onFaces([](BODY*, std::vector<FACE*>& faces) {
             return kodb::modelerTransformFaces(1, faces.data(), KoGeMatrix3d());
         })},
        {"move of faces by a NaN shift", Ends::failure, onFaces([](BODY*, std::vector<FACE*>& faces) {
             KoGeMatrix3d shift;
             // Entry (2, 3) is the shift along z. The upper left part of the matrix is still an
             // identity, so a check of that part alone, for instance by its determinant, would not
             // notice the NaN.
             shift(2, 3) = kNaN;
             return kodb::modelerTransformFaces(1, faces.data(), shift);
         })},
        {"imprint of a curve that misses", Ends::either,
         [](OwnedBody& out) {
             (void)block(out);
             ENTITY* line = kodb::modelerMakeLineEdge({10, 10, 10}, {11, 10, 10}, 0);
             const Tarn::ErrorStatus status = kodb::modelerImprintEntity(out.get(), line);
             (void)kodb::modelerDeleteEntity(line);
             return status;
         }},
        {"imprint of a line to an infinite point", Ends::either,
         [](OwnedBody& out) {
             (void)block(out);
             ENTITY* line = kodb::modelerMakeLineEdge({0, 0, 0}, {kInf, 0, 0}, 0);
             const Tarn::ErrorStatus status = kodb::modelerImprintEntity(out.get(), line);
             // An end at infinity may give no edge at all. The imprint is then called with null,
             // whose failure this row accepts as well.
             if (line)
                 (void)kodb::modelerDeleteEntity(line);
             return status;
         }},
        {"imprint of nothing", Ends::failure,
         [](OwnedBody& out) {
             (void)block(out);
             return kodb::modelerImprintEntity(out.get(), nullptr);
         }},
        {"separation of a body of one lump", Ends::sound,
         [](OwnedBody& out) {
             (void)block(out);
             Darray lumps;
             const Tarn::ErrorStatus status = kodb::modelerSeparateBody(out.get(), lumps);
             // The list may contain the body itself as one of its lumps. That one still belongs to
             // out, and deleting it here would release it twice.
             for (std::int32_t i = 0; i < lumps.length(); ++i)
                 if (lumps[i] != out.get())
                     (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(lumps[i]));
             EXPECT_EQ(kodb::modelerCountLumps(out.get()), 1);
             return status;
         }},
        {"thickening of a solid", Ends::failure,
         [](OwnedBody& out) {
             (void)block(out);
             // Thickening gives a wall to a sheet such as a region. A solid has no sheet to
             // thicken, so the call has to fail.
             return kodb::modelerThicken(1.0, false, out.get());
         }},
        {"thickening of a region by NaN", Ends::failure,
         [](OwnedBody& out) {
             (void)square(1, out);
             return kodb::modelerThicken(kNaN, false, out.get());
         }},
    });
}

TEST_F(SolidModelerTest, TransformsOfEveryKindLeaveASoundBodyOrFail)
{
    // The rows above run these on every body they make; here on the kinds of body that the rows do not end with.
    OwnedBody region;
    ASSERT_EQ(square(2, region), Tarn::eOk);
    useResult(region.get());
    OwnedBody ring;
    // With radii of 3 and 1 the torus has an open hole. Its volume is 2 pi squared times 3, about
    // 59.2, which the non-uniform scaling in useResult must bring to about 177.7.
    ASSERT_EQ(kodb::modelerMakeTorus(3, 1, ring.out()), Tarn::eOk);
    useResult(ring.get());
}

TEST_F(SolidModelerTest, CurveEditsOfValuesThatAreNotNumbersLeaveASoundCurve)
{
    // Each edit of a free curve with a value that is not finite is refused or leaves a curve of finite length that
    // the modeler's check accepts.
    const auto ellipse = [] {
        // A whole ellipse with a major radius of 4 and a ratio of 0.5, hence a minor radius of 2.
        // Its length is about 19.4, so a length that is zero, negative or not finite afterwards
        // can be laid to the edit.
        return kodb::modelerCreateEllipseEntry({1, 2, 3}, {0, 0, 1}, {4, 0, 0}, 0.5, 0, 2 * pi, 1);
    };
    const auto spline = [] {
        KoGePoint3dArray points;
        for (const KoGePoint3d& point :
             {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0), KoGePoint3d(3, 1, 0), KoGePoint3d(4, 3, 0)})
            points.append(point);
        // Four fit points are enough for the edits below, which change the control point and the
        // weight at index 1.
        return kodb::modelerSplineFromFitPoints(points, 4, 0.0, KoGeVector3d(), KoGeVector3d());
    };
    struct Edit
    {
        const char* name;
        std::function<ENTITY*()> make;
        // An edit answers nothing, even where the call underneath gives a status. A refusal and a
        // harmless change are both accepted; what counts is the state of the curve afterwards.
        std::function<void(ENTITY*)> edit;
    };
    const KoGePoint3d nanPoint(kNaN, 0, 0);
    // Just one component is NaN and the others are ordinary numbers, so a check that looks at part
    // of the vector may miss it.
    const KoGeVector3d nanVector(kNaN, 1, 0);
    const std::vector<Edit> edits = {
        {"ellipse centre", ellipse, [&](ENTITY* c) { kodb::modelerSetEllipseCenter(c, nanPoint); }},
        {"ellipse major axis", ellipse, [&](ENTITY* c) { kodb::modelerSetEllipseMajorAxis(c, nanVector, 0); }},
        {"ellipse major axis turned", ellipse, [&](ENTITY* c) { kodb::modelerSetEllipseMajorAxis(c, nanVector, 1); }},
        {"ellipse minor axis", ellipse, [&](ENTITY* c) { kodb::modelerSetEllipseMinorAxis(c, nanVector, 0); }},
        {"ellipse ratio", ellipse, [](ENTITY* c) { kodb::modelerSetEllipseRadiusRatio(c, kNaN); }},
        {"ellipse angles", ellipse, [](ENTITY* c) { (void)kodb::modelerSetEllipseAngles(c, kNaN, 1); }},
        {"spline control point", spline, [&](ENTITY* c) { (void)kodb::modelerSetControlPointAt(c, 1, nanPoint); }},
        {"spline weight", spline, [](ENTITY* c) { (void)kodb::modelerSetWeightAt(c, 1, kInf); }},
        {"spline knot", spline, [](ENTITY* c) { (void)kodb::modelerInsertKnot(c, kNaN); }},
        {"spline fit tolerance", spline, [](ENTITY* c) { (void)kodb::modelerSetFitTolerance(c, kNaN); }},
        {"spline fit tangents", spline,
         [&](ENTITY* c) { (void)kodb::modelerSetFitTangents(c, nanVector, KoGeVector3d(1, 0, 0)); }},
        {"curve transform", ellipse,
         [](ENTITY* c) { (void)kodb::modelerTransformBody(reinterpret_cast<BODY*>(c), scaling(kNaN, 1, 1)); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        ENTITY* curve = edit.make();
        // ASSERT ends the whole test here, because the edit needs a curve. The checks after it are
        // EXPECT, so that the curve is still deleted at the end of the turn when one of them
        // fails.
        ASSERT_NE(curve, nullptr);
        edit.edit(curve);
        // The -1 fails the test for a positive length if the call answers eOk and writes nothing.
        double length = -1.0;
        EXPECT_EQ(kodb::modelerGetLength(curve, length), Tarn::eOk);
        EXPECT_TRUE(std::isfinite(length) && length > 0.0) << length;
        EXPECT_EQ(kodb::modelerCheckEntity(curve), Tarn::eOk);
        (void)kodb::modelerDeleteEntity(curve);
    }
}
