// The attach events of external references, for the hatches of the attached drawings whose lines follow the view.

#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_collections.h>

#include "database/core/database_imp.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/reactors/hatch_xref_reactor.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Thread rule: made and deleted by the engine's start-up and shut-down; attach events arrive on the thread that
// attaches, one attach at a time.
KoDbResolveHatchXrefReactor* gReactor = nullptr;

// The hatch follows the views whose viewports now look otherwise; then every view data of the hatch that shows the
// view is made for it anew.
void takeView(KoDbHatch& hatch, const KoDbAnnotationScaleView& view)
{
    KoDbImpHatch& h = *hatch.hatchImp();
    h.viewChanged();
    h.forEachData([&hatch, &view](KoDbHatchScaleContextData& data) {
        auto* viewData = KoDbHatchViewContextData::cast(&data);
        if (!viewData || !viewData->matchesContext(view))
            return;
        (void)viewData->viewChanged(&hatch);
        (void)viewData->setEvaluateHatch(true, false);
    });
}

// Without the host's whole list of views, every view data of the hatch whose view has a viewport is made anew: a
// view left out would keep the lines of a view that changed.
void takeEveryView(KoDbHatch& hatch)
{
    KoDbImpHatch& h = *hatch.hatchImp();
    h.viewChanged();
    h.forEachData([&hatch](KoDbHatchScaleContextData& data) {
        auto* viewData = KoDbHatchViewContextData::cast(&data);
        if (!viewData || viewData->viewportId().isNull())
            return;
        (void)viewData->viewChanged(&hatch);
        (void)viewData->setEvaluateHatch(true, false);
    });
}

// Every hatch of the attached drawings whose lines follow the view, opened for write; one that does not open is
// passed over.
void forEachFollowingHatch(const std::vector<KoDbDatabase*>& attached, const std::function<void(KoDbHatch&)>& take)
{
    for (KoDbDatabase* drawing : attached) {
        const std::vector<KoDbObjectId> ids = drawing->imp()->hatchViewReactor().hatchIds();
        for (const KoDbObjectId& id : ids) {
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
            if (hatch.status() == Tarn::eOk && hatch->imp() && hatch->hatchImp()->followsView())
                take(*hatch.object());
        }
    }
}

} // namespace

KoDbResolveHatchXrefReactor* koDbResolveHatchXrefObj()
{
    return gReactor;
}

void setKoDbResolveHatchXrefObj(KoDbResolveHatchXrefReactor* reactor)
{
    gReactor = reactor;
}

KoDbResolveHatchXrefReactor::KoDbResolveHatchXrefReactor()
{
    if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
        events->addReactor(this);
}

KoDbResolveHatchXrefReactor::~KoDbResolveHatchXrefReactor()
{
    if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
        events->removeReactor(this);
    if (gReactor == this)
        gReactor = nullptr;
}

void KoDbResolveHatchXrefReactor::beginAttach(KoDbDatabase* to, const char16_t*, KoDbDatabase* from)
{
    if (!to || !from)
        return;
    if (to != mHost)
        mAttached.clear();
    mHost = to;
    if (std::find(mAttached.begin(), mAttached.end(), from) == mAttached.end())
        mAttached.push_back(from);
}

void KoDbResolveHatchXrefReactor::databaseToBeDestroyed(KoDbDatabase* database)
{
    if (database && database == mHost) {
        mHost = nullptr;
        mAttached.clear();
        return;
    }
    std::erase(mAttached, database);
}

void KoDbResolveHatchXrefReactor::endAttach(KoDbDatabase* to)
{
    if (to && to == mHost)
        processAttached();
    mHost = nullptr;
    mAttached.clear();
}

void KoDbResolveHatchXrefReactor::processAttached()
{
    KoDbAnnotationScaleViewCollectionIterator views(mHost);
    if (views.startStatus() != Tarn::eOk) {
        forEachFollowingHatch(mAttached, takeEveryView);
        return;
    }
    for (; !views.done(); views.next()) {
        KoDbObjectContext* context = nullptr;
        if (views.getContext(context) != Tarn::eOk || !context)
            continue;
        const std::unique_ptr<KoDbObjectContext> owned(context);
        const auto* view = KoDbAnnotationScaleView::cast(context);
        if (!view || view->viewportId().isNull())
            continue;
        forEachFollowingHatch(mAttached, [view](KoDbHatch& hatch) { takeView(hatch, *view); });
    }
}
