#pragma once

#include "database/filers/in_process/copy_filer.h"

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/geometry/linear/vector2d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>
#include <typeinfo>

class KoDbStub;
class KoRxClass;

namespace kodb {
class UndoFile;
}

/// The items of one object's changes during one open, collected in memory and written to the undo file as one
/// object record when the object closes. Each item: the offset of the previous item (compact; none for the first),
/// the undo code (0x1000 added for a partial item), the object's class as an address, then either what the
/// recording operation writes (partial) or the object's whole filed state and its extended data (automatic). The
/// buffer ends with the offset of its last item and one byte holding that offset's size.
///
/// Strings, chunks and handles take the copy filer's forms, so that a string of any length is kept whole.
class AFILE;

class KoDbZsfUndoFiler : public KoDbZsfCopyFiler
{
    KORX_DECLARE_MEMBERS(KoDbZsfUndoFiler);

public:
    static constexpr std::uint16_t kPartialItem = 0x1000;
    /// At most this many bytes close a buffer: the compact offset of the last item and its size.
    static constexpr std::size_t kEndBytes = 6;

    explicit KoDbZsfUndoFiler(std::uint16_t code = 0xE002);
    ~KoDbZsfUndoFiler() override;

    KoDb::FilerType filerType() const override { return KoDb::kUndoFiler; }
    /// The current format, always.
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override
    {
        version = KoDb::kZsfCurrent;
        maintenance = KoDb::kMReleaseCurrent;
        return Tarn::eOk;
    }

    // The coordinates of a point, a vector or a scale go in with one append; a class derived from this filer may
    // write reals its own way, and gets them one by one.
    Tarn::ErrorStatus writePoint2d(const KoGePoint2d& value) override
    {
        return ownReals() ? writeReals({value.x, value.y}) : KoDbZsfCopyFiler::writePoint2d(value);
    }
    Tarn::ErrorStatus writePoint3d(const KoGePoint3d& value) override
    {
        return ownReals() ? writeReals({value.x, value.y, value.z}) : KoDbZsfCopyFiler::writePoint3d(value);
    }
    Tarn::ErrorStatus writeVector2d(const KoGeVector2d& value) override
    {
        return ownReals() ? writeReals({value.x, value.y}) : KoDbZsfCopyFiler::writeVector2d(value);
    }
    Tarn::ErrorStatus writeVector3d(const KoGeVector3d& value) override
    {
        return ownReals() ? writeReals({value.x, value.y, value.z}) : KoDbZsfCopyFiler::writeVector3d(value);
    }
    Tarn::ErrorStatus writeScale3d(const KoGeScale3d& value) override
    {
        return ownReals() ? writeReals({value.sx, value.sy, value.sz}) : KoDbZsfCopyFiler::writeScale3d(value);
    }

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
    /// Where the latest automatic item begins; -1 when there is none.
    void setLastAutomaticPosition(std::int32_t position) { mLastAutomatic = position; }
    /// Whether the latest transaction level that set a wall has recorded the whole state since: until it has, a
    /// cancel of that level would have nothing to go back to.
    bool wholeStateSinceLastWall() const
    {
        return mCancelWalls.isEmpty() || (mLastAutomatic >= 0 && mLastAutomatic >= mCancelWalls.last());
    }
    /// A lower bound that the next playback uses once, then -1.
    std::int32_t oneShotBound() const { return mOneShotBound; }
    void setOneShotBound(std::int32_t bound) { mOneShotBound = bound; }

    /// Whether the filer holds no item.
    bool isEmpty() const { return size() == 0; }
    /// Appends an item's head at the end: the link to the previous item, the code and the class. A partial item of
    /// an ordinary change into which nothing was written since its head is dropped first.
    Tarn::ErrorStatus writeItemHead(std::uint16_t code, const KoRxClass* objectClass);
    /// Reads the head of the item at offset: its link (-1 for the first item), its code and its class.
    Tarn::ErrorStatus readItemHead(std::int32_t offset, std::int32_t& previous, std::uint16_t& code,
                                   KoRxClass*& objectClass);
    /// Drops the last item when it is a partial item of an ordinary change into which nothing was written since
    /// its head: the operation that asked for it refused before changing anything. Asked at every item and every
    /// close, and nearly always with no such item open: that is answered in line.
    void dropEmptyModification()
    {
        toEnd();
        if (mOpenModification.headEnd >= 0)
            dropOpenModification();
    }
    /// The bytes that close the buffer, into `out`: the offset of the last item and the size of that offset; gives
    /// their count. They go to the undo file straight after the buffer; an empty partial item at the end is to be
    /// dropped first.
    std::size_t endBytes(std::uint8_t (&out)[kEndBytes]) const
    {
        const std::size_t width = putCompact(out, static_cast<std::uint32_t>(mPreviousItem));
        out[width] = static_cast<std::uint8_t>(width);
        return width + 1;
    }
    /// Reads the offset of the last item from a closed buffer.
    Tarn::ErrorStatus readLastItemOffset(std::int32_t& offset);
    /// Replaces the buffer with a record's bytes, for its playback.
    Tarn::ErrorStatus load(const std::uint8_t* bytes, std::uint32_t count);
    /// What load does with a record of the undo file, without the copy: the items are read where they lie, and
    /// copied only when the file is about to change them (see UndoFile::lendTo) or a write needs them as its own.
    Tarn::ErrorStatus borrow(kodb::UndoFile& file, const std::uint8_t* bytes, std::uint32_t count);
    /// Replaces the buffer with the bytes of a stream: a 32-bit length, then that many bytes. A stream that ends
    /// early answers eFilerError, which also becomes the filer's status; the buffer is then empty.
    Tarn::ErrorStatus readFromUndoFile(AFILE* stream);
    /// Drops the items from position on; previous becomes the link of the last item kept.
    void truncateTo(std::int32_t position, std::int32_t previous);
    /// Empties the filer for another object and forgets its walls and bounds.
    void clearForReuse(std::uint16_t code);

private:
    friend class kodb::UndoFile;

    bool ownReals() const { return typeid(*this) == typeid(KoDbZsfUndoFiler); }
    /// The file this filer borrowed from is about to change its bytes.
    void lenderChanges(kodb::UndoFile& file);
    /// The rest of dropEmptyModification, with a partial item's head on record.
    void dropOpenModification();

    /// The last head written when it opened a partial item of an ordinary change: where the item starts, the link
    /// it carries (-1 for the first item) and where its head ends.
    struct OpenModification
    {
        std::int32_t offset = -1;
        std::int32_t previous = -1;
        std::int32_t headEnd = -1;
    };

    OpenModification mOpenModification;
    std::uint16_t mCode;
    std::int32_t mPreviousItem = 0;
    KoDbStub* mStub = nullptr;
    KoArray<std::int32_t> mCancelWalls{0, 8};
    std::int32_t mFirstAutomatic = 0;
    std::int32_t mLastAutomatic = -1;
    std::int32_t mOneShotBound = -1;
    kodb::UndoFile* mLender = nullptr; ///< the file whose bytes the filer may read where they lie
};
