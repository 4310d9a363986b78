// Filing lists of modeler entities: the record around the modeler's own data, in its streamed and chunked forms.

#include <kodb/database/filers/filer_types.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/platform/files/file.h>

#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_text.h"
#include "solids/modeler/stored_bodies.h"

#include <array>
#include <cstring>

namespace {

// A save here picks the streamed or the scrambled version; the plain one is accepted on reading
// alone, where its chunks go to the text file unchanged.
constexpr std::int16_t kStreamedVersion = 2;
constexpr std::int16_t kScrambledVersion = 1;
constexpr std::int16_t kPlainVersion = 0;
// Both the buffer size of the writer and the limit that collectChunks puts on a length. A writer
// with larger chunks would make records that this reader refuses.
constexpr std::uint32_t kChunk = 4096;
// Text whose first number is this one gets its decimal commas turned into points while its chunks
// are collected.
constexpr std::int32_t kCommaVersion = 106;

// The save versions of the drawing formats.
constexpr std::int32_t kSaveVersion2007 = 2120;
constexpr std::int32_t kSaveVersion2004 = 2080;
constexpr std::int32_t kSaveVersion2000 = 40;
constexpr std::int32_t kSaveVersionR14 = 16;

// The filer of the streamed transfer in progress: the callbacks that the modeler calls work on it. Thread rule:
// the modeler works for one thread at a time (modeler_loader.cpp), and this belongs to that thread.
KoDbZsfFiler* gTransfer = nullptr;

// Ties gTransfer to a block, so that it is cleared on an exception as well. The destructor sets
// null and not an earlier filer, so scopes must not nest.
class TransferScope
{
public:
    explicit TransferScope(KoDbZsfFiler* filer) { gTransfer = filer; }
    ~TransferScope() { gTransfer = nullptr; }
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;
};

// The byte callbacks of a streamed save and restore. A filer that fails hands its status back to the modeler,
// which ends the transfer with it.
Tarn::ErrorStatus writeModelerBytes(const void* bytes, std::uint32_t count)
{
    // Outside a TransferScope there is no filer to work on, and the callback answers with a
    // failure instead of following a null pointer.
    if (!gTransfer)
        return Tarn::eGeneralModelingFailure;
    // Two statuses count: that of the call itself and, when it is fine, the one the filer holds. A
    // filer may have failed earlier and still answer eOk here.
    const Tarn::ErrorStatus status = gTransfer->writeBytes(bytes, count);
    return status == Tarn::eOk ? gTransfer->filerStatus() : status;
}

Tarn::ErrorStatus readModelerBytes(void* bytes, std::uint32_t count)
{
    if (!gTransfer)
        return Tarn::eGeneralModelingFailure;
    const Tarn::ErrorStatus status = gTransfer->readBytes(bytes, count);
    return status == Tarn::eOk ? gTransfer->filerStatus() : status;
}

Tarn::ErrorStatus transferSeek(std::int64_t offset, std::int32_t method)
{
    return gTransfer ? gTransfer->seek(offset, method) : Tarn::eGeneralModelingFailure;
}

std::int64_t transferTell()
{
    // No position can be negative, so -1 stands for the missing filer; the signature leaves no
    // room for a status.
    return gTransfer ? gTransfer->tell() : -1;
}

// Formats after that of 2004 (version 23) carry the modeler's own stream form of its bodies.
bool kodbIsVersionAfter2000(std::int32_t format)
{
    return format > KoDb::kZsf2004;
}

std::int32_t formatVersion(KoDbZsfFiler* filer)
{
    // Both values start as the current format, so a filer that sets neither is treated as one of
    // the current format.
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    return version;
}

// The byte form of the text scramble: each printable character other than the space becomes its mirror in the
// printable range.
void scrambleBytes(char* bytes, std::size_t count)
{
    // The mapping is its own inverse, which is why saving and restoring share it: 'A' (65) becomes
    // 33 + 126 - 65 = 94, '^', and '^' becomes 'A' again. Spaces and line ends keep their values.
    // It works byte by byte, so where a chunk ends makes no difference.
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] >= '!' && bytes[i] <= '~')
            bytes[i] = static_cast<char>('!' + '~' - bytes[i]);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips spaces, then gathers digits; -1 means that no digit came first. For " 106 21" the number
// runs 1, 10, 106 and stops at the next space. The bound is tested before a digit is added, so the
// result is at most 9999999 and cannot overflow.
std::int32_t leadingNumber(const char* bytes, std::size_t count)
{
    std::size_t i = 0;
    while (i < count && bytes[i] == ' ')
        ++i;
    std::int32_t number = -1;
    for (; i < count && isDigit(bytes[i]) && number < 1000000; ++i)
        number = (number < 0 ? 0 : number * 10) + (bytes[i] - '0');
    return number;
}

void commasToPoints(char* bytes, std::size_t count)
{
    // A comma counts as a decimal one when digits stand on both sides: "1,5" becomes "1.5", while
    // "1, 5" stays. The loop starts at 1 and ends one short so that both neighbours lie inside the
    // buffer; counts below 3 do nothing.
    for (std::size_t i = 1; i + 1 < count; ++i)
        if (bytes[i] == ',' && isDigit(bytes[i - 1]) && isDigit(bytes[i + 1]))
            bytes[i] = '.';
}

void deleteEntities(Darray& entities)
{
    // Used on failure paths, where the first error is what the caller needs, so the results of the
    // deletions are dropped. Emptying the list afterwards keeps callers from reaching the deleted
    // entities.
    for (std::int32_t i = 0; i < entities.length(); ++i)
        (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(entities[i]));
    entities.init();
}

Tarn::ErrorStatus saveStreamed(KoDbZsfFiler* filer, Darray& entities, KoDbDatabase* database)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        // The inner block ends the transfer before the zero below is written, so the filer is set
        // for the callback just while the modeler runs.
        TransferScope transfer(filer);
        status = kodb::modelerSaveEntitiesToStream(&writeModelerBytes, 0, entities, database);
    }
    // The status of this write is dropped so that the modeler's own failure reaches the caller.
    if (status != Tarn::eOk)
        (void)filer->writeUInt32(0);
    return status;
}

// The modeler writes its text file, which goes into the record in chunks, each scrambled.
Tarn::ErrorStatus saveAsText(KoDbZsfFiler* filer, Darray& entities, KoDbDatabase* database)
{
    const char16_t* path = kodb::ensureModelerTemporaryFile();
    const Tarn::ErrorStatus saved =
        path ? kodb::modelerSaveEntitiesToFile(path, 1, entities, 1, database) : Tarn::eGeneralModelingFailure;
    // The flags and the version already stand in the record by now. A zero length closes it, and
    // collectChunks then reads a record without chunks instead of running into the data that
    // follows.
    if (saved != Tarn::eOk) {
        (void)filer->writeUInt32(0);
        return saved;
    }
    kodb::platform::File file;
    if (file.open(path, kodb::platform::FileAccess::read, kodb::platform::FileShare::read,
                  kodb::platform::FileDisposition::openExisting) != kodb::platform::SystemError::success) {
        (void)filer->writeUInt32(0);
        return Tarn::eGeneralModelingFailure;
    }
    std::array<char, kChunk> buffer{};
    // Counts the bytes copied, because an empty text file holds no body and must not pass as a
    // successful save.
    std::size_t copied = 0;
    bool failed = false;
    for (;;) {
        std::size_t got = 0;
        if (file.read(buffer.data(), buffer.size(), got) != kodb::platform::SystemError::success) {
            failed = true;
            break;
        }
        // A successful read of no bytes is the end of the file.
        if (got == 0)
            break;
        scrambleBytes(buffer.data(), got);
        // The length goes first, as collectChunks expects. With full reads, a file of 10000 bytes
        // gives chunks of 4096, 4096 and 1808 bytes, and the zero after the loop ends them.
        if (filer->writeUInt32(static_cast<std::uint32_t>(got)) != Tarn::eOk ||
            filer->writeBytes(buffer.data(), static_cast<std::uint32_t>(got)) != Tarn::eOk) {
            failed = true;
            break;
        }
        copied += got;
    }
    (void)file.close();
    (void)filer->writeUInt32(0);
    return failed || copied == 0 ? Tarn::eGeneralModelingFailure : Tarn::eOk;
}

// Copies the chunks into the modeler's text file. A length beyond the chunk size is refused before any of its
// bytes is read: writers never exceed it, and the buffer holds no more.
Tarn::ErrorStatus collectChunks(KoDbZsfFiler* filer, std::int16_t version, kodb::platform::File& file)
{
    std::array<char, kChunk> buffer{};
    // Kept outside the loop because the number stands at the start of the text, while the commas
    // to change may come in later chunks.
    std::int32_t textVersion = -1;
    bool first = true;
    for (;;) {
        std::uint32_t length = 0;
        if (const Tarn::ErrorStatus status = filer->readUInt32(&length); status != Tarn::eOk)
            return status;
        // The zero length is the regular end of the record; the filer then stands just behind it.
        if (length == 0)
            return Tarn::eOk;
        if (length > kChunk)
            return Tarn::eGeneralModelingFailure;
        if (const Tarn::ErrorStatus status = filer->readBytes(buffer.data(), length); status != Tarn::eOk)
            return status;
        // The order matters: the number and the commas can be recognised only after the bytes are
        // unscrambled.
        if (version == kScrambledVersion) {
            scrambleBytes(buffer.data(), length);
            if (first)
                textVersion = leadingNumber(buffer.data(), length);
            if (textVersion == kCommaVersion && std::memchr(buffer.data(), ',', length))
                commasToPoints(buffer.data(), length);
        }
        first = false;
        std::size_t written = 0;
        // A short write counts as a failure too; otherwise the modeler would be given a text with
        // a hole in it.
        if (file.write(buffer.data(), length, written) != kodb::platform::SystemError::success || written != length)
            return Tarn::eFileSystemErr;
    }
}

Tarn::ErrorStatus restoreFromText(KoDbZsfFiler* filer, std::int16_t version, Darray& entities)
{
    const char16_t* path = kodb::ensureModelerTemporaryFile();
    kodb::platform::File file;
    // createAlways discards what an earlier transfer left in the file, so a shorter text does not
    // end in the tail of an older one.
    if (!path || file.open(path, kodb::platform::FileAccess::write, kodb::platform::FileShare::none,
                           kodb::platform::FileDisposition::createAlways) != kodb::platform::SystemError::success)
        return Tarn::eGeneralModelingFailure;
    // The file is closed before its status is looked at, since it was opened without sharing and
    // the modeler opens it again by its path.
    const Tarn::ErrorStatus collected = collectChunks(filer, version, file);
    (void)file.close();
    if (collected != Tarn::eOk)
        return collected;
    // The chunks have been read by now, so the filer stands behind the record and the caller can
    // go on. The list stays empty although the answer is eOk.
    if (version == kStreamedVersion)
        return Tarn::eOk; // a text of this version is carried, not restored
    const Tarn::ErrorStatus restored = kodb::modelerRestoreEntitiesFromFile(path, 1, entities);
    // A restore that fails may have filled part of the list; those entities are deleted so that
    // the caller gets none.
    if (restored != Tarn::eOk)
        deleteEntities(entities);
    return restored;
}

} // namespace

std::int32_t modelerSaveVersionOfFormat(std::int32_t formatVersion)
{
    // The tests run from the newest format down and the first that holds decides. The first two
    // exclude their own bound: kZsf2007 itself gets 2080, and kZsf2004 itself gets 40.
    if (formatVersion > KoDb::kZsf2007)
        return kSaveVersion2007;
    if (formatVersion > KoDb::kZsf2004)
        return kSaveVersion2004;
    if (formatVersion >= KoDb::kZsf2000)
        return kSaveVersion2000;
    return kSaveVersionR14;
}

std::int32_t selectModelerSaveVersion(KoDbZsfFiler* filer, bool modelerGeometry)
{
    // Tested first, so that undo wins over both other choices, whatever modelerGeometry says.
    if (filer && filer->isUndoFiler())
        return 0;
    if (!modelerGeometry)
        return kodb::requestedModelerSaveVersion();
    // Without a filer the current drawing format decides.
    return modelerSaveVersionOfFormat(filer ? formatVersion(filer) : KoDb::kZsfCurrent);
}

std::int32_t selectModelerSaveVersion(const KoDbZtxFiler& filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer.zsfVersion(version, maintenance);
    return modelerSaveVersionOfFormat(version);
}

// Writes the empty flag, the form, the version and then the body, in the order in which
// kodbAcisRestoreEntitiesFromZsfFiler reads them. A change to one needs the same change in the
// other.
Tarn::ErrorStatus kodbAcisSaveEntitiesToZsfFiler(std::int32_t flags, KoDbZsfFiler* filer, Darray& entities,
                                                 KoDbDatabase* database)
{
    if (!filer)
        return Tarn::eInvalidInput;
    const std::int16_t version = kodbIsVersionAfter2000(formatVersion(filer)) ? kStreamedVersion : kScrambledVersion;
    // The text form needs both the caller's leave and an older format; for newer formats the flag
    // has no effect.
    const bool asText = (flags & kAllowModelerTextForm) != 0 && version == kScrambledVersion;
    // For other filers the save version that the modeler holds is left as it is, so it has to be
    // set before this call.
    if (filer->isUndoFiler())
        (void)kodb::modelerSetSaveVersion(0);
    // An empty list makes a record of a single flag, and the modeler is not asked to save
    // anything.
    const bool empty = entities.length() == 0;
    (void)filer->writeBoolean(empty ? 1 : 0);
    if (empty)
        return Tarn::eOk;
    (void)filer->writeBoolean(asText ? 1 : 0);
    (void)filer->writeInt16(version);
    return asText ? saveAsText(filer, entities, database) : saveStreamed(filer, entities, database);
}

Tarn::ErrorStatus kodbAcisRestoreEntitiesFromZsfFiler(KoDbZsfFiler* filer, Darray& entities)
{
    if (!filer)
        return Tarn::eInvalidInput;
    // Cleared before the first read, so a failure on the way does not leave the caller with
    // entries from before the call.
    entities.init();
    const std::int32_t format = formatVersion(filer);
    std::int32_t empty = 0;
    if (const Tarn::ErrorStatus status = filer->readBoolean(&empty); status != Tarn::eOk)
        return status;
    if (empty)
        return Tarn::eOk;
    std::int32_t asText = 0;
    std::int16_t version = 0;
    // When a read fails but the filer itself reports eOk, eFilerError stands in, so the failure is
    // not returned as a success.
    if (filer->readBoolean(&asText) != Tarn::eOk || filer->readInt16(&version) != Tarn::eOk)
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : Tarn::eFilerError;
    if (version != kPlainVersion && version != kScrambledVersion && version != kStreamedVersion)
        return Tarn::eGeneralModelingFailure;
    // Older formats do not carry the streamed version, so such a record is refused before its body
    // is touched.
    if (version == kStreamedVersion && !kodbIsVersionAfter2000(format))
        return Tarn::eGeneralModelingFailure;
    if (asText)
        return restoreFromText(filer, version, entities);
    // In older formats the modeler's stream is accepted from an undo filer alone; elsewhere their
    // bodies must come as text.
    if (!kodbIsVersionAfter2000(format) && !filer->isUndoFiler())
        return Tarn::eGeneralModelingFailure;
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        TransferScope transfer(filer);
        // A modeler without the reader that can seek has the plain one.
        status =
            kodb::modelerEntry(501, "modelerRestoreEntitiesFromStream")
                ? kodb::modelerRestoreEntitiesFromStream(&readModelerBytes, &transferSeek, &transferTell, 0, entities)
                : kodb::modelerRestoreEntitiesFromPlainStream(&readModelerBytes, 0, entities);
    }
    // As in the text form, a failed restore hands over no entities, not even those read before the
    // failure.
    if (status != Tarn::eOk)
        deleteEntities(entities);
    return status;
}

Tarn::ErrorStatus kodbAcisSaveEntityListToZsfFiler(KoDbZsfFiler* filer, Darray& entities, KoDbDatabase* database)
{
    return kodbAcisSaveEntitiesToZsfFiler(kAllowModelerTextForm, filer, entities, database);
}

Tarn::ErrorStatus kodbAcisRestoreEntityListFromZsfFiler(KoDbZsfFiler* filer, Darray& entities)
{
    return kodbAcisRestoreEntitiesFromZsfFiler(filer, entities);
}

Tarn::ErrorStatus kodbAcisSaveEntityToZsfFiler2(KoDbZsfFiler* filer, ENTITY* entity, KoDbDatabase* database)
{
    Darray entities;
    // A null entity leaves the list empty, which files the one-flag record;
    // kodbAcisRestoreEntityFromZsfFiler turns that back into null.
    if (entity)
        (void)entities.add(entity);
    return kodbAcisSaveEntitiesToZsfFiler(kAllowModelerTextForm, filer, entities, database);
}

Tarn::ErrorStatus kodbAcisSaveEntityToZsfFiler(KoDbZsfFiler* filer, ENTITY* entity)
{
    return kodbAcisSaveEntityToZsfFiler2(filer, entity, nullptr);
}

// For records that must hold one body at most. On success the caller owns the entity; a null
// entity with eOk means that the record was empty.
Tarn::ErrorStatus kodbAcisRestoreEntityFromZsfFiler(KoDbZsfFiler* filer, ENTITY*& entity)
{
    entity = nullptr;
    Darray entities;
    if (const Tarn::ErrorStatus status = kodbAcisRestoreEntitiesFromZsfFiler(filer, entities); status != Tarn::eOk)
        return status;
    // The surplus has no owner once the list is gone, so the whole list is deleted before the
    // refusal.
    if (entities.length() > 1) {
        deleteEntities(entities);
        return Tarn::eGeneralModelingFailure;
    }
    if (entities.length() == 1)
        entity = static_cast<ENTITY*>(entities[0]);
    return Tarn::eOk;
}

// The lenient counterpart of kodbAcisRestoreEntityFromZsfFiler: a record of several entities is
// accepted, the first goes to the caller and the others are deleted.
Tarn::ErrorStatus kodbAcisRestoreFirstEntityFromZsfFiler(KoDbZsfFiler* filer, ENTITY*& entity)
{
    entity = nullptr;
    Darray entities;
    if (const Tarn::ErrorStatus status = kodbAcisRestoreEntitiesFromZsfFiler(filer, entities); status != Tarn::eOk)
        return status;
    if (entities.length() == 0)
        return Tarn::eOk;
    entity = static_cast<ENTITY*>(entities[0]);
    // Starts at 1 because entity 0 now belongs to the caller.
    for (std::int32_t i = 1; i < entities.length(); ++i)
        (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(entities[i]));
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbAcisSaveEntityToZtxFiler(KoDbZtxFiler* filer, ENTITY* entity, KoDbDatabase* database)
{
    return kodb::ztxOutModelerText(filer, entity, database);
}

Tarn::ErrorStatus kodbAcisRestoreEntityFromZtxFiler(KoDbZtxFiler* filer, ENTITY*& entity)
{
    return kodb::ztxInModelerText(filer, entity);
}
