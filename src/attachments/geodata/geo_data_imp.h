#pragma once

#include <kodb/attachments/geodata/geo_data.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/scale3d.h>

#include "attachments/geodata/observation_mesh.h"
#include "database/objects/object_imp.h"

#include <memory>

/// The survey settings of a sibling product, stored and filed, never computed with.
class KoDbGrade3DGeoData
{
public:
    virtual ~KoDbGrade3DGeoData() = default;

    bool doLocalToGridTransform = false;
    KoGePoint2d localReferencePoint;
    KoGePoint2d gridReferencePoint;
    std::uint32_t localReferencePointNumber = 0;
    std::uint32_t gridReferencePointNumber = 0;
    bool useRotationPoint = false;
    KoGePoint2d localRotationPoint;
    KoGePoint2d gridRotationPoint;
    double localToGridRotation = 0.0;
    double gridAzimuth = 0.0;
    std::int32_t scaleEstimationMethod = KoDbGeoData::kScaleEstimationMethodUnity;
    double scaleFactor = 1.0;
    bool doSeaLevelCorrection = false;
    double seaLevelElevation = 0.0;
    double coordinateProjectionRadius = 0.0;
};

/// The state of a KoDbGeoData.
class KoDbImpGeoData : public KoDbImpObject
{
public:
    explicit KoDbImpGeoData(KoDbGeoData* owner) : KoDbImpObject(owner) {}

    static KoDbImpGeoData* of(const KoDbGeoData* data) { return static_cast<KoDbImpGeoData*>(data->imp()); }

    /// Rebuilds the mesh from the point pairs and faces: eInvalidInput, keeping the old mesh, when the point lists
    /// differ in length; eInvalidInput and no mesh for fewer than three pairs, no face, or a face over a vertex that
    /// does not exist.
    Tarn::ErrorStatus rebuildMesh();
    bool meshUsable() const;
    void updateTransformation();

    /// Version 0 is the data of the first release, without map units, the five texts and the faces.
    std::uint32_t objectVersion = 1;
    std::uint16_t flags = 0;
    KoDbObjectId blockTableRecordId;
    double latitude = 0.0;
    double longitude = 0.0;
    double elevation = 0.0;
    std::int32_t zsfUnits = 0;
    KoGePoint3d zsfPoint;
    KoGePoint3d referencePoint;
    KoGeVector3d upDirection{0.0, 0.0, 1.0};
    double northDirection = 0.0;
    KoGeScale3d unitScale;
    double coordinateSystemMapUnits = 1.0;
    KoString coordinateSystemDescription;
    KoString coordinateSystemDatumName;
    KoString observationFrom;
    KoString observationTo;
    KoString observationCoverage;
    KoString coordinateSystemWKT;
    KoString geoRSSTag;
    std::vector<KoGePoint2d> sourcePoints;
    std::vector<KoGePoint2d> destinationPoints;
    std::vector<std::int32_t> faceIndices[3];
    KoGeMatrix3d transformation;
    KoGeMatrix3d inverseTransformation;
    std::unique_ptr<KoDbObservationMesh> observationMesh;
    std::unique_ptr<KoDbGrade3DGeoData> grade3dData;
};
