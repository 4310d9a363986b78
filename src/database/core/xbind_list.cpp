#include <kodb/database/core/xbind_list.h>

#include <algorithm>

namespace {

// Thread rule: each thread has its own bind state. A bind installs it when it starts and destroys it when it ends,
// on the thread that runs the bind; the clones that the bind makes ask for it on that same thread.
thread_local KoDbXbindState* tXbindState = nullptr;

} // namespace

KoDbXbindState::~KoDbXbindState() = default;

bool KoDbXbindState::contains(KoDbObjectId id) const
{
    return std::find(mHandled.begin(), mHandled.end(), id) != mHandled.end();
}

void kodbSetXbindState(KoDbXbindState* state)
{
    if (state == tXbindState)
        return;
    destroyXbindState();
    tXbindState = state;
}

KoDbXbindState* kodbXbindState()
{
    return tXbindState;
}

Tarn::ErrorStatus xbindListAppend(KoDbObjectId id)
{
    if (!tXbindState)
        return Tarn::eNotApplicable;
    tXbindState->append(id);
    return Tarn::eOk;
}

bool isInXbindList(KoDbObjectId id)
{
    return tXbindState && tXbindState->contains(id);
}

void destroyXbindState()
{
    // The pointer goes first, so that whatever the state's destructor releases finds no bind running.
    KoDbXbindState* state = tXbindState;
    tXbindState = nullptr;
    delete state;
}
