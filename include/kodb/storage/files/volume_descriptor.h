#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

/// What one volume's file system allows in paths and names, and what is known of its drive. One descriptor exists
/// per root text ("C:", "\\server\share", and "/" for this system's own tree, whose root name is empty) for the
/// life of the process; paths point at them without owning them.
class KODB_API CQvUiVolumeDescriptor
{
public:
    enum FileSystem : std::uint32_t {
        kFsNone = 0,
        kFsEmpty = 1,
        kFsNtfs = 2,
        kFsFat = 3,
        kFsVfat = 4,
        kFsHpfs = 5,
        kFsCdfs = 6,
        kFsUfs = 8,
    };
    enum DriveFlags : std::uint32_t {
        kFixed = 1,
        kRemovable = 2,
        kCdRom = 4,
        kRemote = 8,
        kRamDisk = 16,
        kReadOnly = 32,
        kCompareCase = 64,
    };

    virtual ~CQvUiVolumeDescriptor() = default;
    bool IsReadOnly() const { return mDriveFlags & kReadOnly; }
    /// The file system's rule for a whole path and for one name.
    virtual bool IsValidPath(const std::u16string& text, bool allowWildcards) const;
    virtual bool IsValidName(const std::u16string& text, bool allowWildcards) const;
    bool ComparesCaseSensitively() const { return mDriveFlags & kCompareCase; }
    bool IsCasePreserving() const { return mFileSystemFlags & 2; }
    bool IsCaseSensitive() const { return mFileSystemFlags & 1; }
    /// Upper-cases the text unless the volume keeps case.
    void NormalizeCase(std::u16string& text) const;
    bool NamesMatch(const std::u16string* a, const std::u16string* b) const;
    bool NamesMatch(const char16_t* a, const std::u16string& b) const;
    const std::u16string& GetRootName() const { return mRootName; }
    std::int32_t GetFreeKilobytes() const;
    bool HasFreeSpace(std::uint32_t bytes) const;
    /// Whether the volume now there is still the one described.
    bool IsSameMedium() const;

    FileSystem fileSystem() const { return mKind; }
    std::uint32_t driveFlags() const { return mDriveFlags; }
    std::uint32_t maxComponentLength() const { return mMaxComponent; }
    std::uint32_t maxPathLength() const { return mMaxPath; }

    /// The descriptor of a root text, made on first request; null for an empty root.
    static CQvUiVolumeDescriptor* GetVolumeDescriptor(const std::u16string& root);
    /// Makes a new descriptor of the kind that the root's file system asks for and keeps it.
    static CQvUiVolumeDescriptor* CreateVolumeDescriptor(const std::u16string& root);
    static FileSystem DetectFileSystem(const std::u16string& root);
    static std::uint64_t GetFreeBytes(const std::u16string& root);

protected:
    CQvUiVolumeDescriptor(FileSystem kind, const std::u16string& root);
    bool refused(char16_t c, bool name, bool allowWildcards) const;
    bool pathRule(const std::u16string& text, bool allowWildcards) const;
    bool nameRule(const std::u16string& text, bool allowWildcards) const;

    FileSystem mKind;
    std::uint32_t mDriveFlags = 0;
    std::u16string mRootName;
    std::u16string mLookupRoot;
    std::uint32_t mMaxComponent = 255;
    std::uint32_t mMaxPath = 259;
    char16_t mSeparator = u'\\';
    std::uint32_t mSerialNumber = 0;
    std::uint32_t mFileSystemFlags = 2;
    std::u16string mVolumeLabel;
    std::u16string mRemoteName;
    const char16_t* mNetworkPrefix = u"\\\\";
};
