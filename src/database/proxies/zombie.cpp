// Proxy objects and proxy entities: what they answer about their real class, what they allow, and how a proxy
// entity draws, measures and moves through the graphics its real class recorded.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/proxies/proxy_entity_data.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/database/proxies/zombie_guts.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/record_opcodes.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/objects/proxy_services.h"
#include "database/proxies/class_map.h"
#include "database/proxies/messages.h"
#include "database/proxies/proxy_class.h"
#include "database/proxies/proxy_records.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_filer.h"
#include "runtime/host/fatal.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// Lets objects of undefined classes live in a drawing, and allows each edit only as far as the
// drawing's record of the class permits. Both proxy kinds hold guts with the class number;
// realClassInfo turns that into the class record, from which names, flags and listings come. An
// entity also holds recorded graphics, which it draws, measures and explodes. A transform changes
// these graphics and a product kept in the extension dictionary, which applyProxyEntityData later
// hands to the real entity. Undo runs through the same transform code with the inverse matrix.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbProxyObject, KoDbObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbProxyEntity, KoDbEntity)
KORX_CONS_DEFINE_MEMBERS(KoDbZombieObject, KoDbProxyObject, .drawingVersion = KoDb::kZsfR12,
                         .ztxName = u"TARN_PROXY_OBJECT", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbZombieEntity, KoDbProxyEntity, .drawingVersion = KoDb::kZsfR12,
                         .ztxName = u"TARN_PROXY_ENTITY", .appName = u"Plexibase Classes")

KoDbProxyObject::KoDbProxyObject() = default;
KoDbProxyObject::~KoDbProxyObject() = default;
KoDbProxyEntity::KoDbProxyEntity() = default;
KoDbProxyEntity::~KoDbProxyEntity() = default;

namespace {

using kodb::proxies::proxyFlagsOf;
using kodb::proxies::realClassInfo;

// The member pointer picks which name is read, so the callers share one null check. The text
// belongs to the class record, and the answer is null when there is no record.
const char16_t* nameOr(const KoDbClassInfo* info, const char16_t* KoDbClassInfo::*field)
{
    return info ? info->*field : nullptr;
}

Tarn::ErrorStatus referencesOf(const KoDbZombieGuts* guts, std::vector<KoDbObjectId>& ids,
                               std::vector<std::int16_t>& codes)
{
    return guts ? guts->getReferences(ids, codes) : Tarn::eOk;
}

// A new proxy counts one more instance of its real class once it is first closed in a database.
Tarn::ErrorStatus countNewProxy(const KoDbObject& proxy, const KoDbZombieGuts* guts)
{
    // A proxy outside a database, without guts or without a class number has no record to count
    // in, and closes normally.
    if (!proxy.isNewObject() || !proxy.database() || !guts || guts->realClassNumber() == KoDbZombieGuts::kNoClass)
        return Tarn::eOk;
    KoDbClassInfo* info =
        kodb::classMapOf(*proxy.database()).classInfo(static_cast<std::int32_t>(guts->realClassNumber()));
    // A class number without a record makes the close itself fail, since subClose passes this
    // status on.
    if (!info)
        return Tarn::eNoClassId;
    ++info->instanceCount;
    return Tarn::eOk;
}

// Either flag is enough: a class that allows cloning but not erasing can still be erased.
bool allowsErase(std::uint32_t flags)
{
    return (flags & (KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed)) != 0;
}

// The host's internal variable that decides how proxy graphics are shown: 1 in full, 2 as a box, else not.
std::int16_t showProxyGraphics()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const void* value = host ? host->tarnInternalGetvar(u"showproxygraphics") : nullptr;
    // Without a host or without the variable, proxies are shown in full.
    if (!value)
        return 1;
    std::int32_t wide = 0;
    std::memcpy(&wide, value, sizeof wide);
    return static_cast<std::int16_t>(wide);
}

} // namespace

bool KoDbImpObject::isAZombie() const
{
    return kodb::isZombie(*publicObject());
}

bool KoDbObject::isAProxy() const
{
    return mImp->isAZombie();
}

// The proxy object

KoDbZombieObject::KoDbZombieObject() = default;
KoDbZombieObject::~KoDbZombieObject() = default;

KoDbZombieGuts* KoDbZombieObject::guts() const
{
    return mGuts.get();
}

// The guts are tied to this object as soon as they are taken over. Null is accepted and leaves a
// proxy that answers null for the names and the default for its flags.
void KoDbZombieObject::setGuts(std::unique_ptr<KoDbZombieGuts> guts)
{
    mGuts = std::move(guts);
    if (mGuts)
        mGuts->setOwner(this);
}

// Without a database, guts or class record nothing forbids an edit, so the default is all edits of
// an object.
std::uint32_t KoDbZombieObject::proxyFlags() const
{
    return proxyFlagsOf(*this, mGuts.get(), KoDbProxyFlags::kAllObjectEdits);
}

const char16_t* KoDbZombieObject::realClassName() const
{
    return nameOr(realClassInfo(*this, mGuts.get()), &KoDbClassInfo::className);
}

const char16_t* KoDbZombieObject::realZtxName() const
{
    return nameOr(realClassInfo(*this, mGuts.get()), &KoDbClassInfo::ztxName);
}

const char16_t* KoDbZombieObject::realAppName() const
{
    return nameOr(realClassInfo(*this, mGuts.get()), &KoDbClassInfo::appName);
}

Tarn::ErrorStatus KoDbZombieObject::realReferences(std::vector<KoDbObjectId>& ids,
                                                   std::vector<std::int16_t>& codes) const
{
    return referencesOf(mGuts.get(), ids, codes);
}

void KoDbZombieObject::listRealClass() const
{
    kodb::proxies::listClass(*this, mGuts.get());
}

// The bits that guard line weight and plot style changes on entities choose the merge style here.
// The order matters: with both bits set the answer is 2.
std::int32_t KoDbZombieObject::mergeStyle() const
{
    const std::uint32_t flags = proxyFlags();
    if (flags & KoDbProxyFlags::kLineWeightChangeAllowed)
        return 2;
    if (flags & KoDbProxyFlags::kPlotStyleNameChangeAllowed)
        return 4;
    return 1;
}

Tarn::ErrorStatus KoDbZombieObject::copyFrom(const KoRxObject* other)
{
    if (!other)
        return Tarn::eInvalidInput;
    // The classes must match exactly; a derived class is refused as well.
    if (other->isA() != isA())
        return Tarn::eIllegalEntityType;
    // The flags asked are those of this proxy as it stands, not of the source. A proxy that has no
    // guts or no class number yet takes any copy of its own kind.
    if (mGuts && mGuts->realClassNumber() != KoDbZombieGuts::kNoClass &&
        !(proxyFlags() & KoDbProxyFlags::kCloningAllowed))
        return Tarn::eNotAllowedForThisProxy;
    return KoDbObject::copyFrom(other);
}

namespace {

// A proxy that may not be cloned stands for nothing in the clone: its references come out null.
bool refusesClone(const KoDbZombieGuts* guts, std::uint32_t flags)
{
    return guts && guts->realClassNumber() != KoDbZombieGuts::kNoClass && !(flags & KoDbProxyFlags::kCloningAllowed);
}

// Records that the object was dealt with and has no counterpart. An id that is already mapped is
// as good as mapped now, so eHandleExists becomes eOk. Callers therefore have to expect eOk
// together with a null clone.
Tarn::ErrorStatus mapToNothing(KoDbObjectId id, KoDbIdMapping& idMap, KoDbObject*& clone)
{
    clone = nullptr;
    const Tarn::ErrorStatus status = idMap.assign(KoDbIdPair(id, KoDbObjectId(), false, false, true));
    return status == Tarn::eHandleExists ? Tarn::eOk : status;
}

// A wblock takes a proxy that may not be cloned only from a drawing that allows clones of proxies. Refused, a
// proxy reached through another object stops the clone; one cloned for itself is left out, and an external
// reference that binds or inserts it hears of that.
bool wblockRefuses(const KoDbObject& proxy, const KoDbZombieGuts* guts, std::uint32_t flags)
{
    KoDbDatabase* source = proxy.database();
    // A proxy without a database has no drawing to give the permission, so it is refused too.
    return refusesClone(guts, flags) && !(source && source->imp()->allowsProxyClones());
}

// A proxy that an insert copies into another drawing is counted by application in the drawing it comes from.
// The drawing is taken before the clone, which may move the proxy itself into the destination.
Tarn::ErrorStatus countInsertedCopy(const KoDbObject& proxy, KoDbDatabase* source, const KoDbObject* clone,
                                    const KoDbIdMapping& idMap, Tarn::ErrorStatus cloned)
{
    // The status passes through unchanged; counting is a side effect of an insert that succeeded
    // between two different drawings.
    if (cloned != Tarn::eOk || !clone || !source || idMap.deepCloneContext() != KoDb::kCloneInsert)
        return cloned;
    KoDbDatabase* destination = nullptr;
    (void)idMap.destDb(destination);
    if (destination != source)
        kodb::countProxy(proxy, true, source);
    return cloned;
}

// A proxy that an insert moved into another drawing, rather than copied, names its real class by the number that
// drawing gives it, as a copy does through the class record that travels with it. Its first close in the drawing
// counts it there under that number.
Tarn::ErrorStatus renumberMovedProxy(const KoDbObject& proxy, KoDbZombieGuts* guts, KoDbDatabase* source,
                                     const KoDbObject* clone, Tarn::ErrorStatus cloned)
{
    // Read after the clone, so for a moved proxy this is already the destination, while source
    // still names the drawing it left. A moved proxy is recognised by the clone being the proxy
    // itself.
    KoDbDatabase* destination = proxy.database();
    if (cloned != Tarn::eOk || clone != &proxy || !guts || !source || !destination || destination == source ||
        guts->realClassNumber() == KoDbZombieGuts::kNoClass)
        return cloned;
    std::uint32_t number = 0;
    const Tarn::ErrorStatus status = kodb::carryClassNumber(*source, *destination, guts->realClassNumber(), number);
    // If the class record cannot be carried over, the old number stays and the status makes the
    // clone fail. The old number must not be taken for one of the destination's, where it may name
    // another class.
    if (status == Tarn::eOk)
        guts->setRealClassNumber(number);
    return status;
}

constexpr auto kProxyLeftOutOfBind = static_cast<Tarn::ErrorStatus>(304);

Tarn::ErrorStatus refuseWblock(KoDbObjectId id, KoDbIdMapping& idMap, KoDbObject*& clone, bool isPrimary)
{
    clone = nullptr;
    // Refused before anything is mapped, because the object that refers to this proxy cannot be
    // cloned without it.
    if (!isPrimary)
        return Tarn::eNotAllowedForThisProxy;
    if (const Tarn::ErrorStatus mapped = mapToNothing(id, idMap, clone); mapped != Tarn::eOk)
        return mapped;
    const KoDb::DeepCloneType context = idMap.deepCloneContext();
    return context == KoDb::kCloneXrefBind || context == KoDb::kCloneXrefInsert ? kProxyLeftOutOfBind : Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbZombieObject::deepClone(KoDbObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                              bool isPrimary) const
{
    if (refusesClone(mGuts.get(), proxyFlags()))
        return mapToNothing(objectId(), idMap, clone);
    // Taken before the clone, since database() may name the destination afterwards.
    KoDbDatabase* source = database();
    const Tarn::ErrorStatus cloned = KoDbProxyObject::deepClone(owner, clone, idMap, isPrimary);
    // The renumbering is an argument and so runs first; if it fails, its status keeps
    // countInsertedCopy from counting.
    return countInsertedCopy(*this, source, clone, idMap,
                             renumberMovedProxy(*this, mGuts.get(), source, clone, cloned));
}

Tarn::ErrorStatus KoDbZombieObject::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                                bool isPrimary) const
{
    if (wblockRefuses(*this, mGuts.get(), proxyFlags()))
        return refuseWblock(objectId(), idMap, clone, isPrimary);
    return KoDbProxyObject::wblockClone(owner, clone, idMap, isPrimary);
}

// Follows the same steps as the object's deepClone, with the entity base class: refuse, note the
// source, clone, renumber, count.
Tarn::ErrorStatus KoDbZombieEntity::deepClone(KoDbObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                              bool isPrimary) const
{
    if (refusesClone(mGuts.get(), proxyFlags()))
        return mapToNothing(objectId(), idMap, clone);
    KoDbDatabase* source = database();
    const Tarn::ErrorStatus cloned = KoDbProxyEntity::deepClone(owner, clone, idMap, isPrimary);
    return countInsertedCopy(*this, source, clone, idMap,
                             renumberMovedProxy(*this, mGuts.get(), source, clone, cloned));
}

Tarn::ErrorStatus KoDbZombieEntity::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                                bool isPrimary) const
{
    if (wblockRefuses(*this, mGuts.get(), proxyFlags()))
        return refuseWblock(objectId(), idMap, clone, isPrimary);
    return KoDbProxyEntity::wblockClone(owner, clone, idMap, isPrimary);
}

Tarn::ErrorStatus KoDbZombieObject::subClose()
{
    const bool wasNew = isNewObject();
    Tarn::ErrorStatus status = KoDbObject::subClose();
    // An instance is counted only after the base close has succeeded, and a proxy that was already
    // in the database is not counted again.
    if (status == Tarn::eOk && wasNew)
        status = countNewProxy(*this, mGuts.get());
    return status;
}

// The base class goes first and its errors win; only then is permission asked. The value of
// erasing is not looked at, so bringing an erased proxy back needs the same flags as erasing it.
Tarn::ErrorStatus KoDbZombieObject::subErase(bool erasing)
{
    const Tarn::ErrorStatus status = KoDbObject::subErase(erasing);
    if (status != Tarn::eOk || !mGuts || mGuts->realClassNumber() == KoDbZombieGuts::kNoClass)
        return status;
    // The flags come from the drawing's record of the class; without a record the erase is allowed.
    KoDbDatabase* database = this->database()                ? this->database()
                             : kodbHostApplicationServices() ? kodbHostApplicationServices()->workingDatabase()
                                                             : nullptr;
    // The record is asked directly instead of through proxyFlags, because a proxy without a
    // database is judged by the working database here.
    const KoDbClassInfo* info =
        database ? kodb::classMapOf(*database).classInfo(static_cast<std::int32_t>(mGuts->realClassNumber())) : nullptr;
    if (info && !allowsErase(info->proxyFlags))
        return Tarn::eNotAllowedForThisProxy;
    return Tarn::eOk;
}

// The proxy entity

KoDbZombieEntity::KoDbZombieEntity() : mGraphics(std::make_unique<KoGiCommandBuffer>()) {}
KoDbZombieEntity::~KoDbZombieEntity() = default;

KoDbZombieGuts* KoDbZombieEntity::guts() const
{
    return mGuts.get();
}

void KoDbZombieEntity::setGuts(std::unique_ptr<KoDbZombieGuts> guts)
{
    mGuts = std::move(guts);
    if (mGuts)
        mGuts->setOwner(this);
}

// The buffer is made in the constructor, so a proxy without recorded graphics has an empty buffer
// and not a missing one.
KoGiCommandBuffer& KoDbZombieEntity::graphics() const
{
    return *mGraphics;
}

// Identity stands for a proxy that holds no product in memory. It does not look whether the
// extension dictionary has one.
KoGeMatrix3d KoDbZombieEntity::accumulatedTransform() const
{
    return mTransform ? *mTransform : KoGeMatrix3d::kIdentity;
}

// Replaces the product in memory only. The dictionary entry and the transform of the graphics stay
// as they are; transformBy keeps the three in step.
void KoDbZombieEntity::setAccumulatedTransform(const KoGeMatrix3d& transform)
{
    mTransform = std::make_unique<KoGeMatrix3d>(transform);
}

// The default without a class record is all edits of an entity, so such a proxy can be edited
// freely.
std::uint32_t KoDbZombieEntity::proxyFlags() const
{
    return proxyFlagsOf(*this, mGuts.get(), KoDbProxyFlags::kAllEntityEdits);
}

const char16_t* KoDbZombieEntity::realClassName() const
{
    return nameOr(realClassInfo(*this, mGuts.get()), &KoDbClassInfo::className);
}

const char16_t* KoDbZombieEntity::realZtxName() const
{
    return nameOr(realClassInfo(*this, mGuts.get()), &KoDbClassInfo::ztxName);
}

const char16_t* KoDbZombieEntity::realAppName() const
{
    return nameOr(realClassInfo(*this, mGuts.get()), &KoDbClassInfo::appName);
}

Tarn::ErrorStatus KoDbZombieEntity::realReferences(std::vector<KoDbObjectId>& ids,
                                                   std::vector<std::int16_t>& codes) const
{
    return referencesOf(mGuts.get(), ids, codes);
}

KoDbProxyEntity::GraphicsKind KoDbZombieEntity::graphicsKind() const
{
    // An empty buffer is tested first, so it counts as no graphics even if it is marked as a
    // bounding box.
    if (mGraphics->recordCount() == 0)
        return kNoGraphics;
    return mGraphics->isBoundingBoxSave() ? kBoundingBox : kFullGraphics;
}

Tarn::ErrorStatus KoDbZombieEntity::copyFrom(const KoRxObject* other)
{
    if (!other)
        return Tarn::eInvalidInput;
    if (other->isA() != isA())
        return Tarn::eIllegalEntityType;
    if (mGuts && mGuts->realClassNumber() != KoDbZombieGuts::kNoClass &&
        !(proxyFlags() & KoDbProxyFlags::kCloningAllowed))
        return Tarn::eNotAllowedForThisProxy;
    return KoDbEntity::copyFrom(other);
}

Tarn::ErrorStatus KoDbZombieEntity::subClose()
{
    const bool wasNew = isNewObject();
    Tarn::ErrorStatus status = KoDbEntity::subClose();
    if (status == Tarn::eOk && wasNew)
        status = countNewProxy(*this, mGuts.get());
    return status;
}

Tarn::ErrorStatus KoDbZombieEntity::subErase(bool erasing)
{
    const Tarn::ErrorStatus status = KoDbEntity::subErase(erasing);
    if (status != Tarn::eOk || !mGuts || mGuts->realClassNumber() == KoDbZombieGuts::kNoClass)
        return status;
    // Unlike the object's version, this one goes through proxyFlags: without a record the default
    // for entities decides, and the working database is not asked.
    return allowsErase(proxyFlags()) ? Tarn::eOk : Tarn::eNotAllowedForThisProxy;
}

// Expands to an if and a return, so it must stand as the whole body of a setter. The call is
// evaluated only when the flag is set, and it must name the base class, or the setter would call
// itself.
#define KODB_GUARDED_SETTER(FLAG, CALL)       \
    if (!(proxyFlags() & (FLAG)))             \
        return Tarn::eNotAllowedForThisProxy; \
    return CALL

Tarn::ErrorStatus KoDbZombieEntity::setColor(const KoCmColor& color, bool doSubents)
{
    KODB_GUARDED_SETTER(KoDbProxyFlags::kColorChangeAllowed, KoDbEntity::setColor(color, doSubents));
}

Tarn::ErrorStatus KoDbZombieEntity::setColorIndex(std::uint16_t colorIndex, bool doSubents)
{
    KODB_GUARDED_SETTER(KoDbProxyFlags::kColorChangeAllowed, KoDbEntity::setColorIndex(colorIndex, doSubents));
}

Tarn::ErrorStatus KoDbZombieEntity::setLayer(KoDbObjectId layerId, bool doSubents, bool allowHiddenLayer)
{
    KODB_GUARDED_SETTER(KoDbProxyFlags::kLayerChangeAllowed,
                        KoDbEntity::setLayer(layerId, doSubents, allowHiddenLayer));
}

Tarn::ErrorStatus KoDbZombieEntity::setLinetype(KoDbObjectId linetypeId, bool doSubents)
{
    KODB_GUARDED_SETTER(KoDbProxyFlags::kLinetypeChangeAllowed, KoDbEntity::setLinetype(linetypeId, doSubents));
}

Tarn::ErrorStatus KoDbZombieEntity::setLinetypeScale(double scale, bool doSubents)
{
    KODB_GUARDED_SETTER(KoDbProxyFlags::kLinetypeScaleChangeAllowed, KoDbEntity::setLinetypeScale(scale, doSubents));
}

Tarn::ErrorStatus KoDbZombieEntity::setMaterial(KoDbObjectId materialId, bool doSubents)
{
    KODB_GUARDED_SETTER(KoDbProxyFlags::kMaterialChangeAllowed, KoDbEntity::setMaterial(materialId, doSubents));
}

Tarn::ErrorStatus KoDbZombieEntity::setPlotStyleName(KoDb::PlotStyleNameType type, KoDbObjectId id, bool doSubents)
{
    KODB_GUARDED_SETTER(KoDbProxyFlags::kPlotStyleNameChangeAllowed, KoDbEntity::setPlotStyleName(type, id, doSubents));
}

Tarn::ErrorStatus KoDbZombieEntity::setLineWeight(KoDb::LineWeight weight, bool doSubents)
{
    KODB_GUARDED_SETTER(KoDbProxyFlags::kLineWeightChangeAllowed, KoDbEntity::setLineWeight(weight, doSubents));
}

Tarn::ErrorStatus KoDbZombieEntity::setVisibility(KoDb::Visibility visibility, bool doSubents)
{
    KODB_GUARDED_SETTER(KoDbProxyFlags::kVisibilityChangeAllowed, KoDbEntity::setVisibility(visibility, doSubents));
}

#undef KODB_GUARDED_SETTER

namespace {

// Whether the host's current command is a copy or a move, by the first four characters of its name.
bool runsCopyOrMove(const KoDbDatabase* database)
{
    const KoDbGlobals* globals = getGlobalsOf(database);
    const char16_t* name = nullptr;
    if (!globals || globals->getCurrentCommandName(name) != Tarn::eOk || !name)
        return false;
    const std::u16string_view command(name);
    // Matches the start of the name in capitals only: COPYCLIP counts as a copy, while a name with
    // a prefix in front or in lower case does not.
    return command.substr(0, 4) == u"COPY" || command.substr(0, 4) == u"MOVE";
}

// Tells a class that forbids cloning from one the drawing has no record of; only the first holds
// back a drag in subWorldDraw.
bool hasClassRecord(const KoDbZombieEntity& proxy)
{
    const KoDbZombieGuts* guts = proxy.guts();
    KoDbDatabase* database = proxy.database();
    return guts && database && guts->realClassNumber() != KoDbZombieGuts::kNoClass &&
           kodb::classMapOf(*database).classInfo(static_cast<std::int32_t>(guts->realClassNumber())) != nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbZombieEntity::getGeomExtents(KoDbExtents& extents) const
{
    extents = KoDbExtents();
    const Tarn::ErrorStatus status = mGraphics->getGeomExtents(this, extents);
    // Clears whatever the buffer had gathered before it failed, so the caller sees empty extents
    // and not partial ones.
    if (status != Tarn::eOk)
        extents = KoDbExtents();
    return status;
}

// Answers true on every path, also for a null draw, a refused drag or hidden graphics. Errors from
// drawing are dropped.
bool KoDbZombieEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    if (!draw)
        return true;
    // A dragged proxy moves only when its class allows transforms, and is copied or moved by the host's commands
    // only when its class allows cloning as well.
    if (draw->isDragging()) {
        const std::uint32_t flags = proxyFlags();
        if (!(flags & KoDbProxyFlags::kTransformAllowed))
            return true;
        // The two cheaper tests come before the host's command name is fetched. A refused drag
        // draws nothing at all.
        if (!(flags & KoDbProxyFlags::kCloningAllowed) && hasClassRecord(*this) && runsCopyOrMove(database()))
            return true;
    }
    const std::int16_t show = showProxyGraphics();
    if (show == 1) {
        // While the graphics of a proxy are being saved the marker is left out, so that only the
        // buffer's own records are drawn.
        if (draw->regenType() != kKoGiSaveWorldDrawForProxy)
            draw->subEntityTraits().setSelectionMarker(0);
        (void)mGraphics->drawIt(draw, database());
    } else if (show == 2) {
        KoDbExtents box;
        // Without extents there is no box to draw, so the graphics are shown in full instead.
        if (getGeomExtents(box) != Tarn::eOk) {
            (void)mGraphics->drawIt(draw, database());
            return true;
        }
        const KoGePoint3d lo = box.minPoint();
        const KoGePoint3d hi = box.maxPoint();
        // The first corner is repeated to close the outline. It lies flat at the lowest z, so the
        // height of the box is not shown.
        const KoGePoint3d outline[5] = {lo, KoGePoint3d(hi.x, lo.y, lo.z), KoGePoint3d(hi.x, hi.y, lo.z),
                                        KoGePoint3d(lo.x, hi.y, lo.z), lo};
        (void)draw->geometry().polyline(5, outline);
        // Keeps only the first part of the application name: "Doors|Door objects|2" with its
        // leading quote gives Doors, and a class named KoDoor is then labelled KoDoor (Doors).
        std::u16string app = realAppName() ? realAppName() : u"";
        if (!app.empty() && app.front() == u'"')
            app.erase(0, 1);
        if (const auto bar = app.find(u'|'); bar != std::u16string::npos)
            app.erase(bar);
        const std::u16string label = std::u16string(realClassName() ? realClassName() : u"") + u" (" + app + u")";
        // The text is a tenth of the box's height: a box from y 10 to y 60 gets text 5 high. A box
        // without height would give text of size 0, so 1.0 is used.
        const double height = (hi.y - lo.y) > 0 ? (hi.y - lo.y) / 10 : 1.0;
        (void)draw->geometry().text(lo, KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, height, 1.0, 0.0, label.c_str());
    }
    return true;
}

// Works in two stages. In a database it first checks permission, writes undo and extends the
// stored product; then, in a database or not, it moves the graphics and the xdata. The product is
// stored first, so an error there leaves the graphics where they were.
Tarn::ErrorStatus KoDbZombieEntity::transformBy(const KoGeMatrix3d& transform)
{
    // An identity succeeds before any check, even for a class that forbids transforms, and leaves
    // no dictionary entry behind.
    if (transform == KoGeMatrix3d::kIdentity)
        return Tarn::eOk;
    // Only moves, rotations, mirrors and uniform scales pass; a scale that differs by axis is
    // refused.
    if (!transform.isUniScaledOrtho())
        return Tarn::eInvalidInput;
    // A proxy outside a database has no extension dictionary entry to keep, so neither permission
    // nor the product matters and just the graphics and xdata move.
    if (database()) {
        if (!(proxyFlags() & KoDbProxyFlags::kTransformAllowed))
            return Tarn::eNotAllowedForThisProxy;
        // The product of the transforms goes with the entity, for its real class to apply.
        const bool hadDictionary = !extensionDictionary().isNull();
        // A spare entry is offered in case the dictionary has none yet. If one is found instead,
        // the spare is deleted when the block ends.
        auto made = std::make_unique<KoDbProxyEntityData>();
        KoDbObject* entry = nullptr;
        if (const Tarn::ErrorStatus status =
                kodb::openExtensionEntry(*this, KoDbProxyEntityData::kKey, KoDb::kForWrite, entry, made.get());
            status != Tarn::eOk)
            return status;
        // The dictionary took the offered entry and owns it now, so the unique_ptr must let go of
        // it or it would be deleted twice.
        if (entry == made.get())
            (void)made.release();
        auto* data = KoDbProxyEntityData::cast(entry);
        if (!data) {
            (void)entry->close();
            return Tarn::eWrongObjectType;
        }
        // The first transform makes the entity's record of them; later ones are undone step by step.
        KoDbZsfUndoFiler* undo = nullptr;
        if (hadDictionary && !isUndoRecordingDisabled())
            undo = kodb::undo::recordItem(*imp(), false, KoDbImpObject::kUndoModify);
        assertWriteEnabled(0, undo ? 1 : 0);
        if (undo) {
            // The origin and three axes describe the matrix completely. applyPartialUndo reads
            // them back in exactly this order after the class and the kind, so the two must be
            // changed together.
            KoGePoint3d origin;
            KoGeVector3d x, y, z;
            transform.getCoordSystem(origin, x, y, z);
            (void)undo->writeAddress(desc());
            (void)undo->writeInt16(1);
            (void)undo->writePoint3d(origin);
            (void)undo->writeVector3d(x);
            (void)undo->writeVector3d(y);
            (void)undo->writeVector3d(z);
        }
        imp()->setFlag(KoDbImpObject::kGraphicsModified, true);
        // The first transform since the proxy came into memory starts from the stored product, so
        // that moves made earlier are not lost.
        if (!mTransform)
            mTransform = std::make_unique<KoGeMatrix3d>(data->transform());
        // The new transform goes in front, so it acts after the earlier ones. A shift by (5, 0, 0)
        // followed by a quarter turn about z takes the origin to (0, 5, 0); multiplied the other
        // way round it would end at (5, 0, 0).
        mTransform->preMultBy(transform);
        data->setTransform(*mTransform);
        (void)data->close();
    }
    // The recorded graphics are not rewritten; the buffer keeps a matrix for replaying them,
    // extended in the same order as the product.
    KoGeMatrix3d replay = mGraphics->transform();
    mGraphics->setTransform(replay.preMultBy(transform));
    return xDataTransformBy(transform);
}

Tarn::ErrorStatus KoDbZombieEntity::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    // Each class undoes its own records. One that transformBy did not write under this class goes
    // to the base.
    if (recordClass != desc())
        return KoDbEntity::applyPartialUndo(filer, recordClass);
    std::int16_t kind = 0;
    if (const Tarn::ErrorStatus status = filer->readInt16(&kind); status != Tarn::eOk)
        return status;
    // Only kind 1, a transform, is known here; another kind is passed over without reading on.
    if (kind != 1)
        return Tarn::eOk;
    KoGePoint3d origin;
    KoGeVector3d x, y, z;
    (void)filer->readPoint3d(&origin);
    (void)filer->readVector3d(&x);
    (void)filer->readVector3d(&y);
    (void)filer->readVector3d(&z);
    KoGeMatrix3d moved;
    moved.setCoordSystem(origin, x, y, z);
    // Undoing through transformBy takes the stored product, the graphics and the xdata back
    // together: a shift by (5, 0, 0) is followed by one of (-5, 0, 0).
    const Tarn::ErrorStatus status = transformBy(moved.inverse());
    // An undo that cannot be carried out would leave the entity out of step with the rest of the
    // undone drawing, so this goes to the host's fatal error.
    if (status != Tarn::eOk)
        kodb::hostFatalError({u"" __FILE__, u": the undo of a proxy's transform failed with status ",
                              kodb::decimalText(static_cast<std::int32_t>(status))});
    return status;
}

Tarn::ErrorStatus KoDbZombieEntity::explode(KoArray<KoDbEntity*>& pieces) const
{
    if (mGraphics->isBoundingBoxSave()) {
        kodb::printMessage(kodb::msg::proxyBoundingBoxOnly);
        return Tarn::eCannotExplodeEntity;
    }
    return mGraphics->explode(this, pieces);
}

void KoDbZombieEntity::list() const
{
    KoDbEntity::list();
    kodb::proxies::listClass(*this, mGuts.get());
}

// Shared by both proxies

namespace kodb {

// Serves two kinds of entity. A proxy takes the stored product into memory and keeps the entry,
// since more transforms may follow. A real entity applies the product and loses the entry, so that
// a second call finds nothing to apply.
void applyProxyEntityData(KoDbObject& object)
{
    // Most objects have no extension dictionary, and are passed over before their class is asked about.
    if (object.extensionDictionary().isNull())
        return;
    auto* entity = KoDbEntity::cast(&object);
    if (!entity)
        return;
    KoDbObject* entry = nullptr;
    if (openExtensionEntry(object, KoDbProxyEntityData::kKey, KoDb::kForRead, entry, nullptr) != Tarn::eOk)
        return;
    const auto* data = KoDbProxyEntityData::cast(entry);
    // The matrix is copied out before the entry is closed. After that, data serves only to tell
    // whether the entry was of the right class.
    const KoGeMatrix3d moved = data ? data->transform() : KoGeMatrix3d::kIdentity;
    (void)entry->close();
    if (!data)
        return;
    if (auto* proxy = KoDbZombieEntity::cast(entity)) {
        proxy->setAccumulatedTransform(moved);
        return;
    }
    KoDbImpObject& imp = *object.imp();
    // The entity may be open for read only. Its write bit is switched on for the change and then
    // off again, so the caller finds the open state as it was.
    const bool wasWritable = imp.isWriteEnabled();
    if (!wasWritable)
        imp.setOpenStateBits(KoDbImpObject::kOpenForWrite, true);
    // An identity needs no work on the geometry, but its entry is removed all the same.
    if (moved != KoGeMatrix3d::kIdentity)
        (void)entity->transformBy(moved);
    object.removeProxyDataEntry();
    if (!wasWritable)
        imp.setOpenStateBits(KoDbImpObject::kOpenForWrite, false);
}

} // namespace kodb

namespace kodb::proxies {

// Finds the drawing's record of the class, which exists although the class itself is undefined.
// The record belongs to the class map. Null covers a proxy outside a database, one without guts
// and an unknown number.
const KoDbClassInfo* realClassInfo(const KoDbObject& proxy, const KoDbZombieGuts* guts)
{
    KoDbDatabase* database = proxy.database();
    if (!database || !guts)
        return nullptr;
    return classMapOf(*database).classInfo(static_cast<std::int32_t>(guts->realClassNumber()));
}

// The drawing's record decides. The fallback differs by kind, so each proxy class passes its own.
std::uint32_t proxyFlagsOf(const KoDbObject& proxy, const KoDbZombieGuts* guts, std::uint32_t fallback)
{
    const KoDbClassInfo* info = realClassInfo(proxy, guts);
    return info ? info->proxyFlags : fallback;
}

void listClass(const KoDbObject& proxy, const KoDbZombieGuts* guts)
{
    const KoDbClassInfo* info = realClassInfo(proxy, guts);
    if (!info)
        return;
    (void)aprintf(messageText(msg::proxyListZtxName), info->ztxName);
    (void)aprintf(messageText(msg::proxyListClassName), info->className);
    // Works on a copy, since the record's text must stay whole. The quotes at both ends go before
    // the split, or they would show in the first and last parts.
    std::u16string app = info->appName;
    if (!app.empty() && app.front() == u'"')
        app.erase(0, 1);
    if (!app.empty() && app.back() == u'"')
        app.pop_back();
    std::size_t start = 0;
    bool first = true;
    // Prints one line for each part between bars: Doors|Door objects|2 gives Doors behind its
    // label and the other two indented by 19 blanks. An empty name still prints its label once.
    for (;;) {
        const std::size_t bar = app.find(u'|', start);
        const std::u16string part = app.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start);
        if (first)
            (void)aprintf(messageText(msg::proxyListAppName), part.c_str());
        else
            (void)aprintf(u"%19s%s\n", u"", part.c_str());
        first = false;
        if (bar == std::u16string::npos)
            break;
        // Steps past the bar. A name that ends in a bar gives one last empty part, as substr
        // accepts a start equal to the length.
        start = bar + 1;
    }
}

} // namespace kodb::proxies

// Hands out three copies that the caller must release with free. On every failure all three are
// null, so there is nothing to release.
Tarn::ErrorStatus kodbGetProxyInfo(const KoDbObject* object, char16_t*& ztxName, char16_t*& className,
                                   char16_t*& appName)
{
    ztxName = className = appName = nullptr;
    if (!object || !kodb::isZombie(*object))
        return Tarn::eWrongObjectType;
    KoDbDatabase* database = object->database();
    const std::int32_t number = kodb::proxyRecordClassNumber(*object, KoDb::kZsfCurrent);
    const KoDbClassInfo* info = database ? kodb::classMapOf(*database).classInfo(number) : nullptr;
    // Stands for a proxy without a database as well as for a class number the drawing has no
    // record of.
    if (!info)
        return Tarn::eInvalidIndex;
    auto copy = [](const char16_t* text) {
        // One unit more than the text, for the terminator: Doors takes 6 units, or 12 bytes.
        const std::size_t units = std::char_traits<char16_t>::length(text) + 1;
        auto* made = static_cast<char16_t*>(std::malloc(units * sizeof(char16_t)));
        if (made)
            std::memcpy(made, text, units * sizeof(char16_t));
        return made;
    };
    ztxName = copy(info->ztxName);
    className = copy(info->className);
    appName = copy(info->appName);
    // The caller gets all three names or none. The copies that succeeded are freed together with
    // the null ones, for which free does nothing.
    if (!ztxName || !className || !appName) {
        std::free(ztxName);
        std::free(className);
        std::free(appName);
        ztxName = className = appName = nullptr;
        return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

void displaySkippedProxyMsg()
{
    kodb::printMessage(kodb::msg::proxySkipped);
}
