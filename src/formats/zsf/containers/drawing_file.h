#pragma once

#include <kodb/formats/zsf/file_handle.h>
#include <kodb/platform/files/file.h>

#include "formats/zsf/containers/versions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KoDbMemoryZsfFiler;
class ZsfPagedContainer;
class ZsfContainerStream;
class KoFsStreamCallBack;

namespace kodb::zsf {

/// The numbered sections of a drawing file of release 13 and later.
#include "formats/zsf/containers/drawing_sections.h"
inline constexpr int kSectionCount = 15;

/// The stream name of a section and whether it is compressed and required.
struct SectionDescription
{
    Section number;
    const char16_t* name;
    bool compressed;
    bool required;
    std::uint32_t pageSize; ///< for the 2007 container; 0 for its default
};
const SectionDescription* describeSection(Section section);
/// The sections in the order in which they are opened, created and closed.
const SectionDescription* sectionTable(int& count);

/// A stream of the paged container that the program does not know, carried from a read to the next save.
struct UnknownStream
{
    std::u16string name;
    std::uint32_t method = 0;
    std::uint32_t level = 0;
    std::uint32_t pageSize = 0;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> data;
};

/// The stream flag by which a container records that a stream's pages are encrypted.
inline constexpr std::uint32_t kEncryptedStreamFlag = 0x4;

/// Decides which streams of a protected drawing are encrypted and makes the page transform that encrypts one.
class StreamCipher
{
public:
    virtual ~StreamCipher() = default;
    virtual bool shouldEncrypt(std::u16string_view streamName, std::uint32_t streamFlags) const = 0;
    virtual std::unique_ptr<KoFsStreamCallBack> makeTransform() = 0;
};

/// The layout-neutral interface behind every drawing file handle of release 13 and later. Sections are moved
/// whole: a writer builds a section's bytes and hands them over; a reader takes them all at once. The objects
/// lie in an area of their own, addressed by the positions of the object map, and are read one record at a time.
class ZsfFileInt : public KoZsfFileHandle
{
public:
    ~ZsfFileInt() override;

    /// Told of each problem met while a damaged paged file is repaired into a copy on opening: the problem's code
    /// and detail, then two zeros; 0 goes on, any other value stops the repair.
    using RepairCallback = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t);
    /// Makes the file interface of the layout for a target version (paged above 23) and creates the file,
    /// replacing one that is there. Null with the status on failure.
    static ZsfFileInt* openForWrite(const char16_t* fileName, KoDb::KoDbZsfVersion version, Tarn::ErrorStatus& status);
    /// The opener behind every read: recognises the file, chooses the layout and opens it. With force, a file
    /// whose header is refused is still opened and the refusal reported in status. With a repair callback, a paged
    /// file of the 2004 layout whose container cannot be opened is repaired into a temporary copy, which is read
    /// instead and deleted when the file is closed.
    /// What the opening of a file that openForRead refused as no sound drawing file showed, for the read's
    /// message: nothing known, a file shorter than a drawing file's opening, an opening that names no release, or
    /// maps that its opening names and that cannot be read, as a file cut short or damaged leaves them. The size
    /// is the file's in bytes.
    enum class OpeningFault {
        none,
        shorterThanOpening,
        noDrawingFile,
        unreadableMaps,
    };
    struct OpeningRefusal
    {
        OpeningFault fault = OpeningFault::none;
        std::uint64_t size = 0;
    };
    /// What this thread's last openForRead found, when it refused the file; none after one that opened it.
    static OpeningRefusal lastOpeningRefusal();
    static ZsfFileInt* openForRead(const char16_t* fileName, kodb::platform::FileAccess access,
                                   kodb::platform::FileShare share, bool force, Tarn::ErrorStatus& status,
                                   RepairCallback repair = nullptr);

    /// Opens for reading: read only sharing reads and writes, else for reading and writing sharing reads.
    static ZsfFileInt* open(const char16_t* fileName, bool readOnly, Tarn::ErrorStatus& status);
    /// Opens an external reference's drawing for loading on demand: read only, others may read.
    static ZsfFileInt* openDemandLoadXref(const char16_t* fileName, Tarn::ErrorStatus& status);

    Tarn::ErrorStatus getVersion(KoDb::KoDbZsfVersion& version, std::int32_t& maintenance) const override;
    std::int32_t codePage() const override { return mCodePage; }
    const char16_t* fileName() const override { return mFileName.c_str(); }
    /// The open file was renamed: the handle answers with its new name.
    void renamedTo(std::u16string name) { mFileName = std::move(name); }
    bool isOpenForWrite() const override { return mForWrite; }
    Tarn::ErrorStatus flushBuffers() override;
    bool needsRecovery() const override { return mRecoveryMark; }
    bool hasSecurity() const override { return mSecurityFlags != 0; }
    bool isSupported() const override { return mSupported; }
    bool isXrefFile() const override { return mXrefFile; }
    KoDbDatabase* database() const override { return mDatabase; }

    KoDb::KoDbZsfVersion version() const { return mVersion; }
    std::int32_t maintenance() const { return mMaintenance; }
    void setDatabase(KoDbDatabase* database) { mDatabase = database; }
    void markXrefFile() { mXrefFile = true; }
    void setCodePage(std::int32_t codePage) { mCodePage = codePage; }
    /// What the reading of a record asks of the host: whether records' checks are tested, and the system's code
    /// page, against which texts of the drawing's code page are marked as converted.
    struct RecordReadSettings
    {
        bool checkCrcs = true;
        std::uint32_t systemCodePage = 0;
        /// The drawing's code page as it stood when the settings were taken: its number, its code page, and the
        /// code page its records' texts are marked as converted from (0 where they are not).
        std::int32_t codePageId = -1;
        std::uint32_t fileCodePage = 0;
        std::uint32_t convertedFrom = 0;
        /// The filer the read's records are handed to, taken at the first of them and lent to one at a time: a
        /// record read while another is (an object that a record's read loads) borrows one of its own.
        mutable KoDbMemoryZsfFiler* filer = nullptr;
        mutable bool filerLent = false;
    };
    /// The settings a read of many records took from the host once for all of them, or null: a record read on
    /// its own asks the host, which may have changed them since the last one.
    const RecordReadSettings* heldReadSettings() const { return mHeldReadSettings; }
    void holdReadSettings(const RecordReadSettings* settings) { mHeldReadSettings = settings; }
    kodb::platform::FileAccess access() const { return mAccess; }
    kodb::platform::FileShare share() const { return mShare; }
    /// The file's times, taken when it was opened.
    kodb::platform::FileTimes fileTimes() const;
    /// Gives the file its access and write times; the creation time is kept where the file system records it
    /// alone. eFilerError when the times cannot be set.
    Tarn::ErrorStatus setFileTimes(const kodb::platform::FileTime& creation, const kodb::platform::FileTime& access,
                                   const kodb::platform::FileTime& write);
    /// Bytes of the file itself at an offset, whatever its layout; false when fewer than asked are there.
    bool readFileBytes(std::uint64_t offset, std::uint8_t* bytes, std::size_t count);
    /// The size of the file itself; 0 when it cannot be had.
    std::uint64_t fileSize() const;

    virtual bool hasSection(Section section) = 0;
    /// The whole section; eInvalidInput for a section the layout does not have.
    virtual Tarn::ErrorStatus readSection(Section section, std::vector<std::uint8_t>& bytes) = 0;
    /// Writes a section whole (once per save).
    virtual Tarn::ErrorStatus writeSection(Section section, const std::vector<std::uint8_t>& bytes) = 0;
    /// Reads from the objects area: exactly count bytes at the position, else eFilerError (eEndOfFile past the end).
    virtual Tarn::ErrorStatus readObjectBytes(std::uint64_t position, void* buffer, std::uint32_t count) = 0;
    /// Whether a read of the objects area failed in the file itself (not by reaching its end) since the last call:
    /// a record that did not load then is not damaged, and a later read may find it. A layout that holds its
    /// objects in memory never fails so.
    virtual bool takeObjectReadFailure() { return false; }
    /// The count bytes of the objects area at the position, where the layout can hold them in memory: valid until
    /// the next call on the file. Null otherwise, and the bytes are read with readObjectBytes, which also gives
    /// any failure.
    virtual const std::uint8_t* objectBytesAt(std::uint64_t position, std::uint32_t count)
    {
        (void)position;
        (void)count;
        return nullptr;
    }
    /// As objectBytesAt, and gives in held how many bytes from the position on the layout holds there (count at
    /// least, 0 with null): a record whose first bytes give its length is then found with one look-up.
    virtual const std::uint8_t* heldObjectBytesAt(std::uint64_t position, std::uint32_t count, std::uint32_t& held)
    {
        const std::uint8_t* bytes = objectBytesAt(position, count);
        held = bytes ? count : 0;
        return bytes;
    }
    /// Appends to the objects area and gives the position of the first byte, as the object map records it.
    virtual Tarn::ErrorStatus appendObjectBytes(const void* bytes, std::uint32_t count, std::uint64_t& position) = 0;
    /// Writes over bytes of the objects area that the file already holds, for a save into the file itself; the
    /// bytes must lie wholly inside the area. Only the paged layout can do it; eNotImplementedYet otherwise.
    virtual Tarn::ErrorStatus writeObjectBytesAt(std::uint64_t position, const void* bytes, std::uint32_t count)
    {
        (void)position;
        (void)bytes;
        (void)count;
        return Tarn::eNotImplementedYet;
    }
    /// For a recovery of the stream layout: the preview lies at the position its sentinels show, or (0) there is
    /// none. The paged layout finds its preview by name and takes nothing.
    virtual void adoptPreviewPosition(std::uint64_t position) { (void)position; }
    /// Where a section lies in the file, as the positions inside it count: the preview of the stream layout
    /// records file positions; everything else counts from the section's start (0).
    virtual std::uint64_t sectionBase(Section section) = 0;
    /// Where the next section written will lie, as sectionBase will give it.
    virtual std::uint64_t nextSectionBase() = 0;
    /// The size of the objects area written so far (paged layout); 0 for the stream layout.
    virtual std::uint64_t objectsSectionSize() = 0;
    /// Makes the next objects appended follow those the file holds, for a save into the file itself. Only the
    /// paged layout can do it; eNotImplementedYet otherwise.
    virtual Tarn::ErrorStatus continueObjects() = 0;
    /// Writes the file header and everything held back, and makes the file complete on disk.
    virtual Tarn::ErrorStatus finishWrite() = 0;
    /// The streams that no section names (paged layout only; none for the stream layout).
    virtual Tarn::ErrorStatus readUnknownStreams(std::vector<UnknownStream>& streams) = 0;
    virtual Tarn::ErrorStatus writeUnknownStreams(const std::vector<UnknownStream>& streams) = 0;
    /// Appends the second copy of the file header that the stream layout keeps for recovery, with the handles of
    /// the drawing's handle seed, its ten symbol tables, the named objects, multiline style and group dictionaries.
    /// eInvalidInput for a layout without one.
    virtual Tarn::ErrorStatus writeSecondHeader(const std::uint64_t (&handles)[14])
    {
        (void)handles;
        return Tarn::eInvalidInput;
    }
    /// Sets the mark of an incomplete save into the file header to be written.
    void markIncomplete() { mMarkIncomplete = true; }
    /// The header's security flags (not 0 for an encrypted drawing) and the header word at 0x1C (1 for a signed
    /// one) that the next file header written carries.
    void setSecurityFlags(std::uint32_t flags) { mSecurityFlags = flags; }
    void setHeaderWord1C(std::uint32_t word) { mSignatureWord = word; }

    /// The paged container of the file; null for the stream layout.
    virtual ZsfPagedContainer* pagedContainer() { return nullptr; }
    /// Encrypts, from now on, every stream that the cipher chooses as it is opened for writing; null stops it.
    /// The cipher must outlive the writes. Only the paged layout can encrypt: eSecErrorEncryptingData otherwise.
    virtual Tarn::ErrorStatus setStreamCipher(StreamCipher* cipher) = 0;
    /// Gives every stream that the container marks as encrypted the cipher's transform, so that it reads in
    /// clear; propertiesEncrypted tells whether the preview or the summary information was among them.
    virtual Tarn::ErrorStatus decipherStreams(StreamCipher& cipher, bool& propertiesEncrypted) = 0;
    /// Opens a stream of the security code's own for writing, replacing one of that name: stored as it is, in
    /// pages of the size where the layout has its own page sizes. The stream is never encrypted.
    virtual Tarn::ErrorStatus createRawStream(const char16_t* name, std::uint32_t pageSize,
                                              ZsfContainerStream*& stream) = 0;

    /// Closes the file; the status of the system's close.
    virtual Tarn::ErrorStatus closeFile() = 0;
    /// Closes the file as closeFile does, but the system file stays open and goes to `file`: what was written is
    /// read back from the very file, whatever has become of its name meanwhile.
    Tarn::ErrorStatus closeHandingBackFile(kodb::platform::File& file);

    /// Reads the layout's own structures of a file whose system file is open and whose first 64 bytes are given.
    virtual Tarn::ErrorStatus openExisting(const std::uint8_t* header) = 0;
    /// Sets the layout up for writing into the open, empty system file.
    virtual Tarn::ErrorStatus create() = 0;

    /// The version and fingerprint GUID texts of the file's header, read from its header section on the first
    /// request for either, without reading the drawing; a header that cannot be read is not tried again. Null for
    /// files before 2000 (which keep no such texts) and for protected ones, whose header is enciphered.
    const char16_t* versionGuid();
    const char16_t* fingerprintGuid();
    /// The template description that the file's template section keeps, read from it on the first request without
    /// reading the drawing; a section that does not read is discarded and not tried again. Null for files before
    /// release 12, for files without the section and for one that does not read.
    const char16_t* comments();
    ZsfFileInt* openReadOnlyDuplicate(Tarn::ErrorStatus& status) const override;
    void markTempFile(const char16_t* originalName) override;
    bool isTempFile() const override { return mTempFile; }
    const char16_t* tempOriginalName() const override { return mTempOriginalName.c_str(); }
    std::uint32_t shareInfoVersion() override;
    bool hasHeaderWord1C() const override { return mSignatureWord != 0; }
    Tarn::ErrorStatus getHeaderWord1CData(std::uint32_t& value) const override;

    /// The last failure of the file system that the file met: the container's for the paged layout, the buffered
    /// stream's for release 12, the file's own reads, writes and flushes for the stream layout; success when none.
    virtual kodb::platform::SystemError lastError() const { return mLastError; }

    /// Whether the file was opened through a repaired copy of it.
    bool openedRepairedCopy() const { return mOpenedRepairedCopy; }

    /// Takes what the header test found.
    void takeHeader(const ParsedHeader& header);
    /// Whether the file's own header named a version that the header test knows.
    bool headerRecognised() const { return mHeaderRecognised; }
    /// For a file whose own header is lost: takes the version and code page from the 13 bytes of version text
    /// that a copy of the header holds (the second file header of the stream layout). False, changing nothing,
    /// when the text names no version of the stream layout.
    bool adoptVersionText(const std::uint8_t (&text)[13], std::int32_t codePage);
    /// For a file of a later release that is to be recovered: its sections are read as those of a version and
    /// maintenance version of ours.
    void assumeVersion(KoDb::KoDbZsfVersion version, std::int32_t maintenance)
    {
        mVersion = version;
        mMaintenance = maintenance;
    }

protected:
    ZsfFileInt();
    friend ZsfFileInt* makeFileFor(FileKind kind);

    /// Closes the system file as the layout's close ends, or hands it over when closeHandingBackFile runs.
    kodb::platform::SystemError releaseSystemFile(kodb::platform::File& file);

    kodb::platform::File mFile;
    std::u16string mFileName;
    kodb::platform::FileAccess mAccess = kodb::platform::FileAccess::read;
    kodb::platform::FileShare mShare = kodb::platform::FileShare::readWrite;
    KoDb::KoDbZsfVersion mVersion = KoDb::kZsfLater;
    std::int32_t mMaintenance = KoDb::kMReleaseUnknown;
    std::int32_t mCodePage = -1;
    std::int32_t mWriterVersion = KoDb::kZsfLater;
    std::int32_t mWriterMaintenance = KoDb::kMReleaseUnknown;
    std::int32_t mSecondVersion = 0;
    std::int32_t mSecondMaintenance = 0;
    bool mHeaderRecognised = false;
    bool mOpenedRepairedCopy = false;
    RepairCallback mRepair = nullptr;
    bool mSupported = false;
    bool mForWrite = false;
    bool mXrefFile = false;
    bool mRecoveryMark = false;
    bool mMarkIncomplete = false;
    std::uint32_t mSecurityFlags = 0;
    std::uint32_t mSignatureWord = 0;
    KoDbDatabase* mDatabase = nullptr;
    kodb::platform::SystemError mLastError = kodb::platform::SystemError::success;

private:
    // What is read of the file on its first request: not tried, not readable, read.
    enum class HeaderGuids : std::uint8_t { untried, absent, read };
    bool readHeaderGuids();
    HeaderGuids mHeaderGuids = HeaderGuids::untried;
    // The template's description: not tried, none, read.
    HeaderGuids mComments = HeaderGuids::untried;
    std::u16string mCommentsText;
    bool mTempFile = false;
    std::u16string mTempOriginalName;
    std::u16string mVersionGuid;
    std::u16string mFingerprintGuid;
    const RecordReadSettings* mHeldReadSettings = nullptr;
    kodb::platform::File* mHandBack = nullptr;
};

/// The file interface of a layout, not yet open: the paged container of 2004 and later, or the plain stream of
/// releases 13 to 2000. Null for any other kind.
ZsfFileInt* makeFileFor(FileKind kind);
ZsfFileInt* makePagedFile();
ZsfFileInt* makeStreamFile();
/// The interface of drawings of release 12 and older; defined with their reader.
ZsfFileInt* makeRelease12File();

/// Whether a lock file stands beside a drawing: another user edits it.
bool kodbRirFileExists(const std::u16string& drawing);
/// A container of the paged layout of a version, not yet open: after the file header, with the version's page
/// size. Released with releaseContainer; null without memory.
ZsfPagedContainer* newPagedContainer(KoDb::KoDbZsfVersion version);

/// The 16-byte sentinel that ends the file header of the stream layout.
extern const std::uint8_t kStreamHeaderSentinel[16];

} // namespace kodb::zsf

/// Whether the file behind a handle carries at least two of the sentinels that frame the parts of a drawing of
/// release 13 and later, wherever they lie in it. False for a null handle.
bool hasR13Sentinels(KoZsfFileHandle* file);
