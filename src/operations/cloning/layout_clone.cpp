// A layout cloned into another drawing under a name that the cloning gave it.

#include <kodb/database/ids/id_mapping.h>
#include <kodb/objects/layouts/layout.h>

#include "objects/layouts/layout_imp.h"
#include "operations/cloning/id_mapping_imp.h"

// Gives a layout's clone the name that the id mapping carries, once the plot settings' clone has
// made the copy; other clones pass through unchanged.
Tarn::ErrorStatus KoDbLayout::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                          bool isPrimary) const
{
    const Tarn::ErrorStatus status = KoDbPlotSettings::wblockClone(owner, clone, idMap, isPrimary);
    if (status != Tarn::eOk || !isPrimary)
        return status;
    const KoDbImpIdMapping& map = *idMap.imp();
    // A null clone, the layout itself or a mapping that names another layout leaves the name
    // alone.
    if (auto* copy = KoDbLayout::cast(clone);
        copy && copy != this && map.hasNamedCloneName && map.namedCloneId == objectId())
        copy->layoutImp()->name = map.namedCloneName;
    return status;
}
