// The box and wedge nodes: three lengths about the node's centre.

#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "solids/history/primitives/primitive_support.h"

#include <cmath>

using namespace kodb::history;

// Both nodes keep their place in the base class's transform, with the origin at mid-height, and
// their three lengths in the implementation object. Setters, transformBy and the filers change
// those lengths; evaluate turns them into a body. The filing methods let the base class go first
// and add the lengths after it.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShBox, KoDbShPrimitive, .drawingVersion = KoDb::kZsf2010Beta,
                                           .maintenanceVersion = 0, .proxyFlags = 1153, .ztxName = u"KOSH_BOX_CLASS",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShWedge, KoDbShPrimitive, .drawingVersion = KoDb::kZsf2010Beta,
                                           .maintenanceVersion = 0, .proxyFlags = 1153, .ztxName = u"KOSH_WEDGE_CLASS",
                                           .appName = u"Plexibase Classes")

namespace {

// Serves the wedge too: its implementation object is reached as a KoDbImpShBox, so the helpers
// here work for both nodes. A const node still yields a writable object, which lets the const
// filing methods pass pointers to the lengths.
KoDbImpShBox* boxImp(const KoDbShPrimitive* node)
{
    return impAs<KoDbImpShBox>(node);
}

// The pointer to member picks the length to store, so the six public setters share one body. The
// value is not checked here: zero or a negative number is stored and answered with eOk, and the
// test against the resolution comes only in evaluate.
Tarn::ErrorStatus setLength(KoDbShPrimitive& node, double KoDbImpShBox::*field, double value)
{
    node.assertWriteEnabled();
    boxImp(&node)->*field = value;
    return Tarn::eOk;
}

void scaleLengths(KoDbImpShBox& imp, double factor)
{
    imp.length *= factor;
    imp.width *= factor;
    imp.height *= factor;
}

// The lengths take up the factor that takeScaleOutOfTransform returns. One factor serves all
// three, so with a factor of 2 a 3 by 4 by 5 box becomes 6 by 8 by 10.
Tarn::ErrorStatus transformLengths(KoDbShPrimitive& node, const KoGeMatrix3d& matrix)
{
    const double factor = takeScaleOutOfTransform(node, matrix);
    scaleLengths(*boxImp(&node), factor);
    return Tarn::eOk;
}

// One grip gives the frame of the base: its centre, the Z axis and the X axis.
Tarn::ErrorStatus baseFrame(const KoDbShHistoryNode& node, double height, const KoArray<void*>* appData,
                            KoGeVector3d& normal, KoGePoint3d& origin, KoGeVector3d& xAxis)
{
    // The null test must come first, as the later ones read the array. No list or several grips is
    // eInvalidInput, an empty list eNotApplicable, and in each case the output arguments stay
    // untouched. The entry itself is not looked at.
    if (!appData || appData->length() > 1)
        return Tarn::eInvalidInput;
    if (appData->isEmpty())
        return Tarn::eNotApplicable;
    KoGePoint3d centre;
    KoGeVector3d yAxis;
    node.transform().getCoordSystem(centre, xAxis, yAxis, normal);
    // The transform's origin is the centre of the solid, so the base is half a height back along
    // the normal. With the centre at Z 5, a unit normal along Z and height 4, the origin is at Z
    // 3.
    origin = centre - normal * (height / 2.0);
    return Tarn::eOk;
}

} // namespace

KoDbShBox::KoDbShBox() : KoDbShPrimitive(new KoDbImpShBox(this)) {}

KoDbShBox::~KoDbShBox() = default;

double KoDbShBox::length() const
{
    return boxImp(this)->length;
}

Tarn::ErrorStatus KoDbShBox::setLength(double length)
{
    // The leading :: is needed: inside the class the plain name finds this member and hides the
    // helper of the same name.
    return ::setLength(*this, &KoDbImpShBox::length, length);
}

double KoDbShBox::width() const
{
    return boxImp(this)->width;
}

Tarn::ErrorStatus KoDbShBox::setWidth(double width)
{
    return ::setLength(*this, &KoDbImpShBox::width, width);
}

double KoDbShBox::height() const
{
    return boxImp(this)->height;
}

Tarn::ErrorStatus KoDbShBox::setHeight(double height)
{
    return ::setLength(*this, &KoDbImpShBox::height, height);
}

Tarn::ErrorStatus KoDbShBox::evaluate(const KoDbEvalContext* context)
{
    const KoDbImpShBox& imp = *boxImp(this);
    // Each length must be strictly greater than the resolution, so a negative one fails here
    // although the setter took it. The wedge's test differs in this.
    return evaluatePrimitive(
        *this, context,
        [&](double resolution) { return imp.length > resolution && imp.width > resolution && imp.height > resolution; },
        [&](BODY*& body) { return kodb::modelerMakeBox(imp.length, imp.width, imp.height, body); });
}

Tarn::ErrorStatus KoDbShBox::transformBy(const KoGeMatrix3d& transform)
{
    // The lengths are scaled only once the base class has accepted the matrix; if it refuses, they
    // stay as they were.
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::transformBy(transform); status != Tarn::eOk)
        return status;
    return transformLengths(*this, transform);
}

Tarn::ErrorStatus KoDbShBox::getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal, KoGePoint3d& origin,
                                              KoGeVector3d& xAxis) const
{
    return baseFrame(*this, height(), appData, normal, origin, xAxis);
}

Tarn::ErrorStatus KoDbShBox::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShBox& imp = *boxImp(this);
    // Codes 40, 41 and 42 stand for length, width and height in all four filing methods. A change
    // to a pair here has to be made in the readers as well, or the lengths come back swapped.
    return zsfOutParameters(filer, {{40, &imp.length}, {41, &imp.width}, {42, &imp.height}});
}

Tarn::ErrorStatus KoDbShBox::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShBox& imp = *boxImp(this);
    const Tarn::ErrorStatus status = zsfInParameters(filer, {{40, &imp.length}, {41, &imp.width}, {42, &imp.height}});
    // After an undo the node is synchronised with the lengths just read, so this must follow a
    // successful read. The result of synch is dropped and the caller gets the status of the read.
    if (status == Tarn::eOk && filer->isUndoFiler())
        (void)synch();
    return status;
}

Tarn::ErrorStatus KoDbShBox::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShBox& imp = *boxImp(this);
    return ztxOutParameters(filer, u"KoDbShBox", {{40, &imp.length}, {41, &imp.width}, {42, &imp.height}});
}

Tarn::ErrorStatus KoDbShBox::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // When the base class fails, the answer is the filer's own status and not the one the base
    // returned.
    if (KoDbShPrimitive::ztxInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    KoDbImpShBox& imp = *boxImp(this);
    // The marker name must be the one ztxOutFields writes.
    return ztxInParameters(filer, u"KoDbShBox", {{40, &imp.length}, {41, &imp.width}, {42, &imp.height}});
}

// The wedge: the same lengths, of either sign.

KoDbShWedge::KoDbShWedge() : KoDbShPrimitive(new KoDbImpShWedge(this)) {}

KoDbShWedge::~KoDbShWedge() = default;

double KoDbShWedge::xLength() const
{
    return boxImp(this)->length;
}

Tarn::ErrorStatus KoDbShWedge::setXLength(double length)
{
    return ::setLength(*this, &KoDbImpShBox::length, length);
}

double KoDbShWedge::yLength() const
{
    return boxImp(this)->width;
}

Tarn::ErrorStatus KoDbShWedge::setYLength(double length)
{
    return ::setLength(*this, &KoDbImpShBox::width, length);
}

double KoDbShWedge::zLength() const
{
    return boxImp(this)->height;
}

Tarn::ErrorStatus KoDbShWedge::setZLength(double length)
{
    return ::setLength(*this, &KoDbImpShBox::height, length);
}

Tarn::ErrorStatus KoDbShWedge::evaluate(const KoDbEvalContext* context)
{
    // The test takes absolute values, but the modeler call gets the lengths with their signs. A
    // length of -5 passes and reaches modelerMakeWedge as -5; only a length within the resolution
    // of zero is turned down.
    const KoDbImpShBox& imp = *boxImp(this);
    return evaluatePrimitive(
        *this, context,
        [&](double resolution) {
            return std::abs(imp.length) > resolution && std::abs(imp.width) > resolution &&
                   std::abs(imp.height) > resolution;
        },
        [&](BODY*& body) { return kodb::modelerMakeWedge(imp.length, imp.width, imp.height, body); });
}

Tarn::ErrorStatus KoDbShWedge::transformBy(const KoGeMatrix3d& transform)
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::transformBy(transform); status != Tarn::eOk)
        return status;
    return transformLengths(*this, transform);
}

Tarn::ErrorStatus KoDbShWedge::getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal,
                                                KoGePoint3d& origin, KoGeVector3d& xAxis) const
{
    // zLength may be negative, and then the origin lies on the other side of the centre: -4 puts
    // it 2 along the normal instead of 2 against it.
    return baseFrame(*this, zLength(), appData, normal, origin, xAxis);
}

Tarn::ErrorStatus KoDbShWedge::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShBox& imp = *boxImp(this);
    return zsfOutParameters(filer, {{40, &imp.length}, {41, &imp.width}, {42, &imp.height}});
}

Tarn::ErrorStatus KoDbShWedge::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShBox& imp = *boxImp(this);
    const Tarn::ErrorStatus status = zsfInParameters(filer, {{40, &imp.length}, {41, &imp.width}, {42, &imp.height}});
    if (status == Tarn::eOk && filer->isUndoFiler())
        (void)synch();
    return status;
}

Tarn::ErrorStatus KoDbShWedge::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShPrimitive::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShBox& imp = *boxImp(this);
    // Same codes as the box but the wedge's own marker, so the two records differ by name and not
    // by layout.
    return ztxOutParameters(filer, u"KoDbShWedge", {{40, &imp.length}, {41, &imp.width}, {42, &imp.height}});
}

Tarn::ErrorStatus KoDbShWedge::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbShPrimitive::ztxInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    KoDbImpShBox& imp = *boxImp(this);
    return ztxInParameters(filer, u"KoDbShWedge", {{40, &imp.length}, {41, &imp.width}, {42, &imp.height}});
}
