// The binary and exchange records of a polygon mesh; its vertices follow as records of their own.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/curves/curve/messages.h"
#include "entities/meshes/polygon_mesh_imp.h"
#include "entities/polylines/old_style/header_groups.h"
#include "entities/polylines/old_style/legacy_slots.h"
#include "entities/polylines/old_style/polyline2d_imp.h"

// Carries a polygon mesh's flags, type, sizes and densities between the object and three forms: a
// binary filer, an exchange filer and the legacy record. Each method lets KoDbEntity handle its
// part first and gives up with the mesh's part untouched if that fails. Only the binary pair also
// hands the vertex chain on, after the six values, so zsfInFields must read in exactly the order
// written here. The exchange form puts the type last, while the binary form has it second.
Tarn::ErrorStatus KoDbPolygonMesh::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpPolygonMesh* p = meshImp();
    (void)filer->writeUInt16(p->flags);
    (void)filer->writeInt16(p->meshType);
    (void)filer->writeInt16(p->mSize);
    (void)filer->writeInt16(p->nSize);
    (void)filer->writeInt16(p->mDensity);
    (void)filer->writeInt16(p->nDensity);
    return kodb::polylines::writeVertexChain(filer, *p);
}

Tarn::ErrorStatus KoDbPolygonMesh::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The values land directly in the mesh's fields, unlike in ztxInFields, which gathers them
    // first.
    KoDbImpPolygonMesh* p = meshImp();
    (void)filer->readUInt16(&p->flags);
    (void)filer->readInt16(&p->meshType);
    (void)filer->readInt16(&p->mSize);
    (void)filer->readInt16(&p->nSize);
    (void)filer->readInt16(&p->mDensity);
    if (const Tarn::ErrorStatus read = filer->readInt16(&p->nDensity); read != Tarn::eOk)
        return read;
    return kodb::polylines::readVertexChain(filer, *p);
}

Tarn::ErrorStatus KoDbPolygonMesh::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpPolygonMesh* p = meshImp();
    const bool defaults = filer->includesDefaultValues();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbPolygonMesh");
    (void)filer->writeInt16(kodb::ztx::kEntitiesFollow, 1);
    (void)filer->writePoint3d(kodb::polylines::kGroupPoint, KoGePoint3d::kOrigin);
    (void)filer->writeInt16(kodb::polylines::kGroupFlags, static_cast<std::int16_t>(p->flags));
    // These are constants rather than values of the mesh, so they go out only to a filer that asks
    // for defaults.
    if (defaults) {
        (void)filer->writeDouble(kodb::polylines::kGroupStartWidth, 0.0);
        (void)filer->writeDouble(kodb::polylines::kGroupEndWidth, 0.0);
        (void)filer->writeVector3d(kodb::ztx::kNormal, KoGeVector3d::kZAxis);
    }
    // The order is fixed by the group codes: each value's index is added to kGroupMeshM, so mSize
    // goes out under kGroupMeshM and meshType under kGroupMeshM + 4. Zeros are left out unless
    // defaults are wanted: a 4 by 3 mesh with zero densities and type 0 writes two groups here.
    const std::int16_t values[] = {p->mSize, p->nSize, p->mDensity, p->nDensity, p->meshType};
    for (std::int16_t i = 0; i < 5; ++i)
        if (defaults || values[i] != 0)
            (void)filer->writeInt16(static_cast<std::int16_t>(kodb::polylines::kGroupMeshM + i), values[i]);
    // The results of the single writes are dropped above; the filer's own status answers for them
    // all.
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbPolygonMesh::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    // Without the subclass marker the mesh keeps its values, and the answer is whatever status the
    // filer holds.
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbPolygonMesh"))
        return filer->filerStatus();
    // Slot 0 starts as the plain polygon mesh flag, so a record without a flags group still reads
    // as a mesh. The slots run flags, M, N, M density, N density, type.
    kodb::polylines::HeaderIntegers integers = {KoDbImpPolygonMesh::kPolygonMesh};
    if (const Tarn::ErrorStatus read = kodb::polylines::readHeaderGroups(filer, integers); read != Tarn::eOk)
        return read;
    // Reached only once the groups have been read, so a failed read leaves the mesh's own fields
    // as they were.
    assertWriteEnabled();
    KoDbImpPolygonMesh* p = meshImp();
    p->flags = static_cast<std::uint16_t>(integers[0]);
    p->mSize = integers[1];
    p->nSize = integers[2];
    p->mDensity = integers[3];
    p->nDensity = integers[4];
    p->meshType = integers[5];
    return Tarn::eOk;
}

namespace kodb::meshes {

// What both meshes write of a polyline header beside their own values: no widths, thickness or elevation, and
// the default normal.
void fillLegacyHeader(erstruc& record, std::int16_t flags, std::int16_t curveType, std::int16_t m, std::int16_t n,
                      std::int16_t mDensity, std::int16_t nDensity)
{
    namespace legacy = kodb::polylines::legacy;
    record.setKind(legacy::kPolylineKind);
    *record.erInt(legacy::kPolyFlags) = flags;
    *record.erInt(legacy::kCurveType) = curveType;
    *record.erInt(legacy::kMCount) = m;
    *record.erInt(legacy::kNCount) = n;
    *record.erInt(legacy::kMDensity) = mDensity;
    *record.erInt(legacy::kNDensity) = nDensity;
    *record.erReal(legacy::kDefaultStartWidth) = 0.0;
    *record.erReal(legacy::kDefaultEndWidth) = 0.0;
    record.thickness = 0.0;
    record.elevation = 0.0;
    // The Z axis, the same normal that ztxOutFields writes among the defaults.
    record.extrusion[0] = 0.0;
    record.extrusion[1] = 0.0;
    record.extrusion[2] = 1.0;
}

} // namespace kodb::meshes

Tarn::ErrorStatus KoDbPolygonMesh::fillLegacyRecord(erstruc& record) const
{
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpPolygonMesh* p = meshImp();
    // All six values are std::int16_t, so a swapped pair would compile unnoticed. The cast keeps
    // the flag bits, and setFromLegacyRecord casts them back.
    kodb::meshes::fillLegacyHeader(record, static_cast<std::int16_t>(p->flags), p->meshType, p->mSize, p->nSize,
                                   p->mDensity, p->nDensity);
    return Tarn::eOk;
}

// Stored as the record holds them, without checks.
Tarn::ErrorStatus KoDbPolygonMesh::setFromLegacyRecord(const erstruc& record)
{
    namespace legacy = kodb::polylines::legacy;
    const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    // The slots are reached through a non-const accessor; the cast serves only that, and the
    // record is only read.
    auto& slots = const_cast<erstruc&>(record);
    KoDbImpPolygonMesh* p = meshImp();
    // These are the six slots that fillLegacyHeader fills from its arguments; the widths,
    // thickness, elevation and extrusion are not read back.
    p->flags = static_cast<std::uint16_t>(*slots.erInt(legacy::kPolyFlags));
    p->meshType = *slots.erInt(legacy::kCurveType);
    p->mSize = *slots.erInt(legacy::kMCount);
    p->nSize = *slots.erInt(legacy::kNCount);
    p->mDensity = *slots.erInt(legacy::kMDensity);
    p->nDensity = *slots.erInt(legacy::kNDensity);
    return Tarn::eOk;
}
