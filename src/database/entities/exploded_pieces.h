#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/foundation/basics/array.h>

#include "foundation/basics/whole_append.h"

#include <memory>

namespace kodb {

/// Gives a piece that an explode made to its caller's list, which owns it from then on; false, the piece deleted,
/// when the list has no room for it, and the explode answers eOutOfMemory rather than eOk with a piece missing.
inline bool appendPiece(KoArray<KoDbEntity*>& pieces, KoDbEntity* piece)
{
    if (pieces.append(piece) >= 0)
        return true;
    delete piece;
    return false;
}

/// The same for a list of curves kept as untyped pointers, as offsets and splits give them.
inline bool appendPiece(KoArray<void*>& pieces, KoDbEntity* piece)
{
    if (pieces.append(piece) >= 0)
        return true;
    delete piece;
    return false;
}

/// Deletes a curve that a split or an offset had handed out and takes back.
struct DeleteTakenBackPiece
{
    void operator()(void* piece) const { delete static_cast<KoDbEntity*>(piece); }
};

/// Gives a list of curves back as it came unless its answer keeps them: the curves appended since are deleted, when
/// a split fails halfway for want of memory, by answer or by throw, and hands out none of its pieces.
using PiecesRollback = ListRollback<void*, KoArrayDefaultReallocator<void*>, DeleteTakenBackPiece>;

/// Hands a piece that an offset, a split or a copy made over to the caller's list as appendPiece does; a piece that
/// could not be made (null) is a shortage too.
template <class Stored>
bool handOverPiece(KoArray<Stored>& pieces, KoDbEntity* piece)
{
    return piece && appendPiece(pieces, piece);
}

template <class Stored, class Piece>
bool handOverPiece(KoArray<Stored>& pieces, std::unique_ptr<Piece> piece)
{
    return handOverPiece(pieces, piece.release());
}

/// Deletes the pieces an explode gave before it failed: the caller owns them whatever it answers.
inline void deletePieces(KoArray<KoDbEntity*>& pieces)
{
    for (KoDbEntity* piece : pieces)
        delete piece;
    pieces.setLogicalLength(0);
}

} // namespace kodb
