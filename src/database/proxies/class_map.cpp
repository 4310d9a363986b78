// The class numbers of a drawing and their records.

#include "database/proxies/class_map.h"

#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "database/core/database_imp.h"
#include "database/proxies/proxy_records.h"
#include "runtime/classes/class_table.h"
#include "runtime/classes/imp_class.h"
#include <kodb/runtime/modules/rx_dynamic_linker.h>

#include <mutex>
#include <set>

namespace kodb {

const char16_t* internText(const char16_t* text)
{
    // Thread rule: any thread interns a text under the lock; the copies never move and live as long as the pool.
    static std::mutex lock;
    static std::set<std::u16string> pool;
    std::lock_guard guard(lock);
    return pool.emplace(text ? text : u"").first->c_str();
}

void ClassMapDeleter::operator()(KoRxClassDictionary* map) const
{
    delete map;
}

KoRxClassDictionary& classMapOf(KoDbDatabase& database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    auto& slot = imp->classMapSlot();
    if (!slot)
        slot.reset(new KoRxClassDictionary(&database));
    return *slot;
}

} // namespace kodb

namespace {

KoRxClass* runtimeClassNamed(const char16_t* name)
{
    KoRxDictionary* classes = korxSysClasses();
    if (!classes || !name || !*name)
        return nullptr;
    return KoRxClass::cast(classes->getAt(name));
}

bool derivesFromEntity(const KoRxClass* aClass)
{
    return aClass && aClass->isDerivedFrom(KoDbEntity::desc());
}

} // namespace

KoRxClassDictionary::KoRxClassDictionary(KoDbDatabase* database)
{
    if (database)
        mMonitor = kodb::makeAppMonitor(*database);
}

KoRxClassDictionary::~KoRxClassDictionary()
{
    kodb::dropAppMonitor(mMonitor.get());
}

std::int32_t KoRxClassDictionary::getIDfor(const KoRxClass* aClass)
{
    if (!aClass)
        return 0;
    if (const std::uint16_t fixed = kodb::objectTypeOf(aClass); fixed != 0)
        return fixed;
    if (aClass == KoDbZombieEntity::desc())
        return kodb::kProxyEntityClassNumber;
    if (aClass == KoDbZombieObject::desc())
        return kodb::kProxyObjectClassNumber;
    if (auto found = mClassToNumber.find(aClass); found != mClassToNumber.end())
        return found->second;
    const char16_t* ztx = aClass->ztxName();
    if (!ztx || !*ztx)
        return 0;
    auto record = mNameToInfo.find(ztx);
    if (record == mNameToInfo.end())
        return 0;
    KoDbClassInfo* info = record->second;
    if (info->number < kFirstCustomNumber || std::u16string_view(info->className) != aClass->name())
        return 0;
    // A class whose module came after the drawing takes the place that the drawing kept for it.
    if (mNumberToClass.find(info->number) == mNumberToClass.end())
        return info->number;
    mNumberToClass[info->number] = const_cast<KoRxClass*>(aClass);
    mNameToClass[info->ztxName] = const_cast<KoRxClass*>(aClass);
    mClassToInfo[aClass] = info;
    mClassToNumber[aClass] = info->number;
    return info->number;
}

std::int32_t KoRxClassDictionary::numberFor(const KoRxClass* aClass)
{
    if (const std::int32_t number = getIDfor(aClass); number != 0)
        return number;
    addWithNextID(aClass);
    return getIDfor(aClass);
}

void KoRxClassDictionary::addWithNextID(const KoRxClass* aClass)
{
    // A class without its three names cannot be entered: a file's class record carries all three, and a reader
    // registers none that lacks one, so its objects could not be made again. They get no number, and a save
    // refuses them rather than write records that read back as lost: the abstract class that an object of a host's
    // class without a class of its own answers, and a host's class registered without its exchange or application
    // name.
    const auto named = [](const char16_t* text) { return text && *text; };
    if (aClass && named(aClass->name()) && named(aClass->ztxName()) && named(aClass->appName()))
        (void)makeInfo(mHighest + 1, aClass, aClass->name(), aClass->ztxName(), aClass->appName());
}

KoRxClass* KoRxClassDictionary::classOf(std::int32_t number) const
{
    if (number > 0 && number < kFirstCustomNumber)
        if (KoRxClass* fixed = kodb::classOfObjectType(static_cast<std::uint16_t>(number)))
            return fixed;
    if (number == kodb::kProxyEntityClassNumber)
        return KoDbZombieEntity::desc();
    if (number == kodb::kProxyObjectClassNumber)
        return KoDbZombieObject::desc();
    auto found = mNumberToClass.find(number);
    return found == mNumberToClass.end() ? nullptr : found->second;
}

KoDbClassInfo* KoRxClassDictionary::classInfo(std::int32_t number) const
{
    if (auto found = mByNumber.find(number); found != mByNumber.end())
        return found->second.get();
    if (auto further = mFurther.find(number); further != mFurther.end())
        return further->second;
    return nullptr;
}

KoDbClassInfo* KoRxClassDictionary::classInfo(const char16_t* ztxName) const
{
    if (!ztxName)
        return nullptr;
    auto found = mNameToInfo.find(ztxName);
    return found == mNameToInfo.end() ? nullptr : found->second;
}

bool KoRxClassDictionary::isEntity(std::int32_t number) const
{
    const KoDbClassInfo* info = classInfo(number);
    return info && info->isEntity;
}

KoDbClassInfo* KoRxClassDictionary::makeInfo(std::int32_t number, const KoRxClass* aClass, const char16_t* className,
                                             const char16_t* ztxName, const char16_t* appName)
{
    auto info = std::make_unique<KoDbClassInfo>();
    info->number = number;
    info->className = kodb::internText(className);
    info->ztxName = kodb::internText(ztxName);
    info->appName = kodb::internText(appName);
    KoDbClassInfo* kept = info.get();
    if (aClass) {
        info->proxyFlags = static_cast<std::uint32_t>(aClass->proxyFlags());
        info->isEntity = derivesFromEntity(aClass);
        const char16_t* own = aClass->ztxName();
        if (own && *own && std::u16string_view(own) != info->ztxName) {
            mNameToInfo[own] = kept;
            mNameToClass[own] = const_cast<KoRxClass*>(aClass);
        }
        mNumberToClass[number] = const_cast<KoRxClass*>(aClass);
        mClassToNumber[aClass] = number;
        mClassToInfo[aClass] = kept;
        mNameToClass[info->ztxName] = const_cast<KoRxClass*>(aClass);
    } else {
        info->isPlaceholder = number >= kFirstCustomNumber;
        // The number is taken, by no class yet: a module that brings the class later binds it.
        mNumberToClass[number] = nullptr;
    }
    mNameToInfo[info->ztxName] = kept;
    mByNumber[number] = std::move(info);
    if (number > mHighest)
        mHighest = number;
    return kept;
}

Tarn::ErrorStatus KoRxClassDictionary::registerFileClass(std::int32_t number, const char16_t* className,
                                                         const char16_t* ztxName, const char16_t* appName,
                                                         bool wasZombie, bool isEntity, std::uint32_t proxyFlags,
                                                         KoDbClassInfo** made)
{
    if (made)
        *made = nullptr;
    if (!className || !*className || !ztxName || !*ztxName || !appName || !*appName)
        return Tarn::eOk;
    if (classInfo(number) || mNumberToClass.count(number))
        return Tarn::eDuplicateKey;
    // A class that no loaded module registers stays a placeholder (the drawing reader may have loaded its module
    // first).
    KoRxClass* runtime = runtimeClassNamed(className);
    if (runtime) {
        if (auto known = mClassToInfo.find(runtime); known != mClassToInfo.end()) {
            // A second number for a class that has one: both lead to the same record.
            known->second->furtherNumbers.insert(known->second->furtherNumbers.begin(), number);
            mFurther[number] = known->second;
            mNumberToClass[number] = runtime;
            if (number > mHighest)
                mHighest = number;
            if (made)
                *made = known->second;
            return Tarn::eOk;
        }
    }
    KoDbClassInfo* info = makeInfo(number, runtime, className, ztxName, runtime ? runtime->appName() : appName);
    info->wasZombie = wasZombie;
    if (!runtime) {
        info->proxyFlags = proxyFlags;
        info->isEntity = isEntity;
    }
    if (made)
        *made = info;
    return Tarn::eOk;
}

void KoRxClassDictionary::bindToClassOf(std::int32_t number, std::int32_t model)
{
    if (classInfo(number) || mNumberToClass.count(number))
        return;
    mNumberToClass[number] = classOf(model);
    if (number > mHighest)
        mHighest = number;
}

std::vector<std::int32_t> KoRxClassDictionary::numbers() const
{
    std::vector<std::int32_t> result;
    for (const auto& [number, info] : mByNumber)
        if (number >= kFirstCustomNumber)
            result.push_back(number);
    return result;
}

std::int32_t KoRxClassDictionary::findClassesFromModule(const KoRxObject* module,
                                                        std::vector<KoRxClass*>& classes) const
{
    std::int32_t found = 0;
    if (!module)
        return 0;
    for (const auto& [aClass, number] : mClassToNumber)
        if (number >= kFirstCustomNumber && kodb::impOf(aClass)->definingModule() == module) {
            classes.push_back(const_cast<KoRxClass*>(aClass));
            ++found;
        }
    return found;
}

std::int32_t KoRxClassDictionary::giveUpClass(const KoRxClass* aClass)
{
    auto bound = mClassToNumber.find(aClass);
    if (bound == mClassToNumber.end() || bound->second < kFirstCustomNumber)
        return 0;
    const std::int32_t number = bound->second;
    mClassToNumber.erase(bound);
    mClassToInfo.erase(aClass);
    for (auto name = mNameToClass.begin(); name != mNameToClass.end();)
        name = name->second == aClass ? mNameToClass.erase(name) : std::next(name);
    for (auto& [taken, runtime] : mNumberToClass)
        if (runtime == aClass)
            runtime = nullptr;
    if (KoDbClassInfo* info = classInfo(number))
        info->isPlaceholder = true;
    return number;
}

void KoRxClassDictionary::countInstance(std::int32_t number)
{
    if (KoDbClassInfo* info = classInfo(number))
        ++info->instanceCount;
}

namespace kodb {

Tarn::ErrorStatus writeClassRecordWithSize(const KoDbObject* owner, std::uint32_t number, KoDbZsfFiler* filer)
{
    constexpr std::uint32_t kSizeFlag = 0x80000000u;
    const std::int64_t start = filer->tell();
    Tarn::ErrorStatus status = filer->writeUInt32(kSizeFlag);
    KoDbDatabase* database = owner ? owner->database() : nullptr;
    if (status != Tarn::eOk || !database || number == 65535)
        return status;
    const KoDbClassInfo* info = classMapOf(*database).classInfo(static_cast<std::int32_t>(number));
    if (!info)
        return Tarn::eInvalidIndex;
    const std::int64_t recordStart = filer->tell();
    if ((status = filer->writeString(info->appName)) != Tarn::eOk ||
        (status = filer->writeString(info->className)) != Tarn::eOk ||
        (status = filer->writeString(info->ztxName)) != Tarn::eOk ||
        (status = filer->writeBool(info->isEntity)) != Tarn::eOk ||
        (status = filer->writeUInt16(static_cast<std::uint16_t>(info->proxyFlags))) != Tarn::eOk ||
        (status = filer->writeBool(info->secondFlag)) != Tarn::eOk)
        return status;
    const std::int64_t end = filer->tell();
    const std::int64_t size = end - recordStart;
    if (size <= 0 || size >= std::int64_t{kSizeFlag})
        return Tarn::eFilerError;
    if ((status = filer->seek(start, 0)) != Tarn::eOk ||
        (status = filer->writeUInt32(kSizeFlag | static_cast<std::uint32_t>(size))) != Tarn::eOk)
        return status;
    return filer->seek(end, 0);
}

namespace {

// The number that a class map has for a class known by its record, the class entered at the next number when
// the map has none.
Tarn::ErrorStatus numberInMap(KoRxClassDictionary& classes, const char16_t* appName, const char16_t* className,
                              const char16_t* ztxName, bool isEntity, std::uint16_t flags, bool secondFlag,
                              std::int32_t& number)
{
    if (const KoDbClassInfo* known = classes.classInfo(ztxName)) {
        number = known->number;
        return Tarn::eOk;
    }
    const std::int32_t next = classes.highestNumber() + 1;
    KoDbClassInfo* made = nullptr;
    const Tarn::ErrorStatus status =
        classes.registerFileClass(next, className, ztxName, appName, false, isEntity, flags, &made);
    if (status != Tarn::eOk)
        return status;
    if (!made)
        return Tarn::eInvalidInput;
    made->secondFlag = secondFlag;
    number = next;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus readClassRecord(KoDbDatabase& database, KoDbZsfFiler* filer, std::int32_t& number)
{
    number = 0;
    KoString appName, className, ztxName;
    bool isEntity = false;
    bool secondFlag = false;
    std::uint16_t flags = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    if ((status = filer->readString(appName)) != Tarn::eOk || (status = filer->readString(className)) != Tarn::eOk ||
        (status = filer->readString(ztxName)) != Tarn::eOk || (status = filer->readBool(&isEntity)) != Tarn::eOk ||
        (status = filer->readUInt16(&flags)) != Tarn::eOk || (status = filer->readBool(&secondFlag)) != Tarn::eOk)
        return status;
    return numberInMap(classMapOf(database), appName.kwszPtr(), className.kwszPtr(), ztxName.kwszPtr(), isEntity, flags,
                       secondFlag, number);
}

Tarn::ErrorStatus carryClassNumber(KoDbDatabase& from, KoDbDatabase& to, std::uint32_t number, std::uint32_t& carried)
{
    carried = number;
    const KoDbClassInfo* info = classMapOf(from).classInfo(static_cast<std::int32_t>(number));
    if (!info)
        return Tarn::eInvalidIndex;
    std::int32_t inTarget = 0;
    const Tarn::ErrorStatus status =
        numberInMap(classMapOf(to), info->appName, info->className, info->ztxName, info->isEntity,
                    static_cast<std::uint16_t>(info->proxyFlags), info->secondFlag, inTarget);
    if (status == Tarn::eOk)
        carried = static_cast<std::uint32_t>(inTarget);
    return status;
}

} // namespace kodb
