#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class KoDbDatabase;

/// A copy of one entry of a drawing's file dependency list, handed to the caller, who owns it.
struct KODB_API KoFileDependencyInfo
{
    std::u16string fullFileName; ///< the name as the using code gave it
    std::u16string fileName;     ///< name and extension only
    std::u16string foundPath;    ///< the folder where the file was found
    std::u16string fingerprint;  ///< drawings of external references: the drawing's fingerprint text
    std::u16string version;      ///< drawings of external references: the version text recorded at the last save
    std::u16string feature;      ///< the kind of dependency, such as "Tarn:XRef" or "Tarn:Text"
    bool modified = false;       ///< the file differs from what was recorded at the last save
    bool affectsGraphics = false;
    std::int32_t index = 0;
    std::uint32_t timeStamp = 0; ///< the file's time as found now
    std::uint32_t fileSize = 0;  ///< the file's size as found now
    std::int32_t referenceCount = 0;
};

/// The list of outside files that a drawing depends on, each under a feature name (compared without regard to
/// case). Own entries are numbered from 1; entries merged in from the lists of referenced drawings carry
/// numbers above 0x10000 and are never saved with this drawing.
class KODB_API KoFileDependencyManager
{
public:
    virtual ~KoFileDependencyManager();

    /// The index of the entry for a file, made when missing (the file must then be found, else 0). A listed
    /// entry gains a reference unless noReference is set. 0 for a null or empty feature or name.
    virtual std::int32_t createEntry(const char16_t* feature, const char16_t* fullFileName, bool affectsGraphics,
                                     bool noReference) = 0;
    /// A new copy of an entry, refreshed from the file first (from what was last found with useCachedInfo).
    /// eKeyNotFound when no entry has the index or the file cannot be found.
    virtual Tarn::ErrorStatus getEntry(std::int32_t index, KoFileDependencyInfo*& info, bool useCachedInfo) = 0;
    virtual Tarn::ErrorStatus getEntry(const char16_t* feature, const char16_t* fullFileName,
                                       KoFileDependencyInfo*& info, bool useCachedInfo) = 0;
    /// Records the file's current time stamp and size as the saved ones. eKeyNotFound, or eFilerError when the
    /// file is not found.
    virtual Tarn::ErrorStatus updateEntry(std::int32_t index) = 0;
    virtual Tarn::ErrorStatus updateEntry(const char16_t* feature, const char16_t* fullFileName) = 0;
    /// Drops one reference, or the entry with its last reference or with forceRemove. eKeyNotFound.
    virtual Tarn::ErrorStatus eraseEntry(std::int32_t index, bool forceRemove) = 0;
    virtual Tarn::ErrorStatus eraseEntry(const char16_t* feature, const char16_t* fullFileName, bool forceRemove) = 0;
    /// The number of own entries.
    virtual std::int32_t countEntries() = 0;
    /// Starts a walk over the entries of a feature (all for null), only the modified ones, only those that
    /// affect graphics, and with walkXrefTree also the entries of the referenced drawings.
    virtual Tarn::ErrorStatus iteratorInitialize(const char16_t* feature, bool modifiedOnly, bool affectsGraphicsOnly,
                                                 bool walkXrefTree) = 0;
    /// The index of the next entry that passes, or 0 at the end.
    virtual std::int32_t iteratorNext() = 0;

protected:
    KoFileDependencyManager() = default;
};

/// The file dependency list of one database.
///
/// The list is kept in a drawing file as a section of its own: the feature names, then the own entries, each
/// with its names, feature position, time stamp, size, graphics flag and reference count. Strings are a 32-bit
/// byte count and the bytes: UTF-16 from format version 26 on, the system's ANSI code page before.
class KODB_API KoDbFileDependencyManager : public KoFileDependencyManager
{
public:
    explicit KoDbFileDependencyManager(KoDbDatabase* database);
    ~KoDbFileDependencyManager() override;
    KoDbFileDependencyManager(const KoDbFileDependencyManager&) = delete;
    KoDbFileDependencyManager& operator=(const KoDbFileDependencyManager&) = delete;

    std::int32_t createEntry(const char16_t* feature, const char16_t* fullFileName, bool affectsGraphics,
                             bool noReference) override;
    Tarn::ErrorStatus getEntry(std::int32_t index, KoFileDependencyInfo*& info, bool useCachedInfo) override;
    Tarn::ErrorStatus getEntry(const char16_t* feature, const char16_t* fullFileName, KoFileDependencyInfo*& info,
                               bool useCachedInfo) override;
    Tarn::ErrorStatus updateEntry(std::int32_t index) override;
    Tarn::ErrorStatus updateEntry(const char16_t* feature, const char16_t* fullFileName) override;
    Tarn::ErrorStatus eraseEntry(std::int32_t index, bool forceRemove) override;
    Tarn::ErrorStatus eraseEntry(const char16_t* feature, const char16_t* fullFileName, bool forceRemove) override;
    std::int32_t countEntries() override;
    Tarn::ErrorStatus iteratorInitialize(const char16_t* feature, bool modifiedOnly, bool affectsGraphicsOnly,
                                         bool walkXrefTree) override;
    std::int32_t iteratorNext() override;

    /// Drops the entries that nobody confirmed since the list was last saved or read, and numbers the others
    /// again from 1.
    void wipeList();

    /// The bytes of the list's section for a drawing of a format version. Every entry loses its confirmation.
    Tarn::ErrorStatus saveList(std::vector<std::uint8_t>& section, std::int32_t formatVersion);
    /// Reads a list section. In merge mode the entries are those of a referenced drawing: they take numbers
    /// above 0x10000 and an entry already listed (same feature and name) is dropped. Every count and length is
    /// checked against the bytes there; the first short or impossible read ends the reading with eFilerError,
    /// keeping the entries read before it. An entry whose feature position is outside the section's features
    /// gets the feature "Tarn:Unknown".
    Tarn::ErrorStatus loadList(std::span<const std::uint8_t> section, std::int32_t formatVersion, bool merge);

    /// The number of every entry, own and merged, in list order.
    std::vector<std::int32_t> indexes() const;

    struct Entry;

private:
    Entry* find(std::int32_t index) const;
    Entry* find(const char16_t* feature, const char16_t* fullFileName) const;
    std::int32_t featurePosition(const std::u16string& feature);
    bool databaseDateMoved() const;
    void stampWithDatabaseDate();

    KoDbDatabase* mDatabase;
    std::vector<std::unique_ptr<Entry>> mEntries;
    std::vector<std::u16string> mFeatures;
    std::int32_t mNextIndex = 1;
    std::int32_t mNextMergedIndex = 0x10001;
    std::int32_t mJulianDay = 0;
    std::int32_t mMilliseconds = 0;
    // The walk of iteratorInitialize and iteratorNext.
    std::size_t mCursor = 0;
    std::u16string mFilter;
    bool mHasFilter = false;
    bool mModifiedOnly = false;
    bool mAffectsGraphicsOnly = false;
    bool mWalkXrefTree = false;
    /// Whether the lists of the referenced drawings were merged in since the list was last wiped.
    bool mXrefTreeLoaded = false;
};

namespace kodb {

/// The file dependency list of a database, made on first use.
KODB_API KoDbFileDependencyManager& fileDependenciesOf(const KoDbDatabase* database);

/// The time stamp that the list records for a file's last-write time given in local time.
KODB_API std::uint32_t fileDependencyTimeStamp(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                                               std::uint16_t hour, std::uint16_t minute, std::uint16_t second);

} // namespace kodb
