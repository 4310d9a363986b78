#include <kodb/attachments/ole/ole_frame.h>
#include <kodb/attachments/ole/ole_util.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/host/host_services.h>

#include "attachments/ole/ole_frame_imp.h"
#include "database/filers/exchange/shared_group_codes.h"

#include <algorithm>

namespace {

// The group codes of OLE frames in the exchange format.
#include "attachments/ole/ole_frame_groups.h"

// The exchange format carries the bytes in chunks of this many.
constexpr std::size_t kChunkBytes = 32;
// Bytes are read in pieces of at most this many, so that a damaged count costs no more than the data there is.
constexpr std::uint32_t kReadPiece = 65536;

// These filers are concerned with object ids. The fields filed here hold none, so the frames stop
// after the base class's part.
bool isIdFiler(KoDb::FilerType type)
{
    return type == KoDb::kIdXlateFiler || type == KoDb::kPurgeFiler || type == KoDb::kIdFiler;
}

// Hands back both halves of the release: the version as the result and the maintenance number
// through the reference.
KoDb::KoDbZsfVersion versionOf(const KoDbZsfFiler* filer, KoDb::MaintenanceReleaseVersion& maintenance)
{
    KoDb::KoDbZsfVersion version{};
    (void)filer->zsfVersion(version, maintenance);
    return version;
}

/// Whether the filer's release keeps the output quality in the older numbering.
bool oldQualityRelease(const KoDbZsfFiler* filer)
{
    KoDb::MaintenanceReleaseVersion maintenance{};
    const KoDb::KoDbZsfVersion version = versionOf(filer, maintenance);
    // Maintenance 20 of kZsf2007 still has the old numbering and 21 has the new one. Filers that
    // are not files never use the old one, so copies and undo keep the values as they are.
    return filer->isFileFiler() && (version < KoDb::kZsf2007 || (version == KoDb::kZsf2007 && maintenance < 21));
}

// Folds the older scale into three steps: 0 stays 0, 1 and 2 become 1, and anything above becomes
// 2.
std::uint8_t qualityRead(std::uint8_t stored)
{
    return stored == 0 ? 0 : stored <= 2 ? 1 : 2;
}

// Picks values that qualityRead() turns back: 0 gives 0, 1 gives 2 and 2 gives 4. Other qualities
// are written as 2 and so come back as 1.
std::uint8_t qualityWritten(std::uint8_t quality)
{
    return quality == 0 ? 0 : quality == 2 ? 4 : 2;
}

/// Reads a count and that many bytes; false when a read fails, the filer then saying why.
bool readByteStream(KoDbZsfFiler* filer, std::vector<std::uint8_t>& bytes)
{
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Tarn::eOk)
        return false;
    bytes.clear();
    while (bytes.size() < count) {
        // A count of 150000 is read as 65536, 65536 and 18928 bytes. The vector grows just ahead
        // of each read, so after a failure it holds a partly filled piece, and the caller has to
        // discard it.
        const auto piece = std::min<std::uint32_t>(kReadPiece, count - static_cast<std::uint32_t>(bytes.size()));
        const std::size_t at = bytes.size();
        bytes.resize(at + piece);
        if (filer->readBytes(bytes.data() + at, piece) != Tarn::eOk)
            return false;
    }
    return true;
}

// Null and an empty vector look the same in the file: a count of 0 with no bytes after it.
void writeByteStream(KoDbZsfFiler* filer, const std::vector<std::uint8_t>* bytes)
{
    const auto count = bytes ? static_cast<std::uint32_t>(bytes->size()) : 0u;
    (void)filer->writeUInt32(count);
    if (count > 0)
        (void)filer->writeBytes(bytes->data(), count);
}

// Without a host there is no working database to compare with, and the answer is false.
bool inWorkingDatabase(const KoDbEntity& frame)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host && frame.database() == host->workingDatabase();
}

// Writes the count, the chunks and an end mark, in that order, because the reader needs the count
// before it can accept a chunk. With no bytes the count of 0 stands alone and no end mark follows.
void writeChunks(KoDbZtxFiler* filer, const std::vector<std::uint8_t>& bytes)
{
    (void)filer->writeUInt32(kByteCount, static_cast<std::uint32_t>(bytes.size()));
    if (bytes.empty())
        return;
    for (std::size_t at = 0; at < bytes.size(); at += kChunkBytes) {
        // The last chunk takes what is left: 70 bytes go out as 32, 32 and 6.
        const std::size_t length = std::min(kChunkBytes, bytes.size() - at);
        // The chunk points into the vector instead of holding a copy, and the cast is there
        // because the structure has no const form.
        kds_binary chunk{static_cast<std::int16_t>(length),
                         reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes.data() + at))};
        (void)filer->writeBChunk(kChunk, chunk);
    }
    (void)filer->writeString(kEndOfData, u"OLE");
}

/// The bytes that an exchange record announces and carries in chunks. Chunks that would run past the announced
/// count are dropped; a count that the chunks do not fill is an error of the data.
class ChunkCollector
{
public:
    // Starts afresh, so a second count discards what was gathered under the first. No memory is
    // set aside by the count; the bytes grow with the chunks that arrive.
    void announce(std::uint32_t count)
    {
        mCount = count;
        mOffset = 0;
        mBytes.clear();
        mAnnounced = true;
    }
    void add(const kds_binary& chunk)
    {
        // A negative length is taken as 0, which keeps it from turning into a huge unsigned value.
        const std::size_t length = chunk.clen > 0 ? static_cast<std::size_t>(chunk.clen) : 0;
        if (mOffset + length <= mCount && chunk.buf) {
            mBytes.resize(mOffset + length);
            std::copy_n(reinterpret_cast<const std::uint8_t*>(chunk.buf), length, mBytes.begin() + mOffset);
        }
        // The offset moves on even past a dropped chunk, so a shorter one after it cannot slip
        // into its place. With 40 bytes announced and two chunks of 32, the second would end at 64
        // and is dropped; 32 bytes remain and complete() is false.
        mOffset += length;
    }
    bool announced() const { return mAnnounced; }
    // Also true before any count has come, when 0 bytes stand against 0. That is why the second
    // kind of frame asks announced() first.
    bool complete() const { return mBytes.size() == mCount; }
    // Moves the bytes out, so it is called once, after complete() has been checked.
    std::vector<std::uint8_t> take() { return std::move(mBytes); }

private:
    std::vector<std::uint8_t> mBytes;
    std::size_t mCount = 0;
    std::size_t mOffset = 0;
    bool mAnnounced = false;
};

/// Gives an item made from bytes to the second kind of frame; without a host that can read them, the frame keeps
/// the bytes as they are and shows nothing of them.
void takeItemBytes(KoDbOle2Frame& frame, KoDbImpOle2Frame& imp, std::vector<std::uint8_t> bytes)
{
    KoDbOleClientItem* item = nullptr;
    // Outside the working database the item gets no id, and the utility module is given 0 in its
    // place.
    const KoDbObjectId id = inWorkingDatabase(frame) ? frame.objectId() : KoDbObjectId::kNull;
    const auto version = static_cast<std::int32_t>(imp.version);
    std::uint8_t fromHost = 1;
    if (KoDbOleItemHost* host = kodbOleItemHost()) {
        item = host->readItem(id, bytes, version);
    } else if (kodb::itemsComeFromUtility()) {
        // The host gives an empty item of its own, which the utility module fills from the bytes.
        COleClientItem* empty = nullptr;
        KoDbHostApplicationServices* services = kodbHostApplicationServices();
        if (services && services->getNewOleClientItem(empty) == Tarn::eOk && empty) {
            // Refers to the caller's bytes without copying them, so they must not be moved away
            // before the read is over. They are still intact for keepBytes() below if no item
            // results.
            const KoDbOleBytes given{bytes.data(), static_cast<std::int32_t>(bytes.size())};
            item = OleUtil::instance().oleItemRead(empty, id.isNull() ? 0 : id.handle().value(), &given, given.count,
                                                   version);
            fromHost = 0;
        }
    }
    if (item) {
        // The item is told that loading is over before bindItem() asks it for its rectangles.
        item->loadingFinished();
        imp.bindItem(std::unique_ptr<KoDbOleClientItem>(item));
        // Has to match the route taken above, as itemBytes() later uses it to decide who writes
        // the item.
        imp.itemFromHost = fromHost;
        frame.setOleFlag();
        if (!inWorkingDatabase(frame))
            imp.unavailable = 1;
        return;
    }
    // An unbound frame is not drawn, but the bytes go into a record that the writers use when
    // there is no item, so the content survives being saved again.
    imp.itemBound = 0;
    imp.keepBytes(std::move(bytes));
}

} // namespace

// ---- the first kind

Tarn::ErrorStatus KoDbOleFrame::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (!filer)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = KoDbFrame::zsfOutFields(filer);
    if (status != Tarn::eOk || isIdFiler(filer->filerType()))
        return filer->filerStatus();
    const KoDbImpOleFrame* imp = KoDbImpOleFrame::of(this);
    (void)filer->writeUInt32(imp->version);
    // A frame without a record writes a count of 0, which its reader expects.
    writeByteStream(filer, imp->oleData ? &imp->oleData->bytes() : nullptr);
    // A file does not hold this mark. The reader sets it there by comparing databases, so both
    // sides must keep the same condition.
    if (!filer->isFileFiler())
        (void)filer->writeUInt32(imp->unavailable);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbOleFrame::zsfInFields(KoDbZsfFiler* filer)
{
    if (!filer)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbFrame::zsfInFields(filer);
    if (status != Tarn::eOk || isIdFiler(filer->filerType()))
        return filer->filerStatus();
    KoDbImpOleFrame* imp = KoDbImpOleFrame::of(this);
    (void)filer->readUInt32(&imp->version);
    std::vector<std::uint8_t> bytes;
    // On a failed read the record bound before stays in place.
    if (!readByteStream(filer, bytes))
        return filer->filerStatus();
    // An empty stream also drops the old record, which would otherwise remain from the frame's
    // earlier state.
    if (bytes.empty())
        imp->bindRecord(nullptr);
    else
        imp->keepBytes(std::move(bytes));
    if (!filer->isFileFiler())
        (void)filer->readUInt32(&imp->unavailable);
    else if (!inWorkingDatabase(*this))
        imp->unavailable = 1;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbOleFrame::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (!filer)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = KoDbFrame::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpOleFrame* imp = KoDbImpOleFrame::of(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbOleFrame");
    (void)filer->writeInt16(kVersion, static_cast<std::int16_t>(imp->version));
    // A filer that modifies an existing object gets the version alone, without the content.
    if (!filer->isModifyingExistingObject() && imp->oleData)
        writeChunks(filer, imp->oleData->bytes());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbOleFrame::ztxInFields(KoDbZtxFiler* filer)
{
    if (!filer)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbFrame::ztxInFields(filer);
    // Without this subclass's marker the groups belong to something else, so none are read.
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbOleFrame"))
        return filer->filerStatus();
    KoDbImpOleFrame* imp = KoDbImpOleFrame::of(this);
    ChunkCollector chunks;
    // Groups are taken as they come and unknown codes are passed over. The order matters for the
    // data alone: count, chunks, end mark.
    while (!filer->atEndOfObject()) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        switch (item.restype) {
        case kVersion: imp->version = static_cast<std::uint32_t>(item.resval.rint); break;
        case kByteCount: chunks.announce(static_cast<std::uint32_t>(item.resval.rlong)); break;
        case kChunk: chunks.add(item.resval.rbinary); break;
        case kEndOfData:
            // Too few bytes is an error of the whole object, and nothing has been kept from it at
            // this point.
            if (!chunks.complete()) {
                filer->setError(u"The OLE data do not fill their byte count");
                return filer->filerStatus();
            }
            imp->keepBytes(chunks.take());
            imp->itemBound = 0;
            break;
        default: break;
        }
    }
    imp->readFromExchange = 1;
    return filer->filerStatus();
}

// ---- the second kind

KoDbObject* KoDbOle2Frame::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId&, bool&)
{
    const std::uint8_t quality = KoDbImpOle2Frame::of(this)->outputQuality;
    // Releases before kZsf2000 have no quality field in their stream, so the value travels beside
    // it in the older numbering: quality 2 goes out as 4. A quality of 1 adds nothing.
    if (version < KoDb::kZsf2000 && quality != 1)
        kodb::addOldOutputQuality(*this, qualityWritten(quality));
    return nullptr;
}

Tarn::ErrorStatus KoDbOle2Frame::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (!filer || filer->filerType() == KoDb::kPageFiler)
        return Tarn::eInvalidInput;
    // Calls KoDbFrame directly and passes over KoDbOleFrame, whose version and bytes would come on
    // top of those written here. The other three filing methods of this class do the same.
    const Tarn::ErrorStatus status = KoDbFrame::zsfOutFields(filer);
    if (status != Tarn::eOk || isIdFiler(filer->filerType()))
        return filer->filerStatus();
    const KoDbImpOle2Frame* imp = KoDbImpOle2Frame::of(this);
    (void)filer->writeUInt32(imp->version);
    KoDb::MaintenanceReleaseVersion maintenance{};
    const KoDb::KoDbZsfVersion version = versionOf(filer, maintenance);
    // The mark is dropped once the frame has an item that is up to date, even if the frame itself
    // still carries it.
    if (version >= KoDb::kZsf2000)
        (void)filer->writeUInt32(imp->unavailable && (!imp->clientItem || !imp->clientItem->isUpToDate()) ? 1u : 0u);
    // Every filer carries the bytes: those of the item, or those kept when no item could be made of them.
    std::vector<std::uint8_t> itemBytes;
    if (imp->clientItem)
        itemBytes = imp->itemBytes(
            imp->clientItem->recordedObjectId().isNull() ? 0 : imp->clientItem->recordedObjectId().handle().value());
    // A live item takes precedence over a kept record; with neither, a count of 0 is written.
    writeByteStream(filer, imp->clientItem ? &itemBytes : imp->oleData ? &imp->oleData->bytes() : nullptr);
    if (version >= KoDb::kZsf2000)
        (void)filer->writeUInt8(oldQualityRelease(filer) ? qualityWritten(imp->outputQuality) : imp->outputQuality);
    // Files end here. What follows restores a copy in memory and has to match the last part of
    // zsfInFields() value for value.
    if (filer->filerType() != KoDb::kCopyFiler && filer->filerType() != KoDb::kUndoFiler)
        return filer->filerStatus();
    (void)filer->writeUInt8(imp->outputQuality);
    (void)filer->writeBoolean(imp->autoOutputQuality);
    (void)filer->writeDouble(imp->rotation);
    (void)filer->writeBoolean(imp->lockAspect);
    (void)filer->writeDouble(imp->originalWidth);
    (void)filer->writeDouble(imp->originalHeight);
    // Seven directions in a fixed order. All have the same type, so an exchange of two would go
    // unnoticed by the compiler and by the filer.
    for (const KoGeVector3d* direction :
         {&imp->ucsXDirection, &imp->ucsYDirection, &imp->ucsNormal, &imp->widthDirection, &imp->heightDirection,
          &imp->scaledWidthDirection, &imp->scaledHeightDirection})
        (void)filer->writeVector3d(*direction);
    (void)filer->writePoint3d(imp->location);
    (void)filer->writeBool(imp->rotated != 0);
    (void)filer->writeString(imp->selectedFontName);
    (void)filer->writeInt32(imp->selectedFontPointSize);
    (void)filer->writeDouble(imp->selectedTextSize);
    (void)filer->writeString(imp->originalSelectedFontName);
    (void)filer->writeInt32(imp->originalSelectedFontPointSize);
    (void)filer->writeDouble(imp->originalSelectedTextSize);
    // Taken from the item where there is one, so the copy gets the present corners and not an
    // older stored position.
    const CRectangle3d r = imp->workingRectangle();
    for (const KoGePoint3d* corner : {&r.upLeft, &r.upRight, &r.lowLeft, &r.lowRight})
        (void)filer->writePoint3d(*corner);
    // A copy keeps what it takes to make its own item again.
    char16_t userType[129] = {};
    getUserType(userType, 129);
    (void)filer->writeString(userType);
    (void)filer->writeInt32(getType());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbOle2Frame::zsfInFields(KoDbZsfFiler* filer)
{
    if (!filer || filer->filerType() == KoDb::kPageFiler)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbFrame::zsfInFields(filer);
    if (status != Tarn::eOk || isIdFiler(filer->filerType()))
        return filer->filerStatus();
    KoDbImpOle2Frame* imp = KoDbImpOle2Frame::of(this);
    (void)filer->readUInt32(&imp->version);
    KoDb::MaintenanceReleaseVersion maintenance{};
    const KoDb::KoDbZsfVersion version = versionOf(filer, maintenance);
    if (version >= KoDb::kZsf2000) {
        std::uint32_t flags = 0;
        (void)filer->readUInt32(&flags);
        // Just the lowest bit carries the mark; the others are ignored.
        imp->unavailable = flags & 1u;
    }
    std::vector<std::uint8_t> bytes;
    if (!readByteStream(filer, bytes))
        return filer->filerStatus();
    const bool copy = filer->filerType() == KoDb::kCopyFiler || filer->filerType() == KoDb::kUndoFiler;
    // The frame is reset once the bytes have arrived whole. This must come before takeItemBytes(),
    // which may set itemBound back to 0 or bind a new record.
    imp->clientItem.reset();
    imp->itemFromHost = 1;
    imp->bindRecord(nullptr);
    imp->itemBound = 1;
    // For a copy the bytes are held back, because the type and rectangle that its item needs come
    // at the end of the stream.
    if (!bytes.empty() && !copy)
        takeItemBytes(*this, *imp, std::move(bytes));
    if (version >= KoDb::kZsf2000) {
        // The preset of 1 stands in if the read gives nothing.
        std::uint8_t quality = 1;
        (void)filer->readUInt8(&quality);
        imp->outputQuality = oldQualityRelease(filer) ? qualityRead(quality) : quality;
    } else if (filer->isFileFiler()) {
        std::uint8_t quality = 1;
        if (kodb::takeOldOutputQuality(*this, quality))
            imp->outputQuality = qualityRead(quality);
    }
    if (!copy)
        return filer->filerStatus();
    // Read through a local because the stored field is filled by assignment, as with the rotated
    // mark further down.
    std::int32_t flag = 0;
    (void)filer->readUInt8(&imp->outputQuality);
    (void)filer->readBoolean(&flag);
    imp->autoOutputQuality = flag;
    (void)filer->readDouble(&imp->rotation);
    (void)filer->readBoolean(&imp->lockAspect);
    (void)filer->readDouble(&imp->originalWidth);
    (void)filer->readDouble(&imp->originalHeight);
    for (KoGeVector3d* direction : {&imp->ucsXDirection, &imp->ucsYDirection, &imp->ucsNormal, &imp->widthDirection,
                                    &imp->heightDirection, &imp->scaledWidthDirection, &imp->scaledHeightDirection})
        (void)filer->readVector3d(direction);
    (void)filer->readPoint3d(&imp->location);
    bool rotated = false;
    (void)filer->readBool(&rotated);
    imp->rotated = rotated ? 1 : 0;
    (void)filer->readString(imp->selectedFontName);
    (void)filer->readInt32(&imp->selectedFontPointSize);
    (void)filer->readDouble(&imp->selectedTextSize);
    (void)filer->readString(imp->originalSelectedFontName);
    (void)filer->readInt32(&imp->originalSelectedFontPointSize);
    (void)filer->readDouble(&imp->originalSelectedTextSize);
    CRectangle3d r{};
    // The same corner order as in the writer: upper left, upper right, lower left, lower right.
    for (KoGePoint3d* corner : {&r.upLeft, &r.upRight, &r.lowLeft, &r.lowRight})
        (void)filer->readPoint3d(corner);
    KoString userType;
    std::int32_t itemType = 0;
    (void)filer->readString(userType);
    (void)filer->readInt32(&itemType);
    // Checked before an item is made, so a stream that broke off does not produce one from
    // incomplete values.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    imp->storedPosition = r;
    if (!bytes.empty() || itemType != 0) {
        auto item =
            std::make_unique<KoDbOleStandInItem>(std::move(bytes), std::u16string(userType.kwszPtr()), itemType);
        item->setRectangle(r);
        item->setRecordedObjectId(objectId());
        // Stored directly because bindItem() would recompute the location and directions and
        // replace those just read. The reset above has already set itemBound.
        imp->clientItem = std::move(item);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbOle2Frame::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (!filer)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = KoDbFrame::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpOle2Frame* imp = KoDbImpOle2Frame::of(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbOle2Frame");
    (void)filer->writeInt16(kVersion, static_cast<std::int16_t>(imp->version));
    // An unavailable frame writes the end mark without a count, and the reader passes over such a
    // mark.
    if (imp->unavailable) {
        (void)filer->writeString(kEndOfData, u"OLE");
        return filer->filerStatus();
    }
    // These groups describe the item for other readers of the format; ztxInFields() below does not
    // take them up and relies on the item made from the bytes.
    if (imp->clientItem) {
        char16_t userType[129] = {};
        getUserType(userType, 129);
        const CRectangle3d r = imp->workingRectangle();
        (void)filer->writeString(kUserType, userType);
        (void)filer->writePoint3d(kUpperLeft, r.upLeft);
        (void)filer->writePoint3d(kLowerRight, r.lowRight);
        (void)filer->writeInt16(kItemType, static_cast<std::int16_t>(getType()));
        (void)filer->writeInt16(kItemState, imp->clientItem->exchangeQuery(1));
    }
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    if (version >= KoDb::kZsf2000)
        (void)filer->writeInt16(kOutputQuality, imp->outputQuality);
    if (filer->isModifyingExistingObject())
        return filer->filerStatus();
    // The utility module is given the frame's own handle here, whereas zsfOutFields() passes the
    // id recorded in the item.
    if (imp->clientItem)
        writeChunks(filer, imp->itemBytes(objectId().isNull() ? 0 : objectId().handle().value()));
    else if (imp->oleData)
        writeChunks(filer, imp->oleData->bytes());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbOle2Frame::ztxInFields(KoDbZtxFiler* filer)
{
    if (!filer)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbFrame::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbOle2Frame"))
        return filer->filerStatus();
    KoDbImpOle2Frame* imp = KoDbImpOle2Frame::of(this);
    ChunkCollector chunks;
    while (!filer->atEndOfObject()) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        switch (item.restype) {
        case kVersion: imp->version = static_cast<std::uint32_t>(item.resval.rint); break;
        // Taken as it stands, since the exchange format writes the quality without the older
        // numbering.
        case kOutputQuality: imp->outputQuality = static_cast<std::uint8_t>(item.resval.rint); break;
        case kByteCount: chunks.announce(static_cast<std::uint32_t>(item.resval.rlong)); break;
        case kChunk: chunks.add(item.resval.rbinary); break;
        case kEndOfData:
            // An end mark with no count before it comes from a frame without data, so no item is
            // made and no error raised.
            if (!chunks.announced())
                break;
            if (!chunks.complete()) {
                filer->setError(u"The OLE data do not fill their byte count");
                return filer->filerStatus();
            }
            // Set before the call below, which passes the version on to whoever reads the bytes.
            imp->version = 2;
            takeItemBytes(*this, *imp, chunks.take());
            break;
        default: break;
        }
    }
    // Tells the next subClose() to record the frame's id in its item, which is done for a drawing
    // that is being worked on.
    imp->readFromExchange = 1;
    // Runs once all groups are in, and changes nothing when no item was made.
    imp->recomputeDirections();
    return filer->filerStatus();
}
