#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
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

/// Explodes a reference down to plain entities, appended to pieces: the block's entities carried through the
/// block transform, those on layer "0" moved to the reference's layer (unless the reference is on "0"), nested
/// references exploded in turn and their pieces put behind the others. A nested reference that cannot be
/// exploded (a block that contains itself among them) stays among the pieces and its failure is answered; the
/// walk goes on.
KODB_API Tarn::ErrorStatus kodbExplodeNestedBlockReferences(const KoDbBlockReference* reference,
                                                            KoArray<KoDbEntity*>& pieces);
