#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/foundation/basics/array.h>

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

/// Gives a list of curves back as it came unless kept: the curves appended since are deleted, when a split fails
/// halfway for want of memory, by answer or by throw, and hands out none of its pieces.
class PiecesRollback
{
public:
    explicit PiecesRollback(KoArray<void*>& pieces) : mPieces(pieces), mBefore(pieces.length()) {}
    ~PiecesRollback()
    {
        if (mKept)
            return;
        for (int i = mBefore; i < mPieces.length(); ++i)
            delete static_cast<KoDbEntity*>(mPieces[i]);
        mPieces.setLogicalLength(mBefore);
    }
    PiecesRollback(const PiecesRollback&) = delete;
    PiecesRollback& operator=(const PiecesRollback&) = delete;

    /// Passes the answer on: the pieces stay unless it is a failure.
    Tarn::ErrorStatus answer(Tarn::ErrorStatus status)
    {
        mKept = status == Tarn::eOk;
        return status;
    }

    /// The same for an operation whose other failures keep the pieces made before them: only a shortage takes them
    /// back.
    Tarn::ErrorStatus answerKeepingUnlessShort(Tarn::ErrorStatus status)
    {
        mKept = status != Tarn::eOutOfMemory;
        return status;
    }

private:
    KoArray<void*>& mPieces;
    int mBefore;
    bool mKept = false;
};

/// Hands a piece that an offset or a split made over to the caller's list as appendPiece does; a piece that could
/// not be made (null) is a shortage too.
template <class Piece>
bool handOverPiece(KoArray<void*>& pieces, std::unique_ptr<Piece> piece)
{
    return piece && appendPiece(pieces, piece.release());
}

/// Deletes the pieces an explode gave before it failed: the caller owns them whatever it answers.
inline void deletePieces(KoArray<KoDbEntity*>& pieces)
{
    for (KoDbEntity* piece : pieces)
        delete piece;
    pieces.setLogicalLength(0);
}

} // namespace kodb
