#pragma once

#include <kodb/database/ids/id_mapping.h>

#include <vector>

class KoDbDatabase;

namespace kodb::cloning {

/// Hands one record of an inserted database's table to the destination's table: a record of a name the
/// destination has is mapped onto the destination's (blocks so met are listed in replacedBlocks), any other is
/// copied in. The spaces and dependent layers are passed over.
Tarn::ErrorStatus insertSymbolTableRecord(KoDbObjectId destinationTable, KoDbIdMapping& idMap, KoDbObjectId recordId,
                                          std::vector<KoDbObjectId>& replacedBlocks);
/// The blocks, linetypes, layers, text styles, dimension styles and applications, in that order; insertedBlock,
/// the block that a named insert makes anew, is left to the insert.
Tarn::ErrorStatus mergeSymbolTables(KoDbDatabase& destination, KoDbDatabase& source, KoDbIdMapping& idMap,
                                    std::vector<KoDbObjectId>& replacedBlocks,
                                    KoDbObjectId insertedBlock = KoDbObjectId());
/// The standard dictionaries of an inserted database, then the entries of its named-objects dictionary by their
/// merge style.
Tarn::ErrorStatus mergeStandardDictionaries(KoDbDatabase& destination, KoDbIdMapping& idMap, KoDbDatabase& source);
/// The entries of the source's named-objects dictionary by each entry's merge style: replace copies over the
/// destination's entry of its key, the mangle styles copy under the key or an anonymous one, the others not.
void mergeAppDicts(KoDbDatabase& destination, KoDbDatabase& source, KoDbIdMapping& idMap);
/// Clones the entries of one dictionary into another: entries of names the destination lacks are copied (under
/// anonymous names with anonymous), entries of names it has are mapped onto its own, or with rename copied under
/// the name and the first free number (except "Standard").
Tarn::ErrorStatus mergeDictionary(KoDbObjectId destinationId, KoDbIdMapping& idMap, KoDbObjectId sourceId,
                                  bool anonymous, bool rename);
/// The scales that the source uses, into the destination's scale list, through the scales' own merge.
Tarn::ErrorStatus mergeScales(KoDbDatabase& destinationDb, KoDbObjectId destinationId, KoDbIdMapping& idMap,
                              KoDbDatabase& sourceDb, KoDbObjectId sourceId);

} // namespace kodb::cloning
