/*
 * While a KoSetViewportDrawContext lives, an object's annotation contexts are locked to the scale
 * of the viewport being drawn. The constructor remembers a lock that is already there, then locks
 * the scale collection and the scale-view collection. The destructor goes by what the members
 * record, so a constructor that returned early leaves it nothing to undo.
 */
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/entities/viewports/viewport_draw_context.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>

#include "objects/scales/scale_imp.h"

#include <memory>

KoSetViewportDrawContext::KoSetViewportDrawContext(KoDbObject* object, KoGiViewportDraw* viewportDraw)
{
    if (!object || !viewportDraw)
        return;
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(object);
    if (!contexts)
        return;
    KoDbObjectContextCollection* scales = contexts->contextCollection(object, u"KODB_ANNOTATIONSCALES");
    KoDbObjectContextCollection* views = contexts->contextCollection(object, u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION");
    if (!scales || !views)
        return;
    mScales = scales;
    mViews = views;
    // Both lock states are read before either collection is changed.
    const bool scalesLocked = scales->locked();
    const bool viewsLocked = views->locked();
    const KoDbObjectId viewportId = viewportDraw->viewportObjectId();
    if (viewportId.isNull())
        return;
    KoDbObjectId scaleId;
    {
        // The inner scope closes the viewport as soon as its scale id is read, before any context
        // is locked.
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
        if (viewport.status() != Tarn::eOk)
            return;
        scaleId = viewport->annotationScale();
    }
    std::unique_ptr<KoDbAnnotationScale> scale(scaleId.isNull() ? nullptr : kodb::newBoundAnnotationScale(scaleId));
    if (!scale)
        return;
    if (scalesLocked) {
        // The saved context belongs to this object from here on; the destructor locks it again and
        // then deletes it.
        mSavedScale = scales->currentContext(object);
        (void)scales->unlockContext();
    }
    mHoldsScale = scales->lockContext(scale.get()) == Tarn::eOk;
    // A scale whose unique identifier is 0 cannot name a view, so the view collection keeps the
    // lock it had.
    if (const std::int64_t unique = scale->uniqueIdentifier(); unique != 0) {
        if (viewsLocked) {
            mSavedView = views->currentContext(object);
            (void)views->unlockContext();
        }
        const KoDbAnnotationScaleView view(unique, viewportId);
        mHoldsView = views->lockContext(&view) == Tarn::eOk;
    }
}

KoSetViewportDrawContext::~KoSetViewportDrawContext()
{
    // This object's own lock has to go before the earlier context is put back.
    if (mHoldsScale)
        (void)mScales->unlockContext();
    if (mSavedScale) {
        (void)mScales->lockContext(mSavedScale);
        delete mSavedScale;
    }
    if (mHoldsView)
        (void)mViews->unlockContext();
    if (mSavedView) {
        (void)mViews->lockContext(mSavedView);
        delete mSavedView;
    }
}
