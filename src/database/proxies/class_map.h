#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KoDbAuditInfo;
class KoDbDatabase;
class KoRxClass;
class KoRxDLinkerReactor;
class KoRxObject;

/// What a drawing records of a class beyond the built-in ones: its number in the drawing (500 and up), names and
/// flags. The names point into a process-wide pool of unique texts and are not owned.
struct KoDbClassInfo
{
    std::int32_t number = 0;
    std::vector<std::int32_t> furtherNumbers; ///< other numbers bound to the same info, newest first
    std::uint32_t proxyFlags = 0;
    bool isEntity = false;
    bool secondFlag = false;
    bool wasZombie = false;
    /// An exchange file's classes marked the class as one it held no objects of: bit 15 of the proxy flags from
    /// version 23's fourth maintenance release, an instance count of 0 after version 23.
    bool filedWithoutInstances = false;
    /// Bound to no class: the number stands for a class whose module is missing.
    bool isPlaceholder = false;
    const char16_t* ztxName = u"";
    const char16_t* className = u"";
    const char16_t* appName = u"";
    std::uint32_t instanceCount = 0;
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;
};

/// The class numbers of one drawing: from number to run-time class and record, and back. Built-in classes keep
/// their fixed object type numbers (below 500) and have no record here; every other class gets the next number
/// from 500 when an object of it is first filed, or the number that the drawing's classes section gave it.
class KoRxClassDictionary
{
public:
    /// The class numbers of a database; the map watches the modules that come and go for the database's proxies.
    explicit KoRxClassDictionary(KoDbDatabase* database = nullptr);
    ~KoRxClassDictionary();
    KoRxClassDictionary(const KoRxClassDictionary&) = delete;
    KoRxClassDictionary& operator=(const KoRxClassDictionary&) = delete;

    /// The number of a class: its fixed number, the number bound to it, or one the drawing kept for it under its
    /// exchange name and class name (which binds it then); 0 when it has none.
    std::int32_t getIDfor(const KoRxClass* aClass);
    /// getIDfor, and a new record at the next number for a class that has none yet.
    std::int32_t numberFor(const KoRxClass* aClass);
    /// Records a class under the number after the most recent one, with its class, exchange and application names.
    /// Callers ask getIDfor first: a class that has a number already would be recorded twice.
    void addWithNextID(const KoRxClass* aClass);
    /// The run-time class of a number: a built-in class of the fixed table or a bound class; null for a placeholder
    /// or an unknown number.
    KoRxClass* classOf(std::int32_t number) const;

    KoDbClassInfo* classInfo(std::int32_t number) const;
    KoDbClassInfo* classInfo(const char16_t* ztxName) const;
    /// The entity flag of a number; false without a record.
    bool isEntity(std::int32_t number) const;

    /// Enters a class that a drawing's classes section names. Without all three names nothing happens (eOk).
    /// A class that no loaded module defines is kept as a placeholder with the file's flags. A number that is
    /// taken already is left as it is (eDuplicateKey).
    Tarn::ErrorStatus registerFileClass(std::int32_t number, const char16_t* className, const char16_t* ztxName,
                                        const char16_t* appName, bool wasZombie, bool isEntity,
                                        std::uint32_t proxyFlags, KoDbClassInfo** made = nullptr);

    std::int32_t highestNumber() const { return mHighest; }
    void setHighestNumber(std::int32_t number) { mHighest = number; }
    /// Binds a number that has no record to the run-time class of another number, so that objects filed under it
    /// can still be made; what a recovery does with a number that the classes section left out.
    void bindToClassOf(std::int32_t number, std::int32_t model);
    /// The audit of a recovery that reads the drawing's classes, or null outside one: a recovery reports the
    /// numbers that the classes section gives twice or leaves out.
    KoDbAuditInfo* recoveryAudit() const { return mRecoveryAudit; }
    void setRecoveryAudit(KoDbAuditInfo* audit) { mRecoveryAudit = audit; }
    /// Every number from 500 to the highest with a record, in order.
    std::vector<std::int32_t> numbers() const;

    /// Counts one more object of a number's record.
    void countInstance(std::int32_t number);

    /// Appends every bound class whose defining module is the given module record; answers how many.
    std::int32_t findClassesFromModule(const KoRxObject* module, std::vector<KoRxClass*>& classes) const;
    /// Unbinds a class whose module goes: its number (500 or more) stays taken, bound to no class, and its record
    /// stays as a placeholder with its names and flags. Answers the number, 0 for a class that is not given up.
    std::int32_t giveUpClass(const KoRxClass* aClass);

    static constexpr std::int32_t kFirstCustomNumber = 500;

private:
    KoDbClassInfo* makeInfo(std::int32_t number, const KoRxClass* aClass, const char16_t* className,
                            const char16_t* ztxName, const char16_t* appName);

    std::map<std::int32_t, std::unique_ptr<KoDbClassInfo>> mByNumber;
    std::map<std::int32_t, KoDbClassInfo*> mFurther;
    std::map<std::int32_t, KoRxClass*> mNumberToClass;
    std::map<const KoRxClass*, std::int32_t> mClassToNumber;
    std::map<const KoRxClass*, KoDbClassInfo*> mClassToInfo;
    std::map<std::u16string, KoDbClassInfo*> mNameToInfo;
    std::map<std::u16string, KoRxClass*> mNameToClass;
    std::int32_t mHighest = kFirstCustomNumber - 1;
    KoDbAuditInfo* mRecoveryAudit = nullptr;
    std::unique_ptr<KoRxDLinkerReactor> mMonitor;
};

class KoDbObject;
class KoDbZsfFiler;

namespace kodb {
/// The watcher of the modules that come and go for the proxies of a database, registered with the dynamic
/// linker; dropAppMonitor takes it off again (null is ignored).
std::unique_ptr<KoRxDLinkerReactor> makeAppMonitor(KoDbDatabase& database);
void dropAppMonitor(KoRxDLinkerReactor* monitor);
/// Writes, for a filer that copies an object beyond its drawing, the drawing's record of a class number behind a
/// 32-bit word that holds bit 31 and the record's size (in the filer's units): the application name, the class
/// name and the exchange name, the entity flag, the proxy flags and the second flag. Without a database of the
/// owner, or for the number 65535, the word says there is none. eInvalidIndex for a number without a record.
Tarn::ErrorStatus writeClassRecordWithSize(const KoDbObject* owner, std::uint32_t number, KoDbZsfFiler* filer);
/// Reads such a record (after its size word) and gives the number that the database's class map has for it,
/// entering the class at the next number when the map has none.
Tarn::ErrorStatus readClassRecord(KoDbDatabase& database, KoDbZsfFiler* filer, std::int32_t& number);
/// The number that `to` has for the class that `from` numbers `number`, entering the class there at the next
/// number when it has none: what a proxy that leaves its drawing whole names its real class by. eInvalidIndex when
/// `from` has no record of the number.
Tarn::ErrorStatus carryClassNumber(KoDbDatabase& from, KoDbDatabase& to, std::uint32_t number, std::uint32_t& carried);
/// The class numbers of a database, made on first use.
KoRxClassDictionary& classMapOf(KoDbDatabase& database);
/// A text from the process-wide pool of unique texts: equal texts give the same pointer, which lives for the
/// process.
const char16_t* internText(const char16_t* text);
} // namespace kodb
