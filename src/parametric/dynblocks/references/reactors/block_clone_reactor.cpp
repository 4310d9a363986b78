// The reactors that hear which blocks a clone between drawings maps onto which.

#include <kodb/parametric/dynblocks/block_clone_reactor.h>

#include <algorithm>
#include <vector>

namespace {

// Thread rule: all are written while no clone runs (the installed reactors) or by the clone on the thread that
// holds the drawings (the depth and the registered list); nothing else reads them.
int gDepth = 0;
std::vector<KoDbBlockCloneReactor*>& installed()
{
    static std::vector<KoDbBlockCloneReactor*> reactors;
    return reactors;
}
std::vector<KoDbBlockCloneReactor*>& registered()
{
    static std::vector<KoDbBlockCloneReactor*> reactors;
    return reactors;
}

bool isRegistered(const KoDbBlockCloneReactor* reactor)
{
    return std::find(registered().begin(), registered().end(), reactor) != registered().end();
}

} // namespace

KoDbBlockCloneReactor::~KoDbBlockCloneReactor()
{
    std::erase(registered(), this);
    std::erase(installed(), this);
}

void KoDbBlockCloneReactor::addBlockInfo(KoDbObjectId source, KoDbObjectId destination)
{
    mSources.append(source);
    mDestinations.append(destination);
}

void KoDbBlockCloneReactor::clearBlockInfo()
{
    mSources.setLogicalLength(0);
    mDestinations.setLogicalLength(0);
    mDuplicates.setLogicalLength(0);
}

void KoDbBlockCloneReactor::addDuplicateBlockIds(KoDbObjectId first, KoDbObjectId second, KoDbObjectId third)
{
    mDuplicates.append(first);
    mDuplicates.append(second);
    mDuplicates.append(third);
}

void KoDbBlockCloneReactor::useBegins() {}

void KoDbBlockCloneReactor::useEnds() {}

void kodbSetDynamicBlockCloneReactor(KoDbBlockCloneReactor* reactor)
{
    installed().clear();
    kodbAddDynamicBlockCloneReactor(reactor);
}

void kodbAddDynamicBlockCloneReactor(KoDbBlockCloneReactor* reactor)
{
    if (reactor && std::find(installed().begin(), installed().end(), reactor) == installed().end())
        installed().push_back(reactor);
}

void kodbiRegDynaBlockCloneReactor()
{
    // Nothing is counted until every reactor is ready, so a use that finds no memory leaves no trace.
    if (gDepth == 0) {
        std::vector<KoDbBlockCloneReactor*> begun;
        begun.reserve(installed().size());
        try {
            for (KoDbBlockCloneReactor* reactor : installed()) {
                if (isRegistered(reactor))
                    continue;
                reactor->useBegins();
                begun.push_back(reactor);
                registered().push_back(reactor);
            }
        } catch (...) {
            for (KoDbBlockCloneReactor* reactor : begun) {
                std::erase(registered(), reactor);
                reactor->useEnds();
            }
            throw;
        }
    }
    ++gDepth;
}

void kodbiUnregDynaBlockCloneReactor()
{
    if (gDepth == 0 || --gDepth > 0)
        return;
    for (KoDbBlockCloneReactor* reactor : installed())
        if (std::erase(registered(), reactor) > 0)
            reactor->useEnds();
}

void kodbiAddBlockInfo(KoDbObjectId source, KoDbObjectId destination)
{
    for (KoDbBlockCloneReactor* reactor : registered())
        if (reactor)
            reactor->addBlockInfo(source, destination);
}

void kodbiAddDuplicateBTRIds(KoDbObjectId first, KoDbObjectId second, KoDbObjectId third)
{
    for (KoDbBlockCloneReactor* reactor : registered())
        if (reactor)
            reactor->addDuplicateBlockIds(first, second, third);
}
