// The data link object: its properties, targets, custom data, reactors' notices and its update through the
// adapter that serves it.

#include "tables/data/links/data_link_imp.h"
#include "tables/data/links/messages.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/platform/clock/clock.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/tables/symbol_names.h>

#include <algorithm>

#define KODB_DATA_LINK_TRAITS                                                                              \
    .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 1, .proxyFlags = 1152, .ztxName = u"DATALINK", \
    .appName = u"Plexibase Classes"

KORX_CONS_DEFINE_MEMBERS(KoDbDataLink, KoDbObject, KODB_DATA_LINK_TRAITS)

void KoDbDataLink::rxInit(KoRxAppNameCallback callback)
{
    kodb::registerClass(
        kodbClassSlot_KoDbDataLink, u"KoDbDataLink", u"KoDbObject", []() -> KoRxObject* { return new KoDbDataLink; },
        kodb::ClassTraits{KODB_DATA_LINK_TRAITS, .appNameCallback = callback});
}

using kodb::datalink::ObjectReference;

namespace {

const char16_t* textOf(const char16_t* text)
{
    return text ? text : u"";
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// References to targets and to the cache.

ObjectReference::ObjectReference(ObjectReference&& other) noexcept
    : mId(other.mId), mObject(other.mObject), mOpened(other.mOpened)
{
    other.mId = KoDbObjectId();
    other.mObject = nullptr;
    other.mOpened = nullptr;
}

ObjectReference& ObjectReference::operator=(ObjectReference&& other) noexcept
{
    if (this != &other) {
        release();
        mId = other.mId;
        mObject = other.mObject;
        mOpened = other.mOpened;
        other.mId = KoDbObjectId();
        other.mObject = nullptr;
        other.mOpened = nullptr;
    }
    return *this;
}

bool ObjectReference::refersTo(const KoDbObjectId& id) const
{
    if (id.isNull())
        return false;
    return mId == id || (mObject && mObject->objectId() == id);
}

bool ObjectReference::operator==(const ObjectReference& other) const
{
    if (!mId.isNull() && mId == other.mId)
        return true;
    if (mObject && mObject == other.mObject)
        return true;
    return refersTo(other.mId) || other.refersTo(mId);
}

void ObjectReference::own(KoDbObject* object)
{
    release();
    mObject = object;
}

void ObjectReference::setId(const KoDbObjectId& id)
{
    release();
    mId = id;
}

Tarn::ErrorStatus ObjectReference::open(KoDbObject*& object, KoDb::OpenMode mode)
{
    close();
    object = nullptr;
    if (mObject) {
        object = mObject;
        return Tarn::eOk;
    }
    if (mId.isNull())
        return Tarn::eNullObjectId;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, mId, mode);
    if (status == Tarn::eOk)
        mOpened = object;
    return status;
}

void ObjectReference::close()
{
    if (mOpened)
        (void)mOpened->close();
    mOpened = nullptr;
}

void ObjectReference::release()
{
    close();
    // An object that never joined a database belongs to the reference.
    if (mObject && mObject->objectId().isNull())
        delete mObject;
    mObject = nullptr;
    mId = KoDbObjectId();
}

// ---------------------------------------------------------------------------------------------------------------
// The implementation.

KoDbImpDataLink::KoDbImpDataLink(KoDbDataLink* owner) : KoDbImpObject(owner) {}

KoDbImpDataLink::~KoDbImpDataLink() = default;

KoDbDataLinkManager* KoDbImpDataLink::manager() const
{
    KoDbDatabase* database = link()->database();
    return database ? database->getDataLinkManager() : nullptr;
}

void KoDbImpDataLink::addTarget(const KoDbObjectId& id, bool notify)
{
    for (const ObjectReference& target : targets)
        if (target.refersTo(id) || (id.isNull() && target.isEmpty()))
            return;
    targets.emplace_back(id);
    if (notify && !id.isNull())
        kodb::datalink::notifyReactors(*link(), kodb::datalink::LinkEvent::kTargetAdded, id);
}

Tarn::ErrorStatus KoDbImpDataLink::removeTarget(const KoDbObjectId& id)
{
    const auto found = std::find_if(targets.begin(), targets.end(),
                                    [&id](const ObjectReference& target) { return target.refersTo(id); });
    if (found == targets.end())
        return Tarn::eKeyNotFound;
    targets.erase(found);
    if (!id.isNull())
        kodb::datalink::notifyReactors(*link(), kodb::datalink::LinkEvent::kTargetRemoved, id);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDataLink::setUpdateOutcome(KoDb::UpdateDirection direction, Tarn::ErrorStatus status)
{
    updateDirection = direction;
    updateStatus = status;
    if (status == Tarn::eOk)
        updateMessage.clear();
    kodb::platform::SystemTime now{};
    if (kodb::platform::systemTimeFromFileTime(kodb::platform::universalNow(), now))
        mUpdateTime = now;
    return Tarn::eOk;
}

KoString KoDbImpDataLink::updateStatusText() const
{
    switch (updateStatus) {
    case Tarn::eOk: return kodb::messageText(kodb::msg::dataLinkUpdated);
    case Tarn::eDataLinkNotUpdatedYet: return kodb::messageText(kodb::msg::dataLinkNotUpdatedYet);
    case Tarn::eDataLinkAdapterNotFound: return kodb::messageText(kodb::msg::dataLinkAdapterNotFound);
    case Tarn::eDataLinkSourceNotFound: return kodb::messageText(kodb::msg::dataLinkSourceNotFound);
    case Tarn::eDataLinkConnectionFailed: return kodb::messageText(kodb::msg::dataLinkConnectionFailed);
    case Tarn::eDataLinkSourceIsWriteProtected: return kodb::messageText(kodb::msg::dataLinkSourceIsWriteProtected);
    default: return kodb::messageText(kodb::msg::dataLinkUpdateFailed);
    }
}

Tarn::ErrorStatus KoDbImpDataLink::createCache()
{
    if (!mCache.isEmpty())
        return Tarn::eOk;
    if (adapterId.empty())
        return Tarn::eDataLinkInvalidAdapterId;
    KoDbDataAdapter* adapter = nullptr;
    if (const Tarn::ErrorStatus status = kodbGetDataAdapterManager()->getDataAdapter(adapterId.c_str(), adapter);
        status != Tarn::eOk)
        return status;
    if (!adapter)
        return Tarn::eNullObjectPointer;
    KoDbDatabase* database = link()->database();
    if (!database)
        return Tarn::eNotInDatabase;
    KoDbObject* cache = adapter->createCache(link());
    if (!cache)
        return Tarn::eNullObjectPointer;
    if ((option & KoDbDataLink::kOptionCacheInDatabase) == 0) {
        mCache.own(cache);
        return Tarn::eOk;
    }
    KoDbObjectId id;
    if (const Tarn::ErrorStatus status = database->addKoDbObject(id, cache); status != Tarn::eOk) {
        delete cache;
        return status;
    }
    // The link owns its cache: the hard ownership that it files stands for it.
    (void)cache->setOwnerId(link()->objectId());
    (void)cache->close();
    mCache.setId(id);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDataLink::openCache(KoDbObject*& cache, KoDb::OpenMode mode)
{
    cache = nullptr;
    if (const Tarn::ErrorStatus status = createCache(); status != Tarn::eOk)
        return status;
    return mCache.open(cache, mode);
}

void KoDbImpDataLink::closeCache()
{
    mCache.close();
}

Tarn::ErrorStatus KoDbImpDataLink::update(KoDb::UpdateDirection direction, std::uint32_t option, std::int32_t flags)
{
    if (direction != KoDb::kUpdateDirectionSourceToData && direction != KoDb::kUpdateDirectionDataToSource)
        return Tarn::eInvalidInput;
    // Only the link's own option lets data go back to its source.
    if (direction == KoDb::kUpdateDirectionDataToSource && (updateOption & KoDb::kUpdateOptionAllowSourceUpdate) == 0)
        return Tarn::eDataLinkSourceUpdateNotAllowed;
    if (targets.empty() && (flags & kUpdateWithoutTargets) == 0)
        return Tarn::eOk;
    KoDbDataAdapter* adapter = nullptr;
    if (const Tarn::ErrorStatus status = kodbGetDataAdapterManager()->getDataAdapter(adapterId.c_str(), adapter);
        status != Tarn::eOk || !adapter) {
        (void)setUpdateOutcome(direction, Tarn::eDataLinkAdapterNotFound);
        return status != Tarn::eOk ? status : Tarn::eDataLinkAdapterNotFound;
    }
    link()->assertWriteEnabled();
    KoDbObject* cache = nullptr;
    if (openCache(cache, KoDb::kForWrite) != Tarn::eOk || !cache) {
        closeCache();
        (void)setUpdateOutcome(direction, Tarn::eDataLinkAdapterNotFound);
        return Tarn::eNullObjectPointer;
    }
    const std::uint32_t combined = updateOption | option;
    const bool feedTargets = (flags & kLeaveTargetsAlone) == 0;
    if (direction == KoDb::kUpdateDirectionDataToSource && feedTargets)
        (void)exchangeWithTargets(direction, combined);
    const Tarn::ErrorStatus status = adapter->update(link(), cache, direction, combined);
    closeCache();
    (void)setUpdateOutcome(direction, status);
    if (status != Tarn::eOk || direction == KoDb::kUpdateDirectionDataToSource || !feedTargets || targets.empty())
        return status;
    return exchangeWithTargets(direction, combined);
}

Tarn::ErrorStatus KoDbImpDataLink::exchangeWithTargets(KoDb::UpdateDirection direction, std::uint32_t option)
{
    const KoDbObjectId linkId = link()->objectId();
    Tarn::ErrorStatus last = Tarn::eOk;
    for (ObjectReference& target : targets) {
        KoDbObject* object = nullptr;
        if (target.open(object, KoDb::kForWrite) != Tarn::eOk || !object)
            continue;
        const Tarn::ErrorStatus answer = kodb::datalink::updateTarget(*object, *link(), linkId, direction, option);
        target.close();
        if (answer != Tarn::eNotApplicable)
            last = answer;
    }
    return last;
}

// ---------------------------------------------------------------------------------------------------------------
// The public link.

KoDbDataLink::KoDbDataLink() : KoDbObject(new KoDbImpDataLink(this)) {}

KoDbDataLink::KoDbDataLink(KoDbImpDataLink* imp) : KoDbObject(imp) {}

KoDbDataLink::~KoDbDataLink() = default;

const char16_t* KoDbDataLink::name() const
{
    assertReadEnabled();
    KoDbImpDataLink& imp = *KoDbImpDataLink::of(this);
    if (database() && !ownerId().isNull()) {
        KoDbDictionary* owner = nullptr;
        if (kodbOpenKoDbObject(owner, ownerId(), KoDb::kForRead) == Tarn::eOk) {
            KoString key;
            const bool held = owner->nameAt(objectId(), key) == Tarn::eOk;
            (void)owner->close();
            imp.dictionaryKey = held ? key.kwszPtr() : u"";
            return imp.dictionaryKey.c_str();
        }
    }
    return imp.name.c_str();
}

Tarn::ErrorStatus KoDbDataLink::setName(const char16_t* name)
{
    if (!name || kodb::validateSymbolName(name, 0) != Tarn::eOk)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpDataLink& imp = *KoDbImpDataLink::of(this);
    if (!database()) {
        imp.name = name;
        return Tarn::eOk;
    }
    if (ownerId().isNull()) {
        imp.name = name;
        return Tarn::eOwnerNotSet;
    }
    const std::u16string current = this->name();
    KoDbDictionary* owner = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(owner, ownerId(), KoDb::kForWrite); status != Tarn::eOk)
        return status;
    const bool renamed = owner->setName(current.c_str(), name);
    (void)owner->close();
    if (!renamed)
        return Tarn::eDuplicateKey;
    imp.name.clear();
    return Tarn::eOk;
}

const char16_t* KoDbDataLink::description() const
{
    assertReadEnabled();
    return KoDbImpDataLink::of(this)->description.c_str();
}

Tarn::ErrorStatus KoDbDataLink::setDescription(const char16_t* description)
{
    assertWriteEnabled();
    KoDbImpDataLink::of(this)->description = textOf(description);
    return Tarn::eOk;
}

KoString KoDbDataLink::getToolTip() const
{
    assertReadEnabled();
    return KoString(KoDbImpDataLink::of(this)->toolTip.c_str());
}

Tarn::ErrorStatus KoDbDataLink::setToolTip(const char16_t* toolTip)
{
    assertWriteEnabled();
    KoDbImpDataLink::of(this)->toolTip = textOf(toolTip);
    return Tarn::eOk;
}

const char16_t* KoDbDataLink::dataAdapterId() const
{
    assertReadEnabled();
    return KoDbImpDataLink::of(this)->adapterId.c_str();
}

Tarn::ErrorStatus KoDbDataLink::setDataAdapterId(const char16_t* adapterId)
{
    if (!adapterId || !*adapterId)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpDataLink::of(this)->adapterId = adapterId;
    return Tarn::eOk;
}

const char16_t* KoDbDataLink::connectionString() const
{
    assertReadEnabled();
    return KoDbImpDataLink::of(this)->connection.c_str();
}

Tarn::ErrorStatus KoDbDataLink::setConnectionString(const char16_t* connectionString)
{
    KoDbImpDataLink& imp = *KoDbImpDataLink::of(this);
    if (imp.connection == textOf(connectionString))
        return Tarn::eOk;
    assertWriteEnabled();
    imp.connection = textOf(connectionString);
    if (imp.manager())
        kodb::datalink::notifyReactors(*this, kodb::datalink::LinkEvent::kModified, KoDbObjectId());
    return Tarn::eOk;
}

std::int32_t KoDbDataLink::option() const
{
    assertReadEnabled();
    return KoDbImpDataLink::of(this)->option;
}

Tarn::ErrorStatus KoDbDataLink::setOption(std::int32_t option)
{
    assertWriteEnabled();
    KoDbImpDataLink::of(this)->option = option;
    return Tarn::eOk;
}

std::uint32_t KoDbDataLink::updateOption() const
{
    assertReadEnabled();
    return KoDbImpDataLink::of(this)->updateOption;
}

Tarn::ErrorStatus KoDbDataLink::setUpdateOption(std::uint32_t updateOption)
{
    assertWriteEnabled();
    KoDbImpDataLink::of(this)->updateOption = updateOption;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataLink::getUpdateStatus(KoDb::UpdateDirection* direction, kodb::platform::SystemTime* time,
                                                KoString* message) const
{
    assertReadEnabled();
    const KoDbImpDataLink& imp = *KoDbImpDataLink::of(this);
    if (direction)
        *direction = static_cast<KoDb::UpdateDirection>(imp.updateDirection);
    if (time)
        *time = imp.mUpdateTime;
    if (message) {
        message->setEmpty();
        *message = imp.updateMessage.c_str();
    }
    return imp.updateStatus;
}

Tarn::ErrorStatus KoDbDataLink::setUpdateStatus(const char16_t* message)
{
    assertWriteEnabled();
    KoDbImpDataLink::of(this)->updateMessage = textOf(message);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataLink::getCustomData(const char16_t* key, KoValue* value) const
{
    assertReadEnabled();
    return KoDbImpDataLink::of(this)->customData.get(key, value);
}

Tarn::ErrorStatus KoDbDataLink::setCustomData(const char16_t* key, const KoValue* value)
{
    if (!key)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    return KoDbImpDataLink::of(this)->customData.set(key, value);
}

std::int32_t KoDbDataLink::getTargets(KoArray<KoDbObjectId>& targets) const
{
    assertReadEnabled();
    std::int32_t appended = 0;
    for (const ObjectReference& target : KoDbImpDataLink::of(this)->targets) {
        const KoDbObjectId id = target.object() ? target.object()->objectId() : target.id();
        if (id.isNull())
            continue;
        targets.append(id);
        ++appended;
    }
    return appended;
}

namespace {

Tarn::ErrorStatus adapterOf(const KoDbImpDataLink& imp, KoDbDataAdapter*& adapter)
{
    adapter = nullptr;
    if (imp.adapterId.empty())
        return Tarn::eDataLinkInvalidAdapterId;
    const Tarn::ErrorStatus status = kodbGetDataAdapterManager()->getDataAdapter(imp.adapterId.c_str(), adapter);
    if (status != Tarn::eOk)
        return status;
    return adapter ? Tarn::eOk : Tarn::eDataLinkAdapterNotFound;
}

} // namespace

bool KoDbDataLink::isValid()
{
    KoDbDataAdapter* adapter = nullptr;
    return adapterOf(*KoDbImpDataLink::of(this), adapter) == Tarn::eOk && adapter->isValid(this);
}

Tarn::ErrorStatus KoDbDataLink::getSourceFiles(KoDb::DataLinkGetSourceContext context, KoArray<KoString>& names)
{
    KoDbDataAdapter* adapter = nullptr;
    if (const Tarn::ErrorStatus status = adapterOf(*KoDbImpDataLink::of(this), adapter); status != Tarn::eOk)
        return status;
    return adapter->getSourceFiles(this, context, names);
}

Tarn::ErrorStatus KoDbDataLink::repathSourceFiles(const char16_t* basePath, KoDb::PathOption pathOption)
{
    KoDbDataAdapter* adapter = nullptr;
    if (const Tarn::ErrorStatus status = adapterOf(*KoDbImpDataLink::of(this), adapter); status != Tarn::eOk)
        return status;
    return adapter->repathSourceFiles(this, basePath, pathOption);
}

Tarn::ErrorStatus KoDbDataLink::update(KoDb::UpdateDirection direction, KoDb::UpdateOption updateOption)
{
    return KoDbImpDataLink::of(this)->update(direction, updateOption, 0);
}

Tarn::ErrorStatus kodbResetUpdateTime(KoDbDataLink* link)
{
    if (!link || !link->imp())
        return Tarn::eInvalidInput;
    // Wednesday, 1 September 2004, 21:00:00.000.
    KoDbImpDataLink::of(link)->setUpdateTime(kodb::platform::SystemTime{2004, 9, 3, 1, 21, 0, 0, 0});
    return Tarn::eOk;
}
