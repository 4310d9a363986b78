#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/foundation/colors/transparency.h>

#include "database/entities/mapper_record.h"
#include "database/entities/optional_slots.h"
#include "database/objects/object_imp.h"

#include <string>

class KoGripAppData;
class KoGsNode;
class KoDbAuditInfo;
class KoDbEntity;

// The versions at which the common data of entities change, in the drawing file and the exchange form alike.
inline constexpr std::int32_t kVersionPlotStyles = KoDb::kZsf2000;     // line weight and plot-style name
inline constexpr std::int32_t kVersionFullColors = KoDb::kZsf2007Beta; // the colour word; no entity links
inline constexpr std::int32_t kVersionMaterials = KoDb::kZsf2010Beta;  // material and shadows

class KoDbZsfFiler;
class KoDbZtxFiler;

/// The state of an entity behind its public KoDbEntity: the common properties that every entity carries.
///
/// Their modes are packed into two words. The entity word holds the colour index, the visibility, the linetype,
/// material and plot-style modes, and bits left to entity classes; the second word holds the line weight index,
/// the kind of colour kept in the colour field and the shadow marks. Values that most entities leave at their
/// default (a linetype scale, explicit ids, class values such as thickness and normal) live in the optional slots,
/// so that an entity whose references are all by layer carries none.
struct xd_handle;

/// Hides the dimensions that a grip shows (flag value 2), as several grips move at once; defined with the
/// dimensions.
void kodbHideGripDimensions(const KoGripAppData& data);

class KoGiMapper;
class KoGiSubEntityTraits;
class KoDbImpEntity : public KoDbImpObject
{
public:
    /// Points a legacy extended-data handle at this entity (its working copy made on first use); the handle says
    /// when the entity has no extended data to read.
    void fillXDataHandle(xd_handle& handle) const;
    /// Takes back the working copy of a handle that was changed: the entity's extended data become a copy of it,
    /// or go when it holds nothing. A handle that was not changed changes nothing.
    void copyXDataFromHandle(const xd_handle* handle);

    /// Forgets that the graphics changed, telling no one: for a read whose graphics are those of the file.
    void clearGraphicsModified() { setFlag(kGraphicsModified, false); }

    /// The name with which a listing heads the entity: its class name, unless the class names itself otherwise.
    virtual const char16_t* entityTypeName() const;
    /// The block table record that holds the entity: its owner, unless the class stands in a list of another
    /// entity and finds its block through that entity.
    virtual KoDbObjectId ownerBlockId() const;

    /// Bits of the entity word.
    enum EntityBit : std::uint32_t {
        kColorIndexMask = 0x000001FF,
        kInvisible = 0x00000200,
        kVisibilityFiledBit = 0x00000400, // filed with kInvisible as a two-bit value
        kLinetypeScaleStored = 0x00008000,
        kLinetypeModeShift = 16,
        kMaterialModeShift = 18,
        kThirdModeShift = 20,
        kPlotStyleModeShift = 28,
    };
    /// Bits of the second word, which has sixteen.
    enum SecondBit : std::uint32_t {
        kLineWeightMask = 0x0000001F,
        kFullColor = 0x00000020,   // the colour field holds a packed full colour
        kColorObject = 0x00000040, // the colour field holds the id of a colour object (with kFullColor)
        kHasTransparency = 0x00000080,
        kCastsShadows = 0x00000100,
        kReceivesShadows = 0x00000200,
    };
    /// The keys of the optional slots, in slot order. Entity classes number their own from kFirstClassSlot.
    enum Slot : int {
        kSlotLinetypeScale = 0,
        kSlotLinetype = 1,
        kSlotMaterial = 2,
        kSlotThirdMode = 3,
        kSlotPlotStyle = 4,
        kFirstClassSlot = 5,
        // The simple entities (line, arc, circle, text): thickness, then a stored normal.
        kSlotThickness = kFirstClassSlot,
        kSlotNormalX,
        kSlotNormalY,
        kSlotNormalZ,
        // The node that the host's graphics system keeps for the entity: most entities never have one, and it is
        // never filed.
        kSlotGraphicsNode = 30,
        // The owner object of an entity that a list outside any database holds; it lasts only until the list
        // joins a database, and is never filed.
        kSlotDetachedOwner = 31,
    };
    /// A two-bit mode of a reference: by layer, by block, the third standard record, or an explicit id.
    enum Mode : std::uint32_t {
        kModeByLayer = 0,
        kModeByBlock = 1,
        kModeStandard = 2, // continuous linetype, global material, the plot-style dictionary's default
        kModeExplicit = 3,
    };
    /// The stored state of the normal of the simple entities. A normal that was never set and one set to +Z both
    /// read as +Z, but they are filed apart.
    enum NormalState : std::uint32_t {
        kNormalNeverSet = 0,
        kNormalZero = 1,
        kNormalPlusZ = 2,
        kNormalStored = 3,
    };
    static constexpr std::uint32_t kNormalStateShift = 23;
    static constexpr std::uint32_t kThicknessBit = 0x00400000;

    /// The partial-undo steps of the common properties.
    enum UndoStep : std::int16_t {
        kStepColor = 1,
        kStepLayer = 2,
        kStepLinetype = 3,
        kStepLinetypeScale = 4,
        kStepVisibility = 5,
        kStepLineWeight = 6,
        kStepPlotStyle = 7,
        kStepMaterial = 8,
        kStepShadows = 9,
        kStepColorObject = 10,
        kStepTransparency = 11,
    };

    static constexpr std::uint16_t kColorIndexNotSet = 257;
    static constexpr std::uint8_t kLineWeightIndexByLayer = 28;

    explicit KoDbImpEntity(KoDbEntity* publicEntity, std::uint16_t constructionFlags = 0);
    ~KoDbImpEntity() override;

    /// Joining a drawing: a standard linetype or material given while in none becomes the mode that names it.
    void attachToStub(KoDbStub* stub, bool newObject) override;

    KoDbEntity* publicEntity() const;

    // The raw state, without validation or undo, as filing, defaults and the internal setters use it.

    std::uint32_t secondWord() const { return mSecondWord; }
    const kodb::OptionalSlots& slots() const { return mSlots; }
    kodb::OptionalSlots& slots() { return mSlots; }
    /// Slots in use, as the object-data block of an object counts them: the owner, the object's items and the
    /// entity's optional values.
    int objectDataCount() const { return KoDbImpObject::objectDataCount() + mSlots.count(); }

    KoDbObjectId layerId() const { return mLayer; }
    void setLayerIdDirect(KoDbObjectId layer) { mLayer = layer; }

    std::uint16_t colorIndex() const { return static_cast<std::uint16_t>(mEntityWord & kColorIndexMask); }
    /// The colour stored as an index: both colour kinds are cleared and the packed colour made from the index.
    void storeColorIndex(std::uint16_t index);
    /// A packed colour: a full colour unless it is by layer, by block or an index colour.
    void storePackedColor(const KoCmEntityColor& color);
    /// The packed colour: that of the colour object when the entity refers to one (its index when the object
    /// cannot be opened).
    KoCmEntityColor packedColor() const;
    bool hasColorObject() const { return (mSecondWord & kColorObject) != 0; }
    KoDbObjectId colorObjectId() const;
    /// A colour with a colour name is kept once, as a colour object of the colour dictionary of the entity's
    /// database (else the one given, else the host's working one), and the entity refers to it.
    Tarn::ErrorStatus storeColor(const KoCmColor& color, KoDbDatabase* database);
    /// The colour with its names; an entity whose colour object cannot be opened answers by its index.
    KoCmColor fullColor() const;
    /// The colour object's own colour; false when it cannot be reached.
    bool colorOfObject(KoCmColor& color) const;

    KoCmTransparency transparency() const { return mTransparency; }
    void storeTransparency(const KoCmTransparency& transparency)
    {
        mTransparency = transparency;
        if (transparency.isByLayer())
            mSecondWord &= ~kHasTransparency;
        else
            mSecondWord |= kHasTransparency;
    }

    Mode linetypeMode() const { return mode(kLinetypeModeShift); }
    Mode materialMode() const { return mode(kMaterialModeShift); }
    Mode plotStyleMode() const { return mode(kPlotStyleModeShift); }
    /// The explicit id of a mode-3 reference; null otherwise.
    KoDbObjectId linetypeSlotId() const { return slotId(kSlotLinetype); }
    KoDbObjectId materialSlotId() const { return slotId(kSlotMaterial); }
    KoDbObjectId plotStyleSlotId() const { return slotId(kSlotPlotStyle); }
    /// The linetype into the entity data: the database's cached by-layer, by-block and continuous records become
    /// modes 0 to 2; any other id (null too) is kept in its slot. An entity outside a database keeps every id.
    void storeLinetype(KoDbObjectId linetypeId) { storeLinetype(linetypeId, database()); }
    /// The same for the materials by layer, by block and global.
    void storeMaterial(KoDbObjectId materialId) { storeMaterial(materialId, database()); }
    /// The same, for a caller that has the entity's database (null outside one) at hand.
    void storeLinetype(KoDbObjectId linetypeId, const KoDbDatabase* owner);
    void storeMaterial(KoDbObjectId materialId, const KoDbDatabase* owner);
    /// Whether the entity's material is the standard material of a mode (0 by layer, 1 by block, 2 global) and
    /// name: by its mode, or, for an entity outside a database that names a material by id, by that material's
    /// name without regard to case. Defined by the materials.
    bool isStandardMaterial(Mode mode, const char16_t* name) const;
    /// The plot-style name: the markers 0, 1 and 2 set their mode; any other id is kept in its slot.
    void storePlotStyle(KoDbObjectId plotStyleId)
    {
        const std::uint64_t value = plotStyleId.asValue();
        if (value <= kModeStandard) {
            storeMode(kPlotStyleModeShift, static_cast<Mode>(value), kSlotPlotStyle);
            return;
        }
        storeMode(kPlotStyleModeShift, kModeExplicit, kSlotPlotStyle);
        mSlots.setRaw(kSlotPlotStyle, value);
    }
    void storeMode(std::uint32_t shift, Mode mode, int slot)
    {
        mEntityWord = (mEntityWord & ~(3u << shift)) | (static_cast<std::uint32_t>(mode) << shift);
        if (mode != kModeExplicit)
            mSlots.clear(slot);
    }
    /// The resolved linetype and material ids. A material left null in a drawing stands for the drawing's material
    /// by layer: the entity answers it and keeps it from then on, as a cache that changes nothing it means.
    KoDbObjectId linetypeId() const;
    KoDbObjectId materialId() const;
    /// Whether no material was ever given: an explicit material with a null id, before anything resolved it.
    bool materialUnset() const { return materialMode() == kModeExplicit && materialSlotId().isNull(); }
    /// The plot style id: the stored id for mode 3, the marker of the mode otherwise.
    KoDbObjectId plotStyleMarkerOrId() const;

    double linetypeScale() const { return mSlots.real(kSlotLinetypeScale, 1.0); }
    /// A scale of exactly 1.0 gives its slot back.
    void storeLinetypeScale(double scale)
    {
        mSlots.setRealOrDefault(kSlotLinetypeScale, scale, 1.0);
        if (mSlots.has(kSlotLinetypeScale))
            mEntityWord |= kLinetypeScaleStored;
        else
            mEntityWord &= ~kLinetypeScaleStored;
    }

    std::uint8_t lineWeightIndex() const { return static_cast<std::uint8_t>(mSecondWord & kLineWeightMask); }
    void storeLineWeightIndex(std::uint8_t index)
    {
        mSecondWord = static_cast<std::uint16_t>((mSecondWord & ~kLineWeightMask) | (index & kLineWeightMask));
    }
    KoDb::LineWeight lineWeight() const;

    bool isInvisible() const { return (mEntityWord & kInvisible) != 0; }
    /// Entity word bits 9 and 10, as filed.
    std::uint16_t visibilityBits() const { return static_cast<std::uint16_t>((mEntityWord >> 9) & 3u); }
    void storeVisibilityBits(std::uint16_t bits)
    {
        mEntityWord =
            (mEntityWord & ~(kInvisible | kVisibilityFiledBit)) | ((static_cast<std::uint32_t>(bits) & 3u) << 9);
    }

    std::uint8_t shadowFlags() const;
    void storeShadowFlags(std::uint8_t flags)
    {
        mSecondWord &= ~(kCastsShadows | kReceivesShadows);
        if (!(flags & 1))
            mSecondWord |= kReceivesShadows;
        if (!(flags & 2))
            mSecondWord |= kCastsShadows;
    }

    /// Whether none of the common properties that setDatabaseDefaults fills (colour, layer, shadows, linetype,
    /// material, plot style, linetype scale, line weight) is set yet, as in a new entity.
    bool commonPropertiesUnset() const;
    /// Gives this entity the common properties that setDatabaseDefaults fills as another entity holds them, without
    /// validation or undo. Two new entities outside a database that take the defaults of one database end equal in
    /// these: whoever makes many can work the defaults out on one and copy them to the rest.
    void copyCommonProperties(const KoDbImpEntity& from);

    // The class values of the simple entities: thickness and normal.

    double thickness() const { return mSlots.real(kSlotThickness, 0.0); }
    /// Both zeros give the slot back.
    void storeThickness(double thickness)
    {
        mSlots.setRealOrDefault(kSlotThickness, thickness, 0.0, true);
        if (mSlots.has(kSlotThickness))
            mEntityWord |= kThicknessBit;
        else
            mEntityWord &= ~kThicknessBit;
    }
    NormalState normalState() const { return static_cast<NormalState>((mEntityWord >> kNormalStateShift) & 3u); }
    /// The normal as the state says: the stored vector, the zero vector or +Z.
    void normal(double& x, double& y, double& z) const;
    /// Stores a normal: +Z and the zero vector by their states, any other vector in three slots.
    void storeNormal(double x, double y, double z);
    /// Sets the state without a vector (files that say "never set" or "+Z"); a stored vector is given back.
    void storeNormalState(NormalState state);

    // Property changes with undo

    /// Write-enables for a change of a common property and, when the database records undo, starts a
    /// partial-undo step. Answers the filer to write the old value into, or null when nothing is recorded.
    KoDbZsfFiler* beginPropertyChange(UndoStep step);

    /// Refuses a write open on a locked layer unless the open overrides the test.
    Tarn::ErrorStatus openHook(KoDb::OpenMode mode) override;
    /// After the close hook of every object: when a write open of the entity ends and its graphics changed, the
    /// close processing tells the host's graphics and the reactors (processClose). A transaction holds the
    /// entity past its close: its flush reports the change then.
    Tarn::ErrorStatus closeHook() override;
    /// Entities record a change of their graphics with every modification.
    void recordModification(int autoUndo, UndoCode code) override;

    // The entity's own material mapper, as extended data

    /// Writes the "TARN_MATERIAL_MAPPER" data, registering the application in the entity's database (or the
    /// given one for an entity outside any); eNoDatabase with neither.
    Tarn::ErrorStatus setMaterialMapperXData(const KoGiMapper& mapper, KoDbDatabase* database);
    /// Writes the "TARN_MATERIAL_MAPPER_2" data (the two tilings) in the entity's own database.
    Tarn::ErrorStatus setMaterialMapperXData2(const KoGiMapper& mapper);
    /// Reads both applications' data; see KoDbEntity::getMaterialMapper.
    Tarn::ErrorStatus getMaterialMapper(KoGiMapper& mapper) const;
    /// The mapper record of the optional data in the binary form: the no-mapper flag as a Boolean, then, only
    /// without the flag, the mapper in its binary form (one tiling for both). The filer's status; eInvalidInput
    /// without a record.
    static Tarn::ErrorStatus zsfOutMapperRecord(const kodb::MapperRecord* record, KoDbZsfFiler* filer);
    static Tarn::ErrorStatus zsfInMapperRecord(kodb::MapperRecord* record, KoDbZsfFiler* filer);
    /// Hands the record's mapper to the traits (none for a record without one); the record keeps the mapper that
    /// the traits point at, so it must live while drawing goes on.
    static void applyMapperRecord(const kodb::MapperRecord* record, KoGiSubEntityTraits* traits);

    // Neighbours in the owner's entity list and graphics updates

    /// The entry before (after) this one in its space's list: entries whose addition was undone are passed over,
    /// erased ones too with skipErased. The null id, with eOk, at the end of the list and for an entity in no
    /// list. The last argument is passed on by callers that walk with it; the walk does not read it.
    Tarn::ErrorStatus getPrevEntityId(KoDbObjectId& id, bool skipErased, bool flag) const;
    Tarn::ErrorStatus getNextEntityId(KoDbObjectId& id, bool skipErased, bool flag) const;
    /// For an entity open for write whose graphics changed: queues it with the host when its drawing is the
    /// working one (eNotCurrentDatabase otherwise), tells the drawing's graphics model (eOk then), and tells the
    /// reactors that its graphics changed, clearing the mark. eOk and nothing else for any other entity.
    Tarn::ErrorStatus queueForGraphicsUpdate();
    /// What the close of an entity whose graphics changed tells beyond the graphics model (which every object's
    /// close informs): the host's graphics redraws it when its drawing is the working one and it was open for
    /// write outside a transaction, or for undo; then its reactors hear of the change. Always eOk. The close
    /// hooks of the classes that keep graphics of their own ask for it.
    Tarn::ErrorStatus processClose();
    /// Regenerates the entity's graphics at once: the host's override answers when it has installed one (given
    /// the flag); otherwise the regenerator of the graphics context of the entity's document does, and true means
    /// it reported success. False without either. The second flag is handed on by callers; neither path reads it.
    virtual bool regeneratePrivate(bool flag, bool second);
    /// Brings the dimensions that the entity's grips show up to date after a grip moved: given the application data
    /// of the moved grips, as opaque pointers. An entity whose grips show no dimensions ignores the call.
    virtual void updateDynamicDimensions(const KoArray<void*>& appData);
    /// Replays a recorded edit of the list of sub-entities that the entity owns (a reference's attributes, a
    /// polyline's vertices), which that list records under the entity's class. eInvalidInput for an entity without
    /// such a list.
    virtual Tarn::ErrorStatus applySubEntityListUndo(KoDbZsfFiler* filer);

    /// The list that holds the entity: its owner's, opened through the owner's stub in a database, else the
    /// list of the owner object it was appended to. Null without an owner.
    KoDbSpace* space() const override;
    /// The owner object of a list outside any database that holds the entity; null once it is in a database.
    KoDbObject* detachedOwner() const;
    /// Null forgets the owner.
    void setDetachedOwner(KoDbObject* owner);
    /// The entity before this one in the list of an owner outside any database; null at the front, and for an
    /// entity of a database (whose neighbours are found by id, getPrevEntityId, and opened by the caller).
    KoDbEntity* prevEntity() const;

    // Properties that older formats keep as extended data of "TARN"

    /// Before a save in an older format: appends the items of the properties that the format lacks.
    void addLegacyRenderXData(std::int32_t version);
    /// After a read: applies those items and removes them from the extended data.
    void restoreLegacyRenderXData();
    /// An explicit plot style without a name takes the one that the drawing gives the entity's colour.
    void derivePlotStyleFromColor();

    // Filing of the common entity data

    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    /// What zsfOutFields writes, into a form of the writes of filer_writes.h chosen for the filer: for a class
    /// whose fields go into the same form after the object's and these. Defined for kodb::FilerWrites,
    /// kodb::MemoryFilerWrites and kodb::UndoFilerRun.
    template <class Writes>
    Tarn::ErrorStatus writeFields(Writes& out) const;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    /// During a recovering read: a colour index past the table becomes by layer, and a linetype scale that is not
    /// a positive finite real becomes 1; each is counted as an error found and fixed.
    void repairReadValues(KoDbAuditInfo& info);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);

    /// The node that the host's graphics system keeps for the entity; null when it has none.
    KoGsNode* graphicsNode() const
    {
        return reinterpret_cast<KoGsNode*>(static_cast<std::uintptr_t>(mSlots.raw(kSlotGraphicsNode)));
    }
    /// Throws std::bad_alloc when there is no room to keep a node.
    void setGraphicsNode(KoGsNode* node)
    {
        if (node)
            mSlots.setRaw(kSlotGraphicsNode, reinterpret_cast<std::uintptr_t>(node));
        else
            mSlots.clear(kSlotGraphicsNode);
    }

private:
    struct FieldsReading; // the steps of zsfInFields
    struct FieldsWriting; // the steps of zsfOutFields

    Mode mode(std::uint32_t shift) const { return static_cast<Mode>((mEntityWord >> shift) & 3u); }
    KoDbObjectId slotId(int slot) const;

    // The fields lie so that none waits on padding: the second word's ten bits in the two bytes the object's
    // state leaves at its end, and the optional values last, where a class's own first bytes follow their count.
    std::uint16_t mSecondWord;
    std::uint32_t mEntityWord;
    KoCmTransparency mTransparency;
    KoDbObjectId mLayer;
    std::uint64_t mColor; // a packed colour in the low 32 bits, or a colour object's id
    [[no_unique_address]] kodb::OptionalSlots mSlots;
};

static_assert(sizeof(KoDbImpEntity) == 80);

namespace kodb {

/// The key of a named colour in the colour dictionary (book, "$", colour); empty for a colour without a name.
std::u16string colorDictionaryKey(const KoCmColor& color);
/// Before a save in a drawing format older than the entity's properties, the object open for write: an entity
/// keeps what the format lacks as items of its extended data of "TARN", the application registered when
/// missing. Other objects, and newer formats, are left alone.
void keepNewerPropertiesForOlderFormat(KoDbObject& object, std::int32_t version);
/// After a record of such a format is read into the object: an entity with extended data takes the items back
/// and removes them; one of a format before 2000 without extended data only derives its plot style from its
/// colour.
void restoreNewerPropertiesAfterRead(KoDbObject& object, std::int32_t version);

} // namespace kodb
