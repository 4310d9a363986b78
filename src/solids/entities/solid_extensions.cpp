// The protocol extensions of 3D solids: interference, coordinate systems and the sample objects of the property
// display.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/solid_extensions.h>
#include <kodb/solids/entities/sweep_options.h>

#include "database/entities/exploded_pieces.h"
#include "entities/modeler_base/modeler_calls.h"
#include "foundation/strings/ascii_case.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace {

// The view that a sub-entity's grips are asked for when its coordinate system is placed.
constexpr double kViewUnitSize = 0.1;
// Only handed on to the grip query below; nothing else here is scaled by it.
constexpr std::int32_t kGripSize = 5;

} // namespace

// The base class is registered without a constructor and the five extensions for solids with one.
// Only the last of them names proxy flags.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbInterferencePE, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDb3dSolidInterferencePE, KoDbInterferencePE)
KORX_CONS_DEFINE_MEMBERS(KoDb3dSolidEcsPE, KoDbEcsPE)
KORX_CONS_DEFINE_MEMBERS(KoDb3dSolidDynamicUCSPE, KoDbDynamicUCSPE)
KORX_CONS_DEFINE_MEMBERS(KoDb3dSolidSubentXformationPE, KoDbSubentXformationPE)
KORX_CONS_DEFINE_MEMBERS(KoDb3dSolidPropCustomizationPE, KoDbPropertyFilterCustomizationPE,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kTransformAllowed |
                                       KoDbProxyFlags::kLayerChangeAllowed | KoDbProxyFlags::kLinetypeChangeAllowed)

KoDbInterferencePE::~KoDbInterferencePE() = default;

// Tests two solids against each other and appends the solid of their common volume to the results.
// Solids that do not meet answer eOk and add nothing, so a caller has to look at the array, not at
// the status, to learn whether there was interference.
Tarn::ErrorStatus KoDb3dSolidInterferencePE::makeInterferenceObjects(KoArray<KoDbEntity*>& results, KoDbEntity* first,
                                                                     KoDbEntity* second, std::uint32_t) const
{
    // A missing entity is bad input. It is told apart from the case further down, where both
    // entities exist but one is not a solid.
    if (!first || !second)
        return Tarn::eInvalidInput;
    const auto* one = KoDb3dSolid::cast(first);
    const auto* other = KoDb3dSolid::cast(second);
    // eNotImplementedYet says that this extension does not handle the pair, while the arguments
    // themselves were in order.
    if (!one || !other)
        return Tarn::eNotImplementedYet;
    bool interfere = false;
    // Stays null unless the check makes a solid. The test before the append therefore looks at
    // both answers, the flag and the pointer.
    KoDb3dSolid* common = nullptr;
    // A check that fails is the failure it is: it says nothing about whether the solids share volume.
    if (const Tarn::ErrorStatus status = one->checkInterference(other, true, interfere, common); status != Tarn::eOk)
        return status;
    // An interference reported without a common solid falls through to eOk with nothing appended.
    if (interfere && common && !kodb::appendPiece(results, common))
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

// Gives the solid's coordinate system together with the point that the mass properties answer
// beside the volume. The matrix is written first, so a caller whose mass properties fail still
// finds it filled in and must go by the status.
Tarn::ErrorStatus KoDb3dSolidEcsPE::getEcsAndPoint(KoDbEntity* entity, KoGePoint3d& point, KoGeMatrix3d& ecs)
{
    const auto* solid = KoDb3dSolid::cast(entity);
    if (!solid)
        return Tarn::eInvalidInput;
    solid->getEcs(ecs);
    // The mass-property call fills all of its outputs at once. Only the point is wanted; the rest
    // are locals that end with the call.
    double volume = 0.0;
    double moments[3];
    double products[3];
    double principal[3];
    KoGeVector3d axes[3];
    double radii[3];
    KoDbExtents extents;
    return solid->getMassProp(volume, point, moments, products, principal, axes, radii, extents);
}

// A sub-entity with one grip stands at its grip; one with several at the centre of its box.
Tarn::ErrorStatus KoDb3dSolidEcsPE::getSubentEcsAndPoint(KoDbEntity* entity, const KoDbSubentId& id, KoGePoint3d& point,
                                                         KoGeMatrix3d& ecs, const KoGeVector3d& viewDirection)
{
    const auto* solid = KoDb3dSolid::cast(entity);
    if (!solid)
        return Tarn::eInvalidInput;
    // Both outputs are given values before the grips are asked, so they are defined on the later
    // returns, including the failing ones.
    solid->getEcs(ecs);
    // This origin is also what remains when a sub-entity has several grips but its box cannot be
    // had; that case still answers eOk.
    point = KoGePoint3d::kOrigin;
    // The path is built from the solid's own object id and the sub-entity id, which is the form
    // that both the grip query and the box query take.
    const KoDbFullSubentPath path(solid->objectId(), id);
    KoArray<KoDbGripData*> grips;
    // The status is kept and not tested at once, because grips that were handed over must be
    // deleted whatever it says.
    const Tarn::ErrorStatus asked =
        solid->getGripPointsAtSubentPath(path, grips, kViewUnitSize, kGripSize, viewDirection, 0);
    const std::int32_t count = grips.length();
    // The point is copied out before the loop below deletes the grip it comes from.
    if (count == 1)
        point = grips[0]->gripPoint();
    // The array holds plain pointers and does not free what they point to. The loop stands before
    // the returns so that a failed query does not leak either.
    for (KoDbGripData* grip : grips)
        delete grip;
    // No grips at all counts as failure, because there is then nothing to place the point by.
    if (asked != Tarn::eOk || count == 0)
        return Tarn::eInvalidInput;
    KoDbExtents extents;
    // The centre is the low corner plus half the diagonal: a box from (0,0,0) to (4,2,0) gives
    // (2,1,0). With exactly one grip the box is not asked for and the grip's point stands.
    if (count > 1 && solid->getSubentPathGeomExtents(path, extents) == Tarn::eOk)
        point = extents.minPoint() + (extents.maxPoint() - extents.minPoint()) / 2;
    return Tarn::eOk;
}

// Answers for the entity as a whole exactly as getEcsAndPoint does; only the name of the slot
// differs.
Tarn::ErrorStatus KoDb3dSolidEcsPE::getEntityEcs(KoDbEntity* entity, KoGePoint3d& origin, KoGeMatrix3d& ecs)
{
    return getEcsAndPoint(entity, origin, ecs);
}

// The slot of the entity protocol names no view; the sub-entity is taken as seen from above.
Tarn::ErrorStatus KoDb3dSolidEcsPE::getSubentEcs(KoDbEntity* entity, const KoDbFullSubentPath& path,
                                                 KoGePoint3d& origin, KoGeMatrix3d& ecs)
{
    // Only the sub-entity id of the path is used. The object ids in it are not compared with the
    // entity passed.
    return getSubentEcsAndPoint(entity, path.subentId(), origin, ecs, KoGeVector3d(0, 0, -1));
}

namespace {

// One row of the sample table: the text that names a class and the function that shapes an empty
// solid into its sample.
struct Sample
{
    // A view of a literal, which lives as long as the program. The comparison is exact, so the
    // braces and the capital letters are part of the key.
    std::u16string_view classId;
    // Builds in place and answers the status of the creation call, so that a failed shape can be
    // told from a finished one.
    std::function<Tarn::ErrorStatus(KoDb3dSolid&)> build;
};

// Searched from the top by makeSampleObject, which stops at the first match, so an id should stand
// here once. A new kind of sample needs only a new row.
const Sample kSamples[] = {
    {u"{F09497B5-D749-4C49-A6B8-377B2E19DAEA}", [](KoDb3dSolid& s) { return s.createBox(1, 1, 1); }},
    {u"{3F3043C4-45B0-48FD-B5C7-CD7DE308D055}", [](KoDb3dSolid& s) { return s.createFrustum(1, 1, 1, 0); }},
    {u"{AB5F56AE-84D7-459F-B8E4-CE3AB9AAA79D}", [](KoDb3dSolid& s) { return s.createFrustum(1, 1, 1, 1); }},
    {u"{54DCDE1E-82C2-4CC6-93D2-CDB6BAB66D63}", [](KoDb3dSolid& s) { return s.createPyramid(1, 4, 1, 0); }},
    {u"{85F990A3-B999-4B54-B51C-12285EF699A9}", [](KoDb3dSolid& s) { return s.createSphere(1); }},
    {u"{0817807B-A8CA-4CEB-8667-377C4A855145}", [](KoDb3dSolid& s) { return s.createTorus(1, 1); }},
    {u"{0C150FCE-51EB-4882-99FC-58563430EA7B}", [](KoDb3dSolid& s) { return s.createWedge(1, 1, 1); }},
    {u"{1916D077-D7E8-442D-B801-20A09BE68B76}",
     [](KoDb3dSolid& s) {
         // The profile is a local that no database holds. The solid is finished when the call
         // returns, so the circle may end with the function.
         const KoDbCircle circle(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, 2.0);
         KoDbSweepOptions options;
         // The extrusion vector is the unit Z axis, so the sample is 1 high over a circle of
         // radius 2.
         return s.createExtrudedSolid(&circle, KoGeVector3d::kZAxis, options);
     }},
    {u"{AFF3D134-574E-4F11-96F2-3204F340B5EA}",
     [](KoDb3dSolid& s) {
         KoDbCircle small(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, 1.0);
         KoDbCircle large(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, 2.0);
         KoArray<KoDbEntity*> sections;
         // The array takes the addresses of two locals. That works because it does not delete its
         // entries and does not outlive the circles.
         sections.append(&small);
         sections.append(&large);
         KoDbLoftOptions options;
         // The empty array and the null pointer stand for no guides and no path; the two sections
         // alone shape the loft.
         return s.createLoftedSolid(sections, KoArray<KoDbEntity*>(), nullptr, options);
     }},
    {u"{B2703319-69D4-4DC9-BEF4-0F53439C440D}",
     [](KoDb3dSolid& s) {
         const KoDbCircle circle(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, 1.0);
         KoDbRevolveOptions options;
         // The axis runs along Y through x = 5 while the circle reaches only from x = -1 to 1.
         // That leaves a gap of 4, so the profile does not cross its axis.
         return s.createRevolvedSolid(&circle, KoGePoint3d(5, 0, 0), KoGeVector3d::kYAxis, 2.0, 0.0, options);
     }},
    {u"{1B25232D-9DD7-46DA-8666-3AF0FB82F44B}",
     [](KoDb3dSolid& s) {
         const KoDbCircle circle(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, 1.0);
         // The path starts at the centre of the circle and runs 1 unit along its normal.
         const KoDbLine path(KoGePoint3d::kOrigin, KoGePoint3d(0, 0, 1));
         KoDbSweepOptions options;
         return s.createSweptSolid(&circle, &path, options);
     }},
};

} // namespace

namespace {

// The host switches the filtering off in its mode 3, through its setting 218.
constexpr std::int32_t kFilteringHostMode = 3;
constexpr std::int32_t kFilteringSetting = 218;

// Answers true only when a host exists, runs in the one mode that matters, offers the setting
// callback and answers it with the text Off in any letter case. Every missing link on the way
// means that filtering stays on.
bool hostSwitchesFilteringOff()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || host->prodcode() != kFilteringHostMode)
        return false;
    TarnInternalServices* internal = host->tarnInternalServices();
    // The internal services may be absent, so the pointer is tested before a function is asked of
    // it; both gaps end in the same null test.
    const TarnHostFunction function = internal ? internal->hostFunction(KoDbHostCallback::kSettingText) : nullptr;
    if (!function)
        return false;
    std::u16string text;
    // The host keeps its callbacks under one general function type. The cast has to name the
    // signature that belongs to kSettingText, because a call through a wrong type is undefined.
    // Only the text it fills in is looked at.
    reinterpret_cast<KoDbHostCallback::SettingText>(function)(text, kFilteringSetting);
    return kodb::equalsAsciiNoCase(text, u"Off");
}

} // namespace

// The host's answer is asked once and kept for the rest of the process.
bool KoDb3dSolidPropCustomizationPE::filteringSwitchedOff()
{
    // Thread rule: computed on the first call, by the thread that shows properties; read only after.
    static const bool switchedOff = hostSwitchesFilteringOff();
    return switchedOff;
}

// Builds the sample solid for a class id, adds it to the model space of the database and gives
// back its id. The class argument is not used; the text alone picks the sample. A null id goes
// with every false answer.
bool KoDb3dSolidPropCustomizationPE::makeSampleObject(KoDbDatabase* database, const KoRxClass*, KoDbObjectId& sampleId,
                                                      const char16_t* classIdText)
{
    // Cleared before the first test, so that no early return leaves an id from an earlier call in
    // the caller's variable.
    sampleId.setNull();
    if (!database || !classIdText || !*classIdText)
        return false;
    for (const Sample& sample : kSamples) {
        // The text is compared up to its terminating null, character by character, so the same id
        // in small letters finds no sample.
        if (sample.classId != classIdText)
            continue;
        // A solid that cannot be built is no sample: it is deleted, and nothing joins model space.
        auto solid = std::make_unique<KoDb3dSolid>();
        // The sample records its history, as the solids it stands for do.
        if (solid->setRecordHistory(true) != Tarn::eOk || sample.build(*solid) != Tarn::eOk)
            return false;
        KoDbObjectId modelSpace;
        {
            // The inner block bounds the use of the block table: it is opened for reading, asked
            // for one id and closed before model space is opened for writing.
            KoDbBlockTable* blocks = nullptr;
            if (database->getSymbolTable(blocks, KoDb::kForRead) != Tarn::eOk)
                return false;
            // The id is taken while the table is open; the pointer is not used again after the
            // close.
            modelSpace = blocks->modelSpaceId();
            (void)blocks->close();
        }
        KoDbObjectPointer<KoDbBlockTableRecord> model(modelSpace, KoDb::kForWrite);
        KoDbObjectId id;
        // The open is tested first, as the record can be used only when it succeeded. Until the
        // append succeeds the solid still belongs to the unique_ptr, which deletes it on this
        // return. Afterwards the database owns it, so the pointer is released and the solid
        // closed, not deleted.
        if (model.status() != Tarn::eOk || model->appendKoDbEntity(id, solid.get()) != Tarn::eOk)
            return false;
        (void)solid.release()->close();
        // Given out only now that the solid is in the database, so a non-null id always names an
        // object that was appended.
        sampleId = id;
        return true;
    }
    // The text matched no row of the table.
    return false;
}

bool facePlaneAtNearestEdge(const KoDb3dSolid* solid, const KoGePoint3d& point, const KoDbSubentId& faceId,
                            KoGePlane& plane, double& distToEdge)
{
    // A false answer leaves the distance at 0, which callers must not take for a point lying on an
    // edge.
    distToEdge = 0.0;
    auto* face = solid ? static_cast<FACE*>(solid->internalSubentPtr(faceId)) : nullptr;
    KoGeVector3d normal;
    if (!face || !kodb::isPlanarFace(face) || kodb::modelerGetFaceNormal(face, point, normal) != Tarn::eOk ||
        !kodbCurrentGlobals(kodbHostApplicationServices()))
        return false;
    Darray edges;
    (void)kodb::getAllFaceEdges(face, edges, 0);
    // This 0 is only a placeholder. The loop does not compare with it, because the first edge is
    // taken whatever its distance.
    double best = 0.0;
    for (std::int32_t i = 0; i < edges.length(); ++i) {
        auto* edge = static_cast<ENTITY*>(edges[i]);
        KoGePoint3d closest;
        double param = 0.0;
        kodb::modelerClosestPointOnCurve(edge, point, closest, param, 0);
        const double distance = closest.distanceTo(point);
        // The first edge sets the mark and a later one must be strictly nearer. Distances 3, 5, 3
        // and 1 take the first edge, pass over the next two and end with the fourth; on a tie the
        // earlier edge stays.
        if (i > 0 && distance >= best)
            continue;
        // From here on the plane is written anew for the nearer edge, so the one left after the
        // loop belongs to the nearest.
        best = distance;
        double first = 0.0;
        double last = 0.0;
        // The ends of the edge's parameter range give its start and end points, whose order
        // decides which way the axes run.
        kodb::modelerGetCurveParams(edge, first, last);
        KoGePoint3d start;
        KoGePoint3d end;
        KoGeVector3d tangent;
        kodb::modelerEvaluateCurve(edge, first, start, &tangent, nullptr);
        kodb::modelerEvaluateCurve(edge, last, end, nullptr, nullptr);
        // A zero tangent has no direction to normalise and is left as it is.
        if (!tangent.isZeroLength())
            tangent.normalize();
        // The edge as drawn: the host keeps no display transformation here, so the drawing is the world's.
        if (std::abs(start.x - end.x) >= 1e-6) {
            // Turns the first axis towards growing x. An edge from (4,0,0) to (0,0,0) has the
            // tangent (-1,0,0), which becomes (1,0,0); with the normal (0,0,1) the second axis is
            // (0,1,0). The origin stays at the edge's start, (4,0,0).
            if (end.x < start.x)
                tangent = -tangent;
            plane = KoGePlane(start, tangent, normal.crossProduct(tangent));
        } else if (end.y < start.y) {
            // An edge of constant x that runs down in y becomes the second axis, reversed. With
            // the normal (0,0,1) and the tangent (0,-1,0) the axes are (1,0,0) and (0,1,0), whose
            // cross product is the normal again.
            plane = KoGePlane(start, normal.crossProduct(tangent), -tangent);
        } else {
            // Reached by edges of constant x that do not run down in y, and by closed edges, whose
            // start and end coincide. The tangent at the start is used as it stands.
            plane = KoGePlane(start, tangent, normal.crossProduct(tangent));
        }
    }
    distToEdge = best;
    return true;
}

// Finds where the line of sight through the view plane's point meets the plane of the chosen face,
// and lays a plane along the edge nearest to that point. The plane is appended only on success;
// the width, height and distance may already be written when a later step fails.
Tarn::ErrorStatus KoDb3dSolidDynamicUCSPE::candidatePlanes(KoArray<KoGePlane>& planes, double& distToEdge,
                                                           double& width, double& height, KoDbEntity* entity,
                                                           const KoDbSubentId& id, const KoGePlane& viewPlane) const
{
    const KoDb3dSolid* solid = KoDb3dSolid::cast(entity);
    if (!solid)
        return Tarn::eInvalidInput;
    // An edge or a vertex has no plane of its own to offer, and the status says so separately from
    // an entity that is no solid.
    if (id.type() != KoDb::kSubentFace)
        return Tarn::eWrongSubentityType;
    KoDbEntity* copy = nullptr;
    (void)solid->copyFace(id, copy);
    // The copied face belongs to this method. The unique_ptr frees it on every return, also when
    // it turns out not to be a region.
    const std::unique_ptr<KoDbEntity> face(copy);
    const KoDbRegion* region = KoDbRegion::cast(face.get());
    if (!region)
        return Tarn::eWrongObjectType;
    KoGePlane plane;
    if (region->getPlane(plane) != Tarn::eOk)
        return Tarn::eNotApplicable;
    const KoGeVector3d normal = plane.normal().normal();
    const KoGeVector3d view = viewPlane.normal();
    const double facing = view.dotProduct(normal);
    // A face seen edge-on has a product near 0 with the view direction. Its plane is not met at
    // one point, and the division below would blow up.
    if (std::abs(facing) <= KoGeContext::gTol.equalVector())
        return Tarn::eNotApplicable;
    // Meets the line of sight with the face's plane. With the view plane at (0,0,10), both normals
    // (0,0,1) and a face through (1,2,3), the factor is -7 / 1 and the hit is (0,0,3).
    const KoGePoint3d hit = viewPlane.pointOnPlane() +
                            view * ((plane.pointOnPlane() - viewPlane.pointOnPlane()).dotProduct(normal) / facing);
    KoDbExtents extents;
    if (region->getGeomExtents(extents) != Tarn::eOk)
        return Tarn::eInvalidInput;
    // Both sizes are the diagonal of the face's box: extents of 3 by 4 by 0 give 5 for width and
    // for height.
    width = height = extents.minPoint().distanceTo(extents.maxPoint());
    KoGePlane laid;
    // The search runs on the solid and not on the region, because the id names a face of the
    // solid.
    if (!facePlaneAtNearestEdge(solid, hit, id, laid, distToEdge))
        return Tarn::eNotApplicable;
    planes.append(laid);
    return Tarn::eOk;
}

// Goes through the faces of the solid whose planes pass through the picked point and offers at
// most one plane, that of the face with the nearest edge. The distance is written only when a face
// is found.
Tarn::ErrorStatus KoDb3dSolidDynamicUCSPE::getCandidatePlanes(KoArray<KoGePlane>& planes, double& distance,
                                                              KoDbEntity* entity, const KoGePoint3d& pickPoint) const
{
    const KoDb3dSolid* solid = KoDb3dSolid::cast(entity);
    if (!solid)
        return Tarn::eInvalidInput;
    if (solid->isNull())
        return Tarn::eNotApplicable;
    Darray faces;
    if (kodb::getAllFaces(static_cast<BODY*>(solid->body()), faces, 0) != Tarn::eOk)
        return Tarn::eNotApplicable;
    bool found = false;
    for (std::int32_t i = 0; i < faces.length(); ++i) {
        const KoDbSubentId id = solid->internalSubentId(faces[i]);
        KoDbEntity* copy = nullptr;
        (void)solid->copyFace(id, copy);
        const std::unique_ptr<KoDbEntity> face(copy);
        const KoDbRegion* region = KoDbRegion::cast(face.get());
        KoGePlane plane;
        // The test is against the unbounded plane, not against the outline of the face. A face
        // that lies elsewhere in the same plane takes part as well, and the distance to its edges
        // decides.
        if (!region || region->getPlane(plane) != Tarn::eOk || !plane.isOn(pickPoint))
            continue;
        KoGePlane laid;
        double toEdge = 0.0;
        // The caller's distance holds nothing meaningful until a face has been found, so it is
        // compared only after that. On equal distances the earlier face stays.
        if (!facePlaneAtNearestEdge(solid, pickPoint, id, laid, toEdge) || (found && toEdge >= distance))
            continue;
        // Takes off the plane that this call appended before, so entries the caller already had
        // are kept. With faces at 5 and then 2, the first is appended, removed and replaced by the
        // second.
        if (found)
            planes.setLogicalLength(planes.length() - 1);
        planes.append(laid);
        distance = toEdge;
        found = true;
    }
    return found ? Tarn::eOk : Tarn::eNotApplicable;
}
