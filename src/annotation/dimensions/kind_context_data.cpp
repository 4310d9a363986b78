// The per-scale data of the angular, radial, jogged radial, diametric and ordinate dimensions: the points that place
// each kind's dimension line, arc, chord or leader at one scale.

#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/storage/container/format_versions.h>

#include "annotation/dimensions/dimension_context_data_imp.h"

#define KODB_DIMENSION_DATA_CLASS(CLASS, PARENT, RECORD)                                                     \
    KORX_CONS_DEFINE_MEMBERS(CLASS, PARENT, .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 0,       \
                             .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed | \
                                           KoDbProxyFlags::kDisablesProxyWarning,                            \
                             .ztxName = RECORD, .appName = u"Plexibase Classes")

KODB_DIMENSION_DATA_CLASS(KoDbAngularDimensionObjectContextData, KoDbDimensionObjectContextData,
                          u"KODB_ANGDIMOBJECTCONTEXTDATA_CLASS")
KODB_DIMENSION_DATA_CLASS(KoDbRadialDimensionObjectContextData, KoDbDimensionObjectContextData,
                          u"KODB_RADIMOBJECTCONTEXTDATA_CLASS")
KODB_DIMENSION_DATA_CLASS(KoDbRadialDimensionLargeObjectContextData, KoDbRadialDimensionObjectContextData,
                          u"KODB_RADIMLRGOBJECTCONTEXTDATA_CLASS")
KODB_DIMENSION_DATA_CLASS(KoDbDiametricDimensionObjectContextData, KoDbDimensionObjectContextData,
                          u"KODB_DMDIMOBJECTCONTEXTDATA_CLASS")
KODB_DIMENSION_DATA_CLASS(KoDbOrdinateDimensionObjectContextData, KoDbDimensionObjectContextData,
                          u"KODB_ORDDIMOBJECTCONTEXTDATA_CLASS")

namespace {

// How a kind copies: data of its own class or of a descendant give their points and then the parent's part; data of
// an ancestor class give the parent's part alone; data of any other class give nothing.
enum class CopyFrom { kAll, kParentOnly, kNothing };

template <class Kind>
CopyFrom copyRangeOf(const KoRxObject* other)
{
    if (Kind::cast(other))
        return CopyFrom::kAll;
    if (KoDbDimensionObjectContextData::cast(other) && Kind::desc()->isDerivedFrom(other->isA()))
        return CopyFrom::kParentOnly;
    return CopyFrom::kNothing;
}

} // namespace

// The angular kinds

KoDbAngularDimensionObjectContextData::KoDbAngularDimensionObjectContextData()
    : KoDbDimensionObjectContextData(new KoDbImpAngularDimensionObjectContextData(this))
{}

KoDbAngularDimensionObjectContextData::~KoDbAngularDimensionObjectContextData() = default;

KoDbImpAngularDimensionObjectContextData* KoDbAngularDimensionObjectContextData::angularImp() const
{
    return static_cast<KoDbImpAngularDimensionObjectContextData*>(dimensionImp());
}

KoGePoint3d KoDbAngularDimensionObjectContextData::arcPoint() const
{
    return angularImp()->arcPoint;
}

Tarn::ErrorStatus KoDbAngularDimensionObjectContextData::setArcPoint(const KoGePoint3d& point)
{
    touchKindPoint();
    angularImp()->arcPoint = point;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAngularDimensionObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    switch (copyRangeOf<KoDbAngularDimensionObjectContextData>(other)) {
    case CopyFrom::kNothing: return Tarn::eIllegalEntityType;
    case CopyFrom::kAll:
        angularImp()->arcPoint = cast(other)->angularImp()->arcPoint;
        (void)setModified(true);
        break;
    case CopyFrom::kParentOnly: break;
    }
    return KoDbDimensionObjectContextData::copyFrom(other);
}

// The radial kind

KoDbRadialDimensionObjectContextData::KoDbRadialDimensionObjectContextData()
    : KoDbDimensionObjectContextData(new KoDbImpRadialDimensionObjectContextData(this))
{}

KoDbRadialDimensionObjectContextData::KoDbRadialDimensionObjectContextData(KoDbImpRadialDimensionObjectContextData* imp)
    : KoDbDimensionObjectContextData(imp)
{}

KoDbRadialDimensionObjectContextData::~KoDbRadialDimensionObjectContextData() = default;

KoDbImpRadialDimensionObjectContextData* KoDbRadialDimensionObjectContextData::radialImp() const
{
    return static_cast<KoDbImpRadialDimensionObjectContextData*>(dimensionImp());
}

KoGePoint3d KoDbRadialDimensionObjectContextData::chordPoint() const
{
    return radialImp()->chordPoint;
}

Tarn::ErrorStatus KoDbRadialDimensionObjectContextData::setChordPoint(const KoGePoint3d& point)
{
    touchKindPoint();
    radialImp()->chordPoint = point;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbRadialDimensionObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    switch (copyRangeOf<KoDbRadialDimensionObjectContextData>(other)) {
    case CopyFrom::kNothing: return Tarn::eIllegalEntityType;
    case CopyFrom::kAll:
        radialImp()->chordPoint = cast(other)->radialImp()->chordPoint;
        (void)setModified(true);
        break;
    case CopyFrom::kParentOnly: break;
    }
    return KoDbDimensionObjectContextData::copyFrom(other);
}

// The jogged radial kind

KoDbRadialDimensionLargeObjectContextData::KoDbRadialDimensionLargeObjectContextData()
    : KoDbRadialDimensionObjectContextData(new KoDbImpRadialDimensionLargeObjectContextData(this))
{}

KoDbRadialDimensionLargeObjectContextData::~KoDbRadialDimensionLargeObjectContextData() = default;

KoDbImpRadialDimensionLargeObjectContextData* KoDbRadialDimensionLargeObjectContextData::largeImp() const
{
    return static_cast<KoDbImpRadialDimensionLargeObjectContextData*>(radialImp());
}

KoGePoint3d KoDbRadialDimensionLargeObjectContextData::overrideCenter() const
{
    return largeImp()->overrideCenter;
}

Tarn::ErrorStatus KoDbRadialDimensionLargeObjectContextData::setOverrideCenter(const KoGePoint3d& point)
{
    touchKindPoint();
    largeImp()->overrideCenter = point;
    return Tarn::eOk;
}

KoGePoint3d KoDbRadialDimensionLargeObjectContextData::jogPoint() const
{
    return largeImp()->jogPoint;
}

Tarn::ErrorStatus KoDbRadialDimensionLargeObjectContextData::setJogPoint(const KoGePoint3d& point)
{
    touchKindPoint();
    largeImp()->jogPoint = point;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbRadialDimensionLargeObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    switch (copyRangeOf<KoDbRadialDimensionLargeObjectContextData>(other)) {
    case CopyFrom::kNothing: return Tarn::eIllegalEntityType;
    case CopyFrom::kAll:
        largeImp()->overrideCenter = cast(other)->largeImp()->overrideCenter;
        largeImp()->jogPoint = cast(other)->largeImp()->jogPoint;
        (void)setModified(true);
        break;
    case CopyFrom::kParentOnly: break;
    }
    return KoDbRadialDimensionObjectContextData::copyFrom(other);
}

// The diametric kind

KoDbDiametricDimensionObjectContextData::KoDbDiametricDimensionObjectContextData()
    : KoDbDimensionObjectContextData(new KoDbImpDiametricDimensionObjectContextData(this))
{}

KoDbDiametricDimensionObjectContextData::~KoDbDiametricDimensionObjectContextData() = default;

KoDbImpDiametricDimensionObjectContextData* KoDbDiametricDimensionObjectContextData::diametricImp() const
{
    return static_cast<KoDbImpDiametricDimensionObjectContextData*>(dimensionImp());
}

KoGePoint3d KoDbDiametricDimensionObjectContextData::chordPoint() const
{
    return diametricImp()->chordPoint;
}

Tarn::ErrorStatus KoDbDiametricDimensionObjectContextData::setChordPoint(const KoGePoint3d& point)
{
    touchKindPoint();
    diametricImp()->chordPoint = point;
    return Tarn::eOk;
}

KoGePoint3d KoDbDiametricDimensionObjectContextData::farChordPoint() const
{
    return diametricImp()->farChordPoint;
}

Tarn::ErrorStatus KoDbDiametricDimensionObjectContextData::setFarChordPoint(const KoGePoint3d& point)
{
    touchKindPoint();
    diametricImp()->farChordPoint = point;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDiametricDimensionObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    switch (copyRangeOf<KoDbDiametricDimensionObjectContextData>(other)) {
    case CopyFrom::kNothing: return Tarn::eIllegalEntityType;
    case CopyFrom::kAll:
        diametricImp()->chordPoint = cast(other)->diametricImp()->chordPoint;
        diametricImp()->farChordPoint = cast(other)->diametricImp()->farChordPoint;
        (void)setModified(true);
        break;
    case CopyFrom::kParentOnly: break;
    }
    return KoDbDimensionObjectContextData::copyFrom(other);
}

// The ordinate kind

KoDbOrdinateDimensionObjectContextData::KoDbOrdinateDimensionObjectContextData()
    : KoDbDimensionObjectContextData(new KoDbImpOrdinateDimensionObjectContextData(this))
{}

KoDbOrdinateDimensionObjectContextData::~KoDbOrdinateDimensionObjectContextData() = default;

KoDbImpOrdinateDimensionObjectContextData* KoDbOrdinateDimensionObjectContextData::ordinateImp() const
{
    return static_cast<KoDbImpOrdinateDimensionObjectContextData*>(dimensionImp());
}

KoGePoint3d KoDbOrdinateDimensionObjectContextData::origin() const
{
    return ordinateImp()->origin;
}

Tarn::ErrorStatus KoDbOrdinateDimensionObjectContextData::setOrigin(const KoGePoint3d& point)
{
    touchKindPoint();
    ordinateImp()->origin = point;
    return Tarn::eOk;
}

KoGePoint3d KoDbOrdinateDimensionObjectContextData::leaderEndPoint() const
{
    return ordinateImp()->leaderEndPoint;
}

Tarn::ErrorStatus KoDbOrdinateDimensionObjectContextData::setLeaderEndPoint(const KoGePoint3d& point)
{
    touchKindPoint();
    ordinateImp()->leaderEndPoint = point;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbOrdinateDimensionObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    switch (copyRangeOf<KoDbOrdinateDimensionObjectContextData>(other)) {
    case CopyFrom::kNothing: return Tarn::eIllegalEntityType;
    case CopyFrom::kAll:
        ordinateImp()->origin = cast(other)->ordinateImp()->origin;
        ordinateImp()->leaderEndPoint = cast(other)->ordinateImp()->leaderEndPoint;
        (void)setModified(true);
        break;
    case CopyFrom::kParentOnly: break;
    }
    return KoDbDimensionObjectContextData::copyFrom(other);
}

// The default data of each kind

KoDbDimensionObjectContextData* getDimensionCurrentContextData(const KoDbDimension* dimension)
{
    return getDimensionAnnoScaleCurrentContextData(dimension);
}

KoDbAlignedDimensionObjectContextData* getAlignedDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension)
{
    return KoDbAlignedDimensionObjectContextData::cast(getDimensionAnnoScaleDefaultContextData(dimension));
}

KoDbAngularDimensionObjectContextData* getAngularDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension)
{
    return KoDbAngularDimensionObjectContextData::cast(getDimensionAnnoScaleDefaultContextData(dimension));
}

KoDbRadialDimensionObjectContextData* getRadialDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension)
{
    return KoDbRadialDimensionObjectContextData::cast(getDimensionAnnoScaleDefaultContextData(dimension));
}

KoDbRadialDimensionLargeObjectContextData*
getRadialDimensionLargeAnnoScaleDefaultContextData(const KoDbDimension* dimension)
{
    return KoDbRadialDimensionLargeObjectContextData::cast(getDimensionAnnoScaleDefaultContextData(dimension));
}

KoDbDiametricDimensionObjectContextData*
getDiametricDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension)
{
    return KoDbDiametricDimensionObjectContextData::cast(getDimensionAnnoScaleDefaultContextData(dimension));
}

KoDbOrdinateDimensionObjectContextData* getOrdinateDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension)
{
    return KoDbOrdinateDimensionObjectContextData::cast(getDimensionAnnoScaleDefaultContextData(dimension));
}
