// The property sets of a drawing travel with its application information.

#include <kodb/database/core/property_sets.h>

#include "formats/zsf/sections/app_info.h"
#include "formats/zsf/sections/file_state.h"

namespace kodb {

// Looks up and stores property set texts in the application information of the drawing's file
// state, keyed by identifier.
const std::u16string* propertySetText(const KoDbDatabase& database, const kodb::platform::Guid& id)
{
    const zsf::DrawingFileState* state = zsf::existingFileStateOf(database);
    if (!state)
        return nullptr;
    // The result points into the stored list, so a later change of that list can leave it
    // dangling.
    for (const auto& [key, text] : state->appInfo)
        if (key == id)
            return &text;
    return nullptr;
}

void storePropertySetText(KoDbDatabase& database, const kodb::platform::Guid& id, std::u16string text)
{
    zsf::setAppInfo(zsf::fileStateOf(database).appInfo, id, std::move(text));
}

} // namespace kodb
