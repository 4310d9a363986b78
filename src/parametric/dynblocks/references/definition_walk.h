#pragma once

// The walk of a dynamic definition's entities, remembered: every set of a reference's property asks the definition
// whether it holds proxy or zombie entities, and every evaluation that reaches the representation's entities reads
// the tags of the definition's entities. The answers stand while the definition does not change, so one walk
// serves them until its block, an entity of it or the application of the tags is changed, erased, undone or
// unappended, a proxy of its drawing comes back to life, or the drawing goes.

#include <kodb/database/ids/object_id.h>

class KoDbDatabase;

#include <cstdint>
#include <map>
#include <vector>

namespace kodb::dynblocks {

/// What one walk of a definition found: its entities that are not erased, in the block's order.
struct DefinitionWalk
{
    enum Kind : std::uint8_t {
        kProxyEntity = 1,
        kZombieEntity = 2,
    };
    KoDbObjectId block;
    std::vector<KoDbObjectId> ids;
    /// The tag of each entity, -1 for one without a tag.
    std::vector<std::int32_t> tags;
    /// Of each entity, the kinds it is of.
    std::vector<std::uint8_t> kinds;
    /// The entities by their tags, the last of a tag kept; whole only when every entity has a tag.
    std::map<std::int32_t, KoDbObjectId> byTag;
};

/// The walk remembered of the block, or null when none is remembered or the definition changed since.
/// Thread rule: the walk is remembered and read on the thread that evaluates dynamic blocks, one call at a time,
/// as the cache of representation entities is.
const DefinitionWalk* rememberedWalk(KoDbObjectId block);
/// Remembers a walk in which every entity of the block opened, in place of the one remembered, and gives it; the
/// walk is taken and the definition watched from now on. Null, and the walk left as it is, when the application of
/// the tags has no record in the block's drawing or an object of the definition cannot be watched.
const DefinitionWalk* rememberWalk(DefinitionWalk& walk);
/// The applications whose extended data tag representations: the entities' and the blocks'.
enum class TagApplication : std::uint8_t {
    kEntity,
    kBlock,
};
/// The record of a tag application in the drawing: kept while the watcher of the remembered walk is on it and
/// nothing changed it, looked up by name otherwise; null when the drawing has none. A reactor of the drawing may
/// ask, on the thread that evaluates dynamic blocks.
KoDbObjectId tagApplication(KoDbDatabase* database, TagApplication which);

/// Forgets the walk and stops watching; at shut-down the watcher is freed too.
void forgetDefinitionWalk(bool shuttingDown = false);

} // namespace kodb::dynblocks
