// What the base host does for each operation that a host does not override.

#include "foundation/strings/text_copy.h"
#include "runtime/host/audit_reports.h"
#include "runtime/host/find_file.h"
#include "runtime/host/host_state.h"
#include "runtime/host/machine_fonts.h"

#include <kodb/foundation/basics/processors.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/geometry/legacy/flagmat.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/modules/module.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/runtime/modules/rx_procedural.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace kodb {
namespace {

// The library-wide variables behind the seeded internal variables.
// Thread rule for this file: these and the statics below are the process's, unlocked. The host sets the variables
// (through the internal-variable table) and the preferences while no other thread uses the library; the local root
// is found on first use; the guard against a nested working-database notice belongs to the thread that switches
// documents. Any thread reads them.
std::int32_t gPlotGeneration = 0;
std::int32_t gShellCommand = 0;
std::int32_t gModuleLoadControl = 3;
std::int32_t gShowProxyGraphics = 1;
std::int32_t gModelerOutputVersion = 30;
std::int32_t gFacetRatio = 0;
std::int32_t gRemoveClippedEntities = 0;

std::u16string gLocalRoot;

std::u16string fromNarrow(const char* text)
{
    std::u16string out;
    for (const char* c = text; *c; ++c)
        out += static_cast<char16_t>(static_cast<unsigned char>(*c));
    return out;
}

std::uint32_t copyOut(const std::u16string& text, char16_t* buffer, std::uint32_t bufferLength)
{
    if (!buffer || bufferLength <= text.size())
        return static_cast<std::uint32_t>(text.size() + 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<std::uint32_t>(text.size());
}

} // namespace

struct PasswordCache::Entry
{
    std::unique_ptr<char16_t[]> units;
    std::size_t length = 0;
};

void PasswordCache::EntryWiper::operator()(Entry* entry) const
{
    if (entry && entry->units)
        OPENSSL_cleanse(entry->units.get(), entry->length * sizeof(char16_t));
    delete entry;
}

PasswordCache::~PasswordCache()
{
    clear();
}

void PasswordCache::remember(std::u16string_view password)
{
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (at(i) == password)
            return;
    // The units are copied straight into their own block, so that no text of the standard library, which may copy
    // its buffer as it grows, ever holds them.
    std::unique_ptr<Entry, EntryWiper> entry(new Entry);
    entry->units = std::make_unique<char16_t[]>(password.size());
    std::copy(password.begin(), password.end(), entry->units.get());
    entry->length = password.size();
    mEntries.insert(mEntries.begin(), std::move(entry));
}

void PasswordCache::clear()
{
    mEntries.clear();
    cursor = -1;
}

std::u16string_view PasswordCache::at(std::size_t index) const
{
    const Entry& entry = *mEntries.at(index);
    return {entry.units.get(), entry.length};
}

void InternalVariables::seed()
{
    set(u"plotgen", &gPlotGeneration);
    set(u"prefs", getStaticPrefs());
    set(u"flshellcmd", &gShellCommand);
    set(u"krxalctl", &gModuleLoadControl);
    set(u"showproxygraphics", &gShowProxyGraphics);
    set(u"gAcisOutVer", &gModelerOutputVersion);
    // The coordinate-system hooks "estttl", "estcs1_warning" and "estcs" are called when they hold something, so
    // they stay unset until the host stores its functions under those names.
    set(u"newKoDbImpSSet", librarySelectionSetFactory());
    set(u"facetratio", &gFacetRatio);
    set(u"ucmd", nullptr);
    set(u"removeClippedEntities", &gRemoveClippedEntities);
}

void* InternalVariables::get(std::u16string_view name)
{
    if (mPreferences && name == kPreferencesName)
        return *mPreferences;
    if (const auto found = mValues.find(name); found != mValues.end())
        return found->second;
    auto [position, added] = mValues.try_emplace(std::u16string(name), nullptr);
    return position->second;
}

void InternalVariables::set(std::u16string_view name, void* value)
{
    void*& slot = mValues[std::u16string(name)];
    slot = value;
    // The map never lets an entry go, so the place of the value stays where it is.
    if (name == kPreferencesName)
        mPreferences = &slot;
}

} // namespace kodb

void* KoDbHostApplicationServices::tarnInternalGetvar(const char16_t* name)
{
    return name ? mVariables->get(name) : nullptr;
}

void KoDbHostApplicationServices::tarnInternalSetvar(const char16_t* name, void* value)
{
    if (name)
        mVariables->set(name, value);
}

Tarn::ErrorStatus KoDbHostApplicationServices::findFile(char16_t* fullPath, std::int32_t bufferLength, const char16_t*,
                                                        KoDbDatabase*, KoDb::FindFileHint)
{
    if (fullPath && bufferLength > 0)
        fullPath[0] = 0;
    return Tarn::eFileNotFound;
}

std::int32_t KoDbHostApplicationServices::userBreak(bool)
{
    return 0;
}

void KoDbHostApplicationServices::displayChar(char16_t) {}

void KoDbHostApplicationServices::displayString(const char16_t*, std::int32_t) {}

std::int32_t KoDbHostApplicationServices::readyToDisplayMessages()
{
    return mMessageDisplay;
}

void KoDbHostApplicationServices::enableMessageDisplay(std::int32_t enable)
{
    mMessageDisplay = enable;
}

std::uint32_t KoDbHostApplicationServices::getTempPath(std::uint32_t bufferLength, char16_t* buffer)
{
    std::u16string folder = kodb::platform::temporaryFolder();
    if (folder.empty() || folder.back() != u'/')
        folder += u'/';
    return kodb::copyOut(folder, buffer, bufferLength);
}

const char16_t* KoDbHostApplicationServices::getEnv(const char16_t*)
{
    return nullptr;
}

KoDbHostApplicationProgressMeter* KoDbHostApplicationServices::newProgressMeter()
{
    return new KoDbHostApplicationProgressMeter;
}

KoDbAbstractClipBoundaryDefinition* KoDbHostApplicationServices::newClipBoundaryRectangular()
{
    return newClipBoundaryPolygonal();
}

KoDbAbstractClipBoundaryDefinition* KoDbHostApplicationServices::newClipBoundaryPolygonal()
{
    return kodbAllocateClipBoundaryDefinition();
}

KoGiClipBoundary* KoDbHostApplicationServices::newClipBoundaryArray()
{
    return nullptr;
}

KoDbUndoController* KoDbHostApplicationServices::defaultUndoController()
{
    return mDefaultUndoController;
}

const char16_t* KoDbHostApplicationServices::program()
{
    return u"kodb";
}

std::int32_t KoDbHostApplicationServices::prodcode()
{
    return kDatabaseOnlyProductCode;
}

// The library's own settings key, which follows the host's minor release.
const char16_t* KoDbHostApplicationServices::getRegistryProductRootKey()
{
    return korxPlexibaseRegistryKey();
}

std::uint32_t KoDbHostApplicationServices::getRegistryProductLCID()
{
    return 0x409;
}

bool KoDbHostApplicationServices::readDistance(const char16_t* text, std::int32_t /*units*/, double& value)
{
    return kodb::readDistance(text, &value);
}

bool KoDbHostApplicationServices::readAngle(const char16_t* text, std::int32_t /*units*/, double& radians)
{
    double normalized = 0.0;
    double angle = 0.0;
    // As typed: no base angle or direction is applied.
    if (!getang(text, 3, &normalized, &angle, nullptr))
        return false;
    radians = angle;
    return true;
}

TarnInternalServices* KoDbHostApplicationServices::tarnInternalServices()
{
    return nullptr;
}

std::int32_t KoDbHostApplicationServices::isURL(const char16_t*)
{
    return 0;
}

std::int32_t KoDbHostApplicationServices::isRemoteFile(const char16_t*, char16_t*)
{
    return 0;
}

Tarn::ErrorStatus KoDbHostApplicationServices::getRemoteFile(const char16_t*, char16_t*, bool)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbHostApplicationServices::putRemoteFile(const char16_t*, const char16_t*)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbHostApplicationServices::redirectPathName(const char16_t*, std::int32_t, char16_t*& redirected)
{
    redirected = nullptr;
    return Tarn::eNotHandled;
}

bool KoDbHostApplicationServices::approveRemoteModule(const char16_t*, const char16_t*)
{
    return false;
}

void KoDbHostApplicationServices::auditPrintReport(KoDbAuditInfo* auditInfo, const char16_t*, std::int32_t)
{
    kodb::markAuditReportPrinted(auditInfo);
}

void KoDbHostApplicationServices::objectsArrived(KoDbDatabase*) {}

void KoDbHostApplicationServices::getDefaultPlotCfgInfo(char16_t* deviceName, char16_t* styleName)
{
    if (deviceName)
        deviceName[0] = 0;
    if (styleName)
        styleName[0] = 0;
}

bool KoDbHostApplicationServices::getPassword(const char16_t*, std::int32_t, char16_t*, std::uint32_t)
{
    return false;
}

void KoDbHostApplicationServices::usedPasswordFromCacheMsg(const char16_t*) {}

Tarn::ErrorStatus KoDbHostApplicationServices::getLocalRootFolder(const char16_t*& folder)
{
    // The path of the host's executable, kept once found. The answer is eOk exactly when a folder is given.
    static char16_t buffer[260] = {};
    static bool filled = false;
    if (!filled) {
        const std::u16string path = kodb::platform::executablePath();
        if (!path.empty() && path.size() < std::size(buffer)) {
            std::copy(path.begin(), path.end(), buffer);
            filled = true;
        }
    }
    folder = filled ? buffer : nullptr;
    return filled ? Tarn::eOk : Tarn::eRegistryAccessError;
}

Tarn::ErrorStatus KoDbHostApplicationServices::getRoamableRootFolder(const char16_t*& folder)
{
    return getLocalRootFolder(folder);
}

bool KoDbHostApplicationServices::getSubstituteFont(char16_t** fileName, const char16_t*, std::int32_t type,
                                                    std::int32_t)
{
    if (!fileName || !*fileName)
        return false;
    char16_t found[259];
    const KoDb::FindFileHint hint = (type & 0x2) ? KoDb::kOutlineFontFile : KoDb::kFontFile;
    if (kodb::findHostFile(*this, found, 259, *fileName, nullptr, hint) != Tarn::eOk)
        return false;
    std::u16string path(found);
    char16_t* copied = kodb::newTextCopy(path);
    delete[] * fileName;
    *fileName = copied;
    return true;
}

const char16_t* KoDbHostApplicationServices::companyName()
{
    return u"Corvanex, Inc.";
}

const char16_t* KoDbHostApplicationServices::product()
{
    return u"Plexibase";
}

std::int32_t KoDbHostApplicationServices::releaseMajorVersion()
{
    return 17;
}

std::int32_t KoDbHostApplicationServices::releaseMinorVersion()
{
    return 2;
}

const char16_t* KoDbHostApplicationServices::versionString()
{
    static const std::u16string text =
        kodb::fromNarrow((std::to_string(releaseMajorVersion()) + "." + std::to_string(releaseMinorVersion())).c_str());
    return text.c_str();
}

const char16_t* KoDbHostApplicationServices::releaseMajorMinorString()
{
    static const std::u16string text = kodb::fromNarrow(
        ("R" + std::to_string(releaseMajorVersion()) + "." + std::to_string(releaseMinorVersion())).c_str());
    return text.c_str();
}

Tarn::ErrorStatus KoDbHostApplicationServices::signingComplete(Tarn::ErrorStatus status, const char16_t*, bool&)
{
    return status;
}

bool KoDbHostApplicationServices::doFullCRCCheck()
{
    return false;
}

void KoDbHostApplicationServices::alert(const char16_t*) {}

void KoDbHostApplicationServices::missingCryptoProviderMsg() {}

namespace {

// Thread rule: each thread has a working database of its own for each host (by its serial number) that set one on
// it. A thread's entries are its own list, which only that thread grows or reuses and which it reads without a lock;
// the lists of all threads that set one are known to one registry under its lock, so that a database that ends on
// any thread is taken out of every list. Only the database an entry names is written by another thread, which is why
// it is atomic. A thread's list leaves the registry when the thread ends. The guard against a nested notice of the
// change is the thread's own.
struct WorkingDatabase
{
    explicit WorkingDatabase(std::uint64_t hostSerial, KoDbDatabase* working) : host(hostSerial), database(working) {}
    std::uint64_t host;
    std::atomic<KoDbDatabase*> database;
};

/// A thread's entries. A deque, so that entries never move while another thread clears one.
struct WorkingDatabasesOfThread
{
    std::deque<WorkingDatabase> entries;
};

struct ThreadsWorkingDatabases
{
    std::mutex lock;
    std::vector<WorkingDatabasesOfThread*> threads;
};

ThreadsWorkingDatabases& threadsWorkingDatabases()
{
    // Never destroyed: threads may end, and databases be deleted, after the process's own statics are gone.
    static ThreadsWorkingDatabases& all = *new ThreadsWorkingDatabases;
    return all;
}

/// The calling thread's entries, null until it sets a working database. A plain pointer, so that a database that
/// ends after the thread's own state (a static one, at exit) finds none instead of a list that is gone.
thread_local WorkingDatabasesOfThread* tWorkingDatabases = nullptr;

/// Takes the thread's entries out of the registry when the thread ends.
struct EndOfThread
{
    ~EndOfThread()
    {
        ThreadsWorkingDatabases& all = threadsWorkingDatabases();
        const std::lock_guard<std::mutex> hold(all.lock);
        std::erase(all.threads, tWorkingDatabases);
        delete tWorkingDatabases;
        tWorkingDatabases = nullptr;
    }
};

thread_local bool tTellingWorkingDatabase = false;

} // namespace

KoDbDatabase* KoDbHostApplicationServices::workingDatabase() const
{
    if (!tWorkingDatabases)
        return nullptr;
    for (const WorkingDatabase& working : tWorkingDatabases->entries)
        if (working.host == mSerial)
            return working.database.load(std::memory_order_acquire);
    return nullptr;
}

void KoDbHostApplicationServices::setWorkingDatabase(KoDbDatabase* database)
{
    // A host that is told of the new working database may set it again; that nested call tells no one.
    TarnInternalServices* internal = tarnInternalServices();
    const bool tell = internal && !tTellingWorkingDatabase;
    if (tell) {
        tTellingWorkingDatabase = true;
        internal->workingDatabaseChanged(database);
    }
    // A thread that never had a working database has nothing to clear.
    if (tWorkingDatabases || database) {
        ThreadsWorkingDatabases& all = threadsWorkingDatabases();
        const std::lock_guard<std::mutex> hold(all.lock);
        if (!tWorkingDatabases) {
            thread_local const EndOfThread end;
            tWorkingDatabases = new WorkingDatabasesOfThread;
            all.threads.push_back(tWorkingDatabases);
        }
        WorkingDatabasesOfThread& mine = *tWorkingDatabases;
        auto entry = std::find_if(mine.entries.begin(), mine.entries.end(),
                                  [&](const WorkingDatabase& working) { return working.host == mSerial; });
        if (entry == mine.entries.end() && database) {
            // An entry that no longer names a database (its host ended or cleared it) serves another host.
            entry = std::find_if(mine.entries.begin(), mine.entries.end(), [](const WorkingDatabase& working) {
                return !working.database.load(std::memory_order_relaxed);
            });
            if (entry == mine.entries.end()) {
                mine.entries.emplace_back(mSerial, nullptr);
                entry = std::prev(mine.entries.end());
            }
            entry->host = mSerial;
        }
        if (entry != mine.entries.end())
            entry->database.store(database, std::memory_order_release);
    }
    kodb::rememberWorkingSpaces(database);
    if (tell)
        tTellingWorkingDatabase = false;
}

namespace kodb {

void forgetWorkingDatabase(KoDbDatabase* database)
{
    ThreadsWorkingDatabases& all = threadsWorkingDatabases();
    const std::lock_guard<std::mutex> hold(all.lock);
    for (WorkingDatabasesOfThread* thread : all.threads)
        for (WorkingDatabase& working : thread->entries) {
            KoDbDatabase* expected = database;
            working.database.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
        }
}

} // namespace kodb

Tarn::ErrorStatus KoDbHostApplicationServices::getNewOleClientItem(COleClientItem*& item)
{
    item = nullptr;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbHostApplicationServices::serializeOleItem(COleClientItem*, void*)
{
    return Tarn::eNotImplementedYet;
}

void KoDbHostApplicationServices::drawOleOwnerDrawItem(COleClientItem*, void*, std::int32_t, std::int32_t, std::int32_t,
                                                       std::int32_t)
{}

bool KoDbHostApplicationServices::launchBrowserDialog(char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                                      const char16_t*, bool)
{
    return false;
}

KoDbPlotSettingsValidator* KoDbHostApplicationServices::plotSettingsValidator()
{
    return nullptr;
}

std::int32_t KoDbHostApplicationServices::modelerKind()
{
    return 0;
}

const char16_t* KoDbHostApplicationServices::colorBookLocation()
{
    return nullptr;
}

bool KoDbHostApplicationServices::reportsEnabled()
{
    return true;
}

bool KoDbHostApplicationServices::keepsRedoFile()
{
    return false;
}

KoDbHostApplication* KoDbHostApplicationServices::applicationObject()
{
    return nullptr;
}

KoDbHostApplication::~KoDbHostApplication() = default;

bool KoDbHostApplication::firstModeQuery()
{
    return false;
}

void KoDbHostApplication::entityWorkBegins(const KoDbEntity*) {}

void KoDbHostApplication::entityWorkEnds(const KoDbEntity*) {}

bool KoDbHostApplication::secondModeQuery()
{
    return false;
}

KoDbHostDocumentListener::~KoDbHostDocumentListener() = default;

void KoDbHostDocumentListener::objectClosedForWrite(const KoDbObject*) {}

void KoDbHostDocumentListener::objectOpenFailed(const KoDbObjectId&) {}

KoDbHostDocumentListener* KoDbHostApplicationServices::hostDocumentListener()
{
    return nullptr;
}

KoDbHostDocument* KoDbHostApplicationServices::hostDocument(KoDbDatabase*)
{
    return nullptr;
}

const char16_t* KoDbHostApplicationServices::fontMapFile()
{
    return nullptr;
}

const char16_t* KoDbHostApplicationServices::alternateFont()
{
    // A host that names no alternate still gets text of some width: the machine's sans-serif outline font.
    const std::u16string& family = kodb::machineSansSerifFamily();
    return family.empty() ? nullptr : family.c_str();
}

bool KoDbHostApplicationServices::substituteMissingFonts()
{
    return false;
}

bool KoDbHostApplicationServices::hasSpellCheck(const KoDbDatabase*)
{
    return false;
}

std::int32_t KoDbHostApplicationServices::checkSpelling(const KoDbDatabase*, KoString&)
{
    return 0;
}

bool KoDbHostApplicationServices::drawsTextFrames(const KoDbDatabase*)
{
    return false;
}

bool KoDbHostApplicationServices::cacheFontIndices()
{
    return false;
}

std::int32_t KoDbHostApplicationServices::verifyOldEntityChecksums()
{
    return 0;
}

std::int32_t KoDbHostApplicationServices::_entToWorldTransform(const double normal[3], flagmat* out)
{
    if (!normal || !out || (normal[0] == 0.0 && normal[1] == 0.0 && normal[2] == 1.0))
        return 0;
    flagmat entityToDrawn;
    (void)atwt(&entityToDrawn, normal);
    (void)matxmat(out, &entityToDrawn, &kodb::workingGlobalsTransform());
    return 1;
}

Tarn::ErrorStatus KoDbHostApplicationServices::mapInetStatusToTarnStatus(std::int32_t status)
{
    if (status >= Tarn::eInetOk && status <= Tarn::eInetOk + 49)
        return static_cast<Tarn::ErrorStatus>(status);
    return Tarn::eInetUnknownError;
}

KoDbHostPreferences* getStaticPrefs()
{
    static KoDbHostPreferences preferences;
    return &preferences;
}

KoDbHostPreferences* getPrefsVariable()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    void* stored = host ? host->tarnInternalGetvar(u"prefs") : nullptr;
    return stored ? static_cast<KoDbHostPreferences*>(stored) : getStaticPrefs();
}

std::int32_t kodb::preferredProcessorCount()
{
    // The host stores its record once, before the library's work begins, so its address is taken once.
    static const KoDbHostPreferences* const preferences = getPrefsVariable();
    return preferences->processorCount;
}

const char16_t* KoDbHostApplicationServices::currentProfileName()
{
    return u"";
}

Tarn::ErrorStatus KoDbHostApplicationServices::automationObjectId(const kodb::platform::Variant&, KoDbObjectId&)
{
    return Tarn::eNotApplicable;
}

KoDbHostGraphicsServices::~KoDbHostGraphicsServices() = default;

void KoDbHostGraphicsServices::redrawEntity(const KoDbEntity*) {}

void KoDbHostGraphicsServices::completeRedraw(std::int32_t) {}

bool KoDbHostGraphicsServices::isClipBoundaryInverted(const KoDbAbstractClipBoundaryDefinition*)
{
    return false;
}

void KoDbHostGraphicsServices::setClipBoundaryInverted(KoDbAbstractClipBoundaryDefinition*, bool) {}

KoDbAbstractClipBoundaryDefinition*
KoDbHostGraphicsServices::plainClipBoundary(const KoDbAbstractClipBoundaryDefinition*, const KoDbBlockReference*,
                                            const KoGeMatrix3d&)
{
    return nullptr;
}

KoDbHostGraphicsServices* KoDbHostApplicationServices::hostGraphicsServices()
{
    return nullptr;
}
