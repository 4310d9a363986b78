#include <kodb/geometry/legacy/legacy_state.h>

namespace kodb {
namespace {

// Thread rule: the working document's state. The thread that switches documents sets it (with the document's
// globals), one thread at a time; the text engine only reads the coordinate system's angle from it, and keeps its
// matrix stack on each thread (matrix_stack.cpp).
LegacyGeometryState* gWorking = nullptr;

LegacyGeometryState& ownState()
{
    static LegacyGeometryState state;
    return state;
}

} // namespace

LegacyGeometryState::LegacyGeometryState()
{
    unimat(&viewportTransform);
    unimat(&localToUcs);
    unimat(&ucsToLocal);
    unimat(&worldToLocal);
    unimat(&localToWorld);
}

LegacyGeometryState& workingLegacyState()
{
    return gWorking ? *gWorking : ownState();
}

void setWorkingLegacyState(LegacyGeometryState* state)
{
    gWorking = state;
}

} // namespace kodb
