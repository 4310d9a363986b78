#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/core/property_sets.h>
#include <kodb/database/header/app_system_variables.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/sys_var_undo.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_document.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/entities/layer_facts.h"
#include "database/header/annotation_scale_hooks.h"
#include "database/header/dimension_filing.h"
#include "database/header/symbol_name_hook.h"
#include "database/header/value_writes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

using kodb::HeaderKey;
using kodb::HeaderType;
using kodb::HeaderValue;

namespace kodb {

void HeaderDeleter::operator()(KoDbHeader* header) const
{
    delete header;
}

} // namespace kodb

// Every getter of a drawing variable comes here, through headerOf just below: the making of the header is out of
// line, so that the rest goes in line there.
KoDbHeader& KoDbImpDatabase::header() const
{
    if (mHeader) [[likely]]
        return *mHeader;
    return [this]() __attribute__((noinline))->KoDbHeader&
    {
        mHeader.reset(new KoDbHeader(mPublic));
        return *mHeader;
    }
    ();
}

namespace kodb {

KoDbHeader& headerOf(const KoDbDatabase* database)
{
    return KoDbImpDatabase::of(database)->header();
}

} // namespace kodb

namespace {

// The format version whose serialized colour form the undo records keep.
constexpr int kColorUndoVersion = KoDb::kZsf2007;
// The undo mode record that a change of TREEDEPTH leaves in the working drawing's undo.
constexpr std::int16_t kTreeDepthUndoMode = 4096;
// The class of the plot style names that CEPSNID may name, found by its name: it lives with the dictionaries.
// Thread rule: that of class slots (rx_registration.h), as for the table styles' class below; the table of what
// may differ from its stored value is filled once, before the first header is made, and only read after.
KoRxClass* gPlaceHolderClass = nullptr;

std::u16string newGuidText()
{
    kodb::platform::Guid guid;
    if (!kodb::platform::newGuid(guid))
        return {};
    return kodb::platform::guidToText(guid);
}

bool isWorkingDatabase(const KoDbDatabase* database)
{
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return database && host && host->workingDatabase() == database;
}

// The bytes that an undo record keeps of a value, by the descriptor's size; strings and colours by content.
const void* recordedAddress(const HeaderValue& value, HeaderType type, std::uint8_t (&scratch)[24],
                            const char16_t*& text)
{
    switch (type) {
    case HeaderType::kBool:
    case HeaderType::kByte: {
        const auto byte = static_cast<std::uint8_t>(value.integer);
        std::memcpy(scratch, &byte, 1);
        return scratch;
    }
    case HeaderType::kShort:
    case HeaderType::kShortInRegister: {
        const auto word = static_cast<std::int16_t>(value.integer);
        std::memcpy(scratch, &word, 2);
        return scratch;
    }
    case HeaderType::kReal:
    case HeaderType::kPoint2d:
    case HeaderType::kPoint3d:
    case HeaderType::kVector3d: return value.real;
    case HeaderType::kObjectId: {
        const std::uint64_t number = value.id.asValue();
        std::memcpy(scratch, &number, 8);
        return scratch;
    }
    case HeaderType::kString: text = value.text.c_str(); return text;
    case HeaderType::kColor: return &value.color;
    default: return &value.integer;
    }
}

// Keeps only what a variable can hold: switches are 0 or 1, bit fields their bits.
HeaderValue normalised(HeaderKey key, HeaderValue value)
{
    const HeaderType type = kodb::headerVariable(key).type;
    if (type == HeaderType::kBool)
        value.integer = value.integer != 0 ? 1 : 0;
    else if (type == HeaderType::kByte)
        value.integer &= 0xFF;
    else if (type == HeaderType::kShort)
        value.integer = static_cast<std::int16_t>(value.integer);
    switch (key) {
    case HeaderKey::kHidetext: value.integer &= 1; break;
    case HeaderKey::kDimassoc:
    case HeaderKey::kEndcaps:
    case HeaderKey::kJoinstyle: value.integer &= 3; break;
    case HeaderKey::kTduupdate: {
        // Whole days of a time of day out of its range go into the day number.
        constexpr std::int32_t kMsecsPerDay = 86400000;
        std::int32_t days = value.milliseconds / kMsecsPerDay;
        std::int32_t rest = value.milliseconds % kMsecsPerDay;
        if (rest < 0) {
            rest += kMsecsPerDay;
            --days;
        }
        value.integer += days;
        value.milliseconds = rest;
        break;
    }
    default: break;
    }
    return value;
}

} // namespace

namespace {

// Only the variables that the document, the current text style or the application can take may differ from their
// stored value. Every getter asks, so the answer is a table.
std::array<bool, kodb::kHeaderVariableCount> gMayDifferFromStored{};

// Thread rule: every thread that writes a header's values counts the write here; a thread reads the count only to
// learn whether values of a drawing it holds were written since it last looked, and its own writes come before its
// own reads, so a count without order among threads is enough.
std::atomic<std::uint64_t> gValueWrites{0};

void countValueWrite() noexcept
{
    gValueWrites.fetch_add(1, std::memory_order_relaxed);
}

// Out of line, so that the getters' common path stays short.
[[gnu::noinline]] const HeaderValue& currentInto(const KoDbHeader& header, HeaderKey key,
                                                 std::optional<HeaderValue>& scratch)
{
    scratch.emplace(header.current(key));
    return *scratch;
}

} // namespace

KoDbHeader::KoDbHeader(KoDbDatabase* database) : mDatabase(database)
{
    // Filled once, before any header can be asked.
    static const bool filled = [] {
        for (std::size_t at = 0; at < gMayDifferFromStored.size(); ++at)
            gMayDifferFromStored[at] = isDocumentHeld(static_cast<HeaderKey>(at));
        for (const HeaderKey taken :
             {HeaderKey::kTextsize, HeaderKey::kUcsbase, HeaderKey::kPucsbase, HeaderKey::kTdinzsf,
              HeaderKey::kTdusrtimer, HeaderKey::kAttdia, HeaderKey::kAttreq, HeaderKey::kBlipmode, HeaderKey::kDelobj,
              HeaderKey::kDragmode, HeaderKey::kOsmode, HeaderKey::kCoords, HeaderKey::kPickstyle})
            gMayDifferFromStored[static_cast<std::size_t>(taken)] = true;
        return true;
    }();
    (void)filled;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host && database)
        mHostDocument = host->hostDocument(database);
    initializeData();
    if (mHostDocument)
        mValues[static_cast<std::size_t>(HeaderKey::kPstylemode)].integer = mHostDocument->defaultPlotStyleMode() & 1;
    countValueWrite();
}

KoDbHeader::~KoDbHeader() = default;

void KoDbHeader::initializeData()
{
    mValues.clear();
    mValues.reserve(kodb::kHeaderVariableCount);
    for (std::size_t i = 0; i < kodb::kHeaderVariableCount; ++i)
        mValues.push_back(kodb::initialHeaderValue(static_cast<HeaderKey>(i)));
    mValues[static_cast<std::size_t>(HeaderKey::kFingerprintguid)].text = newGuidText();
    mValues[static_cast<std::size_t>(HeaderKey::kVersionguid)].text = newGuidText();
    countValueWrite();
    mLastUpdate.getUniversalTime();
}

kodb::HeaderValue KoDbHeader::current(HeaderKey key) const
{
    if (HeaderValue held; isDocumentHeld(key) && documentHeldValue(key, held))
        return held;
    // The editing time counts up to now when it is read, the user timer while it runs.
    if (key == HeaderKey::kTdinzsf || (key == HeaderKey::kTdusrtimer && value(HeaderKey::kUsrtimer).integer != 0)) {
        const_cast<KoDbHeader*>(this)->updateTimes(false);
        return value(key);
    }
    if (key == HeaderKey::kUcsbase || key == HeaderKey::kPucsbase) {
        // A base coordinate system counts only while its record can be read.
        const KoDbObjectId base = value(key).id;
        KoDbObject* record = nullptr;
        if (base.isNull() || kodbOpenKoDbObject(record, base, KoDb::kForRead) != Tarn::eOk)
            return HeaderValue::ofId(KoDbObjectId::kNull);
        (void)record->close();
        return value(key);
    }
    double priorSize = 0.0;
    if (key == HeaderKey::kTextsize && mDatabase && isWorkingDatabase(mDatabase) &&
        kodb::currentTextStylePriorSize(*mDatabase, priorSize))
        return HeaderValue::ofReal(priorSize);
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbAppSystemVariables* application = host ? host->workingAppSysvars() : nullptr;
    if (!application)
        return value(key);
    switch (key) {
    case HeaderKey::kAttdia: return HeaderValue::ofInt(application->attdia);
    case HeaderKey::kAttreq: return HeaderValue::ofInt(application->attreq);
    case HeaderKey::kBlipmode: return HeaderValue::ofInt(application->blipmode);
    case HeaderKey::kDelobj: return HeaderValue::ofInt(application->delobj);
    case HeaderKey::kDragmode: return HeaderValue::ofInt(application->dragmode);
    case HeaderKey::kOsmode: return HeaderValue::ofInt(application->osmode);
    case HeaderKey::kCoords: return HeaderValue::ofInt(application->coords);
    case HeaderKey::kPickstyle: return HeaderValue::ofInt(application->pickstyle);
    default: return value(key);
    }
}

std::uint64_t kodb::headerValueWrites() noexcept
{
    return gValueWrites.load(std::memory_order_relaxed);
}

bool kodb::currentIsStored(HeaderKey key) noexcept
{
    return !gMayDifferFromStored[static_cast<std::size_t>(key)];
}

const kodb::HeaderValue& KoDbHeader::current(HeaderKey key, std::optional<HeaderValue>& scratch) const
{
    if (!gMayDifferFromStored[static_cast<std::size_t>(key)])
        return value(key);
    return currentInto(*this, key, scratch);
}

void KoDbHeader::storeValue(HeaderKey key, const HeaderValue& value)
{
    mValues[static_cast<std::size_t>(key)] = normalised(key, value);
    countValueWrite();
}

Tarn::ErrorStatus KoDbHeader::storeWritable(const std::vector<std::pair<HeaderKey, HeaderValue>>& values)
{
    if (!writeAllowed())
        return Tarn::eLockViolation;
    for (const auto& [key, value] : values) {
        handToDocumentGlobals(key, value);
        storeValue(key, value);
    }
    return Tarn::eOk;
}

void KoDbHeader::copyFrom(const KoDbHeader& other)
{
    mValues = other.mValues;
    countValueWrite();
}

bool KoDbHeader::writeAllowed() const
{
    const KoDbImpDatabase* imp = KoDbImpDatabase::of(mDatabase);
    return !imp || imp->writeAllowed();
}

void KoDbHeader::hdrVarWillChange(const char16_t* name) const
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(mDatabase);
    if (!imp || imp->notificationsDisabled())
        return;
    KoArray<KoDbDatabaseReactor*>& reactors = imp->reactors();
    for (int i = 0; i < reactors.length(); ++i)
        if (KoDbDatabaseReactor* reactor = reactors[i])
            reactor->headerSysVarWillChange(mDatabase, name);
    if (isCurrentDocument() && isWorkingDatabase(mDatabase))
        mHostDocument->headerVariableWillChange(name);
}

void KoDbHeader::hdrVarChanged(const char16_t* name) const
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(mDatabase);
    if (!imp || imp->notificationsDisabled())
        return;
    KoArray<KoDbDatabaseReactor*>& reactors = imp->reactors();
    for (int i = 0; i < reactors.length(); ++i)
        if (KoDbDatabaseReactor* reactor = reactors[i])
            reactor->headerSysVarChanged(mDatabase, name, true);
    if (isCurrentDocument() && isWorkingDatabase(mDatabase))
        mHostDocument->headerVariableChanged(name, true);
}

bool KoDbHeader::recordUndo(HeaderKey key) const
{
    const SysVarUndoDescriptor* descriptor = kodb::headerUndoDescriptor(key);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(mDatabase);
    if (!descriptor || !imp)
        return false;
    if (!imp->undoRecording())
        return true;
    KoDbUndoController* controller = imp->activeUndoController();
    if (!controller)
        return false;
    if (kodb::headerVariable(key).type == HeaderType::kColor) {
        // A colour is kept in its serialized form.
        std::uint32_t size = 0;
        if (value(key).color.serializeOut(nullptr, &size, kColorUndoVersion) != Tarn::eOk)
            return false;
        std::vector<std::uint8_t> bytes(size);
        if (value(key).color.serializeOut(bytes.data(), &size, kColorUndoVersion) != Tarn::eOk)
            return false;
        const SysVarUndoDescriptor::SerializedValue serialized{bytes.data(), size};
        return controller->writeHdrVar(descriptor, mDatabase, &serialized, 0);
    }
    std::uint8_t scratch[24] = {};
    const char16_t* text = nullptr;
    const void* address = recordedAddress(value(key), kodb::headerVariable(key).type, scratch, text);
    return controller->writeHdrVar(descriptor, mDatabase, address, 0);
}

// An id variable names an object of its own database: one of another database is refused, so that a database
// never takes an id from another. The working database also proves the object by opening it.
Tarn::ErrorStatus KoDbHeader::checkReferencedObject(HeaderKey key, const HeaderValue& value) const
{
    if (kodb::headerVariable(key).type != HeaderType::kObjectId || value.id.isNull())
        return Tarn::eOk;
    KoDbDatabase* owner = value.id.database();
    if (mDatabase && owner && owner != mDatabase)
        return Tarn::eWrongDatabase;
    switch (key) {
    case HeaderKey::kClayer:
    case HeaderKey::kTextstyle:
    case HeaderKey::kCeltype:
    case HeaderKey::kCmaterial:
    case HeaderKey::kDimstyle:
        if (isWorkingDatabase(mDatabase)) {
            KoDbObject* object = nullptr;
            const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, value.id, KoDb::kForRead);
            if (opened != Tarn::eOk)
                return opened;
            (void)object->close();
            // The current layer of the working database must be one that the user can draw on.
            if (key == HeaderKey::kClayer && kodb::layerRefusedAsCurrent(value.id))
                return Tarn::eInvalidInput;
        }
        break;
    default: break;
    }
    return Tarn::eOk;
}

namespace {

/// The checks and preparations of a new value of a variable that names a style or a block, that need only the
/// drawing and the stored value: a status to answer at once, or none when the value goes on to be stored.
std::optional<Tarn::ErrorStatus> checkNamingValue(HeaderKey key, const HeaderValue& value, const HeaderValue& stored,
                                                  KoDbDatabase* database, bool writable, bool restoring)
{
    switch (key) {
    case HeaderKey::kCtablestyle:
        // Undo gives back what the variable held, which may be the null id of a drawing that had no style yet.
        if (value.id.isNull()) {
            if (restoring)
                break;
            return Tarn::eNullObjectId;
        }
        if (value.id == stored.id)
            return Tarn::eOk;
        if (database) {
            if (database->tableStyleDictionaryId().isNull())
                return Tarn::eOwnerNotInDatabase;
            // The style is proved only for a drawing that may take it.
            if (!writable)
                return Tarn::eLockViolation;
            // The table styles' class is theirs, above the database: it is found by its name.
            static KoRxClass* tableStyleClass = nullptr;
            KoDbObject* style = nullptr;
            const Tarn::ErrorStatus opened = kodbOpenKoDbObject(style, value.id, KoDb::kForRead,
                                                                kodb::keptClass(tableStyleClass, u"KoDbTableStyle"));
            if (opened != Tarn::eOk)
                return opened;
            (void)style->close();
        }
        break;
    case HeaderKey::kInterfereobjvs:
    case HeaderKey::kInterferevpvs:
        // A new drawing holds the null id here, and its getter stands in the named style for it.
        if (value.id.isNull() && !restoring)
            return Tarn::eNullObjectId;
        break;
    case HeaderKey::kCmleaderstyle:
        if (value.id.isNull() || value.id == stored.id || !database)
            return value.id.isNull() ? std::optional<Tarn::ErrorStatus>(Tarn::eOk) : std::nullopt;
        if (database->mleaderStyleDictionaryId().isNull())
            return Tarn::eOwnerNotInDatabase;
        {
            // The multileader styles' class is theirs, above the database: it is found by its name.
            static KoRxClass* mleaderStyleClass = nullptr;
            KoDbObject* style = nullptr;
            const Tarn::ErrorStatus opened = kodbOpenKoDbObject(
                style, value.id, KoDb::kForRead, kodb::keptClass(mleaderStyleClass, u"KoDbMLeaderStyle"));
            if (opened != Tarn::eOk)
                return opened;
            (void)style->close();
        }
        break;
    case HeaderKey::kDimblk:
    case HeaderKey::kDimblk1:
    case HeaderKey::kDimblk2:
    case HeaderKey::kDimldrblk:
        if (kodb::isAnnotativeBlock(value.id))
            return Tarn::eNotApplicable;
        break;
    case HeaderKey::kDimstyle:
        // The style goes first in the recent styles whether or not the variable then changes.
        if (database)
            kodb::noteDimStyleUsed(database, value.id);
        break;
    default: break;
    }
    return std::nullopt;
}

} // namespace

namespace {

// The variables whose setters test first that the drawing may be written, before their own checks.
constexpr HeaderKey kWriteTestedFirst[] = {
    HeaderKey::kTextsize,   HeaderKey::kTreedepth, HeaderKey::kCepsnid,  HeaderKey::kDefaultviewcategory,
    HeaderKey::kCannoscale, HeaderKey::kDimaso,    HeaderKey::kDimsho,   HeaderKey::kVisretain,
    HeaderKey::kUcsxdir,    HeaderKey::kUcsydir,   HeaderKey::kPucsxdir, HeaderKey::kPucsydir,
};

// The working drawing keeps the text size, without its sign, with its current text style; that comes after the
// size's own check, so that a refused size leaves the style as it was.
Tarn::ErrorStatus keepTextSizeWithStyle(KoDbDatabase* database, const HeaderValue& value)
{
    if (const Tarn::ErrorStatus status = kodb::checkHeaderValue(HeaderKey::kTextsize, value); status != Tarn::eOk)
        return status;
    if (database && isWorkingDatabase(database))
        return kodb::setCurrentTextStylePriorSize(*database, std::fabs(value.real[0]));
    return Tarn::eOk;
}

// A plot style named by id is a place holder of this drawing's plot style names.
Tarn::ErrorStatus checkPlotStyleHolder(const KoDbDatabase* database, const HeaderValue& value)
{
    if (value.id.isNull())
        return Tarn::eOk;
    if (database && value.id.database() != database)
        return Tarn::eInvalidInput;
    KoDbObject* holder = nullptr;
    const Tarn::ErrorStatus opened =
        kodbOpenKoDbObject(holder, value.id, KoDb::kForRead, kodb::keptClass(gPlaceHolderClass, u"KoDbPlaceHolder"));
    if (opened == Tarn::eNotThatKindOfClass)
        return Tarn::eInvalidInput;
    if (opened != Tarn::eOk)
        return opened;
    if (holder->close() != Tarn::eOk)
        KODB_FATAL(u"Failed KoDbObject::close()");
    return Tarn::eOk;
}

Tarn::ErrorStatus checkDefaultViewCategory(const HeaderValue& value)
{
    if (value.text.size() >= 256)
        return Tarn::eStringTooLong;
    if (value.text.empty())
        return Tarn::eOk;
    return kodb::checkViewCategoryName(value.text.c_str());
}

// The current scale is one of this drawing's scales; undo may give back the null id of a drawing that had none
// yet. The host's document hears of the new current scale of its working drawing, unless its globals ask for
// quiet, and the drawing's annotative objects of the change.
Tarn::ErrorStatus takeCurrentScale(KoDbDatabase* database, const HeaderValue& value, const HeaderValue& stored,
                                   bool restoring)
{
    if ((value.id.isNull() && !restoring) || (database && !value.id.isNull() && value.id.database() != database))
        return Tarn::eInvalidInput;
    if (database && !value.id.isNull() && value.id.database() == database && isWorkingDatabase(database)) {
        const KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        if (!(globals && globals->suppressesScaleNotice()))
            if (KoDbHostDocument* document = host->hostDocument(database))
                document->currentAnnotationScaleChanged(value.id);
    }
    if (database && value.id != stored.id)
        kodb::currentAnnotationScaleChanging(database, stored.id, value.id);
    return Tarn::eOk;
}

// An axis of a coordinate system is kept as a unit vector; one without a length makes no system.
Tarn::ErrorStatus takeAxis(HeaderValue& value)
{
    const KoGeVector3d axis = value.vector3d();
    if (axis.isZeroLength())
        return Tarn::eBadUCS;
    const KoGeVector3d unit = axis.normal();
    value = HeaderValue::ofPoint(unit.x, unit.y, unit.z);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbHeader::setValue(HeaderKey key, const HeaderValue& given)
{
    const kodb::HeaderVariable& row = kodb::headerVariable(key);
    if ((row.flags & kodb::kHostNotApplicable) != 0)
        return Tarn::eNotApplicable;
    if ((row.flags & kodb::kHostNotImplemented) != 0)
        return Tarn::eNotImplementedYet;
    HeaderValue value = normalised(key, given);
    // An id whose database is gone names nothing that the checks below could ask; a variable that checks its id
    // itself answers with its own status.
    if (row.type == HeaderType::kObjectId && row.check.kind != kodb::HeaderCheck::Kind::kValidId &&
        !value.id.isNull() && !value.id.isMarker() && !value.id.isValid())
        return Tarn::eInvalidInput;
    if (const std::optional<Tarn::ErrorStatus> answer =
            checkNamingValue(key, value, this->value(key), mDatabase, writeAllowed(), mRestoringRecorded))
        return *answer;
    if (std::find(std::begin(kWriteTestedFirst), std::end(kWriteTestedFirst), key) != std::end(kWriteTestedFirst) &&
        !writeAllowed())
        return Tarn::eLockViolation;

    Tarn::ErrorStatus status = Tarn::eOk;
    switch (key) {
    case HeaderKey::kTilemode: return setTilemode(value.integer != 0);
    case HeaderKey::kTextsize: status = keepTextSizeWithStyle(mDatabase, value); break;
    case HeaderKey::kTreedepth:
        if (isWorkingDatabase(mDatabase))
            if (KoDbUndoController* controller = KoDbImpDatabase::of(mDatabase)->activeUndoController())
                controller->writeMode(kTreeDepthUndoMode, nullptr, 0, true);
        break;
    case HeaderKey::kCepsnid: status = checkPlotStyleHolder(mDatabase, value); break;
    case HeaderKey::kUcsxdir:
    case HeaderKey::kUcsydir:
    case HeaderKey::kPucsxdir:
    case HeaderKey::kPucsydir: status = takeAxis(value); break;
    case HeaderKey::kDefaultviewcategory: status = checkDefaultViewCategory(value); break;
    case HeaderKey::kCannoscale:
        status = takeCurrentScale(mDatabase, value, this->value(key), mRestoringRecorded);
        break;
    case HeaderKey::kDimaso:
        // DIMASSOC follows DIMASO: 1 when it is switched on, 0 when off, with its own record and notifications.
        status = setValue(HeaderKey::kDimassoc, HeaderValue::ofInt(value.integer));
        break;
    case HeaderKey::kDimsho:
        if (isWorkingDatabase(mDatabase))
            if (const KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
                globals && globals->dimshoLock() != 0)
                return Tarn::eIsReading;
        break;
    case HeaderKey::kUsrtimer:
        if (value.integer != this->value(key).integer) {
            if (!writeAllowed())
                return Tarn::eLockViolation;
            updateTimes(false);
        }
        break;
    case HeaderKey::kVisretain:
        if (value.integer != this->value(key).integer)
            keepSymbolTablesVisible(value.integer != 0);
        break;
    default: break;
    }
    if (status != Tarn::eOk)
        return status;
    const bool changed = !value.equals(this->value(key), row.type);
    status = setThroughProtocol(key, value, (row.flags & kodb::kNoNotify) == 0);
    if (status != Tarn::eOk)
        return status;
    if (mDatabase)
        recordSummaryProperty(key, value);
    if (KoDbImpDatabase* imp = KoDbImpDatabase::of(mDatabase)) {
        if (key == HeaderKey::kProxygraphics && changed)
            imp->setFullSaveRequired(true);
        else if (key == HeaderKey::kIndexctl && value.integer != 0)
            imp->setIndexUpdateRequested(true);
    }
    return Tarn::eOk;
}

// The hyperlink base and the universal creation and update times are also kept in the drawing's summary property
// set: a time only when it can be given as a file time.
void KoDbHeader::recordSummaryProperty(HeaderKey key, const HeaderValue& value) const
{
    constexpr std::int32_t kFirstFileTimeDay = 2305814; // 1601-01-01
    constexpr std::uint64_t kTicksPerMillisecond = 10000;
    std::uint32_t number = 0;
    KoDbPropVariant property;
    switch (key) {
    case HeaderKey::kHyperlinkbase:
        number = 257;
        property = KoDbPropVariant::ofString(value.text);
        break;
    case HeaderKey::kTducreate:
    case HeaderKey::kTduupdate: {
        const KoDbDate date = value.date();
        if (date.julianDay() < kFirstFileTimeDay)
            return;
        number = key == HeaderKey::kTducreate ? 12 : 10;
        const auto days = static_cast<std::uint64_t>(date.julianDay() - kFirstFileTimeDay);
        const auto milliseconds = days * KoDbDate::kMsecsPerDay + static_cast<std::uint64_t>(date.msecsPastMidnight());
        property = KoDbPropVariant::ofFileTime(milliseconds * kTicksPerMillisecond);
        break;
    }
    default: return;
    }
    (void)kodb::setDrawingProperty(*mDatabase, kodb::summaryPropertySetId(), KoDbPropSpec::number(number), property);
}

// Keeping the layers, linetypes and text styles of references visible marks their tables for the next save;
// giving it up makes that save a full one.
void KoDbHeader::keepSymbolTablesVisible(bool keep) const
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(mDatabase);
    if (!imp)
        return;
    if (!keep) {
        imp->setFullSaveRequired(true);
        return;
    }
    for (const FiledObject table :
         {FiledObject::kLayerTable, FiledObject::kLinetypeTable, FiledObject::kTextStyleTable}) {
        KoDbStub* stub = filedObject(table).stub();
        if (stub && (stub = stub->forwarded()) != nullptr)
            stub->setFlag(KoDbStub::kModified, true);
    }
}

Tarn::ErrorStatus KoDbHeader::setThroughProtocol(HeaderKey key, const HeaderValue& value, bool notify)
{
    const kodb::HeaderVariable& row = kodb::headerVariable(key);
    const bool checkFirst = (row.flags & kodb::kCheckFirst) != 0;
    const bool unchanged = value.equals(this->value(key), row.type);
    if (checkFirst) {
        if ((row.flags & kodb::kUnchangedIsOk) != 0 && unchanged)
            return Tarn::eOk;
        if (const Tarn::ErrorStatus status = kodb::checkHeaderValue(key, value); status != Tarn::eOk)
            return status;
    }
    if ((row.flags & kodb::kNoWriteTest) == 0 && !writeAllowed())
        return Tarn::eLockViolation;
    if (!checkFirst) {
        if ((row.flags & kodb::kUnchangedIsOk) != 0 && unchanged)
            return Tarn::eOk;
        if (const Tarn::ErrorStatus status = kodb::checkHeaderValue(key, value); status != Tarn::eOk)
            return status;
    }
    if (const Tarn::ErrorStatus status = checkReferencedObject(key, value); status != Tarn::eOk)
        return status;

    tellHostDocumentBefore(key, value);
    if (notify)
        hdrVarWillChange(row.name);
    if ((row.flags & kodb::kNoUndo) == 0)
        (void)recordUndo(key);
    handToDocumentGlobals(key, value);
    mValues[static_cast<std::size_t>(key)] = value;
    countValueWrite();
    // The multiline style that multilines keep open is let go of, so that they read the new current one.
    if (key == HeaderKey::kCmlstyle)
        kodb::closeCachedMLStyle();
    tellHostDocumentAfter(key, value);

    // A tolerance and limits exclude each other: switching one on switches the other off, through its own path.
    if (key == HeaderKey::kDimtol && value.integer != 0)
        (void)setValue(HeaderKey::kDimlim, HeaderValue::ofInt(0));
    else if (key == HeaderKey::kDimlim && value.integer != 0)
        (void)setValue(HeaderKey::kDimtol, HeaderValue::ofInt(0));

    if (notify)
        hdrVarChanged(row.name);
    return Tarn::eOk;
}

bool KoDbHeader::applyRecordedValue(const SysVarUndoDescriptor* descriptor, const void* recorded, std::int32_t length)
{
    if (!recorded)
        return false;
    if (descriptor == kodb::dimunitUndoDescriptor() || descriptor == kodb::dimfitUndoDescriptor()) {
        std::int32_t old = 0;
        std::memcpy(&old, recorded, 4);
        return (descriptor == kodb::dimunitUndoDescriptor() ? setDimunit(old) : setDimfit(old)) == Tarn::eOk;
    }
    const HeaderKey key = kodb::headerKeyOfDescriptor(descriptor);
    if (key == HeaderKey::kCount)
        return false;
    HeaderValue value;
    switch (kodb::headerVariable(key).type) {
    case HeaderType::kBool:
    case HeaderType::kByte: value.integer = *static_cast<const std::uint8_t*>(recorded); break;
    case HeaderType::kShort:
    case HeaderType::kShortInRegister: {
        std::int16_t word = 0;
        std::memcpy(&word, recorded, 2);
        value.integer = word;
        break;
    }
    case HeaderType::kReal: std::memcpy(value.real, recorded, 8); break;
    case HeaderType::kPoint2d: std::memcpy(value.real, recorded, 16); break;
    case HeaderType::kPoint3d:
    case HeaderType::kVector3d: std::memcpy(value.real, recorded, 24); break;
    case HeaderType::kObjectId: {
        std::uint64_t number = 0;
        std::memcpy(&number, recorded, 8);
        value.id = KoDbObjectId::fromCheckedValue(number);
        if (number != 0 && value.id.isNull())
            return false;
        break;
    }
    case HeaderType::kString: {
        // The recorded length counts the bytes with the terminator; the text ends at the terminator or there.
        // The record's bytes need not be aligned for characters.
        const auto* bytes = static_cast<const std::uint8_t*>(recorded);
        const std::size_t units = length > 0 ? static_cast<std::size_t>(length) / 2 : 0;
        for (std::size_t i = 0; i < units; ++i) {
            char16_t unit = 0;
            std::memcpy(&unit, bytes + 2 * i, 2);
            if (unit == u'\0')
                break;
            value.text.push_back(unit);
        }
        break;
    }
    case HeaderType::kColor: {
        std::uint32_t size = 0;
        if (length <= 0 || value.color.serializeIn(recorded, &size) != Tarn::eOk ||
            size > static_cast<std::uint32_t>(length))
            return false;
        break;
    }
    default: std::memcpy(&value.integer, recorded, 4); break;
    }
    const bool restoring = mRestoringRecorded;
    mRestoringRecorded = true;
    const Tarn::ErrorStatus status = setValue(key, value);
    mRestoringRecorded = restoring;
    return status == Tarn::eOk;
}

void KoDbHeader::updateTimes(bool setUpdateTime)
{
    KoDbDate now;
    now.getUniversalTime();
    KoDbDate elapsed = now;
    elapsed -= mLastUpdate;
    mLastUpdate = now;
    KoDbDate inDrawing = value(HeaderKey::kTdinzsf).date();
    inDrawing += elapsed;
    storeValue(HeaderKey::kTdinzsf, HeaderValue::ofDate(inDrawing));
    if (value(HeaderKey::kUsrtimer).integer != 0) {
        KoDbDate userTimer = value(HeaderKey::kTdusrtimer).date();
        userTimer += elapsed;
        storeValue(HeaderKey::kTdusrtimer, HeaderValue::ofDate(userTimer));
    }
    if (setUpdateTime)
        (void)setValue(HeaderKey::kTduupdate, HeaderValue::ofDate(now));
}

KoDbDate KoDbHeader::tdlCreate() const
{
    KoDbDate local = value(HeaderKey::kTducreate).date();
    local.universalToLocal();
    return local;
}

KoDbDate KoDbHeader::tdlUpdate() const
{
    KoDbDate local = value(HeaderKey::kTduupdate).date();
    local.universalToLocal();
    return local;
}

Tarn::ErrorStatus KoDbHeader::setTdlCreate(const KoDbDate& local)
{
    KoDbDate universal = local;
    universal.localToUniversal();
    return setValue(HeaderKey::kTducreate, HeaderValue::ofDate(universal));
}

Tarn::ErrorStatus KoDbHeader::setTdlUpdate(const KoDbDate& local)
{
    KoDbDate universal = local;
    universal.localToUniversal();
    return setValue(HeaderKey::kTduupdate, HeaderValue::ofDate(universal));
}

KoDbDate KoDbHeader::tddInZsf()
{
    updateTimes(false);
    return value(HeaderKey::kTdinzsf).date();
}

KoDbDate KoDbHeader::tddUsrTimer()
{
    if (value(HeaderKey::kUsrtimer).integer != 0)
        updateTimes(false);
    return value(HeaderKey::kTdusrtimer).date();
}

Tarn::ErrorStatus KoDbHeader::setTddInZsf(const KoDbDate& time)
{
    return setValue(HeaderKey::kTdinzsf, HeaderValue::ofDate(time));
}

Tarn::ErrorStatus KoDbHeader::setTddUsrTimer(const KoDbDate& time)
{
    // The time run so far is counted before the timer takes its new value.
    if (value(HeaderKey::kUsrtimer).integer != 0)
        updateTimes(false);
    return setValue(HeaderKey::kTdusrtimer, HeaderValue::ofDate(time));
}

Tarn::ErrorStatus KoDbHeader::newVersionGuid()
{
    return setNewGuid(HeaderKey::kVersionguid);
}

Tarn::ErrorStatus KoDbHeader::newFingerprintGuid()
{
    return setNewGuid(HeaderKey::kFingerprintguid);
}

Tarn::ErrorStatus KoDbHeader::setNewGuid(HeaderKey key)
{
    if (!writeAllowed())
        return Tarn::eLockViolation;
    const std::u16string text = newGuidText();
    if (text.empty())
        return Tarn::eGuidNoAddress;
    return setValue(key, HeaderValue::ofText(text.c_str()));
}

bool kodbInvokeHdrClassMethod(KoDbDatabase* database, const SysVarUndoDescriptor* descriptor, const void* value,
                              std::int32_t length)
{
    if (!database)
        return false;
    return kodb::headerOf(database).applyRecordedValue(descriptor, value, length);
}
