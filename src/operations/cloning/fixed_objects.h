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

/// Points every hard pointer (with hardPointers) and soft pointer (with softPointers) of the objects and the
/// header of a database at what the id map redirects it to, inside a transaction that a failure aborts.
/// eInvalidInput, eWrongDatabase, eInvalidKey when a fixed object would be redirected.
KODB_API Tarn::ErrorStatus kodbXlatePointerIds(KoDbDatabase* database, KoDbIdMapping& idMap, bool hardPointers,
                                               bool softPointers);
