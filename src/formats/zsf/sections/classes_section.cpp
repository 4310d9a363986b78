// The classes section: the classes beyond the built-in ones whose objects a drawing holds.

#include "formats/zsf/sections/classes_section.h"

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>
#include <kodb/runtime/modules/rx_procedural.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/proxies/class_map.h"
#include "formats/zsf/containers/record_filer.h"
#include "formats/zsf/sections/sections.h"
#include "runtime/classes/class_table.h"
#include "runtime/host/fatal.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kodb::zsf {

namespace {

constexpr std::uint16_t kEntityItemClass = 498;
constexpr std::uint16_t kObjectItemClass = 499;
constexpr std::int32_t kFirstStringBlockVersion = KoDb::kZsf2010Beta;
// The built-in class whose objects stand in, in a recovered drawing, for a number that its classes section left
// out.
constexpr std::int32_t kStandInClassNumber = 74;

// The texts of a recovery's report on the classes section.
constexpr char16_t kReportName[] = u"Class dictionary";
constexpr char16_t kNumberTaken[] = u"id %d already in use";
constexpr char16_t kNumberShown[] = u"id %d";
constexpr char16_t kIgnored[] = u"Ignored";
constexpr char16_t kUnused[] = u"Unexpectedly unused";
constexpr char16_t kFilled[] = u"Filled with dummy";

std::u16string withNumber(std::u16string_view format, std::int32_t number)
{
    std::u16string text(format);
    if (const std::size_t at = text.find(u"%d"); at != std::u16string::npos)
        text.replace(at, 2, kodb::decimalText(number));
    return text;
}

// Whether the host lets a drawing's classes load the modules that define them.
bool loadsModulesOnDemand()
{
    // Thread rule: asked of the host once, as C++ makes function statics; only read after, atomically, since a
    // wblock on another thread may pause the loading meanwhile.
    static std::int32_t* const control = [] {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        return host ? static_cast<std::int32_t*>(host->tarnInternalGetvar(u"krxalctl")) : nullptr;
    }();
    return control && (std::atomic_ref<std::int32_t>(*control).load() & 1) != 0;
}

// Asks for the module of a class that no loaded module defines: its application name up to the first bar, without
// its quotes, or the name it is redirected to.
void loadModuleOfClass(std::u16string_view appName)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    if (!linker)
        return;
    std::u16string name(appName.substr(0, appName.find(u'|')));
    if (!name.empty() && name.front() == u'"')
        name.erase(0, 1);
    if (!name.empty() && name.back() == u'"')
        name.pop_back();
    if (name.empty())
        return;
    char16_t* redirected = nullptr;
    if (korxGetRedirectedAppName(name.c_str(), nullptr, redirected) && redirected && *redirected)
        name = redirected;
    std::free(redirected);
    (void)linker->loadApp(name.c_str(), 1, false, true);
}

bool isRegistered(const char16_t* className)
{
    KoRxDictionary* classes = korxSysClasses();
    return classes && className && *className && KoRxClass::cast(classes->getAt(className));
}

// What the oldest layout names its classes of exchange data by: they are entered under their own names at the
// next record.
struct PendingZombieClass
{
    std::int32_t number = 0;
    std::uint32_t proxyFlags = 0;
};

// Visits every object in memory, of the stubs given or, without them, of the whole table.
template <class Visit>
void forEachResident(KoDbDatabase& database, std::span<KoDbStub* const> stubs, Visit visit)
{
    const auto offer = [&](KoDbStub* stub) {
        if (stub->isForwarding() || stub->isErased())
            return;
        if (KoDbObject* object = stub->residentObject())
            visit(*object);
    };
    if (!stubs.empty()) {
        for (KoDbStub* stub : stubs)
            offer(stub);
        return;
    }
    KoDbHandleTable& table = KoDbImpDatabase::of(&database)->handleTable();
    KoDbHandleTableIterator iterator(table);
    for (iterator.start(); !iterator.done(); iterator.step())
        offer(iterator.stub());
}

// The first fixed number that an older format numbers like the classes of modules.
std::int32_t firstRenumberedFixed(std::int32_t version)
{
    if (version == KoDb::kZsfR14)
        return 76;
    if (version == KoDb::kZsf2004)
        return 80;
    return 0;
}

// What a drawing's record of one class gives its entry in the section.
struct ClassEntryRecord
{
    const char16_t* className = u"";
    const char16_t* ztxName = u"";
    bool wasZombie = false;
    bool isEntity = false;
};

struct ClassLine
{
    std::int32_t number = 0;
    std::uint16_t proxyFlags = 0;
    const char16_t* appName = u"";
    ClassEntryRecord record;
    std::uint32_t instances = 0;
    std::int32_t birthVersion = 0;
    std::int32_t birthMaintenance = 0;
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;
};

// One class's entry: its number and proxy flags, the application name (for one class the writer's own, not the
// record's), then what the record gives. The filer keeps any failure.
void writeZsfClassRecord(KoDbZsfFiler* filer, std::uint16_t number, std::uint16_t proxyFlags, const char16_t* appName,
                         const ClassEntryRecord& record)
{
    (void)filer->writeUInt16(number);
    (void)filer->writeUInt16(proxyFlags);
    (void)filer->writeString(appName);
    (void)filer->writeString(record.className);
    (void)filer->writeString(record.ztxName);
    (void)filer->writeBool(record.wasZombie);
    (void)filer->writeUInt16(record.isEntity ? kEntityItemClass : kObjectItemClass);
}

void writeLine(KoDbMemoryZsfFiler& filer, const ClassLine& line, bool paged)
{
    writeZsfClassRecord(&filer, static_cast<std::uint16_t>(line.number), line.proxyFlags, line.appName, line.record);
    if (paged) {
        (void)filer.writeUInt32(line.instances);
        (void)filer.writeUInt32(static_cast<std::uint32_t>(line.birthVersion));
        (void)filer.writeUInt32(static_cast<std::uint32_t>(line.birthMaintenance));
        (void)filer.writeUInt32(line.value1);
        (void)filer.writeUInt32(line.value2);
    }
}

} // namespace

void numberClassesForSave(KoDbDatabase& database, std::span<KoDbStub* const> stubs)
{
    KoRxClassDictionary& classes = kodb::classMapOf(database);
    std::map<std::int32_t, std::uint32_t> counts;
    // Objects of one class come in runs: the number of the last class is asked once a run.
    const KoRxClass* lastClass = nullptr;
    std::int32_t lastNumber = 0;
    forEachResident(database, stubs, [&](KoDbObject& object) {
        if (const KoRxClass* objectClass = object.isA(); objectClass != lastClass || !lastClass) {
            lastNumber = classes.numberFor(objectClass);
            lastClass = objectClass;
        }
        if (lastNumber >= KoRxClassDictionary::kFirstCustomNumber)
            ++counts[lastNumber];
    });
    for (const auto& [number, count] : counts)
        if (KoDbClassInfo* info = classes.classInfo(number); info && info->instanceCount < count)
            info->instanceCount = count;
}

Tarn::ErrorStatus writeClassesSection(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                                      bool noInputFile, std::vector<std::uint8_t>& section,
                                      ClassRenumbering& renumbering, std::span<KoDbStub* const> stubs)
{
    renumbering.clear();
    const auto v = static_cast<std::int32_t>(version);
    const bool stringStream = v >= kFirstStringBlockVersion;
    const bool paged = v > KoDb::kZsf2004;
    KoRxClassDictionary& classes = kodb::classMapOf(database);

    RecordFiler filer(&database);
    filer.setVersion(version, static_cast<KoDb::MaintenanceReleaseVersion>(maintenance));
    KoDbMemoryBuffer& data = filer.data();
    if (stringStream) {
        data.writeBits(0, 32);
        filer.startStringStream();
    }

    // Built-in classes that the older formats number like module classes take the numbers after the others.
    std::map<std::int32_t, std::uint32_t> fixedCounts;
    if (const std::int32_t first = firstRenumberedFixed(v); first != 0) {
        const KoRxClass* lastClass = nullptr;
        std::int32_t fixed = 0;
        forEachResident(database, stubs, [&](KoDbObject& object) {
            if (const KoRxClass* objectClass = object.isA(); objectClass != lastClass || !lastClass) {
                fixed = kodb::objectTypeOf(objectClass);
                lastClass = objectClass;
            }
            if (fixed >= first && fixed <= 82)
                ++fixedCounts[fixed];
        });
    }

    std::vector<ClassLine> lines;
    std::int32_t highest = classes.highestNumber();
    for (std::int32_t number = KoRxClassDictionary::kFirstCustomNumber;; ++number) {
        const KoDbClassInfo* info = classes.classInfo(number);
        if (!info || info->number != number)
            break;
        ClassLine line;
        line.number = number;
        line.proxyFlags = static_cast<std::uint16_t>(info->proxyFlags);
        if (noInputFile && v == KoDb::kZsf2004 && info->instanceCount == 0)
            line.proxyFlags = static_cast<std::uint16_t>(line.proxyFlags | KoDbProxyFlags::kFiledClassMark);
        line.appName = info->appName;
        line.record.className = info->className;
        line.record.ztxName = info->ztxName;
        line.record.wasZombie = info->wasZombie;
        line.record.isEntity = info->isEntity;
        line.instances = info->instanceCount;
        line.value1 = info->value1;
        line.value2 = info->value2;
        if (KoRxClass* runtime = classes.classOf(number)) {
            std::int32_t birth = 0, birthMaintenance = 0;
            runtime->getClassVersion(birth, birthMaintenance);
            line.birthVersion = birth;
            line.birthMaintenance = birthMaintenance;
        }
        lines.push_back(line);
        highest = number;
    }
    for (const auto& [fixed, count] : fixedCounts) {
        KoRxClass* runtime = kodb::classOfObjectType(static_cast<std::uint16_t>(fixed));
        if (!runtime)
            continue;
        ClassLine line;
        line.number = ++highest;
        line.proxyFlags = static_cast<std::uint16_t>(runtime->proxyFlags());
        line.appName = fixed == 81 ? u"TarnVBA" : runtime->appName();
        line.record.className = runtime->name();
        line.record.ztxName = runtime->ztxName();
        line.record.isEntity = false;
        line.instances = count;
        renumbering[fixed] = line.number;
        lines.push_back(line);
    }

    if (paged) {
        (void)filer.writeUInt32(static_cast<std::uint32_t>(highest));
        (void)filer.writeBool(noInputFile);
    }
    for (const ClassLine& line : lines)
        (void)writeLine(filer, line, paged);
    if (stringStream) {
        if (const Tarn::ErrorStatus status = filer.appendStringStream(); status != Tarn::eOk)
            return status;
        const std::uint64_t end = data.bitPosition();
        (void)data.seekBits(0);
        data.writeBits(end, 32);
        (void)data.seekBits(end);
    }
    if (filer.filerStatus() != Tarn::eOk)
        return filer.filerStatus();
    section = frameSection(kClassesSentinel, usedBytes(data));
    return Tarn::eOk;
}

namespace {

// One record of the classes section as filed.
struct ClassRecord
{
    std::uint16_t number = 0;
    std::uint16_t proxyFlags = 0;
    KoString appName;
    KoString className;
    KoString ztxName;
    bool wasZombie = false;
    std::uint16_t itemClass = 0;
    std::uint32_t instances = 0;
    std::uint32_t kept1 = 0;
    std::uint32_t kept2 = 0;
};

// Where the records end, in bits: the string block's versions keep the end of the main data first; the paged
// versions then the highest number and whether every class has a proxy history.
Tarn::ErrorStatus startClassRecords(RecordFiler& filer, std::int32_t v, std::uint64_t& end, bool& everyClassHasHistory)
{
    KoDbMemoryBuffer& data = filer.data();
    end = data.bitEnd();
    if (v >= kFirstStringBlockVersion) {
        const std::uint64_t blockEnd = data.readBits(32);
        if (data.status() != Tarn::eOk || blockEnd > data.bitEnd())
            return Tarn::eZsfObjectImproperlyRead;
        filer.setDataEndBits(static_cast<std::uint32_t>(blockEnd));
        if (filer.locateStringStream() != Tarn::eOk)
            return Tarn::eZsfObjectImproperlyRead;
        end = filer.mainDataEndBits();
    }
    everyClassHasHistory = false;
    if (v > KoDb::kZsf2004) {
        std::uint32_t highest = 0;
        (void)filer.readUInt32(&highest);
        (void)filer.readBool(&everyClassHasHistory);
    }
    return Tarn::eOk;
}

bool readClassRecord(RecordFiler& filer, std::int32_t v, ClassRecord& record)
{
    (void)filer.readUInt16(&record.number);
    (void)filer.readUInt16(&record.proxyFlags);
    (void)filer.readString(record.appName);
    (void)filer.readString(record.className);
    (void)filer.readString(record.ztxName);
    (void)filer.readBool(&record.wasZombie);
    (void)filer.readUInt16(&record.itemClass);
    std::uint32_t scratch = 0;
    if (v > KoDb::kZsf2004) {
        (void)filer.readUInt32(&record.instances);
        (void)filer.readUInt32(&scratch);
        (void)filer.readUInt32(&scratch);
        (void)filer.readUInt32(&record.kept1);
        (void)filer.readUInt32(&record.kept2);
    }
    return filer.filerStatus() == Tarn::eOk;
}

// The proxy flags as the version files them, and whether the class was once a proxy in the drawing, which asks
// for its module no more.
bool takeProxyHistory(std::int32_t v, std::int32_t maintenance, bool everyClassHasHistory, ClassRecord& record)
{
    std::uint16_t& proxyFlags = record.proxyFlags;
    bool proxyHistory = false;
    constexpr std::uint16_t kMark = KoDbProxyFlags::kFiledClassMark;
    if (v == KoDb::kZsfR12) {
        proxyFlags = (proxyFlags & kMark) != 0 ? static_cast<std::uint16_t>(proxyFlags & ~kMark) : 0;
    } else if (v == KoDb::kZsf2004 && maintenance >= KoDb::kMRelease2004Fourth) {
        proxyHistory = (proxyFlags & kMark) != 0;
        proxyFlags = static_cast<std::uint16_t>(proxyFlags & ~kMark);
    }
    if (v > KoDb::kZsf2004 && record.instances == 0 && everyClassHasHistory)
        proxyHistory = true;
    return proxyHistory;
}

// A class of the drawing joins the class map under its number, unless a class holds the number already (which a
// recovery reports); a class that no loaded module defines asks for its module when the host allows it.
void enterFileClass(KoRxClassDictionary& classes, KoDbAuditInfo* recovery, const ClassRecord& record, bool proxyHistory,
                    std::int32_t& highestRead)
{
    const std::uint16_t number = record.number;
    if (classes.classInfo(number) || classes.classOf(number)) {
        if (recovery)
            recovery->printError(kReportName, record.className.kwszPtr(), withNumber(kNumberTaken, number).c_str(),
                                 kIgnored);
        return;
    }
    if (!proxyHistory && !isRegistered(record.className.kwszPtr()) && loadsModulesOnDemand())
        loadModuleOfClass(record.appName.kwszPtr() ? record.appName.kwszPtr() : u"");
    KoDbClassInfo* info = nullptr;
    if (classes.registerFileClass(number, record.className.kwszPtr(), record.ztxName.kwszPtr(),
                                  record.appName.kwszPtr(), record.wasZombie, record.itemClass == kEntityItemClass,
                                  record.proxyFlags, &info) == Tarn::eOk &&
        info) {
        info->value1 = record.kept1;
        info->value2 = record.kept2;
    }
    if (number > highestRead)
        highestRead = number;
}

// A recovered drawing keeps no number without a class: objects filed under one are made as a stand-in.
void fillMissingNumbers(KoRxClassDictionary& classes, KoDbAuditInfo& recovery, std::int32_t highestRead)
{
    for (std::int32_t number = KoRxClassDictionary::kFirstCustomNumber; number <= highestRead; ++number)
        if (!classes.classInfo(number) && !classes.classOf(number)) {
            recovery.printError(kReportName, withNumber(kNumberShown, number).c_str(), kUnused, kFilled);
            // The stand-in is the embedded-object frame class, which keeps the record's bytes.
            if (classes.classOf(kStandInClassNumber))
                classes.bindToClassOf(number, kStandInClassNumber);
        }
}

} // namespace

Tarn::ErrorStatus readClassesSection(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                                     const std::vector<std::uint8_t>& section, bool checkCrc)
{
    std::vector<std::uint8_t> bytes;
    if (const Tarn::ErrorStatus status = unframeSection(kClassesSentinel, section, checkCrc, bytes);
        status != Tarn::eOk)
        return status;
    const auto v = static_cast<std::int32_t>(version);
    RecordFiler filer(&database);
    filer.setVersion(version, static_cast<KoDb::MaintenanceReleaseVersion>(maintenance));
    KoDbMemoryBuffer& data = filer.data();
    data.writeBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    (void)data.seekBits(0);
    std::uint64_t end = 0;
    bool everyClassHasHistory = false;
    if (const Tarn::ErrorStatus status = startClassRecords(filer, v, end, everyClassHasHistory); status != Tarn::eOk)
        return status;
    // Bytes padded with 1 bits hold fewer than eight bits of a further record.
    if (v < kFirstStringBlockVersion && bytes.size() > 0)
        end = data.bitEnd();

    KoRxClassDictionary& classes = kodb::classMapOf(database);
    KoDbAuditInfo* recovery = classes.recoveryAudit();
    const bool oldLayout = v >= KoDb::kZsfR12 && v <= KoDb::kZsfR14;
    PendingZombieClass zombieEntity, zombieObject;
    const auto enterZombieClasses = [&] {
        if (zombieEntity.number != 0)
            (void)classes.registerFileClass(zombieEntity.number, u"KoDbZtxZombieEntity", u"ZtxZombieEntity", u"Tarnkit",
                                            false, true, zombieEntity.proxyFlags);
        if (zombieObject.number != 0)
            (void)classes.registerFileClass(zombieObject.number, u"KoDbZtxZombieObject", u"ZtxZombieObject", u"Tarnkit",
                                            false, false, zombieObject.proxyFlags);
        zombieEntity = zombieObject = {};
    };
    std::int32_t highestRead = KoRxClassDictionary::kFirstCustomNumber - 1;
    while (filer.filerStatus() == Tarn::eOk && data.bitPosition() + 8 <= end) {
        ClassRecord record;
        if (!readClassRecord(filer, v, record))
            return Tarn::eZsfObjectImproperlyRead;
        const bool proxyHistory = takeProxyHistory(v, maintenance, everyClassHasHistory, record);
        const std::u16string_view name = record.className.kwszPtr() ? record.className.kwszPtr() : u"";
        if (oldLayout && (name == u"KoDbZtxZombieEntity" || name == u"KoDbZtxZombieObject")) {
            PendingZombieClass& pending = name == u"KoDbZtxZombieEntity" ? zombieEntity : zombieObject;
            pending = {record.number, record.proxyFlags};
            continue;
        }
        if (oldLayout)
            enterZombieClasses();
        if (record.number >= KoRxClassDictionary::kFirstCustomNumber)
            enterFileClass(classes, recovery, record, proxyHistory, highestRead);
    }
    if (classes.highestNumber() < highestRead)
        classes.setHighestNumber(highestRead);
    if (recovery)
        fillMissingNumbers(classes, *recovery, highestRead);
    return Tarn::eOk;
}

} // namespace kodb::zsf
