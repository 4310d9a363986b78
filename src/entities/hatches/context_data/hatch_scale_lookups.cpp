// Which data of a hatch belong together: the data of an annotation scale and those of the views that show it.

#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_data_iterators.h>

#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"

#include <memory>
#include <vector>

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
constexpr const char16_t* kAnnotationScaleViews = u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION";

// The data of one collection as they stand, locking no scale: the default data alone when there is no other.
std::vector<KoDbHatchScaleContextData*> walk(const KoDbHatch* hatch, const char16_t* collection)
{
    std::vector<KoDbHatchScaleContextData*> found;
    // The header has no increment because next() itself moves the iterator on; entries that fail
    // the cast are left out.
    for (KoDbObjectContextDataIterNoLock each(hatch, KoString(collection)); !each.done();)
        if (auto* data = KoDbHatchScaleContextData::cast(each.next()))
            found.push_back(data);
    return found;
}

// A null context and one whose identifier is 0 both count as no scale.
bool hasScale(const KoDbObjectContext* context)
{
    return context && context->uniqueIdentifier() != 0;
}

} // namespace

// The result is the index in the list where the view data begin: with 2 scale data and 3 view
// data, the list holds 5 and 2 is returned. Earlier contents of the list are replaced.
int KoDbImpHatch::everyScaleData(std::vector<KoDbHatchScaleContextData*>& list) const
{
    list = walk(hatch(), kAnnotationScales);
    const int scales = static_cast<int>(list.size());
    const std::vector<KoDbHatchScaleContextData*> views = walk(hatch(), kAnnotationScaleViews);
    list.insert(list.end(), views.begin(), views.end());
    return scales;
}

KoDbHatchViewContextData* KoDbImpHatch::viewDataOfScale(const KoDbObjectContextData& data) const
{
    // The caller owns what context() returns, so each one is held in a unique_ptr.
    const std::unique_ptr<KoDbObjectContext> given(data.context());
    for (KoDbHatchScaleContextData* each : walk(hatch(), kAnnotationScaleViews)) {
        auto* view = KoDbHatchViewContextData::cast(each);
        if (!view)
            continue;
        const std::unique_ptr<KoDbObjectContext> context(view->context());
        // A view without a context pairs only with data that has none either; the first match
        // wins.
        if (context ? data.matchesContext(*context) : !given)
            return view;
    }
    return nullptr;
}

KoDbHatchScaleContextData* KoDbImpHatch::scaleDataOfView(const KoDbObjectContextData& view) const
{
    const std::unique_ptr<KoDbObjectContext> given(view.context());
    for (KoDbHatchScaleContextData* each : walk(hatch(), kAnnotationScales)) {
        // View data found in this collection are passed over, so the result is never one of them.
        if (KoDbHatchViewContextData::cast(each))
            continue;
        const std::unique_ptr<KoDbObjectContext> context(each->context());
        // Data without a context also accepts a view whose context has identifier 0, unlike
        // viewDataOfScale, where only null counts. Testing `given` first keeps a null from being
        // dereferenced.
        if (context ? given && each->matchesContext(*given) : !hasScale(given.get()))
            return each;
    }
    return nullptr;
}
