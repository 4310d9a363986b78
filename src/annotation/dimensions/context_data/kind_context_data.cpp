// The per-scale data of the angular, radial, jogged radial, diametric and ordinate dimensions: the points that place
// each kind's dimension line, arc, chord or leader at one scale.

#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"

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

// Copies the kind's points when the range takes them (with copyPoints, given data of the kind's own class), then
// the parent's part (with copyParent).
template <class Kind, class CopyPoints, class CopyParent>
Tarn::ErrorStatus copyKind(Kind& self, const KoRxObject* other, CopyPoints copyPoints, CopyParent copyParent)
{
    self.assertWriteEnabled();
    switch (copyRangeOf<Kind>(other)) {
    case CopyFrom::kNothing: return Tarn::eIllegalEntityType;
    case CopyFrom::kAll:
        copyPoints(*Kind::cast(other));
        (void)self.setModified(true);
        break;
    case CopyFrom::kParentOnly: break;
    }
    return copyParent();
}

} // namespace

// A kind point's getter and its setter, which marks the data for a rebuild.
#define KODB_KIND_POINT(CLASS, IMP, GETTER, SETTER)           \
    KoGePoint3d CLASS::GETTER() const                         \
    {                                                         \
        return IMP()->GETTER;                                 \
    }                                                         \
    Tarn::ErrorStatus CLASS::SETTER(const KoGePoint3d& point) \
    {                                                         \
        touchKindPoint();                                     \
        IMP()->GETTER = point;                                \
        return Tarn::eOk;                                     \
    }

// A kind's frame: the constructor, which gives the parent a new private part of the kind, the destructor, the typed
// access to that part, and the copy, which takes the kind's own points from data of its class.
#define KODB_DIMENSION_KIND(CLASS, PARENT, IMP_CLASS, IMP, PARENT_IMP)                                   \
    CLASS::CLASS() : PARENT(new IMP_CLASS(this)) {}                                                      \
    CLASS::~CLASS() = default;                                                                           \
    IMP_CLASS* CLASS::IMP() const                                                                        \
    {                                                                                                    \
        return static_cast<IMP_CLASS*>(PARENT_IMP());                                                    \
    }                                                                                                    \
    Tarn::ErrorStatus CLASS::copyFrom(const KoRxObject* other)                                           \
    {                                                                                                    \
        return copyKind(                                                                                 \
            *this, other, [this](const CLASS& from) { IMP()->kindPoints() = from.IMP()->kindPoints(); }, \
            [this, other] { return PARENT::copyFrom(other); });                                          \
    }

// The angular kinds

KODB_DIMENSION_KIND(KoDbAngularDimensionObjectContextData, KoDbDimensionObjectContextData,
                    KoDbImpAngularDimensionObjectContextData, angularImp, dimensionImp)

KODB_KIND_POINT(KoDbAngularDimensionObjectContextData, angularImp, arcPoint, setArcPoint)

// The radial kind

KODB_DIMENSION_KIND(KoDbRadialDimensionObjectContextData, KoDbDimensionObjectContextData,
                    KoDbImpRadialDimensionObjectContextData, radialImp, dimensionImp)

KoDbRadialDimensionObjectContextData::KoDbRadialDimensionObjectContextData(KoDbImpRadialDimensionObjectContextData* imp)
    : KoDbDimensionObjectContextData(imp)
{}

KODB_KIND_POINT(KoDbRadialDimensionObjectContextData, radialImp, chordPoint, setChordPoint)

// The jogged radial kind

KODB_DIMENSION_KIND(KoDbRadialDimensionLargeObjectContextData, KoDbRadialDimensionObjectContextData,
                    KoDbImpRadialDimensionLargeObjectContextData, largeImp, radialImp)

KODB_KIND_POINT(KoDbRadialDimensionLargeObjectContextData, largeImp, overrideCenter, setOverrideCenter)
KODB_KIND_POINT(KoDbRadialDimensionLargeObjectContextData, largeImp, jogPoint, setJogPoint)

// The diametric kind

KODB_DIMENSION_KIND(KoDbDiametricDimensionObjectContextData, KoDbDimensionObjectContextData,
                    KoDbImpDiametricDimensionObjectContextData, diametricImp, dimensionImp)

KODB_KIND_POINT(KoDbDiametricDimensionObjectContextData, diametricImp, chordPoint, setChordPoint)
KODB_KIND_POINT(KoDbDiametricDimensionObjectContextData, diametricImp, farChordPoint, setFarChordPoint)

// The ordinate kind

KODB_DIMENSION_KIND(KoDbOrdinateDimensionObjectContextData, KoDbDimensionObjectContextData,
                    KoDbImpOrdinateDimensionObjectContextData, ordinateImp, dimensionImp)

KODB_KIND_POINT(KoDbOrdinateDimensionObjectContextData, ordinateImp, origin, setOrigin)
KODB_KIND_POINT(KoDbOrdinateDimensionObjectContextData, ordinateImp, leaderEndPoint, setLeaderEndPoint)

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
