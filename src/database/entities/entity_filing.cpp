// The binary filing of the common entity data. One pair of operations serves drawing files and every in-memory
// filer; the filer's type and format version choose the fields.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/basics/real_checks.h>

#include "database/entities/entity_imp.h"
#include "database/filers/binary/compact_values.h"
#include "database/filers/binary/filer_reads.h"
#include "database/filers/binary/filer_writes.h"
#include "database/filers/binary/memory_filer.h"
#include "database/objects/object_fields.h"
#include "database/objects/space_services.h"

namespace {

// The colour word of the 2007 pre-release and later.
constexpr std::uint16_t kColorWordTransparency = 0x2000;
constexpr std::uint16_t kColorWordObject = 0x4000;
constexpr std::uint16_t kColorWordFull = 0x8000;

KoDbObjectId markerId(std::uint32_t marker)
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(marker)));
}

// A two-bit code of the bit stream, the high bit first; a failed read leaves the filer's status to tell.
template <class Reads>
std::uint32_t readTwoBits(Reads& in)
{
    std::uint32_t code = 0;
    (void)kodb::readTwoBitCode(in, code);
    return code;
}

std::uint16_t colorWordOf(const KoDbImpEntity& entity)
{
    std::uint16_t word = entity.colorIndex();
    if (entity.secondWord() & KoDbImpEntity::kHasTransparency)
        word |= kColorWordTransparency;
    if (entity.secondWord() & KoDbImpEntity::kColorObject)
        word |= kColorWordObject;
    if (entity.secondWord() & KoDbImpEntity::kFullColor)
        word |= kColorWordFull;
    return word;
}

} // namespace

// The steps of zsfOutFields, one for each part of the common data, each written through the form that the filer's
// type chose (Writes).
struct KoDbImpEntity::FieldsWriting
{
    // Files before plot styles: the layer, and the linetype unless it is by layer.
    template <class Writes>
    static void oldFileReferences(const KoDbImpEntity& entity, Writes& out)
    {
        (void)out.writeHardPointerId(entity.mLayer);
        const bool byLayer = entity.linetypeMode() == kModeByLayer;
        (void)out.writeBool(byLayer);
        if (!byLayer)
            (void)out.writeHardPointerId(entity.linetypeId());
    }

    // Every filer but the file's: layer, linetype (a wblock clone's and an undo record's with its mode), material
    // (an undo record's with its mode) and shadows, plot style.
    template <class Writes>
    static void filerReferences(const KoDbImpEntity& entity, Writes& out, KoDb::FilerType type, std::int32_t version)
    {
        (void)out.writeHardPointerId(entity.mLayer);
        if (type == KoDb::kWblockCloneFiler || type == KoDb::kUndoFiler) {
            (void)out.writeUInt32(static_cast<std::uint32_t>(entity.linetypeMode()) * 2u);
            if (entity.linetypeMode() == kModeExplicit)
                (void)out.writeHardPointerId(entity.linetypeId());
        } else {
            (void)out.writeHardPointerId(entity.linetypeId());
        }
        if (version >= kVersionMaterials) {
            if (type == KoDb::kUndoFiler) {
                // The explicit form of a standard record stays explicit, and an explicit material not yet chosen
                // stays unchosen: an undo gives back the entity as it was, not as the lookup would file it anew.
                (void)out.writeUInt32(static_cast<std::uint32_t>(entity.materialMode()));
                if (entity.materialMode() == kModeExplicit)
                    (void)out.writeHardPointerId(entity.materialSlotId());
            } else {
                (void)out.writeHardPointerId(entity.materialId());
            }
            (void)out.writeUInt8(entity.shadowFlags());
        }
        // An id translation is also given the colour object, which names an object of the drawing too.
        if (type == KoDb::kIdXlateFiler && version >= kVersionFullColors && entity.hasColorObject())
            (void)out.writeHardPointerId(entity.colorObjectId());
        if (version >= kVersionPlotStyles) {
            const Mode mode = entity.plotStyleMode();
            (void)out.writeBoolean(mode & 1u);
            (void)out.writeBoolean((mode >> 1) & 1u);
            if (mode == kModeExplicit)
                (void)out.writeHardPointerId(entity.plotStyleSlotId());
        }
    }

    // The neighbours in the owning block's list: one bit when both exist and their handles are the next lower and
    // higher ones, else both as references (null at a list end).
    template <class Writes>
    static void neighbours(const KoDbImpEntity& entity, Writes& out)
    {
        KoDbObjectId previous;
        KoDbObjectId next;
        (void)kodb::entityNeighbours(*entity.stub(), previous, next);
        const std::uint64_t own = entity.stub()->ownHandle().value();
        const bool consecutive = !previous.isNull() && !next.isNull() && previous.handle().value() + 1 == own &&
                                 next.handle().value() == own + 1;
        (void)out.writeBool(consecutive);
        if (consecutive)
            return;
        // A drawing file takes them relative to the entity's own handle, as links to neighbours are.
        if (auto* memory = dynamic_cast<KoDbMemoryZsfFiler*>(out.filer())) {
            (void)memory->writeRelativeReference(previous, entity.stub()->ownHandle());
            (void)memory->writeRelativeReference(next, entity.stub()->ownHandle());
            return;
        }
        (void)out.writeSoftPointerId(previous);
        (void)out.writeSoftPointerId(next);
    }

    // The colour as a file of a stored entity holds it: the index, or the colour word with what it announces, signed.
    template <class Writes>
    static void fileColor(const KoDbImpEntity& entity, Writes& out, std::int32_t version)
    {
        if (version < kVersionFullColors) {
            (void)out.writeInt16(static_cast<std::int16_t>(entity.colorIndex()));
            return;
        }
        const std::uint16_t word = colorWordOf(entity);
        (void)out.writeInt16(static_cast<std::int16_t>(word));
        if (word & kColorWordFull) {
            if (word & kColorWordObject)
                (void)out.writeHardPointerId(entity.colorObjectId());
            else
                (void)out.writeInt32(static_cast<std::int32_t>(entity.mColor));
        }
        if (word & kColorWordTransparency)
            (void)out.writeInt32(static_cast<std::int32_t>(entity.mTransparency.serializeOut()));
    }

    // The colour for every other filer, unsigned; before full colours an entity outside a database writes two
    // empty words first.
    template <class Writes>
    static void filerColor(const KoDbImpEntity& entity, Writes& out, std::int32_t version)
    {
        if (version < kVersionFullColors) {
            if (!entity.stub()) {
                (void)out.writeInt32(0);
                (void)out.writeInt32(0);
            }
            (void)out.writeUInt16(entity.colorIndex());
            return;
        }
        const std::uint16_t word = colorWordOf(entity);
        (void)out.writeUInt16(word);
        if (word & kColorWordFull) {
            if (word & kColorWordObject)
                (void)out.writeHardPointerId(entity.colorObjectId());
            else
                (void)out.writeUInt32(static_cast<std::uint32_t>(entity.mColor));
        }
        if (word & kColorWordTransparency)
            (void)out.writeUInt32(entity.mTransparency.serializeOut());
    }

    // The references that files with plot styles keep after the linetype scale, each after the two bits of its mode.
    template <class Writes>
    static void fileReferences(const KoDbImpEntity& entity, Writes& out, std::int32_t version)
    {
        const KoDbObjectId& layer = entity.mLayer;
        (void)out.writeHardPointerId(out.kNullsInvalidIds || layer.isValid() ? layer : KoDbObjectId::kNull);
        (void)kodb::writeTwoBitCode(out, entity.linetypeMode());
        if (entity.linetypeMode() == kModeExplicit)
            (void)out.writeHardPointerId(entity.linetypeSlotId());
        if (version >= kVersionMaterials) {
            (void)kodb::writeTwoBitCode(out, entity.materialMode());
            if (entity.materialMode() == kModeExplicit)
                (void)out.writeHardPointerId(entity.materialSlotId());
            (void)out.writeUInt8(entity.shadowFlags());
        }
        const Mode mode = entity.plotStyleMode();
        (void)out.writeBool((mode & 1u) != 0);
        (void)out.writeBool((mode & 2u) != 0);
        if (mode == kModeExplicit)
            (void)out.writeHardPointerId(entity.plotStyleSlotId());
    }
};

template <class Writes>
Tarn::ErrorStatus KoDbImpEntity::writeFields(Writes& out) const
{
    using Writing = FieldsWriting;
    // The form knows the type and version of the undo filer without asking it.
    const std::int32_t version = out.version();
    const KoDb::FilerType type = out.filerType();
    const bool file = type == KoDb::kFileFiler;

    if (file && version < kVersionPlotStyles) {
        Writing::oldFileReferences(*this, out);
    } else if (!file) {
        Writing::filerReferences(*this, out, type, version);
        // These filers want the references alone.
        if (type == KoDb::kIdFiler || type == KoDb::kPurgeFiler || type == KoDb::kIdXlateFiler)
            return out.status();
    }

    if (file && version < kVersionFullColors && stub())
        Writing::neighbours(*this, out);
    const bool fileForm = file && stub();
    if (fileForm)
        Writing::fileColor(*this, out, version);
    else
        Writing::filerColor(*this, out, version);

    // Linetype scale, the references of newer files and the visibility.
    (void)out.writeDouble(linetypeScale());
    if (fileForm) {
        if (version >= kVersionPlotStyles)
            Writing::fileReferences(*this, out, version);
        (void)out.writeInt16(static_cast<std::int16_t>(visibilityBits()));
    } else {
        (void)out.writeUInt16(visibilityBits());
    }
    if (version >= kVersionPlotStyles)
        (void)out.writeUInt8(lineWeightIndex());
    return out.status();
}

template Tarn::ErrorStatus KoDbImpEntity::writeFields(kodb::FilerWrites&) const;
template Tarn::ErrorStatus KoDbImpEntity::writeFields(kodb::MemoryFilerWrites&) const;
template Tarn::ErrorStatus KoDbImpEntity::writeFields(kodb::UndoFilerRun&) const;

Tarn::ErrorStatus KoDbImpEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The drawing writer's own filer is written in line; every other through its operations.
    // An undo record's fields go in as one run.
    return kodb::withFilerWrites(filer, [&](auto& writes) -> Tarn::ErrorStatus {
        return kodb::inOneRun(writes, [&](auto& out) -> Tarn::ErrorStatus { return writeFields(out); });
    });
}

void KoDbImpEntity::repairReadValues(KoDbAuditInfo& info)
{
    // Bad values are always counted; they are replaced only when the audit fixes what it finds.
    const bool fix = info.fixErrors();
    std::int32_t found = 0;
    if (!hasColorObject() && colorIndex() > kColorIndexNotSet) {
        if (fix)
            storeColorIndex(256);
        ++found;
    }
    double scale = linetypeScale();
    if (!KoUtil::checkRealValue(scale, 1.0, nullptr, nullptr) || scale <= 0.0) {
        if (fix)
            storeLinetypeScale(1.0);
        ++found;
    }
    info.errorsFound(found);
    if (fix)
        info.errorsFixed(found);
}

// The steps of zsfInFields, one for each part of the common data. Each reads through the form that the filer's
// type chose (Reads); a failed read leaves the filer's status to tell, which zsfInFields answers.
struct KoDbImpEntity::FieldsReading
{
    // A 16- or 32-bit value that a drawing file holds signed and every other filer unsigned.
    template <class Reads>
    static std::uint16_t unsigned16(Reads& in, bool fileForm)
    {
        if (fileForm) {
            std::int16_t value = 0;
            (void)in.readInt16(&value);
            return static_cast<std::uint16_t>(value);
        }
        std::uint16_t value = 0;
        (void)in.readUInt16(&value);
        return value;
    }
    template <class Reads>
    static std::uint32_t unsigned32(Reads& in, bool fileForm)
    {
        if (fileForm) {
            std::int32_t value = 0;
            (void)in.readInt32(&value);
            return static_cast<std::uint32_t>(value);
        }
        std::uint32_t value = 0;
        (void)in.readUInt32(&value);
        return value;
    }

    template <class Reads>
    static void layer(KoDbImpEntity& entity, Reads& in)
    {
        KoDbHardPointerId layer;
        (void)in.readHardPointerId(&layer);
        entity.mLayer = layer;
    }

    // An explicit linetype follows as a reference, which names a standard record by its mode unless the reference
    // is kept as read; by layer and by block are the mode alone.
    template <class Reads>
    static void linetypeOfMode(KoDbImpEntity& entity, Reads& in, Mode mode, bool keepAsRead = false)
    {
        if (mode == kModeExplicit) {
            KoDbHardPointerId linetype;
            (void)in.readHardPointerId(&linetype);
            if (keepAsRead) {
                entity.storeMode(kLinetypeModeShift, kModeExplicit, kSlotLinetype);
                entity.mSlots.setRaw(kSlotLinetype, linetype.asValue());
            } else {
                entity.storeLinetype(linetype);
            }
        } else {
            entity.storeMode(kLinetypeModeShift, mode, kSlotLinetype);
        }
    }

    // An explicit material follows as a reference, kept as read; the other modes are the mode alone.
    template <class Reads>
    static void materialOfMode(KoDbImpEntity& entity, Reads& in, Mode mode)
    {
        if (mode == kModeExplicit) {
            KoDbHardPointerId material;
            (void)in.readHardPointerId(&material);
            entity.storeMode(kMaterialModeShift, kModeExplicit, kSlotMaterial);
            entity.mSlots.setRaw(kSlotMaterial, material.asValue());
        } else {
            entity.storeMode(kMaterialModeShift, mode, kSlotMaterial);
        }
    }

    // The plot style's mode is two flags; an explicit one is followed by its reference, which is kept as read.
    template <class Reads>
    static void plotStyleOfMode(KoDbImpEntity& entity, Reads& in, std::uint32_t mode)
    {
        if (mode == kModeExplicit) {
            KoDbHardPointerId plotStyle;
            (void)in.readHardPointerId(&plotStyle);
            entity.storeMode(kPlotStyleModeShift, kModeExplicit, kSlotPlotStyle);
            entity.mSlots.setRaw(kSlotPlotStyle, plotStyle.asValue());
        } else {
            entity.storePlotStyle(markerId(mode));
        }
    }

    // Files before plot styles: the layer, then a flag for a linetype by layer or the linetype's reference.
    template <class Reads>
    static void oldFileReferences(KoDbImpEntity& entity, Reads& in)
    {
        layer(entity, in);
        bool byLayer = false;
        (void)in.readBool(&byLayer);
        linetypeOfMode(entity, in, byLayer ? kModeByLayer : kModeExplicit);
    }

    // Every filer but a drawing file starts with the references: layer, linetype (a wblock clone gives its mode
    // first, twice its value), then material and shadows, then the plot style, as far as the version knows them.
    template <class Reads>
    static void filerReferences(KoDbImpEntity& entity, Reads& in, KoDb::FilerType type, std::int32_t version)
    {
        layer(entity, in);
        if (type == KoDb::kWblockCloneFiler || type == KoDb::kUndoFiler) {
            std::uint32_t twice = 0;
            (void)in.readUInt32(&twice);
            linetypeOfMode(entity, in, static_cast<Mode>((twice / 2u) & 3u), type == KoDb::kUndoFiler);
        } else {
            linetypeOfMode(entity, in, kModeExplicit);
        }
        if (version >= kVersionMaterials) {
            if (type == KoDb::kUndoFiler) {
                std::uint32_t mode = 0;
                (void)in.readUInt32(&mode);
                materialOfMode(entity, in, static_cast<Mode>(mode & 3u));
            } else {
                KoDbHardPointerId material;
                (void)in.readHardPointerId(&material);
                entity.storeMaterial(material);
            }
            std::uint8_t shadows = 0;
            (void)in.readUInt8(&shadows);
            entity.storeShadowFlags(shadows);
        }
        if (type == KoDb::kIdXlateFiler && version >= kVersionFullColors && entity.hasColorObject()) {
            KoDbHardPointerId colorObject;
            (void)in.readHardPointerId(&colorObject);
            // A colour object that the translation does not take leaves the entity its colour index.
            if (colorObject.isNull())
                entity.mSecondWord &= ~(kFullColor | kColorObject);
            else
                entity.mColor = colorObject.asValue();
        }
        if (version >= kVersionPlotStyles) {
            std::int32_t low = 0;
            std::int32_t high = 0;
            (void)in.readBoolean(&low);
            (void)in.readBoolean(&high);
            plotStyleOfMode(entity, in, (low ? 1u : 0u) | (high ? 2u : 0u));
        }
    }

    // Files before full colours link each entity to its neighbours in the owning block's list: one flag when they
    // hold the next lower and higher handles, else both references. The block's list is rebuilt from these links
    // after reading.
    template <class Reads>
    static void neighbours(KoDbImpEntity& entity, Reads& in)
    {
        KoDbStub& stub = *entity.stub();
        bool consecutive = false;
        (void)in.readBool(&consecutive);
        KoDbSoftPointerId previous;
        KoDbSoftPointerId next;
        if (!consecutive) {
            if (auto* memory = dynamic_cast<KoDbMemoryZsfFiler*>(in.filer())) {
                KoDbObjectId found;
                (void)memory->readRelativeReference(found, stub.ownHandle());
                previous = found;
                found = KoDbObjectId();
                (void)memory->readRelativeReference(found, stub.ownHandle());
                next = found;
            } else {
                (void)in.readSoftPointerId(&previous);
                (void)in.readSoftPointerId(&next);
            }
        } else if (KoDbDatabase* db = stub.database()) {
            const KoDbHandle own = stub.ownHandle();
            KoDbObjectId found;
            if (own.value() > 1 && db->getKoDbObjectId(found, true, KoDbHandle(own.value() - 1)) == Tarn::eOk)
                previous = found;
            if (db->getKoDbObjectId(found, true, KoDbHandle(own.value() + 1)) == Tarn::eOk)
                next = found;
        }
        kodb::noteEntityLinks(stub, previous, next);
    }

    // Before full colours: the colour index alone; an entity outside any database read by a filer other than a
    // drawing file is preceded by two words that are not kept.
    template <class Reads>
    static void colorIndex(KoDbImpEntity& entity, Reads& in, bool fileForm)
    {
        if (!fileForm && !entity.stub()) {
            std::int32_t ignored = 0;
            (void)in.readInt32(&ignored);
            (void)in.readInt32(&ignored);
        }
        entity.storeColorIndex(static_cast<std::uint16_t>(unsigned16(in, fileForm) & kColorIndexMask));
    }

    // Full colours: the colour word holds the index and flags for what follows, a colour object's reference or a
    // packed colour, and a transparency.
    template <class Reads>
    static void colorWord(KoDbImpEntity& entity, Reads& in, bool fileForm)
    {
        const std::uint16_t word = unsigned16(in, fileForm);
        entity.storeColorIndex(static_cast<std::uint16_t>(word & kColorIndexMask));
        if (word & kColorWordFull) {
            if (word & kColorWordObject) {
                KoDbHardPointerId colorObject;
                (void)in.readHardPointerId(&colorObject);
                if (!colorObject.isNull()) {
                    entity.mSecondWord |= kFullColor | kColorObject;
                    entity.mColor = colorObject.asValue();
                }
            } else {
                const std::uint32_t packed = unsigned32(in, fileForm);
                entity.mSecondWord = static_cast<std::uint16_t>((entity.mSecondWord | kFullColor) & ~kColorObject);
                entity.mColor = packed;
            }
        }
        const std::uint32_t transparency = (word & kColorWordTransparency) ? unsigned32(in, fileForm) : 0u;
        KoCmTransparency value;
        value.serializeIn(transparency);
        entity.storeTransparency(value);
    }

    // Drawing files since plot styles hold the references after the linetype scale: layer, linetype mode (and
    // reference), material mode (and reference) with the shadows, and the plot style.
    template <class Reads>
    static void fileReferences(KoDbImpEntity& entity, Reads& in, std::int32_t version)
    {
        layer(entity, in);
        linetypeOfMode(entity, in, static_cast<Mode>(readTwoBits(in)));
        if (version >= kVersionMaterials) {
            materialOfMode(entity, in, static_cast<Mode>(readTwoBits(in)));
            std::uint8_t shadows = 0;
            (void)in.readUInt8(&shadows);
            entity.storeShadowFlags(shadows);
        }
        // The plot style's mode comes low bit first.
        const std::uint32_t reversed = readTwoBits(in);
        plotStyleOfMode(entity, in, (reversed >> 1) | ((reversed & 1u) << 1));
    }
};

Tarn::ErrorStatus KoDbImpEntity::zsfInFields(KoDbZsfFiler* filer)
{
    // The drawing reader's own filer is read in line; every other through its operations.
    return kodb::withFilerReads(filer, [&](auto& in) -> Tarn::ErrorStatus {
        using Reading = FieldsReading;
        const std::int32_t version = in.version();
        const KoDb::FilerType type = in.filerType();
        const bool file = type == KoDb::kFileFiler;

        if (file && version < kVersionPlotStyles) {
            Reading::oldFileReferences(*this, in);
        } else if (!file) {
            Reading::filerReferences(*this, in, type, version);
            // These filers want the references alone.
            if (type == KoDb::kIdFiler || type == KoDb::kPurgeFiler || type == KoDb::kIdXlateFiler)
                return in.status();
        }
        if (in.status() != Tarn::eOk)
            return in.status();

        if (file && version < kVersionFullColors && stub())
            Reading::neighbours(*this, in);
        const bool fileForm = file && stub();
        if (version < kVersionFullColors)
            Reading::colorIndex(*this, in, fileForm);
        else
            Reading::colorWord(*this, in, fileForm);

        double scale = 1.0;
        (void)in.readDouble(&scale);
        storeLinetypeScale(scale);
        if (fileForm && version >= kVersionPlotStyles)
            Reading::fileReferences(*this, in, version);
        if (fileForm && version < kVersionMaterials) {
            // Older files know no material: by layer in a database.
            if (database())
                storeMode(kMaterialModeShift, kModeByLayer, kSlotMaterial);
            else
                storeMaterial(KoDbObjectId::kNull);
        }
        storeVisibilityBits(Reading::unsigned16(in, fileForm));
        if (version >= kVersionPlotStyles) {
            std::uint8_t weight = kLineWeightIndexByLayer;
            (void)in.readUInt8(&weight);
            storeLineWeightIndex(static_cast<std::uint8_t>(weight & kLineWeightMask));
        }
        // A recovering read repairs what it cannot hold: a colour index past the table and a linetype scale that is
        // no positive real. The line weight is kept to the table by its mask.
        if (KoDbAuditInfo* info = filer->getAuditInfo(); info && in.status() == Tarn::eOk && database())
            repairReadValues(*info);
        return in.status();
    });
}

Tarn::ErrorStatus KoDbEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The object's fields and the entity's go into one form of the filer's writes, an undo record's as one run.
    return kodb::withFilerWrites(filer, [&](auto& writes) -> Tarn::ErrorStatus {
        return kodb::inOneRun(writes, [&](auto& out) -> Tarn::ErrorStatus {
            const Tarn::ErrorStatus status = kodb::writeObjectFields(*this, filer, out);
            if (status != Tarn::eOk)
                return status;
            return entityImp()->writeFields(out);
        });
    });
}

Tarn::ErrorStatus KoDbEntity::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    return entityImp()->zsfInFields(filer);
}

Tarn::ErrorStatus KoDbEntity::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return entityImp()->ztxOutFields(filer);
}

Tarn::ErrorStatus KoDbEntity::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    return entityImp()->ztxInFields(filer);
}
