// The circle: construction, its values and its identity.

#include <kodb/entities/curves/circle.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/entities/thickness_accessors.h"
#include "entities/curves/round/circle_imp.h"

#include <cmath>
#include <numbers>

// Keeps a circle as a center in the coordinates of its own plane, a radius and a normal, and
// converts that stored form to and from world coordinates. KoDbCircle is the public side and
// reaches its values through circleImp(). The stored center only has a meaning together with the
// normal, so worldCenter and setWorldCenter both convert through the current normal, and the
// normal must be in place before a world center is stored. workingCircle builds a new full-turn
// circle from these values for geometric queries, and wrapCircleParam brings a parameter into the
// range that circle covers.
KORX_CONS_DEFINE_MEMBERS(KoDbCircle, KoDbCurve, .drawingVersion = KoDb::kZsfR12, .ztxName = u"CIRCLE",
                         .appName = u"Plexibase Classes")

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;

} // namespace

KoDbImpCircle::KoDbImpCircle(KoDbCurve* curve) : KoDbImpEntity(curve) {}

KoGePoint3d KoDbImpCircle::worldCenter() const
{
    return KoGePoint3d(ecsCenter).transformBy(KoGeMatrix3d::planeToWorld(normalVector()));
}

void KoDbImpCircle::setWorldCenter(const KoGePoint3d& center)
{
    ecsCenter = KoGePoint3d(center).transformBy(KoGeMatrix3d::worldToPlane(normalVector()));
}

void KoDbImpCircle::setNormalKeepingCenter(const KoGeVector3d& normal)
{
    // The world center is taken under the old normal and written back under the new one. Changing
    // the normal alone would leave ecsCenter to be read in the axes of another plane, and the
    // circle would jump.
    const KoGePoint3d center = worldCenter();
    kodb::storeSimpleNormal(*this, normal);
    setWorldCenter(center);
}

KoGeCircArc3d KoDbImpCircle::workingCircle() const
{
    const KoGeVector3d normal = normalVector();
    return KoGeCircArc3d(worldCenter(), normal, normal.perpVector(), radius, 0.0, kTurn);
}

Tarn::ErrorStatus KoDbImpCircle::getGeCurve(KoGeCurve3d*& curve) const
{
    curve = new KoGeCircArc3d(workingCircle());
    return Tarn::eOk;
}

std::int16_t KoDbImpCircle::tcode() const
{
    return publicObject()->isA() == KoDbCircle::desc() ? 3 : 26;
}

namespace kodb {

// Brings a parameter into 0 to 2π, both ends included: -π/2 becomes 3π/2, 5π becomes π, and 4π
// becomes 2π rather than 0, so that a whole number of positive turns stays at the end. NaN and
// infinities give false and leave param as it was.
bool wrapCircleParam(double& param)
{
    if (!std::isfinite(param))
        return false;
    if (param < 0.0) {
        param = std::fmod(param, kTurn);
        if (param < 0.0)
            param += kTurn;
        // Rounding may land on a whole turn; a negative zero becomes zero.
        if (param >= kTurn)
            param = 0.0;
        param += 0.0;
    } else if (param > kTurn) {
        param = std::fmod(param, kTurn);
        if (param == 0.0)
            param = kTurn;
    }
    return true;
}

} // namespace kodb

KoDbCircle::KoDbCircle() : KoDbCurve(new KoDbImpCircle(this)) {}

KoDbCircle::KoDbCircle(const KoGePoint3d& center, const KoGeVector3d& normal, double radius) : KoDbCircle()
{
    KoDbImpCircle* c = circleImp();
    kodb::storeSimpleNormal(*c, normal.normal());
    c->setWorldCenter(center);
    c->storeRadius(radius);
}

KoDbCircle::KoDbCircle(KoDbImpCircle* imp) : KoDbCurve(imp) {}

KoDbCircle::~KoDbCircle() = default;

KoDbImpCircle* KoDbCircle::circleImp() const
{
    return static_cast<KoDbImpCircle*>(imp());
}

KODB_ENTITY_THICKNESS(KoDbCircle, circleImp)

KODB_ROUND_ACCESSORS(KoDbCircle, circleImp)

Tarn::ErrorStatus KoDbCircle::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xF78DCF7C, 0x043D, 0x45FC, {0x9D, 0x21, 0x67, 0x6F, 0xC3, 0x07, 0xBA, 0x3F}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCircle::explode(KoArray<KoDbEntity*>&) const
{
    return Tarn::eNotApplicable;
}

double KoDbCircle::drawnThickness() const
{
    return circleImp()->thickness();
}

KODB_ENTITY_SHADOWS_NEED_THICKNESS(KoDbCircle)
