// The drawing file handle: recognising a file, choosing its layout, and the section table they share.

#include "formats/zsf/containers/drawing_file.h"

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_system.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kodb::zsf {

namespace {

// Thread rule: atomic, as files are opened and closed on any thread.
std::atomic<std::int32_t> gOpenFiles{0};

// In table order, which is also the order of opening and creating. The template stands before the free-space
// record, as the format has always kept them.
constexpr SectionDescription kSections[] = {
    {Section::header, u"KoDb:Header", true, true, 0x800},
    {Section::auxHeader, u"KoDb:AuxHeader", true, true, 0x800},
    {Section::classes, u"KoDb:Classes", true, true, 0},
    {Section::preview, u"KoDb:Preview", false, false, 0},
    {Section::handles, u"KoDb:Handles", true, true, 0},
    {Section::templateData, u"KoDb:Template", true, true, 0x400},
    {Section::objFreeSpace, u"KoDb:ObjFreeSpace", true, true, 0},
    {Section::objects, u"KoDb:KoDbObjects", true, true, 0},
    {Section::shareInfo, u"KoDb:ShareInfo", true, false, 0x1000},
    {Section::fileDepList, u"KoDb:FileDepList", false, false, 0},
    {Section::summaryInfo, u"KoDb:SummaryInfo", false, false, 0},
    {Section::vbaProject, u"KoDb:VBAProject", false, false, 0},
    {Section::revHistory, u"KoDb:RevHistory", true, true, 0x1000},
    {Section::appInfo, u"KoDb:AppInfo", false, false, 0},
    {Section::appInfoHistory, u"KoDb:AppInfoHistory", false, false, 0},
};

} // namespace

const std::uint8_t kStreamHeaderSentinel[16] = {0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5,
                                                0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};

// Builds the lock's name from the drawing's and tries to open it. The probe asks for no access and
// shares reads and writes, so it can find a lock that another program holds open. A failure of
// whatever sort counts as no lock.
bool kodbRirFileExists(const std::u16string& drawing)
{
    std::u16string lock = drawing;
    const std::size_t dot = lock.find_last_of(u'.');
    const std::size_t slash = lock.find_last_of(u"/\\");
    // A dot counts as the start of an extension only after the last slash. In C:/a.b/plan the dot
    // is at 4 and the slash at 6, so nothing is cut and the lock is C:/a.b/plan.rir; plan.x gives
    // plan.rir.
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
        lock.erase(dot);
    lock += u".rir";
    kodb::platform::File probe;
    return probe.open(lock, kodb::platform::FileAccess::none, kodb::platform::FileShare::readWrite,
                      kodb::platform::FileDisposition::openExisting) == kodb::platform::SystemError::success;
}

// Searches the table by number, not by index, so the rows may stand in an order other than the
// enumeration's. The result points into the static table and is not freed; a section without a row
// gives null.
const SectionDescription* describeSection(Section section)
{
    for (const SectionDescription& description : kSections)
        if (description.number == section)
            return &description;
    return nullptr;
}

const SectionDescription* sectionTable(int& count)
{
    // Counted from the array itself, now 15 rows, the same number as kSectionCount in the header;
    // a row added or removed must change that constant too.
    count = static_cast<int>(sizeof(kSections) / sizeof(kSections[0]));
    return kSections;
}

ZsfFileInt::ZsfFileInt()
{
    // Counts the object from its construction, before its system file is open. A file whose
    // opening fails is therefore counted until its object is destroyed.
    ++gOpenFiles;
}

ZsfFileInt::~ZsfFileInt()
{
    --gOpenFiles;
}

Tarn::ErrorStatus ZsfFileInt::getVersion(KoDb::KoDbZsfVersion& version, std::int32_t& maintenance) const
{
    // These are the versions the handle now works with, which adoptVersionText or assumeVersion
    // may have set in place of those in the file's own header.
    version = mVersion;
    maintenance = mMaintenance;
    return Tarn::eOk;
}

bool ZsfFileInt::readFileBytes(std::uint64_t offset, std::uint8_t* bytes, std::size_t count)
{
    std::size_t got = 0;
    // Success alone is not enough: a read that meets the end of the file can succeed with fewer
    // bytes, and the buffer is then filled in part.
    return mFile.readAt(offset, bytes, count, got) == kodb::platform::SystemError::success && got == count;
}

std::uint64_t ZsfFileInt::fileSize() const
{
    std::uint64_t size = 0;
    return mFile.size(size) == kodb::platform::SystemError::success ? size : 0;
}

kodb::platform::FileTimes ZsfFileInt::fileTimes() const
{
    kodb::platform::FileTimes times{};
    (void)mFile.times(times);
    return times;
}

// The creation time is accepted but not used; just the access and write times are handed to the
// system.
Tarn::ErrorStatus ZsfFileInt::setFileTimes(const kodb::platform::FileTime&, const kodb::platform::FileTime& access,
                                           const kodb::platform::FileTime& write)
{
    return mFile.setTimes(&access, &write) == kodb::platform::SystemError::success ? Tarn::eOk : Tarn::eFilerError;
}

Tarn::ErrorStatus ZsfFileInt::flushBuffers()
{
    // A handle opened for reading has nothing to flush and succeeds without touching the system
    // file.
    if (!mForWrite)
        return Tarn::eOk;
    return mFile.flush() == kodb::platform::SystemError::success ? Tarn::eOk : Tarn::eFilerError;
}

void ZsfFileInt::takeHeader(const ParsedHeader& header)
{
    mWriterVersion = header.writerVersion;
    mCodePage = header.codePage;
    mWriterMaintenance = header.writerMaintenance;
    mSecondVersion = header.secondVersion;
    mSecondMaintenance = header.secondMaintenance;
    mVersion = header.version;
    mMaintenance = header.maintenance;
    // Recognised and supported are kept apart: a known but obsolete version sets mHeaderRecognised
    // and leaves mSupported false.
    mSupported = header.known && header.support == SupportClass::supported;
    mHeaderRecognised = header.known;
}

bool ZsfFileInt::adoptVersionText(const std::uint8_t (&text)[13], std::int32_t codePage)
{
    // The copy has the layout of the header's first bytes; the writer's own versions are not in it.
    std::uint8_t header[64] = {};
    std::memcpy(header, text, sizeof text);
    // The copied text fills bytes 0 to 12 and the code page goes to byte 19; the rest stays zero.
    // One byte holds just the low eight bits, so mCodePage is taken from the argument below and
    // not from the parsed header.
    header[19] = static_cast<std::uint8_t>(codePage);
    // Parsed before a member is changed, so a refusal leaves the object as it was.
    // mHeaderRecognised is left alone on success too, since it speaks of the file's own header.
    const ParsedHeader parsed = parseZsfFileHeader(header, sizeof header);
    if (!parsed.known || parsed.kind != FileKind::stream)
        return false;
    mVersion = parsed.version;
    mMaintenance = parsed.maintenance;
    mCodePage = codePage;
    mSupported = parsed.support == SupportClass::supported;
    return true;
}

Tarn::ErrorStatus ZsfFileInt::closeHandingBackFile(kodb::platform::File& file)
{
    // Set for the length of closeFile alone: releaseSystemFile finds it there and moves the system
    // file out in place of closing it. It is cleared afterwards so that no pointer to the caller's
    // object stays behind.
    mHandBack = &file;
    const Tarn::ErrorStatus status = closeFile();
    mHandBack = nullptr;
    // A layout that kept no system file open has none to give.
    if (status == Tarn::eOk && !file.isOpen())
        return Tarn::eFilerError;
    return status;
}

kodb::platform::SystemError ZsfFileInt::releaseSystemFile(kodb::platform::File& file)
{
    // The usual close, whose system status is passed on. With a hand-back waiting nothing is
    // closed, so the move below reports success.
    if (!mHandBack)
        return file.close();
    *mHandBack = std::move(file);
    return kodb::platform::SystemError::success;
}

ZsfFileInt* makeFileFor(FileKind kind)
{
    // A later release and an unrecognised file both end in null here. openForRead turns the first
    // into the paged kind before it calls, and answers the second with its refusal.
    switch (kind) {
    case FileKind::stream: return makeStreamFile();
    case FileKind::paged: return makePagedFile();
    case FileKind::release12: return makeRelease12File();
    default: return nullptr;
    }
}

// Opens the file a second time by its present name, so the copy has a system file and state of its
// own and belongs to the caller. The database and the external reference mark are not carried
// over.
ZsfFileInt* ZsfFileInt::openReadOnlyDuplicate(Tarn::ErrorStatus& status) const
{
    if (layoutKind() == 1) {
        status = Tarn::eNotImplementedYet;
        return nullptr;
    }
    ZsfFileInt* copy = openForRead(mFileName.c_str(), kodb::platform::FileAccess::read, kodb::platform::FileShare::read,
                                   false, status);
    if (!copy)
        return nullptr;
    // The copy has read these from the file, while this handle may have had them changed since by
    // a recovery or a setter; the handle's values win.
    copy->mVersion = mVersion;
    copy->mMaintenance = mMaintenance;
    copy->mCodePage = mCodePage;
    copy->mSecurityFlags = mSecurityFlags;
    copy->mSignatureWord = mSignatureWord;
    return copy;
}

void ZsfFileInt::markTempFile(const char16_t* originalName)
{
    // Without an original name the handle stays unmarked. Once marked, KoZsfFileHandle::close
    // deletes the file by its name after closing it.
    if (!originalName)
        return;
    mTempOriginalName = originalName;
    mTempFile = true;
}

Tarn::ErrorStatus ZsfFileInt::getHeaderWord1CData(std::uint32_t& value) const
{
    // Cleared first, so that a refused call also leaves a defined value.
    value = 0;
    if (layoutKind() != 3)
        return Tarn::eNotImplementedYet;
    value = mSignatureWord;
    return Tarn::eOk;
}

const char16_t* ZsfFileInt::versionGuid()
{
    // The pointer leads into a member string: the handle owns it, and it is gone with the handle.
    // One read serves both this text and the fingerprint.
    return readHeaderGuids() ? mVersionGuid.c_str() : nullptr;
}

const char16_t* ZsfFileInt::fingerprintGuid()
{
    return readHeaderGuids() ? mFingerprintGuid.c_str() : nullptr;
}

namespace {

// Thread rule: each thread's own, written by its own openForRead and read by the read that called it.
thread_local ZsfFileInt::OpeningRefusal tOpeningRefusal;

/// Keeps what the opening found of a file it refuses, with the file's size.
void noteRefusal(ZsfFileInt::OpeningFault fault, const kodb::platform::File& file)
{
    std::uint64_t size = 0;
    if (file.size(size) != kodb::platform::SystemError::success)
        size = 0;
    tOpeningRefusal = {fault, size};
}

} // namespace

// Must be asked on the thread that opened, before its next openForRead. A refusal for another
// cause, such as a missing file or an unsupported version, leaves the fault at none.
ZsfFileInt::OpeningRefusal ZsfFileInt::lastOpeningRefusal()
{
    return tOpeningRefusal;
}

// Reads the first 64 bytes, lets the parser name the kind, settles whether the file is refused,
// then makes the layout's object and lets it read its own structures. The caller owns the result.
// With force or a repair callback a file can come back together with a status other than eOk, so
// the pointer, not the status, tells whether there is something to close.
ZsfFileInt* ZsfFileInt::openForRead(const char16_t* fileName, kodb::platform::FileAccess access,
                                    kodb::platform::FileShare share, bool force, Tarn::ErrorStatus& status,
                                    RepairCallback repair)
{
    using namespace kodb::platform;
    status = Tarn::eOk;
    // Reset before the first return, so that no earlier file's refusal is taken for this one's.
    tOpeningRefusal = {};
    if (!fileName) {
        status = Tarn::eInvalidInput;
        return nullptr;
    }
    File file;
    if (const SystemError error = file.open(fileName, access, share, FileDisposition::openExisting);
        error != SystemError::success) {
        status = mapSystemError(error);
        return nullptr;
    }
    // Character devices and pipes cannot be read at chosen offsets, which the later reads of the
    // file need.
    if (file.kind() == kodb::platform::FileKind::character || file.kind() == kodb::platform::FileKind::pipe) {
        status = Tarn::eFileSystemErr;
        return nullptr;
    }
    std::uint8_t header[64] = {};
    std::size_t got = 0;
    if (file.read(header, sizeof header, got) != SystemError::success)
        got = 0;
    // Gets the count really read, so the zeros that fill up a short header are not taken for bytes
    // of the file.
    const ParsedHeader parsed = parseZsfFileHeader(header, got);

    Tarn::ErrorStatus refusal = Tarn::eOk;
    // A copy, because a later release is changed to the paged kind below while parsed.kind must
    // still tell it apart when the version is set.
    zsf::FileKind kind = parsed.kind;
    if (kind == zsf::FileKind::unrecognised)
        refusal = Tarn::eBadZsfHeader;
    else if (kind == zsf::FileKind::laterRelease) {
        refusal = Tarn::eNotImplementedYet;
        kind = zsf::FileKind::paged;
    } else if (!parsed.known || parsed.maintenanceDamaged)
        refusal = Tarn::eBadZsfHeader;
    else if (parsed.support == SupportClass::obsolete)
        refusal = Tarn::eObsoleteFileFormat;
    else if (parsed.support == SupportClass::unsupported)
        refusal = Tarn::eUnsupportedFileFormat;
    if (refusal != Tarn::eOk && !force) {
        // Just a bad header is noted. If such a file has 40 bytes, got is 40, less than 64, and
        // the fault is shorterThanOpening; with 64 or more it is noDrawingFile.
        if (refusal == Tarn::eBadZsfHeader)
            noteRefusal(got < sizeof header ? OpeningFault::shorterThanOpening : OpeningFault::noDrawingFile, file);
        status = refusal;
        return nullptr;
    }
    std::unique_ptr<ZsfFileInt> interface(makeFileFor(kind));
    // A forced open of an unrecognised file ends here: no layout can be chosen for it, so force
    // does not help.
    if (!interface) {
        status = refusal != Tarn::eOk ? refusal : Tarn::eBadZsfHeader;
        return nullptr;
    }
    interface->takeHeader(parsed);
    if (parsed.kind == zsf::FileKind::laterRelease)
        interface->mVersion = KoDb::kZsfLater;
    // From here the local file is empty and the object owns the system file. This, the header's
    // findings, the access and the repair callback must be in place before openExisting, which
    // works on them.
    interface->mFile = std::move(file);
    interface->mFileName = fileName;
    interface->mAccess = access;
    interface->mShare = share;
    interface->mForWrite = hasAccess(access, FileAccess::write);
    interface->mRepair = repair;
    // A forced open hands out a file whose own structures are damaged too, with the status: recovery reads what it
    // can of it, finding its sections by their sentinels. Structures that found no memory are not damaged: recovery
    // would read a sound file as a broken one.
    const Tarn::ErrorStatus opened = interface->openExisting(header);
    // A caller that asked to hear of repairs gets the repaired copy with the status, to read what it holds.
    const bool repairedForCaller = repair && interface->openedRepairedCopy();
    // A failed opening is given up unless a repaired copy was made for the caller, or force is set
    // and the cause is not lack of memory. The object and its system file go with the unique_ptr.
    if (opened != Tarn::eOk && !repairedForCaller && (!force || opened == Tarn::eOutOfMemory)) {
        // The maps that the opening names cannot be read: the file is cut short or damaged.
        if (opened == Tarn::eBadZsfHeader && interface->lastError() == SystemError::fileCorrupt)
            noteRefusal(OpeningFault::unreadableMaps, interface->mFile);
        status = opened;
        return nullptr;
    }
    // The header's refusal comes before a failure of the structures: a forced obsolete file with
    // damaged maps reports eObsoleteFileFormat.
    status = refusal != Tarn::eOk ? refusal : opened;
    return interface.release();
}

ZsfFileInt* ZsfFileInt::openForWrite(const char16_t* fileName, KoDb::KoDbZsfVersion version, Tarn::ErrorStatus& status)
{
    using namespace kodb::platform;
    status = Tarn::eOk;
    // Tested before the file is touched, since createAlways below empties a file that already has
    // this name.
    if (!fileName || !isSaveVersion(version)) {
        status = Tarn::eInvalidInput;
        return nullptr;
    }
    // The comparison is strict: a version equal to kZsf2004 gets the stream layout, and one above
    // it the paged layout.
    std::unique_ptr<ZsfFileInt> interface(version > KoDb::kZsf2004 ? makePagedFile() : makeStreamFile());
    interface->mVersion = version;
    interface->mMaintenance = saveMaintenance(version);
    interface->mForWrite = true;
    interface->mSupported = true;
    interface->mFileName = fileName;
    interface->mAccess = FileAccess::readWrite;
    interface->mShare = FileShare::none;
    if (const SystemError error =
            interface->mFile.open(fileName, FileAccess::readWrite, FileShare::none, FileDisposition::createAlways,
                                  FileOptions{.writesOutEarly = true});
        error != SystemError::success) {
        status = mapSystemError(error);
        return nullptr;
    }
    // Needs the system file open and empty and the version set. If it fails the object is
    // destroyed, but the newly created file stays on disk.
    status = interface->create();
    if (status != Tarn::eOk)
        return nullptr;
    return interface.release();
}

ZsfFileInt* ZsfFileInt::open(const char16_t* fileName, bool readOnly, Tarn::ErrorStatus& status)
{
    using namespace kodb::platform;
    // A reader lets others write meanwhile; a writer shares reading alone, which keeps a second
    // writer out.
    return readOnly ? openForRead(fileName, FileAccess::read, FileShare::readWrite, false, status)
                    : openForRead(fileName, FileAccess::readWrite, FileShare::read, false, status);
}

ZsfFileInt* ZsfFileInt::openDemandLoadXref(const char16_t* fileName, Tarn::ErrorStatus& status)
{
    // Shares reading alone, so others cannot open the file for writing while its objects are still
    // to be loaded.
    ZsfFileInt* file =
        openForRead(fileName, kodb::platform::FileAccess::read, kodb::platform::FileShare::read, false, status);
    if (file)
        file->markXrefFile();
    return file;
}

} // namespace kodb::zsf

KoZsfFileHandle::KoZsfFileHandle() = default;
KoZsfFileHandle::~KoZsfFileHandle() = default;

KoZsfFileHandle* KoZsfFileHandle::open(const char16_t* fileName, std::int32_t flags, Tarn::ErrorStatus* status,
                                       std::int32_t (*repair)(std::int32_t, std::int32_t, std::int32_t, std::int32_t))
{
    using namespace kodb::platform;
    Tarn::ErrorStatus scratch = Tarn::eOk;
    // Lets the rest write to result whether or not the caller passed a place for the status.
    Tarn::ErrorStatus& result = status ? *status : scratch;
    if ((flags & kRefused) != 0) {
        result = Tarn::eInvalidInput;
        return nullptr;
    }
    const FileAccess access = (flags & kReadWrite) != 0 ? FileAccess::readWrite : FileAccess::read;
    // Flags of 0 share reading and writing; kReadWrite or kShareReadOnly narrows that to reading.
    // kForceShareAll is tested last and so overrides both.
    FileShare share = (flags & (kReadWrite | kShareReadOnly)) == 0 ? FileShare::readWrite : FileShare::read;
    if ((flags & kForceShareAll) != 0)
        share = FileShare::readWrite;
    kodb::zsf::ZsfFileInt* file =
        kodb::zsf::ZsfFileInt::openForRead(fileName, access, share, (flags & kOpenRejected) != 0, result, repair);
    if (file && (flags & kExternalReference) != 0)
        file->markXrefFile();
    return file;
}

Tarn::ErrorStatus KoZsfFileHandle::open(const char16_t* fileName, KoZsfFileHandle*& handle, std::int32_t flags)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    // The old value of handle is overwritten without being closed, and is null after a failed
    // open. As kOpenRejected can give a file with an error status, the handle must be looked at
    // too.
    handle = open(fileName, flags, &status);
    return status;
}

Tarn::ErrorStatus KoZsfFileHandle::close(KoZsfFileHandle*& handle)
{
    if (!handle)
        return Tarn::eOk;
    // The file goes whatever its close does, a failed allocation among it.
    const std::unique_ptr<kodb::zsf::ZsfFileInt> file(static_cast<kodb::zsf::ZsfFileInt*>(handle));
    // Cleared before the close runs, so the caller keeps no pointer to the dying object however
    // the close ends; a second call then finds null and succeeds.
    handle = nullptr;
    const Tarn::ErrorStatus status = file->closeFile();
    // A temporary file goes with its handle.
    if (file->isTempFile())
        (void)kodb::platform::removeFile(file->fileName());
    return status;
}

// Closes the file, copies its bytes to the target through the same system file, and removes the
// source last, so a failure up to then leaves the source in place. Only an invalid argument leaves
// the caller's handle usable.
Tarn::ErrorStatus KoZsfFileHandle::copyCloseAndDelete(KoZsfFileHandle*& handle, const char16_t* targetName)
{
    using namespace kodb::platform;
    using kodb::zsf::mapSystemError;
    using kodb::zsf::ZsfFileInt;
    if (!handle || !targetName)
        return Tarn::eInvalidInput;
    auto* file = static_cast<ZsfFileInt*>(handle);
    // Copied out because the object that holds the name is deleted before the name is needed
    // again.
    const std::u16string source = file->fileName();
    // The copy is read from the file that was open, which its name may no longer reach.
    File from;
    Tarn::ErrorStatus status = file->closeHandingBackFile(from);
    delete file;
    handle = nullptr;
    if (status != Tarn::eOk)
        return status;
    // The target is emptied first, so that a longer old file keeps no tail.
    File to;
    if (const SystemError error =
            to.open(targetName, FileAccess::readWrite, FileShare::readWrite, FileDisposition::createAlways);
        error != SystemError::success)
        return mapSystemError(error);
    std::vector<std::uint8_t> block(65536);
    // Ends at a read of zero bytes, not at a short one. A file of 150000 bytes is read as 65536,
    // 65536 and 18928 bytes, and the fourth read, at offset 150000, gives 0.
    for (std::uint64_t offset = 0;;) {
        std::size_t got = 0;
        if (const SystemError error = from.readAt(offset, block.data(), block.size(), got);
            error != SystemError::success)
            return mapSystemError(error);
        if (got == 0)
            break;
        std::size_t written = 0;
        if (const SystemError error = to.write(block.data(), got, written); error != SystemError::success)
            return mapSystemError(error);
        if (written != got)
            return Tarn::eFilerError;
        offset += got;
    }
    // Checked before the source is removed, as a system may report a failed write only on closing.
    if (const SystemError error = to.close(); error != SystemError::success)
        return mapSystemError(error);
    // The name is deleted only while it names the handle's own file: a file put in its place stays, and the
    // handle's own, whose name went with that, is gone once closed. One that another name still reaches is not.
    FileNaming naming = FileNaming::itself;
    bool named = true;
    // Asked while the source is still open, since the open file is what the name is compared with.
    if (const SystemError error = from.naming(source, naming, named); error != SystemError::success)
        return mapSystemError(error);
    (void)from.close();
    // The name now belongs to a different file, which is left alone. If the handle's own file is
    // still reachable by another name it has not been deleted, and that is reported as
    // eFilerError.
    if (naming == FileNaming::another)
        return named ? Tarn::eFilerError : Tarn::eOk;
    if (const SystemError error = removeFile(source); error != SystemError::success)
        return mapSystemError(error);
    return Tarn::eOk;
}

std::int32_t KoZsfFileHandle::numberOfOpenZsfFiles()
{
    return kodb::zsf::gOpenFiles.load();
}
