#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <memory>

class COleClientItem;
class KoDbAbstractClipBoundaryDefinition;
class KoDbBlockReference;
class KoDbAuditInfo;
class KoDbHostDocument;
class KoDbObject;
class KoDbPlotSettingsValidator;
struct flagmat;
class KoDbDatabase;
class KoDbEntity;
class KoDbGlobals;
class KoString;
class KoDbObjectId;
class KoDbLayoutManager;
class KoDbTransactionManager;
class KoDbUndoController;
struct KoDbAppSystemVariables;
class KoGeMatrix3d;
class KoGiClipBoundary;
class KoGiSubEntityTraits;
class TarnInternalServices;

/// What a host hears of the objects of its documents. The base hears nothing.
class KODB_API KoDbHostDocumentListener
{
public:
    virtual ~KoDbHostDocumentListener();
    /// An object open for write is being closed, while its document's globals ask for these reports.
    virtual void objectClosedForWrite(const KoDbObject* object);
    /// An object that is to become a proxy, because its module goes, could not be opened; the library tries once
    /// more when this returns.
    virtual void objectOpenFailed(const KoDbObjectId& id);
};

namespace KoDb {

/// What kind of file findFile is asked for, which tells a host where to look. Hints that no name stands for here
/// are passed as their numbers.
enum FindFileHint : std::int32_t {
    kDefaultFile = 0,
    kFontFile = 1,
    kOutlineFontFile = 2,
    kXRefDrawing = 5,
    kPatternFile = 6,
    kModuleFile = 7,
    kUnderlayFile = 9,
};

} // namespace KoDb

namespace kodb::platform {
struct Variant;
} // namespace kodb::platform

namespace kodb {
class PasswordCache;
class InternalVariables;
} // namespace kodb

/// The host's graphics system as the library reaches it. The overrides of sub-entity markers are kept by the
/// host alone: the library passes each request on and returns the host's status.
class KODB_API KoDbHostGraphicsServices
{
public:
    virtual ~KoDbHostGraphicsServices();
    /// Makes the marker stand in for those that the traits give from now on; what the flag means is the host's.
    virtual Tarn::ErrorStatus pushMarkerOverride(KoGiSubEntityTraits* traits, bool flag, std::int64_t marker) = 0;
    /// Ends the override pushed last.
    virtual Tarn::ErrorStatus popMarkerOverride(KoGiSubEntityTraits* traits) = 0;
    /// Ends every override.
    virtual Tarn::ErrorStatus clearMarkerOverride(KoGiSubEntityTraits* traits) = 0;
    /// Redraws one entity, then completes the update (what the value means is the host's). Nothing by default.
    virtual void redrawEntity(const KoDbEntity* entity);
    virtual void completeRedraw(std::int32_t value);
    /// The host's inverted state of a clip boundary definition that it made; false by default.
    virtual bool isClipBoundaryInverted(const KoDbAbstractClipBoundaryDefinition* definition);
    /// Sets the host's inverted state of a definition that it made; nothing by default.
    virtual void setClipBoundaryInverted(KoDbAbstractClipBoundaryDefinition* definition, bool inverted);
    /// The plain boundary that stands for an inverted one in a file that cannot hold the inverted state, for the
    /// reference it clips and the transform from the reference's block into clip space: a new definition that
    /// takes the place of the given one (the caller owns it), or null to keep it. Null by default.
    virtual KoDbAbstractClipBoundaryDefinition* plainClipBoundary(const KoDbAbstractClipBoundaryDefinition* inverted,
                                                                  const KoDbBlockReference* reference,
                                                                  const KoGeMatrix3d& transform);
};

/// A progress meter of the host: callers set the number of steps, start it with a message, step it and stop it,
/// then delete it. The base shows nothing.
class KODB_API KoDbHostApplicationProgressMeter
{
public:
    KoDbHostApplicationProgressMeter();
    virtual ~KoDbHostApplicationProgressMeter();
    virtual void start(const char16_t* displayString = nullptr);
    virtual void stop();
    virtual void meterProgress();
    virtual void setLimit(std::int32_t max);
};

/// The host's application object. It answers two mode queries whose meaning is the host's; while both answer yes,
/// copying a solid, region, body or surface from another one leaves its geometry behind. The base answers no.
class KODB_API KoDbHostApplication
{
public:
    virtual ~KoDbHostApplication();
    virtual bool firstModeQuery();
    virtual bool secondModeQuery();
    /// Told when the library starts and ends work on one entity of a set it works through (the curves of which
    /// regions are made). The base does nothing.
    virtual void entityWorkBegins(const KoDbEntity* entity);
    virtual void entityWorkEnds(const KoDbEntity* entity);
};

/// Everything that only the host application knows or does reaches the library through one object of a class
/// derived from this one: finding files, the temporary folder, messages, break requests, fatal errors, progress
/// meters, passwords, remote files, the working database. The base gives a default for every operation, so a host
/// without a user interface works with the base alone; it need only give findFile.
///
/// The library keeps one such object per process (kodbSetHostApplicationServices); it does not own it.
class KODB_API KoDbHostApplicationServices : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbHostApplicationServices);

    /// How a password of a protected drawing is to be tried; other bits pass on to the host untouched.
    enum PasswordOptions : std::int32_t {
        kPasswordUpperCase = 0x1, ///< upper-case the password before trying it
        kPasswordFromFile = 0x2,  ///< set when the drawing's file asks for it; its meaning is the host's
    };

    /// With seedVariables set, the internal variables that the library reads are entered with their defaults.
    explicit KoDbHostApplicationServices(bool seedVariables = true);
    ~KoDbHostApplicationServices() override;
    KoDbHostApplicationServices(const KoDbHostApplicationServices&) = delete;
    KoDbHostApplicationServices& operator=(const KoDbHostApplicationServices&) = delete;

    /// Finds a file that a drawing names: writes the full path into the buffer (size in units, terminator
    /// included) and answers eOk, or a failure when there is no such file. The base looks nowhere and answers
    /// eFileNotFound.
    virtual Tarn::ErrorStatus findFile(char16_t* fullPath, std::int32_t bufferLength, const char16_t* fileName,
                                       KoDbDatabase* database = nullptr, KoDb::FindFileHint hint = KoDb::kDefaultFile);
    /// The host's file search under the name some callers know it by: findFile.
    Tarn::ErrorStatus locateFile(char16_t* fullPath, std::int32_t bufferLength, const char16_t* fileName,
                                 KoDbDatabase* database = nullptr, KoDb::FindFileHint hint = KoDb::kDefaultFile)
    {
        return findFile(fullPath, bufferLength, fileName, database, hint);
    }

    /// Reports an error from which the library cannot go on. The text is complete (no format). The base appends
    /// it with the date to the error log "kodb.err" in the user's settings folder and ends the process with a non-zero
    /// status. A host's version may return; the library then goes on as each caller documents.
    virtual void fatalError(const char16_t* message);

    /// Non-zero when the user asked to stop; the library passes true to let the host refresh its display.
    virtual std::int32_t userBreak(bool updateDisplay = true);
    virtual void displayChar(char16_t c);
    virtual void displayString(const char16_t* text, std::int32_t count);
    /// Whether messages may be shown now; the base answers what enableMessageDisplay stored (initially 1).
    virtual std::int32_t readyToDisplayMessages();
    virtual void enableMessageDisplay(std::int32_t enable);
    /// Writes the temporary folder, with a trailing separator, into the buffer; answers its length, or the length
    /// needed when the buffer is too small.
    virtual std::uint32_t getTempPath(std::uint32_t bufferLength, char16_t* buffer);
    /// The value of a host variable, null when unset. The base knows none.
    virtual const char16_t* getEnv(const char16_t* name);
    /// A new progress meter owned by the caller.
    virtual KoDbHostApplicationProgressMeter* newProgressMeter();
    /// A new clip boundary definition for a rectangle, owned by the caller; the base gives what
    /// newClipBoundaryPolygonal gives. The library asks for the host's definitions only while the host has
    /// graphics services and its working globals are not the library's default ones.
    virtual KoDbAbstractClipBoundaryDefinition* newClipBoundaryRectangular();
    /// A new clip boundary definition for a polygon, owned by the caller; the base gives the library's own
    /// (kodbAllocateClipBoundaryDefinition).
    virtual KoDbAbstractClipBoundaryDefinition* newClipBoundaryPolygonal();
    virtual KoGiClipBoundary* newClipBoundaryArray();
    /// The undo controller that a new database takes, or null.
    virtual KoDbUndoController* defaultUndoController();
    /// A new globals record for a document.
    virtual KoDbGlobals* createWorkingGlobals();
    /// The program's short name; the library uses its first 9 units to name the list file of modules to load.
    virtual const char16_t* program();
    /// The product code of a host of the database alone, which the base answers. Such a host measures text
    /// through its text styles, and takes a dimension's older overrides as what it shows already.
    static constexpr std::int32_t kDatabaseOnlyProductCode = 4;
    /// The product code; the base answers kDatabaseOnlyProductCode.
    virtual std::int32_t prodcode();
    /// The settings path under which the library reads applications and profiles.
    virtual const char16_t* getRegistryProductRootKey();
    virtual std::uint32_t getRegistryProductLCID();
    /// Reads a distance typed by a user in the linear units `units` (1 scientific to 5 fractional, 4 any): the
    /// base reads every linear form (kodb::readDistance). False for a text that is no distance.
    virtual bool readDistance(const char16_t* text, std::int32_t units, double& value);
    /// Reads an angle typed by a user, in `units` (-1 the drawing's), as radians: the base reads the forms that
    /// angles are shown in (degrees, degrees/minutes/seconds, grads, radians, surveyor's; getang). False for a
    /// text that is no angle.
    virtual bool readAngle(const char16_t* text, std::int32_t units, double& radians);
    /// The host's documents and viewports, null for a host without documents.
    virtual TarnInternalServices* tarnInternalServices();
    /// The host's graphics services, null (the base's answer) for a host without a graphics system.
    virtual KoDbHostGraphicsServices* hostGraphicsServices();
    /// Non-zero when a path names a remote location.
    virtual std::int32_t isURL(const char16_t* path);
    /// Non-zero when a local file is a copy of a remote one; its remote name goes into the buffer.
    virtual std::int32_t isRemoteFile(const char16_t* localPath, char16_t* remoteName);
    /// Fetches a remote file into a local one; eInetOk or eInetInCache on success. The base fetches nothing.
    virtual Tarn::ErrorStatus getRemoteFile(const char16_t* url, char16_t* localFile, bool ignoreCache = false);
    virtual Tarn::ErrorStatus putRemoteFile(const char16_t* url, const char16_t* localFile);
    /// Redirects the path of a referenced drawing. The request is the path, the referencing drawing and the found
    /// path joined by "|"; mode 1 asks for a path to be read, 3 for one that a search found. A new text in
    /// redirected (the caller deletes it with delete[]) and eOk, or eNotHandled, the base's answer, to keep it.
    virtual Tarn::ErrorStatus redirectPathName(const char16_t* request, std::int32_t mode, char16_t*& redirected);
    /// Approves a module that was fetched from a remote location before the library loads it; the base
    /// approves none.
    virtual bool approveRemoteModule(const char16_t* url, const char16_t* localFile);
    virtual void auditPrintReport(KoDbAuditInfo* auditInfo, const char16_t* line, std::int32_t toCommandLine);
    /// Told after objects of another drawing were cloned or inserted into the database, when it is the working
    /// database, so that the host can take note of what arrived. The base does nothing.
    virtual void objectsArrived(KoDbDatabase* database);
    virtual KoDbLayoutManager* layoutManager();
    virtual void getDefaultPlotCfgInfo(char16_t* deviceName, char16_t* styleName);
    /// Asks the user for the password of a protected drawing; true when one was given.
    virtual bool getPassword(const char16_t* drawingName, std::int32_t options, char16_t* password,
                             std::uint32_t bufferLength);
    virtual void usedPasswordFromCacheMsg(const char16_t* drawingName);

    /// The folders for the program's local and roaming data. Answer eOk exactly when a folder is given.
    virtual Tarn::ErrorStatus getLocalRootFolder(const char16_t*& folder);
    virtual Tarn::ErrorStatus getRoamableRootFolder(const char16_t*& folder);
    /// Finds a substitute font through findFile; replaces the caller's name (released with delete[]) by the
    /// found path and answers true, or answers false and leaves it.
    virtual bool getSubstituteFont(char16_t** fileName, const char16_t* prompt, std::int32_t type,
                                   std::int32_t fontAlt);
    virtual const char16_t* companyName();
    virtual const char16_t* product();
    virtual std::int32_t releaseMajorVersion();
    virtual std::int32_t releaseMinorVersion();
    virtual const char16_t* versionString();
    virtual const char16_t* releaseMajorMinorString();
    virtual Tarn::ErrorStatus signingComplete(Tarn::ErrorStatus status, const char16_t* message, bool& result);
    virtual bool doFullCRCCheck();
    virtual void alert(const char16_t* message);
    virtual void missingCryptoProviderMsg();
    /// An item of the host's embedding for a frame; the base has none (eNotImplementedYet).
    virtual Tarn::ErrorStatus getNewOleClientItem(COleClientItem*& item);
    virtual Tarn::ErrorStatus serializeOleItem(COleClientItem* item, void* archive);
    virtual void drawOleOwnerDrawItem(COleClientItem* item, void* deviceContext, std::int32_t left, std::int32_t top,
                                      std::int32_t right, std::int32_t bottom);
    virtual bool launchBrowserDialog(char16_t* selected, const char16_t* title, const char16_t* button,
                                     const char16_t* startLocation, const char16_t* registryKey, bool initialise);
    virtual KoDbPlotSettingsValidator* plotSettingsValidator();
    /// The object id of one of the host's automation objects, passed as an automation value of interface type
    /// whose fields the host alone reads. The base has no automation objects and answers eNotApplicable, leaving
    /// the id.
    virtual Tarn::ErrorStatus automationObjectId(const kodb::platform::Variant& object, KoDbObjectId& id);
    /// 0 when the host runs the full solid modeler, 1 regions only, 2 objects only. Long modeling work (history
    /// evaluation among others) runs only with 0.
    virtual std::int32_t modelerKind();
    /// The folder of the host's colour books, null for none.
    virtual const char16_t* colorBookLocation();
    /// Whether the library may print its reports.
    virtual bool reportsEnabled();
    /// Whether each undo of a command keeps the redo file that the undos before it filled (false: it starts the
    /// redo file afresh). When true, every command boundary of the undo file is followed by a marker record.
    virtual bool keepsRedoFile();
    /// The host's application object, null for none.
    virtual KoDbHostApplication* applicationObject();
    /// The host's document of a database, null for none; its globals are what the drawing header exchanges.
    virtual KoDbHostDocument* hostDocument(KoDbDatabase* database);
    /// The host's listener to the objects of its documents, null for none (the base has none).
    virtual KoDbHostDocumentListener* hostDocumentListener();
    /// The font-mapping file, null for none (the base has none).
    virtual const char16_t* fontMapFile();
    /// The font that text falls back on when its own is found nowhere: a font file, or the typeface of an installed
    /// outline font; null for none. The base answers the machine's sans-serif outline font as Fontconfig chooses it
    /// (null when the machine has none), and the library says once which font stands in; a host that wants another,
    /// or none, answers its own.
    virtual const char16_t* alternateFont();
    /// Whether the font loader may substitute a font it cannot find.
    virtual bool substituteMissingFonts();
    /// Whether the font loader may keep the font-table index and the text style index of the fonts it loaded
    /// last and reuse them without looking again. The base says no.
    virtual bool cacheFontIndices();
    /// Whether the document of a drawing has a spelling check. The base has none.
    virtual bool hasSpellCheck(const KoDbDatabase* database);
    /// Checks one run of plain characters, which the check may change in place: -1 gives the whole check up, 1
    /// says the run was changed, anything else that it was not. The base changes nothing (0).
    virtual std::int32_t checkSpelling(const KoDbDatabase* database, KoString& run);
    /// Whether the document of a drawing shows multi-line text as the frames of its boxes. The base says no.
    virtual bool drawsTextFrames(const KoDbDatabase* database);
    /// The name of the host's current profile of settings; empty for none.
    virtual const char16_t* currentProfileName();
    /// Non-zero asks the reader of old binary drawings to verify the check values of entity records.
    virtual std::int32_t verifyOldEntityChecksums();
    /// The transformation from an entity's coordinate system (given by its normal) to the world, in out; 0 (and
    /// out unchanged) when the normal is the world's z axis.
    virtual std::int32_t _entToWorldTransform(const double normal[3], flagmat* out);

    /// The working database of the calling thread, null until set on it: each thread works in a drawing of its own,
    /// and what the library lends a drawing for its own work on one thread stays on that thread. Thread rule: a
    /// thread sets and asks only its own; a database that is deleted, on whatever thread, is from then on no
    /// thread's working database (a thread that still uses one it asked for earlier must not let another delete
    /// it meanwhile). The host is told of a change on the thread that makes it. Asking is cheap and takes no lock.
    KoDbDatabase* workingDatabase() const;
    void setWorkingDatabase(KoDbDatabase* database);
    KoDbGlobals* workingGlobals() const { return mWorkingGlobals; }
    /// Makes a document's globals current, with its legacy geometry state; null goes back to the defaults.
    void setWorkingGlobals(KoDbGlobals* globals);
    /// Gives the working globals (the default ones when there are none) the host's meter for long operations; the
    /// host keeps owning it.
    void setWorkingProgressMeter(KoDbHostApplicationProgressMeter* meter);
    /// The application's own system variables, which the host owns; null until the host gives them.
    KoDbAppSystemVariables* workingAppSysvars() const { return mAppSysvars; }
    void setWorkingAppSysvars(KoDbAppSystemVariables* variables) { mAppSysvars = variables; }
    KoDbUndoController* defaultUndoControllerSet() const { return mDefaultUndoController; }
    void setDefaultUndoController(KoDbUndoController* controller) { mDefaultUndoController = controller; }
    KoDbTransactionManager* workingTransactionManager() const { return mTransactionManager; }
    void setWorkingTransactionManager(KoDbTransactionManager* manager) { mTransactionManager = manager; }

    /// The library's code page for the system's default ANSI code page. Setting it does nothing.
    code_page_id getSystemCodePage() const { return mSystemCodePage; }
    void setSystemCodePage(code_page_id) {}

    /// An internal variable: the pointer stored under the name, null for a name never stored (which is then
    /// entered with null).
    void* tarnInternalGetvar(const char16_t* name);
    /// The passwords that opened protected drawings in this process, newest first, which later reads try before
    /// asking the user. They are wiped when they leave it and when this host ends.
    kodb::PasswordCache& passwordCache() { return *mPasswords; }
    /// Wipes and forgets every password of the cache, so that the next protected drawing asks for its own.
    void clearPasswordCache();

protected:
    void tarnInternalSetvar(const char16_t* name, void* value);
    /// The status of the same value for an internet status (20000 to 20049); eInetUnknownError for any other.
    static Tarn::ErrorStatus mapInetStatusToTarnStatus(std::int32_t status);

private:
    std::unique_ptr<kodb::InternalVariables> mVariables;
    /// This host among all that were ever made, for the threads' working databases.
    std::uint64_t mSerial = 0;
    KoDbUndoController* mDefaultUndoController = nullptr;
    KoDbTransactionManager* mTransactionManager = nullptr;
    KoDbGlobals* mWorkingGlobals = nullptr;
    KoDbAppSystemVariables* mAppSysvars = nullptr;
    std::int32_t mMessageDisplay = 1;
    code_page_id mSystemCodePage = CODE_PAGE_UNDEFINED;
    std::unique_ptr<kodb::PasswordCache> mPasswords;
};

/// A run-time class that the library registers for hosts that restrict services; it holds nothing.
class KODB_API KoDbHostApplicationServiceRestrictions : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbHostApplicationServiceRestrictions);
};

/// The host's services object, null until the host sets one.
KODB_API KoDbHostApplicationServices* kodbHostApplicationServices();
/// Sets the host's services object; the library does not take it over. Answers eOk.
KODB_API Tarn::ErrorStatus kodbSetHostApplicationServices(KoDbHostApplicationServices* services);

/// A new clip boundary definition of the library's own, owned by the caller; null when memory runs out.
KODB_API KoDbAbstractClipBoundaryDefinition* kodbAllocateClipBoundaryDefinition();
