// The drawing file handle: recognising a file, choosing its layout, and the section table they share.

#include "formats/zsf/containers/drawing_file.h"

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/system/machine.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace kodb::zsf {

namespace {

// Thread rule: atomic, as files are opened and closed on any thread; so are the counters of scratch names below.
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

bool kodbRirFileExists(const std::u16string& drawing)
{
    std::u16string lock = drawing;
    const std::size_t dot = lock.find_last_of(u'.');
    const std::size_t slash = lock.find_last_of(u"/\\");
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
        lock.erase(dot);
    lock += u".rir";
    kodb::platform::File probe;
    return probe.open(lock, kodb::platform::FileAccess::none, kodb::platform::FileShare::readWrite,
                      kodb::platform::FileDisposition::openExisting) == kodb::platform::SystemError::success;
}

namespace {

// The most bytes that a name in a folder may have, and the most that scratchNameBeside adds to the target's: ".~",
// ten digits, "-", ten digits, ".tmp".
constexpr std::size_t kNameRoom = 255;
constexpr std::size_t kScratchSuffixRoom = 27;

// The target's name as its scratch files begin: cut, where it is long, so that a scratch name still fits in a
// folder. The cut falls between characters, and counts the bytes that the name takes on disk.
std::u16string_view scratchStem(std::u16string_view targetName)
{
    std::size_t bytes = 0;
    for (std::size_t at = 0; at < targetName.size();) {
        const char16_t c = targetName[at];
        const bool pair = c >= 0xD800 && c < 0xDC00 && at + 1 < targetName.size() && targetName[at + 1] >= 0xDC00 &&
                          targetName[at + 1] < 0xE000;
        const std::size_t size = c < 0x80 ? 1 : c < 0x800 ? 2 : pair ? 4 : 3;
        if (bytes + size > kNameRoom - kScratchSuffixRoom)
            return targetName.substr(0, at);
        bytes += size;
        at += pair ? 2 : 1;
    }
    return targetName;
}

} // namespace

std::u16string scratchNameBeside(const std::u16string& target)
{
    static std::atomic<std::uint32_t> counter{0};
    const std::string suffix =
        ".~" + std::to_string(kodb::platform::processId()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
    const std::size_t slash = target.find_last_of(u"/\\");
    const std::size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
    return target.substr(0, nameAt) + std::u16string(scratchStem(std::u16string_view(target).substr(nameAt))) +
           std::u16string(suffix.begin(), suffix.end());
}

namespace {

// Whether a name is the target's name (as scratchStem cuts it) followed by what scratchNameBeside adds: ".~",
// digits, "-", digits, ".tmp".
bool isScratchOf(std::u16string_view name, std::u16string_view targetName)
{
    targetName = scratchStem(targetName);
    constexpr std::u16string_view kOpen = u".~";
    constexpr std::u16string_view kClose = u".tmp";
    if (name.size() < targetName.size() + kOpen.size() + kClose.size() + 3 ||
        name.substr(0, targetName.size()) != targetName)
        return false;
    std::u16string_view rest = name.substr(targetName.size());
    if (rest.substr(0, kOpen.size()) != kOpen || rest.substr(rest.size() - kClose.size()) != kClose)
        return false;
    rest = rest.substr(kOpen.size(), rest.size() - kOpen.size() - kClose.size());
    const std::size_t dash = rest.find(u'-');
    const auto digits = [](std::u16string_view text) {
        if (text.empty())
            return false;
        for (const char16_t c : text)
            if (c < u'0' || c > u'9')
                return false;
        return true;
    };
    return dash != std::u16string_view::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

} // namespace

void removeStaleScratchesBeside(const std::u16string& target)
{
    using namespace kodb::platform;
    const std::size_t slash = target.find_last_of(u"/\\");
    const std::u16string folder = slash == std::u16string::npos ? std::u16string() : target.substr(0, slash + 1);
    const std::u16string targetName = slash == std::u16string::npos ? target : target.substr(slash + 1);
    FolderSearch search;
    if (search.start(folder + u"*.tmp") != SystemError::success)
        return;
    std::vector<std::u16string> stale;
    FolderEntry entry;
    while (search.next(entry))
        if (isScratchOf(entry.name, targetName))
            stale.push_back(folder + entry.name);
    for (const std::u16string& path : stale) {
        // A save that runs holds its scratch shared with nobody, so only a scratch that nobody holds opens here.
        File probe;
        if (probe.open(path, FileAccess::readWrite, FileShare::none, FileDisposition::openExisting) !=
            SystemError::success)
            continue;
        (void)probe.close();
        (void)removeFile(path);
    }
}

Tarn::ErrorStatus FileReplacement::begin(const std::u16string& name)
{
    discard();
    mCompleted = false;
    mTarget = kodb::platform::followLinks(name);
    // A rename would replace a read-only file as readily as any other, where writing it is refused.
    kodb::platform::FileAttributes attributes;
    if (kodb::platform::fileAttributes(mTarget, attributes) == kodb::platform::SystemError::success &&
        !attributes.isFolder && attributes.readOnly)
        return Tarn::eFileAccessErr;
    removeStaleScratchesBeside(mTarget);
    mScratch = scratchNameBeside(mTarget);
    return Tarn::eOk;
}

Tarn::ErrorStatus FileReplacement::holdTarget(kodb::platform::File& held) const
{
    using namespace kodb::platform;
    // Writing the file in place would be refused while another open holds it without sharing writes, or while it
    // is open at all: the rename is, too.
    FileAttributes attributes;
    if (fileAttributes(mTarget, attributes) == SystemError::success && !attributes.isFolder)
        if (const SystemError refused =
                held.open(mTarget, FileAccess::readWrite, FileShare::none, FileDisposition::openExisting);
            refused != SystemError::success && refused != SystemError::fileNotFound)
            return mapSystemError(refused);
    return Tarn::eOk;
}

Tarn::ErrorStatus FileReplacement::targetIsFree() const
{
    kodb::platform::File held;
    return holdTarget(held);
}

Tarn::ErrorStatus FileReplacement::complete()
{
    using namespace kodb::platform;
    // The file is held, shared with nobody, until it has been replaced.
    File held;
    if (const Tarn::ErrorStatus refused = holdTarget(held); refused != Tarn::eOk) {
        discard();
        return refused;
    }
    // The drawing keeps who may read and write it: a private one does not become readable by all.
    if (held.isOpen())
        if (const SystemError kept = copyAccessRights(mTarget, mScratch); kept != SystemError::success) {
            (void)held.close();
            discard();
            return mapSystemError(kept);
        }
    const SystemError renamed = renameFile(mScratch, mTarget, true);
    (void)held.close();
    if (renamed != SystemError::success) {
        discard();
        return mapSystemError(renamed);
    }
    mCompleted = true;
    return Tarn::eOk;
}

void FileReplacement::discard()
{
    if (!mCompleted && !mScratch.empty())
        (void)kodb::platform::removeFile(mScratch);
    mScratch.clear();
}

const SectionDescription* describeSection(Section section)
{
    for (const SectionDescription& description : kSections)
        if (description.number == section)
            return &description;
    return nullptr;
}

const SectionDescription* sectionTable(int& count)
{
    count = static_cast<int>(sizeof(kSections) / sizeof(kSections[0]));
    return kSections;
}

ZsfFileInt::ZsfFileInt()
{
    ++gOpenFiles;
}

ZsfFileInt::~ZsfFileInt()
{
    --gOpenFiles;
}

Tarn::ErrorStatus ZsfFileInt::getVersion(KoDb::KoDbZsfVersion& version, std::int32_t& maintenance) const
{
    version = mVersion;
    maintenance = mMaintenance;
    return Tarn::eOk;
}

bool ZsfFileInt::readFileBytes(std::uint64_t offset, std::uint8_t* bytes, std::size_t count)
{
    std::size_t got = 0;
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

Tarn::ErrorStatus ZsfFileInt::setFileTimes(const kodb::platform::FileTime&, const kodb::platform::FileTime& access,
                                           const kodb::platform::FileTime& write)
{
    return mFile.setTimes(&access, &write) == kodb::platform::SystemError::success ? Tarn::eOk : Tarn::eFilerError;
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
    mSupported = header.known && header.support == SupportClass::supported;
    mHeaderRecognised = header.known;
}

bool ZsfFileInt::adoptVersionText(const std::uint8_t (&text)[13], std::int32_t codePage)
{
    // The copy has the layout of the header's first bytes; the writer's own versions are not in it.
    std::uint8_t header[64] = {};
    std::memcpy(header, text, sizeof text);
    header[19] = static_cast<std::uint8_t>(codePage);
    const ParsedHeader parsed = parseZsfFileHeader(header, sizeof header);
    if (!parsed.known || parsed.kind != FileKind::stream)
        return false;
    mVersion = parsed.version;
    mMaintenance = parsed.maintenance;
    mCodePage = codePage;
    mSupported = parsed.support == SupportClass::supported;
    return true;
}

ZsfFileInt* makeFileFor(FileKind kind)
{
    switch (kind) {
    case FileKind::stream: return makeStreamFile();
    case FileKind::paged: return makePagedFile();
    default: return nullptr;
    }
}

ZsfFileInt* ZsfFileInt::openForRead(const char16_t* fileName, kodb::platform::FileAccess access,
                                    kodb::platform::FileShare share, bool force, Tarn::ErrorStatus& status,
                                    RepairCallback repair)
{
    using namespace kodb::platform;
    status = Tarn::eOk;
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
    if (file.kind() == kodb::platform::FileKind::character || file.kind() == kodb::platform::FileKind::pipe) {
        status = Tarn::eFileSystemErr;
        return nullptr;
    }
    std::uint8_t header[64] = {};
    std::size_t got = 0;
    if (file.read(header, sizeof header, got) != SystemError::success)
        got = 0;
    const ParsedHeader parsed = parseZsfFileHeader(header, got);

    Tarn::ErrorStatus refusal = Tarn::eOk;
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
        status = refusal;
        return nullptr;
    }
    if (kind == zsf::FileKind::release12) {
        // TODO(formats/release12): read files of release 12 and older through their own interface.
        status = refusal != Tarn::eOk ? refusal : Tarn::eNotImplementedYet;
        return nullptr;
    }
    std::unique_ptr<ZsfFileInt> interface(makeFileFor(kind));
    if (!interface) {
        status = refusal != Tarn::eOk ? refusal : Tarn::eBadZsfHeader;
        return nullptr;
    }
    interface->takeHeader(parsed);
    if (parsed.kind == zsf::FileKind::laterRelease)
        interface->mVersion = KoDb::kZsfLater;
    interface->mFile = std::move(file);
    interface->mFileName = fileName;
    interface->mAccess = access;
    interface->mShare = share;
    interface->mForWrite = hasAccess(access, FileAccess::write);
    interface->mRepair = repair;
    // A forced open hands out a file whose own structures are damaged too, with the status: recovery reads what it
    // can of it, finding its sections by their sentinels.
    const Tarn::ErrorStatus opened = interface->openExisting(header);
    if (opened != Tarn::eOk && !force) {
        status = opened;
        return nullptr;
    }
    status = refusal != Tarn::eOk ? refusal : opened;
    return interface.release();
}

ZsfFileInt* ZsfFileInt::openForWrite(const char16_t* fileName, KoDb::KoDbZsfVersion version, Tarn::ErrorStatus& status)
{
    using namespace kodb::platform;
    status = Tarn::eOk;
    if (!fileName || !isSaveVersion(version)) {
        status = Tarn::eInvalidInput;
        return nullptr;
    }
    std::unique_ptr<ZsfFileInt> interface(version > KoDb::kZsf2004 ? makePagedFile() : makeStreamFile());
    interface->mVersion = version;
    interface->mMaintenance = saveMaintenance(version);
    interface->mForWrite = true;
    interface->mSupported = true;
    interface->mFileName = fileName;
    interface->mAccess = FileAccess::readWrite;
    interface->mShare = FileShare::none;
    if (const SystemError error =
            interface->mFile.open(fileName, FileAccess::readWrite, FileShare::none, FileDisposition::createAlways);
        error != SystemError::success) {
        status = mapSystemError(error);
        return nullptr;
    }
    status = interface->create();
    if (status != Tarn::eOk)
        return nullptr;
    return interface.release();
}

ZsfFileInt* ZsfFileInt::open(const char16_t* fileName, bool readOnly, Tarn::ErrorStatus& status)
{
    using namespace kodb::platform;
    return readOnly ? openForRead(fileName, FileAccess::read, FileShare::readWrite, false, status)
                    : openForRead(fileName, FileAccess::readWrite, FileShare::read, false, status);
}

ZsfFileInt* ZsfFileInt::openDemandLoadXref(const char16_t* fileName, Tarn::ErrorStatus& status)
{
    ZsfFileInt* file =
        openForRead(fileName, kodb::platform::FileAccess::read, kodb::platform::FileShare::read, false, status);
    if (file)
        file->markXrefFile();
    return file;
}

Tarn::ErrorStatus ZsfFileInt::copyCloseAndDelete(KoZsfFileHandle*& handle, const char16_t* targetName)
{
    using namespace kodb::platform;
    if (!handle || !targetName)
        return Tarn::eInvalidInput;
    auto* file = static_cast<ZsfFileInt*>(handle);
    const std::u16string source = file->mFileName;
    Tarn::ErrorStatus status = file->closeFile();
    delete file;
    handle = nullptr;
    if (status != Tarn::eOk)
        return status;
    // The target is emptied first, so that a longer old file keeps no tail.
    File from;
    File to;
    if (const SystemError error =
            from.open(source, FileAccess::read, FileShare::readWrite, FileDisposition::openExisting);
        error != SystemError::success)
        return mapSystemError(error);
    if (const SystemError error =
            to.open(targetName, FileAccess::readWrite, FileShare::readWrite, FileDisposition::createAlways);
        error != SystemError::success)
        return mapSystemError(error);
    std::vector<std::uint8_t> block(65536);
    while (true) {
        std::size_t got = 0;
        if (const SystemError error = from.read(block.data(), block.size(), got); error != SystemError::success)
            return mapSystemError(error);
        if (got == 0)
            break;
        std::size_t written = 0;
        if (const SystemError error = to.write(block.data(), got, written); error != SystemError::success)
            return mapSystemError(error);
        if (written != got)
            return Tarn::eFilerError;
    }
    if (const SystemError error = to.close(); error != SystemError::success)
        return mapSystemError(error);
    (void)from.close();
    if (const SystemError error = removeFile(source); error != SystemError::success)
        return mapSystemError(error);
    return Tarn::eOk;
}

} // namespace kodb::zsf

KoZsfFileHandle::KoZsfFileHandle() = default;
KoZsfFileHandle::~KoZsfFileHandle() = default;

KoZsfFileHandle* KoZsfFileHandle::open(const char16_t* fileName, std::int32_t flags, Tarn::ErrorStatus* status,
                                       std::int32_t (*repair)(std::int32_t, std::int32_t, std::int32_t, std::int32_t))
{
    using namespace kodb::platform;
    Tarn::ErrorStatus scratch = Tarn::eOk;
    Tarn::ErrorStatus& result = status ? *status : scratch;
    if ((flags & kRefused) != 0) {
        result = Tarn::eInvalidInput;
        return nullptr;
    }
    const FileAccess access = (flags & kReadWrite) != 0 ? FileAccess::readWrite : FileAccess::read;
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
    handle = open(fileName, flags, &status);
    return status;
}

Tarn::ErrorStatus KoZsfFileHandle::close(KoZsfFileHandle*& handle)
{
    if (!handle)
        return Tarn::eOk;
    auto* file = static_cast<kodb::zsf::ZsfFileInt*>(handle);
    const Tarn::ErrorStatus status = file->closeFile();
    delete file;
    handle = nullptr;
    return status;
}

std::int32_t KoZsfFileHandle::numberOfOpenZsfFiles()
{
    return kodb::zsf::gOpenFiles.load();
}
