#include <kodb/database/core/globals.h>
#include <kodb/entities/modeler_base/modeler.h>

#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>

#include "entities/modeler_base/fixture/fixture_door.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "entities/splines/curve_backend.h"

#include <gtest/gtest.h>

namespace {

using ObjectModelerHost = kodb::test::ObjectModelerHost;
using Fixture = kodb::test::ModelerFixture;

TEST(Modeler, DisabledItLoadsNothingAndEveryEntryGivesItsMissingAnswer)
{
    ObjectModelerHost host;
    EXPECT_FALSE(kodbDisableModeler(true));
    EXPECT_EQ(kodbModelerStart(), 0u);
    BODY* body = reinterpret_cast<BODY*>(&host);
    EXPECT_EQ(kodb::modelerMakeBox(1.0, 2.0, 3.0, body), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(kodb::modelerResabs(), -1.0);
    EXPECT_EQ(kodb::isSolid(nullptr, 0), 0);
    EXPECT_FALSE(kodbSetAcisZsfVer(700));
    EXPECT_TRUE(kodbModelerHasColor(nullptr));
    EXPECT_EQ(kodbModelerRemoveColor(nullptr), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(kodbModelerEnd(), 0u); // never below 0
    EXPECT_TRUE(kodbDisableModeler(false));
}

// A modeler whose start-up fails is not handed out: nothing of it is called.
TEST(Modeler, AFailedRegistrationFailsTheLoad)
{
    ObjectModelerHost host;
    Fixture fixture;
    for (int number : {209, 212, 215}) {
        fixture.failRegistration(number);
        const int initializedBefore = fixture.initialized();
        EXPECT_EQ(kodbModelerStart(), 0u) << number;
        EXPECT_FALSE(kodbIsModelerStarted());
        EXPECT_EQ(fixture.initialized(), initializedBefore);
        BODY* body = nullptr;
        EXPECT_EQ(kodb::modelerMakeBox(1.0, 1.0, 1.0, body), Tarn::eGeneralModelingFailure);
        EXPECT_EQ(fixture.calls(), 0);
    }
    EXPECT_NE(host.output().find(u"could not be started"), std::u16string::npos);
}

TEST(Modeler, UsesKeepItLoadedAndTheLastOneEndsIt)
{
    ObjectModelerHost host;
    Fixture fixture;
    fixture.failRegistration(0);
    EXPECT_EQ(kodbModelerStart(), 1u);
    EXPECT_TRUE(kodbIsModelerStarted());
    EXPECT_EQ(kodbCurrentGlobals(&host)->modelerResolution(), 1e-10);
    BODY* body = nullptr;
    EXPECT_EQ(kodb::modelerMakeBox(1.0, 1.0, 1.0, body), Tarn::eOk);
    EXPECT_NE(body, nullptr);
    EXPECT_TRUE(kodbSetAcisZsfVer(700));
    EXPECT_EQ(kodb::requestedModelerSaveVersion(), 700);
    EXPECT_FALSE(kodbSetAcisZsfVer(5));
    EXPECT_EQ(kodb::requestedModelerSaveVersion(), 700);
    kodb::clearRequestedModelerSaveVersion();

    // The library's own use counts once however often it is taken.
    kodb::modelerStart();
    kodb::modelerStart();
    EXPECT_EQ(kodbModelerStart(), 3u);
    kodb::modelerEnd();
    kodb::modelerEnd();
    EXPECT_EQ(kodbModelerEnd(), 1u);
    const int terminatedBefore = fixture.terminated();
    EXPECT_EQ(kodbModelerEnd(), 0u);
    EXPECT_EQ(fixture.terminated(), terminatedBefore + 1);
    EXPECT_FALSE(kodbIsModelerStarted());
}

// An elliptical curve of the modeler has its minor axis set by the modeler's own entry.
TEST(Modeler, TheMinorAxisOfAModelerCurveIsTheModelersToSet)
{
    ObjectModelerHost host;
    Fixture fixture;
    fixture.failRegistration(0);
    ASSERT_GT(kodbModelerStart(), 0u);
    BODY* curve = nullptr;
    ASSERT_EQ(kodb::modelerMakeBox(1.0, 1.0, 1.0, curve), Tarn::eOk);
    kodb::modelerSetMinorAxis(reinterpret_cast<ENTITY*>(curve), {0, 2, 0}, true);
    std::vector<double> option;
    const std::vector<KoGePoint3d> given = fixture.points(curve, &option);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_TRUE(given[0].isEqualTo({0, 2, 0}));
    EXPECT_EQ(option, std::vector<double>{0.0});
    EXPECT_EQ(kodbModelerEnd(), 0u);
}

/// An entity whose body is always the modeler's.
class Shape : public KoDbEntity
{
public:
    Shape() : KoDbEntity(new KoDbImpModelerGeometry(this, true)) {}
    KoDbImpModelerGeometry& geometry() { return *static_cast<KoDbImpModelerGeometry*>(imp()); }
};

// A modeler that lacks the entries of a modeler-geometry entity leaves it the answers for missing entries: an
// empty body draws nothing.
TEST(Modeler, AModelerGeometryEntityLivesWithTheEntriesThatAreThere)
{
    ObjectModelerHost host;
    Shape shape;
    KoDbImpModelerGeometry& g = shape.geometry();
    EXPECT_TRUE(g.modelerEnabled());
    EXPECT_EQ(g.displayCache(), nullptr); // the modeler made none
    KoDbExtents box;
    EXPECT_EQ(g.geomExtents(box), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(g.length(), 0.0);
    EXPECT_EQ(g.copyModelerRep(), nullptr);
    EXPECT_TRUE(g.worldDraw(nullptr));
}

} // namespace
