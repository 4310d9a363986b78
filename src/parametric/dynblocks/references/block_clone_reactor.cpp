// The reactors that hear which blocks a clone between drawings maps onto which.

#include <kodb/parametric/dynblocks/block_clone_reactor.h>

#include <algorithm>
#include <vector>

namespace {

// Thread rule: both are written while no clone runs (the installed reactor) or by the clone on the thread that
// holds the drawings (the list); nothing else reads them.
KoDbBlockCloneReactor* gInstalled = nullptr;
int gDepth = 0;
std::vector<KoDbBlockCloneReactor*>& registered()
{
    static std::vector<KoDbBlockCloneReactor*> reactors;
    return reactors;
}

} // namespace

KoDbBlockCloneReactor::~KoDbBlockCloneReactor()
{
    std::erase(registered(), this);
    if (gInstalled == this)
        gInstalled = nullptr;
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
    gInstalled = reactor;
}

void kodbiRegDynaBlockCloneReactor()
{
    // Nothing is counted or listed until the reactor is ready, so a use that finds no memory leaves no trace.
    if (gDepth == 0 && gInstalled &&
        std::find(registered().begin(), registered().end(), gInstalled) == registered().end()) {
        gInstalled->useBegins();
        try {
            registered().push_back(gInstalled);
        } catch (...) {
            gInstalled->useEnds();
            throw;
        }
    }
    ++gDepth;
}

void kodbiUnregDynaBlockCloneReactor()
{
    if (gDepth > 0 && --gDepth == 0 && gInstalled && std::erase(registered(), gInstalled) > 0)
        gInstalled->useEnds();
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
