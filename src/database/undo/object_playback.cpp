// Object records played back from a stream that the host holds.

#include <kodb/database/undo/object_playback.h>
#include <kodb/storage/files/afile.h>

#include "database/undo/object_undo.h"
#include "database/undo/undo_file.h"
#include "database/undo/undo_filer.h"

#include <cstring>
#include <vector>

namespace {

// The id, the separator and the length of the items.
constexpr std::size_t kHeadBytes = 8 + 1 + 4;
// Items are taken in pieces, so that a damaged length fails at the end of the stream instead of allocating.
constexpr std::size_t kPieceBytes = 64 * 1024;

// Copies one object record from the stream into an undo file of its own. False when the stream ends early.
bool takeRecord(AFILE& stream, kodb::UndoFile& record)
{
    std::uint8_t head[kHeadBytes];
    if (!stream.readAll(head, kHeadBytes))
        return false;
    record.write(head, kHeadBytes);
    std::uint32_t length = 0;
    std::memcpy(&length, head + 9, sizeof length);
    std::vector<std::uint8_t> piece;
    for (std::size_t left = length; left > 0;) {
        const std::size_t take = left < kPieceBytes ? left : kPieceBytes;
        piece.resize(take);
        if (!stream.readAll(piece.data(), take))
            return false;
        record.write(piece.data(), take);
        left -= take;
    }
    return record.seek(0);
}

} // namespace

Tarn::ErrorStatus kodbUndo(AFILE* file, std::int16_t code, KoDbZsfUndoFiler* filer)
{
    if (!file)
        return Tarn::eInvalidInput;
    kodb::UndoFile record;
    if (!takeRecord(*file, record))
        return Tarn::eFilerError;
    KoDbZsfUndoFiler own;
    return kodb::undo::playObjectRecord(record, static_cast<std::uint16_t>(code), filer ? *filer : own);
}

Tarn::ErrorStatus kodbRedoCreation(AFILE* file, std::int16_t code)
{
    if (!file)
        return Tarn::eInvalidInput;
    kodb::UndoFile record;
    if (!takeRecord(*file, record))
        return Tarn::eFilerError;
    return kodb::undo::playRecreatedObjectRecord(record, static_cast<std::uint16_t>(code));
}

Tarn::ErrorStatus KoDbZsfUndoFiler::readFromUndoFile(AFILE* stream)
{
    std::uint32_t length = 0;
    std::vector<std::uint8_t> bytes;
    bool whole = stream && stream->readAll(&length, sizeof length);
    std::vector<std::uint8_t> piece;
    for (std::size_t left = whole ? length : 0; whole && left > 0;) {
        const std::size_t take = left < kPieceBytes ? left : kPieceBytes;
        piece.resize(take);
        whole = stream->readAll(piece.data(), take);
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        left -= take;
    }
    if (!whole) {
        (void)load(nullptr, 0);
        setFilerStatus(Tarn::eFilerError);
        return Tarn::eFilerError;
    }
    return load(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}
