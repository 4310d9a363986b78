// The drawing history on the roads of the drawing file, and its functions for applications.

#include "formats/history/history_section.h"

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/formats/history/history.h>
#include <kodb/platform/files/file.h>

#include "database/core/database_imp.h"
#include "formats/history/save_history.h"
#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/sections/file_state.h"
#include "foundation/basics/little_endian.h"

#include <cstring>

namespace kodb::history {

namespace {

// Ties the saving and loading of a database to the DrawingHistory owned by its file state, and
// lets applications steer, label, query and dump that history. Two lookups set the behaviour:
// keptHistory yields a history only if one exists and is keeping, so the recording functions do
// nothing otherwise, while historyOf creates one on demand. During a save, records are noted by
// handle and digest, and writeSection turns the history into bytes. readSection takes such bytes
// back, and its twelve leading bytes must match what writeSection puts there.
DrawingHistory* keptHistory(KoDbDatabase& database)
{
    kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(database);
    if (!state || !state->history || !state->history->keeps())
        return nullptr;
    return state->history.get();
}

// Creates the history on first use, so even a query through it leaves one in the file state, which
// owns it. Callers that must not create one go through existingFileStateOf.
DrawingHistory& historyOf(KoDbDatabase& database)
{
    kodb::zsf::DrawingFileState& state = kodb::zsf::fileStateOf(database);
    if (!state.history)
        state.history = std::make_unique<DrawingHistory>();
    return *state.history;
}

// Read and written records share this SHA-1 digest, so equal bytes give equal results on both
// ways.
SHA1Result digestOf(const std::uint8_t* bytes, std::size_t size)
{
    KoSha1 digest;
    digest.update(bytes, size);
    return digest.final();
}

// The parameter is a reference to an array, so only exactly 16 bytes can be passed; the copy gives
// guidFromBytes the array type it takes.
kodb::platform::Guid guidOf(const std::uint8_t (&bytes)[16])
{
    std::array<std::uint8_t, 16> copy{};
    std::memcpy(copy.data(), bytes, 16);
    return kodb::platform::guidFromBytes(copy);
}

} // namespace

// The save is identified by the version GUID text of the header, so the header must already hold
// the value meant for this save.
void beginSave(KoDbDatabase& database)
{
    DrawingHistory* history = keptHistory(database);
    if (!history)
        return;
    const KoDbHeader& header = KoDbImpDatabase::of(&database)->header();
    // A save recorded once already only brings its times up to date.
    (void)history->recordSave(header.value(kodb::HeaderKey::kVersionguid).text);
}

// The modified flag is read from the stub at this moment, so the call must come while the stub
// still carries it. The digest is computed only when a history is kept.
void noteWrittenRecord(KoDbDatabase& database, const KoDbStub& stub, const std::uint8_t* bytes, std::size_t size)
{
    if (DrawingHistory* history = keptHistory(database))
        history->noteWritten(KoDbHandleTable::handleOf(&stub).value(), digestOf(bytes, size),
                             stub.hasFlag(KoDbStub::kModified));
}

void noteReadRecord(KoDbDatabase& database, const KoDbStub& stub, const std::uint8_t* bytes, std::size_t size)
{
    if (DrawingHistory* history = keptHistory(database))
        history->noteRead(KoDbHandleTable::handleOf(&stub).value(), digestOf(bytes, size));
}

void recordObjectsOfSave(KoDbDatabase& database)
{
    DrawingHistory* history = keptHistory(database);
    if (!history)
        return;
    KoDbHandleTable& table = KoDbImpDatabase::of(&database)->handleTable();
    // The predicate answers true for an object that is gone: a handle without a stub counts the
    // same as an erased one.
    history->recordObjects([&table](std::uint64_t handle) {
        const KoDbStub* stub = table.find(KoDbHandle(handle));
        return !stub || stub->isErased();
    });
}

Tarn::ErrorStatus writeSection(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                               std::vector<std::uint8_t>& bytes)
{
    kodb::zsf::KoDbFastZsfFiler out;
    // The three words written next are the leading bytes that readSection skips; the last, 1, is
    // the one it tests at offset 8.
    out.setVersion(version, maintenance);
    (void)out.writeUInt32(0);
    (void)out.writeUInt32(0);
    (void)out.writeUInt32(1);
    kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(database);
    // The history is written even when it is not keeping, and without one a fresh DrawingHistory
    // is written, so the section has a body in either case.
    const Tarn::ErrorStatus status = state && state->history ? state->history->write(out) : DrawingHistory().write(out);
    if (status != Tarn::eOk)
        return status;
    // Reached only on success, so a failed write leaves the caller's bytes as they were.
    bytes = std::move(out.bytes());
    return Tarn::eOk;
}

void readSection(KoDbDatabase& database, const std::vector<std::uint8_t>& bytes)
{
    constexpr std::size_t kLeadingBytes = 12;
    // Fewer than 16 bytes cannot hold the leading words and one more value, so they count as no
    // history. The test also keeps the load at offset 8 within the buffer.
    if (bytes.size() < kLeadingBytes + 4)
        return;
    const std::uint32_t present = kodb::loadLe32(&bytes[8]);
    // Returning here, ahead of historyOf, avoids creating a history for a section that has none.
    if (present == 0)
        return;
    bool fullSave = false;
    // A damaged history is dropped: the drawing itself is whole without it.
    (void)historyOf(database).read(bytes, kLeadingBytes, fullSave);
    // The flag is only ever raised here, so a full save already required stays required.
    if (fullSave)
        KoDbImpDatabase::of(&database)->setFullSaveRequired(true);
}

// Does not ask whether the history keeps, unlike beginSave, so one that is not keeping is told of
// the end as well.
void endSave(KoDbDatabase& database)
{
    if (kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(database); state && state->history)
        state->history->endSave();
}

} // namespace kodb::history

// Does not create a history; a null database and one without a history both give 0.
std::uint32_t kodbiGetSaveHistCtl(const KoDbDatabase* database)
{
    if (!database)
        return 0;
    const kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(*database);
    return state && state->history ? state->history->controlWord() : 0;
}

void kodbiSetSaveHistCtl(KoDbDatabase* database, std::uint32_t word)
{
    if (!database)
        return;
    kodb::history::DrawingHistory& history = kodb::history::historyOf(*database);
    // The exclusive or leaves a 1 in each bit that differs, and the mask picks the keeping bit, so
    // only switching that on or off requires a full save. The test must precede setControlWord,
    // after which the two words would no longer differ.
    if (((history.controlWord() ^ word) & kodb::history::DrawingHistory::kKeepHistory) != 0)
        KoDbImpDatabase::of(database)->setFullSaveRequired(true);
    history.setControlWord(word);
}

void kodbiSetSaveIsLabeled(KoDbDatabase* database, bool labeled)
{
    if (database)
        kodb::history::historyOf(*database).setLabeled(labeled);
}

// The length counts char16_t units with the terminator: "abc" needs 4, and a length of 3 gives
// eBufferTooSmall with the buffer untouched. The copy itself is in bytes, here 4 * 2 = 8.
Tarn::ErrorStatus kodbiGetSaveAppInfo(KoDbDatabase* database, const std::uint8_t (&guid)[16], char16_t* text,
                                      std::uint32_t length)
{
    if (!database || !text || length == 0)
        return Tarn::eInvalidInput;
    const std::u16string found = kodb::history::historyOf(*database).applicationText(kodb::history::guidOf(guid));
    if (found.size() + 1 > length)
        return Tarn::eBufferTooSmall;
    std::memcpy(text, found.c_str(), (found.size() + 1) * sizeof(char16_t));
    return Tarn::eOk;
}

// No length is passed, so the text must end with a zero.
Tarn::ErrorStatus kodbiSetSaveAppInfo(KoDbDatabase* database, const std::uint8_t (&guid)[16], const char16_t* text)
{
    if (!database || !text)
        return Tarn::eInvalidInput;
    kodb::history::historyOf(*database).setApplicationText(kodb::history::guidOf(guid), text);
    return Tarn::eOk;
}

bool kodbResetAppInfo(KoDbDatabase* database)
{
    if (!database)
        return false;
    kodb::history::historyOf(*database).resetApplications();
    return true;
}

Tarn::ErrorStatus kodbiDumpSaveHistory(KoDbDatabase* database, const char16_t* fileName)
{
    if (!database || !fileName)
        return Tarn::eInvalidInput;
    const kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(*database);
    // Checked before the file is opened, so a drawing without a history does not replace an
    // existing file.
    if (!state || !state->history || !state->history->existing())
        return Tarn::eNotApplicable;
    const std::string text = state->history->dump();
    kodb::platform::File file;
    std::size_t written = 0;
    if (file.open(fileName, kodb::platform::FileAccess::write, kodb::platform::FileShare::none,
                  kodb::platform::FileDisposition::createAlways) != kodb::platform::SystemError::success)
        return Tarn::eFileAccessErr;
    // A write that succeeds but takes fewer bytes than given counts as a failure too.
    if (file.write(text.data(), text.size(), written) != kodb::platform::SystemError::success || written != text.size())
        return Tarn::eFileAccessErr;
    // The result of closing is part of the answer, so an error reported only then still reaches
    // the caller.
    return file.close() == kodb::platform::SystemError::success ? Tarn::eOk : Tarn::eFileAccessErr;
}
