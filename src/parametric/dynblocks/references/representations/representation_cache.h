#pragma once

// The process-wide cache of the entities of one reference's representation: for each entity of the dynamic
// definition, the entities of the representation block that stand for it, found by their tags, and the way back.
// It holds one reference at a time and is dropped when the block it listed changes or its drawing goes.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <map>
#include <vector>

class KoDbEntity;

namespace kodb::dynblocks {

struct RepresentationCache
{
    /// References in a database are cached by id, others by address.
    bool databaseMode = true;
    KoDbObjectId referenceId;
    const void* referenceAddress = nullptr;
    /// The block whose entities the lists name.
    KoDbObjectId blockId;
    /// By definition entity: the representation entities that stand for it.
    std::map<KoDbObjectId, std::vector<KoDbObjectId>> byId;
    /// By definition entity, for a reference in no database: the entities that stand for it in memory.
    std::map<KoDbObjectId, std::vector<KoDbEntity*>> byAddress;
    /// By representation entity: the definition entity it stands for.
    std::map<KoDbObjectId, KoDbObjectId> reverse;
};

/// Thread rule: the cache is used on the thread that evaluates dynamic blocks, one call at a time.
RepresentationCache& representationCache();
/// Empties the cache and forgets its reference.
void resetRepresentationCache();
/// Watches the block so that the cache is dropped when it changes or its drawing goes; an invalid id gives
/// eInvalidInput, the id watched already eOk, another one is unwatched first.
Tarn::ErrorStatus watchRepresentationBlock(KoDbObjectId blockId);
/// Stops watching.
void unwatchRepresentationBlock();

} // namespace kodb::dynblocks

/// Empties the first two maps of the cache, freeing the lists that they own.
void clearRepresentationCacheMaps();
bool isRepresentationCacheMap1Empty();
bool isRepresentationCacheMap2Empty();
bool isRepresentationCacheMap3Empty();
/// Frees the watcher of the cache at shut-down; 0.
int releaseShutdownObject();
