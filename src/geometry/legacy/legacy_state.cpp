#include <kodb/geometry/legacy/legacy_state.h>

namespace kodb {
namespace {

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
