/*
 * Stores a macro project as one opaque block of bytes, mData, and files it in binary and in text
 * form. The binary form writes the size first and then the bytes, either in this record or in a
 * separate stream; reader and writer must make that choice alike, so both ask keptInStream. The
 * text form writes the size and then a run of chunks. Both readers collect into a local buffer and
 * move it into mData after the reading loop, and then may ask for the macro module to be loaded.
 */
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/vba_project.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/shared_group_codes.h"

#include <algorithm>
#include <cstring>

KORX_CONS_DEFINE_MEMBERS(KoDbVbaProject, KoDbObject, .drawingVersion = KoDb::kZsfR12, .maintenanceVersion = 0,
                         .proxyFlags = 0, .ztxName = u"VBA_PROJECT", .appName = u"tarn")

namespace {

// The groups of the "KoDbVbaProject" subclass: the project's size in bytes, then its chunks.
enum Group : std::int16_t {
    kGroupSize = 90,
    kGroupChunk = 310,
};

// The most bytes that one chunk group carries: a project of 300 bytes goes out as chunks of 127,
// 127 and 46.
constexpr std::uint32_t kChunk = 127;

} // namespace

namespace DbVba {

void tryToLoadApp()
{
    // Thread rule: the module loader's, which runs on one thread at a time.
    static const std::uint8_t* control = nullptr;
    static bool looked = false;
    // The host is asked once, and the pointer it gave is kept for later calls. The byte behind it
    // is read again on each call, so a host that changes it in place is followed.
    if (!looked) {
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            control = static_cast<const std::uint8_t*>(host->tarnInternalGetvar(u"krxalctl"));
        looked = true;
    }
    if (control && (*control & 1) != 0)
        if (KoRxDynamicLinker* linker = korxDynamicLinker())
            (void)linker->loadApp(u"TarnVba", 1, false, true);
}

} // namespace DbVba

namespace {

// The paged drawing files keep the project's bytes in a stream of their own; every other filer carries them in
// the record.
bool keptInStream(KoDbZsfFiler* filer, const KoDbDatabase* database)
{
    // Copies, undo records and an object outside a database answer false here, and so does a filer
    // that cannot tell its version. In those cases the bytes travel in the record itself.
    if (!database || filer->filerType() != KoDb::kFileFiler)
        return false;
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        return false;
    return static_cast<std::int32_t>(version) > KoDb::kZsf2004;
}

} // namespace

KoDbVbaProject::KoDbVbaProject() = default;

KoDbVbaProject::~KoDbVbaProject() = default;

Tarn::ErrorStatus KoDbVbaProject::setData(const std::uint8_t* bytes, std::uint32_t size)
{
    assertWriteEnabled();
    // A null pointer is accepted together with size 0, which empties the project; with a size
    // above 0 it is refused before mData is touched.
    if (size > 0 && !bytes)
        return Tarn::eInvalidInput;
    mData.assign(bytes, bytes + size);
    return Tarn::eOk;
}

// The size is written in the record even when the bytes go to the stream, because zsfInFields
// needs it to fetch them. An empty project ends after its size, and the reader likewise asks for
// no stream when the size is 0.
Tarn::ErrorStatus KoDbVbaProject::zsfOutFields(KoDbZsfFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeInt32(static_cast<std::int32_t>(mData.size()));
    if (mData.empty())
        return filer->filerStatus();
    if (keptInStream(filer, database())) {
        // The stream is written outside the filer, so its failure is handed to the filer by hand;
        // otherwise the save would not learn of it.
        if (const Tarn::ErrorStatus kept =
                kodb::fileOutVbaBlob(*database(), mData.data(), static_cast<std::uint32_t>(mData.size()));
            kept != Tarn::eOk)
            filer->setFilerStatus(kept);
        return filer->filerStatus();
    }
    // A file of an older layout keeps the bytes in this record; the file notes where.
    if (auto* memory = KoDbMemoryZsfFiler::cast(filer); memory && filer->filerType() == KoDb::kFileFiler && database())
        kodb::noteMacroProjectOffset(*database(), static_cast<std::int64_t>(memory->data().bitPosition()));
    (void)filer->writeBytes(mData.data(), static_cast<std::uint32_t>(mData.size()));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbVbaProject::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    std::int32_t size = 0;
    if ((status = filer->readInt32(&size)) != Tarn::eOk)
        return status;
    // The size comes from the file: a negative one, or one beyond the bytes that follow, fails the read.
    if (size < 0) {
        filer->setFilerStatus(Tarn::eInvalidInput);
        return Tarn::eInvalidInput;
    }
    // Filled apart from mData, so a read that fails part way leaves the project the object had
    // before.
    std::vector<std::uint8_t> bytes;
    if (size > 0 && keptInStream(filer, database())) {
        if (const Tarn::ErrorStatus kept = kodb::fileInVbaBlob(*database(), bytes, static_cast<std::uint32_t>(size));
            kept != Tarn::eOk) {
            filer->setFilerStatus(kept);
            return kept;
        }
        mData = std::move(bytes);
        DbVba::tryToLoadApp();
        return filer->filerStatus();
    }
    // Reading in pieces ties the allocation to bytes that are really there: a size of 150000 is
    // read as 65536, 65536 and 18928, and a false size fails at the first piece that cannot be
    // read.
    constexpr std::uint32_t kPiece = 64 * 1024;
    std::uint32_t left = static_cast<std::uint32_t>(size);
    while (left > 0) {
        const std::uint32_t piece = std::min(left, kPiece);
        const std::size_t at = bytes.size();
        bytes.resize(at + piece);
        if ((status = filer->readBytes(bytes.data() + at, piece)) != Tarn::eOk)
            return status;
        left -= piece;
    }
    mData = std::move(bytes);
    // Copying or undoing a project passes through here with another filer type and does not load
    // the module.
    if (filer->filerType() == KoDb::kFileFiler)
        DbVba::tryToLoadApp();
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbVbaProject::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbVbaProject");
    (void)filer->writeInt32(kGroupSize, static_cast<std::int32_t>(mData.size()));
    for (std::size_t at = 0; at < mData.size(); at += kChunk) {
        const std::size_t length = std::min<std::size_t>(kChunk, mData.size() - at);
        // The chunk points straight into mData without a copy. The cast drops const because the
        // structure holds a plain char pointer.
        kds_binary chunk{static_cast<std::int16_t>(length),
                         reinterpret_cast<char*>(const_cast<std::uint8_t*>(mData.data() + at))};
        (void)filer->writeBChunk(kGroupChunk, chunk);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbVbaProject::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbVbaProject"))
        return Tarn::eBadZtxSequence;
    resbuf item{};
    // Minus one stands for "not found yet". Groups ahead of the size are skipped, and a negative
    // size in the file counts as not found, so the search goes on until the data end.
    std::int32_t size = -1;
    while (size < 0 && filer->readResBuf(&item) == Tarn::eOk) {
        if (item.restype == kGroupSize)
            size = item.resval.rlong;
    }
    if (size < 0) {
        filer->setError(Tarn::eInvalidInput, u"The size of a macro project is missing or negative");
        return filer->filerStatus();
    }
    // The block grows with the chunks actually read, never past the size given.
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < static_cast<std::size_t>(size) && filer->readResBuf(&item) == Tarn::eOk) {
        // The first group of another kind ends the chunks and is pushed back, so that whatever
        // reads next receives it.
        if (item.restype != kGroupChunk) {
            (void)filer->pushBackItem();
            break;
        }
        const std::size_t room = static_cast<std::size_t>(size) - bytes.size();
        // The room left caps each chunk: with a size of 200, two chunks of 127 bytes add 127 and
        // then 73. A negative chunk length counts as 0.
        const std::size_t length =
            std::min<std::size_t>(room, item.resval.rbinary.clen > 0 ? item.resval.rbinary.clen : 0);
        const auto* from = reinterpret_cast<const std::uint8_t*>(item.resval.rbinary.buf);
        if (from)
            bytes.insert(bytes.end(), from, from + length);
    }
    bytes.resize(static_cast<std::size_t>(size), 0);
    mData = std::move(bytes);
    DbVba::tryToLoadApp();
    return filer->filerStatus();
}
