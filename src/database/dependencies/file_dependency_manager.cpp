/*
 * Keeps the list of files that a drawing depends on, such as external references and fonts, and
 * tells whether they have changed. createEntry locates a file and lists it, or counts another
 * mention of it; getEntry and iteratorNext look at the file again through refresh, and updateEntry
 * makes its present state the recorded one. Callers know entries by index: the drawing's own lie
 * below 0x10000, those merged from referenced drawings start at 0x10001. The confirmed flags and
 * the remembered update date together decide when a reference count starts over.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/dependencies/file_dependency.h>
#include <kodb/database/header/header.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/clock/clock.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/dependencies/dependency_entry.h"
#include "runtime/host/find_file.h"

#include <algorithm>

namespace kodb {

void FileDependencyDeleter::operator()(KoDbFileDependencyManager* manager) const
{
    delete manager;
}

KoDbFileDependencyManager& fileDependenciesOf(const KoDbDatabase* database)
{
    return KoDbImpDatabase::of(database)->fileDependencies();
}

bool sameName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    return KoString(a.c_str()).compareNoCase(b.c_str()) == 0;
}

// Stamps are compared for equality, so any change to this arithmetic would make files with
// recorded stamps look modified. Midnight on 1 January 2000 gives 24001, 744032, 17856768, then
// 1084501504, and the last step wraps to 645580800. Second 7 counts as 6, so a change within such
// a pair does not show.
std::uint32_t fileDependencyTimeStamp(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                                      std::uint16_t minute, std::uint16_t second)
{
    // The record keeps this arithmetic in 32 bits, wrapping as it goes; seconds are kept to even numbers.
    std::uint32_t stamp = year;
    stamp = stamp * 12u + month;
    stamp = stamp * 31u + day;
    stamp = stamp * 24u + hour;
    stamp = stamp * 60u + minute + 13095424u;
    return stamp * 60u + (second & ~1u);
}

} // namespace kodb

// The manager is made on the first request and kept, so later calls share one list. Its
// constructor already reads the database's header.
KoDbFileDependencyManager& KoDbImpDatabase::fileDependencies() const
{
    if (!mFileDependencies)
        mFileDependencies.reset(new KoDbFileDependencyManager(mPublic));
    return *mFileDependencies;
}

using Entry = KoDbFileDependencyManager::Entry;

namespace {

constexpr const char16_t* kXrefFeature = u"Tarn:XRef";
constexpr const char16_t* kTextFeature = u"Tarn:Text";
constexpr std::size_t kMaxPath = 260;

// The name and extension of a path that may use either separator.
std::u16string fileNameOf(const std::u16string& path)
{
    const std::size_t slash = path.find_last_of(u"/\\:");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool hasExtension(const std::u16string& fileName)
{
    return fileName.find(u'.') != std::u16string::npos;
}

// An empty folder gives the bare name, and a separator of either kind at the end is not doubled:
// C:/fonts and C:/fonts/ both lead to C:/fonts/txt.shx.
std::u16string joined(const std::u16string& folder, const std::u16string& name)
{
    if (folder.empty())
        return name;
    std::u16string path = folder;
    if (path.back() != u'/' && path.back() != u'\\')
        path += u'/';
    return path + name;
}

struct FoundFile
{
    std::u16string path;
    std::uint32_t size = 0;
    std::uint32_t timeStamp = 0;
};

// A file counts as found when it exists and is not empty.
bool attributesAt(const std::u16string& path, FoundFile& found)
{
    if (path.empty() || path.size() > kMaxPath)
        return false;
    kodb::platform::FileAttributes attributes;
    if (!kodb::platform::succeeded(kodb::platform::fileAttributes(path, attributes)) || attributes.isFolder ||
        attributes.size == 0)
        return false;
    // The stamp is built from local time, not from the universal time that the file system
    // reports.
    kodb::platform::SystemTime local;
    if (!kodb::platform::systemTimeFromFileTime(kodb::platform::localFromUniversal(attributes.lastWrite), local))
        return false;
    // Filled in after every check has passed, so a failed try leaves the result untouched and
    // callers can try several places with one FoundFile.
    found.path = path;
    found.size = static_cast<std::uint32_t>(attributes.size);
    found.timeStamp =
        kodb::fileDependencyTimeStamp(local.year, local.month, local.day, local.hour, local.minute, local.second);
    return true;
}

// Looks the file up where the host finds files of its kind.
bool lookUp(KoDbDatabase* database, const Entry& entry, FoundFile& found)
{
    // Without a host, the name as recorded is the one place tried.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host)
        return attributesAt(entry.fullFileName, found);
    // One unit longer than the length passed on and zeroed beforehand, which leaves room for the
    // terminating zero.
    char16_t path[kMaxPath + 1] = {};
    const KoDb::FindFileHint hint = kodb::sameName(entry.feature, kTextFeature) ? KoDb::kFontFile : KoDb::kDefaultFile;
    if (kodb::findHostFile(*host, path, static_cast<std::int32_t>(kMaxPath), entry.fullFileName.c_str(), database,
                           hint) != Tarn::eOk)
        return false;
    return attributesAt(path, found);
}

// The result carries no separator at its end; joined puts one back when the folder is used again.
std::u16string folderOf(const std::u16string& path)
{
    const std::size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

} // namespace

KoFileDependencyManager::~KoFileDependencyManager() = default;

KoDbFileDependencyManager::KoDbFileDependencyManager(KoDbDatabase* database) : mDatabase(database)
{
    stampWithDatabaseDate();
}

KoDbFileDependencyManager::~KoDbFileDependencyManager() = default;

// Tests for any difference, not for a later date, so a date set back also counts as moved. Without
// a database the date never moves.
bool KoDbFileDependencyManager::databaseDateMoved() const
{
    if (!mDatabase)
        return false;
    const kodb::HeaderValue& updated = kodb::headerOf(mDatabase).value(kodb::HeaderKey::kTduupdate);
    return updated.integer != mJulianDay || updated.milliseconds != mMilliseconds;
}

// Starts a new round of counting: until the date changes, createEntry treats the first mention of
// an unconfirmed entry as a fresh start.
void KoDbFileDependencyManager::stampWithDatabaseDate()
{
    if (!mDatabase)
        return;
    const kodb::HeaderValue& updated = kodb::headerOf(mDatabase).value(kodb::HeaderKey::kTduupdate);
    mJulianDay = updated.integer;
    mMilliseconds = updated.milliseconds;
}

// The list holds entries through unique_ptr, so the pointer stays good while the list grows and
// ends with the entry's removal.
Entry* KoDbFileDependencyManager::find(std::int32_t index) const
{
    for (const auto& entry : mEntries)
        if (entry->index == index)
            return entry.get();
    return nullptr;
}

Entry* KoDbFileDependencyManager::find(const char16_t* feature, const char16_t* fullFileName) const
{
    if (!feature || !fullFileName)
        return nullptr;
    for (const auto& entry : mEntries)
        if (kodb::sameName(entry->fullFileName, fullFileName) && kodb::sameName(entry->feature, feature))
            return entry.get();
    return nullptr;
}

// Entries store these positions, so names are added at the end and not reordered. Case is ignored
// and the first spelling stays.
std::int32_t KoDbFileDependencyManager::featurePosition(const std::u16string& feature)
{
    for (std::size_t i = 0; i < mFeatures.size(); ++i)
        if (kodb::sameName(mFeatures[i], feature))
            return static_cast<std::int32_t>(i);
    mFeatures.push_back(feature);
    return static_cast<std::int32_t>(mFeatures.size() - 1);
}

// Returns the entry's index, or 0 when an argument is null or empty or the file cannot be found. A
// file that is already listed is not looked up again.
std::int32_t KoDbFileDependencyManager::createEntry(const char16_t* feature, const char16_t* fullFileName,
                                                    bool affectsGraphics, bool noReference)
{
    if (!feature || !*feature || !fullFileName || !*fullFileName)
        return 0;
    std::u16string fullName = fullFileName;
    std::u16string fileName = fileNameOf(fullName);
    // Done before the search, so that the font names txt and txt.shx lead to one entry. A dot
    // anywhere in the name counts as an extension.
    if (!hasExtension(fileName) && kodb::sameName(feature, kTextFeature)) {
        fullName += u".shx";
        fileName += u".shx";
    }

    if (Entry* listed = find(feature, fullName.c_str())) {
        // Say an entry was loaded with a count of 3. If the database date has not moved, the first
        // call confirms it and sets the count to 1, and a second call makes it 2. If the date has
        // moved, the first call makes it 4. With noReference the count is not raised, though the
        // first case still sets it to 1.
        if (!databaseDateMoved() && !listed->confirmed) {
            listed->confirmed = true;
            listed->referenceCount = 1;
        } else if (!noReference) {
            ++listed->referenceCount;
        }
        // A merged entry that this drawing now uses itself gets an own index, so from here on it
        // is saved and counted. Its former index no longer finds it.
        if (listed->index > kodb::kOwnIndexLimit)
            listed->index = mNextIndex++;
        return listed->index;
    }

    auto entry = std::make_unique<Entry>();
    entry->fullFileName = fullName;
    entry->fileName = fileName;
    entry->feature = feature;
    entry->featurePosition = featurePosition(entry->feature);
    entry->affectsGraphics = affectsGraphics ? 1 : 0;
    FoundFile found;
    if (!lookUp(mDatabase, *entry, found))
        return 0;
    entry->foundFile = found.path;
    entry->foundPath = folderOf(found.path);
    // Recorded and current values start out equal, so a comparison by stamp and size sees no
    // change until the file does.
    entry->timeStamp = entry->currentTimeStamp = found.timeStamp;
    entry->fileSize = entry->currentSize = found.size;
    if (kodb::sameName(entry->feature, u"Tarn:XRef"))
        (void)kodb::readDrawingGuids(entry->foundFile, entry->fingerprint, entry->version);
    entry->confirmed = !databaseDateMoved();
    entry->index = mNextIndex++;
    mEntries.push_back(std::move(entry));
    return mEntries.back()->index;
}

namespace {

// Looks at the file again (unless the last look may serve) and compares it with what was recorded.
bool refresh(KoDbDatabase* database, Entry& entry, bool useCachedInfo)
{
    // A zero stamp means there is no earlier look to rely on, so the disk is read despite
    // useCachedInfo.
    if (!useCachedInfo || entry.currentTimeStamp == 0) {
        FoundFile found;
        // Places are tried in order: the recorded full name, the same file name in the folder
        // where it was last found, then the host's search. The first hit wins.
        bool located = attributesAt(entry.fullFileName, found);
        if (!located)
            located = attributesAt(joined(entry.foundPath, entry.fileName), found) || lookUp(database, entry, found);
        if (!located) {
            // Zeroed so that a later call with useCachedInfo searches again and saveList keeps the
            // recorded values. The modified flag is left as it was.
            entry.currentTimeStamp = 0;
            entry.currentSize = 0;
            return false;
        }
        entry.foundFile = found.path;
        entry.currentTimeStamp = found.timeStamp;
        entry.currentSize = found.size;
    }
    if (kodb::sameName(entry.feature, kXrefFeature))
        entry.modified = entry.version != entry.currentVersion;
    else
        entry.modified = entry.timeStamp != entry.currentTimeStamp || entry.fileSize != entry.currentSize;
    return entry.currentTimeStamp != 0;
}

} // namespace

// Hands out a new object that the caller must delete; info is left alone on failure. A listed file
// that can no longer be found gives eKeyNotFound, just like an unknown index.
Tarn::ErrorStatus KoDbFileDependencyManager::getEntry(std::int32_t index, KoFileDependencyInfo*& info,
                                                      bool useCachedInfo)
{
    Entry* entry = find(index);
    if (!entry || !refresh(mDatabase, *entry, useCachedInfo))
        return Tarn::eKeyNotFound;
    auto copy = std::make_unique<KoFileDependencyInfo>();
    copy->fullFileName = entry->fullFileName;
    copy->fileName = entry->fileName;
    copy->foundPath = entry->foundPath;
    copy->fingerprint = entry->fingerprint;
    copy->version = entry->version;
    copy->feature = entry->feature;
    copy->modified = entry->modified;
    copy->affectsGraphics = entry->affectsGraphics != 0;
    copy->index = entry->index;
    // Stamp and size are those of the last look, whereas version is the recorded one.
    copy->timeStamp = entry->currentTimeStamp;
    copy->fileSize = entry->currentSize;
    copy->referenceCount = entry->referenceCount;
    info = copy.release();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFileDependencyManager::getEntry(const char16_t* feature, const char16_t* fullFileName,
                                                      KoFileDependencyInfo*& info, bool useCachedInfo)
{
    const Entry* entry = find(feature, fullFileName);
    return entry ? getEntry(entry->index, info, useCachedInfo) : Tarn::eKeyNotFound;
}

// Accepts the file as it is now: the recorded values are overwritten and the entry stops being
// modified. If the file is not found, the entry stays unchanged. Unlike refresh, this does not ask
// the host to search.
Tarn::ErrorStatus KoDbFileDependencyManager::updateEntry(std::int32_t index)
{
    Entry* entry = find(index);
    if (!entry)
        return Tarn::eKeyNotFound;
    FoundFile found;
    // For these two features the full name is not tried; the file must be in the folder where it
    // was last found.
    const bool byFolderOnly =
        kodb::sameName(entry->feature, u"Tarn:PlotConfig") || kodb::sameName(entry->feature, u"Tarn:PlotStyle");
    if ((byFolderOnly || !attributesAt(entry->fullFileName, found)) &&
        !attributesAt(joined(entry->foundPath, entry->fileName), found))
        return Tarn::eFilerError;
    entry->foundFile = found.path;
    entry->timeStamp = entry->currentTimeStamp = found.timeStamp;
    entry->fileSize = entry->currentSize = found.size;
    if (kodb::sameName(entry->feature, u"Tarn:XRef"))
        (void)kodb::readDrawingGuids(entry->foundFile, entry->fingerprint, entry->version);
    // Keeps the two versions equal, so that refresh sees no change and saveList does not bring
    // back an older one.
    entry->currentVersion = entry->version;
    entry->modified = false;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFileDependencyManager::updateEntry(const char16_t* feature, const char16_t* fullFileName)
{
    const Entry* entry = find(feature, fullFileName);
    return entry ? updateEntry(entry->index) : Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbFileDependencyManager::eraseEntry(std::int32_t index, bool forceRemove)
{
    const auto found = std::find_if(mEntries.begin(), mEntries.end(),
                                    [index](const std::unique_ptr<Entry>& entry) { return entry->index == index; });
    if (found == mEntries.end())
        return Tarn::eKeyNotFound;
    // A count of 3 drops to 2 and the call reports eOk although the entry stays listed. It goes
    // when the count is 1 or less, or at once with forceRemove.
    if ((*found)->referenceCount > 1 && !forceRemove) {
        --(*found)->referenceCount;
        return Tarn::eOk;
    }
    const std::size_t position = static_cast<std::size_t>(found - mEntries.begin());
    mEntries.erase(found);
    // Keeps a running walk in step. With the cursor at 3, removing position 1 moves the next entry
    // from 3 to 2; without the step back it would be passed over.
    if (mCursor > position)
        --mCursor;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFileDependencyManager::eraseEntry(const char16_t* feature, const char16_t* fullFileName,
                                                        bool forceRemove)
{
    const Entry* entry = find(feature, fullFileName);
    return entry ? eraseEntry(entry->index, forceRemove) : Tarn::eKeyNotFound;
}

std::int32_t KoDbFileDependencyManager::countEntries()
{
    return static_cast<std::int32_t>(std::count_if(
        mEntries.begin(), mEntries.end(), [](const auto& entry) { return entry->index < kodb::kOwnIndexLimit; }));
}

Tarn::ErrorStatus KoDbFileDependencyManager::iteratorInitialize(const char16_t* feature, bool modifiedOnly,
                                                                bool affectsGraphicsOnly, bool walkXrefTree)
{
    mCursor = 0;
    // Kept apart from the text because null means every feature, while an empty name is still a
    // filter.
    mHasFilter = feature != nullptr;
    mFilter = feature ? feature : u"";
    mModifiedOnly = modifiedOnly;
    mAffectsGraphicsOnly = affectsGraphicsOnly;
    mWalkXrefTree = walkXrefTree;
    // The referenced drawings are read once; later walks reuse the merged entries until wipeList
    // resets the flag.
    if (walkXrefTree && !mXrefTreeLoaded) {
        mXrefTreeLoaded = true;
        // The drawings referenced now, each read at the path where it was last found.
        std::vector<std::u16string> referenced;
        // The paths are copied out first because loadList adds to mEntries, which must not happen
        // while a loop runs over it.
        for (const auto& entry : mEntries)
            if (entry->index < kodb::kOwnIndexLimit && kodb::sameName(entry->feature, kXrefFeature))
                referenced.push_back(entry->foundFile.empty() ? entry->fullFileName : entry->foundFile);
        for (const std::u16string& path : referenced) {
            std::vector<std::uint8_t> bytes;
            std::int32_t version = 0;
            // A drawing that cannot be read, or has no list, adds nothing and does not stop the
            // others.
            if (kodb::readDependencyListSection(path, bytes, version) && !bytes.empty())
                (void)loadList(bytes, version, true);
        }
    }
    return Tarn::eOk;
}

// Returns the index of the next entry that passes the filters, or 0 at the end. The cursor moves
// on before the tests, so a rejected entry is not met again.
std::int32_t KoDbFileDependencyManager::iteratorNext()
{
    while (mCursor < mEntries.size()) {
        Entry& entry = *mEntries[mCursor++];
        if (mHasFilter && !kodb::sameName(entry.feature, mFilter))
            continue;
        if (mAffectsGraphicsOnly && entry.affectsGraphics == 0)
            continue;
        if (!mWalkXrefTree && entry.index >= kodb::kOwnIndexLimit)
            continue;
        // Comes last because it goes to the disk, which the cheaper tests above spare for entries
        // that are unwanted anyway.
        if (mModifiedOnly) {
            // A file that is no longer found counts as modified.
            if (refresh(mDatabase, entry, false) && !entry.modified)
                continue;
        }
        return entry.index;
    }
    return 0;
}

// Keeps the entries confirmed since the last save, load or wipe and numbers them from 1, so
// indexes held by callers are no longer valid. As the flags are cleared here, a second wipe with
// no createEntry in between empties the list.
void KoDbFileDependencyManager::wipeList()
{
    mCursor = 0;
    mNextIndex = 1;
    mNextMergedIndex = kodb::kFirstMergedIndex;
    mXrefTreeLoaded = false;
    std::erase_if(mEntries, [](const std::unique_ptr<Entry>& entry) { return !entry->confirmed; });
    for (auto& entry : mEntries) {
        entry->index = mNextIndex++;
        entry->confirmed = false;
    }
    // While any entry remains, its featurePosition points into this table, so the names must stay.
    if (mEntries.empty())
        mFeatures.clear();
    stampWithDatabaseDate();
}

// Follows the order of the list and includes merged entries, which countEntries leaves out.
std::vector<std::int32_t> KoDbFileDependencyManager::indexes() const
{
    std::vector<std::int32_t> result;
    for (const auto& entry : mEntries)
        result.push_back(entry->index);
    return result;
}
