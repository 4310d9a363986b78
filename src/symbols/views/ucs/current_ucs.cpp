// The current user coordinate system of a drawing, as other features ask for it.

#include <kodb/symbols/views/current_ucs.h>

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/views/ucs_plane.h>

#include "symbols/views/live_viewport.h"

// The coordinate systems of the header

namespace {

// The header takes a plane as the values that make it up; the document of the working drawing gets each of them.
Tarn::ErrorStatus takePlane(KoDbDatabase* database, const KoDbUcsPlane& plane, bool paperSpace)
{
    using kodb::HeaderKey;
    using kodb::HeaderValue;
    KoGePoint3d origin;
    KoGeVector3d xAxis, yAxis;
    // Must run before the orthographic reference and view are read below. It refreshes the plane,
    // and a plane that follows a named record has both cleared by that refresh.
    const KoDbObjectId named = plane.getUcs(origin, xAxis, yAxis);
    // The seven values go to the header in one call, and paperSpace picks the matching key for
    // each of them, so a new value needs a key for both spaces.
    return kodb::headerOf(database).storeWritable({
        {paperSpace ? HeaderKey::kPucsorg : HeaderKey::kUcsorg, HeaderValue::ofPoint(origin.x, origin.y, origin.z)},
        {paperSpace ? HeaderKey::kPucsxdir : HeaderKey::kUcsxdir, HeaderValue::ofPoint(xAxis.x, xAxis.y, xAxis.z)},
        {paperSpace ? HeaderKey::kPucsydir : HeaderKey::kUcsydir, HeaderValue::ofPoint(yAxis.x, yAxis.y, yAxis.z)},
        {paperSpace ? HeaderKey::kPelevation : HeaderKey::kElevation, HeaderValue::ofReal(plane.elevation())},
        {paperSpace ? HeaderKey::kPucsname : HeaderKey::kUcsname, HeaderValue::ofId(named)},
        {paperSpace ? HeaderKey::kPucsorthoref : HeaderKey::kUcsorthoref, HeaderValue::ofId(plane.orthoRefId())},
        {paperSpace ? HeaderKey::kPucsorthoview : HeaderKey::kUcsorthoview, HeaderValue::ofInt(plane.orthoView())},
    });
}

} // namespace

Tarn::ErrorStatus KoDbDatabase::setUcs(const KoDbUcsPlane& plane)
{
    return takePlane(this, plane, false);
}

Tarn::ErrorStatus KoDbDatabase::setPucs(const KoDbUcsPlane& plane)
{
    return takePlane(this, plane, true);
}

KORX_NO_CONS_DEFINE_MEMBERS(KoDbDynamicUCSPE, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbEntityDynamicUCSPE, KoDbDynamicUCSPE)

namespace {

// Null when there is no host or the host has no working drawing; the callers handle both alike.
KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The number of the paper-space viewport of a layout.
constexpr std::int16_t kPaperSpaceViewport = 1;

// Paper space is current while the layouts are shown and the current viewport of the globals is the paper-space one.
bool paperSpaceIsCurrent(const KoDbDatabase& database, const KoDbGlobals* globals)
{
    // With tilemode on, the model tab is shown and paper space cannot be current, whatever the
    // viewport says.
    if (database.tilemode())
        return false;
    const KoViewport* current = globals ? globals->currentViewport() : nullptr;
    return current && kodb::windowViewportNumber(*current) == kPaperSpaceViewport;
}

} // namespace

// Builds the matrix from the header values of the given drawing, or of the working drawing for
// null. With neither it gives the identity. The result is true on every path, so it does not tell
// whether a drawing was found.
bool kodbUcsMatrix(KoGeMatrix3d& matrix, const KoDbDatabase* database)
{
    const KoDbDatabase* source = database ? database : workingDatabase();
    if (!source) {
        matrix.setToIdentity();
        return true;
    }
    // The globals must belong to the same drawing as the header values, since they decide which
    // space is read.
    const KoDbGlobals* globals = database ? getGlobalsOf(database) : getDefaultGlobals();
    const bool paper = paperSpaceIsCurrent(*source, globals);
    const KoGePoint3d origin = paper ? source->pucsorg() : source->ucsorg();
    const KoGeVector3d x = paper ? source->pucsxdir() : source->ucsxdir();
    const KoGeVector3d y = paper ? source->pucsydir() : source->ucsydir();
    // The third axis is not stored in the header; x cross y makes the system right-handed.
    matrix.setCoordSystem(origin, x, y, x.crossProduct(y));
    return true;
}

namespace {

// The direction of the working drawing's current UCS: of paper space while the host's current viewport is the
// paper-space one, else of model space.
KoGeVector3d currentDirection(bool xDirection)
{
    // Without a working drawing the answer is the world X or Y axis, so callers still get a usable
    // direction.
    KoDbDatabase* database = workingDatabase();
    if (!database)
        return xDirection ? KoGeVector3d(1.0, 0.0, 0.0) : KoGeVector3d(0.0, 1.0, 0.0);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
    // The viewport comes from the host's internal services here, not from the globals and tilemode
    // that kodbUcsMatrix consults. A missing host, service or viewport falls through to model
    // space.
    const KoViewport* current = services ? services->koGetCurVP() : nullptr;
    if (current && kodb::windowViewportNumber(*current) == kPaperSpaceViewport)
        return xDirection ? database->pucsxdir() : database->pucsydir();
    return xDirection ? database->ucsxdir() : database->ucsydir();
}

} // namespace

KoGeVector3d ucsXDir()
{
    return currentDirection(true);
}

KoGeVector3d ucsYDir()
{
    return currentDirection(false);
}

void ucsNormalVector(KoGeVector3d& normal)
{
    // The product is normalised again because unit axes that are not perpendicular give a shorter
    // vector: at 60 degrees its length is about 0.87.
    normal = ucsXDir().normal().crossProduct(ucsYDir()).normal();
}

// Makes the normal the Z axis of a new model-space system: x is a vector perpendicular to it and y
// is normal cross x, so x cross y points along the normal again. The normal need not have unit
// length, since setUcs normalises both axes. Axes that setUcs refuses leave the current system as
// it was.
void setNewCoordinateSystem(const KoGeVector3d& normal, const KoGePoint3d&, KoDbDatabase* database)
{
    const KoGeVector3d x = normal.perpVector();
    const KoGeVector3d y = normal.crossProduct(x);
    KoDbUcsPlane plane = kodb::currentUcsOf(database, false);
    if (plane.setUcs(KoGePoint3d(), x, y) != Tarn::eOk)
        return;
    kodb::LegacyUcsPlane values;
    (void)plane.getUcs(values);
    setcs(values, database);
}

// Gives a direction perpendicular to the segment, measured against the working drawing's current
// UCS. In the world system a segment (5,0,0) gives (0,1,0) and (0,3,0) gives (-1,0,0). With the
// normal (0,0,1), a segment (1,1,0) gives about (-0.71,0.71,0).
void perpendicularInUcs(const KoGePoint3d& p0, const KoGePoint3d& p1, const KoGeVector3d& normal,
                        KoGeVector3d& direction)
{
    KoGeMatrix3d ucs;
    (void)kodbUcsMatrix(ucs, nullptr);
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    ucs.getCoordSystem(origin, x, y, z);
    const KoGeVector3d segment = p1 - p0;
    // Two equal points have no direction, so this case is handled before the tests of direction;
    // the zero vector tells the caller so.
    if (segment.isZeroLength()) {
        direction.set(0.0, 0.0, 0.0);
    } else if (segment.isCodirectionalTo(x) || segment.isCodirectionalTo(-x)) {
        direction = y;
    } else if (segment.isCodirectionalTo(y) || segment.isCodirectionalTo(-y)) {
        direction = -x;
    } else {
        // For a slanted segment the side is chosen so that the result never points toward positive
        // X. With the normal (0,0,1), the segment (1,-1,0) first gives (1,1,0), which is turned to
        // (-1,-1,0) and then normalised. Swapping the end points therefore does not change the
        // side unless the product is perpendicular to X.
        direction = normal.crossProduct(segment);
        if (direction.dotProduct(x) > 0.0)
            direction = -direction;
        direction.normalize();
    }
}

KoDbDynamicUCSPE::~KoDbDynamicUCSPE() = default;

Tarn::ErrorStatus KoDbEntityDynamicUCSPE::getCandidatePlanes(KoArray<KoGePlane>&, double&, KoDbEntity*,
                                                             const KoGePoint3d&) const
{
    return Tarn::eNotImplementedYet;
}
