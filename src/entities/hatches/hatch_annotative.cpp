// What a hatch does when it becomes annotative or is asked to follow a style.

#include <kodb/entities/hatches/hatch.h>

#include "entities/hatches/hatch_imp.h"

namespace kodb {

bool hatchTakesAnnotativeState(KoDbObject* object, bool)
{
    auto* hatch = KoDbHatch::cast(object);
    if (!hatch || !hatch->imp())
        return false;
    hatch->hatchImp()->evaluateHatch1(false);
    return true;
}

bool hatchSetFromStyle(KoDbObject* object, bool& changed, Tarn::ErrorStatus& status)
{
    if (!KoDbHatch::cast(object))
        return false;
    changed = false;
    status = Tarn::eNotImplementedYet;
    return true;
}

bool hatchFollowsAnnotativeBoundaries(KoDbEntity& entity)
{
    auto* hatch = KoDbHatch::cast(&entity);
    if (!hatch || !hatch->imp() || !hatch->hatchImp()->hasAnnotativeBoundaries())
        return false;
    hatch->hatchImp()->evaluateHatch1(false);
    return true;
}

} // namespace kodb
