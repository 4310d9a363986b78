/*
 * Judges names, paths, free space and medium changes for a volume through descriptors kept in one
 * process-wide list. GetVolumeDescriptor searches that list by root; on a miss
 * CreateVolumeDescriptor lets DetectFileSystem pick the class, whose base constructor takes a
 * snapshot of limits, label, serial number and flags. The validity and matching checks work from
 * that snapshot without asking the platform again, while the free space calls query it each time.
 * IsSameMedium holds the snapshot against a fresh query. Only the root "/" is ever asked about;
 * other roots that are not empty become kFsNone descriptors.
 */
#include <kodb/storage/files/volume_descriptor.h>

#include <kodb/platform/files/file_system.h>
#include <kodb/platform/text/characters.h>

#include <memory>
#include <mutex>
#include <vector>

namespace platform = kodb::platform;

namespace {

// Works on its own copy, so the caller's text is untouched. Each UTF-16 unit is mapped alone,
// which keeps the length the same.
std::u16string upper(std::u16string text)
{
    for (char16_t& c : text)
        c = kodb::text::toUpper(c);
    return text;
}

// The place on this system that answers for a root: this system's own tree for "/", nothing for drive letters
// and network names (they are kept as stored references, and no volume answers for them here).
bool askable(const std::u16string& root)
{
    return root == u"/";
}

} // namespace

// Replaces both validity checks of the base with the 8.3 rules: up to eight characters, then at
// most one dot with up to three more.
class CQvUiFATVolumeDescriptor final : public CQvUiVolumeDescriptor
{
public:
    explicit CQvUiFATVolumeDescriptor(const std::u16string& root) : CQvUiVolumeDescriptor(kFsFat, root)
    {
        // The base constructor has already run and set 4095 for "/", so this assignment has to
        // stay in the body to win.
        mMaxPath = 81;
    }

    bool IsValidName(const std::u16string& name, bool allowWildcards) const override
    {
        // Accepted before the dot rule, which would refuse "..": its first dot is at 0 and its
        // last at 1.
        if (name.empty() || name == u"." || name == u"..")
            return true;
        const std::size_t dot = name.find(u'.');
        if (name.size() > 12 || (name.size() > 8 && dot == std::u16string::npos))
            return false;
        for (char16_t c : name)
            if (c < 32 || refused(c, true, allowWildcards))
                return false;
        if (dot == std::u16string::npos)
            return true;
        // The extension length counts the dot. "README.TXT" has its dot at 6 and 10 - 6 = 4
        // passes; "A.HTML" gives 6 - 1 = 5 and is refused.
        return dot == name.rfind(u'.') && dot <= 8 && name.size() - dot <= 4;
    }

    bool IsValidPath(const std::u16string& text, bool allowWildcards) const override
    {
        if (text.size() > mMaxPath)
            return false;
        // Checking the last colon is enough: if it is at index 1, only index 0 lies before it, and
        // that must be a letter. "C:\A" passes, "AB:\C" has its colon at 2 and fails.
        const std::size_t colon = text.rfind(u':');
        if (colon != std::u16string::npos && (colon != 1 || !kodb::text::isAlpha(text[0])))
            return false;
        std::u16string rest = text;
        // Takes components off the end. For "C:\A.TXT" the first cut is at 2 and checks "A.TXT",
        // leaving "C:"; the next cut is at the colon, the component after it is empty, and the
        // walk ends with true before the drive letter is judged as a name.
        while (!rest.empty()) {
            std::size_t cut = rest.rfind(u'\\');
            if (cut == std::u16string::npos)
                cut = rest.rfind(u':');
            const std::u16string component = cut == std::u16string::npos ? rest : rest.substr(cut + 1);
            if (component.empty())
                return true;
            if (!IsValidName(component, allowWildcards))
                return false;
            rest = cut == std::u16string::npos ? std::u16string() : rest.substr(0, cut);
        }
        return true;
    }
};

// The other file systems differ only in the characters their rules refuse (see refused()).
#define KODB_VOLUME_CLASS(Name, Kind)                                                    \
    class Name final : public CQvUiVolumeDescriptor                                      \
    {                                                                                    \
    public:                                                                              \
        explicit Name(const std::u16string& root) : CQvUiVolumeDescriptor(Kind, root) {} \
    };
KODB_VOLUME_CLASS(CQvUiNOFSVolumeDescriptor, kFsNone)
KODB_VOLUME_CLASS(CQvUiNTFSVolumeDescriptor, kFsNtfs)
KODB_VOLUME_CLASS(CQvUiVFATVolumeDescriptor, kFsVfat)
KODB_VOLUME_CLASS(CQvUiHPFSVolumeDescriptor, kFsHpfs)
KODB_VOLUME_CLASS(CQvUiUFSVolumeDescriptor, kFsUfs)
#undef KODB_VOLUME_CLASS

class CQvUiCDFSVolumeDescriptor final : public CQvUiVolumeDescriptor
{
public:
    explicit CQvUiCDFSVolumeDescriptor(const std::u16string& root) : CQvUiVolumeDescriptor(kFsCdfs, root)
    {
        mFileSystemFlags = 0;
        // Can only lower the limit the base constructor read from the volume: 255 becomes 37,
        // while 30 would stay 30.
        mMaxComponent = std::min<std::uint32_t>(mMaxComponent, 37);
    }
};

namespace {

// Thread rule: the descriptors are made and found under this lock, by any thread, and live until the process ends.
std::recursive_mutex gLock;
// The vector has no locking of its own, so gLock must be held while it is searched or grown, as
// both callers do.
std::vector<std::unique_ptr<CQvUiVolumeDescriptor>>& descriptors()
{
    static std::vector<std::unique_ptr<CQvUiVolumeDescriptor>> all;
    return all;
}

} // namespace

// The root is kept twice: mRootName is empty for "/", while mLookupRoot keeps the text as given,
// because the list search and the later platform queries compare against it.
CQvUiVolumeDescriptor::CQvUiVolumeDescriptor(FileSystem kind, const std::u16string& root)
    : mKind(kind), mRootName(root == u"/" ? std::u16string() : root), mLookupRoot(root)
{
    if (askable(root)) {
        platform::VolumeInformation info;
        if (platform::succeeded(platform::volumeInformation(u"/", info))) {
            // A reported length of 0 is stored as 255. IsSameMedium makes the same substitution
            // before comparing, so the two must change together.
            mMaxComponent = info.maximumNameLength ? info.maximumNameLength : 255;
            mSerialNumber = info.serialNumber;
            // Bit 1 stands for case sensitive and bit 2 for case preserving, so a volume with both
            // stores 3.
            mFileSystemFlags = (info.caseSensitive ? 1u : 0u) | (info.casePreserving ? 2u : 0u);
            mVolumeLabel = info.label;
            switch (info.drive) {
            case platform::DriveKind::removable: mDriveFlags |= kRemovable; break;
            case platform::DriveKind::fixed: mDriveFlags |= kFixed; break;
            case platform::DriveKind::remote: mDriveFlags |= kRemote; break;
            case platform::DriveKind::cdRom: mDriveFlags |= kCdRom | kReadOnly; break;
            case platform::DriveKind::ramDisk: mDriveFlags |= kRamDisk; break;
            default: break;
            }
            if (info.readOnly)
                mDriveFlags |= kReadOnly;
        }
        // This system's paths are longer than the drive paths of stored references.
        mMaxPath = 4095;
    } else if (root.size() >= 2 && root[0] == u'\\' && root[1] == u'\\') {
        mDriveFlags |= kRemote; // a network name with no root folder here
    }
}

// Returns true when the character is not allowed. With name set, the colon and backslash are
// refused as well, since they separate the parts of a path. The FAT set holds those two itself, so
// pathRule would refuse "C:\X" for that kind; its class therefore checks paths component by
// component.
bool CQvUiVolumeDescriptor::refused(char16_t c, bool name, bool allowWildcards) const
{
    if (!allowWildcards && (c == u'*' || c == u'?'))
        return true;
    if (name && (c == u':' || c == u'\\'))
        return true;
    std::u16string_view set;
    switch (mKind) {
    case kFsNtfs:
    case kFsVfat: set = u"/<>|\""; break;
    case kFsHpfs: set = u"&/<>|\""; break;
    case kFsUfs: set = u"/<>|!#%;\""; break;
    case kFsFat: set = u"/:<>\\|;=[]\"+, "; break;
    default: set = u"/<>\""; break;
    }
    return set.find(c) != std::u16string_view::npos;
}

bool CQvUiVolumeDescriptor::pathRule(const std::u16string& text, bool allowWildcards) const
{
    if (text.size() > mMaxPath)
        return false;
    const std::size_t colon = text.rfind(u':');
    if (colon != std::u16string::npos && (colon != 1 || !kodb::text::isAlpha(text[0])))
        return false;
    for (char16_t c : text)
        if (c < 32 || refused(c, false, allowWildcards))
            return false;
    // The search starts at index 1, so the network prefix may open a path but not appear later in
    // it.
    return text.size() < 2 || text.find(mNetworkPrefix, 1) == std::u16string::npos;
}

// An empty text passes, as there is no character to refuse; callers that need a real name must
// test for that themselves.
bool CQvUiVolumeDescriptor::nameRule(const std::u16string& text, bool allowWildcards) const
{
    if (text.size() > mMaxComponent)
        return false;
    for (char16_t c : text)
        if (c < 32 || refused(c, true, allowWildcards))
            return false;
    return true;
}

bool CQvUiVolumeDescriptor::IsValidPath(const std::u16string& text, bool allowWildcards) const
{
    return pathRule(text, allowWildcards);
}

bool CQvUiVolumeDescriptor::IsValidName(const std::u16string& text, bool allowWildcards) const
{
    return nameRule(text, allowWildcards);
}

void CQvUiVolumeDescriptor::NormalizeCase(std::u16string& text) const
{
    if (!IsCasePreserving())
        text = upper(text);
}

// A null pointer matches nothing, not even another null.
bool CQvUiVolumeDescriptor::NamesMatch(const std::u16string* a, const std::u16string* b) const
{
    if (!a || !b)
        return false;
    return ComparesCaseSensitively() ? *a == *b : upper(*a) == upper(*b);
}

bool CQvUiVolumeDescriptor::NamesMatch(const char16_t* a, const std::u16string& b) const
{
    if (!a)
        return false;
    const std::u16string text(a);
    return NamesMatch(&text, &b);
}

std::uint64_t CQvUiVolumeDescriptor::GetFreeBytes(const std::u16string& root)
{
    std::uint64_t free = 0, total = 0;
    if (askable(root) && platform::succeeded(platform::volumeSpace(u"/", free, total)))
        return free;
    // Stands in when the root cannot be asked or the query fails. GetFreeKilobytes then reports
    // 2147483647 / 1024 = 2097151, and HasFreeSpace says yes to any request below 2147483647
    // bytes.
    return 2147483647;
}

std::int32_t CQvUiVolumeDescriptor::GetFreeKilobytes() const
{
    // The cap is applied in 64 bits before the cast, so a huge volume gives the largest 32-bit
    // value instead of a wrapped one.
    return std::int32_t(std::min<std::uint64_t>(GetFreeBytes(mLookupRoot) / 1024, 2147483647));
}

bool CQvUiVolumeDescriptor::HasFreeSpace(std::uint32_t bytes) const
{
    // Strictly greater: a request for exactly the free amount is refused.
    return GetFreeBytes(mLookupRoot) > bytes;
}

bool CQvUiVolumeDescriptor::IsSameMedium() const
{
    // Fixed and RAM disks are taken as unchanged without a query; other drives must be asked
    // again, and one that cannot answer counts as changed.
    if (mDriveFlags & (kFixed | kRamDisk))
        return true;
    platform::VolumeInformation info;
    if (!askable(mLookupRoot) || !platform::succeeded(platform::volumeInformation(u"/", info)))
        return false;
    if (upper(info.label) != upper(mVolumeLabel) || info.serialNumber != mSerialNumber ||
        (info.maximumNameLength ? info.maximumNameLength : 255) != mMaxComponent)
        return false;
    return DetectFileSystem(mLookupRoot) == mKind && mKind != kFsNone;
}

CQvUiVolumeDescriptor::FileSystem CQvUiVolumeDescriptor::DetectFileSystem(const std::u16string& root)
{
    if (root.empty())
        return kFsEmpty;
    platform::VolumeInformation info;
    if (!askable(root) || !platform::succeeded(platform::volumeInformation(u"/", info)))
        return kFsNone;
    // Upper case makes the comparisons below ignore case, so "nfs4" becomes "NFS4" and is caught
    // by the substring test for NFS.
    const std::u16string name = upper(info.fileSystemName);
    if (name == u"NTFS")
        return kFsNtfs;
    if (name == u"HPFS")
        return kFsHpfs;
    if (name == u"CDFS" || name == u"ISO9660" || name == u"UDF")
        return kFsCdfs;
    if (name.find(u"NFS") != std::u16string::npos)
        return kFsUfs;
    // Any other name is sorted by its component length: 12 is 8 + 1 + 3, the 8.3 form, and gives
    // kFsFat; "ext4" with 255 gives kFsVfat.
    return info.maximumNameLength == 12 ? kFsFat : kFsVfat;
}

CQvUiVolumeDescriptor* CQvUiVolumeDescriptor::GetVolumeDescriptor(const std::u16string& root)
{
    if (root.empty())
        return nullptr;
    // Held from the search through the creation, so two threads asking for a new root do not both
    // add one. CreateVolumeDescriptor locks again on the same thread, which is why the mutex is
    // recursive.
    std::lock_guard lock(gLock);
    for (const auto& d : descriptors())
        if (d->mLookupRoot == root)
            return d.get();
    return CreateVolumeDescriptor(root);
}

// Does not look for an existing descriptor: a direct call for a known root adds another, and
// GetVolumeDescriptor goes on returning the earlier one.
CQvUiVolumeDescriptor* CQvUiVolumeDescriptor::CreateVolumeDescriptor(const std::u16string& root)
{
    std::lock_guard lock(gLock);
    std::unique_ptr<CQvUiVolumeDescriptor> made;
    switch (DetectFileSystem(root)) {
    case kFsNone: made = std::make_unique<CQvUiNOFSVolumeDescriptor>(root); break;
    case kFsNtfs: made = std::make_unique<CQvUiNTFSVolumeDescriptor>(root); break;
    case kFsFat: made = std::make_unique<CQvUiFATVolumeDescriptor>(root); break;
    case kFsVfat: made = std::make_unique<CQvUiVFATVolumeDescriptor>(root); break;
    case kFsHpfs: made = std::make_unique<CQvUiHPFSVolumeDescriptor>(root); break;
    case kFsCdfs: made = std::make_unique<CQvUiCDFSVolumeDescriptor>(root); break;
    case kFsUfs: made = std::make_unique<CQvUiUFSVolumeDescriptor>(root); break;
    default: return nullptr;
    }
    // The list owns the object through a unique_ptr, so growing the vector moves only the owners
    // and pointers already handed out stay valid.
    descriptors().push_back(std::move(made));
    return descriptors().back().get();
}
