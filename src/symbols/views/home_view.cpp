// The home view and the navigation settings of a drawing.

#include <kodb/symbols/views/home_view.h>

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/views/viewport_table.h>

#include "symbols/views/side_records.h"
#include "symbols/views/viewport_facts.h"

#include <cmath>
#include <memory>

class KoDbImpHomeView
{
public:
    virtual ~KoDbImpHomeView() = default;

    void setDefaults()
    {
        eye.set(-22.8779, -23.917, 28.0543);
        center.set(4.5393, 3.5003, 0.6371);
        up.set(0.0, 0.0, 1.0);
        width = 100.0;
        height = 50.0;
        perspective = true;
    }

    KoGePoint3d eye;
    KoGePoint3d center;
    KoGeVector3d up;
    double width = 0.0;
    double height = 0.0;
    bool perspective = false;
};

namespace {

constexpr const char16_t* kSettingsKey = u"TARN_NAV_SETTINGS";
constexpr const char16_t* kHomeViewKey = u"HOMEVIEW";

} // namespace

KoDbHomeView::KoDbHomeView() : mImp(new KoDbImpHomeView)
{
    mImp->setDefaults();
}

KoDbHomeView::KoDbHomeView(const KoDbHomeView& other) : mImp(new KoDbImpHomeView(*other.mImp)) {}

KoDbHomeView& KoDbHomeView::operator=(const KoDbHomeView& other)
{
    if (this != &other)
        *mImp = *other.mImp;
    return *this;
}

KoDbHomeView::~KoDbHomeView()
{
    delete mImp;
}

const KoGePoint3d& KoDbHomeView::eye() const
{
    return mImp->eye;
}

const KoGePoint3d& KoDbHomeView::center() const
{
    return mImp->center;
}

const KoGeVector3d& KoDbHomeView::up() const
{
    return mImp->up;
}

double KoDbHomeView::width() const
{
    return mImp->width;
}

double KoDbHomeView::height() const
{
    return mImp->height;
}

bool KoDbHomeView::isPerspective() const
{
    return mImp->perspective;
}

void KoDbHomeView::setEye(const KoGePoint3d& eye)
{
    mImp->eye = eye;
}

void KoDbHomeView::setCenter(const KoGePoint3d& center)
{
    mImp->center = center;
}

void KoDbHomeView::setUp(const KoGeVector3d& up)
{
    mImp->up = up;
}

void KoDbHomeView::setWidth(double width)
{
    mImp->width = width;
}

void KoDbHomeView::setHeight(double height)
{
    mImp->height = height;
}

void KoDbHomeView::setPerspective(bool perspective)
{
    mImp->perspective = perspective;
}

void KoDbHomeView::toggleDefaultSettings()
{
    mImp->setDefaults();
}

bool KoDbHomeView::operator==(const KoDbHomeView& other) const
{
    const auto samePoint = [](const KoGePoint3d& a, const KoGePoint3d& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    };
    const KoDbImpHomeView& a = *mImp;
    const KoDbImpHomeView& b = *other.mImp;
    return samePoint(a.eye, b.eye) && samePoint(a.center, b.center) && samePoint(a.up.asPoint(), b.up.asPoint()) &&
           std::fabs(a.width - b.width) < 1e-6 && std::fabs(a.height - b.height) < 1e-6 &&
           a.perspective == b.perspective;
}

namespace {

// The settings dictionary of a drawing, handed back open for read; the caller closes it.
Tarn::ErrorStatus findSettings(KoDbDatabase* database, bool create, KoDbObjectPointer<KoDbDictionary>& settings)
{
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectPointer<KoDbDictionary> named(database->namedObjectsDictionaryId(), KoDb::kForRead);
    if (named.status() != Tarn::eOk)
        return Tarn::eNotInDatabase;
    KoDbObjectId id;
    if (named->getAt(kSettingsKey, id) != Tarn::eOk) {
        if (!create)
            return Tarn::eKeyNotFound;
        const Tarn::ErrorStatus upgraded = named->upgradeOpen();
        if (upgraded != Tarn::eOk)
            return upgraded;
        auto made = std::make_unique<KoDbDictionary>();
        const Tarn::ErrorStatus added = named->setAt(kSettingsKey, made.get(), id);
        if (added != Tarn::eOk) {
            if (!made->objectId().isNull())
                (void)made.release()->close();
            return added;
        }
        (void)made.release()->close();
    }
    return settings.open(id, KoDb::kForRead);
}

// The xrecord of a key of the settings, made when asked; null with the status when there is none.
Tarn::ErrorStatus xrecordOf(KoDbDictionary& settings, const char16_t* key, bool create,
                            KoDbObjectPointer<KoDbXrecord>& record, KoDb::OpenMode mode)
{
    KoDbObjectId id;
    const Tarn::ErrorStatus found = settings.getAt(key, id);
    if (found == Tarn::eOk)
        return record.open(id, mode);
    if (!create || found != Tarn::eKeyNotFound)
        return found;
    if (!settings.isWriteEnabled()) {
        const Tarn::ErrorStatus upgraded = settings.upgradeOpen();
        if (upgraded != Tarn::eOk)
            return upgraded;
    }
    auto* made = new KoDbXrecord;
    const Tarn::ErrorStatus added = settings.setAt(key, made, id);
    if (added != Tarn::eOk) {
        if (made->objectId().isNull())
            delete made;
        else
            (void)made->close();
        return added;
    }
    return record.acquire(made);
}

Tarn::ErrorStatus writeChain(KoDbXrecord& record, const resbuf& chain)
{
    if (!record.isWriteEnabled()) {
        const Tarn::ErrorStatus upgraded = record.upgradeOpen();
        if (upgraded != Tarn::eOk)
            return upgraded;
    }
    return record.setFromRbChain(chain);
}

void setPoint(resbuf* item, double x, double y, double z)
{
    item->resval.rpoint[0] = x;
    item->resval.rpoint[1] = y;
    item->resval.rpoint[2] = z;
}

// A chain of the record name (group 1) and one value; null when memory is short.
resbuf* settingChain(const char16_t* recordName, short code)
{
    resbuf* head = nullptr;
    resbuf** tail = &head;
    resbuf* name = kodb::appendGroup(tail, 1);
    resbuf* value = name ? kodb::appendGroup(tail, code) : nullptr;
    if (!value || koutNewString(recordName, name->resval.rstring) != Tarn::eOk) {
        (void)koutRelRb(head);
        return nullptr;
    }
    return head;
}

} // namespace

namespace KoDbNavGlobal {

const char16_t* compassRecordName()
{
    return u"NAV_COMPASS";
}

const char16_t* upRecordName()
{
    return u"NAV_UP";
}

const char16_t* frontRecordName()
{
    return u"NAV_FRONT";
}

const char16_t* homeViewRecordName()
{
    return u"NAV_HOMEVIEW";
}

bool getDefaultCompass()
{
    return true;
}

KoGeVector3d getDefaultUp()
{
    return {0.0, 0.0, 1.0};
}

KoGeVector3d getDefaultFront()
{
    return {0.0, 1.0, 0.0};
}

Tarn::ErrorStatus getHomeViewRbChain(const KoDbHomeView& homeView, resbuf** chain)
{
    if (!chain)
        return Tarn::eNullPtr;
    *chain = nullptr;
    resbuf* head = nullptr;
    resbuf** tail = &head;
    const short codes[] = {1, 10, 10, 10, 40, 40, 290};
    resbuf* items[7] = {};
    for (int at = 0; at < 7; ++at) {
        items[at] = kodb::appendGroup(tail, codes[at]);
        if (!items[at]) {
            (void)koutRelRb(head);
            return Tarn::eCreateFailed;
        }
    }
    if (koutNewString(homeViewRecordName(), items[0]->resval.rstring) != Tarn::eOk) {
        (void)koutRelRb(head);
        return Tarn::eCreateFailed;
    }
    setPoint(items[1], homeView.eye().x, homeView.eye().y, homeView.eye().z);
    setPoint(items[2], homeView.center().x, homeView.center().y, homeView.center().z);
    setPoint(items[3], homeView.up().x, homeView.up().y, homeView.up().z);
    items[4]->resval.rreal = homeView.width();
    items[5]->resval.rreal = homeView.height();
    items[6]->resval.rint = homeView.isPerspective() ? 1 : 0;
    *chain = head;
    return Tarn::eOk;
}

Tarn::ErrorStatus setHomeViewRbChain(KoDbHomeView& homeView, const resbuf* chain)
{
    if (!chain)
        return Tarn::eNullPtr;
    const resbuf* at = chain;
    const auto take = [&at](short code) -> const resbuf* {
        if (!at || at->restype != code)
            return nullptr;
        const resbuf* item = at;
        at = at->rbnext;
        return item;
    };
    const auto pointOf = [](const resbuf* item) {
        return KoGePoint3d(item->resval.rpoint[0], item->resval.rpoint[1], item->resval.rpoint[2]);
    };
    const resbuf* name = take(1);
    if (!name || !name->resval.rstring)
        return Tarn::eInvalidInput;
    const resbuf* item = take(10);
    if (!item)
        return Tarn::eInvalidInput;
    homeView.setEye(pointOf(item));
    if (!(item = take(10)))
        return Tarn::eInvalidInput;
    homeView.setCenter(pointOf(item));
    if (!(item = take(10)))
        return Tarn::eInvalidInput;
    homeView.setUp(pointOf(item).asVector());
    if (!(item = take(40)))
        return Tarn::eInvalidInput;
    homeView.setWidth(item->resval.rreal);
    if (!(item = take(40)))
        return Tarn::eInvalidInput;
    homeView.setHeight(item->resval.rreal);
    if (!(item = take(290)))
        return Tarn::eInvalidInput;
    homeView.setPerspective(item->resval.rint != 0);
    return Tarn::eOk;
}

Tarn::ErrorStatus eraseHomeView(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectPointer<KoDbDictionary> settings;
    const Tarn::ErrorStatus found = findSettings(database, true, settings);
    if (found != Tarn::eOk)
        return found;
    const Tarn::ErrorStatus upgraded = settings->upgradeOpen();
    if (upgraded != Tarn::eOk)
        return upgraded;
    if (!settings->has(kHomeViewKey))
        return Tarn::eOk;
    return settings->remove(kHomeViewKey);
}

} // namespace KoDbNavGlobal

Tarn::ErrorStatus KoDbHomeView::getHomeView(KoDbDatabase* database, bool)
{
    toggleDefaultSettings();
    KoDbObjectPointer<KoDbDictionary> settings;
    const Tarn::ErrorStatus found = findSettings(database, false, settings);
    if (found != Tarn::eOk)
        return found;
    KoDbObjectPointer<KoDbXrecord> record;
    const Tarn::ErrorStatus opened = xrecordOf(*settings, kHomeViewKey, false, record, KoDb::kForRead);
    if (opened == Tarn::eKeyNotFound)
        return Tarn::eKeyNotFound;
    if (opened != Tarn::eOk)
        return Tarn::eOk;
    resbuf* chain = nullptr;
    (void)record->rbChain(&chain);
    resbufPointer owned(chain);
    if (!chain)
        return Tarn::eNullPtr;
    (void)KoDbNavGlobal::setHomeViewRbChain(*this, chain);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHomeView::setHomeView(KoDbDatabase* database) const
{
    KoDbObjectPointer<KoDbDictionary> settings;
    const Tarn::ErrorStatus found = findSettings(database, true, settings);
    if (found != Tarn::eOk)
        return found;
    // A lookup that fails is answered: nothing was stored.
    KoDbObjectPointer<KoDbXrecord> record;
    const Tarn::ErrorStatus opened = xrecordOf(*settings, kHomeViewKey, true, record, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    resbuf* chain = nullptr;
    const Tarn::ErrorStatus built = KoDbNavGlobal::getHomeViewRbChain(*this, &chain);
    if (built != Tarn::eOk)
        return built;
    resbufPointer owned(chain);
    return writeChain(*record, *chain);
}

Tarn::ErrorStatus kodbGetHomeView(KoDbDatabase* database, KoDbHomeView& homeView)
{
    return homeView.getHomeView(database, false);
}

Tarn::ErrorStatus kodbSetHomeView(KoDbDatabase* database, const KoDbHomeView& homeView)
{
    return homeView.setHomeView(database);
}

namespace {

// One setting: an xrecord of the record name and one value.
Tarn::ErrorStatus readSetting(KoDbDatabase* database, const char16_t* key, short code, resbuf*& value,
                              resbufPointer& owned)
{
    value = nullptr;
    KoDbObjectPointer<KoDbDictionary> settings;
    const Tarn::ErrorStatus found = findSettings(database, false, settings);
    if (found == Tarn::eKeyNotFound)
        return Tarn::eOk;
    if (found != Tarn::eOk)
        return found;
    KoDbObjectPointer<KoDbXrecord> record;
    if (xrecordOf(*settings, key, false, record, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    resbuf* chain = nullptr;
    (void)record->rbChain(&chain);
    owned.reset(chain);
    if (!chain)
        return Tarn::eNullPtr;
    if (chain->rbnext && chain->rbnext->restype == code)
        value = chain->rbnext;
    return Tarn::eOk;
}

Tarn::ErrorStatus writeSetting(KoDbDatabase* database, const char16_t* key, resbuf* chain)
{
    resbufPointer owned(chain);
    KoDbObjectPointer<KoDbDictionary> settings;
    const Tarn::ErrorStatus found = findSettings(database, true, settings);
    if (found != Tarn::eOk)
        return found;
    KoDbObjectPointer<KoDbXrecord> record;
    const Tarn::ErrorStatus opened = xrecordOf(*settings, key, true, record, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    if (!chain)
        return Tarn::eCreateFailed;
    return writeChain(*record, *chain);
}

Tarn::ErrorStatus getDirection(KoDbDatabase* database, const char16_t* key, KoGeVector3d fallback,
                               KoGeVector3d& direction)
{
    direction = fallback;
    resbuf* value = nullptr;
    resbufPointer owned;
    const Tarn::ErrorStatus read = readSetting(database, key, 10, value, owned);
    if (value)
        direction.set(value->resval.rpoint[0], value->resval.rpoint[1], value->resval.rpoint[2]);
    return read;
}

Tarn::ErrorStatus setDirection(KoDbDatabase* database, const char16_t* key, const char16_t* recordName,
                               const KoGeVector3d& direction)
{
    resbuf* chain = settingChain(recordName, 10);
    if (chain)
        setPoint(chain->rbnext, direction.x, direction.y, direction.z);
    return writeSetting(database, key, chain);
}

} // namespace

Tarn::ErrorStatus kodbGetShowCompass(KoDbDatabase* database, bool& shown)
{
    shown = KoDbNavGlobal::getDefaultCompass();
    resbuf* value = nullptr;
    resbufPointer owned;
    const Tarn::ErrorStatus read = readSetting(database, u"SHOWCOMPASS", 290, value, owned);
    if (value)
        shown = value->resval.rint != 0;
    return read;
}

Tarn::ErrorStatus kodbSetShowCompass(KoDbDatabase* database, bool shown)
{
    resbuf* chain = settingChain(KoDbNavGlobal::compassRecordName(), 290);
    if (chain)
        chain->rbnext->resval.rint = shown ? 1 : 0;
    return writeSetting(database, u"SHOWCOMPASS", chain);
}

Tarn::ErrorStatus kodbGetUpDirection(KoDbDatabase* database, KoGeVector3d& direction)
{
    return getDirection(database, u"UP", KoDbNavGlobal::getDefaultUp(), direction);
}

Tarn::ErrorStatus kodbSetUpDirection(KoDbDatabase* database, const KoGeVector3d& direction)
{
    return setDirection(database, u"UP", KoDbNavGlobal::upRecordName(), direction);
}

Tarn::ErrorStatus kodbGetFrontDirection(KoDbDatabase* database, KoGeVector3d& direction)
{
    return getDirection(database, u"FRONT", KoDbNavGlobal::getDefaultFront(), direction);
}

Tarn::ErrorStatus kodbSetFrontDirection(KoDbDatabase* database, const KoGeVector3d& direction)
{
    return setDirection(database, u"FRONT", KoDbNavGlobal::frontRecordName(), direction);
}

// The navigation cube

namespace {

constexpr const char16_t* kProjectionApp = u"TARN_NAV_VCPROJECTION";
constexpr const char16_t* kDisplayApp = u"TARN_NAV_VCDISPLAY";

// Viewport entities and tiled viewport records carry the cube's settings.
bool carriesNavigationCube(const KoDbObject& object)
{
    return object.isKindOf(KoDbViewportTableRecord::desc()) || kodb::isViewportEntity(object);
}

Tarn::ErrorStatus getCubeSetting(KoDbObjectId id, const char16_t* appName, bool& value)
{
    if (id.isNull() || !id.isValid())
        return Tarn::eInvalidObjectId;
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
    if (object.status() != Tarn::eOk)
        return Tarn::eOk;
    if (!carriesNavigationCube(*object.object()))
        return Tarn::eInvalidInput;
    resbufPointer data(object->xData(appName));
    if (data.get() && data.get()->rbnext)
        value = data.get()->rbnext->resval.rint != 0;
    return Tarn::eOk;
}

// Registers the application in the object's drawing when it is missing.
Tarn::ErrorStatus registerCubeApplication(KoDbDatabase* database, const char16_t* appName)
{
    KoDbObjectPointer<KoDbRegAppTable> table(database->regAppTableId(), KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return Tarn::eNotOpenForRead;
    if (table->has(appName))
        return Tarn::eOk;
    if (table->upgradeOpen() != Tarn::eOk)
        return Tarn::eNotOpenForWrite;
    auto record = std::make_unique<KoDbRegAppTableRecord>();
    KoDbObjectId added;
    if (record->setName(appName) != Tarn::eOk || table->add(added, record.get()) != Tarn::eOk) {
        if (!record->objectId().isNull())
            (void)record.release()->close();
        return Tarn::eCreateFailed;
    }
    return record.release()->close();
}

Tarn::ErrorStatus setCubeSetting(KoDbObjectId id, const char16_t* appName, bool value)
{
    if (id.isNull() || !id.isValid())
        return Tarn::eInvalidObjectId;
    // An object that cannot be opened keeps its setting: the failure is answered.
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
    if (object.status() != Tarn::eOk)
        return object.status();
    if (!carriesNavigationCube(*object.object()))
        return Tarn::eInvalidInput;
    resbufPointer data(object->xData(appName));
    if (data.get()) {
        if (!data.get()->rbnext)
            return Tarn::eInvalidResBuf;
        data.get()->rbnext->resval.rint = value ? 1 : 0;
    } else {
        const Tarn::ErrorStatus registered = registerCubeApplication(object->database(), appName);
        if (registered != Tarn::eOk)
            return registered;
        resbuf* head = nullptr;
        resbuf** tail = &head;
        resbuf* app = kodb::appendGroup(tail, 1001);
        resbuf* flag = app ? kodb::appendGroup(tail, 1070) : nullptr;
        data.reset(head);
        if (!flag || koutNewString(appName, app->resval.rstring) != Tarn::eOk)
            return Tarn::eCreateFailed;
        flag->resval.rint = value ? 1 : 0;
    }
    if (object->upgradeOpen() == Tarn::eOk)
        return object->setXData(data.get());
    // The object is open elsewhere: the change goes through a transaction.
    KoDbDatabase* database = object->database();
    const Tarn::ErrorStatus closed = object.close();
    if (closed != Tarn::eOk)
        return closed;
    if (!database)
        return Tarn::eNoDatabase;
    KoDbTransactionManager* transactions = database->transactionManager();
    if (!transactions)
        return Tarn::eNoActiveTransactions;
    // While a transaction is taken down none can start: the change would go into the transaction that is going.
    if (!transactions->startTransaction())
        return Tarn::eInProcessOfCommitting;
    KoDbObject* writable = nullptr;
    Tarn::ErrorStatus status = transactions->getObject(writable, id, KoDb::kForWrite);
    if (status == Tarn::eOk)
        status = writable->setXData(data.get());
    if (status == Tarn::eOk)
        return transactions->endTransaction();
    (void)transactions->abortTransaction();
    return status;
}

} // namespace

Tarn::ErrorStatus kodbGetNavCubeProjection(KoDbObjectId id, bool& perspective)
{
    return getCubeSetting(id, kProjectionApp, perspective);
}

Tarn::ErrorStatus kodbSetNavCubeProjection(KoDbObjectId id, bool perspective)
{
    return setCubeSetting(id, kProjectionApp, perspective);
}

Tarn::ErrorStatus kodbGetNavCubeDisplay(KoDbObjectId id, bool& shown)
{
    shown = true;
    return getCubeSetting(id, kDisplayApp, shown);
}

Tarn::ErrorStatus kodbSetNavCubeDisplay(KoDbObjectId id, bool shown)
{
    return setCubeSetting(id, kDisplayApp, shown);
}
