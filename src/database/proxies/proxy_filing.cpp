// How proxies file themselves: the base data of their kind, a few words that say what their guts hold, and the
// guts, which give the data of the real class back unchanged.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/database/proxies/zsf_zombie_guts.h>
#include <kodb/database/proxies/ztx_zombie_guts.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/objects/object_imp.h"
#include "database/proxies/class_map.h"
#include "database/proxies/messages.h"
#include "database/proxies/proxy_class.h"
#include "database/proxies/proxy_group_codes.h"
#include "database/proxies/proxy_records.h"
#include "runtime/host/fatal.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The most graphics bytes that writeProxyGroups puts into one group: a block of 300 bytes goes out
// as chunks of 127, 127 and 46.
constexpr std::int16_t kChunkBytes = 127;
// The version from which proxy records name their class by a class name reference.
constexpr std::int32_t kFirstVersionWithClassName = KoDb::kZsf2007Beta;
// A reference that does not begin with this is not taken for a class name, and resolveClassName
// then keeps the number it was given.
constexpr char16_t kClassNamePrefix[] = u"cn:";

std::int32_t asNumber(KoDb::KoDbZsfVersion version)
{
    return static_cast<std::int32_t>(version);
}

// The maintenance release of version 23 that gave its proxy records the proxy block; a version-22 record that
// the guts keep counts as written by it.
constexpr std::int32_t kFirstProxyBlock2004Maintenance = 3;

// Whether a file of a version carries the proxy block in its proxy records: from 23 with maintenance 3 on.
bool readsProxyBlock(std::int32_t version, std::int32_t maintenance)
{
    return version >= KoDb::kZsf2007Beta ||
           (version == KoDb::kZsf2004 && maintenance >= kFirstProxyBlock2004Maintenance);
}

// The exchange flag decides first, and the filer is not looked at when it is set. The caller owns
// the result, which has no owner, class number or version yet.
std::unique_ptr<KoDbZombieGuts> newGuts(bool exchange, KoDbZsfFiler* filer)
{
    if (exchange)
        return std::make_unique<KoDbZtxZombieGuts>();
    // A filer that records the type of each value gets guts that keep the types.
    if (KoDbMemoryZsfFilerWithTypeInfo::cast(filer))
        return std::make_unique<KoDbZsfZombieGutsWithTypeInfo>();
    return std::make_unique<KoDbZsfZombieGuts>();
}

} // namespace

namespace kodb {

// Finds the number under which the named class stands in this database. If the record says 501 and
// cn:Foo, while 501 is Bar here and 507 is Foo, the result is 507. When no class has the name, the
// recorded number comes back unchanged.
std::uint32_t resolveClassName(KoDbDatabase* database, const std::u16string& reference, std::uint32_t number)
{
    const std::u16string prefix = kClassNamePrefix;
    // A reference shorter than the prefix compares as different, so the substr below never starts
    // past the end of the string.
    if (!database || reference.compare(0, prefix.size(), prefix) != 0)
        return number;
    const std::u16string name = reference.substr(prefix.size());
    KoRxClassDictionary& classes = kodb::classMapOf(*database);
    // The recorded number is tried first, so that it wins when several classes share the name.
    if (const KoDbClassInfo* current = classes.classInfo(static_cast<std::int32_t>(number)))
        if (name == current->className)
            return number;
    for (const std::int32_t candidate : classes.numbers())
        if (const KoDbClassInfo* info = classes.classInfo(candidate); info && name == info->className)
            return static_cast<std::uint32_t>(candidate);
    return number;
}

} // namespace kodb

namespace kodb::proxies {

std::int32_t proxyClassNumber(const KoDbObject& proxy)
{
    return KoDbZombieEntity::cast(&proxy) ? kProxyEntityClassNumber : kProxyObjectClassNumber;
}

std::uint32_t writtenRealClassNumber(const KoDbObject& proxy, const KoDbZombieGuts& guts,
                                     KoDb::KoDbZsfVersion filerVersion)
{
    // The number that goes into the proxy's record is that of the real class, except where the
    // guts have to be written under a wrapper for this version; then the wrapper's number takes
    // its place.
    if (!writesUnderWrapper(guts, filerVersion))
        return guts.realClassNumber();
    return static_cast<std::uint32_t>(wrapperClassNumber(proxy));
}

// Tells whether a file can take the data without the proxy block in front: the guts must hold
// binary data, and the file must either have the version of those data or be no newer than R14.
// Exchange guts never qualify, since they hold groups.
bool writesAsTheyAre(const KoDbZombieGuts& guts, KoDb::KoDbZsfVersion filerVersion)
{
    return guts.gutsKind() != KoDbZombieGuts::kExchangeGuts &&
           (guts.version() == filerVersion || asNumber(filerVersion) <= KoDb::kZsfR14);
}

// Reads what writeProxyData writes, along three paths. A filer that is no file brings the
// graphics, the exchange flag and, for exchange guts, the class numbers and version. A file record
// without guts brings the proxy block or relies on round-trip data. A file record whose guts are
// already there brings only the data. All three end with the guts reading the data themselves, so
// everything ahead of that must be consumed exactly.
Tarn::ErrorStatus readProxyData(KoDbObject& proxy, std::unique_ptr<KoDbZombieGuts>& guts, KoDbZsfFiler* filer,
                                KoGiCommandBuffer* graphics)
{
    const KoDb::FilerType type = filer->filerType();
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    const auto v = asNumber(version);
    const auto m = static_cast<std::int32_t>(maintenance);
    KoDbDatabase* database = proxy.database();
    Tarn::ErrorStatus status = Tarn::eOk;

    std::uint32_t realNumber = 0;
    std::uint32_t versionWord = 0;
    if (type != KoDb::kFileFiler) {
        if (graphics) {
            std::uint32_t count = 0;
            // The count only tells whether graphics follow; its size is not used further on this
            // side.
            if ((status = filer->readUInt32(&count)) != Tarn::eOk)
                return status;
            if (count != 0 && (status = graphics->readFields(filer, database)) != Tarn::eOk)
                return status;
            // A zero count means that the source had no graphics, so whatever this proxy recorded
            // before has to go.
            if (count == 0)
                (void)graphics->reset();
            graphics->setBoundingBoxSaveFromBuffer();
        }
        bool exchange = false;
        if ((status = filer->readBool(&exchange)) != Tarn::eOk)
            return status;
        // The flag has to be read before the guts are made, because it decides their type.
        guts = newGuts(exchange, filer);
        if (exchange) {
            // The first number is read only to move past it: the proxy's own class number is set
            // below from the proxy's type.
            std::uint32_t own = 0;
            if ((status = filer->readUInt32(&own)) != Tarn::eOk ||
                (status = filer->readUInt32(&realNumber)) != Tarn::eOk ||
                (status = filer->readUInt32(&versionWord)) != Tarn::eOk)
                return status;
            guts->setRealClassNumber(realNumber);
            guts->setVersionWord(versionWord);
        }
    } else if (!guts) {
        // A proxy record: what the real class is, and how its data are kept, follows.
        bool exchange = true;
        // Whichever way is taken, it has to settle the real class number, the version word and the
        // kind of guts before the guts are made.
        if (readsProxyBlock(v, m)) {
            if ((status = filer->readUInt32(&realNumber)) != Tarn::eOk)
                return status;
            // From this version on a class name follows the number, and the string must be read
            // even when the number turns out to be right, or the next words would be read from the
            // wrong place.
            if (v >= kFirstVersionWithClassName) {
                KoString reference;
                if ((status = filer->readString(reference)) != Tarn::eOk)
                    return status;
                // A std::u16string cannot be built from a null pointer, so a null string is passed
                // as an empty one.
                realNumber =
                    kodb::resolveClassName(database, reference.kwszPtr() ? reference.kwszPtr() : u"", realNumber);
            }
            if ((status = filer->readUInt32(&versionWord)) != Tarn::eOk ||
                (status = filer->readBool(&exchange)) != Tarn::eOk)
                return status;
        } else if (!takeRoundTripData(proxy, realNumber, versionWord, exchange)) {
            // An older file keeps the real class in round-trip data; without them the data are the file's.
            versionWord = v == KoDb::kZsf2000 ? (23u | (3u << 16))
                                              : (static_cast<std::uint32_t>(v) | (static_cast<std::uint32_t>(m) << 16));
        }
        guts = newGuts(exchange, filer);
        if (exchange) {
            // Exchange data repeat both class numbers in front of the groups, whether or not a
            // proxy block came before, so both are read here to reach the data.
            std::uint32_t own = 0;
            std::uint32_t again = 0;
            if ((status = filer->readUInt32(&own)) != Tarn::eOk || (status = filer->readUInt32(&again)) != Tarn::eOk)
                return status;
            // A number that the block or the round-trip data gave has precedence; the repeated one
            // only fills in for 0.
            if (realNumber == 0)
                realNumber = again;
        }
        guts->setOwner(&proxy);
        if ((status = guts->setRealClassId(realNumber)) != Tarn::eOk)
            return status;
        guts->setVersionWord(versionWord);
    } else {
        // A record under its real class's number, which the reader gave the guts: the data are the file's.
        guts->setOwner(&proxy);
        // The guts have only been given a bare number so far. setRealClassId is the step that can
        // fail, and it is made here, once the guts know their owner.
        if ((status = guts->setRealClassId(guts->realClassNumber())) != Tarn::eOk)
            return status;
        guts->setVersion(v == kFirstVersionWithProxyBlock ? KoDb::kZsf2004 : version,
                         v == KoDb::kZsf2000
                             ? static_cast<KoDb::MaintenanceReleaseVersion>(kFirstProxyBlock2004Maintenance)
                             : maintenance);
    }
    // The path for other filers has not set an owner yet, so it is set here for all three, before
    // the guts read their data.
    guts->setOwner(&proxy);
    guts->setOwnClassNumber(static_cast<std::uint32_t>(proxyClassNumber(proxy)));
    return guts->zsfInFields(filer);
}

// Writes the words that readProxyData expects ahead of the data, then lets the guts write the
// data. The order and the conditions of both functions must change together, since the words carry
// no tags by which a reader could find its place again. A proxy without guts has nothing to write
// and fails.
Tarn::ErrorStatus writeProxyData(const KoDbObject& proxy, const KoDbZombieGuts* guts, KoDbZsfFiler* filer,
                                 KoGiCommandBuffer* graphics)
{
    if (!guts)
        return Tarn::eFilerError;
    const KoDb::FilerType type = filer->filerType();
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    const bool exchange = guts->gutsKind() == KoDbZombieGuts::kExchangeGuts;
    // This choice must agree with the class number that proxyRecordClassNumber gives for the
    // record, because a reader tells from that number whether a proxy block follows.
    const bool asTheyAre = writesAsTheyAre(*guts, version);
    Tarn::ErrorStatus status = Tarn::eOk;
    if (type != KoDb::kFileFiler) {
        if (graphics) {
            // A buffer without records is written as a count of 0, and no graphics follow it.
            const std::uint32_t count = graphics->recordCount() == 0 ? 0 : graphics->totalSize();
            if ((status = filer->writeUInt32(count)) != Tarn::eOk)
                return status;
            if (count != 0 && (status = graphics->writeFields(filer, proxy.database())) != Tarn::eOk)
                return status;
        }
        // readProxyData makes its guts by this flag, so it goes ahead of everything that depends
        // on their type.
        if ((status = filer->writeBool(exchange)) != Tarn::eOk)
            return status;
    } else if (asNumber(version) >= kFirstVersionWithProxyBlock && !asTheyAre) {
        // The proxy block. Files older than it, and files that take the data as they are, get none
        // of these words.
        if ((status = filer->writeUInt32(guts->realClassNumber())) != Tarn::eOk)
            return status;
        if (asNumber(version) >= kFirstVersionWithClassName) {
            // If the class is not known, the reference is the bare prefix and the number written
            // above has to serve.
            const KoDbClassInfo* info = realClassInfo(proxy, guts);
            const std::u16string reference = std::u16string(kClassNamePrefix) + (info ? info->className : u"");
            if ((status = filer->writeString(reference.c_str())) != Tarn::eOk)
                return status;
        }
        if ((status = filer->writeUInt32(guts->versionWord())) != Tarn::eOk ||
            (status = filer->writeBool(exchange)) != Tarn::eOk)
            return status;
    }
    // Both class numbers precede exchange data in files as well as in other filers. The version
    // word follows only outside files, which is where readProxyData looks for it.
    if (exchange) {
        if ((status = filer->writeUInt32(static_cast<std::uint32_t>(proxyClassNumber(proxy)))) != Tarn::eOk ||
            (status = filer->writeUInt32(writtenRealClassNumber(proxy, *guts, version))) != Tarn::eOk)
            return status;
        if (type != KoDb::kFileFiler && (status = filer->writeUInt32(guts->versionWord())) != Tarn::eOk)
            return status;
    }
    return guts->zsfOutFields(filer);
}

// Handles two sorts of record. The groups of a class that no module defines go to the guts that
// were prepared for them; a proxy's own record has its class numbers, version and graphics read
// here and gets new guts. The first group after the subclass data begin is read ahead to tell them
// apart.
Tarn::ErrorStatus readProxyGroups(KoDbObject& proxy, std::unique_ptr<KoDbZombieGuts>& guts, KoDbZtxFiler* filer,
                                  KoGiCommandBuffer* graphics)
{
    if (filer->filerType() == KoDb::kBagFiler) {
        filer->setError(Tarn::eNotAllowedForThisProxy, u"A proxy cannot be made from an entity list");
        return Tarn::eNotAllowedForThisProxy;
    }
    const char16_t* marker = graphics ? u"KoDbProxyEntity" : u"KoDbProxyObject";
    if (!filer->atSubclassData(marker))
        return filer->filerStatus();
    // The record of a class that no module defines: its groups from its first subclass marker on.
    resbuf item{};
    // The halt is lifted for this one read, so that a subclass marker arrives as a group and does
    // not end the data. It is set again before the result is looked at, so that a failed read does
    // not leave it off.
    filer->haltAtClassBoundries(false);
    const Tarn::ErrorStatus peeked = filer->readResBuf(&item);
    filer->haltAtClassBoundries(true);
    if (peeked != Tarn::eOk)
        return peeked;
    const std::u16string name =
        item.restype == kodb::ztx::kSubclassMarker && item.resval.rstring ? item.resval.rstring : u"";
    // The filer takes the proxy's own marker when it finds it; the proxy's groups then follow at once.
    const bool markerTaken = item.restype == kodb::ztx::kProxyClassMarker;
    // The KoDbZombie names count as well, because writeProxyGroups uses KoDbZombieObject for
    // versions before R13.
    const bool proxyRecord =
        markerTaken || name == marker || name == (graphics ? u"KoDbZombieEntity" : u"KoDbZombieObject");
    // The group goes back because the strict sequence below starts by asking for it.
    if (markerTaken)
        (void)filer->pushBackItem();
    if (!proxyRecord) {
        (void)filer->pushBackItem();
        // Here the guts must come from newProxyForExchangeRecord; without them there is nothing
        // that could hold the groups.
        if (!guts)
            return Tarn::eBadZtxSequence;
        return guts->ztxInFields(filer);
    }

    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    const auto v = asNumber(version);
    const auto m = static_cast<std::int32_t>(maintenance);
    // Reads one group and checks its code, so the groups below have a fixed order. A group that
    // does not match has been consumed by then and is not put back.
    auto expect = [&](std::int16_t code) { return filer->readResBuf(&item) == Tarn::eOk && item.restype == code; };
    if (!expect(kodb::ztx::kProxyClassMarker))
        return Tarn::eBadZtxSequence;
    if (!expect(kodb::ztx::kProxyRealClass))
        return Tarn::eBadZtxSequence;
    const auto realNumber = static_cast<std::uint32_t>(item.resval.rlong);
    KoDbDatabase* database = proxy.database();
    if (database && !classMapOf(*database).classInfo(static_cast<std::int32_t>(realNumber))) {
        printMessage(graphics ? msg::proxyEntityClassUnknown : msg::proxyObjectClassUnknown,
                     static_cast<std::int32_t>(realNumber));
        // With the halt lifted, the skip runs over the subclass markers inside the rest of this
        // record.
        filer->haltAtClassBoundries(false);
        while (filer->readResBuf(&item) == Tarn::eOk && item.restype != kodb::ztx::kRecordType) {
        }
        // The loop ends at the start of the next record or on a failed read. Only the former goes
        // back, so that whoever reads on finds that record whole.
        if (item.restype == kodb::ztx::kRecordType)
            (void)filer->pushBackItem();
        return Tarn::eBadZtxSequence;
    }
    // The low half holds the version and the high half the maintenance release: version 23 with
    // release 3 gives 23 + 3 * 65536 = 196631.
    std::uint32_t versionWord = v == kFirstVersionWithProxyBlock
                                    ? (23u | (3u << 16))
                                    : (static_cast<std::uint32_t>(v) | (static_cast<std::uint32_t>(m) << 16));
    bool exchange = false;
    // Where the file has these two groups, they replace the values set above. Otherwise the data
    // count as binary data with the version word worked out from the file.
    if (readsProxyBlock(v, m)) {
        if (!expect(kodb::ztx::kProxyVersionWord))
            return Tarn::eBadZtxSequence;
        versionWord = static_cast<std::uint32_t>(item.resval.rlong);
        if (!expect(kodb::ztx::kProxyFromExchange))
            return Tarn::eBadZtxSequence;
        exchange = item.resval.rint != 0;
    }
    guts = newGuts(exchange, nullptr);
    guts->setOwner(&proxy);
    (void)guts->setRealClassId(realNumber);
    guts->setVersionWord(versionWord);
    guts->setOwnClassNumber(static_cast<std::uint32_t>(proxyClassNumber(proxy)));
    if (graphics) {
        // The size group is required even when there are no graphics; the writer then gives it the
        // value 0, and no chunk is read.
        if (!expect(kodb::ztx::kProxyGraphicsSize))
            return Tarn::eBadZtxSequence;
        const auto count = static_cast<std::uint32_t>(item.resval.rlong);
        std::vector<std::uint8_t> bytes;
        while (bytes.size() < count) {
            // The code or the length can be wrong while the filer itself is fine, so a filer's own
            // error is preferred and a bad sequence is reported otherwise.
            if (filer->readResBuf(&item) != Tarn::eOk || item.restype != kodb::ztx::kProxyGraphicsData ||
                item.resval.rbinary.clen < 0)
                return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : Tarn::eBadZtxSequence;
            const auto length = static_cast<std::size_t>(item.resval.rbinary.clen);
            // A chunk that runs past the count does not belong to the graphics: the record is refused.
            if (length > count - bytes.size())
                return Tarn::eBadZtxSequence;
            // The bytes are copied at once, since the next read reuses the same item.
            const auto* from = reinterpret_cast<const std::uint8_t*>(item.resval.rbinary.buf);
            bytes.insert(bytes.end(), from, from + length);
        }
        // Graphics that the proxy cannot take make the whole record fail, before the guts have
        // read their data.
        if (count != 0 && takeRecordGraphics(proxy, bytes.data(), count) != Tarn::eOk)
            return Tarn::eBadZtxSequence;
    }
    return guts->ztxInFields(filer);
}

Tarn::ErrorStatus writeProxyGroups(const KoDbObject& proxy, const KoDbZombieGuts* guts, KoDbZtxFiler* filer,
                                   KoGiCommandBuffer* graphics)
{
    // Nothing goes into an entity list, and this is not an error in itself: the filer's present
    // status is handed back.
    if (filer->filerType() == KoDb::kBagFiler)
        return filer->filerStatus();
    if (!guts)
        return Tarn::eFilerError;
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    const bool exchange = guts->gutsKind() == KoDbZombieGuts::kExchangeGuts;
    // Groups that came from an exchange file of this version, or that go to R14 or older, are
    // written alone, without the proxy's own groups. writesAsTheyAre makes the same choice for
    // binary data in drawings.
    if (exchange && (guts->version() == version || asNumber(version) <= KoDb::kZsfR14))
        return guts->ztxOutFields(filer);
    // The oldest formats knew the proxy object under the library's own class name.
    const char16_t* marker = graphics                            ? u"KoDbProxyEntity"
                             : asNumber(version) < KoDb::kZsfR13 ? u"KoDbZombieObject"
                                                                 : u"KoDbProxyObject";
    Tarn::ErrorStatus status = filer->writeString(kodb::ztx::kSubclassMarker, marker);
    if (status == Tarn::eOk)
        status = filer->writeInt32(kodb::ztx::kProxyClassMarker, proxyClassNumber(proxy));
    if (status == Tarn::eOk)
        status = filer->writeInt32(kodb::ztx::kProxyRealClass,
                                   static_cast<std::int32_t>(writtenRealClassNumber(proxy, *guts, version)));
    // The same test as in readProxyGroups, so that both sides agree on whether these two groups
    // are there.
    if (status == Tarn::eOk && readsProxyBlock(asNumber(version), static_cast<std::int32_t>(maintenance))) {
        status = filer->writeInt32(kodb::ztx::kProxyVersionWord, static_cast<std::int32_t>(guts->versionWord()));
        if (status == Tarn::eOk)
            status = filer->writeInt16(kodb::ztx::kProxyFromExchange, exchange ? 1 : 0);
    }
    if (status == Tarn::eOk && graphics) {
        // The block stays null when nothing is recorded, which turns the size into 0; the group is
        // written all the same, as the reader insists on it.
        const std::uint8_t* block = graphics->recordCount() != 0 ? graphics->commandBuffer(proxy.database()) : nullptr;
        const std::uint32_t count = block ? graphics->totalSize() : 0;
        status = filer->writeInt32(kodb::ztx::kProxyGraphicsSize, static_cast<std::int32_t>(count));
        for (std::uint32_t at = 0; status == Tarn::eOk && at < count; at += kChunkBytes) {
            const auto length = static_cast<std::int16_t>(count - at < kChunkBytes ? count - at : kChunkBytes);
            // The chunk points straight into the recorded block. The const_cast is there only
            // because kds_binary holds a pointer to non-const char.
            status =
                filer->writeBChunk(kodb::ztx::kProxyGraphicsData,
                                   kds_binary{length, reinterpret_cast<char*>(const_cast<std::uint8_t*>(block + at))});
        }
    }
    if (status != Tarn::eOk)
        return status;
    return guts->ztxOutFields(filer);
}

} // namespace kodb::proxies

// Filing of the two proxy classes

namespace {

// After a proxy's data is read: its guts belong to it, and a proxy that a file brings is counted.
Tarn::ErrorStatus tookProxyData(KoDbObject& proxy, KoDbZombieGuts* guts, KoDb::FilerType filerType,
                                Tarn::ErrorStatus read)
{
    // Guts may exist even when the read failed halfway, so they get their owner before the result
    // is looked at.
    if (guts)
        guts->setOwner(&proxy);
    // Counting needs the real class number from the guts and, for an entity, its graphics, so it
    // has to come after the read.
    if (read == Tarn::eOk && filerType == KoDb::kFileFiler)
        kodb::countProxy(proxy, true);
    return read;
}

} // namespace

Tarn::ErrorStatus KoDbZombieObject::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Outside files the data themselves say which guts to make, so the old ones go. In a file they
    // must stay: readProxyData takes guts that are already there as the sign of a record under its
    // real class's number.
    if (filer->filerType() != KoDb::kFileFiler)
        mGuts.reset();
    const Tarn::ErrorStatus read = kodb::proxies::readProxyData(*this, mGuts, filer, nullptr);
    return tookProxyData(*this, mGuts.get(), filer->filerType(), read);
}

Tarn::ErrorStatus KoDbZombieObject::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return kodb::proxies::writeProxyData(*this, mGuts.get(), filer, nullptr);
}

Tarn::ErrorStatus KoDbZombieObject::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The guts are not reset first, because the groups of an undefined class go into the ones that
    // are already set.
    const Tarn::ErrorStatus read = kodb::proxies::readProxyGroups(*this, mGuts, filer, nullptr);
    return tookProxyData(*this, mGuts.get(), filer->filerType(), read);
}

Tarn::ErrorStatus KoDbZombieObject::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return kodb::proxies::writeProxyGroups(*this, mGuts.get(), filer, nullptr);
}

Tarn::ErrorStatus KoDbZombieEntity::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The same rule as for the proxy object: only a file may find guts prepared for it.
    if (filer->filerType() != KoDb::kFileFiler)
        mGuts.reset();
    // Passing the graphics, and not null, is what tells the shared functions that they deal with
    // an entity.
    const Tarn::ErrorStatus read = kodb::proxies::readProxyData(*this, mGuts, filer, mGraphics.get());
    return tookProxyData(*this, mGuts.get(), filer->filerType(), read);
}

Tarn::ErrorStatus KoDbZombieEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return kodb::proxies::writeProxyData(*this, mGuts.get(), filer, mGraphics.get());
}

Tarn::ErrorStatus KoDbZombieEntity::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The graphics also choose the subclass marker that is looked for, and make the size group
    // compulsory.
    const Tarn::ErrorStatus read = kodb::proxies::readProxyGroups(*this, mGuts, filer, mGraphics.get());
    return tookProxyData(*this, mGuts.get(), filer->filerType(), read);
}

Tarn::ErrorStatus KoDbZombieEntity::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return kodb::proxies::writeProxyGroups(*this, mGuts.get(), filer, mGraphics.get());
}
