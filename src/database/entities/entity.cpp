#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/color_object.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/entities/entity_defaults.h"
#include "database/entities/entity_drawing_hooks.h"
#include "database/entities/entity_imp.h"
#include "database/entities/entity_references.h"
#include "database/entities/facts/plot_style_facts.h"
#include "database/entities/facts/symbol_table_facts.h"
#include "database/entities/layer_facts.h"
#include "database/header/value_writes.h"
#include "database/objects/object_memory.h"
#include "database/objects/reactor_list.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_filer.h"
#include "foundation/basics/held_exception.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbEntity, KoDbObject)

// ---------------------------------------------------------------------------------------------------------------
// The implementation: construction and raw state

KoDbImpEntity::KoDbImpEntity(KoDbEntity* publicEntity, std::uint16_t constructionFlags)
    : KoDbImpObject(publicEntity, static_cast<std::uint16_t>(constructionFlags | kIsEntity)),
      mSecondWord(kLineWeightIndexByLayer | kCastsShadows | kReceivesShadows),
      mEntityWord(kColorIndexNotSet | (kModeExplicit << kLinetypeModeShift) | (kModeExplicit << kMaterialModeShift) |
                  (1u << kThirdModeShift) | (kModeExplicit << kPlotStyleModeShift)),
      mColor(KoCmEntityColor(KoCmEntityColor::kNone).color())
{
    // The three explicit references start as null ids in their slots, which setDatabaseDefaults fills; null ids
    // take no storage.
    mSlots.setRaw(kSlotLinetype, 0);
    mSlots.setRaw(kSlotMaterial, 0);
    mSlots.setRaw(kSlotPlotStyle, 0);
    setFlag(kGraphicsModified, true);
}

KoDbImpEntity::~KoDbImpEntity() = default;

KoDbEntity* KoDbImpEntity::publicEntity() const
{
    return static_cast<KoDbEntity*>(publicObject());
}

KoDbObjectId KoDbImpEntity::slotId(int slot) const
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(mSlots.raw(slot))));
}

void KoDbImpEntity::storeColorIndex(std::uint16_t index)
{
    mEntityWord = (mEntityWord & ~kColorIndexMask) | (index & kColorIndexMask);
    mSecondWord &= ~(kFullColor | kColorObject);
    KoCmEntityColor packed;
    (void)packed.setColorIndex(static_cast<std::int16_t>(index));
    mColor = packed.color();
}

void KoDbImpEntity::storePackedColor(const KoCmEntityColor& color)
{
    if (color.isByLayer() || color.isByBlock() || color.colorMethod() == KoCmEntityColor::kByTCI) {
        storeColorIndex(static_cast<std::uint16_t>(color.colorIndex()));
        return;
    }
    mSecondWord = static_cast<std::uint16_t>((mSecondWord | kFullColor) & ~kColorObject);
    mColor = color.color();
    const auto index = static_cast<std::uint16_t>(color.colorIndex());
    mEntityWord = (mEntityWord & ~kColorIndexMask) | (index & kColorIndexMask);
}

KoDbObjectId KoDbImpEntity::colorObjectId() const
{
    if (!hasColorObject())
        return KoDbObjectId::kNull;
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(mColor)));
}

KoCmEntityColor KoDbImpEntity::packedColor() const
{
    KoCmEntityColor color;
    if ((mSecondWord & kFullColor) && !hasColorObject()) {
        (void)color.setColor(static_cast<std::uint32_t>(mColor));
        return color;
    }
    KoCmColor named;
    if (hasColorObject() && colorOfObject(named))
        return named.entityColor();
    const std::uint16_t index = colorIndex();
    if (index == kColorIndexNotSet)
        return KoCmEntityColor(KoCmEntityColor::kNone);
    if (index > kColorIndexNotSet)
        return KoCmEntityColor(0, 0, 0);
    (void)color.setColorIndex(static_cast<std::int16_t>(index));
    return color;
}

// The standard records are looked up one at a time, in the order of their modes: most entities take the first.
void KoDbImpEntity::storeLinetype(KoDbObjectId linetypeId, const KoDbDatabase* owner)
{
    if (!linetypeId.isNull()) {
        for (std::uint32_t mode = kModeByLayer; mode <= kModeStandard; ++mode) {
            if (linetypeId == kodb::standardLinetype(owner, static_cast<int>(mode))) {
                storeMode(kLinetypeModeShift, static_cast<Mode>(mode), kSlotLinetype);
                return;
            }
        }
    }
    storeMode(kLinetypeModeShift, kModeExplicit, kSlotLinetype);
    mSlots.setRaw(kSlotLinetype, linetypeId.asValue());
}

void KoDbImpEntity::storeMaterial(KoDbObjectId materialId, const KoDbDatabase* owner)
{
    if (!materialId.isNull()) {
        for (std::uint32_t mode = kModeByLayer; mode <= kModeStandard; ++mode) {
            if (materialId == kodb::standardMaterial(owner, static_cast<int>(mode))) {
                storeMode(kMaterialModeShift, static_cast<Mode>(mode), kSlotMaterial);
                return;
            }
        }
    }
    storeMode(kMaterialModeShift, kModeExplicit, kSlotMaterial);
    mSlots.setRaw(kSlotMaterial, materialId.asValue());
}

// Outside a drawing every linetype and material is kept as the record it was given, since the drawing's standard
// records are known only in it; the entity that joins takes the mode of a standard record, of whichever drawing.
void KoDbImpEntity::attachToStub(KoDbStub* stub, bool newObject)
{
    KoDbImpObject::attachToStub(stub, newObject);
    if (linetypeMode() == kModeExplicit)
        if (const KoDbObjectId linetype = linetypeSlotId(); !linetype.isNull())
            storeLinetype(linetype, linetype.database());
    if (materialMode() == kModeExplicit)
        if (const KoDbObjectId material = materialSlotId(); !material.isNull())
            storeMaterial(material, material.database());
}

KoDbObjectId KoDbImpEntity::linetypeId() const
{
    const Mode mode = linetypeMode();
    if (mode == kModeExplicit)
        return linetypeSlotId();
    return kodb::standardLinetype(database(), mode);
}

KoDbObjectId KoDbImpEntity::materialId() const
{
    const Mode mode = materialMode();
    if (mode != kModeExplicit)
        return kodb::standardMaterial(database(), mode);
    const KoDbObjectId own = materialSlotId();
    if (!own.isNull())
        return own;
    const KoDbObjectId byLayer = kodb::standardMaterial(database(), kModeByLayer);
    if (!byLayer.isNull())
        const_cast<KoDbImpEntity*>(this)->storeMode(kMaterialModeShift, kModeByLayer, kSlotMaterial);
    return byLayer;
}

KoDbObjectId KoDbImpEntity::plotStyleMarkerOrId() const
{
    const Mode mode = plotStyleMode();
    if (mode == kModeExplicit)
        return plotStyleSlotId();
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(mode)));
}

KoDb::LineWeight KoDbImpEntity::lineWeight() const
{
    return static_cast<KoDb::LineWeight>(kodb::lineWeightOfIndex(lineWeightIndex()));
}

std::uint8_t KoDbImpEntity::shadowFlags() const
{
    std::uint8_t flags = 0;
    if (!(mSecondWord & kReceivesShadows))
        flags |= 1;
    if (!(mSecondWord & kCastsShadows))
        flags |= 2;
    return flags;
}

void KoDbImpEntity::normal(double& x, double& y, double& z) const
{
    switch (normalState()) {
    case kNormalStored:
        x = mSlots.real(kSlotNormalX, 0.0);
        y = mSlots.real(kSlotNormalY, 0.0);
        z = mSlots.real(kSlotNormalZ, 1.0);
        return;
    case kNormalZero: x = y = z = 0.0; return;
    default: x = y = 0.0; z = 1.0;
    }
}

void KoDbImpEntity::storeNormalState(NormalState state)
{
    mEntityWord = (mEntityWord & ~(3u << kNormalStateShift)) | (static_cast<std::uint32_t>(state) << kNormalStateShift);
    if (state != kNormalStored) {
        mSlots.clear(kSlotNormalX);
        mSlots.clear(kSlotNormalY);
        mSlots.clear(kSlotNormalZ);
    }
}

void KoDbImpEntity::storeNormal(double x, double y, double z)
{
    if (x == 0.0 && y == 0.0 && z == 1.0) {
        storeNormalState(kNormalPlusZ);
        return;
    }
    if (x == 0.0 && y == 0.0 && z == 0.0) {
        storeNormalState(kNormalZero);
        return;
    }
    storeNormalState(kNormalStored);
    mSlots.setReal(kSlotNormalX, x);
    mSlots.setReal(kSlotNormalY, y);
    mSlots.setReal(kSlotNormalZ, z);
}

// ---------------------------------------------------------------------------------------------------------------
// The open protocol and undo

Tarn::ErrorStatus KoDbImpEntity::openHook(KoDb::OpenMode mode)
{
    if (hasFlag(kLockedLayerOpen) || mode != KoDb::kForWrite || mLayer.isNull())
        return Tarn::eOk;
    return kodb::isLayerLocked(mLayer) ? Tarn::eOnLockedLayer : Tarn::eOk;
}

void KoDbImpEntity::recordModification(int autoUndo, UndoCode code)
{
    KoDbImpObject::recordModification(autoUndo, code);
    setFlag(kGraphicsModified, true);
}

Tarn::ErrorStatus KoDbImpEntity::applySubEntityListUndo(KoDbZsfFiler*)
{
    return Tarn::eInvalidInput;
}

KoDbZsfFiler* KoDbImpEntity::beginPropertyChange(UndoStep step)
{
    // A change during playback is recorded only when the redo file is written, which recordItem decides.
    assertWriteEnabled(0, 0);
    setFlag(kGraphicsModified, true);
    KoDbZsfUndoFiler* filer = kodb::undo::recordItem(*this, false, kUndoModify);
    if (!filer)
        return nullptr;
    (void)filer->writeAddress(KoDbEntity::desc());
    (void)filer->writeInt16(step);
    return filer;
}

// ---------------------------------------------------------------------------------------------------------------
// The public entity

KoDbEntity::KoDbEntity() : KoDbObject(new KoDbImpEntity(this)) {}

KoDbEntity::KoDbEntity(KoDbImpEntity* imp) : KoDbObject(imp) {}

KoDbEntity::~KoDbEntity() = default;

void* KoDbEntity::operator new(std::size_t size)
{
    return kodb::allocateObjectBlock(size);
}

void KoDbEntity::operator delete(void* memory, std::size_t size) noexcept
{
    kodb::freeObjectBlock(memory, size);
}

void* KoDbEntity::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return kodb::tryAllocateObjectBlock(size);
}

void KoDbEntity::operator delete(void* memory, const std::nothrow_t&) noexcept
{
    kodb::freeObjectBlockOfUnknownSize(memory);
}

void* KoDbEntity::operator new(std::size_t size, std::align_val_t alignment)
{
    return ::operator new(size, alignment);
}

void KoDbEntity::operator delete(void* memory, std::size_t, std::align_val_t alignment) noexcept
{
    ::operator delete(memory, alignment);
}

void KoDbEntity::operator delete(void* memory, std::align_val_t alignment) noexcept
{
    ::operator delete(memory, alignment);
}

void* KoDbEntity::operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return ::operator new(size, alignment, std::nothrow);
}

void KoDbEntity::operator delete(void* memory, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    ::operator delete(memory, alignment, std::nothrow);
}

KoDbImpEntity* KoDbEntity::entityImp() const
{
    return static_cast<KoDbImpEntity*>(imp());
}

KoDbObjectId KoDbImpEntity::ownerBlockId() const
{
    return ownerId();
}

KoDbObjectId KoDbEntity::blockId() const
{
    return entityImp()->ownerBlockId();
}

KoGiDrawable* KoDbEntity::drawable()
{
    return this;
}

void KoDbEntity::setGsNode(KoGsNode* node)
{
    entityImp()->setGraphicsNode(node);
}

KoGsNode* KoDbEntity::gsNode() const
{
    return entityImp()->graphicsNode();
}

Tarn::ErrorStatus KoDbEntity::getClassID(kodb::platform::Guid* classId) const
{
    static constexpr kodb::platform::Guid kEntityClassId{
        0x8F3A5C21, 0x2D64, 0x4B9E, {0xA7, 0x13, 0x6C, 0x58, 0xE0, 0x94, 0x2B, 0x7F}};
    if (classId)
        *classId = kEntityClassId;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEntity::subOpen(KoDb::OpenMode mode)
{
    return KoDbObject::subOpen(mode);
}

namespace {

// Tells the entity reactors among the transient ones and, when asked, the persistent reactors (opened for notify)
// over a copy of the list, so that a reactor may change the list while it hears. A short list is copied beside the
// call, without a heap block.
template <class Transient, class Persistent>
void tellReactors(KoDbEntity& entity, Transient transient, Persistent persistent)
{
    KoDbImpObject* imp = entity.imp();
    const KoDbReactorList* list = imp->reactorList();
    if (!list || list->length() == 0)
        return;
    constexpr int kCopiedBeside = 8;
    std::array<void*, kCopiedBeside> beside{};
    std::vector<void*> longer;
    const std::span<void* const> listed(list->entries().begin(), list->entries().end());
    std::span<void*> entries;
    if (listed.size() <= beside.size()) {
        entries = std::span<void*>(beside).first(listed.size());
        std::copy(listed.begin(), listed.end(), entries.begin());
    } else {
        longer.assign(listed.begin(), listed.end());
        entries = longer;
    }
    const bool wasNotifying = imp->isNotifying();
    imp->setOpenStateBits(KoDbImpObject::kNotifyingReactors, true);
    // A reactor's exception waits until every reactor was told and the entity's state is back.
    kodb::HeldException held;
    for (void* entry : entries) {
        if (!KoDbReactorList::isPersistent(entry)) {
            if (auto* reactor = dynamic_cast<KoDbEntityReactor*>(static_cast<KoDbObjectReactor*>(entry)))
                held.run([&] { transient(*reactor); });
            continue;
        }
        if constexpr (!std::is_same_v<Persistent, std::nullptr_t>) {
            KoDbObject* reactor = nullptr;
            if (kodbOpenKoDbObject(reactor, KoDbReactorList::persistentId(entry), KoDb::kForNotify, true) != Tarn::eOk)
                continue;
            held.run([&] { persistent(*reactor); });
            held.run([&] { (void)reactor->close(); });
        }
    }
    if (!wasNotifying)
        imp->setOpenStateBits(KoDbImpObject::kNotifyingReactors, false);
    held.passOn();
}

} // namespace

void KoDbEntity::recordGraphicsModified(bool setModified)
{
    KoDbImpEntity* e = entityImp();
    if (setModified) {
        e->setFlag(KoDbImpObject::kGraphicsModified, true);
        return;
    }
    kodb::HeldException held;
    if (e->hasFlag(KoDbImpObject::kGraphicsModified))
        held.run([&] {
            tellReactors(
                *this, [this](KoDbEntityReactor& reactor) { reactor.modifiedGraphics(this); },
                [this](KoDbObject& reactor) { reactor.modifiedGraphics(this); });
        });
    e->setFlag(KoDbImpObject::kGraphicsModified, false);
    held.passOn();
}

Tarn::ErrorStatus KoDbImpEntity::closeHook()
{
    // A host's exception from the object's part goes on once the entity's part is done too.
    kodb::HeldException held;
    Tarn::ErrorStatus status = Tarn::eOk;
    held.run([&] { status = KoDbImpObject::closeHook(); });
    if (status == Tarn::eOk && isWriteEnabled() && isReallyClosing())
        held.run([&] { (void)processClose(); });
    held.passOn();
    return status;
}

Tarn::ErrorStatus KoDbImpEntity::processClose()
{
    if (!hasFlag(kGraphicsModified))
        return Tarn::eOk;
    // The object's close has told the graphics model of a new or changed entity; a change of the graphics alone
    // is told here.
    if (!hasFlag(kNewObject) && !hasFlag(kModified) && !hasFlag(kEraseToggled) && isWriteEnabled() &&
        (!isTransactionResident() || isUndoing()))
        tellGraphicsModel(false);
    KoDbEntity* entity = publicEntity();
    kodb::HeldException held;
    if (isUndoing() || (hasOpenState(kOpenForWrite) && !isTransactionResident())) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        KoDbHostGraphicsServices* graphics = host ? host->hostGraphicsServices() : nullptr;
        if (graphics && entity->database() && host->workingDatabase() == entity->database())
            held.run([&] { graphics->redrawEntity(entity); });
    }
    held.run([&] { entity->recordGraphicsModified(false); });
    held.passOn();
    return Tarn::eOk;
}

void KoDbEntity::sendCloneToBeDeletedNotification(const KoDbEntity* clone)
{
    tellReactors(
        *this, [this, clone](KoDbEntityReactor& reactor) { reactor.dragCloneToBeDeleted(this, clone); }, nullptr);
}

namespace {

/// Whether a reference to another object of the entity's database may be stored: a live id of that database.
/// While the entity is undone an erased or null id is stored as it is.
Tarn::ErrorStatus validateReference(const KoDbImpEntity& entity, KoDbObjectId id)
{
    if (id.isNull())
        return entity.isUndoing() ? Tarn::eOk : Tarn::eNullObjectId;
    if (id.isMarker() || !id.isValid())
        return Tarn::eInvalidInput;
    if (entity.database() && id.database() != entity.database())
        return Tarn::eWrongDatabase;
    if (id.isErased())
        return entity.isUndoing() ? Tarn::eOk : Tarn::eWasErased;
    return Tarn::eOk;
}

void writeId(KoDbZsfFiler* filer, KoDbObjectId id)
{
    if (filer)
        (void)filer->writeHardPointerId(KoDbHardPointerId(id));
}

} // namespace

namespace {

/// The colour before a change: a colour object by its id, any other colour by its packed value.
void recordColorStep(KoDbImpEntity& e)
{
    if (e.hasColorObject()) {
        if (KoDbZsfFiler* undo = e.beginPropertyChange(KoDbImpEntity::kStepColorObject)) {
            const std::uint64_t raw = reinterpret_cast<std::uintptr_t>(e.colorObjectId().stub());
            (void)undo->writeBytes(&raw, sizeof(raw));
        }
        return;
    }
    if (KoDbZsfFiler* undo = e.beginPropertyChange(KoDbImpEntity::kStepColor))
        (void)undo->writeUInt32(e.packedColor().color());
}

} // namespace

KoCmColor KoDbEntity::color() const
{
    return entityImp()->fullColor();
}

std::uint16_t KoDbEntity::colorIndex() const
{
    return entityImp()->colorIndex();
}

KoCmEntityColor KoDbEntity::entityColor() const
{
    return entityImp()->packedColor();
}

Tarn::ErrorStatus KoDbEntity::setColor(const KoCmColor& color, bool)
{
    if (color.isNone())
        return Tarn::eInvalidIndex;
    const bool byIndex = color.isByLayer() || color.isByBlock() || color.isByTCI();
    if (byIndex && color.colorIndex() > 256)
        return Tarn::eInvalidIndex;
    KoDbImpEntity* e = entityImp();
    recordColorStep(*e);
    if (byIndex) {
        e->storeColorIndex(color.colorIndex());
        return Tarn::eOk;
    }
    return e->storeColor(color, nullptr);
}

Tarn::ErrorStatus KoDbEntity::setColorIndex(std::uint16_t colorIndex, bool)
{
    KoDbImpEntity* e = entityImp();
    recordColorStep(*e);
    if (colorIndex > 256)
        return Tarn::eInvalidIndex;
    e->storeColorIndex(colorIndex);
    return Tarn::eOk;
}

KoCmTransparency KoDbEntity::transparency() const
{
    return entityImp()->transparency();
}

// The transparency has a step of its own, so that undo restores it like every other property.
Tarn::ErrorStatus KoDbEntity::setTransparency(const KoCmTransparency& transparency, bool)
{
    KoDbImpEntity* e = entityImp();
    if (e->transparency() == transparency)
        return Tarn::eOk;
    KoDbZsfFiler* undo = e->beginPropertyChange(KoDbImpEntity::kStepTransparency);
    if (undo)
        (void)undo->writeUInt32(e->transparency().serializeOut());
    e->storeTransparency(transparency);
    return Tarn::eOk;
}

KoDbObjectId KoDbEntity::layerId() const
{
    return entityImp()->layerId();
}

Tarn::ErrorStatus KoDbEntity::setLayer(KoDbObjectId layerId, bool, bool allowHidden)
{
    KoDbImpEntity* e = entityImp();
    if (!layerId.isNull() && layerId == e->layerId())
        return Tarn::eOk;
    // A hidden layer is refused without an error unless asked for, and an entity on one stays there. The new
    // layer is asked only once its id is known to be a layer of this database.
    bool hidden = false;
    if (!allowHidden && kodb::layerHidden(e->layerId(), hidden) && hidden)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = validateReference(*e, layerId);
    if (status != Tarn::eOk)
        return status;
    // A replay gives back a layer that the entity had, which another record of the playback may not have
    // brought back into the drawing yet.
    if (!layerId.isNull() && !e->isUndoing() && !kodb::isLayerRecord(layerId))
        return Tarn::eNotThatKindOfClass;
    if (!allowHidden && kodb::layerHidden(layerId, hidden) && hidden)
        return Tarn::eOk;
    KoDbZsfFiler* undo = e->beginPropertyChange(KoDbImpEntity::kStepLayer);
    writeId(undo, e->layerId());
    e->setLayerIdDirect(layerId);
    return Tarn::eOk;
}

KoDbObjectId KoDbEntity::linetypeId() const
{
    return entityImp()->linetypeId();
}

Tarn::ErrorStatus KoDbEntity::setLinetype(KoDbObjectId linetypeId, bool)
{
    KoDbImpEntity* e = entityImp();
    const Tarn::ErrorStatus status = validateReference(*e, linetypeId);
    if (status != Tarn::eOk)
        return status;
    if (!linetypeId.isNull() && !linetypeId.isErased() && !e->isUndoing() && !kodb::isLinetypeRecord(linetypeId))
        return Tarn::eNotThatKindOfClass;
    KoDbZsfFiler* undo = e->beginPropertyChange(KoDbImpEntity::kStepLinetype);
    writeId(undo, e->linetypeId());
    e->storeLinetype(linetypeId);
    return Tarn::eOk;
}

double KoDbEntity::linetypeScale() const
{
    return entityImp()->linetypeScale();
}

Tarn::ErrorStatus KoDbEntity::setLinetypeScale(double scale, bool)
{
    KoDbImpEntity* e = entityImp();
    KoDbZsfFiler* undo = e->beginPropertyChange(KoDbImpEntity::kStepLinetypeScale);
    if (undo)
        (void)undo->writeDouble(e->linetypeScale());
    if (scale < 0.0)
        return Tarn::eNegativeValueNotAllowed;
    e->storeLinetypeScale(scale);
    return Tarn::eOk;
}

KoDbObjectId KoDbEntity::materialId() const
{
    return entityImp()->materialId();
}

Tarn::ErrorStatus KoDbEntity::setMaterial(KoDbObjectId materialId, bool)
{
    KoDbImpEntity* e = entityImp();
    const Tarn::ErrorStatus status = validateReference(*e, materialId);
    if (status != Tarn::eOk)
        return status;
    if (!materialId.isNull() && !e->isUndoing() && !kodb::isMaterial(materialId))
        return Tarn::eNotThatKindOfClass;
    KoDbZsfFiler* undo = e->beginPropertyChange(KoDbImpEntity::kStepMaterial);
    writeId(undo, e->materialId());
    e->storeMaterial(materialId);
    return Tarn::eOk;
}

KoDb::PlotStyleNameType KoDbEntity::getPlotStyleNameId(KoDbObjectId& id) const
{
    const KoDbImpEntity* e = entityImp();
    id.setNull();
    KoDbDatabase* database = e->database();
    if (database && database->plotStyleMode())
        return KoDb::kPlotStyleNameByLayer;
    const KoDbImpEntity::Mode mode = e->plotStyleMode();
    if (mode == KoDbImpEntity::kModeExplicit)
        id = e->plotStyleSlotId();
    // The dictionary default is the default entry of the drawing's plot-style names.
    if (mode == KoDbImpEntity::kModeStandard && database) {
        if (kodb::defaultPlotStyleName(database, id))
            return KoDb::kPlotStyleNameById;
    }
    return static_cast<KoDb::PlotStyleNameType>(mode);
}

Tarn::ErrorStatus KoDbEntity::setPlotStyleName(KoDb::PlotStyleNameType type, KoDbObjectId id, bool)
{
    if (type < KoDb::kPlotStyleNameByLayer || type > KoDb::kPlotStyleNameById)
        return Tarn::eInvalidInput;
    KoDbImpEntity* e = entityImp();
    KoDbDatabase* database = e->database();
    if (database && database->plotStyleMode())
        return Tarn::ePlotStyleInColorDependentMode;
    const KoDbObjectId value = type == KoDb::kPlotStyleNameById
                                   ? id
                                   : KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(type)));
    if (value.asValue() > KoDbImpEntity::kModeStandard) {
        Tarn::ErrorStatus status = validateReference(*e, value);
        if (status != Tarn::eOk)
            return status;
        // A plot style by id names a placeholder (an entry of the plot-style names).
        KoDbObject* object = nullptr;
        bool opened = false;
        status = accessKoDbObjectForRead(object, value, kodb::plotStyleNameEntryClass(), opened, e->isUndoing());
        if (status != Tarn::eOk)
            return status;
        if (opened)
            (void)object->close();
    }
    KoDbZsfFiler* undo = e->beginPropertyChange(KoDbImpEntity::kStepPlotStyle);
    writeId(undo, e->plotStyleMarkerOrId());
    e->storePlotStyle(value);
    return Tarn::eOk;
}

KoDb::LineWeight KoDbEntity::lineWeight() const
{
    return entityImp()->lineWeight();
}

Tarn::ErrorStatus KoDbEntity::setLineWeight(KoDb::LineWeight weight, bool)
{
    const std::uint8_t index = kodb::indexOfLineWeight(weight);
    if (index == kodb::kNoLineWeightIndex)
        return Tarn::eOutOfRange;
    KoDbImpEntity* e = entityImp();
    KoDbZsfFiler* undo = e->beginPropertyChange(KoDbImpEntity::kStepLineWeight);
    if (undo)
        (void)undo->writeInt16(static_cast<std::int16_t>(e->lineWeight()));
    e->storeLineWeightIndex(index);
    return Tarn::eOk;
}

KoDb::Visibility KoDbEntity::visibility() const
{
    return entityImp()->isInvisible() ? KoDb::kInvisible : KoDb::kVisible;
}

Tarn::ErrorStatus KoDbEntity::setVisibility(KoDb::Visibility visibility, bool)
{
    KoDbImpEntity* e = entityImp();
    KoDbZsfFiler* undo = e->beginPropertyChange(KoDbImpEntity::kStepVisibility);
    if (undo)
        (void)undo->writeInt16(e->isInvisible() ? 1 : 0);
    if (visibility != KoDb::kVisible && visibility != KoDb::kInvisible)
        return Tarn::eOutOfRange;
    const std::uint16_t others = e->visibilityBits() & 2u;
    e->storeVisibilityBits(static_cast<std::uint16_t>(others | (visibility == KoDb::kInvisible ? 1u : 0u)));
    return Tarn::eOk;
}

std::uint8_t KoDbEntity::shadowFlags() const
{
    return entityImp()->shadowFlags();
}

void KoDbEntity::setShadowFlags(std::uint8_t flags)
{
    KoDbImpEntity* e = entityImp();
    KoDbZsfFiler* undo = e->beginPropertyChange(KoDbImpEntity::kStepShadows);
    if (undo)
        (void)undo->writeUInt8(e->shadowFlags());
    e->storeShadowFlags(flags);
}

bool KoDbEntity::castShadows() const
{
    return (entityImp()->shadowFlags() & 2) == 0;
}

void KoDbEntity::setCastShadows(bool cast)
{
    const std::uint8_t flags = entityImp()->shadowFlags();
    setShadowFlags(static_cast<std::uint8_t>(cast ? (flags & ~2) : (flags | 2)));
}

bool KoDbEntity::receiveShadows() const
{
    return (entityImp()->shadowFlags() & 1) == 0;
}

void KoDbEntity::setReceiveShadows(bool receive)
{
    const std::uint8_t flags = entityImp()->shadowFlags();
    setShadowFlags(static_cast<std::uint8_t>(receive ? (flags & ~1) : (flags | 1)));
}

void KoDbEntity::setDatabaseDefaults()
{
    setDatabaseDefaults(nullptr);
}

// Reads what setDatabaseDefaults below reads for an entity with nothing set, in the same way.
kodb::EntityDefaultsSource kodb::entityDefaultsSource(const KoDbDatabase& database)
{
    using kodb::HeaderKey;
    const KoDbHeader& header = kodb::headerOf(&database);
    std::optional<kodb::HeaderValue> scratch;
    const auto current = [&](HeaderKey key) -> const kodb::HeaderValue& { return header.current(key, scratch); };
    EntityDefaultsSource source;
    source.color = current(HeaderKey::kCecolor).color.entityColor().color();
    source.layer = current(HeaderKey::kClayer).id;
    source.shadows = current(HeaderKey::kCshadow).integer;
    source.linetype = current(HeaderKey::kCeltype).id;
    const KoDbObjectId chosen = current(HeaderKey::kCmaterial).id;
    source.material = chosen.isNull() ? database.byLayerMaterial() : chosen;
    source.plotStyleType = current(HeaderKey::kCepsntype).integer;
    if (source.plotStyleType == KoDb::kPlotStyleNameById)
        source.plotStyle = current(HeaderKey::kCepsnid).id;
    source.linetypeScale = std::bit_cast<std::uint64_t>(current(HeaderKey::kCeltscale).real[0]);
    source.lineWeight = current(HeaderKey::kCelweight).integer;
    return source;
}

namespace {

// The common properties that a drawing gives its own new entities, worked out once for the values they follow from:
// a drawing whose entities are made by the thousand pays the header's look-ups and the matching of the standard
// records once, not for every entity. What it answers is what the reading of each value in setDatabaseDefaults below
// gives: the two change together. Thread rule: each thread keeps its own; it is used only by the thread that holds
// the drawing it names, and compared, never followed, once that drawing may be gone.
struct DrawingDefaults
{
    // What the answers follow from: the drawing (the entity's own), the count of header writes when they were worked
    // out, and the drawing's standard linetypes and materials, which the header's values are matched against.
    const KoDbDatabase* database = nullptr;
    std::uint64_t headerWrites = 0;
    std::array<KoDbObjectId, 3> linetypes;
    std::array<KoDbObjectId, 3> materials;

    // The answers, each for a property that the entity has not set.
    bool colorByIndex = true;
    std::uint16_t colorIndex = 0;
    KoCmEntityColor packedColor;
    KoDbObjectId layer;
    std::uint8_t shadows = 0;
    KoDbObjectId linetype;
    KoDbImpEntity::Mode linetypeMode = KoDbImpEntity::kModeExplicit;
    KoDbObjectId material;
    KoDbImpEntity::Mode materialMode = KoDbImpEntity::kModeExplicit;
    KoDbObjectId plotStyle;
    KoDbImpEntity::Mode plotStyleMode = KoDbImpEntity::kModeExplicit; // the mode that plotStyle stands for, if any
    double linetypeScale = 1.0;
    bool linetypeScaleIsDefault = true; // 1.0 bit for bit: an entity that keeps no scale of its own stays so
    std::uint8_t lineWeightIndex = kodb::kNoLineWeightIndex;
};
constinit thread_local DrawingDefaults tDrawingDefaults;

// The thread's defaults, found once a call: the library's thread-local storage is reached through a call of the
// run-time linker.
[[gnu::noinline]] DrawingDefaults& threadDrawingDefaults()
{
    return tDrawingDefaults;
}

// The header variables that the defaults read.
constexpr kodb::HeaderKey kDefaultKeys[] = {
    kodb::HeaderKey::kCecolor, kodb::HeaderKey::kClayer,    kodb::HeaderKey::kCshadow,
    kodb::HeaderKey::kCeltype, kodb::HeaderKey::kCmaterial, kodb::HeaderKey::kCepsntype,
    kodb::HeaderKey::kCepsnid, kodb::HeaderKey::kCeltscale, kodb::HeaderKey::kCelweight};

// The drawing's linetypes ByLayer, ByBlock and Continuous, as kodb::standardLinetype gives them by their mode.
std::array<KoDbObjectId, 3> standardLinetypesOf(const KoDbHeader& header)
{
    return {header.filedObject(KoDbHeader::FiledObject::kByLayerLinetype),
            header.filedObject(KoDbHeader::FiledObject::kByBlockLinetype),
            header.filedObject(KoDbHeader::FiledObject::kContinuousLinetype)};
}

// The drawing's standard materials as it remembers them, without looking for one it has not found yet.
std::array<KoDbObjectId, 3> rememberedMaterialsOf(const KoDbDatabase* database)
{
    const KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    return {imp->standardMaterial(0), imp->standardMaterial(1), imp->standardMaterial(2)};
}

// Whether the standard records that kept defaults were matched against are still the drawing's: compared where the
// header and the drawing keep them, with no copy of either set made for the comparison.
// `known` holds the `linetypes` and `materials` it was worked out from. Inlined, as the check of every new entity
// of a drawing is.
template <class Known>
[[gnu::always_inline]] inline bool keepsStandards(const Known& known, const KoDbHeader& header,
                                                  const KoDbDatabase* database)
{
    using Filed = KoDbHeader::FiledObject;
    const KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    return known.linetypes[0] == header.filedObject(Filed::kByLayerLinetype) &&
           known.linetypes[1] == header.filedObject(Filed::kByBlockLinetype) &&
           known.linetypes[2] == header.filedObject(Filed::kContinuousLinetype) &&
           known.materials[0] == imp->standardMaterial(0) && known.materials[1] == imp->standardMaterial(1) &&
           known.materials[2] == imp->standardMaterial(2);
}

// The mode a standard record of the drawing gives an id, or explicit for any other id.
template <typename Standard>
KoDbImpEntity::Mode standardModeOf(KoDbObjectId id, const Standard& standard)
{
    if (!id.isNull())
        for (std::uint32_t mode = KoDbImpEntity::kModeByLayer; mode <= KoDbImpEntity::kModeStandard; ++mode)
            if (id == standard[mode])
                return static_cast<KoDbImpEntity::Mode>(mode);
    return KoDbImpEntity::kModeExplicit;
}

// Whether defaults worked out now hold until the header is written or the standard records change: every value they
// read is the header's stored one, and the drawing has found its three standard materials.
inline bool defaultsKeepable(const std::array<KoDbObjectId, 3>& materials)
{
    for (const KoDbObjectId material : materials)
        if (material.isNull())
            return false;
    for (const kodb::HeaderKey key : kDefaultKeys)
        if (!kodb::currentIsStored(key))
            return false;
    return true;
}

// The defaults of a drawing for its own entities, when they can be kept: every value they read is the header's
// stored one, and the drawing has found its three standard materials, so that working them out asks nothing more of
// it. Null when they cannot; the entity then takes each value as it reads it.
const DrawingDefaults* drawingDefaults(const KoDbDatabase* database)
{
    DrawingDefaults& known = threadDrawingDefaults();
    const std::uint64_t writes = kodb::headerValueWrites();
    const KoDbHeader& header = kodb::headerOf(database);
    if (known.database == database && known.headerWrites == writes && keepsStandards(known, header, database))
        return &known;
    const std::array<KoDbObjectId, 3> linetypes = standardLinetypesOf(header);
    const std::array<KoDbObjectId, 3> materials = rememberedMaterialsOf(database);
    if (!defaultsKeepable(materials))
        return nullptr;
    using kodb::HeaderKey;
    known.database = nullptr;
    const KoCmColor& color = header.value(HeaderKey::kCecolor).color;
    known.colorByIndex = color.isByLayer() || color.isByBlock() || color.isByTCI();
    known.colorIndex = color.colorIndex();
    known.packedColor = color.entityColor();
    known.layer = header.value(HeaderKey::kClayer).id;
    known.shadows = static_cast<std::uint8_t>(header.value(HeaderKey::kCshadow).integer);
    known.linetype = header.value(HeaderKey::kCeltype).id;
    known.linetypeMode = standardModeOf(known.linetype, linetypes);
    const KoDbObjectId chosen = header.value(HeaderKey::kCmaterial).id;
    known.material = chosen.isNull() ? materials[0] : chosen;
    known.materialMode = standardModeOf(known.material, materials);
    const std::int32_t type = header.value(HeaderKey::kCepsntype).integer;
    known.plotStyle = type == KoDb::kPlotStyleNameById
                          ? header.value(HeaderKey::kCepsnid).id
                          : KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(type & 3)));
    const std::uint64_t plotStyleValue = known.plotStyle.asValue();
    known.plotStyleMode = plotStyleValue <= KoDbImpEntity::kModeStandard
                              ? static_cast<KoDbImpEntity::Mode>(plotStyleValue)
                              : KoDbImpEntity::kModeExplicit;
    known.linetypeScale = header.value(HeaderKey::kCeltscale).real[0];
    known.linetypeScaleIsDefault =
        std::bit_cast<std::uint64_t>(known.linetypeScale) == std::bit_cast<std::uint64_t>(1.0);
    known.lineWeightIndex = kodb::indexOfLineWeight(header.value(HeaderKey::kCelweight).integer);
    known.linetypes = linetypes;
    known.materials = materials;
    known.headerWrites = writes;
    known.database = database;
    return &known;
}

// Gives an entity of the drawing the kept defaults for each property it has not set, as the reading of each value
// below would.
void applyDrawingDefaults(KoDbImpEntity& e, const DrawingDefaults& defaults)
{
    if (e.colorIndex() == KoDbImpEntity::kColorIndexNotSet) {
        if (defaults.colorByIndex)
            e.storeColorIndex(defaults.colorIndex);
        else
            e.storePackedColor(defaults.packedColor);
    }
    if (e.layerId().isNull()) {
        e.setLayerIdDirect(defaults.layer);
        e.storeShadowFlags(defaults.shadows);
    }
    // An entity with no linetype of its own has none in its slot, or a standard one the drawing lacks.
    const bool noLinetype =
        e.linetypeMode() == KoDbImpEntity::kModeExplicit ? e.linetypeSlotId().isNull() : e.linetypeId().isNull();
    if (noLinetype) {
        if (defaults.linetypeMode != KoDbImpEntity::kModeExplicit)
            e.storeMode(KoDbImpEntity::kLinetypeModeShift, defaults.linetypeMode, KoDbImpEntity::kSlotLinetype);
        else
            e.storeLinetype(defaults.linetype, defaults.database);
    }
    if (e.materialUnset() && !defaults.material.isNull()) {
        if (defaults.materialMode != KoDbImpEntity::kModeExplicit)
            e.storeMode(KoDbImpEntity::kMaterialModeShift, defaults.materialMode, KoDbImpEntity::kSlotMaterial);
        else
            e.storeMaterial(defaults.material, defaults.database);
    }
    if (e.plotStyleMode() == KoDbImpEntity::kModeExplicit && e.plotStyleSlotId().isNull()) {
        if (defaults.plotStyleMode != KoDbImpEntity::kModeExplicit)
            e.storeMode(KoDbImpEntity::kPlotStyleModeShift, defaults.plotStyleMode, KoDbImpEntity::kSlotPlotStyle);
        else
            e.storePlotStyle(defaults.plotStyle);
    }
    // Storing the default scale into an entity that keeps none would change nothing.
    if (e.linetypeScale() == 1.0 &&
        !(defaults.linetypeScaleIsDefault && !e.slots().has(KoDbImpEntity::kSlotLinetypeScale)))
        e.storeLinetypeScale(defaults.linetypeScale);
    if (e.lineWeightIndex() == KoDbImpEntity::kLineWeightIndexByLayer &&
        defaults.lineWeightIndex != kodb::kNoLineWeightIndex)
        e.storeLineWeightIndex(defaults.lineWeightIndex);
}

} // namespace

// What this gives an entity outside a drawing comes from the values that entityDefaultsSource above reads: the two
// change together.
void KoDbEntity::setDatabaseDefaults(KoDbDatabase* database)
{
    KoDbImpEntity* e = entityImp();
    if (!database)
        database = e->database();
    if (!database && kodbHostApplicationServices())
        database = kodbHostApplicationServices()->workingDatabase();
    if (!database)
        return;
    e->assertWriteEnabled(1, 1);
    // The standard records are those of the entity's own database; outside one, every id is kept as it is.
    const KoDbDatabase* owner = e->database();
    const DrawingDefaults* kept = owner == database ? drawingDefaults(database) : nullptr;
    if (kept) {
        applyDrawingDefaults(*e, *kept);
    } else {
        // The current values come straight from the header, as the database's getters read them, with one look-up
        // of the header for all of them.
        using kodb::HeaderKey;
        const KoDbHeader& header = kodb::headerOf(database);
        std::optional<kodb::HeaderValue> scratch;
        const auto current = [&](HeaderKey key) -> const kodb::HeaderValue& { return header.current(key, scratch); };
        if (e->colorIndex() == KoDbImpEntity::kColorIndexNotSet) {
            const KoCmColor color = current(HeaderKey::kCecolor).color;
            if (color.isByLayer() || color.isByBlock() || color.isByTCI())
                e->storeColorIndex(color.colorIndex());
            else
                e->storePackedColor(color.entityColor());
        }
        if (e->layerId().isNull()) {
            e->setLayerIdDirect(current(HeaderKey::kClayer).id);
            e->storeShadowFlags(static_cast<std::uint8_t>(current(HeaderKey::kCshadow).integer));
        }
        if (e->linetypeId().isNull())
            e->storeLinetype(current(HeaderKey::kCeltype).id, owner);
        if (e->materialUnset()) {
            const KoDbObjectId chosen = current(HeaderKey::kCmaterial).id;
            const KoDbObjectId material = chosen.isNull() ? database->byLayerMaterial() : chosen;
            if (!material.isNull())
                e->storeMaterial(material, owner);
        }
        if (e->plotStyleMode() == KoDbImpEntity::kModeExplicit && e->plotStyleSlotId().isNull()) {
            const std::int32_t type = current(HeaderKey::kCepsntype).integer;
            if (type == KoDb::kPlotStyleNameById)
                e->storePlotStyle(current(HeaderKey::kCepsnid).id);
            else
                e->storePlotStyle(KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(type & 3))));
        }
        if (e->linetypeScale() == 1.0)
            e->storeLinetypeScale(current(HeaderKey::kCeltscale).real[0]);
        if (e->lineWeightIndex() == KoDbImpEntity::kLineWeightIndexByLayer) {
            const std::uint8_t index = kodb::indexOfLineWeight(current(HeaderKey::kCelweight).integer);
            if (index != kodb::kNoLineWeightIndex)
                e->storeLineWeightIndex(index);
        }
    }
    subSetDatabaseDefaults(database);
    if (KoDbStub* stub = e->stub()) {
        KoDbStub* end = stub->forwarded();
        end->setFlag(KoDbStub::kFileCopyCurrent, false);
        end->setFlag(KoDbStub::kModified, true);
        end->setFlag(KoDbStub::kTouched, true);
    }
}

void KoDbEntity::subSetDatabaseDefaults(KoDbDatabase*) {}

Tarn::ErrorStatus KoDbEntity::setPropertiesFrom(const KoDbEntity* source, bool doSubents)
{
    if (!source)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 0);
    const KoCmColor sourceColor = source->color();
    if (!sourceColor.isNone())
        (void)setColor(sourceColor, doSubents);
    // A layer or linetype that this entity cannot take may give way to the source drawing's current one, when
    // the document asks for it.
    KoDbDatabase* sourceDatabase = source->database();
    const KoDbGlobals* globals = getGlobalsOf(database() ? database() : sourceDatabase);
    const bool fallBack = sourceDatabase && globals && globals->fallsBackToCurrentProperties();
    if (source->layerId().isValid() && setLayer(source->layerId(), doSubents, false) != Tarn::eOk && fallBack)
        (void)setLayer(sourceDatabase->clayer(), doSubents, false);
    if (source->linetypeId().isValid() && setLinetype(source->linetypeId(), doSubents) != Tarn::eOk && fallBack)
        (void)setLinetype(sourceDatabase->celtype(), doSubents);
    const KoDbObjectId material = source->materialId();
    if (!material.isNull() && (!database() || source->database() == database()))
        (void)setMaterial(material, doSubents);
    (void)setLinetypeScale(source->linetypeScale(), doSubents);
    (void)setVisibility(source->visibility(), doSubents);
    (void)setLineWeight(source->lineWeight(), doSubents);
    KoDbObjectId plotStyle;
    const KoDb::PlotStyleNameType type = source->getPlotStyleNameId(plotStyle);
    (void)setPlotStyleName(type, plotStyle, doSubents);
    setShadowFlags(source->shadowFlags());
    return Tarn::eOk;
}

namespace {

// The colour step holds a packed colour: by value, by index, or none.
Tarn::ErrorStatus replayColorStep(KoDbEntity& entity, KoDbImpEntity& imp, KoDbZsfFiler* filer)
{
    std::uint32_t packed = 0;
    if (filer->readUInt32(&packed) != Tarn::eOk)
        return filer->filerStatus();
    KoCmEntityColor value;
    (void)value.setColor(packed);
    if (value.isByColor()) {
        KoCmColor color;
        (void)color.setColor(packed);
        return entity.setColor(color, false);
    }
    if (value.colorMethod() == KoCmEntityColor::kNone) {
        imp.storeColorIndex(KoDbImpEntity::kColorIndexNotSet);
        return Tarn::eOk;
    }
    return entity.setColorIndex(static_cast<std::uint16_t>(value.colorIndex()), false);
}

// The colour-object step names a colour object of the drawing; an erased or missing one leaves the colour as it is.
Tarn::ErrorStatus replayColorObjectStep(KoDbEntity& entity, KoDbZsfFiler* filer)
{
    std::uint64_t raw = 0;
    if (filer->readBytes(&raw, sizeof(raw)) != Tarn::eOk)
        return filer->filerStatus();
    const KoDbObjectId id(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(raw)));
    KoDbColor* object = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead, false); opened != Tarn::eOk)
        return opened;
    KoCmColor color;
    object->getColor(color);
    (void)object->close();
    return entity.setColor(color, false);
}

} // namespace

// The replay of a step calls the public setter, so that a class's override runs and the replay records the step
// that redoes it. The step holds a value that the setter accepted once; the record that it names may be erased or
// out of the drawing for the moment, until the same playback brings it back.
Tarn::ErrorStatus KoDbEntity::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (recordClass != KoDbEntity::desc()) {
        if (recordClass == isA() && entityImp()->subspace())
            return entityImp()->applySubEntityListUndo(filer);
        return KoDbObject::applyPartialUndo(filer, recordClass);
    }
    std::int16_t step = 0;
    if (filer->readInt16(&step) != Tarn::eOk)
        return filer->filerStatus();
    Tarn::ErrorStatus status = Tarn::eOk;
    switch (step) {
    case KoDbImpEntity::kStepColor: status = replayColorStep(*this, *entityImp(), filer); break;
    case KoDbImpEntity::kStepLayer:
    case KoDbImpEntity::kStepLinetype:
    case KoDbImpEntity::kStepPlotStyle:
    case KoDbImpEntity::kStepMaterial: {
        KoDbHardPointerId id;
        if (filer->readHardPointerId(&id) != Tarn::eOk)
            return filer->filerStatus();
        if (step == KoDbImpEntity::kStepLayer)
            status = setLayer(id, false, true);
        else if (step == KoDbImpEntity::kStepLinetype)
            status = setLinetype(id, false);
        else if (step == KoDbImpEntity::kStepMaterial)
            status = setMaterial(id, false);
        else if (id.asValue() <= KoDbImpEntity::kModeStandard)
            status = setPlotStyleName(static_cast<KoDb::PlotStyleNameType>(id.asValue()), KoDbObjectId::kNull, false);
        else
            status = setPlotStyleName(KoDb::kPlotStyleNameById, id, false);
        break;
    }
    case KoDbImpEntity::kStepLinetypeScale: {
        double scale = 1.0;
        if (filer->readDouble(&scale) != Tarn::eOk)
            return filer->filerStatus();
        status = setLinetypeScale(scale, false);
        break;
    }
    case KoDbImpEntity::kStepVisibility:
    case KoDbImpEntity::kStepLineWeight: {
        std::int16_t value = 0;
        if (filer->readInt16(&value) != Tarn::eOk)
            return filer->filerStatus();
        if (step == KoDbImpEntity::kStepVisibility)
            status = setVisibility(static_cast<KoDb::Visibility>(value), false);
        else
            status = setLineWeight(static_cast<KoDb::LineWeight>(value), false);
        break;
    }
    case KoDbImpEntity::kStepShadows: {
        std::uint8_t flags = 0;
        if (filer->readUInt8(&flags) != Tarn::eOk)
            return filer->filerStatus();
        setShadowFlags(flags);
        break;
    }
    case KoDbImpEntity::kStepColorObject: status = replayColorObjectStep(*this, filer); break;
    case KoDbImpEntity::kStepTransparency: {
        std::uint32_t value = 0;
        if (filer->readUInt32(&value) != Tarn::eOk)
            return filer->filerStatus();
        KoCmTransparency transparency;
        transparency.serializeIn(value);
        status = setTransparency(transparency, false);
        break;
    }
    default: return Tarn::eOk; // a step this release does not know changes nothing
    }
    // A step that cannot be applied is reported to the playback, which goes on with the other objects.
    return status;
}

void kodbSetupDrawableTraits(KoGiDrawableTraits* traits, KoDbEntity* entity)
{
    if (!traits || !entity || kodb::setUpUnderlayContentTraits(traits, entity))
        return;
    traits->setLayer(entity->layerId());
    traits->setTrueColor(entity->entityColor());
    traits->setLineType(entity->linetypeId());
    traits->setLineTypeScale(entity->linetypeScale());
    traits->setLineWeight(entity->lineWeight());
    KoDbObjectId plotStyle;
    const KoDb::PlotStyleNameType type = entity->getPlotStyleNameId(plotStyle);
    traits->setPlotStyleName(static_cast<KoGiPlotStyleNameType>(type), plotStyle);
    traits->setMaterial(entity->materialId());
    // Traits that keep no shadow flags answer that they cannot; the others learn what the entity does not do.
    const std::uint32_t shadows = (entity->castShadows() ? 0u : 1u) | (entity->receiveShadows() ? 0u : 2u);
    (void)traits->setShadowFlags(shadows);
}

Tarn::ErrorStatus kodbSetBlockContentProperties(KoDbEntity* entity, KoDbDatabase* database)
{
    if (!entity || (entity->database() && !entity->isWriteEnabled()))
        return Tarn::eInvalidInput;
    if (!database)
        database = entity->database();
    if (!database) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        database = host ? host->workingDatabase() : nullptr;
    }
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectId layerZero;
    if (kodb::symbolRecordNamed(database->layerTableId(), u"0", layerZero) != Tarn::eOk)
        layerZero = KoDbObjectId::kNull;
    if (const Tarn::ErrorStatus status = entity->setLayer(layerZero, true, false); status != Tarn::eOk)
        return status;
    return entity->setLinetype(database->byBlockLinetype(), true);
}

Tarn::ErrorStatus kodbSetBlockContentProperties(KoDbDatabase*& database, KoDbEntity* entity)
{
    return kodbSetBlockContentProperties(entity, database);
}

Tarn::ErrorStatus closeOrDelete(KoDbObject* object)
{
    if (!object)
        return Tarn::eOk;
    if (!object->objectId().isNull())
        return object->close();
    delete object;
    return Tarn::eOk;
}

namespace {

Tarn::ErrorStatus setRecordByName(const char16_t* name, KoDbEntity* entity, bool layer)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    if (!working || !entity)
        return Tarn::eNoDatabase;
    KoDbObjectId id;
    if (const Tarn::ErrorStatus found =
            kodb::symbolRecordNamed(layer ? working->layerTableId() : working->linetypeTableId(), name, id);
        found != Tarn::eOk)
        return found;
    return layer ? entity->setLayer(id) : entity->setLinetype(id);
}

} // namespace

Tarn::ErrorStatus setLayerByName(const char16_t* name, KoDbEntity* entity)
{
    return setRecordByName(name, entity, true);
}

Tarn::ErrorStatus setLinetypeByName(const char16_t* name, KoDbEntity* entity)
{
    return setRecordByName(name, entity, false);
}

bool kodb::markEntityDefaults(const KoDbDatabase& database, EntityDefaultsMark& mark)
{
    mark.database = nullptr;
    const std::array<KoDbObjectId, 3> materials = rememberedMaterialsOf(&database);
    if (!defaultsKeepable(materials))
        return false;
    mark.headerWrites = kodb::headerValueWrites();
    mark.linetypes = standardLinetypesOf(kodb::headerOf(&database));
    mark.materials = materials;
    mark.database = &database;
    return true;
}

bool kodb::entityDefaultsUnchanged(const KoDbDatabase& database, const EntityDefaultsMark& mark)
{
    return mark.database == &database && mark.headerWrites == kodb::headerValueWrites() &&
           keepsStandards(mark, kodb::headerOf(&database), &database);
}
