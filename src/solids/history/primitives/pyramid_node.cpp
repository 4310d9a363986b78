// The pyramid node: a regular polygon of 3 to 64 sides about the Z axis, pointed or cut off at its top radius.

#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "solids/history/primitives/primitive_support.h"

using namespace kodb::history;

// Holds the pyramid's sizes in an implementation object, builds a body from them, scales them with
// the node and files them. The setters store whatever they are given; the ranges are tested when
// evaluate runs. The four filing methods call the base class first and then pass the same list of
// codes and fields, so a new size has to be added to all four in the same place.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShPyramid, KoDbShPrimitive, .drawingVersion = KoDb::kZsf2010Beta,
                                           .maintenanceVersion = 0, .proxyFlags = 1153,
                                           .ztxName = u"KOSH_PYRAMID_CLASS", .appName = u"Plexibase Classes")

namespace {

// Both limits are inclusive: evaluate accepts 3 and 64 sides and refuses 2 and 65.
constexpr std::int32_t kFewestSides = 3;
constexpr std::int32_t kMostSides = 64;

KoDbImpShPyramid* pyramidImp(const KoDbShPyramid* node)
{
    return impAs<KoDbImpShPyramid>(node);
}

} // namespace

KoDbShPyramid::KoDbShPyramid() : KoDbShPrimitive(new KoDbImpShPyramid(this)) {}

KoDbShPyramid::~KoDbShPyramid() = default;

double KoDbShPyramid::height() const
{
    return pyramidImp(this)->height;
}

Tarn::ErrorStatus KoDbShPyramid::setHeight(double height)
{
    assertWriteEnabled();
    pyramidImp(this)->height = height;
    return Tarn::eOk;
}

std::int32_t KoDbShPyramid::sides() const
{
    return pyramidImp(this)->sides;
}

// Takes any count, even one outside the limits above; evaluate is where such a count is turned
// down.
Tarn::ErrorStatus KoDbShPyramid::setSides(std::int32_t sides)
{
    assertWriteEnabled();
    pyramidImp(this)->sides = sides;
    return Tarn::eOk;
}

double KoDbShPyramid::radius() const
{
    return pyramidImp(this)->radius;
}

Tarn::ErrorStatus KoDbShPyramid::setRadius(double radius)
{
    assertWriteEnabled();
    pyramidImp(this)->radius = radius;
    return Tarn::eOk;
}

double KoDbShPyramid::topRadius() const
{
    return pyramidImp(this)->topRadius;
}

Tarn::ErrorStatus KoDbShPyramid::setTopRadius(double radius)
{
    assertWriteEnabled();
    pyramidImp(this)->topRadius = radius;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShPyramid::evaluate(const KoDbEvalContext* context)
{
    const KoDbImpShPyramid& imp = *pyramidImp(this);
    // The first function decides whether the sizes can be built, the second builds the body. The
    // radius and the height must exceed the resolution, while a top radius of exactly 0 is
    // accepted and gives the pointed form.
    return evaluatePrimitive(
        *this, context,
        [&](double resolution) {
            return imp.radius > resolution && imp.topRadius >= 0.0 && imp.height > resolution &&
                   imp.sides >= kFewestSides && imp.sides <= kMostSides;
        },
        // Equal radii ask the modeler for a regular base.
        [&](BODY*& body) {
            return kodb::modelerMakePyramid(imp.height, imp.radius, imp.radius, imp.topRadius, imp.sides, body);
        });
}

Tarn::ErrorStatus KoDbShPyramid::transformBy(const KoGeMatrix3d& transform)
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::transformBy(transform); status != Tarn::eOk)
        return status;
    // The sizes are stored apart from the transform, so the scale factor has to be multiplied into
    // them. With a factor of 2, height 10, radius 3 and top radius 1 become 20, 6 and 2; the side
    // count has no length and stays.
    const double factor = takeScaleOutOfTransform(*this, transform);
    KoDbImpShPyramid& imp = *pyramidImp(this);
    imp.height *= factor;
    imp.radius *= factor;
    imp.topRadius *= factor;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShPyramid::getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal,
                                                  KoGePoint3d& origin, KoGeVector3d& xAxis) const
{
    // A null list or more than one grip is an invalid request, while an empty list means that
    // there is no grip to give a frame for.
    if (!appData || appData->length() > 1)
        return Tarn::eInvalidInput;
    if (appData->isEmpty())
        return Tarn::eNotApplicable;
    KoGePoint3d centre;
    KoGeVector3d yAxis;
    transform().getCoordSystem(centre, xAxis, yAxis, normal);
    // The node's origin lies at mid-height, so the base is half the height back along the normal:
    // with the centre at Z 0 and height 10, the origin returned is at Z -5.
    origin = centre - normal * (height() / 2.0);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShPyramid::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShPyramid& imp = *pyramidImp(this);
    // The side count is an integer, so its entry leaves the first pointer null and fills the
    // second.
    return zsfOutParameters(filer,
                            {{40, &imp.height}, {92, nullptr, &imp.sides}, {41, &imp.radius}, {42, &imp.topRadius}});
}

Tarn::ErrorStatus KoDbShPyramid::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShPyramid& imp = *pyramidImp(this);
    const Tarn::ErrorStatus status =
        zsfInParameters(filer, {{40, &imp.height}, {92, nullptr, &imp.sides}, {41, &imp.radius}, {42, &imp.topRadius}});
    // After an undo has restored the sizes, the node is synchronised with them. The result of that
    // is dropped; the caller gets the status of the reading.
    if (status == Tarn::eOk && filer->isUndoFiler())
        (void)synch();
    return status;
}

Tarn::ErrorStatus KoDbShPyramid::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShPyramid& imp = *pyramidImp(this);
    // The class name given here must match the one ztxInFields passes.
    return ztxOutParameters(filer, u"KoDbShPyramid",
                            {{40, &imp.height}, {92, nullptr, &imp.sides}, {41, &imp.radius}, {42, &imp.topRadius}});
}

Tarn::ErrorStatus KoDbShPyramid::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // A failure in the base class is reported as the filer's own status, not as the status the
    // base class returned.
    if (KoDbShPrimitive::ztxInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    KoDbImpShPyramid& imp = *pyramidImp(this);
    return ztxInParameters(filer, u"KoDbShPyramid",
                           {{40, &imp.height}, {92, nullptr, &imp.sides}, {41, &imp.radius}, {42, &imp.topRadius}});
}
