#pragma once

#include "database/filers/copy_filer.h"

#include <kodb/foundation/basics/array.h>

#include <cstdint>

class KoDbStub;

/// The items of one object's changes during one open, collected in memory and written to the undo file as one
/// object record when the object closes. Each item: the offset of the previous item (compact; none for the first),
/// the undo code (0x1000 added for a partial item), the object's class as an address, then either what the
/// recording operation writes (partial) or the object's whole filed state and its extended data (automatic). The
/// buffer ends with the offset of its last item and one byte holding that offset's size.
///
/// Strings, chunks and handles take the copy filer's forms, so that a string of any length is kept whole.
class KoDbZsfUndoFiler : public KoDbZsfCopyFiler
{
    KORX_DECLARE_MEMBERS(KoDbZsfUndoFiler);

public:
    explicit KoDbZsfUndoFiler(std::uint16_t code = 0xE002);

    KoDb::FilerType filerType() const override { return KoDb::kUndoFiler; }
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override;

    void setStub(KoDbStub* stub) { mStub = stub; }
    KoDbStub* stub() const { return mStub; }
    std::uint16_t code() const { return mCode; }
    void setCode(std::uint16_t code) { mCode = code; }
    std::int32_t previousItemOffset() const { return mPreviousItem; }
    void setPreviousItemOffset(std::int32_t offset) { mPreviousItem = offset; }

    /// One position per transaction level that set a wall in this filer.
    KoArray<std::int32_t>& cancelWalls() { return mCancelWalls; }
    /// The first position of the automatic items of the present open.
    std::int32_t firstAutomaticPosition() const { return mFirstAutomatic; }
    void setFirstAutomaticPosition(std::int32_t position) { mFirstAutomatic = position; }
    /// A lower bound that the next playback uses once, then -1.
    std::int32_t oneShotBound() const { return mOneShotBound; }
    void setOneShotBound(std::int32_t bound) { mOneShotBound = bound; }

private:
    std::uint16_t mCode;
    std::int32_t mPreviousItem = 0;
    KoDbStub* mStub = nullptr;
    KoArray<std::int32_t> mCancelWalls{0, 8};
    std::int32_t mFirstAutomatic = 0;
    std::int32_t mOneShotBound = -1;
};
