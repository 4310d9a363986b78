// The entities that a hatch's solid fill draws, for the formats that hold no hatches.

#include <kodb/entities/hatches/hatch.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/graphics/interface/graphics_types.h>
#include <kodb/operations/explode/entities_from_graphics.h>

#include "entities/hatches/hatch_older_form.h"

namespace kodb {

void hatchFillEntities(KoDbHatch& hatch, KoDbDatabase& database, std::vector<KoDbEntity*>& entities)
{
    KoArray<KoDbEntity*> drawn;
    (void)kodbGenerateEntitiesFromGraphics(&hatch, &drawn, &database, kKoGiForExplode);
    for (int i = 0; i < drawn.length(); ++i)
        entities.push_back(drawn[i]);
}

} // namespace kodb
