#pragma once

#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;

/// Copies one object of sourceDb (a block, or a layout) into another database under a name: into the block table
/// or the layout dictionary given as owner. With uniqueName 0 a taken name is eDuplicateRecordName before
/// anything is cloned; with 1 the clone gets the first free name "name$n". Otherwise as wblockCloneObjects.
KODB_API Tarn::ErrorStatus kodbWblockCloneNamedObject(KoDbDatabase* sourceDb, KoDbObjectId objectId, KoDbObjectId owner,
                                                      const char16_t* name, std::int32_t uniqueName,
                                                      KoDbIdMapping& idMap, KoDb::DuplicateRecordCloning drc,
                                                      bool deferXlation = false);

/// Whether a named wblock (kodbWblockCloneNamedObject) is running, and whether a wblock of a whole database is.
KODB_API bool kodbNamedWblockInProgress();
KODB_API bool kodbWholeDatabaseWblockInProgress();

/// The wblock of a whole database, with the in-place form allowed or not. In place (allowed, a world UCS and no
/// reactor that calls forceWblockDatabaseCopy during the wblock notice) the output is the source itself: undo is
/// off and a transaction open until its next save, which writes the wblock of the drawing as it then is and takes
/// back everything done to it since the wblock; until then every wblock of it is refused with eInvalidInput.
/// Otherwise the output is a new database, the caller's. eInvalidInput for a null source.
KODB_API Tarn::ErrorStatus kodbWblockDatabase(KoDbDatabase* source, KoDbDatabase*& output, bool allowInPlace);

/// Points every hard pointer (with hardPointers) and soft pointer (with softPointers) of the objects and the
/// header of a database at what the id map redirects it to, after a caller has merged or replaced objects of it;
/// inside a transaction that a failure aborts. eInvalidInput, eWrongDatabase, eInvalidKey when a fixed object
/// would be redirected.
KODB_API Tarn::ErrorStatus kodbXlatePointerIds(KoDbDatabase* database, KoDbIdMapping& idMap, bool hardPointers,
                                               bool softPointers);

/// Whether paper space is the current space of a database: its tiles are off and its current space is paper space.
KODB_API bool kodbiIsPaperSpaceCurrent(const KoDbDatabase& database);

/// Merges the block, linetype, layer, text style, dimension style and application tables of another database
/// into one being read from an exchange file, as an insert does: records of names the read database has are
/// mapped onto its own, the others copied.
KODB_API Tarn::ErrorStatus kodbiMergeZtxSymbolTables(KoDbDatabase& database, KoDbDatabase& other);

/// Sets the two lines that show what an audit is doing: modes 0 to 5 name a stage, 6 and 7 show `text` in a
/// sentence; another mode changes nothing. Each line keeps at most 132 characters.
KODB_API void ausethd(std::int16_t mode, const char16_t* text);
