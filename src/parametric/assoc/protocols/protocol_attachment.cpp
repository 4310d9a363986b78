/*
 * Registers protocol extension objects on the run-time classes of drawing entities and of the
 * associative variable, so that they can be reached through those classes. Each of the two entry
 * points tests its own flag, sets it, creates its extensions, passes them through keep, which
 * takes ownership, and hands the raw pointers to addX. The flags turn repeat calls into no-ops,
 * and neither entry point needs the other to have run first.
 */
#include "parametric/assoc/protocols/protocol_attachment.h"

#include <kodb/blocks/references/block_reference.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/parametric/assoc/assoc_variable.h>
#include <kodb/parametric/assoc/pers_subent_protocols.h>
#include <kodb/parametric/assoc/value_provider.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include <memory>
#include <vector>

namespace kodb::assoc {

namespace {

// Thread rule: the flags and the list are set once, by the manager's initialization on the thread that works on
// the databases; the extensions live until the process ends.
bool gProtocolsAttached = false;
bool gProviderAttached = false;
std::vector<std::unique_ptr<KoRxObject>> gExtensions;

// Takes ownership and hands the same pointer back in its own type, so creation and registration
// fit in one expression.
template <class T>
T* keep(T* extension)
{
    gExtensions.emplace_back(extension);
    return extension;
}

void attach(KoRxClass* entityClass, KoRxObject* protocol)
{
    // A null class descriptor is skipped; its extension then stays in gExtensions without being
    // attached.
    if (entityClass)
        (void)entityClass->addX(KoDbAssocPersSubentIdPE::desc(), protocol);
}

} // namespace

void kodbAttachAssocPersSubentIdPEs()
{
    if (gProtocolsAttached)
        return;
    gProtocolsAttached = true;
    attach(KoDbLine::desc(), keep(new KoDbAssocLinePersSubentIdPE));
    attach(KoDbRay::desc(), keep(new KoDbAssocRayPersSubentIdPE));
    attach(KoDbXline::desc(), keep(new KoDbAssocXlinePersSubentIdPE));
    attach(KoDbCircle::desc(), keep(new KoDbAssocCirclePersSubentIdPE));
    attach(KoDbArc::desc(), keep(new KoDbAssocArcPersSubentIdPE));
    attach(KoDbEllipse::desc(), keep(new KoDbAssocEllipsePersSubentIdPE));
    attach(KoDbSpline::desc(), keep(new KoDbAssocSplinePersSubentIdPE));
    attach(KoDbPolyline::desc(), keep(new KoDbAssocPolylinePersSubentIdPE));
    attach(KoDb2dPolyline::desc(), keep(new KoDbAssoc2dPolylinePersSubentIdPE));
    attach(KoDbPoint::desc(), keep(new KoDbAssocPointSubentIdPE));
    // One object serves three classes, so keep receives it once: a second unique_ptr to it would
    // delete it twice when the list is destroyed.
    auto* text = keep(new KoDbAssocTextPersSubentIdPE);
    attach(KoDbText::desc(), text);
    attach(KoDbAttribute::desc(), text);
    attach(KoDbAttributeDefinition::desc(), text);
    attach(KoDbMText::desc(), keep(new KoDbAssocMTextPersSubentIdPE));
    attach(KoDbBlockReference::desc(), keep(new KoDbAssocBlockReferncePersSubentIdPE));
}

void attachVariableValueProvider()
{
    if (gProviderAttached)
        return;
    gProviderAttached = true;
    (void)KoDbAssocVariable::desc()->addX(KoDbAssocValueProviderPE::desc(), keep(new KoDbAssocVariableValueProviderPE));
}

} // namespace kodb::assoc
