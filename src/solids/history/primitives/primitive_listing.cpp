// The listing of the primitive nodes: their kind, where they stand in the user's coordinates, and their sizes.

#include <kodb/database/core/database.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "solids/history/messages.h"
#include "solids/history/primitives/primitive_grips.h"
#include "solids/history/primitives/primitive_support.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>

using namespace kodb::history;

namespace {

using kodb::messageText;
namespace msg = kodb::msg;

// Prints a primitive's kind, position and sizes, and where they apply its axis and rotation,
// through aprintf with message texts. The frame comes from the node's transform, the sizes from
// the implementation object or an accessor, and points and directions are turned from world into
// user coordinates just before printing. The origin of a shape with a height lies halfway up its
// axis, so the centre of the base is worked out and listed instead.
KoGePoint3d toUser(const KoGePoint3d& point)
{
    const double in[3] = {point.x, point.y, point.z};
    double out[3] = {};
    cvwtu(in, out);
    return {out[0], out[1], out[2]};
}

// Directions go through cvwtuv rather than cvwtu, so the origin of the UCS does not shift them.
KoGeVector3d toUserDirection(const KoGeVector3d& vector)
{
    const double in[3] = {vector.x, vector.y, vector.z};
    double out[3] = {};
    cvwtuv(in, out);
    return {out[0], out[1], out[2]};
}

// The normal of the current UCS: model space's when TILEMODE is on, paper space's otherwise.
KoGeVector3d ucsNormal()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    // Without a host or a working database the world Z axis stands in for the normal.
    if (!database)
        return KoGeVector3d::kZAxis;
    const bool model = database->tilemode();
    return (model ? database->ucsxdir() : database->pucsxdir())
        .crossProduct(model ? database->ucsydir() : database->pucsydir());
}

// The heading, the position and, when the primitive leans against the UCS, its axis.
void listPlace(kodb::MessageId kind, const KoGePoint3d& position, const KoGeVector3d& axis)
{
    (void)aprintf(messageText(msg::historyListFormat), messageText(msg::listPrimitive), messageText(kind));
    const KoGePoint3d at = toUser(position);
    (void)aprintf(messageText(msg::listPointFormat), messageText(msg::listPosition), at.x, at.y, at.z);
    // Both vectors are still in world coordinates here. Codirectional is stricter than parallel,
    // so a primitive that points straight against the UCS normal has its axis printed too.
    if (!axis.normal().isCodirectionalTo(ucsNormal().normal())) {
        const KoGeVector3d user = toUserDirection(axis);
        (void)aprintf(messageText(msg::listAxisFormat), messageText(msg::listAxis), user.x, user.y, user.z);
    }
}

// The format is used for every pair of the list, so it must take a text and then a double.
void listLengths(std::initializer_list<std::pair<kodb::MessageId, double>> lengths,
                 kodb::MessageId format = msg::listLengthFormat)
{
    for (const auto& [label, value] : lengths)
        (void)aprintf(messageText(format), messageText(label), value);
}

// The angle of the primitive's X axis in the user's XY plane; 0 when it stands along Z.
void listRotation(const KoGeVector3d& x)
{
    const KoGeVector3d user = toUserDirection(x);
    // Along Z, in either sense, x and y are about zero and atan2 would give an arbitrary angle. A
    // direction of (0, 1, 0) gives pi/2.
    const double angle = user.isParallelTo(KoGeVector3d::kZAxis) ? 0.0 : std::atan2(user.y, user.x);
    (void)aprintf(messageText(msg::listAngleFormat), messageText(msg::listRotation), angle);
}

void listBoxFamily(const KoDbShPrimitive& node, kodb::MessageId kind)
{
    // The wedge comes through here as well, so its implementation object must be a KoDbImpShBox
    // too.
    const KoDbImpShBox& box = *impAs<KoDbImpShBox>(&node);
    const GripFrame f = frameOf(node);
    // Half the height down from the origin is the base: origin (0, 0, 5), a unit Z and height 10
    // give (0, 0, 0).
    listPlace(kind, f.origin - f.z * (box.height / 2.0), f.z);
    listLengths({{msg::listLength, box.length}, {msg::listWidth, box.width}, {msg::listHeight, box.height}});
    listRotation(f.x);
}

} // namespace

// Prints nothing, so a primitive class without its own list() stays silent.
void KoDbShPrimitive::list() const {}

void KoDbShBox::list() const
{
    listBoxFamily(*this, msg::listBox);
}

void KoDbShWedge::list() const
{
    listBoxFamily(*this, msg::listWedge);
}

void KoDbShPyramid::list() const
{
    const KoDbImpShPyramid& pyramid = *impAs<KoDbImpShPyramid>(this);
    const GripFrame f = frameOf(*this);
    // The ratio of the inscribed to the circumscribed radius of a regular polygon: 4 sides give
    // cos(pi/4), so a radius of 10 lists an inradius of about 7.07. With no sides the ratio is 0,
    // which avoids dividing by zero.
    const double c = pyramid.sides > 0 ? std::cos(std::numbers::pi / pyramid.sides) : 0.0;
    listPlace(msg::listPyramid, f.origin - f.z * (pyramid.height / 2.0), f.z);
    listLengths({{msg::listPyramidBaseRadius, pyramid.radius},
                 {msg::listPyramidBaseInradius, c * pyramid.radius},
                 {msg::listPyramidTopRadius, pyramid.topRadius},
                 {msg::listPyramidTopInradius, c * pyramid.topRadius}},
                msg::listPyramidLengthFormat);
    listLengths({{msg::listHeight, pyramid.height}});
    listRotation(f.x);
    (void)aprintf(messageText(msg::listSidesFormat), messageText(msg::listSides), pyramid.sides);
}

void KoDbShCylinder::list() const
{
    const KoDbImpShCylinder& imp = *impAs<KoDbImpShCylinder>(this);
    const GripFrame f = frameOf(*this);
    listPlace(msg::listCylinder, f.origin - f.z * (imp.height / 2.0), f.z);
    // The larger radius is listed as the major one whichever axis it lies on. A circular cylinder
    // gets a single radius and no rotation.
    if (isElliptical())
        listLengths({{msg::listMajorRadius, std::max(imp.xRadius, imp.yRadius)},
                     {msg::listMinorRadius, std::min(imp.xRadius, imp.yRadius)}});
    else
        listLengths({{msg::listRadius, imp.xRadius}});
    listLengths({{msg::listHeight, imp.height}});
    if (isElliptical())
        listRotation(f.x);
}

void KoDbShCone::list() const
{
    const KoDbImpShCylinder& imp = *impAs<KoDbImpShCylinder>(this);
    const GripFrame f = frameOf(*this);
    const bool elliptical = isElliptical();
    listPlace(msg::listCone, f.origin - f.z * (imp.height / 2.0), f.z);
    if (elliptical)
        listLengths({{msg::listBaseMajorRadius, std::max(imp.xRadius, imp.yRadius)},
                     {msg::listBaseMinorRadius, std::min(imp.xRadius, imp.yRadius)}});
    else
        listLengths({{msg::listBaseRadius, imp.xRadius}});
    // The top radius is held for the X axis, so when Y is the longer axis it is scaled by the
    // ratio of the base radii to give the major one: base radii 2 and 6 with topXRadius 1 give 3.
    // When X is the longer axis the value serves as it is.
    const double top =
        imp.xRadius > 0.0 && imp.yRadius > imp.xRadius ? imp.topXRadius * imp.yRadius / imp.xRadius : imp.topXRadius;
    listLengths({{elliptical ? msg::listTopMajorRadius : msg::listTopRadius, top}, {msg::listHeight, imp.height}});
    if (elliptical)
        listRotation(f.x);
}

// A sphere has no axis to report, so this does not go through listPlace(), and its origin is
// listed as the position with no half height taken off.
void KoDbShSphere::list() const
{
    const GripFrame f = frameOf(*this);
    (void)aprintf(messageText(msg::historyListFormat), messageText(msg::listPrimitive), messageText(msg::listSphere));
    const KoGePoint3d at = toUser(f.origin);
    (void)aprintf(messageText(msg::listPointFormat), messageText(msg::listPosition), at.x, at.y, at.z);
    listLengths({{msg::listRadius, radius()}});
}

void KoDbShTorus::list() const
{
    const GripFrame f = frameOf(*this);
    // The position of a torus is its centre, since it has no height to step down.
    listPlace(msg::listTorus, f.origin, f.z);
    listLengths({{msg::listTorusRadius, majorRadius()}, {msg::listTubeRadius, minorRadius()}});
}
