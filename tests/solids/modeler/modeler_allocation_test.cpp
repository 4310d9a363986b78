// The module's operations that hand out new bodies while memory runs out: each answers a failure, handing out nothing
// or, where the caller deletes them, the lumps made before it, or answers eOk with the bodies; the sanitizer build
// finds a body made and then lost on the way out. A shortage within the kernel answers eOutOfMemory, where it read as
// a failure of the modeler.

#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/plane.h>

#include "database/filers/binary/memory_filer.h"
#include "entities/splines/curve_backend.h"
#include "solids/modeler/cutting_bodies.h"
#include "solids/modeler/modeler_support.h"
#include "solids/modeler/stored_bodies.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using kodb::test::OwnedBody;

class ModelerFailedAllocation : public kodb::test::SolidModelerTest
{};

// A box whose faces carry colours of their own, so that a copy has its parts' looks to take too.
void makeColouredBox(OwnedBody& box, const KoGeVector3d& at)
{
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, box.out()), Tarn::eOk);
    ASSERT_EQ(kodb::modelerTransformBody(box.get(), KoGeMatrix3d::translation(at)), Tarn::eOk);
    Darray faces;
    ASSERT_EQ(kodb::getAllFaces(box.get(), faces, 0), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    for (std::int32_t i = 0; i < faces.length(); ++i)
        ASSERT_EQ(kodb::modelerSetColorEntry(static_cast<ENTITY*>(faces[i]), red.entityColor(), 0), Tarn::eOk);
}

// The body read back from the record a filer of the version holds.
Tarn::ErrorStatus restoredFrom(BODY* source, KoDb::KoDbZsfVersion version, std::vector<ENTITY*>& made)
{
    KoDbMemoryZsfFiler filer;
    filer.setVersion(version, KoDb::kMReleaseCurrent);
    if (const Tarn::ErrorStatus saved =
            kodbAcisSaveEntityToZsfFiler2(&filer, reinterpret_cast<ENTITY*>(source), nullptr);
        saved != Tarn::eOk)
        return saved;
    if (filer.seek(0, 0) != Tarn::eOk)
        return Tarn::eInvalidInput;
    ENTITY* restored = nullptr;
    const Tarn::ErrorStatus status = kodbAcisRestoreEntityFromZsfFiler(&filer, restored);
    if (restored)
        made.push_back(restored);
    return status;
}

TEST_F(ModelerFailedAllocation, ABodyMadeForTheCallerIsHandedOutOrFreed)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    struct Case
    {
        const char* name;
        // Runs the operation on the source; answers its status and what it handed out, which the caller deletes.
        std::function<Tarn::ErrorStatus(BODY* source, std::vector<ENTITY*>& made)> run;
        // Whether a failure may hand out what was made before it, for the caller to delete.
        bool partsOnFailure = false;
        // Whether every failure is the shortage itself, eOutOfMemory; the stored forms' writer and reader answer a
        // record they could not make or read as a failure of the modeler.
        bool answersShortage = true;
    };
    const std::vector<Case> cases = {
        {"copy",
         [](BODY* source, std::vector<ENTITY*>& made) {
             ENTITY* copy = nullptr;
             const Tarn::ErrorStatus status = kodb::modelerCopyEntityEntry(reinterpret_cast<ENTITY*>(source), copy);
             if (copy)
                 made.push_back(copy);
             return status;
         }},
        {"conversion to NURBS",
         [](BODY* source, std::vector<ENTITY*>& made) {
             BODY* converted = nullptr;
             const Tarn::ErrorStatus status = kodb::modelerConvertToNurbs(source, converted);
             if (converted)
                 made.push_back(reinterpret_cast<ENTITY*>(converted));
             return status;
         }},
        {"lumps separated",
         [](BODY* source, std::vector<ENTITY*>& made) {
             Darray lumps;
             const Tarn::ErrorStatus status = kodb::modelerSeparateBody(source, lumps);
             for (std::int32_t i = 0; i < lumps.length(); ++i)
                 made.push_back(static_cast<ENTITY*>(lumps[i]));
             return status;
         },
         true},
        {"read back from a stream",
         [](BODY* source, std::vector<ENTITY*>& made) { return restoredFrom(source, KoDb::kZsf2010, made); }, false,
         false},
        {"read back from text",
         [](BODY* source, std::vector<ENTITY*>& made) { return restoredFrom(source, KoDb::kZsf2000, made); }, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int faults = 0;
        int shortages = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            // Two boxes apart in one body: two lumps.
            OwnedBody source;
            makeColouredBox(source, KoGeVector3d(0, 0, 0));
            OwnedBody other;
            makeColouredBox(other, KoGeVector3d(10, 0, 0));
            BODY* tool = other.release();
            BODY* blank = source.release();
            ASSERT_EQ(kodb::modelerBoolOperBodies(KoDb::kBoolUnite, tool, blank), Tarn::eOk);
            source.out() = blank;
            if (tool)
                (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(tool));
            // Room for what is handed out, taken before the fault so that keeping it cannot fail.
            std::vector<ENTITY*> made;
            made.reserve(8);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool fired = false;
            {
                kodb::test::ScopedAllocationFault fault(nth);
                try {
                    status = c.run(source.get(), made);
                } catch (const std::bad_alloc&) {
                    status = Tarn::eOutOfMemory;
                }
                fired = fault.failed();
            }
            if (status == Tarn::eOk) {
                EXPECT_FALSE(made.empty());
            } else if (!c.partsOnFailure) {
                EXPECT_TRUE(made.empty()) << status;
            }
            for (ENTITY* entity : made)
                (void)kodb::modelerDeleteEntity(entity);
            faults += status == Tarn::eOk ? 0 : 1;
            shortages += status == Tarn::eOutOfMemory ? 1 : 0;
            if (!fired || HasFailure())
                break;
        }
        EXPECT_GE(faults, 1);
        if (c.answersShortage) {
            EXPECT_EQ(shortages, faults);
        }
    }
}

std::vector<std::uint8_t> gWritten;
std::size_t gReadAt = 0;

Tarn::ErrorStatus keepBytes(const void* bytes, std::uint32_t count)
{
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    gWritten.insert(gWritten.end(), first, first + count);
    return Tarn::eOk;
}

Tarn::ErrorStatus giveBytes(void* bytes, std::uint32_t count)
{
    if (gReadAt + count > gWritten.size())
        return Tarn::eEndOfFile;
    std::memcpy(bytes, gWritten.data() + gReadAt, count);
    gReadAt += count;
    return Tarn::eOk;
}

Tarn::ErrorStatus seekBytes(std::int64_t offset, std::int32_t from)
{
    const std::int64_t base = from == 0   ? 0
                              : from == 1 ? static_cast<std::int64_t>(gReadAt)
                                          : static_cast<std::int64_t>(gWritten.size());
    if (base + offset < 0 || base + offset > static_cast<std::int64_t>(gWritten.size()))
        return Tarn::eInvalidInput;
    gReadAt = static_cast<std::size_t>(base + offset);
    return Tarn::eOk;
}

std::int64_t tellBytes()
{
    return static_cast<std::int64_t>(gReadAt);
}

// Six boxes restored from their stream into a list that holds one entity already, while the allocations that answer
// null fail in turn: eOk with all six after it, or eOutOfMemory with the list as it was; the sanitizer build finds a
// body that neither the list nor the module holds. Before, a list that could not grow dropped the bodies past its
// room and answered eOk.
TEST_F(ModelerFailedAllocation, BodiesRestoredIntoAListThatCannotGrowAreAllThereOrNone)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    {
        std::vector<OwnedBody> boxes(6);
        Darray list;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            makeColouredBox(boxes[i], KoGeVector3d(5.0 * static_cast<double>(i), 0, 0));
            (void)list.add(boxes[i].get());
        }
        gWritten.clear();
        ASSERT_EQ(kodb::modelerSaveEntitiesToStream(&keepBytes, 0, list, nullptr), Tarn::eOk);
    }
    OwnedBody first;
    makeColouredBox(first, KoGeVector3d(0, 0, 0));
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        // The four slots of its own, so that the list must take a heap block for the rest.
        Darray restored;
        restored.resize(4);
        (void)restored.add(first.get());
        gReadAt = 0;
        Tarn::ErrorStatus status = Tarn::eOk;
        bool fired = false;
        {
            kodb::test::ScopedNothrowAllocationFault fault(nth);
            status = kodb::modelerRestoreEntitiesFromStream(&giveBytes, &seekBytes, &tellBytes, 0, restored);
            fired = fault.failed();
        }
        EXPECT_TRUE(status == Tarn::eOk || (fired && status == Tarn::eOutOfMemory)) << status;
        EXPECT_EQ(restored.length(), status == Tarn::eOk ? 7 : 1);
        EXPECT_EQ(restored[0], first.get());
        for (std::int32_t i = 1; i < restored.length(); ++i)
            (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(restored[i]));
        faults += status == Tarn::eOk ? 0 : 1;
        if (!fired || HasFailure())
            break;
    }
    EXPECT_GE(faults, 1);
}

// A modeler spline's fit points read into a list while memory runs out: all of them, or eOutOfMemory with none,
// where a point that found no room was left out and the rest shifted.
TEST_F(ModelerFailedAllocation, AModelerSplinesFitPointsAreReadWholeOrNotAtAll)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoGePoint3dArray points;
    for (int i = 0; i < 5; ++i)
        points.append(KoGePoint3d(i, i % 2, 0));
    ENTITY* spline = kodb::modelerSplineFromFitPoints(points, 4, 0.0, KoGeVector3d(), KoGeVector3d());
    ASSERT_NE(spline, nullptr);
    KoGePoint3dArray read;
    double tolerance = 0.0;
    bool given = false;
    KoGeVector3d start;
    KoGeVector3d end;
    int failures = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        read = KoGePoint3dArray();
        read.setGrowLength(1);
        Tarn::ErrorStatus status = Tarn::eOk;
        bool fired = false;
        {
            kodb::test::ScopedNothrowAllocationFault fault(nth);
            status = kodb::curveGetFitData(spline, true, read, tolerance, given, start, end);
            fired = fault.failed();
        }
        if (status == Tarn::eOk) {
            EXPECT_TRUE(read == points);
        } else {
            ++failures;
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            EXPECT_EQ(read.length(), 0);
        }
        if (!fired)
            break;
    }
    EXPECT_GT(failures, 0);
    (void)kodb::modelerDeleteEntity(spline, true);
}

// The outline of a square sheet cut along a closed section line and at its bottom plane while memory runs out: every
// curve of the cut, or a failure with the caller's list as it came and nothing left behind, where a slab or a piece
// that found no room was left out with eOk. The sanitizer build finds what a failure leaves behind.
TEST_F(ModelerFailedAllocation, ASectionLinesCurvesAreGivenWholeOrNotAtAll)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    constexpr double kQuarterTurn = 1.5707963267948966;
    const KoGePoint3d corners[] = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}, {-5, -5, 0}};
    const double bulges[5] = {};
    OwnedBody sheet;
    ASSERT_EQ(kodb::makeRegion(5, corners, bulges, sheet.out()), Tarn::eOk);
    ASSERT_EQ(kodb::modelerTransformBody(sheet.get(), KoGeMatrix3d::rotation(kQuarterTurn, KoGeVector3d(0, 1, 0))),
              Tarn::eOk);
    BODY* body = sheet.get();
    KoGePoint3dArray line;
    for (const KoGePoint3d& point : {KoGePoint3d(-20, 0, 0), KoGePoint3d(20, 0, 0), KoGePoint3d(20, 20, 0),
                                     KoGePoint3d(-20, 20, 0), KoGePoint3d(-20, 0, 0)})
        (void)line.append(point);
    KoDbLine held(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    const auto cut = [&](KoArray<KoDbEntity*>& curves) {
        return sectionCurvesAlongLine(line, KoGeVector3d(0, 0, 1), KoGeVector3d(0, 1, 0), 20, 2, 4, &body, curves);
    };
    const auto drop = [&held](KoArray<KoDbEntity*>& curves) {
        for (KoDbEntity* curve : curves)
            if (curve != &held)
                delete curve;
        curves = KoArray<KoDbEntity*>();
    };
    KoArray<KoDbEntity*> curves;
    ASSERT_EQ(cut(curves), Tarn::eOk);
    const int whole = curves.length();
    ASSERT_GE(whole, 2);
    drop(curves);
    for (const bool nothrow : {true, false}) {
        SCOPED_TRACE(nothrow ? "null answers" : "throws");
        int failures = 0;
        Tarn::ErrorStatus status = Tarn::eOk;
        kodb::test::sweepAllocations(
            nothrow,
            [&] {
                curves = KoArray<KoDbEntity*>();
                curves.setGrowLength(1);
                (void)curves.append(&held);
            },
            [&] {
                try {
                    status = cut(curves);
                } catch (const std::bad_alloc&) {
                    status = Tarn::eOutOfMemory;
                }
            },
            [&](bool fired) {
                if (status == Tarn::eOk) {
                    EXPECT_EQ(curves.length(), whole + 1);
                } else {
                    ++failures;
                    EXPECT_TRUE(fired);
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                    EXPECT_EQ(curves.length(), 1);
                }
                EXPECT_EQ(curves[0], &held);
                drop(curves);
            });
        EXPECT_GT(failures, 0);
    }
}

} // namespace

namespace {

// The modeler's entries that fill the library's lists, each run with every allocation that answers null failing in
// turn on a shape with more parts than a list holds before it grows: eOk with every part or curve, or eOutOfMemory
// with the lists as they came and nothing left behind; before, a part that found no room was left out, and a new
// curve lost, with eOk.
TEST_F(ModelerFailedAllocation, TheModelersListsAreFilledWholeOrNotAtAll)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    OwnedBody pyramid;
    ASSERT_EQ(kodb::modelerMakePyramid(3, 2, 2, 1, 12, pyramid.out()), Tarn::eOk);
    FACE* base = nullptr;
    {
        Darray faces;
        ASSERT_EQ(kodb::getAllFaces(pyramid.get(), faces, 0), Tarn::eOk);
        for (std::int32_t i = 0; i < faces.length() && !base; ++i) {
            Darray edges;
            if (kodb::getAllFaceLoopEdges(static_cast<FACE*>(faces.at(i)), nullptr, edges, 0) == Tarn::eOk &&
                edges.length() == 12)
                base = static_cast<FACE*>(faces.at(i));
        }
    }
    ASSERT_NE(base, nullptr);
    // A zigzag of twelve straight pieces: every inner knot of a spline of degree 1 is a kink.
    KoGePoint3dArray corners;
    KoGeDoubleArray knots;
    (void)knots.append(0.0);
    for (int i = 0; i <= 12; ++i) {
        (void)corners.append(KoGePoint3d(i, i % 2, 0));
        (void)knots.append(static_cast<double>(i));
    }
    (void)knots.append(12.0);
    ENTITY* zigzag =
        kodb::modelerCreateSplineFromControlPts(1, 0, 0, 0, corners, knots, KoGeDoubleArray(), 1e-10, 1e-10);
    ASSERT_NE(zigzag, nullptr);
    // A round of twelve arcs, each running on from the one before without a kink.
    KoGePoint3d round[13];
    double bulges[13] = {};
    for (int i = 0; i <= 12; ++i) {
        const double angle = 3.141592653589793 * i / 6.0;
        round[i] = KoGePoint3d(2 * std::cos(angle), 2 * std::sin(angle), 0);
        bulges[i] = std::tan(3.141592653589793 / 24.0);
    }
    OwnedBody disc;
    ASSERT_EQ(kodb::makeRegion(13, round, bulges, disc.out()), Tarn::eOk);
    Darray discEdges;
    ASSERT_EQ(kodb::getAllEdges(disc.get(), discEdges, 0), Tarn::eOk);
    ASSERT_EQ(discEdges.length(), 12);
    const KoGePlane ground(KoGePoint3d(0, 0, -5), KoGeVector3d::kZAxis);
    KoGeDoubleArray params;
    struct Fill
    {
        const char* name;
        std::function<Tarn::ErrorStatus(Darray&, Darray&)> run;
        bool handsOutNew;
    };
    const Fill fills[] = {
        {"a hidden-line view",
         [&](Darray& visible, Darray& hidden) {
             Darray bodies;
             (void)bodies.add(pyramid.get());
             return kodb::modelerFlattenAhl(bodies, KoGeVector3d(1, 1, -1).normal(), ground, visible, hidden);
         },
         true},
        {"the loop of a face",
         [&](Darray& edges, Darray&) { return kodb::getAllFaceLoopEdges(base, nullptr, edges, 0); }, false},
        {"a spline's kinks",
         [&](Darray& pieces, Darray&) {
             std::int32_t several = 0;
             return kodb::modelerSplitCurveAtKinks(zigzag, 0, several, pieces);
         },
         true},
        {"a chain of edges without kinks",
         [&](Darray& chain, Darray&) {
             return kodb::modelerGetConnectedEntsForBlend(static_cast<ENTITY*>(discEdges.at(0)), chain);
         },
         false},
        {"a ray through every edge",
         [&](Darray& hits, Darray&) {
             params.setLogicalLength(0);
             return kodb::modelerRayTestBody(KoGePoint3d(0, 0, 10), -KoGeVector3d::kZAxis, 3.0, pyramid.get(), hits,
                                             params);
         },
         false},
    };
    for (const Fill& fill : fills) {
        SCOPED_TRACE(fill.name);
        std::optional<Darray> first;
        std::optional<Darray> second;
        const auto drop = [&] {
            for (std::optional<Darray>* list : {&first, &second})
                for (std::int32_t i = 0; fill.handsOutNew && i < (*list)->length(); ++i)
                    (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>((*list)->at(i)));
            first.reset();
            second.reset();
        };
        first.emplace();
        second.emplace();
        ASSERT_EQ(fill.run(*first, *second), Tarn::eOk);
        const std::int32_t wholeFirst = first->length();
        const std::int32_t wholeSecond = second->length();
        EXPECT_GT(wholeFirst + wholeSecond, 10);
        drop();
        Tarn::ErrorStatus status = Tarn::eOk;
        std::int64_t liveBefore = 0;
        int failures = 0;
        kodb::test::sweepNothrowAllocations(
            [&] {
                liveBefore = kodb::test::threadLiveBlocks();
                first.emplace();
                second.emplace();
            },
            [&] { status = fill.run(*first, *second); },
            [&](bool fired) {
                if (status == Tarn::eOk) {
                    EXPECT_EQ(first->length(), wholeFirst);
                    EXPECT_EQ(second->length(), wholeSecond);
                } else {
                    ++failures;
                    EXPECT_TRUE(fired);
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                    EXPECT_EQ(first->length(), 0);
                    EXPECT_EQ(second->length(), 0);
                    EXPECT_EQ(params.length(), 0);
                }
                drop();
                EXPECT_EQ(kodb::test::threadLiveBlocks(), liveBefore) << "left behind";
            });
        EXPECT_GT(failures, 0);
    }
    (void)kodb::modelerDeleteEntity(zigzag);
}

// Rounds marked on an edge of each of eleven boxes and made in one go, while the list of the bodies changed cannot
// grow: eOk with every box rounded and listed, or eOutOfMemory with every box as it was. Before, the box past the
// list's first room was rounded and left out of it with eOk, so that nobody heard it had changed.
TEST_F(ModelerFailedAllocation, BlendsMadeTogetherListEveryBodyTheyChange)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    constexpr int kBoxes = 11;
    constexpr double kWhole = 4.0 * 3.0 * 2.0;
    std::vector<std::unique_ptr<OwnedBody>> boxes;
    Darray edges;
    const auto setup = [&] {
        boxes.clear();
        edges = Darray();
        for (int i = 0; i < kBoxes; ++i) {
            boxes.push_back(std::make_unique<OwnedBody>());
            ASSERT_EQ(kodb::modelerMakeBox(4, 3, 2, boxes.back()->out()), Tarn::eOk);
            Darray all;
            ASSERT_EQ(kodb::getAllEdges(boxes.back()->get(), all, 0), Tarn::eOk);
            Darray one;
            (void)one.add(all.at(0));
            ASSERT_EQ(kodb::modelerSetEntityRounds(one, 0.5, 0.0, 0.0), Tarn::eOk);
            (void)edges.add(all.at(0));
        }
        ASSERT_EQ(edges.length(), kBoxes);
    };
    Tarn::ErrorStatus status = Tarn::eOk;
    std::int32_t listed = 0;
    const auto run = [&] {
        Darray changed;
        status = kodb::modelerPerformBlend(edges, changed);
        listed = changed.length();
    };
    setup();
    run();
    ASSERT_EQ(status, Tarn::eOk);
    ASSERT_EQ(listed, kBoxes);
    const double rounded = kodb::test::massProps(boxes[0]->get()).volume;
    ASSERT_LT(rounded, kWhole - 1e-3);
    int failures = 0;
    kodb::test::sweepNothrowAllocations(setup, run, [&](bool fired) {
        const double expected = status == Tarn::eOk ? rounded : kWhole;
        if (status == Tarn::eOk) {
            EXPECT_EQ(listed, kBoxes);
        } else {
            ++failures;
            EXPECT_TRUE(fired);
            EXPECT_EQ(status, Tarn::eOutOfMemory);
        }
        for (const auto& box : boxes)
            EXPECT_NEAR(kodb::test::massProps(box->get()).volume, expected, 1e-7);
        (void)kodb::modelerDeleteImplicitBlends(edges);
    });
    EXPECT_GT(failures, 0);
}

} // namespace
