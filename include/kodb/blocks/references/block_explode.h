#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>

class KoDbBlockReference;
class KoDbEntity;

/// Explodes a reference fully: the block's entities of every cell (a multiple insert's too, at the cells it draws),
/// nested references exploded in turn, invisible entities, entities on frozen layers and attribute definitions
/// dropped, and entities on layer "0" moved to the reference's layer unless the reference is on "0" itself. The
/// pieces are new and in no database; the caller owns them. Pieces that cannot be made are missing.
KODB_API void kodbExplodeBlock(const KoDbBlockReference* reference, KoArray<KoDbEntity*>& pieces,
                               bool removePersistentReactors);

/// Whether the reference shows the block of an old-style hatch (a name beginning with "*X").
KODB_API bool kodbIsOldHatchBlock(const KoDbBlockReference* reference);
