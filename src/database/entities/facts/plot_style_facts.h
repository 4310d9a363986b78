#pragma once

#include <kodb/database/ids/object_id.h>

#include <string>

class KoDbDatabase;
class KoRxClass;

namespace kodb {

// What entities need to know of the drawing's plot-style names; the dictionaries answer.

/// The class of the entries of the plot-style names, the placeholder.
KoRxClass* plotStyleNameEntryClass();
/// The default entry of the database's plot-style names; false, with nothing set, when they do not open.
bool defaultPlotStyleName(KoDbDatabase* database, KoDbObjectId& id);
/// The entry of a name in the database's plot-style names; null when there is none or they do not open.
KoDbObjectId plotStyleNameEntry(KoDbDatabase* database, const char16_t* name);
/// The name under which the drawing's plot-style names hold an entry; empty when none does.
std::u16string plotStyleNameOf(KoDbDatabase* database, KoDbObjectId id);

} // namespace kodb
