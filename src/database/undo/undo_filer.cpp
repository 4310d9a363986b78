#include "database/undo/undo_filer.h"

#include "database/objects/object_imp.h"
#include "database/undo/undo_file.h"

#include <kodb/runtime/classes/rx_registration.h>

#include "foundation/basics/little_endian.h"

#include <cstring>
#include <utility>
#include <vector>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbZsfUndoFiler, KoDbZsfCopyFiler)

KoDbZsfUndoFiler::KoDbZsfUndoFiler(std::uint16_t code) : mCode(code) {}

KoDbZsfUndoFiler::~KoDbZsfUndoFiler()
{
    if (mLender)
        mLender->forgetBorrower(*this);
}

namespace {

/// The head of a partial item of an ordinary change: the operation writes its handler class and steps after it.
constexpr std::uint16_t kPartialModification = KoDbImpObject::kUndoModify | KoDbZsfUndoFiler::kPartialItem;

/// The most bytes an item head takes: a long link, the code and a class address of two long halves.
constexpr std::size_t kLongestItemHead = 5 + sizeof(std::uint16_t) + 10;

} // namespace

void KoDbZsfUndoFiler::dropOpenModification()
{
    if (tell() != mOpenModification.headEnd) {
        mOpenModification = {};
        return;
    }
    // Played back, an empty item would read its handler from whatever follows it.
    const OpenModification dropped = mOpenModification;
    mOpenModification = {};
    truncateTo(dropped.offset, dropped.previous);
}

Tarn::ErrorStatus KoDbZsfUndoFiler::writeItemHead(std::uint16_t code, const KoRxClass* objectClass)
{
    dropEmptyModification();
    const auto offset = static_cast<std::int32_t>(tell());
    const std::int32_t previous = mPreviousItem;
    // The link, the code and the class in one append.
    (void)writeEncoded<5 + sizeof(code) + 10>([&](std::uint8_t* head) {
        std::size_t length = offset > 0 ? putCompact(head, static_cast<std::uint32_t>(mPreviousItem)) : 0;
        std::memcpy(head + length, &code, sizeof(code));
        length += sizeof(code);
        return length + putAddress(head + length, objectClass);
    });
    mPreviousItem = offset;
    if (code == kPartialModification)
        mOpenModification = {offset, offset > 0 ? previous : -1, static_cast<std::int32_t>(tell())};
    return filerStatus();
}

Tarn::ErrorStatus KoDbZsfUndoFiler::readItemHead(std::int32_t offset, std::int32_t& previous, std::uint16_t& code,
                                                 KoRxClass*& objectClass)
{
    if (offset < 0 || static_cast<std::uint32_t>(offset) >= size())
        return Tarn::eFilerError;
    // A head that lies whole before the end of a sound filer, as every head but one at the very end does, is
    // decoded where it lies with one look at the room; any other goes the way below, which sets the failure.
    const auto start = static_cast<std::size_t>(offset);
    if (size() - start >= kLongestItemHead && takePosition(start)) {
        const std::uint8_t* const head = data() + start;
        std::size_t at = 0;
        std::uint32_t link = 0;
        const auto compact = [&](std::uint32_t& value) {
            if (head[at] < kCompactEscape) {
                value = head[at];
                at += 1;
            } else {
                value = kodb::loadLe32(head + at + 1);
                at += 5;
            }
        };
        if (offset > 0)
            compact(link);
        // An item links only backwards.
        if (offset == 0 || link < static_cast<std::uint32_t>(offset)) {
            std::memcpy(&code, head + at, sizeof(code));
            at += sizeof(code);
            std::uint32_t low = 0;
            std::uint32_t high = 0;
            compact(low);
            compact(high);
            (void)takePosition(start + at);
            previous = offset > 0 ? static_cast<std::int32_t>(link) : -1;
            objectClass = reinterpret_cast<KoRxClass*>(
                static_cast<std::uintptr_t>((static_cast<std::uint64_t>(high) << 32) | low));
            return Tarn::eOk;
        }
    }
    std::size_t at = start;
    std::uint32_t link = 0;
    if (takePosition(at) && (offset == 0 || (takeCompact(at, link) && link < static_cast<std::uint32_t>(offset))) &&
        size() - at >= sizeof(code)) {
        std::uint16_t head = 0;
        std::memcpy(&head, data() + at, sizeof(head));
        void* address = nullptr;
        if (takePosition(at + sizeof(head)) && takeAddress(address)) {
            previous = offset > 0 ? static_cast<std::int32_t>(link) : -1;
            code = head;
            objectClass = static_cast<KoRxClass*>(address);
            return filerStatus();
        }
    }
    // A failed filer stays where it is, and its reads below answer the failure.
    (void)takePosition(static_cast<std::size_t>(offset));
    previous = -1;
    if (offset > 0) {
        std::uint32_t link = 0;
        if (readCompact(link) != Tarn::eOk)
            return filerStatus();
        // An item links only backwards.
        if (link >= static_cast<std::uint32_t>(offset))
            return Tarn::eFilerError;
        previous = static_cast<std::int32_t>(link);
    }
    void* address = nullptr;
    (void)readRaw(&code, sizeof(code));
    if (!takeAddress(address))
        (void)KoDbZsfCopyFiler::readAddress(&address);
    objectClass = static_cast<KoRxClass*>(address);
    return filerStatus();
}

Tarn::ErrorStatus KoDbZsfUndoFiler::readLastItemOffset(std::int32_t& offset)
{
    offset = -1;
    if (size() < 2)
        return Tarn::eFilerError;
    if (filerStatus() != Tarn::eOk) {
        KoDbZsfCopyFiler::setFilerStatus(Tarn::eFilerError);
        return Tarn::eFilerError;
    }
    // The size of the offset is the last byte, the offset lies before it.
    const std::uint8_t width = data()[size() - 1];
    if ((width != 1 && width != 5) || size() < 1u + width)
        return Tarn::eFilerError;
    std::size_t at = size() - 1u - width;
    std::uint32_t last = 0;
    if (!takeCompact(at, last)) {
        // A long form cut off by the end.
        KoDbZsfCopyFiler::setFilerStatus(Tarn::eFilerError);
        return Tarn::eFilerError;
    }
    if (last >= size() - 1 - width)
        return Tarn::eFilerError;
    (void)takePosition(at);
    offset = static_cast<std::int32_t>(last);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbZsfUndoFiler::load(const std::uint8_t* bytes, std::uint32_t count)
{
    reset();
    // What the last record found, no memory among it, is none of the new one's.
    (void)startOverAt(0);
    mOpenModification = {};
    // The filer is sound and empty: what the write answers is its status.
    const Tarn::ErrorStatus written = writeRaw(bytes, count);
    rewind();
    return written;
}

Tarn::ErrorStatus KoDbZsfUndoFiler::borrow(kodb::UndoFile& file, const std::uint8_t* bytes, std::uint32_t count)
{
    // As load does: the marks of what was filed go, and what the last record found, no memory among it, is none
    // of the new one's.
    controller().clearFiledMarks();
    mOpenModification = {};
    if (mLender && mLender != &file)
        mLender->forgetBorrower(*this);
    borrowBytes(bytes, count);
    file.lendTo(*this);
    mLender = &file;
    return Tarn::eOk;
}

void KoDbZsfUndoFiler::lenderChanges(kodb::UndoFile& file)
{
    if (mLender != &file)
        return;
    mLender = nullptr;
    keepOwnCopy();
}

void kodb::UndoFile::endLoan()
{
    std::exchange(mBorrower, nullptr)->lenderChanges(*this);
}

void KoDbZsfUndoFiler::truncateTo(std::int32_t position, std::int32_t previous)
{
    mOpenModification = {};
    if (mLastAutomatic >= position)
        mLastAutomatic = -1;
    if (position <= 0) {
        reset();
        mPreviousItem = 0;
        return;
    }
    if (static_cast<std::uint32_t>(position) >= size())
        return;
    const std::vector<std::uint8_t> kept(data(), data() + position);
    reset();
    (void)writeBytes(kept.data(), static_cast<std::uint32_t>(kept.size()));
    mPreviousItem = previous < 0 ? 0 : previous;
}

void KoDbZsfUndoFiler::clearForReuse(std::uint16_t code)
{
    reset();
    // A filer taken up for another object starts with a clean status, whatever its last one found.
    (void)startOverAt(0);
    mCode = code;
    mPreviousItem = 0;
    mStub = nullptr;
    mCancelWalls.setLogicalLength(0);
    mFirstAutomatic = 0;
    mLastAutomatic = -1;
    mOneShotBound = -1;
    mOpenModification = {};
}
