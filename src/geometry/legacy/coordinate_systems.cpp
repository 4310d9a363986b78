/*
 * Keeps the matrices of the legacy geometry state between the world, the local plane system and
 * the UCS, and converts points and directions through them. estcs1 rebuilds both matrix pairs from
 * the UCS plane; setLegacyCoordinateSystem wraps it in savecpvars and rstrcpvars, so that the
 * current position keeps its place in the world. The cv functions read the working state, so the
 * matrices there must have been built before a conversion means anything. Entity systems depend on
 * a normal alone, and conversions between an entity system and the UCS pass through the world.
 */
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/host_variables.h>
#include <kodb/geometry/legacy/matrix_stack.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "geometry/legacy/attached_records.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// A host function found once by name among the host's internal variables.
struct HostHook
{
    const char16_t* name;
    bool lookedUp = false;
    void* value = nullptr;

    void* get()
    {
        // The flag is kept apart from the value so that a name the host does not have, which
        // leaves a null value, is not looked up again on every call.
        if (!lookedUp) {
            value = kodb::legacyHostVariable(name);
            lookedUp = true;
        }
        return value;
    }
};

// Thread rule: the hooks are looked up once from the host's variables, and the saved position is the working
// document's, between savecpvars and rstrcpvars; both belong to the thread that works in the document, one at a
// time.
HostHook gReplaceEstcs{u"estcs"};
HostHook gRepairWarning{u"estcs1_warning"};
HostHook gMatricesChanged{u"estttl"};

// The saved world position and UCS-relative angle between savecpvars and rstrcpvars.
double gSavedPoint[3] = {0.0, 0.0, 0.0};
double gSavedAngle = 0.0;

void apply(const flagmat& m, const double in[3], double out[3], bool point)
{
    // vecxmat reads its whole input before it writes, so in and out may be the same array; the
    // two-step conversions below depend on that.
    vecxmat(out, in, &m, point ? kVecPoint : kVecDirection);
}

kodb::LegacyGeometryState& stateOr(kodb::LegacyGeometryState* state)
{
    return state ? *state : kodb::workingLegacyState();
}

bool isUnit(const double v[3])
{
    // A length that is not a number fails this comparison too and counts as not unit.
    return std::fabs(std::sqrt(dotp(v, v)) - 1.0) <= KoGeContext::gTol.equalVector();
}

void copy3(double* to, const double* from)
{
    std::memmove(to, from, 3 * sizeof(double));
}

} // namespace

namespace kodb {

int validateUcsPlaneAxes(LegacyUcsPlane& record, bool repair)
{
    // Without repair the checks run on a copy, so that the record stays as it is.
    LegacyUcsPlane copy = record;
    LegacyUcsPlane& plane = repair ? record : copy;
    // A later finding replaces an earlier one, so the result names the last check that failed.
    // With X (2, 0, 0) and Y (1, 1, 0), the X check gives 1, the Y check 2, and the normalised
    // axes still have a dot product of 0.707, so 3 is returned and Y becomes (0, 1, 0).
    int status = 0;
    if (!isUnit(plane.xAxis)) {
        status = 1;
        if (univec(plane.xAxis, plane.xAxis) != 0) {
            const double x[3] = {1.0, 0.0, 0.0};
            copy3(plane.xAxis, x);
        }
    }
    if (!isUnit(plane.yAxis)) {
        status = 2;
        if (univec(plane.yAxis, plane.yAxis) != 0) {
            const double y[3] = {0.0, 1.0, 0.0};
            copy3(plane.yAxis, y);
        }
    }
    // The lengths are settled first because the dot product measures the angle only between unit
    // vectors. X is kept and Y is turned within their common plane.
    if (std::fabs(dotp(plane.xAxis, plane.yAxis)) > KoGeContext::gTol.equalVector()) {
        status = 3;
        double normal[3], y[3];
        cross(normal, plane.xAxis, plane.yAxis);
        cross(y, normal, plane.xAxis);
        if (univec(y, y) != 0) {
            // Y lies along X: any direction across X will do, the arbitrary one keeps it repeatable.
            const KoGeVector3d across = KoGeVector3d(plane.xAxis[0], plane.xAxis[1], plane.xAxis[2]).perpVector();
            y[0] = across.x;
            y[1] = across.y;
            y[2] = across.z;
        }
        copy3(plane.yAxis, y);
    }
    return status;
}

void setLegacyCoordinateSystem(LegacyGeometryState& state, const LegacyUcsPlane& plane)
{
    // estcs1 and the cv functions work on the working state only, so the given state takes that
    // place for the duration. Storing the new plane before savecpvars does no harm: that function
    // reads the matrices and the UCS angle, which still belong to the old system until the
    // rebuild.
    LegacyGeometryState* previous = &workingLegacyState();
    setWorkingLegacyState(&state);
    state.ucs = plane;
    savecpvars(&state);
    if (auto hook = reinterpret_cast<void (*)()>(gReplaceEstcs.get()))
        hook();
    else
        estcs1();
    rstrcpvars(&state);
    setWorkingLegacyState(previous);
}

} // namespace kodb

void estcs1()
{
    kodb::LegacyGeometryState& state = kodb::workingLegacyState();
    // The repair is written back into the state, so the matrices and the stored plane agree
    // afterwards.
    const int repaired = kodb::validateUcsPlaneAxes(state.ucs, true);
    if (repaired != 0)
        if (auto hook = reinterpret_cast<void (*)(std::int32_t)>(gRepairWarning.get()))
            hook(repaired - 1);

    const kodb::LegacyUcsPlane& ucs = state.ucs;
    double normal[3];
    cross(normal, ucs.xAxis, ucs.yAxis);
    // wtat puts the normal into the third row as it comes, so it relies on the repaired axes being
    // perpendicular and of unit length. The result is a rotation, which invmat can invert by
    // transposing.
    wtat(&state.worldToLocal, normal);
    invmat(&state.localToWorld, &state.worldToLocal);
    state.worldPairValid = 1;

    double a[3] = {1.0, 0.0, 0.0};
    arbaxis(a, normal);
    // The UCS is the local system turned about its normal by some angle t: X · a is cos t and Y ·
    // a is -sin t, hence the minus sign. With normal (0, 0, 1), X (0, 1, 0) and Y (-1, 0, 0), a is
    // (1, 0, 0), the cosine 0 and the sine 1: a quarter turn.
    const double cosine = dotp(a, ucs.xAxis), sine = -dotp(a, ucs.yAxis);
    const double zAxis[3] = {0.0, 0.0, 1.0};
    double axes[2][3];
    makerot(axes, zAxis, sine, cosine);
    double localOrigin[3];
    // cvwtl uses the worldToLocal matrix set above, so the world pair must be rebuilt before the
    // UCS pair.
    cvwtl(ucs.origin, localOrigin);
    makecs(&state.ucsToLocal, localOrigin, axes);
    invmat(&state.localToUcs, &state.ucsToLocal);
    state.ucsPairValid = 1;

    // The UCS X axis seen in the local plane gives the angle; it is converted as a direction so
    // that the UCS origin does not enter into it.
    const double x[3] = {1.0, 0.0, 0.0};
    double inLocal[3];
    cvutlv(x, inLocal);
    state.ucsAngle = fixangle(tarn_atan2(inLocal[1], inLocal[0]));

    if (auto hook = reinterpret_cast<void (*)()>(gMatricesChanged.get()))
        hook();
}

void savecpvars(kodb::LegacyGeometryState* globals)
{
    kodb::LegacyGeometryState& state = stateOr(globals);
    // The angle is kept relative to the UCS and the point in world coordinates. A space angle of
    // 0.5 with a UCS angle of 0.2 saves 0.3, and if the new UCS angle is 1.0 the restored one is
    // 1.3. There is one saved slot, so a second save before the restore replaces the first.
    gSavedAngle = state.spaceAngle - state.ucsAngle;
    apply(state.localToWorld, state.spacePoint, gSavedPoint, true);
}

void rstrcpvars(kodb::LegacyGeometryState* globals)
{
    kodb::LegacyGeometryState& state = stateOr(globals);
    state.spaceAngle = gSavedAngle + state.ucsAngle;
    apply(state.worldToLocal, gSavedPoint, state.spacePoint, true);
    // A temporary record attached to the current entity goes with it.
    if (state.currentEntity[0] == ~std::uint64_t{0} && state.currentEntity[1] != 0)
        kodb::releaseLegacyRecord(state.currentEntity[1]);
    // Both words are cleared after the release so that a later call does not release the same
    // record again.
    state.currentEntity[0] = state.currentEntity[1] = 0;
}

void cvutl(const double in[3], double out[3])
{
    // The conversions without a final v take points and add the matrix's translation; those ending
    // in v take directions and leave it out.
    apply(kodb::workingLegacyState().ucsToLocal, in, out, true);
}

void cvltw(const double in[3], double out[3])
{
    apply(kodb::workingLegacyState().localToWorld, in, out, true);
}

void cvutw(const double in[3], double out[3])
{
    // The route goes through the local system because the state holds no direct matrix between the
    // UCS and the world.
    cvutl(in, out);
    cvltw(out, out);
}

void cvwtl(const double in[3], double out[3])
{
    apply(kodb::workingLegacyState().worldToLocal, in, out, true);
}

void cvltu(const double in[3], double out[3])
{
    apply(kodb::workingLegacyState().localToUcs, in, out, true);
}

void cvwtu(const double in[3], double out[3])
{
    cvwtl(in, out);
    cvltu(out, out);
}

void cvutlv(const double in[3], double out[3])
{
    apply(kodb::workingLegacyState().ucsToLocal, in, out, false);
}

void cvltwv(const double in[3], double out[3])
{
    apply(kodb::workingLegacyState().localToWorld, in, out, false);
}

void cvutwv(const double in[3], double out[3])
{
    cvutlv(in, out);
    cvltwv(out, out);
}

void cvwtlv(const double in[3], double out[3])
{
    apply(kodb::workingLegacyState().worldToLocal, in, out, false);
}

void cvltuv(const double in[3], double out[3])
{
    apply(kodb::workingLegacyState().localToUcs, in, out, false);
}

void cvwtuv(const double in[3], double out[3])
{
    cvwtlv(in, out);
    cvltuv(out, out);
}

void getextrudir(double thickness)
{
    kodb::LegacyGeometryState& state = kodb::workingLegacyState();
    // With zero thickness only the flag changes: the old extrusion vector stays in the state, so
    // extrusionSet has to be checked before the vector is used.
    state.extrusionSet = thickness != 0.0 ? 1 : 0;
    if (!state.extrusionSet)
        return;
    const double along[3] = {0.0, 0.0, thickness};
    cvmtwv(along, state.extrusion);
    kodb::legacyExtrusionChanged();
}

void getfontcurpos(double out[3])
{
    copy3(out, kodb::workingLegacyState().fontCurrentPosition);
}

namespace {

// The arbitrary-axis system of a normal, each axis of unit length; false for a zero normal.
bool entityAxes(KoGeVector3d normal, KoGeVector3d& x, KoGeVector3d& y, KoGeVector3d& z)
{
    z = normal.normalize();
    if (z.isZeroLength())
        return false;
    x = z.perpVector().normalize();
    y = z.crossProduct(x).normalize();
    return true;
}

} // namespace

void kodbW2EMatrix(KoGeVector3d normal, KoGeMatrix3d& matrix)
{
    KoGeVector3d x, y, z;
    // The alignment carries the entity axes onto the world axes, the reverse of what kodbE2WMatrix
    // builds from the same axes.
    if (!entityAxes(normal, x, y, z) ||
        matrix.setToAlignCoordSys(KoGePoint3d::kOrigin, x, y, z, KoGePoint3d::kOrigin, KoGeVector3d::kXAxis,
                                  KoGeVector3d::kYAxis, KoGeVector3d::kZAxis) != Tarn::eOk)
        matrix.setToIdentity(); // a zero normal has no system of its own
}

void kodbE2WMatrix(KoGeVector3d normal, KoGeMatrix3d& matrix)
{
    KoGeVector3d x, y, z;
    if (entityAxes(normal, x, y, z))
        matrix.setCoordSystem(KoGePoint3d::kOrigin, x, y, z);
    else
        matrix.setToIdentity();
}

void ecs2wcs(const KoGeVector3d& normal, KoGePoint3d& point)
{
    point.transformBy(KoGeMatrix3d::planeToWorld(normal));
}

void wcs2ecs(const KoGeVector3d& normal, KoGePoint3d& point)
{
    point.transformBy(KoGeMatrix3d::worldToPlane(normal));
}

namespace {

void carry(const KoGeMatrix3d& m, const double p[3], double out[3])
{
    // The product is complete before out is written, so p and out may be the same array.
    const KoGePoint3d q = m * KoGePoint3d(p[0], p[1], p[2]);
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
}

KoGeVector3d vectorOf(const double v[3])
{
    return {v[0], v[1], v[2]};
}

} // namespace

// The entity matrices are rotations about the origin, so a direction goes the same way as a point.
bool kodbEcs2Wcs(const double p[3], double out[3], const double normal[3], bool)
{
    KoGeMatrix3d m;
    kodbE2WMatrix(vectorOf(normal), m);
    carry(m, p, out);
    return true;
}

bool kodbWcs2Ecs(const double p[3], double out[3], const double normal[3], bool)
{
    KoGeMatrix3d m;
    kodbW2EMatrix(vectorOf(normal), m);
    carry(m, p, out);
    return true;
}

bool kodbUcs2Wcs(const double p[3], double out[3], bool isVector)
{
    // The UCS has an origin of its own, so here, unlike with the entity systems, a point and a
    // direction convert differently.
    isVector ? cvutwv(p, out) : cvutw(p, out);
    return true;
}

bool kodbWcs2Ucs(const double p[3], double out[3], bool isVector)
{
    isVector ? cvwtuv(p, out) : cvwtu(p, out);
    return true;
}

bool kodbEcs2Ucs(const double p[3], double out[3], const double normal[3], bool isVector)
{
    kodbEcs2Wcs(p, out, normal, isVector);
    return kodbWcs2Ucs(out, out, isVector);
}

bool kodbUcs2Ecs(const double p[3], double out[3], const double normal[3], bool isVector)
{
    kodbUcs2Wcs(p, out, isVector);
    return kodbWcs2Ecs(out, out, normal, isVector);
}

void koutPolar(const double point[3], double angle, double distance, double result[3])
{
    gppad(point, angle, distance, result);
}

double koutDistance(const double a[3], const double b[3])
{
    return g_dist(a, b);
}

double koutAngle(const double from[3], const double to[3])
{
    // Only X and Y count, and a negative angle is moved up by one turn: from (0, 0) to (0, -1) the
    // -π/2 becomes 3π/2.
    double a = tarn_atan2(to[1] - from[1], to[0] - from[0]);
    if (a < 0.0)
        a += 2.0 * std::numbers::pi;
    return a;
}

double koutAngle(const KoGePoint3d& from, const KoGePoint3d& to)
{
    const double a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
    return koutAngle(a, b);
}

namespace {

enum class System {
    kWorld,
    kUser,
    kEntity,
};

bool describe(const rbuf* descriptor, System& system)
{
    // A descriptor is either a direction, meaning the entity system of that normal, or a code, 0
    // for the world and 1 for the UCS. On false, system is left unset.
    if (!descriptor)
        return false;
    if (descriptor->type == kRbufDirection) {
        system = System::kEntity;
        return true;
    }
    if (descriptor->type != kRbufCode || (descriptor->value.code != 0 && descriptor->value.code != 1))
        return false;
    system = descriptor->value.code == 0 ? System::kWorld : System::kUser;
    return true;
}

void entityToWorld(const double direction[3], const double in[3], double out[3])
{
    double m[4][4];
    g_mat_ecs_wcs(direction, m);
    g_mat_x_vec(m, in, out); // a rotation about the origin: points and directions alike
}

void worldToEntity(const double direction[3], const double in[3], double out[3])
{
    double m[4][4];
    g_mat_ecs_wcs(direction, m);
    // Multiplying by the columns of m applies its transpose, the inverse of a rotation. The result
    // is collected apart because in and out may be the same array.
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[0][i] * in[0] + m[1][i] * in[1] + m[2][i] * in[2];
    copy3(out, r);
}

} // namespace

int g_trans(const double point[3], const rbuf* from, const rbuf* to, int displacement, double result[3])
{
    System source, target;
    if (!describe(from, source) || !describe(to, target))
        return -1;
    // Each conversion goes through the world, so one step in and one step out cover all pairs of
    // systems. The result is written at the very end and stays untouched when a descriptor is
    // refused.
    double world[3];
    copy3(world, point);
    if (source == System::kUser)
        displacement ? cvutwv(world, world) : cvutw(world, world);
    else if (source == System::kEntity)
        entityToWorld(from->value.direction, world, world);
    if (target == System::kUser)
        displacement ? cvwtuv(world, world) : cvwtu(world, world);
    else if (target == System::kEntity)
        worldToEntity(to->value.direction, world, world);
    copy3(result, world);
    return 0;
}

int g_mat_fcs_tcs(int fromCode, int toCode, double matrix[4][4])
{
    if ((fromCode != 0 && fromCode != 1) || (toCode != 0 && toCode != 1))
        return -1;
    rbuf from{kRbufCode, {}}, to{kRbufCode, {}};
    from.value.code = static_cast<std::int16_t>(fromCode);
    to.value.code = static_cast<std::int16_t>(toCode);
    // The target's origin, seen from the source, negated: the translation that brings it to the origin.
    const double zero[3] = {0.0, 0.0, 0.0};
    double origin[3];
    (void)g_trans(zero, &to, &from, 0, origin); // both descriptors were checked above
    double translation[4][4], rotation[4][4];
    g_mat_ident(translation);
    g_mat_ident(rotation);
    for (int i = 0; i < 3; ++i)
        translation[i][3] = -origin[i];
    // The source's unit axes seen from the target are the rows before the transposition, the columns after it.
    for (int i = 0; i < 3; ++i) {
        double axis[3] = {0.0, 0.0, 0.0}, image[3];
        axis[i] = 1.0;
        (void)g_trans(axis, &from, &to, 1, image);
        for (int k = 0; k < 3; ++k)
            rotation[k][i] = image[k];
    }
    // The translation acts first, in source coordinates, and the rotation after it. From the world
    // to a UCS with parallel axes and origin (5, 0, 0), the point (7, 0, 0) moves by -5 and
    // becomes (2, 0, 0).
    g_mat_x_mat(rotation, translation, matrix);
    return 0;
}

void g_mat_ucs_ecs(double matrix[4][4], const double normal[3])
{
    // The normal comes in UCS coordinates, while the entity matrix is built from a world normal.
    double worldNormal[3];
    cvutwv(normal, worldNormal);
    double ucsToWorld[4][4], toEntity[4][4];
    getUcsToWcsMatrix(ucsToWorld);
    g_mat_ecs_wcs(worldNormal, toEntity);
    // The entity matrix is a rotation: its transpose goes the other way.
    for (int r = 0; r < 3; ++r)
        for (int c = r + 1; c < 3; ++c)
            std::swap(toEntity[r][c], toEntity[c][r]);
    g_mat_x_mat(toEntity, ucsToWorld, matrix);
}

void c3atu(double* x, double* y, double* z, const double normal[3])
{
    double p[3] = {*x, *y, *z};
    entityToWorld(normal, p, p);
    cvwtu(p, p);
    *x = p[0];
    *y = p[1];
    *z = p[2];
}

namespace {

using Conversion = void (*)(const double[3], double[3]);

void systemMatrix(Conversion point, Conversion direction, double matrix[4][4])
{
    g_mat_ident(matrix);
    // The images of the unit axes, taken as directions, are the columns, and the image of the zero
    // point is the translation. The matrix is a snapshot and does not follow later changes of the
    // state.
    for (int i = 0; i < 3; ++i) {
        double axis[3] = {0.0, 0.0, 0.0}, image[3];
        axis[i] = 1.0;
        direction(axis, image);
        for (int k = 0; k < 3; ++k)
            matrix[k][i] = image[k];
    }
    const double zero[3] = {0.0, 0.0, 0.0};
    double origin[3];
    point(zero, origin);
    for (int k = 0; k < 3; ++k)
        matrix[k][3] = origin[k];
}

} // namespace

void getUcsToWcsMatrix(double matrix[4][4])
{
    systemMatrix(cvutw, cvutwv, matrix);
}

void getWcsToUcsMatrix(double matrix[4][4])
{
    systemMatrix(cvwtu, cvwtuv, matrix);
}
