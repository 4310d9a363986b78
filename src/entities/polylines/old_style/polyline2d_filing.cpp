// The binary and exchange records of a 2D polyline. The vertices follow the polyline as records of their own,
// and its sequence end closes them.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/curves/curve/messages.h"
#include "entities/curves/curve/simple_entity_values.h"
#include "entities/polylines/old_style/header_groups.h"
#include "entities/polylines/old_style/legacy_slots.h"
#include "entities/polylines/old_style/polyline2d_imp.h"

namespace {

using enum kodb::polylines::HeaderGroup;

} // namespace

namespace kodb::polylines {

// The list of vertices and the sequence end, which every filer carries: the marker that stands for "no sequence
// end" travels as a flag except in drawing files.
Tarn::ErrorStatus writeVertexChain(KoDbZsfFiler* filer, const KoDbImpComplexHeader& header)
{
    const Tarn::ErrorStatus status = const_cast<KoDbImpComplexHeader&>(header).subEntities().zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const bool marker = header.hasNoSequenceEnd();
    if (!filer->isFileFiler())
        (void)filer->writeBool(marker);
    if (filer->isFileFiler() || !marker)
        (void)filer->writeHardOwnershipId(header.sequenceEndId());
    return filer->filerStatus();
}

Tarn::ErrorStatus readVertexChain(KoDbZsfFiler* filer, KoDbImpComplexHeader& header)
{
    if (const Tarn::ErrorStatus status = header.subEntities().zsfInFields(filer); status != Tarn::eOk)
        return status;
    bool marker = false;
    if (!filer->isFileFiler())
        if (const Tarn::ErrorStatus status = filer->readBool(&marker); status != Tarn::eOk)
            return status;
    if (marker) {
        header.setNoSequenceEnd();
        return filer->filerStatus();
    }
    KoDbHardOwnershipId sequenceEnd;
    if (const Tarn::ErrorStatus status = filer->readHardOwnershipId(&sequenceEnd); status != Tarn::eOk)
        return status;
    header.setSequenceEndId(sequenceEnd);
    // A sequence end already in memory learns its header.
    if (filer->isFileFiler() && !sequenceEnd.isNull() && header.objectId()) {
        KoDbObject* object = nullptr;
        if (sequenceEnd.stub()->residentObject() && sequenceEnd.stub()->getObject(object) == Tarn::eOk && object &&
            object->ownerId() != header.objectId())
            (void)object->imp()->setOwnerId(header.objectId());
    }
    return filer->filerStatus();
}

} // namespace kodb::polylines

Tarn::ErrorStatus KoDb2dPolyline::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImp2dPolyline* p = poly2dImp();
    if (!kodb::onlySeeksReferences(filer, false)) {
        (void)filer->writeUInt16(p->flags & KoDbImp2dPolyline::kFiledFlags);
        (void)filer->writeUInt16(p->curveType);
        (void)filer->writeDouble(p->defaultStartWidth);
        (void)filer->writeDouble(p->defaultEndWidth);
        const bool compact = kodb::filesCompactly(filer);
        if (compact)
            (void)kodb::writeCompactThickness(filer, *p);
        else
            (void)filer->writeDouble(p->thickness());
        (void)filer->writeDouble(p->elevation);
        if (compact)
            (void)kodb::writeCompactNormal(filer, *p);
        else
            (void)filer->writeVector3d(p->normalValue());
    }
    return kodb::polylines::writeVertexChain(filer, *p);
}

// Values are read into locals and stored only when all of them arrived.
Tarn::ErrorStatus KoDb2dPolyline::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImp2dPolyline* p = poly2dImp();
    if (!kodb::onlySeeksReferences(filer, true)) {
        std::uint16_t flags = 0;
        std::uint16_t curveType = 0;
        double start = 0.0;
        double end = 0.0;
        double height = 0.0;
        double elevation = 0.0;
        bool plusZ = false;
        KoGeVector3d normal = KoGeVector3d::kZAxis;
        (void)filer->readUInt16(&flags);
        (void)filer->readUInt16(&curveType);
        (void)filer->readDouble(&start);
        (void)filer->readDouble(&end);
        const bool compact = kodb::filesCompactly(filer);
        if (compact)
            (void)kodb::readCompactThickness(filer, height);
        else
            (void)filer->readDouble(&height);
        (void)filer->readDouble(&elevation);
        if (compact)
            (void)kodb::readCompactNormal(filer, plusZ, normal);
        else
            (void)filer->readVector3d(&normal);
        if (const Tarn::ErrorStatus read = filer->filerStatus(); read != Tarn::eOk)
            return read;
        // The grip states are the polyline's own; they never come from a record.
        p->flags = (flags & KoDbImp2dPolyline::kFiledFlags) |
                   (p->flags & (KoDbImp2dPolyline::kGripRecording | KoDbImp2dPolyline::kGripState));
        p->curveType = curveType;
        p->defaultStartWidth = start;
        p->defaultEndWidth = end;
        p->storeThickness(height);
        p->elevation = elevation;
        if (compact)
            kodb::storeCompactNormal(*p, plusZ, normal);
        else if (normal.lengthSqrd() >= 1e-10)
            (void)p->storeNormal(normal);
    }
    if (const Tarn::ErrorStatus chain = kodb::polylines::readVertexChain(filer, *p); chain != Tarn::eOk)
        return chain;
    if (filer->isFileFiler())
        return p->ensureTwoVertices();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dPolyline::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImp2dPolyline* p = poly2dImp();
    const bool defaults = filer->includesDefaultValues();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDb2dPolyline");
    (void)filer->writeInt16(kodb::ztx::kEntitiesFollow, 1);
    (void)filer->writePoint3d(kGroupPoint, KoGePoint3d(0.0, 0.0, p->elevation));
    if (p->thickness() != 0.0)
        (void)filer->writeDouble(kodb::ztx::kThickness, p->thickness());
    const std::uint16_t flags = p->flags & KoDbImp2dPolyline::kFiledFlags;
    if (defaults || flags != 0)
        (void)filer->writeInt16(kGroupFlags, static_cast<std::int16_t>(flags));
    if (defaults || p->defaultStartWidth != 0.0)
        (void)filer->writeDouble(kGroupStartWidth, p->defaultStartWidth);
    if (defaults || p->defaultEndWidth != 0.0)
        (void)filer->writeDouble(kGroupEndWidth, p->defaultEndWidth);
    const KoGeVector3d normal = p->normalValue();
    if (defaults || !normal.isEqualTo(KoGeVector3d::kZAxis))
        (void)filer->writeVector3d(kodb::ztx::kNormal, normal);
    if (defaults)
        for (const std::int16_t code : {kGroupMeshM, kGroupMeshN, kGroupDensityM, kGroupDensityN})
            (void)filer->writeInt16(code, 0);
    if (defaults || p->curveType != 0)
        (void)filer->writeInt16(kGroupCurveType, static_cast<std::int16_t>(p->curveType));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDb2dPolyline::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDb2dPolyline"))
        return filer->filerStatus();
    double elevation = 0.0;
    std::int16_t flags = 0;
    std::int16_t curveType = 0;
    double start = 0.0;
    double end = 0.0;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    double height = filer->thickness();
    resbuf item{};
    Tarn::ErrorStatus read = Tarn::eOk;
    while ((read = filer->readResBuf(&item)) == Tarn::eOk) {
        switch (item.restype) {
        case kodb::ztx::kEntitiesFollow:
        case kGroupMeshM:
        case kGroupMeshN:
        case kGroupDensityM:
        case kGroupDensityN: break;
        case kGroupPoint: elevation = item.resval.rpoint[2]; break;
        case kodb::ztx::kThickness: height = item.resval.rreal; break;
        case kGroupStartWidth: start = item.resval.rreal; break;
        case kGroupEndWidth: end = item.resval.rreal; break;
        case kGroupFlags: flags = item.resval.rint; break;
        case kGroupCurveType: curveType = item.resval.rint; break;
        case kodb::ztx::kNormal: normal.set(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]); break;
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    if (read != Tarn::eEndOfFile)
        return read;
    assertWriteEnabled();
    KoDbImp2dPolyline* p = poly2dImp();
    p->elevation = elevation;
    p->flags = static_cast<std::uint16_t>(flags) & KoDbImp2dPolyline::kFiledFlags;
    p->curveType = static_cast<std::uint16_t>(curveType);
    p->defaultStartWidth = start;
    p->defaultEndWidth = end;
    p->storeThickness(height);
    (void)p->storeNormal(normal);
    if (filer->filerType() == KoDb::kFileFiler)
        kodb::polylines::rememberDefaultWidths(filer, start, end);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dPolyline::fillLegacyRecord(erstruc& record) const
{
    namespace legacy = kodb::polylines::legacy;
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    const KoDbImp2dPolyline* p = poly2dImp();
    record.setKind(legacy::kPolylineKind);
    *record.erInt(legacy::kPolyFlags) = static_cast<std::int16_t>(p->flags & KoDbImp2dPolyline::kFiledFlags);
    *record.erInt(legacy::kCurveType) = static_cast<std::int16_t>(p->curveType);
    *record.erReal(legacy::kDefaultStartWidth) = p->defaultStartWidth;
    *record.erReal(legacy::kDefaultEndWidth) = p->defaultEndWidth;
    for (const int mesh : {legacy::kMCount, legacy::kNCount, legacy::kMDensity, legacy::kNDensity})
        *record.erInt(mesh) = 0;
    record.thickness = p->thickness();
    record.elevation = p->elevation;
    const KoGeVector3d n = p->normalValue();
    record.extrusion[0] = n.x;
    record.extrusion[1] = n.y;
    record.extrusion[2] = n.z;
    return Tarn::eOk;
}

// The values are stored as the record holds them; only the normal goes through its check.
Tarn::ErrorStatus KoDb2dPolyline::setFromLegacyRecord(const erstruc& record)
{
    namespace legacy = kodb::polylines::legacy;
    const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    auto& slots = const_cast<erstruc&>(record);
    KoDbImp2dPolyline* p = poly2dImp();
    p->flags = static_cast<std::uint16_t>(*slots.erInt(legacy::kPolyFlags)) & KoDbImp2dPolyline::kFiledFlags;
    p->curveType = static_cast<std::uint16_t>(*slots.erInt(legacy::kCurveType));
    p->defaultStartWidth = *slots.erReal(legacy::kDefaultStartWidth);
    p->defaultEndWidth = *slots.erReal(legacy::kDefaultEndWidth);
    p->storeThickness(record.thickness);
    p->elevation = record.elevation;
    return setNormal(KoGeVector3d(record.extrusion[0], record.extrusion[1], record.extrusion[2]));
}
