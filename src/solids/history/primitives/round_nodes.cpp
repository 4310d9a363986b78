// The cylinder, cone, sphere and torus nodes.

#include <kodb/geometry/linear/tolerance.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "solids/history/primitives/primitive_support.h"

#include <cmath>

using namespace kodb::history;

// The base named here decides what cast() accepts. A cone is registered under KoDbShCylinder, so
// code that asks for a cylinder is given cones too, while the sphere and the torus stand directly
// under KoDbShPrimitive.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShCylinder, KoDbShPrimitive, .drawingVersion = KoDb::kZsf2010Beta,
                                           .maintenanceVersion = 0, .proxyFlags = 1153,
                                           .ztxName = u"KOSH_CYLINDER_CLASS", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShCone, KoDbShCylinder, .drawingVersion = KoDb::kZsf2010Beta,
                                           .maintenanceVersion = 0, .proxyFlags = 1153, .ztxName = u"KOSH_CONE_CLASS",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShSphere, KoDbShPrimitive, .drawingVersion = KoDb::kZsf2010Beta,
                                           .maintenanceVersion = 0, .proxyFlags = 1153, .ztxName = u"KOSH_SPHERE_CLASS",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShTorus, KoDbShPrimitive, .drawingVersion = KoDb::kZsf2010Beta,
                                           .maintenanceVersion = 0, .proxyFlags = 1153, .ztxName = u"KOSH_TORUS_CLASS",
                                           .appName = u"Plexibase Classes")

namespace {

// Serves cones as well as cylinders. It takes a const node but hands back changeable data, which
// lets the const write methods build the same tables of field addresses that the read methods
// fill.
KoDbImpShCylinder* cylinderImp(const KoDbShCylinder* node)
{
    return impAs<KoDbImpShCylinder>(node);
}

} // namespace

// The cylinder.

KoDbShCylinder::KoDbShCylinder() : KoDbShPrimitive(new KoDbImpShCylinder(this)) {}

// Lets a derived node bring its own data object. KoDbShCone passes a KoDbImpShCone through here
// and cylinderImp() then reads it as a KoDbImpShCylinder, so the cone's data must stay derived
// from the cylinder's.
KoDbShCylinder::KoDbShCylinder(KoDbImpObject* imp) : KoDbShPrimitive(imp) {}

KoDbShCylinder::~KoDbShCylinder() = default;

double KoDbShCylinder::height() const
{
    return cylinderImp(this)->height;
}

Tarn::ErrorStatus KoDbShCylinder::setHeight(double height)
{
    assertWriteEnabled();
    cylinderImp(this)->height = height;
    return Tarn::eOk;
}

double KoDbShCylinder::xRadius() const
{
    return cylinderImp(this)->xRadius;
}

// A cylinder keeps its top radius equal to its x radius, so both are written: setting 8 on a
// cylinder of radius 5 gives 8 at the base and 8 at the top. With only the first written,
// evaluate() would build a tapered body. The value is stored unchecked; evaluate() is where it is
// held against the modeler's resolution.
Tarn::ErrorStatus KoDbShCylinder::setXRadius(double radius)
{
    assertWriteEnabled();
    cylinderImp(this)->xRadius = radius;
    cylinderImp(this)->topXRadius = radius;
    return Tarn::eOk;
}

double KoDbShCylinder::yRadius() const
{
    return cylinderImp(this)->yRadius;
}

// Leaves the x and top radii alone, so setXRadius(5) followed by setYRadius(3) gives an elliptical
// base.
Tarn::ErrorStatus KoDbShCylinder::setYRadius(double radius)
{
    assertWriteEnabled();
    cylinderImp(this)->yRadius = radius;
    return Tarn::eOk;
}

bool KoDbShCylinder::isCylindrical() const
{
    const KoDbImpShCylinder& imp = *cylinderImp(this);
    // The side's slope in the xz plane, compared with the z axis as a unit vector. Radii 5 and 5
    // with height 10 give (0, 0, 1), which is cylindrical; a top radius of 3 gives (2, 0, 10),
    // which leans and is not. A negative height points the vector down and also answers false.
    const KoGeVector3d side = KoGeVector3d(imp.xRadius - imp.topXRadius, 0.0, imp.height).normal();
    return side.isEqualTo(KoGeVector3d::kZAxis);
}

bool KoDbShCylinder::isElliptical() const
{
    const KoDbImpShCylinder& imp = *cylinderImp(this);
    // Compared within the length tolerance, since radii that went through scaling may differ in
    // their last digits and still mean a circle.
    return std::abs(imp.xRadius - imp.yRadius) > KoGeContext::gTol.equalPoint();
}

Tarn::ErrorStatus KoDbShCylinder::evaluate(const KoDbEvalContext* context)
{
    const KoDbImpShCylinder& imp = *cylinderImp(this);
    // The first lambda says whether the sizes can make a body, the second builds it. Both base
    // radii must exceed the resolution, but the top radius is not tested, so a cone whose top
    // radius is 0 passes.
    return evaluatePrimitive(
        *this, context, [&](double resolution) { return imp.xRadius > resolution && imp.yRadius > resolution; },
        [&](BODY*& body) {
            return kodb::modelerMakeFrustum(imp.height, imp.xRadius, imp.yRadius, imp.topXRadius, body);
        });
}

Tarn::ErrorStatus KoDbShCylinder::transformBy(const KoGeMatrix3d& transform)
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::transformBy(transform); status != Tarn::eOk)
        return status;
    // The scale moves from the node's matrix into its sizes, so both halves belong together: a
    // factor of 2 turns radius 5 and height 10 into 10 and 20. Scaling the sizes while the matrix
    // kept its scale would count it twice.
    const double factor = takeScaleOutOfTransform(*this, transform);
    // Going through setXRadius carries a cylinder's top radius along with the base. The cone's own
    // setXRadius leaves the top as it is, and KoDbShCone::transformBy scales it afterwards.
    KoDbImpShCylinder& imp = *cylinderImp(this);
    (void)setXRadius(imp.xRadius * factor);
    imp.yRadius *= factor;
    imp.height *= factor;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShCylinder::getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal,
                                                   KoGePoint3d& origin, KoGeVector3d& xAxis) const
{
    // Exactly one grip record is expected: a null array or several records are invalid input,
    // while an empty array means that the question does not apply. The record itself is not read,
    // so each grip of the node gets the same axes.
    if (!appData || appData->length() > 1)
        return Tarn::eInvalidInput;
    if (appData->isEmpty())
        return Tarn::eNotApplicable;
    KoGePoint3d centre;
    KoGeVector3d yAxis;
    transform().getCoordSystem(centre, xAxis, yAxis, normal);
    // The node's own origin lies at half height, so the base centre is half the height back along
    // the axis: with height 10 and a centre at z = 0 the origin lands at z = -5.
    origin = centre - normal * (height() / 2.0);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShCylinder::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShCylinder& imp = *cylinderImp(this);
    // The top radius is written for plain cylinders too, which lets cones share this record. The
    // codes and their order must stay the same as in zsfInFields.
    return zsfOutParameters(filer, {{40, &imp.height}, {41, &imp.xRadius}, {42, &imp.yRadius}, {43, &imp.topXRadius}});
}

Tarn::ErrorStatus KoDbShCylinder::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfInFields(filer); status != Tarn::eOk)
        return status;
    // The stored top radius wins over the one that a cylinder's x radius would give it.
    KoDbImpShCylinder& imp = *cylinderImp(this);
    // Fills the fields directly instead of calling setXRadius, which on a cylinder would overwrite
    // the top radius.
    const Tarn::ErrorStatus status =
        zsfInParameters(filer, {{40, &imp.height}, {41, &imp.xRadius}, {42, &imp.yRadius}, {43, &imp.topXRadius}});
    // Only an undo calls synch() here, and only once all sizes have been read. Its result is
    // dropped so that the caller gets the status of the read itself.
    if (status == Tarn::eOk && filer->isUndoFiler())
        (void)synch();
    return status;
}

Tarn::ErrorStatus KoDbShCylinder::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShCylinder& imp = *cylinderImp(this);
    // The class name heads this section of the data, so it must match the name that ztxInFields
    // asks for, as must the four codes.
    return ztxOutParameters(filer, u"KoDbShCylinder",
                            {{40, &imp.height}, {41, &imp.xRadius}, {42, &imp.yRadius}, {43, &imp.topXRadius}});
}

Tarn::ErrorStatus KoDbShCylinder::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // When the base part cannot be read the answer is the filer's own status, not the one the base
    // returned.
    if (KoDbShPrimitive::ztxInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    KoDbImpShCylinder& imp = *cylinderImp(this);
    return ztxInParameters(filer, u"KoDbShCylinder",
                           {{40, &imp.height}, {41, &imp.xRadius}, {42, &imp.yRadius}, {43, &imp.topXRadius}});
}

// The cone: a cylinder whose top radius is its own.

KoDbShCone::KoDbShCone() : KoDbShCylinder(new KoDbImpShCone(this)) {}

KoDbShCone::~KoDbShCone() = default;

double KoDbShCone::topXRadius() const
{
    return cylinderImp(this)->topXRadius;
}

Tarn::ErrorStatus KoDbShCone::setTopXRadius(double radius)
{
    assertWriteEnabled();
    cylinderImp(this)->topXRadius = radius;
    return Tarn::eOk;
}

// Unlike the cylinder's version this leaves the top radius alone, so a cone of radii 5 and 3 set
// to 8 becomes 8 and 3.
Tarn::ErrorStatus KoDbShCone::setXRadius(double radius)
{
    assertWriteEnabled();
    cylinderImp(this)->xRadius = radius;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShCone::transformBy(const KoGeMatrix3d& transform)
{
    if (const Tarn::ErrorStatus status = KoDbShCylinder::transformBy(transform); status != Tarn::eOk)
        return status;
    // The cylinder's transformBy has already scaled the height and the base radii. The top must
    // grow by the same factor or the slope would change: radii 5 and 3 scaled by 2 become 10 and
    // 6.
    cylinderImp(this)->topXRadius *= lengthFactor(transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShCone::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShCylinder::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    // The cone's section is a bare marker without values, because its top radius has already gone
    // out under code 43 in the cylinder's section.
    return filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbShCone");
}

Tarn::ErrorStatus KoDbShCone::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // The cylinder's section comes first, as it was written. If the cone's marker does not follow,
    // the answer is whatever status the filer holds.
    if (KoDbShCylinder::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbShCone"))
        return filer->filerStatus();
    return Tarn::eOk;
}

// The sphere.

KoDbShSphere::KoDbShSphere() : KoDbShPrimitive(new KoDbImpShSphere(this)) {}

KoDbShSphere::~KoDbShSphere() = default;

double KoDbShSphere::radius() const
{
    return impAs<KoDbImpShSphere>(this)->radius;
}

Tarn::ErrorStatus KoDbShSphere::setRadius(double radius)
{
    assertWriteEnabled();
    impAs<KoDbImpShSphere>(this)->radius = radius;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShSphere::evaluate(const KoDbEvalContext* context)
{
    // The qualified call is needed because the new local hides the function of the same name. Both
    // lambdas then work on this one value.
    const double radius = this->radius();
    return evaluatePrimitive(
        *this, context, [&](double resolution) { return radius > resolution; },
        [&](BODY*& body) { return kodb::modelerMakeSphere(radius, body); });
}

Tarn::ErrorStatus KoDbShSphere::transformBy(const KoGeMatrix3d& transform)
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::transformBy(transform); status != Tarn::eOk)
        return status;
    // One factor serves the single radius, so a sphere of radius 4 scaled by 2 becomes 8 and its
    // matrix gives the scale up.
    impAs<KoDbImpShSphere>(this)->radius *= takeScaleOutOfTransform(*this, transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShSphere::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    // Codes have meaning only within their class: 40 is the radius here, the height in a cylinder
    // and the major radius in a torus.
    return zsfOutParameters(filer, {{40, &impAs<KoDbImpShSphere>(this)->radius}});
}

Tarn::ErrorStatus KoDbShSphere::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfInFields(filer); status != Tarn::eOk)
        return status;
    // The base fields must be read first, in the order zsfOutFields wrote them, or the radius
    // would be taken from the wrong place in the stream.
    const Tarn::ErrorStatus status = zsfInParameters(filer, {{40, &impAs<KoDbImpShSphere>(this)->radius}});
    if (status == Tarn::eOk && filer->isUndoFiler())
        (void)synch();
    return status;
}

Tarn::ErrorStatus KoDbShSphere::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    return ztxOutParameters(filer, u"KoDbShSphere", {{40, &impAs<KoDbImpShSphere>(this)->radius}});
}

Tarn::ErrorStatus KoDbShSphere::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbShPrimitive::ztxInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    return ztxInParameters(filer, u"KoDbShSphere", {{40, &impAs<KoDbImpShSphere>(this)->radius}});
}

// The torus.

KoDbShTorus::KoDbShTorus() : KoDbShPrimitive(new KoDbImpShTorus(this)) {}

KoDbShTorus::~KoDbShTorus() = default;

double KoDbShTorus::majorRadius() const
{
    return impAs<KoDbImpShTorus>(this)->majorRadius;
}

Tarn::ErrorStatus KoDbShTorus::setMajorRadius(double radius)
{
    assertWriteEnabled();
    impAs<KoDbImpShTorus>(this)->majorRadius = radius;
    return Tarn::eOk;
}

double KoDbShTorus::minorRadius() const
{
    return impAs<KoDbImpShTorus>(this)->minorRadius;
}

Tarn::ErrorStatus KoDbShTorus::setMinorRadius(double radius)
{
    assertWriteEnabled();
    impAs<KoDbImpShTorus>(this)->minorRadius = radius;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShTorus::evaluate(const KoDbEvalContext* context)
{
    const KoDbImpShTorus& imp = *impAs<KoDbImpShTorus>(this);
    return evaluatePrimitive(
        *this, context,
        [&](double resolution) {
            // A negative major radius is allowed when the tube is larger than its size: -3 with a
            // minor radius of 5 passes, since 3 is less than 5, but -5 with 3 fails. Positive
            // values need only exceed the resolution, so 3 with 5 passes as well. A major radius
            // of 0 is always refused.
            const double major = std::abs(imp.majorRadius);
            return imp.minorRadius > resolution && major > resolution &&
                   (imp.majorRadius >= 0.0 || major + resolution < imp.minorRadius);
        },
        [&](BODY*& body) { return kodb::modelerMakeTorus(imp.majorRadius, imp.minorRadius, body); });
}

Tarn::ErrorStatus KoDbShTorus::transformBy(const KoGeMatrix3d& transform)
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::transformBy(transform); status != Tarn::eOk)
        return status;
    const double factor = takeScaleOutOfTransform(*this, transform);
    KoDbImpShTorus& imp = *impAs<KoDbImpShTorus>(this);
    // Both radii take the same factor, which keeps their ratio and with it the kind of torus that
    // evaluate() accepts.
    imp.majorRadius *= factor;
    imp.minorRadius *= factor;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShTorus::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShTorus& imp = *impAs<KoDbImpShTorus>(this);
    return zsfOutParameters(filer, {{40, &imp.majorRadius}, {41, &imp.minorRadius}});
}

Tarn::ErrorStatus KoDbShTorus::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShTorus& imp = *impAs<KoDbImpShTorus>(this);
    // Negative major radii come back as they were stored; nothing is checked until evaluate().
    const Tarn::ErrorStatus status = zsfInParameters(filer, {{40, &imp.majorRadius}, {41, &imp.minorRadius}});
    if (status == Tarn::eOk && filer->isUndoFiler())
        (void)synch();
    return status;
}

Tarn::ErrorStatus KoDbShTorus::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShTorus& imp = *impAs<KoDbImpShTorus>(this);
    return ztxOutParameters(filer, u"KoDbShTorus", {{40, &imp.majorRadius}, {41, &imp.minorRadius}});
}

Tarn::ErrorStatus KoDbShTorus::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbShPrimitive::ztxInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    KoDbImpShTorus& imp = *impAs<KoDbImpShTorus>(this);
    // Reads the section that ztxOutFields wrote under the same name, with 40 as the major and 41
    // as the minor radius.
    return ztxInParameters(filer, u"KoDbShTorus", {{40, &imp.majorRadius}, {41, &imp.minorRadius}});
}
