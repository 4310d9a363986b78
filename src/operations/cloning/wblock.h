#pragma once

#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_id.h>

#include <memory>

class KoDbDatabase;
class KoGePoint3d;

namespace kodb::cloning {

/// Begins the wblock clone of a database into an output (made here, bare, unless outputExists) and copies the
/// drawing's skeleton into a new output: the spaces (with their entities for a whole database, empty otherwise),
/// the tables and dictionaries it keeps, its header with a fingerprint of its own, and the records every drawing
/// holds. An existing output gets the fixed pairs instead. The clone stays begun.
Tarn::ErrorStatus runWblockEngine(KoDbDatabase& source, KoDbIdMapping& idMap, KoDbDatabase*& output, bool whole,
                                  bool outputExists, bool noticeSent = false);
/// Ends the wblock clone and puts the output into world coordinates with basePoint as its insertion base; the
/// entities this wblock put into model space are first moved out of the UCS (model or paper) when asked. The copies
/// of the listed entities, when given, are first brought into space, the model space that receives them.
Tarn::ErrorStatus endWblockClone(KoDbDatabase& source, KoDbIdMapping& idMap, KoDbDatabase& output, bool transformModel,
                                 const KoGePoint3d& basePoint, bool useModelUcs,
                                 const KoArray<KoDbObjectId>* listed = nullptr, KoDbObjectId space = KoDbObjectId());

/// Wblock-clones the plot settings that a layout names into the output's plot settings dictionary.
Tarn::ErrorStatus clonePlotSettingsOf(KoDbDatabase& source, KoDbDatabase& output, KoDbIdMapping& idMap,
                                      KoDbObjectId layoutId);

/// Whether a database is the output of an in-place wblock that waits for its save.
bool inPlaceWblockPending(const KoDbDatabase& database);
/// For the save of such a database: the wblock of the database as it is now, in a new database that the caller
/// writes in its place; the in-place state ends, its transaction aborted and undo as it was before the wblock.
/// eInvalidInput for a database without that state.
Tarn::ErrorStatus takeInPlaceWblockOutput(KoDbDatabase& source, std::unique_ptr<KoDbDatabase>& copy);
/// Drops the in-place state of a database that goes.
void forgetInPlaceWblock(const KoDbDatabase* database);

} // namespace kodb::cloning
