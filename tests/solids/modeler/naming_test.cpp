#include <kodb/database/filers/filer_types.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "database/filers/binary/memory_filer.h"
#include "solids/modeler/modeler_support.h"
#include "solids/modeler/stored_bodies.h"

#include <cmath>
#include <map>

namespace {

using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

constexpr std::uint32_t kBoxStep = 7;
constexpr std::uint32_t kFilletStep = 8;

// The names of a body's faces, each with the face's centre rounded to where it lies.
std::map<std::uint32_t, KoGePoint3d> faceNames(BODY* body)
{
    std::map<std::uint32_t, KoGePoint3d> names;
    Darray faces;
    EXPECT_EQ(kodb::getAllFaces(body, faces, 0), Tarn::eOk);
    for (std::int32_t i = 0; i < faces.length(); ++i) {
        auto* face = static_cast<FACE*>(faces[i]);
        const std::uint32_t name = kodb::modelerSubentName(reinterpret_cast<ENTITY*>(face));
        EXPECT_NE(name, 0u);
        KoGePoint3d centre;
        EXPECT_EQ(kodb::modelerGetFaceCenter(face, centre), Tarn::eOk);
        names[name] = centre;
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(faces.length())); // no two faces share a name
    return names;
}

// A box named by its step, with the edge along z at x = 2, y = 1.5 rounded by a radius in the next step.
void filletedBox(OwnedBody& body, double radius)
{
    ASSERT_EQ(kodb::modelerMakeBox(4, 3, 2, body.out()), Tarn::eOk);
    ASSERT_EQ(kodb::modelerNameSubentities(body.get(), kBoxStep), Tarn::eOk);
    Darray edges;
    ASSERT_EQ(kodb::getAllEdges(body.get(), edges, 0), Tarn::eOk);
    Darray chosen;
    for (std::int32_t i = 0; i < edges.length(); ++i) {
        KoGePoint3d start;
        KoGePoint3d end;
        kodb::modelerGetCurveEndPoints(static_cast<ENTITY*>(edges[i]), start, end);
        if (std::abs(start.x - 2) < 1e-9 && std::abs(start.y - 1.5) < 1e-9 && std::abs(end.x - 2) < 1e-9 &&
            std::abs(end.y - 1.5) < 1e-9)
            (void)chosen.add(edges[i]);
    }
    ASSERT_EQ(chosen.length(), 1);
    const std::uint32_t before = kodb::modelerSetNamingStep(kFilletStep);
    ASSERT_EQ(kodb::modelerSetEntityRounds(chosen, radius, 0.0, 0.0), Tarn::eOk);
    Darray changed;
    ASSERT_EQ(kodb::modelerPerformBlend(chosen, changed), Tarn::eOk);
    (void)kodb::modelerSetNamingStep(before);
}

// Made again with another radius, the body names its faces as before: the six faces of the box keep the names
// of the box's step, and the round takes a name made from its step and the edge it replaced.
TEST_F(SolidModelerTest, FaceNamesSurviveReevaluationWithAnotherRadius)
{
    OwnedBody first;
    OwnedBody second;
    filletedBox(first, 0.5);
    filletedBox(second, 0.8);
    const auto before = faceNames(first.get());
    const auto after = faceNames(second.get());
    ASSERT_EQ(before.size(), 7u);
    ASSERT_EQ(after.size(), 7u);
    for (const auto& [name, centre] : before) {
        SCOPED_TRACE(name);
        ASSERT_EQ(after.count(name), 1u);
        // The same face: it lies on the same side of the box, moved only by the change of the round.
        const KoGePoint3d& moved = after.at(name);
        EXPECT_LT(centre.distanceTo(moved), 0.5);
    }
}

// Names go with the body through moves, copies, Booleans and the stored form.
TEST_F(SolidModelerTest, NamesGoWithTheBody)
{
    OwnedBody body;
    filletedBox(body, 0.5);
    const auto names = faceNames(body.get());
    ASSERT_EQ(names.size(), 7u) << "before";
    KoGeMatrix3d shift;
    shift(0, 3) = 10.0;
    ASSERT_EQ(kodb::modelerTransformBody(body.get(), shift), Tarn::eOk);
    EXPECT_EQ(faceNames(body.get()).size(), names.size());
    for (const auto& [name, centre] : faceNames(body.get()))
        EXPECT_EQ(names.count(name), 1u);

    ENTITY* copy = nullptr;
    ASSERT_EQ(kodb::modelerCopyEntity(body.entity(), copy, 1), Tarn::eOk);
    OwnedBody copied(reinterpret_cast<BODY*>(copy));
    EXPECT_EQ(faceNames(copied.get()), faceNames(body.get()));

    KoDbMemoryZsfFiler filer;
    filer.setVersion(KoDb::kZsf2010, KoDb::kMReleaseCurrent);
    ASSERT_EQ(kodbAcisSaveEntityToZsfFiler(&filer, body.entity()), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    ENTITY* restored = nullptr;
    ASSERT_EQ(kodbAcisRestoreEntityFromZsfFiler(&filer, restored), Tarn::eOk);
    OwnedBody back(reinterpret_cast<BODY*>(restored));
    EXPECT_EQ(kodb::modelerHasSubentNames(back.get()), 1);
    EXPECT_EQ(faceNames(back.get()).size(), names.size());
    for (const auto& [name, centre] : faceNames(back.get()))
        EXPECT_EQ(names.count(name), 1u);

    // A hole through the body keeps the names of the faces it leaves and brings its own.
    OwnedBody hole;
    ASSERT_EQ(kodb::modelerMakeFrustum(2, 0.5, 0.5, 0.5, hole.out()), Tarn::eOk);
    ASSERT_EQ(kodb::modelerTransformBody(hole.get(), shift), Tarn::eOk);
    ASSERT_EQ(kodb::modelerNameSubentities(hole.get(), 9), Tarn::eOk);
    BODY* blank = back.get();
    BODY* tool = hole.release();
    ASSERT_EQ(kodb::modelerBoolOperBodies(KoDb::kBoolSubtract, tool, blank), Tarn::eOk);
    const auto holed = faceNames(back.get());
    for (const auto& [name, centre] : names)
        EXPECT_EQ(holed.count(name), 1u) << name;
    EXPECT_EQ(holed.size(), names.size() + 1);

    Darray found;
    ASSERT_EQ(kodb::modelerFindSubentsByName(back.get(), holed.begin()->first, found), Tarn::eOk);
    EXPECT_EQ(found.length(), 1);
    ASSERT_EQ(kodb::modelerRemoveSubentNames(back.get()), Tarn::eOk);
    EXPECT_EQ(kodb::modelerHasSubentNames(back.get()), 0);
}

} // namespace
