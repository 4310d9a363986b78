/*
 * Measures an entity by exploding it and joining the boxes of its pieces, each carried through the
 * caller's matrix. A piece that is itself a block reference is exploded in turn, with its own
 * coordinate system multiplied onto the matrix. Pieces live only until they have been measured.
 */
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "database/entities/exploded_pieces.h"

namespace {

// The pieces of a piece that is no database object go with it.
void destroyPiece(KoDbEntity* piece)
{
    // A piece with an object id belongs to a database, so it is closed there and not deleted.
    if (!piece->objectId().isNull()) {
        (void)piece->close();
        return;
    }
    delete piece;
}

bool addExplodedExtents(const KoDbEntity& entity, const KoGeMatrix3d& transform, KoDbExtents& box)
{
    KoArray<KoDbEntity*> pieces;
    if (entity.explode(pieces) != Tarn::eOk) {
        kodb::deletePieces(pieces);
        return false;
    }
    bool added = false;
    bool failed = false;
    for (int i = 0; i < pieces.logicalLength(); ++i) {
        KoDbEntity* piece = pieces[i];
        if (!piece)
            continue;
        if (piece->isKindOf(KoDbBlockReference::desc())) {
            KoGeMatrix3d inner;
            piece->getEcs(inner);
            KoDbExtents nested;
            if (addExplodedExtents(*piece, KoGeMatrix3d(transform).postMultBy(inner), nested)) {
                box.addExt(nested);
                added = true;
            } else {
                // A nested reference without a result fails the whole measurement, while a plain
                // piece without extents is passed over.
                failed = true;
            }
        } else {
            KoDbExtents own;
            if (piece->getGeomExtents(own) == Tarn::eOk) {
                own.transformBy(transform);
                box.addExt(own);
                added = true;
            }
        }
        destroyPiece(piece);
    }
    return added && !failed;
}

} // namespace

Tarn::ErrorStatus kodbGetExtentsByExplode(const KoDbEntity& entity, const KoGeMatrix3d& transform, KoDbExtents& extents)
{
    KoDbExtents box;
    if (!addExplodedExtents(entity, transform, box))
        return Tarn::eInvalidExtents;
    // The caller's box is written only on success.
    extents = box;
    return Tarn::eOk;
}
