// What the readers and writers of drawings and exchange files ask of proxies.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/database/proxies/zsf_zombie_guts.h>
#include <kodb/database/proxies/ztx_zombie_guts.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/recorder.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "database/objects/object_imp.h"
#include "database/proxies/class_map.h"
#include "database/proxies/proxy_class.h"
#include "database/proxies/proxy_records.h"
#include "graphics/recording/recording_hooks.h"
#include "runtime/classes/class_table.h"

namespace kodb {

namespace {

// Draws the box of an entity's extents in place of its graphics, for drawings that keep proxy graphics small.
void drawBoundingBox(KoGiDrawable* drawable, KoGiWorldDraw* draw)
{
    auto* entity = KoDbEntity::cast(drawable);
    KoDbExtents extents;
    // Without extents nothing is drawn; the buffer then has no records, and recordGraphicsForSave
    // returns no bytes.
    if (!entity || entity->getGeomExtents(extents) != Tarn::eOk)
        return;
    const KoGePoint3d lo = extents.minPoint();
    const KoGePoint3d hi = extents.maxPoint();
    // A flat rectangle at the lowest z of the extents, closed by repeating the first corner; the
    // upper z is not used.
    const KoGePoint3d outline[5] = {lo, KoGePoint3d(hi.x, lo.y, lo.z), KoGePoint3d(hi.x, hi.y, lo.z),
                                    KoGePoint3d(lo.x, hi.y, lo.z), lo};
    (void)draw->geometry().polyline(5, outline);
}

// Replays a proxy's recorded graphics, which carries a pending move into them.
void replayProxyGraphics(KoGiDrawable* drawable, KoGiWorldDraw* draw)
{
    if (auto* proxy = KoDbZombieEntity::cast(drawable))
        (void)proxy->graphics().drawIt(draw, proxy->database());
}

} // namespace

// The proxy keeps ownership of the guts. Null means that the object is no proxy, or one that has
// no guts yet.
KoDbZombieGuts* gutsOf(const KoDbObject& object)
{
    if (const auto* entity = KoDbZombieEntity::cast(&object))
        return entity->guts();
    if (const auto* proxy = KoDbZombieObject::cast(&object))
        return proxy->guts();
    return nullptr;
}

bool isZombie(const KoDbObject& object)
{
    // Only the two classes themselves count here, while mayBeProxyClass also accepts classes
    // derived from them.
    return object.isA() == KoDbZombieEntity::desc() || object.isA() == KoDbZombieObject::desc();
}

bool mayBeProxyClass(const KoRxClass* aClass)
{
    return aClass &&
           (aClass->isDerivedFrom(KoDbZombieEntity::desc()) || aClass->isDerivedFrom(KoDbZombieObject::desc()));
}

bool isMacroProjectProxy(const KoDbObject& object)
{
    const KoDbZombieGuts* guts = gutsOf(object);
    KoDbDatabase* database = object.database();
    if (!guts || !database)
        return false;
    const KoDbClassInfo* info = classMapOf(*database).classInfo(static_cast<std::int32_t>(guts->realClassNumber()));
    return info && std::u16string_view(info->ztxName) == u"VBA_PROJECT";
}

// Makes a proxy for a record that is stored under its real class's number, or null if the database
// does not know that number. The guts get just the number; readProxyData finds them in place and
// completes them with owner, class id and version.
std::unique_ptr<KoDbObject> newProxyForBinaryRecord(KoDbDatabase& database, std::int32_t number)
{
    const KoDbClassInfo* info = classMapOf(database).classInfo(number);
    if (!info)
        return nullptr;
    auto guts = std::make_unique<KoDbZsfZombieGuts>();
    guts->setRealClassNumber(static_cast<std::uint32_t>(number));
    if (info->isEntity) {
        auto proxy = std::make_unique<KoDbZombieEntity>();
        proxy->setGuts(std::move(guts));
        return proxy;
    }
    auto proxy = std::make_unique<KoDbZombieObject>();
    proxy->setGuts(std::move(guts));
    return proxy;
}

std::unique_ptr<KoDbObject> newProxyForExchangeRecord(KoDbDatabase&, const KoDbClassInfo& info,
                                                      KoDb::KoDbZsfVersion version,
                                                      KoDb::MaintenanceReleaseVersion maintenance)
{
    auto guts = std::make_unique<KoDbZtxZombieGuts>();
    guts->setRealClassNumber(static_cast<std::uint32_t>(info.number));
    // The version is set here because readProxyGroups passes such a record straight on to the
    // guts.
    guts->setVersion(version, maintenance);
    if (info.isEntity) {
        auto proxy = std::make_unique<KoDbZombieEntity>();
        proxy->setGuts(std::move(guts));
        return proxy;
    }
    auto proxy = std::make_unique<KoDbZombieObject>();
    proxy->setGuts(std::move(guts));
    return proxy;
}

// Gives 0 for an object that is no proxy. Binary guts in the file's own version go under their
// real number, others under the proxy's own, which tells the reader to expect proxy words.
std::int32_t proxyRecordClassNumber(const KoDbObject& object, KoDb::KoDbZsfVersion version)
{
    if (!isZombie(object))
        return 0;
    const KoDbZombieGuts* guts = gutsOf(object);
    const bool binary = guts && guts->gutsKind() != KoDbZombieGuts::kExchangeGuts;
    if (binary && guts->version() == version)
        return static_cast<std::int32_t>(guts->realClassNumber());
    // These old formats take binary data as they are, so the record needs the number of the real
    // class or of the wrapper, not that of the proxy.
    if (binary && static_cast<std::int32_t>(version) < KoDb::kZsf2000)
        return writesUnderWrapper(*guts, version) ? wrapperClassNumber(object)
                                                  : static_cast<std::int32_t>(guts->realClassNumber());
    return proxies::proxyClassNumber(object);
}

// The proxy is left without guts on purpose of the protocol: readProxyData then reads the proxy
// block or the round-trip data and makes the guts itself.
std::unique_ptr<KoDbObject> newProxyForWrappedRecord(bool entity)
{
    if (entity)
        return std::make_unique<KoDbZombieEntity>();
    return std::make_unique<KoDbZombieObject>();
}

// Takes over the proxy and returns either that same proxy, when no real object could be made, or
// the real object, in which case the proxy is destroyed on return.
std::unique_ptr<KoDbObject> resurrectWhileReading(std::unique_ptr<KoDbObject> proxy)
{
    KoDbZombieGuts* guts = gutsOf(*proxy);
    KoDbObject* made = nullptr;
    if (!guts || proxies::makeRealObject(*proxy, *guts, made) != Tarn::eOk || !made)
        return proxy;
    // The real object takes the proxy's place on its stub, with its extended data and extension dictionary.
    KoDbImpObject& old = *proxy->imp();
    KoDbImpObject& successor = *made->imp();
    KoDbStub* stub = old.stub();
    (void)successor.setOwnerId(old.ownerId());
    // The proxy leaves the tally while it is still on its stub, since countProxy asks it for its
    // database, guts and graphics.
    countProxy(*proxy, false);
    // The stub was fetched above because the proxy gives it up here, before the successor takes
    // it.
    old.detachFromStub();
    successor.attachToStub(stub, false);
    old.handItemsTo(successor, true, true);
    successor.setFlag(KoDbImpObject::kUndoRecordingDisabled, true);
    return std::unique_ptr<KoDbObject>(made);
}

bool isCustomClassObject(const KoDbObject& object)
{
    // A class with a fixed number is not custom, and a proxy only stands for another class.
    if (objectTypeOf(object.isA()) != 0 || isZombie(object))
        return false;
    KoDbDatabase* database = object.database();
    return database && classMapOf(*database).getIDfor(object.isA()) >= KoRxClassDictionary::kFirstCustomNumber;
}

// A quick test by class alone, which may say yes for an entity that then records nothing. A null
// class counts as a yes.
bool mayRecordGraphicsForSave(const KoRxClass* aClass)
{
    // What recordGraphicsForSave asks first: a proxy entity, or an object of a class without a fixed number.
    return !aClass || aClass->isDerivedFrom(KoDbZombieEntity::desc()) || objectTypeOf(aClass) == 0;
}

// Returns the bytes to store as the entity's proxy graphics. An empty result stands for no
// graphics, and also for a recording that failed.
std::vector<std::uint8_t> recordGraphicsForSave(const KoDbEntity& entity, KoDb::KoDbZsfVersion version)
{
    std::vector<std::uint8_t> bytes;
    KoDbDatabase* database = entity.database();
    if (const auto* proxy = KoDbZombieEntity::cast(&entity)) {
        KoGiCommandBuffer& graphics = proxy->graphics();
        if (graphics.recordCount() == 0)
            return bytes;
        // A move reaches the recorded graphics when they are next drawn; a save must not wait for that.
        if (!graphics.transform().isEqualTo(KoGeMatrix3d::kIdentity) && database) {
            // The scratch buffer is thrown away. Drawing the proxy into it is what carries the
            // pending move into the proxy's own graphics, so this must come before their block is
            // copied below.
            KoGiCommandBuffer scratch;
            ProxyContextImp context;
            (void)context.record(const_cast<KoDbEntity*>(&entity), &scratch, database,
                                 static_cast<std::int32_t>(version), &replayProxyGraphics);
        }
        if (const std::uint8_t* block = graphics.commandBuffer(database))
            bytes.assign(block, block + graphics.totalSize());
        return bytes;
    }
    if (!database || !isCustomClassObject(entity))
        return bytes;
    KoGiCommandBuffer buffer;
    ProxyContextImp context;
    // A table keeps its full graphics whatever the drawing asks: its cells are what the proxy shows. Its class is
    // looked up by name only when the drawing asks for less.
    const auto isTable = [&entity] {
        const KoRxClass* table = KoRxClass::cast(korxSysClasses()->getAt(u"KoDbTable"));
        return table && entity.isKindOf(table);
    };
    const bool full = database->saveproxygraphics() != 0 || isTable();
    // The mark must agree with the drawing function chosen below, so both depend on the same flag.
    if (!full)
        buffer.recordBoundingBoxSave();
    if (context.record(const_cast<KoDbEntity*>(&entity), &buffer, database, static_cast<std::int32_t>(version),
                       full ? &kodb::drawEntityForProxy : &drawBoundingBox) != Tarn::eOk)
        return bytes;
    if (buffer.recordCount() == 0)
        return bytes;
    if (const std::uint8_t* block = buffer.commandBuffer(database))
        bytes.assign(block, block + buffer.totalSize());
    return bytes;
}

Tarn::ErrorStatus takeRecordGraphics(KoDbObject& object, const std::uint8_t* bytes, std::uint32_t size)
{
    auto* proxy = KoDbZombieEntity::cast(&object);
    // An object that is no proxy entity has no place for graphics; the bytes are ignored, and this
    // is no error.
    if (!proxy)
        return Tarn::eOk;
    KoGiCommandBuffer& graphics = proxy->graphics();
    const Tarn::ErrorStatus status = graphics.setCommandBuffer(bytes, size, object.database());
    // A block that is refused must not leave half of itself behind, so the buffer is emptied
    // before the error goes back.
    if (status != Tarn::eOk) {
        (void)graphics.reset();
        return status;
    }
    graphics.setBoundingBoxSaveFromBuffer();
    return Tarn::eOk;
}

} // namespace kodb
