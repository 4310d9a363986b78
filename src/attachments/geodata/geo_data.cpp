/*
 * Converts between design coordinates and longitude, latitude and altitude, and files the object
 * that holds the values for it. The setters store their values in KoDbImpGeoData; the matrices and
 * the mesh derived from them are made later, by updateTransformation(), either on request or when
 * a written object closes. A conversion made in between therefore still uses the earlier matrices.
 * Both directions prefer the mesh when it has faces and otherwise use the matrix, with zsfPoint as
 * the design origin. postToDb() and eraseFromDb() enter and remove the object in the extension
 * dictionary of its block record.
 */
#include <kodb/attachments/geodata/geo_data.h>

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "attachments/geodata/geo_data_imp.h"
#include "database/core/database_imp.h"

#include <cmath>

KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbGeoData, KoDbObject, .drawingVersion = KoDb::kZsf2010,
                                           .maintenanceVersion = 45, .proxyFlags = 4095, .ztxName = u"GEODATA",
                                           .appName = u"Plexibase Classes")

namespace {

// postToDb both looks up and enters the object under this key, so a changed key would no longer
// find the data in existing drawings.
constexpr const char16_t* kGeoDataKey = u"TARN_GEOGRAPHICDATA";
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// Nearer the poles one degree of longitude shrinks towards nothing; the scale stops at this latitude.
constexpr double kLatitudeLimit = 89.975;

KoDbImpGeoData* impOf(const KoDbGeoData* data)
{
    return KoDbImpGeoData::of(data);
}

// Two factors are needed because the horizontal axes end in degrees while the altitude ends in
// meters.
struct UnitScale
{
    double metersPerUnit;
    double degreesPerUnit;
};

// One degree is taken as 111120 meters, except for miles.
UnitScale unitScaleOf(std::int32_t units)
{
    // The two factors describe the same unit: for code 2, 111120 / 0.3048 gives about 364567 units
    // to a degree. A code that is not listed, 0 included, counts as one meter per unit.
    switch (units) {
    case 1: return {0.0254, 1.0 / 4374803.0};
    case 2: return {0.3048, 1.0 / 364567.0};
    case 3: return {1609.344, 1.0 / 69.0};
    case 4: return {0.001, 1.0 / 111120000.0};
    case 5: return {0.01, 1.0 / 11112000.0};
    case 7: return {1000.0, 1.0 / 111.12};
    default: return {1.0, 1.0 / 111120.0};
    }
}

// The object's own units come first, then those of its database, then those of the host's working
// database. With none of these the result is 0, which unitScaleOf takes as meters.
std::int32_t effectiveUnits(const KoDbGeoData& data)
{
    if (const std::int32_t units = impOf(&data)->zsfUnits; units != 0)
        return units;
    KoDbDatabase* database = data.database();
    if (!database && kodbHostApplicationServices())
        database = kodbHostApplicationServices()->workingDatabase();
    return database ? database->insunits() : 0;
}

double foldLongitude(double lon)
{
    // Both ends are kept as they are, so 180 and -180 stay distinct.
    if (std::fabs(lon) <= 180.0)
        return lon;
    // Takes off the nearest number of whole turns: 190 becomes -170 and 725 becomes 5.
    double folded = lon - 360.0 * std::round(lon / 360.0);
    if (lon <= 0.0 && folded < -180.0)
        folded += 360.0;
    else if (lon > 0.0 && folded > 180.0)
        folded -= 360.0;
    return folded;
}

/// Folds a latitude beyond a pole back into [-90, 90]; true when it went over a pole, which puts the point on the
/// far meridian. The whole turns are taken off first, so what is left lies in [-180, 180].
bool foldLatitude(double& lat)
{
    if (std::fabs(lat) <= 90.0)
        return false;
    // For 100, t is 100, the latitude becomes 80 and the result is true. For 350, t is -10, which
    // needs no mirroring, and the result is false.
    const double t = lat - 360.0 * std::round(lat / 360.0);
    if (t > 90.0)
        lat = 180.0 - t;
    else if (t < -90.0)
        lat = -180.0 - t;
    else
        lat = t;
    return std::fabs(t) > 90.0;
}

// Write access is checked before the field changes, and a null text is stored as an empty string.
Tarn::ErrorStatus copyText(KoDbGeoData& data, KoString& field, const char16_t* text)
{
    data.assertWriteEnabled();
    field = KoString(text ? text : u"");
    return Tarn::eOk;
}

// The record is made by the first setter that needs it. Write access is checked before that, so a
// refused write does not create one.
KoDbGrade3DGeoData& gradeRecord(KoDbGeoData& data)
{
    data.assertWriteEnabled();
    auto& record = impOf(&data)->grade3dData;
    if (!record)
        record = std::make_unique<KoDbGrade3DGeoData>();
    return *record;
}

// Reading does not create a record: until a setter has made one, the answers come from a shared
// constant set of defaults.
const KoDbGrade3DGeoData& gradeValues(const KoDbGeoData& data)
{
    static const KoDbGrade3DGeoData defaults;
    const auto& record = impOf(&data)->grade3dData;
    return record ? *record : defaults;
}

} // namespace

// Compares list lengths only. Whether there are enough points and whether the indices fit them is
// tested in rebuildMesh.
bool KoDbImpGeoData::meshUsable() const
{
    return sourcePoints.size() == destinationPoints.size() && faceIndices[0].size() == faceIndices[1].size() &&
           faceIndices[1].size() == faceIndices[2].size();
}

Tarn::ErrorStatus KoDbImpGeoData::rebuildMesh()
{
    if (sourcePoints.size() != destinationPoints.size())
        return Tarn::eInvalidInput;
    observationMesh.reset();
    // A mesh needs at least three point pairs and one face. With less there is none, and the
    // conversions use the matrix.
    if (sourcePoints.size() < 3 || faceIndices[0].empty() || !meshUsable())
        return Tarn::eInvalidInput;
    // Built apart and stored only when all faces have been accepted, so that the conversions do
    // not see a half-built mesh.
    auto mesh = std::make_unique<KoDbObservationMesh>();
    // Points go in before the faces and in list order, because the faces refer to them by
    // position.
    for (std::size_t i = 0; i < sourcePoints.size(); ++i)
        mesh->addPoint(sourcePoints[i].x, sourcePoints[i].y, destinationPoints[i].x, destinationPoints[i].y);
    // A face over a vertex that the list lacks would read outside it: such data give no mesh at all.
    for (std::size_t i = 0; i < faceIndices[0].size(); ++i)
        if (!mesh->addFace(faceIndices[0][i], faceIndices[1][i], faceIndices[2][i]))
            return Tarn::eInvalidInput;
    observationMesh = std::move(mesh);
    return Tarn::eOk;
}

// Makes the matrix that takes an offset from zsfPoint to degrees and meters. A zero offset gives
// exactly the stored longitude and latitude.
void KoDbImpGeoData::updateTransformation()
{
    const auto* data = static_cast<const KoDbGeoData*>(publicObject());
    const UnitScale scale = unitScaleOf(effectiveUnits(*data));
    // Only the stretch factor uses the limited latitude; at the limit it is about 2292. The
    // translation below takes the latitude as stored.
    const double clamped = std::fmax(-kLatitudeLimit, std::fmin(kLatitudeLimit, latitude));
    const double c = 1.0 / std::cos(clamped * kPi / 180.0);
    transformation = KoGeMatrix3d();
    inverseTransformation = KoGeMatrix3d();
    const KoGeVector3d north = data->northDirectionVector();
    // The order of the factors sets the sign: north along Y and up along Z give east along X.
    const KoGeVector3d east = north.crossProduct(upDirection);
    KoGeMatrix3d m;
    (void)m.setToAlignCoordSys(KoGePoint3d::kOrigin, east, north, upDirection, KoGePoint3d::kOrigin,
                               KoGeVector3d::kXAxis, KoGeVector3d::kYAxis, KoGeVector3d::kZAxis);
    // Only the 3 by 3 part is scaled. The translation is in degrees already and must stay out of
    // it.
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned column = 0; column < 3; ++column)
            m(row, column) *= scale.degreesPerUnit;
    m.setTranslation(KoGeVector3d(longitude, latitude, 0.0));
    // Height is wanted in meters, so this entry replaces the degree factor that the loop has put
    // there.
    m(2, 2) = scale.metersPerUnit;
    // Meridians draw together away from the equator, so the same distance covers more degrees of
    // longitude. At latitude 60 the factor is 2: 111120 meters east are 2 degrees, while the same
    // way north is 1. The translation column is left out, or the longitude itself would be
    // doubled.
    for (unsigned column = 0; column < 3; ++column)
        m(0, column) *= c;
    transformation = m;
    // Kept beside the forward matrix, so that transformFromLonLatAlt need not invert at each call.
    // The two must be replaced together.
    inverseTransformation = m.inverse();
    // The mesh refines the transformation where it can; without one the plain transformation answers alone.
    (void)rebuildMesh();
}

KoDbGeoData::KoDbGeoData() : KoDbObject(new KoDbImpGeoData(this)) {}

KoDbGeoData::~KoDbGeoData() = default;

KoDbObjectId KoDbGeoData::blockTableRecordId() const
{
    return impOf(this)->blockTableRecordId;
}

Tarn::ErrorStatus KoDbGeoData::setBlockTableRecordId(const KoDbObjectId& id)
{
    assertWriteEnabled();
    // The database is taken from the id, as this object need not belong to one yet.
    KoDbDatabase* database = id.database();
    if (!database || !database->imp())
        return Tarn::eNoDatabase;
    // Only model space of the id's own database is accepted; a paper space layout or another block
    // is refused.
    if (id != database->imp()->modelSpaceId())
        return Tarn::eInvalidInput;
    impOf(this)->blockTableRecordId = id;
    return Tarn::eOk;
}

// Needs setBlockTableRecordId first, since the object is filed with that block. An object that is
// already filed there is not replaced.
Tarn::ErrorStatus KoDbGeoData::postToDb(KoDbObjectId& id)
{
    assertWriteEnabled();
    const KoDbObjectId block = impOf(this)->blockTableRecordId;
    if (block.isNull())
        return Tarn::eNullObjectId;
    // Opened for write because the extension dictionary may have to be created.
    KoDbObject* record = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(record, block, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    if (record->extensionDictionary().isNull())
        (void)record->createExtensionDictionary();
    // Asked for again here, because it was null before a dictionary was created.
    const KoDbObjectId dictionaryId = record->extensionDictionary();
    if (record->close() != Tarn::eOk)
        KODB_FATAL();
    KoDbDictionary* dictionary = nullptr;
    status = kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId existing;
    if (dictionary->getAt(kGeoDataKey, existing) == Tarn::eOk && !existing.isNull()) {
        // The caller gets the id of the object found there together with eHandleExists, and this
        // object is not entered.
        id = existing;
        if (dictionary->close() != Tarn::eOk)
            KODB_FATAL();
        return Tarn::eHandleExists;
    }
    // The result is held back until the dictionary is closed, so that a failure does not leave it
    // open.
    status = dictionary->setAt(kGeoDataKey, this, id);
    if (dictionary->close() != Tarn::eOk)
        KODB_FATAL();
    return status;
}

Tarn::ErrorStatus KoDbGeoData::eraseFromDb()
{
    assertWriteEnabled();
    KoDbObject* record = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(record, impOf(this)->blockTableRecordId, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbDictionary* dictionary = nullptr;
    // When this open fails, the function still goes on to close the record and then returns the
    // failure.
    status = kodbOpenKoDbObject(dictionary, record->extensionDictionary(), KoDb::kForWrite);
    if (status == Tarn::eOk) {
        (void)dictionary->remove(objectId());
        // Counted while the dictionary is open, because the pointer must not be used after close.
        const std::uint32_t left = dictionary->numEntries();
        if (dictionary->close() != Tarn::eOk)
            KODB_FATAL();
        // The extension dictionary is shared with other data, so it is given up only when nothing
        // is left in it, and only after it has been closed.
        if (left == 0)
            (void)record->releaseExtensionDictionary();
    }
    if (record->close() != Tarn::eOk)
        KODB_FATAL();
    return status;
}

// The getter and the field share one name, so a new line in the list below needs a field of that
// very name in KoDbImpGeoData.
#define KODB_GEO_GETTER(Type, getter) \
    Type KoDbGeoData::getter() const  \
    {                                 \
        return impOf(this)->getter;   \
    }

KODB_GEO_GETTER(double, latitude)
KODB_GEO_GETTER(double, longitude)
KODB_GEO_GETTER(double, elevation)
KODB_GEO_GETTER(std::int32_t, zsfUnits)
KODB_GEO_GETTER(KoGePoint3d, zsfPoint)
KODB_GEO_GETTER(KoGePoint3d, referencePoint)
KODB_GEO_GETTER(KoGeVector3d, upDirection)
KODB_GEO_GETTER(double, northDirection)
KODB_GEO_GETTER(double, coordinateSystemMapUnits)
#undef KODB_GEO_GETTER

Tarn::ErrorStatus KoDbGeoData::setLatitude(double latitude)
{
    assertWriteEnabled();
    // Written as a negated range test so that NaN is refused too: its comparisons are false. Both
    // poles are allowed.
    if (!(latitude >= -90.0 && latitude <= 90.0))
        return Tarn::eOutOfRange;
    impOf(this)->latitude = latitude;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::setLongitude(double longitude)
{
    assertWriteEnabled();
    // Refuses NaN in the same way as setLatitude. A value such as 190 is not folded here but
    // rejected.
    if (!(longitude >= -180.0 && longitude <= 180.0))
        return Tarn::eOutOfRange;
    impOf(this)->longitude = longitude;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::setElevation(double elevation)
{
    assertWriteEnabled();
    impOf(this)->elevation = elevation;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::setZsfUnits(std::int32_t units)
{
    assertWriteEnabled();
    // The code is stored unchecked. 0 hands the choice to the drawing's units through
    // effectiveUnits.
    impOf(this)->zsfUnits = units;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::setZsfPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    // Takes effect at once in a conversion by matrix, which reads this point directly; the
    // matrices themselves do not contain it.
    impOf(this)->zsfPoint = point;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::setReferencePoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    impOf(this)->referencePoint = point;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::setUpDirection(const KoGeVector3d& up)
{
    assertWriteEnabled();
    // A zero vector has no direction to normalize and would leave the axes undefined.
    if (up.isZeroLength())
        return Tarn::eInvalidInput;
    // Kept at unit length, because updateTransformation uses it directly as an axis.
    impOf(this)->upDirection = up.normal();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::setNorthDirection(double angle)
{
    assertWriteEnabled();
    // The angle is in radians. Both 0 and a full turn are accepted, although they mean the same
    // direction.
    if (!(angle >= 0.0 && angle <= kTwoPi))
        return Tarn::eOutOfRange;
    impOf(this)->northDirection = angle;
    return Tarn::eOk;
}

KoGeVector3d KoDbGeoData::northDirectionVector() const
{
    const KoDbImpGeoData* imp = impOf(this);
    // Crossing the up direction with a vector perpendicular to it gives a start direction in the
    // horizontal plane.
    KoGeVector3d north = imp->upDirection.crossProduct(imp->upDirection.perpVector());
    // The minus sign makes the angle run clockwise seen from above: from a start along Y with up
    // along Z, a quarter turn leads to X.
    north.rotateBy(-imp->northDirection, imp->upDirection);
    if (north.length() != 0.0)
        north.normalize();
    return north;
}

// Every setter checks write access here, this one as well: without it the change is neither undone nor known as
// a change of the drawing.
Tarn::ErrorStatus KoDbGeoData::setCoordinateSystemMapUnits(double units)
{
    assertWriteEnabled();
    impOf(this)->coordinateSystemMapUnits = units;
    return Tarn::eOk;
}

bool KoDbGeoData::isForeignCoordinateSystem() const
{
    // The lowest bit of flags holds the answer.
    return (impOf(this)->flags & 1u) != 0;
}

Tarn::ErrorStatus KoDbGeoData::setIsForeignCoordinateSystem(bool foreign)
{
    assertWriteEnabled();
    auto& flags = impOf(this)->flags;
    // Changes that one bit and keeps the others. The cast is needed because the bit operations
    // widen the value to int.
    flags = static_cast<std::uint16_t>(foreign ? flags | 1u : flags & ~1u);
    return Tarn::eOk;
}

// Each line below makes a getter and a setter over the field named like the getter. The setter
// leaves the write check and null text to copyText.
#define KODB_GEO_TEXT(getter, setter)                           \
    const char16_t* KoDbGeoData::getter() const                 \
    {                                                           \
        return impOf(this)->getter.kwszPtr();                   \
    }                                                           \
    Tarn::ErrorStatus KoDbGeoData::setter(const char16_t* text) \
    {                                                           \
        return copyText(*this, impOf(this)->getter, text);      \
    }

KODB_GEO_TEXT(coordinateSystemWKT, setCoordinateSystemWKT)
KODB_GEO_TEXT(coordinateSystemDatumName, setCoordinateSystemDatumName)
KODB_GEO_TEXT(coordinateSystemDescription, setCoordinateSystemDescription)
KODB_GEO_TEXT(observationFrom, setObservationFrom)
KODB_GEO_TEXT(observationTo, setObservationTo)
KODB_GEO_TEXT(observationCoverage, setObservationCoverage)
KODB_GEO_TEXT(geoRSSTag, setGeoRSSTag)
#undef KODB_GEO_TEXT

int KoDbGeoData::numMeshPoints() const
{
    return static_cast<int>(impOf(this)->sourcePoints.size());
}

int KoDbGeoData::numMeshFaces() const
{
    // The first index list stands for all three, which are kept at equal length.
    return static_cast<int>(impOf(this)->faceIndices[0].size());
}

Tarn::ErrorStatus KoDbGeoData::addMeshPointMap(int index, const KoGePoint2d& source, const KoGePoint2d& destination)
{
    assertWriteEnabled();
    KoDbImpGeoData* imp = impOf(this);
    if (index < 0)
        return Tarn::eOutOfRange;
    // With lists of unequal length an append would pair a source with the wrong destination, so
    // nothing is changed.
    if (imp->sourcePoints.size() != imp->destinationPoints.size())
        return Tarn::eInvalidInput;
    // An index in use replaces that pair; any larger one appends. With 3 pairs, index 7 puts the
    // new pair at position 3, not 7.
    if (static_cast<std::size_t>(index) < imp->sourcePoints.size()) {
        imp->sourcePoints[static_cast<std::size_t>(index)] = source;
        imp->destinationPoints[static_cast<std::size_t>(index)] = destination;
    } else {
        imp->sourcePoints.push_back(source);
        imp->destinationPoints.push_back(destination);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::addMeshFace(int index, int i0, int i1, int i2)
{
    // The vertex numbers are not compared with the point list here, so faces may be added before
    // their points. rebuildMesh tests them later.
    assertWriteEnabled();
    KoDbImpGeoData* imp = impOf(this);
    if (index < 0)
        return Tarn::eOutOfRange;
    auto& faces = imp->faceIndices;
    if (faces[0].size() != faces[1].size() || faces[1].size() != faces[2].size())
        return Tarn::eInvalidInput;
    const int indices[3] = {i0, i1, i2};
    // One face is spread over three lists. As their lengths are equal, all three replace or all
    // three append.
    for (int k = 0; k < 3; ++k) {
        if (static_cast<std::size_t>(index) < faces[k].size())
            faces[k][static_cast<std::size_t>(index)] = indices[k];
        else
            faces[k].push_back(indices[k]);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::getMeshPointMap(int index, KoGePoint2d& source, KoGePoint2d& destination) const
{
    const KoDbImpGeoData* imp = impOf(this);
    // The size test comes first, since an index valid for one list need not be valid for the
    // other. The outputs are untouched on failure.
    if (imp->sourcePoints.size() != imp->destinationPoints.size() || index < 0 ||
        static_cast<std::size_t>(index) >= imp->sourcePoints.size())
        return Tarn::eInvalidInput;
    source = imp->sourcePoints[static_cast<std::size_t>(index)];
    destination = imp->destinationPoints[static_cast<std::size_t>(index)];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::getMeshFace(int index, int& i0, int& i1, int& i2) const
{
    const auto& faces = impOf(this)->faceIndices;
    if (faces[0].size() != faces[1].size() || faces[1].size() != faces[2].size() || index < 0 ||
        static_cast<std::size_t>(index) >= faces[0].size())
        return Tarn::eInvalidInput;
    const auto at = static_cast<std::size_t>(index);
    i0 = faces[0][at];
    i1 = faces[1][at];
    i2 = faces[2][at];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::setMeshPointMaps(const std::vector<KoGePoint2d>& sources,
                                                const std::vector<KoGePoint2d>& destinations)
{
    assertWriteEnabled();
    // An empty set is refused here; resetMeshPointMaps is the way to remove the points.
    if (sources.empty() || sources.size() != destinations.size())
        return Tarn::eInvalidInput;
    // The faces stay as they are and must fit the new points, or the next rebuild gives no mesh.
    impOf(this)->sourcePoints = sources;
    impOf(this)->destinationPoints = destinations;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::getMeshPointMaps(std::vector<KoGePoint2d>& sources,
                                                std::vector<KoGePoint2d>& destinations) const
{
    sources = impOf(this)->sourcePoints;
    destinations = impOf(this)->destinationPoints;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::resetMeshPointMaps()
{
    assertWriteEnabled();
    KoDbImpGeoData* imp = impOf(this);
    imp->sourcePoints.clear();
    imp->destinationPoints.clear();
    // The mesh goes at once and not at the next update, so that conversions from here on use the
    // matrix.
    imp->observationMesh.reset();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::transformToLonLatAlt(double x, double y, double z, double& lon, double& lat,
                                                    double& alt) const
{
    const KoDbImpGeoData* imp = impOf(this);
    // The mesh has precedence. If it has no answer for the point, the call fails and does not fall
    // back to the matrix.
    if (imp->observationMesh && !imp->sourcePoints.empty() && imp->observationMesh->faceCount() > 0) {
        if (!imp->observationMesh->toDestination(x, y, lon, lat))
            return Tarn::eInvalidInput;
        // The mesh works in the plane only, so the height passes through without being scaled.
        alt = z;
    } else {
        // The matrix expects an offset from the design origin, so zsfPoint is taken off first.
        const KoGePoint3d p =
            imp->transformation * KoGePoint3d(x - imp->zsfPoint.x, y - imp->zsfPoint.y, z - imp->zsfPoint.z);
        lon = p.x;
        lat = p.y;
        alt = p.z;
    }
    // The longitude must be in range before the half turn below is added. Longitude 30 with
    // latitude 100 comes out as longitude -150 and latitude 80.
    lon = foldLongitude(lon);
    // Going over a pole comes down on the far meridian.
    if (foldLatitude(lat))
        lon = foldLongitude(lon + (lon <= 0.0 ? 180.0 : -180.0));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::transformToLonLatAlt(const KoGePoint3d& design, KoGePoint3d& geographic) const
{
    // The inputs go by value, so the same point may be given for both arguments.
    return transformToLonLatAlt(design.x, design.y, design.z, geographic.x, geographic.y, geographic.z);
}

Tarn::ErrorStatus KoDbGeoData::transformFromLonLatAlt(double lon, double lat, double alt, double& x, double& y,
                                                      double& z) const
{
    const KoDbImpGeoData* imp = impOf(this);
    // The same test as in transformToLonLatAlt; the two must agree, or a point would not come back
    // to where it started.
    if (imp->observationMesh && !imp->sourcePoints.empty() && imp->observationMesh->faceCount() > 0) {
        if (!imp->observationMesh->toSource(lon, lat, x, y))
            return Tarn::eInvalidInput;
        z = alt;
        return Tarn::eOk;
    }
    const KoGePoint3d p = imp->inverseTransformation * KoGePoint3d(lon, lat, alt);
    // The reverse of the forward way: the inverse matrix gives an offset, to which the design
    // origin is added last.
    x = p.x + imp->zsfPoint.x;
    y = p.y + imp->zsfPoint.y;
    z = p.z + imp->zsfPoint.z;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::transformFromLonLatAlt(const KoGePoint3d& geographic, KoGePoint3d& design) const
{
    return transformFromLonLatAlt(geographic.x, geographic.y, geographic.z, design.x, design.y, design.z);
}

Tarn::ErrorStatus KoDbGeoData::updateTransformationMatrix()
{
    // Lets a caller use changed values in conversions before the object is closed.
    impOf(this)->updateTransformation();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGeoData::subClose()
{
    // Runs when the object was open for write, so that the changed values reach the matrices and
    // the mesh. An object open for notification is left alone.
    if (isWriteEnabled() && !isNotifyEnabled())
        impOf(this)->updateTransformation();
    return KoDbObject::subClose();
}

// The getter reads through gradeValues and creates nothing; the setter goes through gradeRecord,
// which checks write access and makes the record when needed.
#define KODB_GRADE_VALUE(Type, getter, setter)        \
    Type KoDbGeoData::getter() const                  \
    {                                                 \
        return gradeValues(*this).getter;             \
    }                                                 \
    Tarn::ErrorStatus KoDbGeoData::setter(Type value) \
    {                                                 \
        gradeRecord(*this).getter = value;            \
        return Tarn::eOk;                             \
    }

KODB_GRADE_VALUE(bool, doLocalToGridTransform, setDoLocalToGridTransform)
KODB_GRADE_VALUE(std::uint32_t, localReferencePointNumber, setLocalReferencePointNumber)
KODB_GRADE_VALUE(std::uint32_t, gridReferencePointNumber, setGridReferencePointNumber)
KODB_GRADE_VALUE(bool, useRotationPoint, setUseRotationPoint)
KODB_GRADE_VALUE(double, localToGridRotation, setLocalToGridRotation)
KODB_GRADE_VALUE(double, gridAzimuth, setGridAzimuth)
KODB_GRADE_VALUE(double, scaleFactor, setScaleFactor)
KODB_GRADE_VALUE(bool, doSeaLevelCorrection, setDoSeaLevelCorrection)
KODB_GRADE_VALUE(double, seaLevelElevation, setSeaLevelElevation)
KODB_GRADE_VALUE(double, coordinateProjectionRadius, setCoordinateProjectionradius)
#undef KODB_GRADE_VALUE

#define KODB_GRADE_POINT(getter, setter)                            \
    KoGePoint2d KoDbGeoData::getter() const                         \
    {                                                               \
        return gradeValues(*this).getter;                           \
    }                                                               \
    Tarn::ErrorStatus KoDbGeoData::setter(const KoGePoint2d& value) \
    {                                                               \
        gradeRecord(*this).getter = value;                          \
        return Tarn::eOk;                                           \
    }

KODB_GRADE_POINT(localReferencePoint, setLocalReferencePoint)
KODB_GRADE_POINT(gridReferencePoint, setGridReferencePoint)
KODB_GRADE_POINT(localRotationPoint, setLocalRotationPoint)
KODB_GRADE_POINT(gridRotationPoint, setGridRotationPoint)
#undef KODB_GRADE_POINT

KoDbGeoData::ScaleEstimationMethod KoDbGeoData::scaleEstimationMethod() const
{
    return static_cast<ScaleEstimationMethod>(gradeValues(*this).scaleEstimationMethod);
}

Tarn::ErrorStatus KoDbGeoData::setScaleEstimationMethod(ScaleEstimationMethod value)
{
    // gradeRecord checks write access before it hands out the record, so no check of its own is
    // needed here.
    gradeRecord(*this).scaleEstimationMethod = value;
    return Tarn::eOk;
}
