#include <kodb/database/entities/annotation_scale_reactor.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <algorithm>
#include <vector>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbAnnotationScaleReactor, KoRxObject)

KoDbAnnotationScaleReactor::~KoDbAnnotationScaleReactor() = default;

void KoDbAnnotationScaleReactor::annotationScaleChanged(const KoDbDatabase*, const KoDbViewport*,
                                                        const KoDbAnnotationScale*, bool)
{}

namespace {

// Thread rule: reactors come and go, and are told, on the thread that works in documents, one at a time.
std::vector<KoDbAnnotationScaleReactor*>& reactors()
{
    static std::vector<KoDbAnnotationScaleReactor*> list;
    return list;
}

bool isListed(const KoDbAnnotationScaleReactor* reactor)
{
    const auto& list = reactors();
    return std::find(list.begin(), list.end(), reactor) != list.end();
}

} // namespace

bool kodbAddAnnotationScaleReactor(KoDbAnnotationScaleReactor* reactor)
{
    if (!reactor || isListed(reactor))
        return false;
    reactors().push_back(reactor);
    return true;
}

bool kodbRemoveAnnotationScaleReactor(KoDbAnnotationScaleReactor* reactor)
{
    auto& list = reactors();
    const auto at = std::find(list.begin(), list.end(), reactor);
    if (!reactor || at == list.end())
        return false;
    list.erase(at);
    return true;
}

// A reactor may change the list while it is told, so the walk goes over a copy and asks before each call
// whether the reactor is still listed.
void notifyAnnotationScaleChanged(const KoDbDatabase* database, const KoDbViewport* viewport,
                                  const KoDbAnnotationScale* scale, bool initializing)
{
    const std::vector<KoDbAnnotationScaleReactor*> snapshot = reactors();
    for (KoDbAnnotationScaleReactor* reactor : snapshot)
        if (reactor && isListed(reactor))
            reactor->annotationScaleChanged(database, viewport, scale, initializing);
}
