// The authoring style utilities: hidden text styles, dimension styles and a linetype that authoring entities draw
// with, shared per database through a registry.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/core/lock.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/objects/open.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/authoring_styles.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_event.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/process_settings.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/mtext.h>

#include "parametric/dynblocks/parameters/value_sets/value_set_marks.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// The utilities look their records up in the symbol tables by these names, and the registry is
// keyed by them too. With a changed name the records already in a drawing would no longer be
// found, and new ones would be made beside them.
constexpr const char16_t* kTextStyleName = u"{bb3b59db-1760-466c-a975-410a32f60328}";
constexpr const char16_t* kActionTextStyleName = u"{18b73a54-fa43-428c-adcb-c1c7bbdf2c84}";
constexpr const char16_t* kPointDimStyleName = u"{888d58b2-e60a-4c23-b16f-973db3f75009}";
constexpr const char16_t* kRotationDimStyleName = u"{f3e7e306-91f3-41c5-8459-b20acd07f339}";
constexpr const char16_t* kLineTypeName = u"{aa7d7b5f-c836-4bf5-9744-a133397b65b3}";

// Goes through authoringSize both as the text height of labels and as the overall scale of
// dimensions. Dimension text is set to 1.0 before that scale, so both kinds of text come out
// equally high.
constexpr double kLabelSize = 12.0;
// Dimension lines of authoring graphics keep this many drawing units per unit of the viewport's size factor.
constexpr double kLineTypeScreenScale = 30.0;

// Null when there are no host services or no working database; callers test for it.
KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The utilities in use, by record name and database: the record they share and how many use it.
struct StyleUse
{
    KoDbObjectId record;
    // Counts the attached utilities; unregisterUtil drops the entry when it reaches zero.
    int users = 0;
};

// Thread rule: the drawing thread's; the utilities are made, used and dropped there, one call at a time.
std::map<std::u16string, std::map<const KoDbDatabase*, StyleUse>>* gStyleUtilMap = nullptr;

// The map is made on first use and not deleted, so a utility destroyed late in the process can
// still unregister itself.
std::map<std::u16string, std::map<const KoDbDatabase*, StyleUse>>& styleUtilMap()
{
    if (!gStyleUtilMap)
        gStyleUtilMap = new std::map<std::u16string, std::map<const KoDbDatabase*, StyleUse>>();
    return *gStyleUtilMap;
}

// A drawing destroyed with its notifications off says no goodbye, but the broadcaster tells its end, whatever its
// notifications, on the thread that destroys it, before the drawing lets go of anything. The watchers of utilities
// attached to a drawing are listed here so that its end reaches them too: none then takes its reactor off the freed
// drawing, and the registry keeps no record of it for a new drawing at the same address.
class DrawingEnds : public KoRxEventReactor
{
public:
    // Listening starts with the first attachment that finds the event object; while there is none,
    // each further attachment tries again. A watcher is the key of the map, so it stands for one
    // drawing at a time.
    void attach(KoAeUtilDbReactor* watcher, const KoDbDatabase* database)
    {
        const std::lock_guard<std::mutex> guard(mMutex);
        if (!mListening)
            if (KoDbEventImp* events = KoDbEventImp::koDbEventObj()) {
                events->addReactor(this);
                mListening = true;
            }
        mAttached[watcher] = database;
    }
    void detach(KoAeUtilDbReactor* watcher)
    {
        const std::lock_guard<std::mutex> guard(mMutex);
        mAttached.erase(watcher);
    }
    void databaseToBeDestroyed(KoDbDatabase* database) override
    {
        if (!database)
            return;
        // The watchers are copied out under the mutex and called after it is released: goodbye
        // leads through the utility's forget to detach, which takes the same mutex, and std::mutex
        // may not be locked twice by one thread.
        std::vector<KoAeUtilDbReactor*> watchers;
        {
            const std::lock_guard<std::mutex> guard(mMutex);
            for (const auto& [watcher, watched] : mAttached)
                if (watched == database)
                    watchers.push_back(watcher);
        }
        // Without watchers the function ends before it touches the registry, which has no lock and
        // belongs to the drawing thread, while a drawing may end on another.
        if (watchers.empty())
            return;
        // The drawing still stands: each watcher is taken off it, so none is left on it for a utility freed before
        // its goodbye, and its utility forgets it.
        for (KoAeUtilDbReactor* watcher : watchers) {
            database->removeReactor(watcher);
            watcher->goodbye(database);
        }
        // Whatever entry is still left for the drawing goes with it.
        if (gStyleUtilMap)
            for (auto byName = gStyleUtilMap->begin(); byName != gStyleUtilMap->end();) {
                byName->second.erase(database);
                // Erasing from a map invalidates the iterator of the erased entry, so the loop
                // goes on from the one that erase returns.
                byName = byName->second.empty() ? gStyleUtilMap->erase(byName) : std::next(byName);
            }
    }

private:
    std::mutex mMutex;
    bool mListening = false;
    std::map<KoAeUtilDbReactor*, const KoDbDatabase*> mAttached;
};

// Made on the first attachment and kept to the end of the process, as the broadcaster holds it.
DrawingEnds& drawingEnds()
{
    static DrawingEnds* ends = new DrawingEnds();
    return *ends;
}

} // namespace

// Adds one user to the pair of name and database. The first call makes the entry with zero users
// and raises it to one; a later call also replaces the record id, so the id registered last is the
// one that find returns.
void KoAeStyleUtilMap::registerUtil(const KoString& recordName, const KoDbDatabase* database, KoDbObjectId record)
{
    StyleUse& use = styleUtilMap()[recordName.kwszPtr()][database];
    use.record = record;
    ++use.users;
}

// Takes one user away and drops the entry with the last one: with two utilities on a drawing the
// first call leaves one user, the second removes the entry. An unknown name or database changes
// nothing.
void KoAeStyleUtilMap::unregisterUtil(const KoString& recordName, const KoDbDatabase* database)
{
    const auto byName = styleUtilMap().find(recordName.kwszPtr());
    if (byName == styleUtilMap().end())
        return;
    const auto use = byName->second.find(database);
    if (use != byName->second.end() && --use->second.users <= 0)
        byName->second.erase(use);
    // A name without databases goes too, so the registry holds no empty inner maps.
    if (byName->second.empty())
        styleUtilMap().erase(byName);
}

// Looks up with find rather than the index operator, which would leave an entry without users
// behind for each name or database that is asked for and not known.
KoDbObjectId KoAeStyleUtilMap::find(const KoString& recordName, const KoDbDatabase* database)
{
    const auto byName = styleUtilMap().find(recordName.kwszPtr());
    if (byName == styleUtilMap().end())
        return KoDbObjectId::kNull;
    const auto use = byName->second.find(database);
    return use == byName->second.end() ? KoDbObjectId::kNull : use->second.record;
}

KoArray<KoDbObjectId> KoAeStyleUtilMap::records()
{
    KoArray<KoDbObjectId> all;
    for (const auto& byName : styleUtilMap())
        for (const auto& byDatabase : byName.second)
            all.append(byDatabase.second.record);
    return all;
}

namespace {

// The document lock of the database for the time of a scope. A database of no document has no lock to take and
// may be written as it is.
class DocumentLock
{
public:
    explicit DocumentLock(KoDbDatabase* database) : mDatabase(database)
    {
        // Three outcomes: the lock is held and given back by the destructor; there is no document,
        // so nothing is held and nothing refused; or any other status counts as refused, and the
        // caller must not write.
        const Tarn::ErrorStatus status = kodbSetLocked(database, KoAp::kWrite, nullptr);
        mHeld = status == Tarn::eOk;
        mRefused = !mHeld && status != Tarn::eNoDocument;
    }
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;
    ~DocumentLock()
    {
        if (mHeld)
            (void)kodbSetUnlocked(mDatabase);
    }
    bool refused() const { return mRefused; }

private:
    KoDbDatabase* mDatabase;
    bool mHeld = false;
    bool mRefused = false;
};

// The fonts of the host's parameter-font setting: the names between commas, empty ones skipped.
std::vector<std::u16string> parameterFonts()
{
    std::vector<std::u16string> names;
    const KoDbHostPreferences* preferences = getPrefsVariable();
    if (!preferences)
        return names;
    const std::u16string list(preferences->parameterFonts);
    std::size_t start = 0;
    while (start <= list.size()) {
        // A missing comma gives npos, which the minimum turns into the end of the list. For "a,,b"
        // the start moves through 0, 2 and 3, yielding "a", nothing and "b", and then to 5, past
        // the size of 4, which ends the loop. Blanks around a name are kept.
        const std::size_t comma = std::min(list.find(u',', start), list.size());
        if (comma > start)
            names.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

// Gives the record the first font of the setting as its typeface (or, when no installed font has that name, as
// its font file) and a second one as its big font. Without a font in the setting the record keeps its own.
void applyParameterFonts(KoDbTextStyleTableRecord* record)
{
    // Only the first two names of the setting count; further ones are ignored.
    const std::vector<std::u16string> fonts = parameterFonts();
    if (fonts.empty())
        return;
    if (record->setFont(fonts[0].c_str(), false, false, 1, 0) != Tarn::eOk)
        (void)record->setFileName(fonts[0].c_str());
    if (fonts.size() > 1)
        (void)record->setBigFontFileName(fonts[1].c_str());
}

// Thread rule: the drawing thread's, as the registry above.
KoDbObjectId gLentTextStyle;

// Erases or unerases a record with the document locked; a text style lent out stays as it is.
void setRecordErased(KoDbObjectId record, bool erase)
{
    // The record is opened even when erased, since bringing it back is half of the work here. The
    // loan stops only erasing: unerasing a lent style still goes through. Failures are silent, so
    // a caller that needs the status uses setErasedNow instead.
    KoDbDatabase* database = workingDatabase();
    if (!database || record.isNull() || (erase && record == gLentTextStyle))
        return;
    const DocumentLock lock(database);
    if (lock.refused())
        return;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, record, KoDb::kForWrite, true) != Tarn::eOk)
        return;
    if (object->isErased() != erase)
        (void)object->erase(erase);
    (void)object->close();
}

} // namespace

// The registry and its watchers.

void KoAeUtilDbReactor::goodbye(const KoDbDatabase* database)
{
    if (mUtility)
        mUtility->forget(database);
}

KoAeBaseStyleUtil::KoAeBaseStyleUtil(const KoString& recordName) : mRecordName(recordName) {}

KoAeBaseStyleUtil::~KoAeBaseStyleUtil()
{
    // In this destructor the call reaches the base version of detach, whatever the derived class
    // was. A text style utility owned by a dimension style utility detaches through its own
    // destructor.
    detach(mDatabase);
}

KoString KoAeBaseStyleUtil::recordName() const
{
    return mRecordName;
}

KoDbObjectId KoAeBaseStyleUtil::recordId() const
{
    return mRecordId;
}

void KoAeBaseStyleUtil::setErased(bool erase)
{
    setRecordErased(mRecordId, erase);
}

// Undoes the attachment made in findOrCreateRecord: the reactor, the entry in drawingEnds and the
// use in the registry go together. Another database than the attached one, or a second call, does
// nothing. The record id is kept, unlike in forget, since the record still exists.
void KoAeBaseStyleUtil::detach(const KoDbDatabase* database)
{
    if (!mAttached || !database || database != mDatabase)
        return;
    database->removeReactor(&mReactor);
    drawingEnds().detach(&mReactor);
    mAttached = false;
    KoAeStyleUtilMap::unregisterUtil(mRecordName, database);
    mDatabase = nullptr;
}

// The database is going: its records and the registry's entries for it go with it.
void KoAeBaseStyleUtil::forget(const KoDbDatabase* database)
{
    // The attachment test makes a repeated goodbye harmless, so the user count falls only once.
    // The reactor is not removed from the database here; databaseToBeDestroyed does that before it
    // calls goodbye.
    if (!mAttached || database != mDatabase)
        return;
    drawingEnds().detach(&mReactor);
    mAttached = false;
    KoAeStyleUtilMap::unregisterUtil(mRecordName, database);
    mDatabase = nullptr;
    mRecordId = KoDbObjectId::kNull;
}

// Finds the shared record of the working database or makes it, then attaches the utility. The
// table must be open for write, and the caller closes it. The sources are tried in order: the
// registered record if the table has it, the registered record put back, the record of that name,
// a new one. A registered record that left the table gives way to another that now bears the name.
bool KoAeBaseStyleUtil::findOrCreateRecord(KoDbSymbolTable* table, KoRxClass* recordClass)
{
    KoDbDatabase* database = workingDatabase();
    if (!table || !table->isWriteEnabled() || !recordClass || !database || mRecordName.isEmpty())
        return false;
    const char16_t* name = mRecordName.kwszPtr();
    const KoDbObjectId known = KoAeStyleUtilMap::find(mRecordName, database);
    KoDbObjectId byName;
    const bool named = table->getAt(name, byName, true) == Tarn::eOk;
    if (!known.isNull() && table->has(known)) {
        mRecordId = known;
    } else if (!known.isNull() && known.isValid() && !named) {
        // Undo took the record out of the table: it is put back rather than made again.
        KoDbSymbolTableRecord* record = nullptr;
        if (kodbOpenKoDbObject(record, known, KoDb::kForWrite, true) != Tarn::eOk)
            return false;
        const Tarn::ErrorStatus added = table->add(record);
        (void)record->close();
        if (added != Tarn::eOk)
            return false;
        mRecordId = known;
    } else if (named) {
        mRecordId = byName;
    } else {
        KoRxObject* made = recordClass->create();
        auto* record = KoDbSymbolTableRecord::cast(made);
        if (!record) {
            // The object made is no symbol table record, so no table can take it and it is freed
            // here.
            delete made;
            return false;
        }
        KoDbObjectId id;
        if (record->setName(name) != Tarn::eOk || table->add(id, record) != Tarn::eOk) {
            // A null id means that the table did not take the record, which then still belongs to
            // this function; with an id set the table owns it and it must not be deleted.
            if (id.isNull())
                delete record;
            return false;
        }
        (void)record->close();
        mRecordId = id;
    }
    // Attaching happens once, however often the record is asked for: a second registration would
    // raise the user count again, while detach lowers it only once.
    if (!mAttached) {
        KoAeStyleUtilMap::registerUtil(mRecordName, database, mRecordId);
        database->addReactor(&mReactor);
        drawingEnds().attach(&mReactor, database);
        mAttached = true;
        mDatabase = database;
    }
    return !mRecordId.isNull();
}

// The text styles.

KoAeTextStyleUtil::KoAeTextStyleUtil() : KoAeBaseStyleUtil(KoString(kTextStyleName)) {}

KoAeTextStyleUtil::KoAeTextStyleUtil(const KoString& recordName) : KoAeBaseStyleUtil(recordName) {}

KoAeTextStyleUtil::~KoAeTextStyleUtil() = default;

// Works with the table open for write and closes it on each path that opened it. The fonts are
// applied to a record found as well as to a new one, so a changed font setting reaches an existing
// style here.
bool KoAeTextStyleUtil::findOrCreateRecord()
{
    KoDbDatabase* database = workingDatabase();
    KoDbTextStyleTable* table = nullptr;
    if (!database || database->getSymbolTable(table, KoDb::kForWrite) != Tarn::eOk)
        return false;
    const bool found = KoAeBaseStyleUtil::findOrCreateRecord(table, KoDbTextStyleTableRecord::desc());
    KoDbTextStyleTableRecord* record = nullptr;
    if (!found || kodbOpenKoDbObject(record, recordId(), KoDb::kForWrite, true) != Tarn::eOk) {
        (void)table->close();
        return false;
    }
    applyParameterFonts(record);
    (void)record->close();
    return table->close() == Tarn::eOk;
}

// Prepares a label that is already open for write. The text style is set only when it differs from
// the shared record.
bool KoAeTextStyleUtil::configure(KoRxObject* object)
{
    auto* label = KoDbMText::cast(object);
    if (!label || !label->isWriteEnabled())
        return false;
    bool ok = label->setTextHeight(kodb::dynblocks::authoringSize(kLabelSize)) == Tarn::eOk;
    // The call stands before "&& ok", so each setter still runs after an earlier one failed, and
    // the result tells whether all succeeded.
    ok = label->setAttachment(KoDbMText::kMiddleLeft) == Tarn::eOk && ok;
    ok = label->setFlowDirection(KoDbMText::kLtoR) == Tarn::eOk && ok;
    ok = label->setDirection(KoGeVector3d::kXAxis) == Tarn::eOk && ok;
    ok = label->setRotation(0.0) == Tarn::eOk && ok;
    if (!recordId().isNull() && label->textStyle() != recordId())
        ok = label->setTextStyle(recordId()) == Tarn::eOk && ok;
    return label->setColor(kodbGetAuthoringEntityColor(kAeParameterColor), true) == Tarn::eOk && ok;
}

KoAeActionTextStyleUtil::KoAeActionTextStyleUtil() : KoAeTextStyleUtil(KoString(kActionTextStyleName)) {}

KoAeActionTextStyleUtil::~KoAeActionTextStyleUtil() = default;

// The base version colors the label as a parameter first, so the action color has to be set after
// it. The color is tried even when the base version failed on some other property.
bool KoAeActionTextStyleUtil::configure(KoRxObject* object)
{
    const bool ok = KoAeTextStyleUtil::configure(object);
    auto* label = KoDbMText::cast(object);
    return label && label->setColor(kodbGetAuthoringEntityColor(kAeActionColor), true) == Tarn::eOk && ok;
}

// Gives the text styles in use the fonts that applyParameterFonts reads from the host's setting,
// in the registered drawings, not just the working one.
void kodbSetParameterFont(KoString)
{
    const KoArray<KoDbObjectId> records = KoAeStyleUtilMap::records();
    for (int i = 0; i < records.length(); ++i) {
        KoDbTextStyleTableRecord* record = nullptr;
        // The registry also holds dimension styles and the linetype; these do not open as text
        // style records and are passed over.
        if (kodbOpenKoDbObject(record, records[i], KoDb::kForWrite, true) != Tarn::eOk)
            continue;
        applyParameterFonts(record);
        (void)record->close();
    }
}

// The dimension styles.

const char16_t* const KoAeParamDimStyleUtil::kRecordName = u"{093e817c-f943-4458-8dfb-a4e7b142cbd0}";

KoAeDimStyleUtil::KoAeDimStyleUtil(const KoString& recordName) : KoAeBaseStyleUtil(recordName) {}

KoAeDimStyleUtil::~KoAeDimStyleUtil() = default;

bool KoAeDimStyleUtil::findOrCreateRecord()
{
    KoDbDatabase* database = workingDatabase();
    KoDbDimStyleTable* table = nullptr;
    if (!database || database->getSymbolTable(table, KoDb::kForWrite) != Tarn::eOk)
        return false;
    const bool found = KoAeBaseStyleUtil::findOrCreateRecord(table, KoDbDimStyleTableRecord::desc());
    // The close comes first in the condition, so the table is closed whether or not the record was
    // found.
    return table->close() == Tarn::eOk && found;
}

// The text style utility made here uses the same record name as the one for labels, so dimension
// styles and labels of a drawing share one text style record, each utility counted as a user.
KoAeParamDimStyleUtil::KoAeParamDimStyleUtil(const KoString& recordName)
    : KoAeDimStyleUtil(recordName), mTextStyle(std::make_unique<KoAeTextStyleUtil>())
{}

KoAeParamDimStyleUtil::~KoAeParamDimStyleUtil() = default;

// The dimension must be open for write and the record found beforehand. Scale and settings have to
// succeed before the style is assigned; the arrow block is set last, even when the style was
// refused, and both results count.
bool KoAeParamDimStyleUtil::configure(KoRxObject* object)
{
    auto* dimension = KoDbDimension::cast(object);
    if (!dimension || !dimension->isWriteEnabled() || recordId().isNull())
        return false;
    if (dimension->setDimscale(kodb::dynblocks::authoringSize(kLabelSize)) != Tarn::eOk ||
        !applyDimensionSettings(dimension))
        return false;
    const bool styled = dimension->setDimensionStyle(recordId()) == Tarn::eOk;
    return dimension->setDimblk(u".") == Tarn::eOk && styled;
}

bool KoAeParamDimStyleUtil::applyDimensionSettings(KoRxObject* object)
{
    auto* dimension = KoDbDimension::cast(object);
    if (!dimension)
        return false;
    const KoCmColor color = kodbGetAuthoringEntityColor(kAeParameterColor);
    // The sizes are relative to the overall scale that configure sets: text 1.0, gap a quarter of
    // it, arrows one and a half times it. The chain stops at the first refusal and leaves the
    // later settings as they were.
    const bool set = dimension->setDimexe(0.5) == Tarn::eOk && dimension->setDimexo(0.5) == Tarn::eOk &&
                     dimension->setDimtih(false) == Tarn::eOk && dimension->setDimtoh(false) == Tarn::eOk &&
                     dimension->setDimtad(2) == Tarn::eOk && dimension->setDimtxt(1.0) == Tarn::eOk &&
                     dimension->setDimgap(0.25) == Tarn::eOk && dimension->setDimasz(1.5) == Tarn::eOk &&
                     dimension->setDimclrt(color) == Tarn::eOk && dimension->setDimclre(color) == Tarn::eOk &&
                     dimension->setDimclrd(color) == Tarn::eOk;
    if (!set)
        return false;
    if (!mTextStyle || dimension->dimtxsty() == mTextStyle->recordId())
        return true;
    // A dimension refuses an erased text style: the record is lent out for the time of the change.
    mTextStyle->setErased(false);
    const bool styled = dimension->setDimtxsty(mTextStyle->recordId()) == Tarn::eOk;
    // The style is erased again even when the dimension refused it. If it is also on loan through
    // kodbGetAuthoringEntityTextStyle, setRecordErased leaves it alive.
    mTextStyle->setErased(true);
    return styled;
}

bool KoAeParamDimStyleUtil::findOrCreateRecord()
{
    // Without its own record the text of parameter dimensions would keep the drawing's text style.
    const bool found = KoAeDimStyleUtil::findOrCreateRecord();
    // Kept apart from the first result, so the text style is sought even when the dimension style
    // failed.
    const bool textFound = !mTextStyle || mTextStyle->findOrCreateRecord();
    return found && textFound;
}

void KoAeParamDimStyleUtil::setErased(bool erase)
{
    KoAeDimStyleUtil::setErased(erase);
    if (mTextStyle)
        mTextStyle->setErased(erase);
}

// Both utilities are attached separately and each checks the database for itself. The text style
// utility has its own reactor as well, so it hears the end of a drawing without help from this
// class.
void KoAeParamDimStyleUtil::detach(const KoDbDatabase* database)
{
    KoAeDimStyleUtil::detach(database);
    if (mTextStyle)
        mTextStyle->detach(database);
}

KoAePointParamDimStyleUtil::KoAePointParamDimStyleUtil() : KoAeParamDimStyleUtil(KoString(kPointDimStyleName)) {}

KoAePointParamDimStyleUtil::~KoAePointParamDimStyleUtil() = default;

// The base settings come first because they set an extension of 0.5 and a text position of 2,
// which are replaced here by zero. They also fail for an object that is no dimension, so the null
// pointer is not used.
bool KoAePointParamDimStyleUtil::applyDimensionSettings(KoRxObject* object)
{
    auto* dimension = KoDbDimension::cast(object);
    return KoAeParamDimStyleUtil::applyDimensionSettings(object) && dimension->setDimexe(0.0) == Tarn::eOk &&
           dimension->setDimtad(0) == Tarn::eOk;
}

KoAeRotationParamDimStyleUtil::KoAeRotationParamDimStyleUtil() : KoAeParamDimStyleUtil(KoString(kRotationDimStyleName))
{}

KoAeRotationParamDimStyleUtil::~KoAeRotationParamDimStyleUtil() = default;

// Follows the base settings, which turn horizontal text off inside and outside the extension
// lines; both are turned on again here, and the text position goes from 2 to 0.
bool KoAeRotationParamDimStyleUtil::applyDimensionSettings(KoRxObject* object)
{
    auto* dimension = KoDbDimension::cast(object);
    return KoAeParamDimStyleUtil::applyDimensionSettings(object) && dimension->setDimtad(0) == Tarn::eOk &&
           dimension->setDimtih(true) == Tarn::eOk && dimension->setDimtoh(true) == Tarn::eOk;
}

// The linetype.

KoAeLineTypeUtil::KoAeLineTypeUtil() : KoAeBaseStyleUtil(KoString(kLineTypeName)) {}

KoAeLineTypeUtil::~KoAeLineTypeUtil() = default;

bool KoAeLineTypeUtil::findOrCreateRecord()
{
    KoDbDatabase* database = workingDatabase();
    if (!database)
        return false;
    // Lives to the end of the function, so neither making the record nor rewriting its pattern
    // enters the undo record, and recording resumes on each way out.
    const KoAeDisableUndoRecordingHelper noUndo;
    KoDbLinetypeTable* table = nullptr;
    if (database->getSymbolTable(table, KoDb::kForWrite) != Tarn::eOk)
        return false;
    KoDbLinetypeTableRecord* record = nullptr;
    if (!KoAeBaseStyleUtil::findOrCreateRecord(table, KoDbLinetypeTableRecord::desc()) ||
        kodbOpenKoDbObject(record, recordId(), KoDb::kForWrite, true) != Tarn::eOk) {
        (void)table->close();
        return false;
    }
    (void)record->setNumDashes(2);
    // A dash of length zero is a dot and a negative one a gap, so the pattern is a dot every 0.25
    // units; the pattern length below must equal the sum of the absolute lengths.
    record->setDashLengthAt(0, 0.0);
    record->setDashLengthAt(1, -0.25);
    record->setPatternLength(0.25);
    record->setIsScaledToFit(false);
    (void)record->close();
    return table->close() == Tarn::eOk;
}

bool KoAeLineTypeUtil::configure(KoRxObject* drawContext)
{
    auto* draw = KoGiWorldDraw::cast(drawContext);
    if (!draw)
        return false;
    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    if (!recordId().isNull() && traits.lineTypeId() != recordId())
        traits.setLineType(recordId());
    KoDbDatabase* database = workingDatabase();
    if (!database)
        return false;
    // The drawing's global linetype scale is divided out so that it does not affect authoring
    // graphics: with a view factor of 1 and a global scale of 2 the scale set is 15, and 15 times
    // 2 gives 30 again. A global scale of zero falls back to 1 instead of dividing by zero.
    const double ltscale = database->ltscale();
    traits.setLineTypeScale(ltscale == 0.0 ? 1.0
                                           : kLineTypeScreenScale * kodb::dynblocks::currentViewSizeFactor() / ltscale);
    return true;
}

// The scoped helpers.

KoAeSetColorHelper::KoAeSetColorHelper(KoGiCommonDraw* draw, const KoCmColor& color) : mDraw(draw)
{
    if (!mDraw)
        return;
    mSaved = mDraw->subEntityTraits().trueColor();
    mDraw->subEntityTraits().setTrueColor(color.entityColor());
}

KoAeSetColorHelper::~KoAeSetColorHelper()
{
    if (mDraw)
        mDraw->subEntityTraits().setTrueColor(mSaved);
}

KoAeDisableUndoRecordingHelper::KoAeDisableUndoRecordingHelper() : mDatabase(workingDatabase())
{
    if (!mDatabase)
        return;
    // Remembers whether undo was being recorded, so that helpers can nest: an inner one finds
    // recording off and leaves it off, and the outer one turns it on again.
    mWasRecording = mDatabase->undoRecording();
    mDatabase->disableUndoRecording(true);
}

KoAeDisableUndoRecordingHelper::~KoAeDisableUndoRecordingHelper()
{
    if (mDatabase && mWasRecording)
        mDatabase->disableUndoRecording(false);
}

// Draws a closed outline with the authoring linetype. Fewer than two points, or no linetype
// utility, draw nothing.
void drawAuthoringOutline(KoGiWorldDraw* draw, KoGePoint2dArray points, double elevation, KoAeLineTypeUtil* lineType)
{
    if (!draw || points.length() < 2)
        return;
    std::vector<KoGePoint3d> outline;
    // Two points are opposite corners of a rectangle: (0,0) and (4,2) give (0,0), (0,2), (4,2),
    // (4,0) and (0,0) again. More points are taken as vertices in order, with the first repeated
    // to close the outline, so three points make four.
    if (points.length() == 2) {
        const KoGePoint2d a = points[0];
        const KoGePoint2d b = points[1];
        outline = {{a.x, a.y, elevation},
                   {a.x, b.y, elevation},
                   {b.x, b.y, elevation},
                   {b.x, a.y, elevation},
                   {a.x, a.y, elevation}};
    } else {
        for (int i = 0; i < points.length(); ++i)
            outline.emplace_back(points[i].x, points[i].y, elevation);
        outline.emplace_back(points[0].x, points[0].y, elevation);
    }
    if (!lineType)
        return;
    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    const KoDbObjectId savedLineType = traits.lineTypeId();
    // The linetype record is kept erased between drawings and is brought back only while the
    // outline is drawn. The former linetype was read before, since configure replaces it.
    lineType->setErased(false);
    (void)lineType->configure(draw);
    const std::int32_t savedWeight = traits.lineWeight();
    traits.setLineWeight(0);
    (void)draw->geometry().polyline(static_cast<std::uint32_t>(outline.size()), outline.data(), nullptr, -1);
    lineType->setErased(true);
    traits.setLineType(savedLineType);
    traits.setLineWeight(savedWeight);
}

double kodbGetParamScale(double length)
{
    return kodb::dynblocks::authoringSize(length);
}

namespace {

// Opens a record, erased or not, for write and gives it the erase state.
Tarn::ErrorStatus setErasedNow(KoDbObjectId record, bool erase)
{
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, record, KoDb::kForWrite, true);
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus status = object->isErased() == erase ? Tarn::eOk : object->erase(erase);
    (void)object->close();
    return status;
}

} // namespace

// Lends the text style of a parameter or action entity to the caller and, with restore, takes it
// back. The style argument is the result when lending, but on restore it must hold the id that was
// lent. Other kinds of entities are refused in both directions.
Tarn::ErrorStatus kodbGetAuthoringEntityTextStyle(const KoDbBlockElementEntity* entity, KoDbObjectId& style,
                                                  bool restore)
{
    const bool parameter = KoDbBlockParameterEntity::cast(entity) != nullptr;
    if (!parameter && !KoDbBlockActionEntity::cast(entity))
        return Tarn::eInvalidInput;
    if (!entity->imp())
        return Tarn::eNotApplicable;
    if (restore) {
        // The loan ends before the erase, so the utilities may erase the style again from here on,
        // even if this erase fails.
        gLentTextStyle = KoDbObjectId::kNull;
        return setErasedNow(style, true);
    }
    // The styles the entity names once it has drawn; before, the kind's style of the entity's drawing.
    KoDbObjectIdArray named;
    style = KoDbObjectId::kNull;
    // The first id that is not null wins; the rest of the list is not looked at.
    if (entity->getStyleRecordIds(named) == Tarn::eOk)
        for (int i = 0; i < named.length() && style.isNull(); ++i)
            style = named[i];
    if (style.isNull()) {
        KoDbDatabase* database = entity->database() ? entity->database() : workingDatabase();
        // The registry knows a style only while some utility is attached to that database;
        // otherwise the id stays null and the answer is eKeyNotFound.
        style = KoAeStyleUtilMap::find(KoString(parameter ? kTextStyleName : kActionTextStyleName), database);
    }
    if (style.isNull())
        return Tarn::eKeyNotFound;
    const Tarn::ErrorStatus status = setErasedNow(style, false);
    // The loan is noted only once the style is alive. From then on setErased(true) of a utility
    // that shares the record, as after drawing a dimension, leaves it in place until it is
    // restored.
    if (status == Tarn::eOk)
        gLentTextStyle = style;
    return status;
}
