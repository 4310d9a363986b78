// The paged container layout of 2004 and later: the 128-byte file header in the caller's area of the container,
// and one named stream per section.

#include "formats/zsf/containers/drawing_file.h"
#include "foundation/basics/little_endian.h"
#include "foundation/strings/ascii_case.h"

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/storage/container/paged_container.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace kodb::zsf {

namespace {

constexpr std::int64_t kFileHeaderBytes = 128;
constexpr std::uint8_t kIncompleteMark = 0xCC;
// The header class byte of a released format.
constexpr std::uint8_t kReleasedHeaderClass = 3;
constexpr std::uint64_t kUnknownStreamLimit = 1740000000;
constexpr std::u16string_view kSecurityStream = u"KoDb:Security";
constexpr std::u16string_view kSignatureStream = u"KoDb:Signature";

Tarn::ErrorStatus statusOf(ZsfStatus error)
{
    return kodb::platform::succeeded(error) ? Tarn::eOk : mapSystemError(error);
}

bool equalIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return kodb::equalsAsciiNoCase(a, b);
}

class PagedFile final : public ZsfFileInt
{
public:
    ~PagedFile() override
    {
        // A close that failed half-way is tried again here; what it throws stays in the destructor.
        try {
            (void)closeFile();
        } catch (...) {
        }
    }

    std::int32_t layoutKind() const override { return 3; }
    /// The container's last failure, else the last one that this interface's own calls met.
    kodb::platform::SystemError lastError() const override
    {
        const kodb::platform::SystemError own = mContainer ? mContainer->lastError() : mLastError;
        return own != kodb::platform::SystemError::success ? own : mLastError;
    }

    /// The status of a container or file operation, its failure kept as the file's last error.
    Tarn::ErrorStatus noted(ZsfStatus error)
    {
        if (!kodb::platform::succeeded(error))
            mLastError = error;
        return statusOf(error);
    }

    Tarn::ErrorStatus openExisting(const std::uint8_t* header) override
    {
        mRecoveryMark = header[0x15] == kIncompleteMark;
        mSecurityFlags = kodb::loadLe32(header + 0x18);
        mSignatureWord = kodb::loadLe32(header + 0x1C);
        if (Tarn::ErrorStatus status = makeContainer(); status != Tarn::eOk)
            return status;
        std::uint32_t access = kZsfRead;
        if (mForWrite)
            access |= kZsfWrite;
        if (Tarn::ErrorStatus status = noted(mContainer->openOnHandle(&mFile, access)); status != Tarn::eOk) {
            dropContainer();
            // A container that cannot be read is a damaged file, which the caller may let us repair into a copy.
            if (!mRepair || mForWrite || newerGeneration() || repairIntoCopy() != Tarn::eOk)
                return status == Tarn::eFilerError ? Tarn::eBadZsfHeader : status;
        }
        int count = 0;
        const SectionDescription* table = sectionTable(count);
        for (int i = 0; i < count; ++i) {
            ZsfContainerStream* stream = nullptr;
            if (kodb::platform::succeeded(mContainer->findStream(table[i].name, 0, &stream)) && stream)
                continue;
            // Of a repaired copy only the objects are needed: recovery finds the rest again.
            if (mOpenedRepairedCopy ? table[i].number == Section::objects : table[i].required) {
                dropContainer();
                dropRepairedCopy();
                return Tarn::eFileMissingSections;
            }
        }
        return Tarn::eOk;
    }

    Tarn::ErrorStatus create() override
    {
        if (Tarn::ErrorStatus status = makeContainer(); status != Tarn::eOk)
            return status;
        if (Tarn::ErrorStatus status = noted(mContainer->openOnHandle(&mFile, kZsfRead | kZsfWrite));
            status != Tarn::eOk)
            return status;
        int count = 0;
        const SectionDescription* table = sectionTable(count);
        for (int i = 0; i < count; ++i) {
            if (!table[i].required)
                continue;
            ZsfContainerStream* stream = nullptr;
            if (Tarn::ErrorStatus status = openForWriting(table[i], stream); status != Tarn::eOk)
                return status;
        }
        return Tarn::eOk;
    }

    bool hasSection(Section section) override
    {
        const SectionDescription* description = describeSection(section);
        if (!description || !mContainer)
            return false;
        ZsfContainerStream* stream = nullptr;
        return kodb::platform::succeeded(mContainer->findStream(description->name, 0, &stream)) && stream;
    }

    Tarn::ErrorStatus readSection(Section section, std::vector<std::uint8_t>& bytes) override
    {
        bytes.clear();
        ZsfContainerStream* stream = nullptr;
        if (Tarn::ErrorStatus status = find(section, stream); status != Tarn::eOk)
            return status;
        return readWhole(*stream, bytes);
    }

    Tarn::ErrorStatus writeSection(Section section, const std::vector<std::uint8_t>& bytes) override
    {
        if (Tarn::ErrorStatus status = beforeChange(); status != Tarn::eOk)
            return status;
        const SectionDescription* description = describeSection(section);
        if (!description || !mContainer)
            return Tarn::eInvalidInput;
        ZsfContainerStream* stream = nullptr;
        if (Tarn::ErrorStatus status = openForWriting(*description, stream); status != Tarn::eOk)
            return status;
        if (Tarn::ErrorStatus status = writeAll(*stream, bytes.data(), bytes.size()); status != Tarn::eOk)
            return status;
        if (Tarn::ErrorStatus status = noted(stream->flush(false)); status != Tarn::eOk)
            return status;
        recordPosition(section, *stream);
        return Tarn::eOk;
    }

    Tarn::ErrorStatus readObjectBytes(std::uint64_t position, void* buffer, std::uint32_t count) override
    {
        if (const std::uint8_t* held = heldObjectBytes(position, count)) {
            std::memcpy(buffer, held, count);
            return Tarn::eOk;
        }
        if (Tarn::ErrorStatus status = flushPendingObjects(); status != Tarn::eOk)
            return status;
        if (!mObjects) {
            if (Tarn::ErrorStatus status = find(Section::objects, mObjects); status != Tarn::eOk)
                return status == Tarn::eInvalidInput ? Tarn::eNoInputFiler : status;
        }
        std::uint64_t size = 0;
        if (!kodb::platform::succeeded(mObjects->getSize(&size)) || position > size || count > size - position)
            return Tarn::eEndOfFile;
        if (const std::uint8_t* filled = fillWindow(position, count, size)) {
            std::memcpy(buffer, filled, count);
            return Tarn::eOk;
        }
        // The section's pages come from the file as they are needed: a read that fails there leaves the record
        // sound for a later read.
        if (!kodb::platform::succeeded(mObjects->seek(static_cast<std::int64_t>(position), 0))) {
            mObjectReadFailed = true;
            return Tarn::eFilerError;
        }
        std::uint32_t length = count;
        const ZsfStatus error = mObjects->read(buffer, length);
        if (length == count)
            return Tarn::eOk;
        if (kodb::platform::succeeded(error))
            return Tarn::eEndOfFile;
        mObjectReadFailed = true;
        return noted(error);
    }

    bool takeObjectReadFailure() override { return std::exchange(mObjectReadFailed, false); }

    const std::uint8_t* objectBytesAt(std::uint64_t position, std::uint32_t count) override
    {
        std::uint32_t held = 0;
        return heldObjectBytesAt(position, count, held);
    }

    const std::uint8_t* heldObjectBytesAt(std::uint64_t position, std::uint32_t count, std::uint32_t& held) override
    {
        held = 0;
        if (const std::uint8_t* bytes = heldObjectBytes(position, count, &held))
            return bytes;
        if (flushPendingObjects() != Tarn::eOk || (!mObjects && find(Section::objects, mObjects) != Tarn::eOk))
            return nullptr;
        std::uint64_t size = 0;
        if (!kodb::platform::succeeded(mObjects->getSize(&size)) || position > size || count > size - position)
            return nullptr;
        return fillWindow(position, count, size, &held);
    }

    Tarn::ErrorStatus appendObjectBytes(const void* bytes, std::uint32_t count, std::uint64_t& position) override
    {
        dropObjectsWindow();
        if (mObjectsFailure != Tarn::eOk)
            return mObjectsFailure;
        if (!mWritingObjects) {
            const SectionDescription* description = describeSection(Section::objects);
            if (Tarn::ErrorStatus status = openForWriting(*description, mWritingObjects); status != Tarn::eOk)
                return status;
            mObjectsWritten = 0;
        }
        position = mObjectsWritten;
        // A record of some size goes to the stream as it is, behind those gathered before it: gathering it would
        // copy it once more for few calls saved.
        const bool direct = count >= kDirectObjectBytes;
        if (direct || mPendingObjects.size() + count > kPendingObjectBytes)
            if (Tarn::ErrorStatus status = beforeChange(); status != Tarn::eOk)
                return status;
        if (direct) {
            if (!kodb::platform::succeeded(mWritingObjects->seek(static_cast<std::int64_t>(mObjectsWritten), 0)))
                return Tarn::eFilerError;
            if (Tarn::ErrorStatus status = writeAll(*mWritingObjects, bytes, count); status != Tarn::eOk)
                return status;
        } else {
            const auto* at = static_cast<const std::uint8_t*>(bytes);
            mPendingObjects.insert(mPendingObjects.end(), at, at + count);
        }
        mObjectsWritten += count;
        return Tarn::eOk;
    }

    Tarn::ErrorStatus writeObjectBytesAt(std::uint64_t position, const void* bytes, std::uint32_t count) override
    {
        if (Tarn::ErrorStatus status = beforeChange(); status != Tarn::eOk)
            return status;
        if (!mWritingObjects)
            return Tarn::eNotOpenForWrite;
        if (position > mObjectsWritten || count > mObjectsWritten - position)
            return Tarn::eOutOfRange;
        if (!kodb::platform::succeeded(mWritingObjects->seek(static_cast<std::int64_t>(position), 0)))
            return Tarn::eFilerError;
        return writeAll(*mWritingObjects, bytes, count);
    }

    std::uint64_t objectsSectionSize() override
    {
        if (mWritingObjects)
            return mObjectsWritten;
        ZsfContainerStream* stream = mObjects;
        std::uint64_t size = 0;
        if (!stream && find(Section::objects, stream) != Tarn::eOk)
            return 0;
        return kodb::platform::succeeded(stream->getSize(&size)) ? size : 0;
    }

    Tarn::ErrorStatus continueObjects() override
    {
        if (Tarn::ErrorStatus status = beforeChange(); status != Tarn::eOk)
            return status;
        ZsfContainerStream* stream = nullptr;
        std::uint32_t id = 0;
        if (!mContainer || !mForWrite ||
            !kodb::platform::succeeded(mContainer->openStream(describeSection(Section::objects)->name, &id,
                                                              kZsfRead | kZsfWrite, ZsfDisposition::openExisting,
                                                              &stream, 0, 0, 0)) ||
            !stream)
            return Tarn::eFileAccessErr;
        std::uint64_t size = 0;
        if (!kodb::platform::succeeded(stream->getSize(&size)) || !kodb::platform::succeeded(stream->seek(0, 2)))
            return Tarn::eFilerError;
        mWritingObjects = stream;
        mObjects = stream;
        mObjectsWritten = size;
        return Tarn::eOk;
    }
    std::uint64_t sectionBase(Section) override { return 0; }
    std::uint64_t nextSectionBase() override { return 0; }

    Tarn::ErrorStatus finishWrite() override
    {
        if (!mContainer)
            return Tarn::eNullObjectPointer;
        if (Tarn::ErrorStatus status = beforeChange(); status != Tarn::eOk)
            return status;
        if (mWritingObjects)
            if (Tarn::ErrorStatus status = noted(mWritingObjects->flush(false)); status != Tarn::eOk)
                return status;
        std::uint8_t header[kFileHeaderBytes] = {};
        fillHeader(header);
        if (Tarn::ErrorStatus status = noted(mContainer->writeRaw(header, kFileHeaderBytes, 0)); status != Tarn::eOk)
            return status;
        if (Tarn::ErrorStatus status = noted(mContainer->commit()); status != Tarn::eOk)
            return status;
        return noted(mFile.flush());
    }

    Tarn::ErrorStatus readUnknownStreams(std::vector<UnknownStream>& streams) override
    {
        if (!mContainer)
            return Tarn::eInvalidInput;
        ZsfStatistics statistics;
        if (!kodb::platform::succeeded(mContainer->getStatistics(&statistics)))
            return Tarn::eOk;
        int count = 0;
        const SectionDescription* table = sectionTable(count);
        for (std::uint32_t index = 0; index < statistics.streamCount; ++index) {
            ZsfStreamInfo info;
            if (!kodb::platform::succeeded(mContainer->getStreamInfo(static_cast<std::int32_t>(index), &info)))
                continue;
            const std::u16string name(info.name);
            if (name.empty())
                continue; // the container's default stream
            // The security and signature streams describe the file they are in: each save writes its own.
            bool known = equalIgnoringCase(name, kSecurityStream) || equalIgnoringCase(name, kSignatureStream);
            for (int i = 0; i < count && !known; ++i)
                known = equalIgnoringCase(name, table[i].name);
            if (known)
                continue;
            if (info.size > kUnknownStreamLimit)
                return Tarn::eOutOfRange;
            ZsfContainerStream* stream = nullptr;
            if (!kodb::platform::succeeded(mContainer->findStream(name.c_str(), 0, &stream)) || !stream)
                return Tarn::eSecErrorReadingFile;
            UnknownStream kept;
            kept.name = name;
            kept.method = info.method;
            kept.level = info.level;
            kept.pageSize = info.pageSize;
            // Read through its transform, it is kept in clear; the save that writes it back decides again.
            kept.flags = info.flags & ~kEncryptedStreamFlag;
            if (readWhole(*stream, kept.data) != Tarn::eOk)
                return Tarn::eSecErrorReadingFile;
            streams.insert(streams.begin(), std::move(kept));
        }
        return Tarn::eOk;
    }

    Tarn::ErrorStatus writeUnknownStreams(const std::vector<UnknownStream>& streams) override
    {
        if (Tarn::ErrorStatus status = beforeChange(); status != Tarn::eOk)
            return status;
        for (const UnknownStream& kept : streams) {
            if (kept.data.size() > kUnknownStreamLimit)
                return Tarn::eOutOfRange;
            ZsfContainerStream* stream = nullptr;
            std::uint32_t id = 0;
            if (!kodb::platform::succeeded(mContainer->openStream(kept.name.c_str(), &id, kZsfRead | kZsfWrite,
                                                                  ZsfDisposition::createAlways, &stream, kept.method,
                                                                  kept.pageSize, kept.flags)) ||
                !stream)
                return Tarn::eCreateFailed;
            stream->setLevel(kept.level);
            if (Tarn::ErrorStatus status = protect(*stream, kept.name, kept.flags); status != Tarn::eOk)
                return status;
            if (writeAll(*stream, kept.data.data(), kept.data.size()) != Tarn::eOk ||
                !kodb::platform::succeeded(stream->flush(false)))
                return Tarn::eSecErrorWritingFile;
        }
        return Tarn::eOk;
    }

    // Whoever works on the container itself sees every record appended so far; a failure to hand them over is kept
    // and answered by the next append and by finishWrite.
    ZsfPagedContainer* pagedContainer() override
    {
        (void)beforeChange();
        return mContainer;
    }

    Tarn::ErrorStatus setStreamCipher(StreamCipher* cipher) override
    {
        if (Tarn::ErrorStatus status = beforeChange(); status != Tarn::eOk)
            return status;
        mCipher = cipher;
        return Tarn::eOk;
    }

    Tarn::ErrorStatus decipherStreams(StreamCipher& cipher, bool& propertiesEncrypted) override
    {
        dropObjectsWindow();
        propertiesEncrypted = false;
        if (!mContainer)
            return Tarn::eInvalidInput;
        ZsfStatistics statistics;
        if (!kodb::platform::succeeded(mContainer->getStatistics(&statistics)))
            return Tarn::eSecErrorReadingFile;
        for (std::uint32_t index = 0; index < statistics.streamCount; ++index) {
            ZsfStreamInfo info;
            if (!kodb::platform::succeeded(mContainer->getStreamInfo(static_cast<std::int32_t>(index), &info)))
                return Tarn::eSecErrorReadingFile;
            if (!(info.flags & kEncryptedStreamFlag))
                continue;
            const std::u16string name(info.name);
            ZsfContainerStream* stream = nullptr;
            if (!kodb::platform::succeeded(mContainer->findStream(name.c_str(), 0, &stream)) || !stream)
                return Tarn::eSecErrorDecryptingData;
            std::unique_ptr<KoFsStreamCallBack> transform = cipher.makeTransform();
            if (!transform)
                return Tarn::eSecErrorDecryptingData;
            stream->setTransform(transform.get());
            mTransforms.push_back(std::move(transform));
            if (equalIgnoringCase(name, describeSection(Section::preview)->name) ||
                equalIgnoringCase(name, describeSection(Section::summaryInfo)->name))
                propertiesEncrypted = true;
        }
        return Tarn::eOk;
    }

    Tarn::ErrorStatus createRawStream(const char16_t* name, std::uint32_t pageSize,
                                      ZsfContainerStream*& stream) override
    {
        stream = nullptr;
        if (Tarn::ErrorStatus status = beforeChange(); status != Tarn::eOk)
            return status;
        if (!mContainer || !mForWrite || !name)
            return Tarn::eInvalidInput;
        ZsfContainerStream* existing = nullptr;
        if (kodb::platform::succeeded(mContainer->findStream(name, 0, &existing)) && existing)
            if (!kodb::platform::succeeded(mContainer->deleteStream(name, 0)))
                return Tarn::eSecErrorWritingFile;
        std::uint32_t id = 0;
        if (!kodb::platform::succeeded(mContainer->openStream(name, &id, kZsfRead | kZsfWrite,
                                                              ZsfDisposition::createAlways, &stream, 1,
                                                              newerGeneration() ? pageSize : 0, 0)) ||
            !stream)
            return Tarn::eSecErrorWritingFile;
        return Tarn::eOk;
    }

    Tarn::ErrorStatus closeFile() override
    {
        Tarn::ErrorStatus status = beforeChange();
        mPendingObjects.clear();
        mObjectsFailure = Tarn::eOk;
        if (mContainer) {
            status = noted(mContainer->close());
            keepLastError();
            releaseContainer(mContainer);
            mContainer = nullptr;
        }
        mObjects = nullptr;
        mWritingObjects = nullptr;
        if (mFile.isOpen()) {
            const Tarn::ErrorStatus closed = noted(releaseSystemFile(mFile));
            if (status == Tarn::eOk)
                status = closed;
        }
        dropRepairedCopy();
        return status == Tarn::eOk ? Tarn::eOk : Tarn::eFilerError;
    }

private:
    bool mObjectReadFailed = false;
    // The container copies what it can still read of the file into a temporary copy, which is then read instead.
    Tarn::ErrorStatus repairIntoCopy()
    {
        // A fresh name made exclusively and readable by the user only: another user of the machine can neither
        // read the recovered drawing nor have a file of theirs, or one that a link of theirs names, written through.
        if (!kodb::platform::succeeded(
                mRepaired.createTemporary(kodb::platform::temporaryFolder(), u"RcvTarn", u".tmp", mRepairedName))) {
            mRepairedName.clear();
            return Tarn::eFileAccessErr;
        }
        const auto tell = [](void* context, std::int32_t code, std::int32_t detail) -> std::int32_t {
            return (*static_cast<RepairCallback*>(context))(code, detail, 0, 0);
        };
        const std::int32_t salvaged =
            salvageContainer(&mFile, &mRepaired, kFileHeaderBytes, tell, static_cast<void*>(&mRepair));
        Tarn::ErrorStatus status = salvaged == 0 ? makeContainer() : Tarn::eBadZsfHeader;
        if (status == Tarn::eOk)
            status = noted(mContainer->openOnHandle(&mRepaired, kZsfRead));
        if (status != Tarn::eOk) {
            dropContainer();
            dropRepairedCopy();
            return status;
        }
        mOpenedRepairedCopy = true;
        return Tarn::eOk;
    }

    void dropRepairedCopy()
    {
        if (mRepaired.isOpen())
            (void)mRepaired.close();
        if (!mRepairedName.empty())
            (void)kodb::platform::removeFile(mRepairedName);
        mRepairedName.clear();
    }

    Tarn::ErrorStatus makeContainer()
    {
        mContainer = newPagedContainer(mVersion);
        return mContainer ? Tarn::eOk : Tarn::eOutOfMemory;
    }

    void dropContainer()
    {
        keepLastError();
        if (mContainer)
            releaseContainer(mContainer);
        mContainer = nullptr;
    }

    // The container's last failure outlives it: the file answers with it once the container is gone.
    void keepLastError()
    {
        if (mContainer && mContainer->lastError() != kodb::platform::SystemError::success)
            mLastError = mContainer->lastError();
    }

    bool newerGeneration() const
    {
        return static_cast<std::int32_t>(mVersion) >= static_cast<std::int32_t>(KoDb::kZsf2010Beta);
    }

    Tarn::ErrorStatus find(Section section, ZsfContainerStream*& stream)
    {
        stream = nullptr;
        const SectionDescription* description = describeSection(section);
        if (!description || !mContainer)
            return Tarn::eInvalidInput;
        if (!kodb::platform::succeeded(mContainer->findStream(description->name, 0, &stream)) || !stream)
            return Tarn::eInvalidInput;
        return Tarn::eOk;
    }

    Tarn::ErrorStatus openForWriting(const SectionDescription& description, ZsfContainerStream*& stream)
    {
        std::uint32_t id = 0;
        const std::uint32_t method = description.compressed ? 0 : 1;
        const std::uint32_t pageSize = newerGeneration() ? description.pageSize : 0;
        const std::uint32_t mode = description.number == Section::vbaProject ? 2 : 0;
        if (Tarn::ErrorStatus status =
                noted(mContainer->openStream(description.name, &id, kZsfRead | kZsfWrite, ZsfDisposition::createAlways,
                                             &stream, method, pageSize, mode));
            status != Tarn::eOk)
            return status;
        return protect(*stream, description.name, mode);
    }

    // A stream opened for writing while a cipher is set is encrypted, unless the cipher leaves it in clear.
    Tarn::ErrorStatus protect(ZsfContainerStream& stream, std::u16string_view name, std::uint32_t flags)
    {
        if (!mCipher || !mCipher->shouldEncrypt(name, flags)) {
            stream.setTransform(nullptr);
            (void)stream.setFlags(kEncryptedStreamFlag, 0);
            return Tarn::eOk;
        }
        std::unique_ptr<KoFsStreamCallBack> transform = mCipher->makeTransform();
        if (!transform)
            return Tarn::eSecErrorEncryptingData;
        stream.setTransform(transform.get());
        (void)stream.setFlags(kEncryptedStreamFlag, kEncryptedStreamFlag);
        mTransforms.push_back(std::move(transform));
        return Tarn::eOk;
    }

    Tarn::ErrorStatus readWhole(ZsfContainerStream& stream, std::vector<std::uint8_t>& bytes)
    {
        std::uint64_t size = 0;
        if (!kodb::platform::succeeded(stream.getSize(&size)))
            return Tarn::eFilerError;
        if (size > kUnknownStreamLimit)
            return Tarn::eOutOfRange;
        bytes.resize(static_cast<std::size_t>(size));
        if (!kodb::platform::succeeded(stream.seek(0, 0)))
            return Tarn::eFilerError;
        std::uint32_t length = static_cast<std::uint32_t>(size);
        const ZsfStatus error = size == 0 ? ZsfStatus::success : stream.read(bytes.data(), length);
        if (size != 0 && length != size)
            return kodb::platform::succeeded(error) ? Tarn::eEndOfFile : noted(error);
        return Tarn::eOk;
    }

    // The records of a drawing are read one after another, most of them a few dozen bytes long, and each read of
    // the stream costs its lock, its page look-up and its read-ahead. A read that follows a run read before takes
    // a longer run of the stream at once, and the records in it are copied from there; one elsewhere takes a short
    // run, so that reading objects here and there costs no more than before. A few runs are kept, the one used
    // longest ago giving way: the objects are read in the order of their handles, which leaps between the places
    // that hold an entity, its block and that block's entities, and a single run would be read again at every leap.
    // A run that cannot be read whole is not kept: the bytes asked for are then read alone, and fail or succeed as
    // they always did. Whatever changes the stream, or may, lets the runs go.
    const std::uint8_t* fillWindow(std::uint64_t position, std::uint32_t count, std::uint64_t size,
                                   std::uint32_t* held = nullptr)
    {
        bool following = false;
        ObjectsWindow* replaced = &mWindows[0];
        for (ObjectsWindow& window : mWindows) {
            following = following || (window.length != 0 && position >= window.start &&
                                      position - window.start < window.length + kObjectsWindowBytes);
            if (window.lastUse < replaced->lastUse)
                replaced = &window;
        }
        const std::uint64_t wanted = following ? kObjectsWindowBytes : kShortWindowBytes;
        replaced->length = 0;
        if (count > wanted)
            return nullptr;
        const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, size - position));
        if (!kodb::platform::succeeded(mObjects->seek(static_cast<std::int64_t>(position), 0)))
            return nullptr;
        try {
            if (replaced->bytes.size() < length)
                replaced->bytes.resize(length);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        std::uint32_t got = length;
        if (!kodb::platform::succeeded(mObjects->read(replaced->bytes.data(), got)) || got != length)
            return nullptr;
        replaced->start = position;
        replaced->length = length;
        replaced->lastUse = ++mWindowUses;
        if (held)
            *held = length;
        return replaced->bytes.data();
    }

    // The bytes at the position where a kept run holds them all, with how many the run holds from there on; null
    // where none does.
    const std::uint8_t* heldObjectBytes(std::uint64_t position, std::uint32_t count, std::uint32_t* held = nullptr)
    {
        // The run that answered last is asked first: records mostly follow one another in it.
        if (const std::uint8_t* bytes = bytesIn(mLastWindow, position, count, held))
            return bytes;
        for (std::size_t i = 0; i < mWindows.size(); ++i)
            if (const std::uint8_t* bytes = bytesIn(i, position, count, held)) {
                mLastWindow = i;
                return bytes;
            }
        return nullptr;
    }

    // The bytes at the position where the run with this index holds them all.
    const std::uint8_t* bytesIn(std::size_t index, std::uint64_t position, std::uint32_t count, std::uint32_t* held)
    {
        ObjectsWindow& window = mWindows[index];
        if (window.length == 0 || position < window.start || position - window.start > window.length ||
            count > window.length - (position - window.start))
            return nullptr;
        window.lastUse = ++mWindowUses;
        if (held)
            *held = window.length - static_cast<std::uint32_t>(position - window.start);
        return window.bytes.data() + (position - window.start);
    }

    void dropObjectsWindow()
    {
        for (ObjectsWindow& window : mWindows)
            window.length = 0;
    }

    // What may change a stream lets the run of the objects go, and hands the records held back over first.
    Tarn::ErrorStatus beforeChange()
    {
        dropObjectsWindow();
        return flushPendingObjects();
    }

    // Hands the gathered records to the objects stream at their place. The first failure is kept: the records it
    // loses must fail the save.
    Tarn::ErrorStatus flushPendingObjects()
    {
        if (mObjectsFailure != Tarn::eOk || mPendingObjects.empty() || !mWritingObjects)
            return mObjectsFailure;
        const std::uint64_t start = mObjectsWritten - mPendingObjects.size();
        Tarn::ErrorStatus status = Tarn::eFilerError;
        if (kodb::platform::succeeded(mWritingObjects->seek(static_cast<std::int64_t>(start), 0)))
            status = writeAll(*mWritingObjects, mPendingObjects.data(), mPendingObjects.size());
        mPendingObjects.clear();
        mObjectsFailure = status;
        return status;
    }

    Tarn::ErrorStatus writeAll(ZsfContainerStream& stream, const void* bytes, std::size_t count)
    {
        const auto* at = static_cast<const std::uint8_t*>(bytes);
        while (count > 0) {
            const auto piece = static_cast<std::uint32_t>(count > 0x40000000 ? 0x40000000 : count);
            if (Tarn::ErrorStatus status = noted(stream.write(at, piece)); status != Tarn::eOk)
                return status;
            at += piece;
            count -= piece;
        }
        return Tarn::eOk;
    }

    // The header keeps the file positions of a few sections, so that tools find them without the container.
    void recordPosition(Section section, ZsfContainerStream& stream)
    {
        std::uint64_t position = 0;
        if (!kodb::platform::succeeded(stream.pageFileOffset(&position)) || position > 0xFFFFFFFFu)
            position = 0;
        switch (section) {
        case Section::preview: mPreviewPosition = static_cast<std::uint32_t>(position); break;
        case Section::summaryInfo: mSummaryPosition = static_cast<std::uint32_t>(position); break;
        case Section::vbaProject: mVbaPosition = static_cast<std::uint32_t>(position); break;
        case Section::appInfo: mAppInfoPosition = static_cast<std::uint32_t>(position); break;
        case Section::appInfoHistory: mAppInfoHistoryPosition = static_cast<std::uint32_t>(position); break;
        default: break;
        }
    }

    void fillHeader(std::uint8_t* header) const
    {
        const char* magic = zsfVersionMagic(mVersion);
        std::memcpy(header, magic, std::strlen(magic));
        header[11] = static_cast<std::uint8_t>(mMaintenance);
        header[12] = kReleasedHeaderClass;
        (void)kodb::storeLe32(header + 13, mPreviewPosition);
        header[17] = static_cast<std::uint8_t>(KoDb::kZsf2010);
        header[18] = static_cast<std::uint8_t>(KoDb::kMReleaseCurrent);
        const auto codePage = static_cast<std::uint16_t>(mCodePage < 0 ? 0 : mCodePage);
        header[19] = static_cast<std::uint8_t>(codePage);
        header[20] = static_cast<std::uint8_t>(codePage >> 8);
        header[21] = mMarkIncomplete ? kIncompleteMark : 0;
        header[22] = static_cast<std::uint8_t>(KoDb::kZsf2010);
        header[23] = static_cast<std::uint8_t>(KoDb::kMReleaseCurrent);
        (void)kodb::storeLe32(header + 0x18, mSecurityFlags);
        (void)kodb::storeLe32(header + 0x1C, mSignatureWord);
        (void)kodb::storeLe32(header + 0x20, mSummaryPosition);
        (void)kodb::storeLe32(header + 0x24, mVbaPosition);
        (void)kodb::storeLe32(header + 0x28, static_cast<std::uint32_t>(kFileHeaderBytes));
        (void)kodb::storeLe32(header + 0x2C, mAppInfoPosition);
        (void)kodb::storeLe32(header + 0x30, mAppInfoHistoryPosition);
    }

    ZsfPagedContainer* mContainer = nullptr;
    ZsfContainerStream* mObjects = nullptr;
    ZsfContainerStream* mWritingObjects = nullptr;
    std::uint64_t mObjectsWritten = 0;
    // Records appended but not yet handed to the objects stream: a write to a container stream costs its lock and
    // its page look-up, and most records are a few dozen bytes, so they go over a run at a time.
    static constexpr std::size_t kPendingObjectBytes = 64 * 1024;
    static constexpr std::size_t kDirectObjectBytes = 4 * 1024;
    std::vector<std::uint8_t> mPendingObjects;
    Tarn::ErrorStatus mObjectsFailure = Tarn::eOk;
    // Runs of the objects stream as they were read, each its bytes from start on; lastUse orders them by use.
    struct ObjectsWindow
    {
        std::vector<std::uint8_t> bytes;
        std::uint64_t start = 0;
        std::uint32_t length = 0;
        std::uint64_t lastUse = 0;
    };
    static constexpr std::uint32_t kObjectsWindowBytes = 32 * 1024;
    static constexpr std::uint32_t kShortWindowBytes = 512;
    std::array<ObjectsWindow, 4> mWindows;
    // The run that held the bytes asked for last.
    std::size_t mLastWindow = 0;
    std::uint64_t mWindowUses = 0;
    std::uint32_t mPreviewPosition = 0;
    std::uint32_t mSummaryPosition = 0;
    std::uint32_t mVbaPosition = 0;
    std::uint32_t mAppInfoPosition = 0;
    std::uint32_t mAppInfoHistoryPosition = 0;
    StreamCipher* mCipher = nullptr;
    kodb::platform::File mRepaired;
    std::u16string mRepairedName;
    // The page transforms of the streams; they outlive the container, which closeFile releases first.
    std::vector<std::unique_ptr<KoFsStreamCallBack>> mTransforms;
};

} // namespace

ZsfFileInt* makePagedFile()
{
    return new PagedFile;
}

ZsfPagedContainer* newPagedContainer(KoDb::KoDbZsfVersion version)
{
    const bool newer = static_cast<std::int32_t>(version) >= static_cast<std::int32_t>(KoDb::kZsf2010Beta);
    ZsfPagedContainer* container = newer ? createContainer2007() : createContainer2004();
    if (!container)
        return nullptr;
    // The settings go in this order, before the container is opened.
    container->setHeaderOffset(kFileHeaderBytes);
    container->setCompression(2);
    container->setLevel(1);
    container->setPageSize(newer ? 0xF800 : 0x7400);
    container->setAlignment(32);
    container->setCacheLimit(0x400000);
    return container;
}

} // namespace kodb::zsf
