// Object records played back from a stream that the host holds.

#include <kodb/database/undo/object_playback.h>
#include <kodb/storage/files/afile.h>

#include "database/objects/object_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_controller_imp.h"
#include "database/undo/undo_filer.h"

#include <vector>

namespace {

// Items are taken in pieces, so that a damaged length fails at the end of the stream instead of allocating.
constexpr std::size_t kPieceBytes = 64 * 1024;

// Reads the head of an object record, the object's id and the separator, and its items into the filer. False when
// the stream does not hold the record whole.
bool takeRecord(AFILE& stream, std::uint64_t& idValue, KoDbZsfUndoFiler& filer)
{
    std::uint8_t separator = 0;
    return stream.readAll(&idValue, sizeof idValue) && stream.readAll(&separator, sizeof separator) &&
           separator == KoDbImpUndoController::kObjectRecordSeparator && filer.readFromUndoFile(&stream) == Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus kodbUndo(AFILE* file, std::int16_t code, KoDbZsfUndoFiler* filer)
{
    if (!file)
        return Tarn::eInvalidInput;
    KoDbZsfUndoFiler own;
    KoDbZsfUndoFiler& items = filer ? *filer : own;
    std::uint64_t idValue = 0;
    if (!takeRecord(*file, idValue, items))
        return Tarn::eFilerError;
    return kodb::undo::playLoadedObjectRecord(idValue, static_cast<std::uint16_t>(code), items);
}

Tarn::ErrorStatus kodbRedoCreation(AFILE* file, std::int16_t code)
{
    if (!file)
        return Tarn::eInvalidInput;
    KoDbZsfUndoFiler items(KoDbImpObject::kUndoDeleteRecreated);
    std::uint64_t idValue = 0;
    if (!takeRecord(*file, idValue, items))
        return Tarn::eFilerError;
    return kodb::undo::playLoadedRecreatedObjectRecord(idValue, static_cast<std::uint16_t>(code), items);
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
