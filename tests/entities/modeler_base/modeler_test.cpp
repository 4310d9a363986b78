#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/solids/modeler/solid_markers.h>
#include <kodb/text/entities/text.h>

#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "entities/modeler_base/fixture/fixture_door.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "entities/splines/curve_backend.h"
#include "solids/modeler/embedded_entities.h"
#include "solids/modeler/modeler_wrappers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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
    EXPECT_EQ(kodb::modelerResfit(), -1.0);
    Darray edges;
    EXPECT_EQ(kodb::modelerValidEdgesForBlend(edges), 0);
    EXPECT_EQ(kodb::addColor(body, KoCmColor(), KoCmColor()), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(kodb::modelerGetFirstWireEdgeGraphLength(BodyGraphRep{body}), 0);
    const double row[4] = {};
    kodb::modelerApplyMatrix(body, row, row, row); // nothing to call, so nothing reads the host as a body
    EXPECT_EQ(kodb::isSolid(nullptr, 0), 0);
    EXPECT_FALSE(kodbSetAcisZsfVer(700));
    EXPECT_TRUE(kodbModelerHasColor(nullptr));
    EXPECT_EQ(kodbModelerRemoveColor(nullptr), Tarn::eGeneralModelingFailure);
    // The library's reading of markers knows nothing without the modeler.
    EXPECT_FALSE(isSolidFaceGsMarker(1));
    EXPECT_FALSE(isSolidEdgeGsMarker(1));
    EXPECT_FALSE(gsMarkerIsFromSilhouette(1));
    EXPECT_EQ(gsMarkerBrandFromSilhouette(1), 0u);
    EXPECT_EQ(gsMarkerToSolidIndex(1), 0u);
    EXPECT_EQ(edgeSolidIndexToGsMarker(1), 0);
    EXPECT_EQ(faceSolidIndexToGsMarker(1), 0);
    EXPECT_FALSE(isValidSolidGsMarker(1));
    // Nor are there sub-entity maps or display caches to make, walk, reset or release.
    EXPECT_EQ(kodb::modelerBuildSubentMap(reinterpret_cast<BODY*>(&host)), nullptr);
    EXPECT_EQ(kodb::modelerCreateSubentMap(), nullptr);
    void* handle = &host;
    kodb::modelerStartSubentWalk(handle, KoDb::kSubentFace);
    EXPECT_EQ(kodb::modelerNextSubent(handle, KoDb::kSubentFace), KoDbSubentId());
    EXPECT_EQ(kodb::modelerResetSubentMap(handle), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(kodb::modelerClearDisplayCache(handle), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(kodb::modelerReleaseSubentMap(handle), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(handle, nullptr);
    handle = &host;
    EXPECT_EQ(kodb::modelerReleaseDisplayCache(handle), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(kodbModelerEnd(), 0u); // never below 0
    EXPECT_TRUE(kodbDisableModeler(false));
}

// A modeler whose start-up fails is not handed out: nothing of it is called.
TEST(Modeler, AFailedRegistrationFailsTheLoad)
{
    ObjectModelerHost host;
    Fixture fixture;
    for (int number : {209, 212, 215, 217, 218, 600}) {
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
    // The modeler was handed the library's writer and reader of entity lists.
    EXPECT_EQ(fixture.listRoutine(0), reinterpret_cast<void*>(&kodbAcisSaveEntityListToZsfFiler));
    EXPECT_EQ(fixture.listRoutine(1), reinterpret_cast<void*>(&kodbAcisRestoreEntityListFromZsfFiler));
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

// A host with internal services shows the load on its status line; the text output tells it otherwise.
TEST(Modeler, TheLoadIsAnnouncedWhereTheHostShowsIt)
{
    struct StatusLine : TarnInternalServices
    {
        std::vector<std::u16string> shown;
        int ended = 0;
        void showStatusText(const char16_t* text) override { shown.emplace_back(text); }
        void endStatusText() override { ++ended; }
    };
    ObjectModelerHost host;
    Fixture fixture;
    fixture.failRegistration(0);
    StatusLine status;
    host.setInternalServices(&status);
    ASSERT_EQ(kodbModelerStart(), 1u);
    EXPECT_EQ(status.shown, std::vector<std::u16string>{u"Loading the solid modeler"});
    EXPECT_EQ(status.ended, 1);
    EXPECT_EQ(host.output().find(u"Loading the solid modeler..."), std::u16string::npos);
    EXPECT_EQ(kodbModelerEnd(), 0u);

    host.setInternalServices(nullptr);
    ASSERT_EQ(kodbModelerStart(), 1u);
    EXPECT_NE(host.output().find(u"Loading the solid modeler... done."), std::u16string::npos);
    EXPECT_EQ(status.shown.size(), 1u);
    EXPECT_EQ(kodbModelerEnd(), 0u);
}

// An elliptical curve of the modeler has its minor axis set by the modeler's own entry.
TEST(Modeler, TheMinorAxisOfAModelerCurveIsTheModelersToSet)
{
    ObjectModelerHost host;
    Fixture fixture;
    fixture.failRegistration(0);
    const std::uint32_t uses = kodbModelerStart();
    ASSERT_GT(uses, 0u);
    BODY* curve = nullptr;
    ASSERT_EQ(kodb::modelerMakeBox(1.0, 1.0, 1.0, curve), Tarn::eOk);
    kodb::modelerSetMinorAxis(reinterpret_cast<ENTITY*>(curve), {0, 2, 0}, true);
    std::vector<double> option;
    const std::vector<KoGePoint3d> given = fixture.points(curve, &option);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_TRUE(given[0].isEqualTo({0, 2, 0}));
    EXPECT_EQ(option, std::vector<double>{0.0});
    EXPECT_EQ(kodbModelerEnd(), uses - 1);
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

// The stand-in's bodies have two faces, three edges and a vertex; its markers are the kind times 1000 plus the
// index. Faces are asked only of solids, regions and bodies, which a plain entity is not.
TEST(Modeler, MarkersAndPathsOfTheSubentitiesOfABody)
{
    ObjectModelerHost host;
    Fixture fixture;
    fixture.failRegistration(0);
    ASSERT_GT(kodbModelerStart(), 0u);
    Shape shape;
    KoDbImpModelerGeometry& g = shape.geometry();
    BODY* body = nullptr;
    ASSERT_EQ(kodb::modelerMakeBox(1.0, 1.0, 1.0, body), Tarn::eOk);
    g.holdFirstBody(reinterpret_cast<ENTITY*>(body));

    ASSERT_EQ(g.startIter(KoDb::kSubentEdge), Tarn::eOk);
    std::vector<std::int64_t> edges;
    for (KoDbSubentId id = g.nextSubentId(KoDb::kSubentEdge); id.type() != KoDb::kSubentNone;
         id = g.nextSubentId(KoDb::kSubentEdge))
        edges.push_back(id.index());
    EXPECT_EQ(edges, (std::vector<std::int64_t>{1, 2, 3}));
    ENTITY* edge = g.acisSubentPtr({KoDb::kSubentEdge, 2});
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(g.acisSubentId(edge), KoDbSubentId(KoDb::kSubentEdge, 2));

    struct Case
    {
        KoDb::SubentType type;
        std::int64_t marker;
        Tarn::ErrorStatus status;
        KoDbSubentId found;
    };
    const Case cases[] = {
        {KoDb::kSubentEdge, 2003, Tarn::eOk, {KoDb::kSubentEdge, 3}},
        {KoDb::kSubentVertex, 3001, Tarn::eOk, {KoDb::kSubentVertex, 1}},
        {KoDb::kSubentEdge, 3001, Tarn::eWrongSubentityType, {}},
        {KoDb::kSubentFace, 1001, Tarn::eInvalidInput, {}}, // not a solid, region or body
        {KoDb::kSubentEdge, 7, Tarn::eInvalidInput, {}},    // no marker of the modeler
    };
    for (const Case& c : cases) {
        std::int32_t count = -1;
        KoDbFullSubentPath* paths = nullptr;
        EXPECT_EQ(g.getSubentPathsAtGsMarker(c.type, c.marker, count, paths), c.status) << c.marker;
        if (c.status == Tarn::eOk) {
            ASSERT_EQ(count, 1);
            EXPECT_EQ(paths[0].subentId(), c.found);
        } else {
            EXPECT_EQ(count, 0);
            EXPECT_EQ(paths, nullptr);
        }
        delete[] paths;
    }
    std::int32_t count = 0;
    KoDbFullSubentPath* paths = nullptr;
    ASSERT_EQ(g.getSubentPathsOfGsMarker(2001, count, paths), Tarn::eOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(paths[0].subentId(), KoDbSubentId(KoDb::kSubentEdge, 1));
    delete[] paths;

    KoArray<std::int64_t> markers;
    ASSERT_EQ(g.getGsMarkersAtSubentPath(KoDbFullSubentPath(KoDbObjectId::kNull, KoDb::kSubentFace, 2), markers),
              Tarn::eOk);
    ASSERT_EQ(g.getGsMarkersAtSubentPath(KoDbFullSubentPath(KoDbObjectId::kNull, KoDb::kSubentVertex, 1), markers),
              Tarn::eOk);
    ASSERT_EQ(markers.length(), 2);
    EXPECT_EQ(markers[0], 1002);
    EXPECT_EQ(markers[1], 3001);
    EXPECT_EQ(g.getGsMarkersAtSubentPath(KoDbFullSubentPath(KoDbObjectId::kNull, KoDb::kSubentNone, 1), markers),
              Tarn::eWrongSubentityType);

    KoCmEntityColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    fixture.setSubentColor(red.color());
    std::uint16_t index = 0;
    ASSERT_EQ(g.getSubentColorIndex({KoDb::kSubentEdge, 3}, index), Tarn::eOk);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(g.getSubentColorIndex({KoDb::kSubentVertex, 1}, index), Tarn::eInvalidInput);
    EXPECT_EQ(g.getSubentColorIndex({KoDb::kSubentFace, 7}, index), Tarn::eNullObjectPointer);
    (void)kodbModelerEnd(); // a modeler-geometry entity keeps the library's own use
}

// A face names its material by handle: only a material of the drawing counts.
TEST(Modeler, FacesNameTheirMaterialsByHandle)
{
    ObjectModelerHost host;
    Fixture fixture;
    fixture.failRegistration(0);
    ASSERT_GT(kodbModelerStart(), 0u);
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    const KoDbObjectId global = drawing.globalMaterial();
    ASSERT_FALSE(global.isNull());
    fixture.setFaceKey(1, global.handle().value());
    fixture.setFaceKey(2, drawing.layerTableId().handle().value()); // a handle, but of no material
    Shape shape;
    KoDbImpModelerGeometry& g = shape.geometry();
    BODY* body = nullptr;
    ASSERT_EQ(kodb::modelerMakeBox(1.0, 1.0, 1.0, body), Tarn::eOk);
    g.holdFirstBody(reinterpret_cast<ENTITY*>(body));

    KoDbObjectId material;
    ASSERT_EQ(g.getSubentMaterial({KoDb::kSubentFace, 1}, material), Tarn::eOk);
    EXPECT_EQ(material, global);
    EXPECT_NE(g.getSubentMaterial({KoDb::kSubentFace, 2}, material), Tarn::eOk);
    EXPECT_EQ(g.getSubentMaterial({KoDb::kSubentEdge, 1}, material), Tarn::eInvalidInput);
    EXPECT_EQ(g.getSubentMaterial({KoDb::kSubentFace, 9}, material), Tarn::eNullObjectPointer);

    std::map<std::uint64_t, KoDbObjectId> materials;
    ASSERT_EQ(g.collectFaceMaterials(materials, &drawing, false), Tarn::eOk);
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials.begin()->second, global);
    // Only solids, regions and bodies have their faces remapped.
    ASSERT_EQ(g.remapFaceMaterials({}, true), Tarn::eOk);
    EXPECT_EQ(fixture.faceKey(2), drawing.layerTableId().handle().value());

    fixture.setFaceKey(1, 0);
    fixture.setFaceKey(2, 0);
    host.setWorkingDatabase(nullptr);
    (void)kodbModelerEnd(); // a modeler-geometry entity keeps the library's own use
}

// A body written to an exchange file is saved in the modeler version of that file's drawing format.
TEST(Modeler, AnExchangeBodyIsSavedInTheVersionOfItsFormat)
{
    ObjectModelerHost host;
    Fixture fixture;
    fixture.failRegistration(0);
    ASSERT_GT(kodbModelerStart(), 0u);
    Shape shape;
    KoDbImpModelerGeometry& g = shape.geometry();
    BODY* body = nullptr;
    ASSERT_EQ(kodb::modelerMakeBox(1.0, 1.0, 1.0, body), Tarn::eOk);
    g.holdFirstBody(reinterpret_cast<ENTITY*>(body));
    const KoDbText text;
    const struct
    {
        KoDb::KoDbZsfVersion format;
        std::int32_t saveVersion;
    } cases[] = {{KoDb::kZsfR14, 16},
                 {KoDb::kZsf2000, 40},
                 {KoDb::kZsf2004, 40},
                 {KoDb::kZsf2007, 2080},
                 {KoDb::kZsfCurrent, 2120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        BagOutFiler out;
        out.setZsfVersion(c.format, KoDb::kMReleaseCurrent);
        (void)g.ztxOutFields(&out); // the stand-in cannot write the text itself
        EXPECT_EQ(fixture.saveVersion(), c.saveVersion);
        // An embedded entity of a kind that goes as modeler data is told the same version, which is cleared
        // again after it.
        BagOutFiler embedded;
        embedded.setZsfVersion(c.format, KoDb::kMReleaseCurrent);
        (void)writeEmbeddedEntity(&text, &embedded, 92, 310, 90);
        EXPECT_EQ(fixture.previousSaveVersion(), c.saveVersion);
        EXPECT_EQ(fixture.saveVersion(), 0);
    }
    (void)kodbModelerEnd(); // a modeler-geometry entity keeps the library's own use
}

} // namespace
