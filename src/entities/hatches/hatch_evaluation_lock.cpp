// The binding of a hatch's annotation collections to the data under evaluation.

#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>

#include "entities/hatches/hatch_imp.h"

namespace {

// The view collection is pinned before the scale collection, and the scale is pinned only once the
// view holds.
constexpr const char16_t* kScales = u"KODB_ANNOTATIONSCALES";
constexpr const char16_t* kViews = u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION";

const KoDbObjectContextPE* contextsOf(const KoDbHatch* hatch)
{
    return hatch ? KoDbObjectContextPE::getObjectContextPE(hatch) : nullptr;
}

} // namespace

// The view is taken by reference: a null one is replaced by the hatch's current view data, so the
// caller sees which view was chosen even when the pin then fails.
KoDbHatchEvaluationLock::KoDbHatchEvaluationLock(const KoDbHatch* hatch, KoDbHatchViewContextData*& view)
    : mHatch(hatch)
{
    if (!hatch || !hatch->imp())
        return;
    if (!view)
        view = hatch->hatchImp()->currentViewData();
    if (!view || !pin(mView, kViews, view))
        return;
    // A view without scale data of its own falls back to the default scale data. If that is null
    // too, pin refuses it and only the view stays pinned.
    const KoDbHatchScaleContextData* scale = hatch->hatchImp()->scaleDataOfView(*view);
    if (!scale)
        scale = hatch->hatchImp()->defaultScaleData();
    (void)pin(mScale, kScales, scale);
}

KoDbHatchEvaluationLock::KoDbHatchEvaluationLock(const KoDbHatch* hatch, const KoDbHatchScaleContextData* scale,
                                                 const KoDbHatchViewContextData* view)
    : mHatch(hatch)
{
    if (!hatch || !scale || !view)
        return;
    if (pin(mView, kViews, view))
        (void)pin(mScale, kScales, scale);
}

KoDbHatchEvaluationLock::~KoDbHatchEvaluationLock()
{
    // Released in the reverse order of pinning.
    release(mScale);
    release(mView);
}

bool KoDbHatchEvaluationLock::pin(Pin& pin, const char16_t* collection, const KoDbObjectContextData* data)
{
    const KoDbObjectContextPE* pe = contextsOf(mHatch);
    pin.collection = pe && data ? pe->contextCollection(mHatch, KoString(collection)) : nullptr;
    if (!pin.collection)
        return false;
    KoDbObjectContext* context = data->context();
    if (!context)
        return false;
    // A collection that is already locked is unlocked first and its context kept in former, so
    // that release, or a failed lock below, can lock it again.
    if (pin.collection->locked()) {
        pin.former = pin.collection->currentContext(mHatch);
        (void)pin.collection->unlockContext();
    }
    pin.pinned = pin.collection->lockContext(context) == Tarn::eOk;
    // The object from context() belongs to this function and is deleted whether or not the lock
    // succeeded.
    delete context;
    if (!pin.pinned && pin.former) {
        (void)pin.collection->lockContext(pin.former);
        delete pin.former;
        pin.former = nullptr;
    }
    return pin.pinned;
}

void KoDbHatchEvaluationLock::release(Pin& pin)
{
    // A pin that did not take hold has nothing to undo. The flag is cleared at the end, so a
    // second call does nothing.
    if (!pin.pinned)
        return;
    if (pin.collection->locked())
        (void)pin.collection->unlockContext();
    if (pin.former)
        (void)pin.collection->lockContext(pin.former);
    delete pin.former;
    pin.former = nullptr;
    pin.pinned = false;
}
