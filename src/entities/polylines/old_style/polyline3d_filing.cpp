// The binary and exchange records of a 3D polyline; its vertices follow as records of their own.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/curves/curve/messages.h"
#include "entities/curves/curve/simple_entity_values.h"
#include "entities/polylines/old_style/header_groups.h"
#include "entities/polylines/old_style/legacy_slots.h"
#include "entities/polylines/old_style/polyline3d_imp.h"

namespace {

// Written on every 3D polyline, with the other bits added to it: a closed cubic fit gives 8 + 4 +
// 1 = 13. Neither reader below tests this bit.
constexpr std::int16_t kPolyFlags3d = 8;
constexpr std::int16_t kPolyFlagSpline = 4;
constexpr std::int16_t kPolyFlagClosed = 1;

// Any type other than the two fits gives 0. The binary reader keeps an unknown type as it stands,
// so such a polyline goes out with the spline bit set but curve type 0, which ztxInFields reads
// back as simple.
std::int16_t curveTypeOf(KoDb::Poly3dType type)
{
    switch (type) {
    case KoDb::k3dQuadSplinePoly: return 5;
    case KoDb::k3dCubicSplinePoly: return 6;
    default: return 0;
    }
}

} // namespace

// The order is the contract with zsfInFields: entity fields, type byte, closed byte, then the
// vertex chain. A change here needs the same change there, as the bytes carry no codes to tell
// them apart.
Tarn::ErrorStatus KoDb3dPolyline::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImp3dPolyline* p = poly3dImp();
    (void)filer->writeUInt8(static_cast<std::uint8_t>(p->polyType));
    (void)filer->writeUInt8(p->closed ? 1 : 0);
    // The results of the two byte writes are dropped, so the answer of the vertex chain is the one
    // the caller gets.
    return kodb::polylines::writeVertexChain(filer, *p);
}

Tarn::ErrorStatus KoDb3dPolyline::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImp3dPolyline* p = poly3dImp();
    // Both bytes go to locals first, so a failed read of the closed byte leaves the polyline's
    // type and closed state as they were.
    std::uint8_t type = 0;
    std::uint8_t closed = 0;
    (void)filer->readUInt8(&type);
    if (const Tarn::ErrorStatus read = filer->readUInt8(&closed); read != Tarn::eOk)
        return read;
    // A type the polyline cannot have is left for the audit to find; it draws as simple meanwhile.
    p->polyType = static_cast<KoDb::Poly3dType>(type);
    p->closed = closed != 0;
    if (const Tarn::ErrorStatus chain = kodb::polylines::readVertexChain(filer, *p); chain != Tarn::eOk)
        return chain;
    // Only a read from a file goes on to ensureTwoVertices, and only after the chain is read,
    // since it works on the vertices. Any other filer gets back just the list it carried.
    if (filer->isFileFiler())
        return p->ensureTwoVertices();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolyline::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImp3dPolyline* p = poly3dImp();
    const bool defaults = filer->includesDefaultValues();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDb3dPolyline");
    (void)filer->writeInt16(kodb::ztx::kEntitiesFollow, 1);
    (void)filer->writePoint3d(kodb::polylines::kGroupPoint, KoGePoint3d::kOrigin);
    // The flags are built up from the type and the closed state at each write; the polyline stores
    // no flag word. fillLegacyRecord builds the same value and has to stay in step.
    std::int16_t flags = kPolyFlags3d;
    if (p->polyType != KoDb::k3dSimplePoly)
        flags |= kPolyFlagSpline;
    if (p->closed)
        flags |= kPolyFlagClosed;
    (void)filer->writeInt16(kodb::polylines::kGroupFlags, flags);
    // These groups have constant values for a 3D polyline, so they are left out unless the filer
    // asks for defaults.
    if (defaults) {
        (void)filer->writeDouble(kodb::polylines::kGroupStartWidth, 0.0);
        (void)filer->writeDouble(kodb::polylines::kGroupEndWidth, 0.0);
        (void)filer->writeVector3d(kodb::ztx::kNormal, KoGeVector3d::kZAxis);
        for (const std::int16_t code : {kodb::polylines::kGroupMeshM, kodb::polylines::kGroupMeshN,
                                        kodb::polylines::kGroupDensityM, kodb::polylines::kGroupDensityN})
            (void)filer->writeInt16(code, 0);
    }
    const std::int16_t curveType = curveTypeOf(p->polyType);
    // A simple polyline omits its 0 unless defaults are wanted. The reader takes 0 as simple, so
    // the short form loses nothing.
    if (defaults || curveType != 0)
        (void)filer->writeInt16(kodb::polylines::kGroupCurveType, curveType);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDb3dPolyline::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDb3dPolyline"))
        return filer->filerStatus();
    // Starts at zero, so a slot that is never filled counts as an open, simple polyline.
    kodb::polylines::HeaderIntegers integers = {};
    if (const Tarn::ErrorStatus read = kodb::polylines::readHeaderGroups(filer, integers); read != Tarn::eOk)
        return read;
    // The slots go by position: 0 is the flags and 5 the curve type. The other integers of the
    // header have no use here.
    const std::int16_t flags = integers[0];
    const std::int16_t curveType = integers[5];
    // Comes after the header is read, so a refused header returns with the closed state and type
    // untouched.
    assertWriteEnabled();
    KoDbImp3dPolyline* p = poly3dImp();
    p->closed = (flags & kPolyFlagClosed) != 0;
    // A fit needs both the spline bit and a curve type. Flags 12 with type 5 give the quadratic
    // fit, while flags 8 with type 5, or flags 12 with type 0, give a simple polyline.
    if (!(flags & kPolyFlagSpline) || curveType == 0)
        p->polyType = KoDb::k3dSimplePoly;
    else if (curveType == 5)
        p->polyType = KoDb::k3dQuadSplinePoly;
    else if (curveType == 6)
        p->polyType = KoDb::k3dCubicSplinePoly;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolyline::fillLegacyRecord(erstruc& record) const
{
    namespace legacy = kodb::polylines::legacy;
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    const KoDbImp3dPolyline* p = poly3dImp();
    record.setKind(legacy::kPolylineKind);
    std::int16_t flags = kPolyFlags3d;
    if (p->polyType != KoDb::k3dSimplePoly)
        flags |= kPolyFlagSpline;
    if (p->closed)
        flags |= kPolyFlagClosed;
    *record.erInt(legacy::kPolyFlags) = flags;
    *record.erInt(legacy::kCurveType) = curveTypeOf(p->polyType);
    *record.erReal(legacy::kDefaultStartWidth) = 0.0;
    *record.erReal(legacy::kDefaultEndWidth) = 0.0;
    // Unlike the exchange record, which may omit them, the legacy record gets its constant slots
    // written each time: no mesh counts, no widths and the Z axis as extrusion.
    for (const int mesh : {legacy::kMCount, legacy::kNCount, legacy::kMDensity, legacy::kNDensity})
        *record.erInt(mesh) = 0;
    record.extrusion[0] = 0.0;
    record.extrusion[1] = 0.0;
    record.extrusion[2] = 1.0;
    return Tarn::eOk;
}

// An odd curve type with the spline bit is the quadratic fit, any other the cubic one.
Tarn::ErrorStatus KoDb3dPolyline::setFromLegacyRecord(const erstruc& record)
{
    namespace legacy = kodb::polylines::legacy;
    const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    // erInt hands out a writable pointer and is called on a non-const record, hence the cast. The
    // slots are only read here.
    auto& slots = const_cast<erstruc&>(record);
    const std::int16_t flags = *slots.erInt(legacy::kPolyFlags);
    KoDbImp3dPolyline* p = poly3dImp();
    // Only the lowest bit of the curve type counts: 5 & 1 is 1, the quadratic fit, and 6 & 1 is 0,
    // the cubic one. Without the spline bit the curve type is not looked at.
    if (!(flags & kPolyFlagSpline))
        p->polyType = KoDb::k3dSimplePoly;
    else
        p->polyType = (*slots.erInt(legacy::kCurveType) & 1) ? KoDb::k3dQuadSplinePoly : KoDb::k3dCubicSplinePoly;
    p->closed = (flags & kPolyFlagClosed) != 0;
    return Tarn::eOk;
}
