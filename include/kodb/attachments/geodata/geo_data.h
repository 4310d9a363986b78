#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/runtime/classes/rx_class.h>

#include <cstdint>
#include <vector>

/// Places a drawing on the earth: one design point tied to a latitude, longitude and elevation, the design's units,
/// north and up, the coordinate system's description and an optional mesh of observed point pairs that maps design
/// coordinates to geographic ones more exactly than the plain transformation. A drawing keeps at most one, in the
/// extension dictionary of its model space block under "TARN_GEOGRAPHICDATA".
class KODB_API KoDbGeoData : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbGeoData);

public:
    /// Registers the class as rxInit() does, with the callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);
    enum ScaleEstimationMethod : std::int32_t {
        kScaleEstimationMethodUnity = 1,
        kScaleEstimationMethodUserDefined = 2,
        kScaleEstimationMethodReferencePoint = 3,
        kScaleEstimationMethodPrismoidal = 4,
    };

    KoDbGeoData();
    ~KoDbGeoData() override;

    KoDbObjectId blockTableRecordId() const;
    /// The model space block of an object's database: eNoDatabase for an id without one, eInvalidInput for
    /// any other block.
    Tarn::ErrorStatus setBlockTableRecordId(const KoDbObjectId& id);
    /// Adds the object to the model space block's extension dictionary; eHandleExists, with the id of the object
    /// already there, when the drawing has geographic data.
    Tarn::ErrorStatus postToDb(KoDbObjectId& id);
    Tarn::ErrorStatus eraseFromDb();

    double latitude() const;
    /// -90 to 90 degrees, else eOutOfRange.
    Tarn::ErrorStatus setLatitude(double latitude);
    double longitude() const;
    /// -180 to 180 degrees, else eOutOfRange.
    Tarn::ErrorStatus setLongitude(double longitude);
    double elevation() const;
    Tarn::ErrorStatus setElevation(double elevation);
    /// 0 while the drawing's insertion units apply.
    std::int32_t zsfUnits() const;
    Tarn::ErrorStatus setZsfUnits(std::int32_t units);
    KoGePoint3d zsfPoint() const;
    Tarn::ErrorStatus setZsfPoint(const KoGePoint3d& point);
    KoGePoint3d referencePoint() const;
    Tarn::ErrorStatus setReferencePoint(const KoGePoint3d& point);
    KoGeVector3d upDirection() const;
    /// Stored normalized; a zero vector gives eInvalidInput.
    Tarn::ErrorStatus setUpDirection(const KoGeVector3d& up);
    /// Radians about the up direction.
    double northDirection() const;
    /// 0 to 2 pi, else eOutOfRange.
    Tarn::ErrorStatus setNorthDirection(double angle);
    /// The arbitrary-axis perpendicular of the up direction crossed with it, turned by minus the north angle.
    KoGeVector3d northDirectionVector() const;
    double coordinateSystemMapUnits() const;
    Tarn::ErrorStatus setCoordinateSystemMapUnits(double units);
    bool isForeignCoordinateSystem() const;
    Tarn::ErrorStatus setIsForeignCoordinateSystem(bool foreign);

    const char16_t* coordinateSystemWKT() const;
    Tarn::ErrorStatus setCoordinateSystemWKT(const char16_t* text);
    const char16_t* coordinateSystemDatumName() const;
    Tarn::ErrorStatus setCoordinateSystemDatumName(const char16_t* text);
    const char16_t* coordinateSystemDescription() const;
    Tarn::ErrorStatus setCoordinateSystemDescription(const char16_t* text);
    const char16_t* observationFrom() const;
    Tarn::ErrorStatus setObservationFrom(const char16_t* text);
    const char16_t* observationTo() const;
    Tarn::ErrorStatus setObservationTo(const char16_t* text);
    const char16_t* observationCoverage() const;
    Tarn::ErrorStatus setObservationCoverage(const char16_t* text);
    const char16_t* geoRSSTag() const;
    Tarn::ErrorStatus setGeoRSSTag(const char16_t* text);

    int numMeshPoints() const;
    int numMeshFaces() const;
    /// Replaces the pair at an index below the count, else appends it; eOutOfRange for a negative index.
    Tarn::ErrorStatus addMeshPointMap(int index, const KoGePoint2d& source, const KoGePoint2d& destination);
    Tarn::ErrorStatus addMeshFace(int index, int i0, int i1, int i2);
    Tarn::ErrorStatus getMeshPointMap(int index, KoGePoint2d& source, KoGePoint2d& destination) const;
    Tarn::ErrorStatus getMeshFace(int index, int& i0, int& i1, int& i2) const;
    /// At least one pair, as many destinations as sources, else eInvalidInput.
    Tarn::ErrorStatus setMeshPointMaps(const std::vector<KoGePoint2d>& sources,
                                       const std::vector<KoGePoint2d>& destinations);
    Tarn::ErrorStatus getMeshPointMaps(std::vector<KoGePoint2d>& sources, std::vector<KoGePoint2d>& destinations) const;
    /// Empties the point pairs and drops the mesh; the faces stay.
    Tarn::ErrorStatus resetMeshPointMaps();

    /// Design to geographic, (longitude, latitude, altitude); through the mesh when there is one, where a point
    /// in no face gives eInvalidInput.
    Tarn::ErrorStatus transformToLonLatAlt(double x, double y, double z, double& lon, double& lat, double& alt) const;
    Tarn::ErrorStatus transformToLonLatAlt(const KoGePoint3d& design, KoGePoint3d& geographic) const;
    Tarn::ErrorStatus transformFromLonLatAlt(double lon, double lat, double alt, double& x, double& y, double& z) const;
    Tarn::ErrorStatus transformFromLonLatAlt(const KoGePoint3d& geographic, KoGePoint3d& design) const;
    /// Recomputes both transformations and rebuilds the mesh.
    Tarn::ErrorStatus updateTransformationMatrix();

    // The survey settings of the grade record, made with their defaults by the first setter.
    bool doLocalToGridTransform() const;
    Tarn::ErrorStatus setDoLocalToGridTransform(bool value);
    KoGePoint2d localReferencePoint() const;
    Tarn::ErrorStatus setLocalReferencePoint(const KoGePoint2d& value);
    KoGePoint2d gridReferencePoint() const;
    Tarn::ErrorStatus setGridReferencePoint(const KoGePoint2d& value);
    std::uint32_t localReferencePointNumber() const;
    Tarn::ErrorStatus setLocalReferencePointNumber(std::uint32_t value);
    std::uint32_t gridReferencePointNumber() const;
    Tarn::ErrorStatus setGridReferencePointNumber(std::uint32_t value);
    bool useRotationPoint() const;
    Tarn::ErrorStatus setUseRotationPoint(bool value);
    KoGePoint2d localRotationPoint() const;
    Tarn::ErrorStatus setLocalRotationPoint(const KoGePoint2d& value);
    KoGePoint2d gridRotationPoint() const;
    Tarn::ErrorStatus setGridRotationPoint(const KoGePoint2d& value);
    double localToGridRotation() const;
    Tarn::ErrorStatus setLocalToGridRotation(double value);
    double gridAzimuth() const;
    Tarn::ErrorStatus setGridAzimuth(double value);
    ScaleEstimationMethod scaleEstimationMethod() const;
    Tarn::ErrorStatus setScaleEstimationMethod(ScaleEstimationMethod value);
    double scaleFactor() const;
    Tarn::ErrorStatus setScaleFactor(double value);
    bool doSeaLevelCorrection() const;
    Tarn::ErrorStatus setDoSeaLevelCorrection(bool value);
    double seaLevelElevation() const;
    Tarn::ErrorStatus setSeaLevelElevation(double value);
    double coordinateProjectionRadius() const;
    Tarn::ErrorStatus setCoordinateProjectionradius(double value);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    /// A close after an open for write recomputes the transformation.
    Tarn::ErrorStatus subClose() override;
};
