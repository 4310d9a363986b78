/*
 * Checks KoDbGeoData from single setters up to saved drawings. The first tests work on objects
 * without a database: they set values, call updateTransformationMatrix and map points to longitude
 * and latitude and back, by the plain transformation or by a mesh of point pairs. The later tests
 * post a filled object into a database and follow it through erasing, files and undo.
 * fillEverything and expectEverything form a pair: a value changed in one has to change in the
 * other.
 */
#include <kodb/attachments/geodata/geo_data.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/formats/ztx/ztx_file.h>

#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Answers the current space, so the name holds as long as model space is the current one; no test
// here switches the space.
KoDbObjectId modelSpaceOf(KoDbDatabase& database)
{
    KoDbObjectId id = database.currentSpaceId();
    return id;
}

// A placed drawing: the design point (100, 200, 0) in meters lies at 10 degrees east, 50 degrees north.
std::unique_ptr<KoDbGeoData> placedData()
{
    auto data = std::make_unique<KoDbGeoData>();
    // EXPECT instead of ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns something.
    EXPECT_EQ(data->setZsfUnits(6), Tarn::eOk);
    EXPECT_EQ(data->setZsfPoint(KoGePoint3d(100, 200, 0)), Tarn::eOk);
    EXPECT_EQ(data->setLongitude(10.0), Tarn::eOk);
    EXPECT_EQ(data->setLatitude(50.0), Tarn::eOk);
    // Comes after the setters so that the transformation is computed from all four values above.
    EXPECT_EQ(data->updateTransformationMatrix(), Tarn::eOk);
    return data;
}

TEST(GeoData, SettersRefuseValuesOutsideTheirRanges)
{
    KoDbGeoData data;
    EXPECT_EQ(data.setLatitude(90.0), Tarn::eOk);
    EXPECT_EQ(data.setLatitude(-90.0), Tarn::eOk);
    // Both poles belong to the range, and the first value past one is refused. The refusal leaves
    // the last accepted latitude, -90, in place.
    EXPECT_EQ(data.setLatitude(90.0000001), Tarn::eOutOfRange);
    EXPECT_EQ(data.latitude(), -90.0);
    EXPECT_EQ(data.setLongitude(-180.5), Tarn::eOutOfRange);
    // A full turn is still accepted, while a negative angle is refused and not wrapped round.
    EXPECT_EQ(data.setNorthDirection(6.283185307179586), Tarn::eOk);
    EXPECT_EQ(data.setNorthDirection(-0.1), Tarn::eOutOfRange);
    // A zero vector has no direction to normalize. Any length above zero will do: (0, 0, 5) is
    // stored as (0, 0, 1).
    EXPECT_EQ(data.setUpDirection(KoGeVector3d(0, 0, 0)), Tarn::eInvalidInput);
    ASSERT_EQ(data.setUpDirection(KoGeVector3d(0, 0, 5)), Tarn::eOk);
    EXPECT_EQ(data.upDirection(), KoGeVector3d(0, 0, 1));
    EXPECT_EQ(data.addMeshPointMap(-1, {}, {}), Tarn::eOutOfRange);
    // Empty arrays are refused, and so is reading pair 0 while there are no pairs. Both give
    // eInvalidInput, unlike the negative index above.
    EXPECT_EQ(data.setMeshPointMaps({}, {}), Tarn::eInvalidInput);
    KoGePoint2d a;
    KoGePoint2d b;
    EXPECT_EQ(data.getMeshPointMap(0, a, b), Tarn::eInvalidInput);
    ASSERT_EQ(data.setGridRotationPoint(KoGePoint2d(3, 4)), Tarn::eOk);
    // The grid and the local rotation point are separate values: setting the first leaves the
    // second at its default.
    EXPECT_EQ(data.gridRotationPoint(), KoGePoint2d(3, 4));
    EXPECT_EQ(data.localRotationPoint(), KoGePoint2d(0, 0));
    EXPECT_EQ(data.scaleEstimationMethod(), KoDbGeoData::kScaleEstimationMethodUnity);
}

TEST(GeoData, NorthFollowsTheArbitraryAxisOfUp)
{
    KoDbGeoData data;
    // For up along z the arbitrary axis is x, and z × x is y.
    const KoGeVector3d north = data.northDirectionVector();
    EXPECT_NEAR(north.x, 0.0, 1e-12);
    EXPECT_NEAR(north.y, 1.0, 1e-12);
    // A quarter turn carries north from y to x, so the angle runs clockwise when seen from above.
    ASSERT_EQ(data.setNorthDirection(3.141592653589793 / 2), Tarn::eOk);
    const KoGeVector3d turned = data.northDirectionVector();
    EXPECT_NEAR(turned.x, 1.0, 1e-12);
    EXPECT_NEAR(turned.y, 0.0, 1e-12);
}

TEST(GeoData, DesignPointsMapToLongitudeAndLatitudeAndBack)
{
    const auto data = placedData();
    KoGePoint3d geographic;
    // The design point itself has to give exactly the position it was placed at.
    ASSERT_EQ(data->transformToLonLatAlt(KoGePoint3d(100, 200, 0), geographic), Tarn::eOk);
    EXPECT_NEAR(geographic.x, 10.0, 1e-12);
    EXPECT_NEAR(geographic.y, 50.0, 1e-12);
    EXPECT_NEAR(geographic.z, 0.0, 1e-12);

    // 111120 meters north is one degree; east the degree shrinks with the cosine of the latitude.
    ASSERT_EQ(data->transformToLonLatAlt(KoGePoint3d(100, 200 + 111120, 3), geographic), Tarn::eOk);
    EXPECT_NEAR(geographic.y, 51.0, 1e-9);
    EXPECT_NEAR(geographic.z, 3.0, 1e-9);
    ASSERT_EQ(data->transformToLonLatAlt(KoGePoint3d(100 + 111120, 200, 0), geographic), Tarn::eOk);
    // The cosine of 50 degrees is about 0.643, so 111120 meters east make about 1.556 degrees and
    // the longitude is about 11.556.
    EXPECT_NEAR(geographic.x, 10.0 + 1.0 / std::cos(50.0 * 3.141592653589793 / 180.0), 1e-9);

    KoGePoint3d design;
    // Starts from the result of the last call, about (11.556, 50, 0), and has to return to the
    // design point (111220, 200, 0).
    ASSERT_EQ(data->transformFromLonLatAlt(geographic, design), Tarn::eOk);
    EXPECT_NEAR(design.x, 100 + 111120, 1e-6);
    EXPECT_NEAR(design.y, 200, 1e-6);
}

// A longitude past 180 loses full turns: 190 becomes 190 - 360 = -170. A latitude past a pole
// comes down on the other side and turns the longitude by 180: north 100 gives 180 - 100 = 80, and
// east 30 gives 30 - 180 = -150.
TEST(GeoData, FoldsLongitudeAndLatitudeOverTheDateLineAndThePoles)
{
    auto data = std::make_unique<KoDbGeoData>();
    ASSERT_EQ(data->setZsfUnits(6), Tarn::eOk);
    ASSERT_EQ(data->updateTransformationMatrix(), Tarn::eOk);
    struct Case
    {
        // Unfolded degrees from the origin; the loop multiplies them by 111120 to get design
        // coordinates.
        double eastDegrees;
        double northDegrees;
        // The expected longitude lies from -180 up to but not including 180, which is why 540
        // gives -180 and not 180.
        double lon;
        double lat;
    };
    // At latitude 0 one degree is 111120 meters both ways.
    const Case cases[] = {
        {190, 0, -170, 0},     {-190, 0, 170, 0},    {540, 0, -180, 0}, {30, 100, -150, 80},
        {-30, -100, 150, -80}, {30, 250, -150, -70}, {30, 370, 30, 10},
    };
    for (const Case& c : cases) {
        // Names the failing case, since the checks below share their lines among all cases.
        SCOPED_TRACE(testing::Message() << c.eastDegrees << ", " << c.northDegrees);
        double lon = 0;
        double lat = 0;
        double alt = 0;
        // This overload takes and returns single coordinates instead of points.
        ASSERT_EQ(data->transformToLonLatAlt(c.eastDegrees * 111120, c.northDegrees * 111120, 0, lon, lat, alt),
                  Tarn::eOk);
        EXPECT_NEAR(lon, c.lon, 1e-9);
        EXPECT_NEAR(lat, c.lat, 1e-9);
    }
}

// Builds a mesh of one right triangle whose legs of 100 units stand for one degree each. An ASSERT
// that fails here leaves just this helper; the calling test goes on.
void addTriangle(KoDbGeoData& data)
{
    ASSERT_EQ(data.addMeshPointMap(0, KoGePoint2d(0, 0), KoGePoint2d(10, 50)), Tarn::eOk);
    ASSERT_EQ(data.addMeshPointMap(1, KoGePoint2d(100, 0), KoGePoint2d(11, 50)), Tarn::eOk);
    ASSERT_EQ(data.addMeshPointMap(2, KoGePoint2d(0, 100), KoGePoint2d(10, 51)), Tarn::eOk);
    // The first argument is the index of the face, the other three are indexes of the point pairs
    // added above.
    ASSERT_EQ(data.addMeshFace(0, 0, 1, 2), Tarn::eOk);
}

TEST(GeoData, TheMeshCarriesPointsBothWaysInsideItsFaces)
{
    KoDbGeoData data;
    addTriangle(data);
    ASSERT_EQ(data.updateTransformationMatrix(), Tarn::eOk);
    const KoGePoint2d sources[] = {{0, 0}, {100, 0}, {0, 100}, {25, 50}};
    // The last point, (25, 50), has the weights 0.25, 0.25 and 0.5 over the three vertices:
    // longitude 0.25 * 10 + 0.25 * 11 + 0.5 * 10 = 10.25, latitude 0.25 * 50 + 0.25 * 50 + 0.5 *
    // 51 = 50.5.
    const KoGePoint2d expected[] = {{10, 50}, {11, 50}, {10, 51}, {10.25, 50.5}};
    for (int i = 0; i < 4; ++i) {
        KoGePoint3d geographic;
        ASSERT_EQ(data.transformToLonLatAlt(KoGePoint3d(sources[i].x, sources[i].y, 7), geographic), Tarn::eOk);
        EXPECT_NEAR(geographic.x, expected[i].x, 1e-12);
        EXPECT_NEAR(geographic.y, expected[i].y, 1e-12);
        // The mesh is flat, so the height passes through unchanged and can be compared exactly.
        EXPECT_EQ(geographic.z, 7);
        KoGePoint3d design;
        ASSERT_EQ(data.transformFromLonLatAlt(geographic, design), Tarn::eOk);
        EXPECT_NEAR(design.x, sources[i].x, 1e-9);
        EXPECT_NEAR(design.y, sources[i].y, 1e-9);
    }
    // Both points lie outside the triangle: 90 + 90 is more than the 100 allowed by its slanted
    // side, and longitude 12 is past its 11. A point outside is an error, not a fall back to the
    // plain transformation, and the result keeps its -1.
    KoGePoint3d untouched(-1, -1, -1);
    EXPECT_EQ(data.transformToLonLatAlt(KoGePoint3d(90, 90, 0), untouched), Tarn::eInvalidInput);
    EXPECT_EQ(untouched.x, -1);
    EXPECT_EQ(data.transformFromLonLatAlt(KoGePoint3d(12, 52, 0), untouched), Tarn::eInvalidInput);
    EXPECT_EQ(untouched.y, -1);

    // Without the point pairs the plain transformation answers again.
    ASSERT_EQ(data.resetMeshPointMaps(), Tarn::eOk);
    // The face stays although its vertices are gone, so faces alone do not make a mesh. The change
    // works at once, without another updateTransformationMatrix.
    EXPECT_EQ(data.numMeshFaces(), 1);
    EXPECT_EQ(data.transformToLonLatAlt(KoGePoint3d(90, 90, 0), untouched), Tarn::eOk);
}

TEST(GeoData, AFaceOverAMissingVertexGivesNoMesh)
{
    KoDbGeoData data;
    addTriangle(data);
    // Vertex 3 does not exist, as addTriangle makes 0 to 2. Neither this call nor the update
    // reports it; the whole mesh is left out, the good face 0 included.
    ASSERT_EQ(data.addMeshFace(1, 0, 2, 3), Tarn::eOk);
    ASSERT_EQ(data.updateTransformationMatrix(), Tarn::eOk);
    // No mesh: the plain transformation maps the origin to (0, 0) instead of the mesh's (10, 50).
    KoGePoint3d geographic;
    ASSERT_EQ(data.transformToLonLatAlt(KoGePoint3d(0, 0, 0), geographic), Tarn::eOk);
    EXPECT_EQ(geographic.x, 0.0);
    EXPECT_EQ(geographic.y, 0.0);
}

// Gives the fields values that differ from each other and from the defaults, so that a field lost
// or swapped in a file shows up. The transformation is not updated here.
void fillEverything(KoDbGeoData& data)
{
    ASSERT_EQ(data.setZsfUnits(4), Tarn::eOk);
    ASSERT_EQ(data.setZsfPoint(KoGePoint3d(1, 2, 3)), Tarn::eOk);
    ASSERT_EQ(data.setReferencePoint(KoGePoint3d(4, 5, 6)), Tarn::eOk);
    ASSERT_EQ(data.setLatitude(-33.5), Tarn::eOk);
    ASSERT_EQ(data.setLongitude(151.25), Tarn::eOk);
    ASSERT_EQ(data.setElevation(12.5), Tarn::eOk);
    ASSERT_EQ(data.setNorthDirection(0.25), Tarn::eOk);
    ASSERT_EQ(data.setCoordinateSystemMapUnits(2.5), Tarn::eOk);
    ASSERT_EQ(data.setIsForeignCoordinateSystem(true), Tarn::eOk);
    ASSERT_EQ(data.setCoordinateSystemWKT(u"GEOGCS[\"x\"]"), Tarn::eOk);
    ASSERT_EQ(data.setCoordinateSystemDatumName(u"datum"), Tarn::eOk);
    ASSERT_EQ(data.setCoordinateSystemDescription(u"description"), Tarn::eOk);
    ASSERT_EQ(data.setObservationFrom(u"from"), Tarn::eOk);
    ASSERT_EQ(data.setObservationTo(u"to"), Tarn::eOk);
    ASSERT_EQ(data.setObservationCoverage(u"coverage"), Tarn::eOk);
    ASSERT_EQ(data.setGeoRSSTag(u"tag"), Tarn::eOk);
    addTriangle(data);
    ASSERT_EQ(data.setScaleFactor(0.75), Tarn::eOk);
    ASSERT_EQ(data.setGridRotationPoint(KoGePoint2d(8, 9)), Tarn::eOk);
    ASSERT_EQ(data.setGridReferencePointNumber(17), Tarn::eOk);
}

// Compares exactly, without tolerances, so a file format that rounds a number fails here.
void expectEverything(const KoDbGeoData& data)
{
    EXPECT_EQ(data.zsfUnits(), 4);
    EXPECT_EQ(data.zsfPoint(), KoGePoint3d(1, 2, 3));
    EXPECT_EQ(data.referencePoint(), KoGePoint3d(4, 5, 6));
    EXPECT_EQ(data.latitude(), -33.5);
    EXPECT_EQ(data.longitude(), 151.25);
    EXPECT_EQ(data.elevation(), 12.5);
    EXPECT_EQ(data.northDirection(), 0.25);
    EXPECT_EQ(data.coordinateSystemMapUnits(), 2.5);
    EXPECT_TRUE(data.isForeignCoordinateSystem());
    // Wrapped in a string so that the text is compared and not the pointer.
    EXPECT_EQ(std::u16string(data.coordinateSystemWKT()), u"GEOGCS[\"x\"]");
    EXPECT_EQ(std::u16string(data.coordinateSystemDatumName()), u"datum");
    EXPECT_EQ(std::u16string(data.coordinateSystemDescription()), u"description");
    EXPECT_EQ(std::u16string(data.observationFrom()), u"from");
    EXPECT_EQ(std::u16string(data.observationTo()), u"to");
    EXPECT_EQ(std::u16string(data.observationCoverage()), u"coverage");
    EXPECT_EQ(std::u16string(data.geoRSSTag()), u"tag");
    EXPECT_EQ(data.numMeshPoints(), 3);
    int i0 = -1;
    int i1 = -1;
    int i2 = -1;
    ASSERT_EQ(data.getMeshFace(0, i0, i1, i2), Tarn::eOk);
    EXPECT_EQ(i2, 2);
    EXPECT_EQ(data.scaleFactor(), 0.75);
    EXPECT_EQ(data.gridRotationPoint(), KoGePoint2d(8, 9));
    EXPECT_EQ(data.gridReferencePointNumber(), 17u);
    // The mesh was rebuilt by the read.
    KoGePoint3d geographic;
    // (100, 0) is vertex 1 of the triangle, which the mesh maps to longitude 11.
    ASSERT_EQ(data.transformToLonLatAlt(KoGePoint3d(100, 0, 0), geographic), Tarn::eOk);
    EXPECT_EQ(geographic.x, 11.0);
}

KoDbObjectId postedData(KoDbDatabase& database)
{
    auto data = std::make_unique<KoDbGeoData>();
    fillEverything(*data);
    // Has to come before posting: without a block postToDb answers eNullObjectId.
    EXPECT_EQ(data->setBlockTableRecordId(modelSpaceOf(database)), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(data->postToDb(id), Tarn::eOk);
    // Posting leaves the object open; it is closed here so that the tests can open it again by its
    // id.
    EXPECT_EQ(data->close(), Tarn::eOk);
    // The database owns the posted object now, so the pointer lets go of it instead of deleting
    // it.
    data.release();
    return id;
}

TEST(GeoData, PostingKeepsOneObjectPerDrawing)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbGeoData free;
    // The null id is refused for having no database, the id of a layer for not naming a block.
    EXPECT_EQ(free.setBlockTableRecordId(KoDbObjectId::kNull), Tarn::eNoDatabase);
    EXPECT_EQ(free.setBlockTableRecordId(database.layerZero()), Tarn::eInvalidInput);
    KoDbObjectId none;
    EXPECT_EQ(free.postToDb(none), Tarn::eNullObjectId);

    const KoDbObjectId id = postedData(database);
    KoDbObjectId found;
    ASSERT_EQ(kodbGetGeoDataObjId(&database, found), Tarn::eOk);
    EXPECT_EQ(found, id);

    // Can live on the stack because its posting is refused and the database never takes it over.
    KoDbGeoData second;
    ASSERT_EQ(second.setBlockTableRecordId(modelSpaceOf(database)), Tarn::eOk);
    KoDbObjectId existing;
    // A refused posting still hands out the id of the object that is already there.
    EXPECT_EQ(second.postToDb(existing), Tarn::eHandleExists);
    EXPECT_EQ(existing, id);

    {
        KoDbObjectPointer<KoDbGeoData> data(id, KoDb::kForWrite);
        ASSERT_EQ(data.status(), Tarn::eOk);
        ASSERT_EQ(data->eraseFromDb(), Tarn::eOk);
    }
    // Erasing the data leaves no extension dictionary behind on the block. The scope above has
    // closed the data before the block is opened.
    KoDbObjectPointer<KoDbObject> block(modelSpaceOf(database), KoDb::kForRead);
    EXPECT_TRUE(block->extensionDictionary().isNull());
}

TEST(GeoData, DataSurviveDrawingAndExchangeFilesOfEveryVersion)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = postedData(database);
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId backId;
        ASSERT_EQ(kodbGetGeoDataObjId(&back, backId), Tarn::eOk);
        // Object ids belong to one database, so the handle is what can be compared across the
        // file.
        EXPECT_EQ(backId.handle(), id.handle());
        KoDbObjectPointer<KoDbGeoData> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        expectEverything(*read);
    }
    // Both precisions have to bring the numbers back exactly.
    for (const int precision : {16, -1}) {
        SCOPED_TRACE(precision);
        const std::u16string name = folder.path("geo.ztx").u16string();
        ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), precision, KoDb::kZsfCurrent,
                                      static_cast<KoDb::MaintenanceReleaseVersion>(0)),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
        KoDbObjectId backId;
        ASSERT_EQ(kodbGetGeoDataObjId(&back, backId), Tarn::eOk);
        KoDbObjectPointer<KoDbGeoData> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        expectEverything(*read);
    }
}

TEST(GeoData, AChangeOfTheMapUnitsIsUndone)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = postedData(database);
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    // Marks the start of a command; undoCommand(1) below takes back what was changed since this
    // mark.
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        // The scope closes the object before the undo, which then has to bring back the 2.5 of
        // fillEverything.
        KoDbObjectPointer<KoDbGeoData> data(id, KoDb::kForWrite);
        ASSERT_EQ(data->setCoordinateSystemMapUnits(9.0), Tarn::eOk);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    KoDbObjectPointer<KoDbGeoData> data(id, KoDb::kForRead);
    EXPECT_EQ(data->coordinateSystemMapUnits(), 2.5);
}

} // namespace

TEST(GeoData, RegistersAgainWithAnApplicationCallback)
{
    kodb::test::TestHost host;
    KoRxClass* registered = KoDbGeoData::desc();
    ASSERT_NE(registered, nullptr);
    // A second registration with a callback that does nothing must keep the existing class
    // descriptor and its proxy flags.
    KoDbGeoData::rxInit([](const KoRxClass*, char16_t*&, std::int32_t) {});
    EXPECT_EQ(KoDbGeoData::desc(), registered);
    EXPECT_EQ(registered->proxyFlags(), 4095);
}
