// The per-scale data of the angular, radial, jogged radial, diametric and ordinate dimensions: the points that place
// each kind's dimension line, arc, chord or leader at one scale.

#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/storage/container/format_versions.h>

#include "annotation/dimensions/dimension_context_data_imp.h"

// Registers five runtime classes and gives each its points: constructors that hand the base an imp
// object of the matching type, accessors to the points held in that imp, and a copyFrom. Copying
// goes through copyKind, which sorts the source by its runtime class, takes the points where the
// source has them and then calls the parent's copyFrom, so one call climbs the class chain. The
// jogged radial kind has an extra step in that chain, since it derives from the radial kind and
// shares one imp with it. The free functions at the end fetch a dimension's current or default
// data and narrow the default data to a kind.
#define KODB_DIMENSION_DATA_CLASS(CLASS, PARENT, RECORD)                                                     \
    KORX_CONS_DEFINE_MEMBERS(CLASS, PARENT, .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 0,       \
                             .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed | \
                                           KoDbProxyFlags::kDisablesProxyWarning,                            \
                             .ztxName = RECORD, .appName = u"Plexibase Classes")

// The parent named in each row has to agree with the C++ base class, because cast and
// isDerivedFrom answer from the registered classes. The jogged radial row names the radial class,
// and copyRangeOf relies on that link to let jogged data copy from plain radial data.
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

// For a jogged radial target, a jogged source gives kAll, a plain radial source gives kParentOnly
// and a diametric source gives kNothing. For a plain radial target a jogged source gives kAll too:
// its chord point is copied and its two further points stay behind.
template <class Kind>
CopyFrom copyRangeOf(const KoRxObject* other)
{
    // The cast succeeds for Kind and for its descendants, and both hold the kind's points.
    if (Kind::cast(other))
        return CopyFrom::kAll;
    // The cast to the common base has to come first: KoRxObject and the classes between it and the
    // dimension data are ancestors of Kind as well, so the isDerivedFrom test alone would let in
    // objects that hold no dimension data.
    if (KoDbDimensionObjectContextData::cast(other) && Kind::desc()->isDerivedFrom(other->isA()))
        return CopyFrom::kParentOnly;
    return CopyFrom::kNothing;
}

// Copies the kind's points when the range takes them (with copyPoints, given data of the kind's own class), then
// the parent's part (with copyParent).
template <class Kind, class CopyPoints, class CopyParent>
Tarn::ErrorStatus copyKind(Kind& self, const KoRxObject* other, CopyPoints copyPoints, CopyParent copyParent)
{
    // Runs before the source is examined, so the target must be open for write even when the copy
    // ends in a refusal.
    self.assertWriteEnabled();
    switch (copyRangeOf<Kind>(other)) {
    // Leaves before a point or the parent's part has changed.
    case CopyFrom::kNothing: return Tarn::eIllegalEntityType;
    case CopyFrom::kAll:
        // kAll is returned only when this same cast gave a non-null result, so the dereference
        // holds.
        copyPoints(*Kind::cast(other));
        (void)self.setModified(true);
        break;
    case CopyFrom::kParentOnly: break;
    }
    // Both accepted ranges end here, and the parent's status is the result of the whole copy. For
    // the jogged radial kind this step is the radial copyFrom, which enters copyKind again with
    // the radial class as Kind and sorts the source anew.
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

// The angular kinds

KoDbAngularDimensionObjectContextData::KoDbAngularDimensionObjectContextData()
    : KoDbDimensionObjectContextData(new KoDbImpAngularDimensionObjectContextData(this))
{}

KoDbAngularDimensionObjectContextData::~KoDbAngularDimensionObjectContextData() = default;

// Other methods reach the angular point through this accessor, since the base hands out the imp as
// its own general type.
KoDbImpAngularDimensionObjectContextData* KoDbAngularDimensionObjectContextData::angularImp() const
{
    // The cast is unchecked; it holds because the constructor gives the base an imp of exactly
    // this type. A new constructor has to do the same.
    return static_cast<KoDbImpAngularDimensionObjectContextData*>(dimensionImp());
}

// The third argument serves twice, as the name of the public getter and as the name of the imp
// field it reads, so renaming one means renaming the other.
KODB_KIND_POINT(KoDbAngularDimensionObjectContextData, angularImp, arcPoint, setArcPoint)

Tarn::ErrorStatus KoDbAngularDimensionObjectContextData::copyFrom(const KoRxObject* other)
{
    // The parent call in the second lambda must stay qualified: a bare copyFrom(other) would find
    // this same method and recurse without end.
    return copyKind(
        *this, other,
        [this](const KoDbAngularDimensionObjectContextData& from) {
            angularImp()->arcPoint = from.angularImp()->arcPoint;
        },
        [this, other] { return KoDbDimensionObjectContextData::copyFrom(other); });
}

// The radial kind

KoDbRadialDimensionObjectContextData::KoDbRadialDimensionObjectContextData()
    : KoDbDimensionObjectContextData(new KoDbImpRadialDimensionObjectContextData(this))
{}

// Lets a derived kind supply its own larger imp instead of having a radial one made first. The imp
// must derive from the radial imp, because radialImp() casts to that type without a check.
KoDbRadialDimensionObjectContextData::KoDbRadialDimensionObjectContextData(KoDbImpRadialDimensionObjectContextData* imp)
    : KoDbDimensionObjectContextData(imp)
{}

KoDbRadialDimensionObjectContextData::~KoDbRadialDimensionObjectContextData() = default;

KoDbImpRadialDimensionObjectContextData* KoDbRadialDimensionObjectContextData::radialImp() const
{
    // Valid for jogged data as well, whose imp is a radial imp with more points.
    return static_cast<KoDbImpRadialDimensionObjectContextData*>(dimensionImp());
}

KODB_KIND_POINT(KoDbRadialDimensionObjectContextData, radialImp, chordPoint, setChordPoint)

Tarn::ErrorStatus KoDbRadialDimensionObjectContextData::copyFrom(const KoRxObject* other)
{
    // Also runs as the parent step of the jogged radial copy. With a plain radial source, the
    // jogged level copies no points and this level then copies the chord point.
    return copyKind(
        *this, other,
        [this](const KoDbRadialDimensionObjectContextData& from) {
            radialImp()->chordPoint = from.radialImp()->chordPoint;
        },
        [this, other] { return KoDbDimensionObjectContextData::copyFrom(other); });
}

// The jogged radial kind

KoDbRadialDimensionLargeObjectContextData::KoDbRadialDimensionLargeObjectContextData()
    : KoDbRadialDimensionObjectContextData(new KoDbImpRadialDimensionLargeObjectContextData(this))
{}

KoDbRadialDimensionLargeObjectContextData::~KoDbRadialDimensionLargeObjectContextData() = default;

KoDbImpRadialDimensionLargeObjectContextData* KoDbRadialDimensionLargeObjectContextData::largeImp() const
{
    // Steps down from the radial imp, which works because the jogged constructor passes its own
    // imp type up through the protected chain of bases.
    return static_cast<KoDbImpRadialDimensionLargeObjectContextData*>(radialImp());
}

// These two points add to the inherited chordPoint, so jogged data hold three points for a scale.
KODB_KIND_POINT(KoDbRadialDimensionLargeObjectContextData, largeImp, overrideCenter, setOverrideCenter)
KODB_KIND_POINT(KoDbRadialDimensionLargeObjectContextData, largeImp, jogPoint, setJogPoint)

Tarn::ErrorStatus KoDbRadialDimensionLargeObjectContextData::copyFrom(const KoRxObject* other)
{
    // The parent here is the radial class and not the common base; calling the common base
    // directly would lose the chord point.
    return copyKind(
        *this, other,
        [this](const KoDbRadialDimensionLargeObjectContextData& from) {
            // Reached only for a jogged source. From a plain radial source, the target's own
            // override center and jog point stay as they were.
            largeImp()->overrideCenter = from.largeImp()->overrideCenter;
            largeImp()->jogPoint = from.largeImp()->jogPoint;
        },
        [this, other] { return KoDbRadialDimensionObjectContextData::copyFrom(other); });
}

// The diametric kind

KoDbDiametricDimensionObjectContextData::KoDbDiametricDimensionObjectContextData()
    : KoDbDimensionObjectContextData(new KoDbImpDiametricDimensionObjectContextData(this))
{}

KoDbDiametricDimensionObjectContextData::~KoDbDiametricDimensionObjectContextData() = default;

KoDbImpDiametricDimensionObjectContextData* KoDbDiametricDimensionObjectContextData::diametricImp() const
{
    // Same condition as in the other kinds: the constructor has supplied a diametric imp.
    return static_cast<KoDbImpDiametricDimensionObjectContextData*>(dimensionImp());
}

// The diametric class has its own chordPoint, unrelated to the radial one, as the two classes
// share only the common base.
KODB_KIND_POINT(KoDbDiametricDimensionObjectContextData, diametricImp, chordPoint, setChordPoint)
KODB_KIND_POINT(KoDbDiametricDimensionObjectContextData, diametricImp, farChordPoint, setFarChordPoint)

Tarn::ErrorStatus KoDbDiametricDimensionObjectContextData::copyFrom(const KoRxObject* other)
{
    // For the same reason a radial source is refused here with eIllegalEntityType, although it too
    // has a chordPoint.
    return copyKind(
        *this, other,
        [this](const KoDbDiametricDimensionObjectContextData& from) {
            diametricImp()->chordPoint = from.diametricImp()->chordPoint;
            diametricImp()->farChordPoint = from.diametricImp()->farChordPoint;
        },
        [this, other] { return KoDbDimensionObjectContextData::copyFrom(other); });
}

// The ordinate kind

KoDbOrdinateDimensionObjectContextData::KoDbOrdinateDimensionObjectContextData()
    : KoDbDimensionObjectContextData(new KoDbImpOrdinateDimensionObjectContextData(this))
{}

KoDbOrdinateDimensionObjectContextData::~KoDbOrdinateDimensionObjectContextData() = default;

KoDbImpOrdinateDimensionObjectContextData* KoDbOrdinateDimensionObjectContextData::ordinateImp() const
{
    // Relies on the ordinate imp passed by the constructor, as the cast itself checks nothing.
    return static_cast<KoDbImpOrdinateDimensionObjectContextData*>(dimensionImp());
}

KODB_KIND_POINT(KoDbOrdinateDimensionObjectContextData, ordinateImp, origin, setOrigin)
KODB_KIND_POINT(KoDbOrdinateDimensionObjectContextData, ordinateImp, leaderEndPoint, setLeaderEndPoint)

Tarn::ErrorStatus KoDbOrdinateDimensionObjectContextData::copyFrom(const KoRxObject* other)
{
    // Takes both points from ordinate data; a source of the common base class gives only the
    // common part, and another kind is refused.
    return copyKind(
        *this, other,
        [this](const KoDbOrdinateDimensionObjectContextData& from) {
            ordinateImp()->origin = from.ordinateImp()->origin;
            ordinateImp()->leaderEndPoint = from.ordinateImp()->leaderEndPoint;
        },
        [this, other] { return KoDbDimensionObjectContextData::copyFrom(other); });
}

// The default data of each kind

KoDbDimensionObjectContextData* getDimensionCurrentContextData(const KoDbDimension* dimension)
{
    // Passes the result on in its general type, so the caller has to cast it to reach a kind's
    // points.
    return getDimensionAnnoScaleCurrentContextData(dimension);
}

KoDbAlignedDimensionObjectContextData* getAlignedDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension)
{
    // The cast checks the runtime class, so data of another kind come back as null and the caller
    // must test the result.
    return KoDbAlignedDimensionObjectContextData::cast(getDimensionAnnoScaleDefaultContextData(dimension));
}

KoDbAngularDimensionObjectContextData* getAngularDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension)
{
    return KoDbAngularDimensionObjectContextData::cast(getDimensionAnnoScaleDefaultContextData(dimension));
}

KoDbRadialDimensionObjectContextData* getRadialDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension)
{
    // Jogged radial data pass this cast too, because their class derives from the radial one.
    return KoDbRadialDimensionObjectContextData::cast(getDimensionAnnoScaleDefaultContextData(dimension));
}

KoDbRadialDimensionLargeObjectContextData*
getRadialDimensionLargeAnnoScaleDefaultContextData(const KoDbDimension* dimension)
{
    // Narrower than the radial function: plain radial data give null here.
    return KoDbRadialDimensionLargeObjectContextData::cast(getDimensionAnnoScaleDefaultContextData(dimension));
}

KoDbDiametricDimensionObjectContextData*
getDiametricDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension)
{
    return KoDbDiametricDimensionObjectContextData::cast(getDimensionAnnoScaleDefaultContextData(dimension));
}

KoDbOrdinateDimensionObjectContextData* getOrdinateDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension)
{
    // Null when the default data are not of the ordinate kind, for instance when the dimension is
    // a radial one.
    return KoDbOrdinateDimensionObjectContextData::cast(getDimensionAnnoScaleDefaultContextData(dimension));
}
