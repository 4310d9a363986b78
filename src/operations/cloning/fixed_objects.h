#pragma once

#include <kodb/database/ids/id_mapping.h>
#include <kodb/foundation/basics/error_status.h>

class KoDbDatabase;
class KoDbImpDatabase;
class KoDbObject;

/// Seeds an id map with the objects every database has once (tables, standard dictionaries, the spaces, the
/// standard linetypes and materials, layer "0", text style "Standard", the default plot style, "Defpoints"),
/// each of the source's paired with the destination's own, so that a clone reuses them. cloneOwner is the owner
/// the caller clones into and clonedObject the object it clones (both may be null). eHandleExists when a pair of
/// the map names another counterpart.
Tarn::ErrorStatus kodbiMapFixedObjects(KoDbImpDatabase& source, KoDbIdMapping& idMap, KoDbObject* cloneOwner,
                                       KoDbObject* clonedObject);
