// The leader: construction, its vertices, its arrowhead and path switches, and its dimension variables.

#include <kodb/annotation/leaders/leader.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>

#include "annotation/dimensions/zero_dim_scale.h"
#include "annotation/leaders/leader_imp.h"

#include <cmath>

// The leader forwards its public calls to KoDbImpLeader, which holds the plane, the switches and
// the cached arrowhead facts, while vertices and annotation offset live in the context data of the
// current scale. Readers of vertices consult hasVertices first, so appending and removing points
// must keep that flag in step with the data. Dimension variables are looked up through the
// entity's overrides, and writing one or binding a style raises mustRefresh, which
// refreshDimstyleData lowers when it derives the arrowhead anew. Public methods that change the
// leader call assertWriteEnabled before they touch anything.
KORX_CONS_DEFINE_MEMBERS(KoDbLeader, KoDbCurve, .drawingVersion = KoDb::kZsfR12, .maintenanceVersion = 0,
                         .ztxName = u"LEADER", .appName = u"Plexibase Classes")

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

} // namespace

// The dimension-object part

kodb::HeaderValue KoDbImpDimObj::variable(std::int16_t code) const
{
    // The lookup's status is dropped, so callers get a value in every case and cannot tell from it
    // that a lookup failed.
    kodb::HeaderValue value;
    (void)kodb::getOverride(publicEntity(), code, value, true);
    return value;
}

Tarn::ErrorStatus KoDbImpDimObj::setVariable(std::int16_t code, const kodb::HeaderValue& value)
{
    // Raised before the override is written, so cached arrowhead facts count as out of date even
    // when setOverride returns an error.
    mustRefresh = true;
    return kodb::setOverride(publicEntity(), code, value);
}

double KoDbImpDimObj::dimensionScale() const
{
    // A stored zero means that no fixed scale is given, and the viewport supplies one at the
    // moment of the call. A DIMSCALE of 2.0 comes back as 2.0; for 0.0 the answer may differ from
    // one call to the next. Nothing is stored here.
    const double scale = realVariable(kDimscaleCode);
    return scale == 0.0 ? kodb::viewportZeroDimScale(drawing()) : scale;
}

void KoDbImpDimObj::settleZeroDimScale()
{
    // Annotative objects must keep their zero, because updateAnnotative writes 0 to mark that
    // state and setDimscale accepts no other value for them. For the rest, the viewport's figure
    // is written as an override, so the size no longer follows the viewport afterwards.
    if (!publicEntity()->database() || realVariable(kDimscaleCode) != 0.0 || kodbAnnotative(publicEntity()))
        return;
    (void)setVariable(kDimscaleCode, kodb::HeaderValue::ofReal(kodb::viewportZeroDimScale(drawing())));
}

double KoDbImpDimObj::gap() const
{
    // A DIMGAP of 0.09 at scale 2 gives 0.18. The sign of DIMGAP carries through, unlike in
    // arrowSize, which takes the absolute value.
    return realVariable(kDimgapCode) * dimensionScale();
}

KoDbDatabase* KoDbImpDimObj::drawing() const
{
    // An entity not yet in a database borrows the host's working database. The result is null when
    // there is no host or it has no working database, so callers have to test it.
    if (KoDbDatabase* own = publicEntity()->database())
        return own;
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

void KoDbImpDimObj::bindStyle(KoDbObjectId style)
{
    // A null style stands for the drawing's current one. If there is no drawing either, the null
    // id is kept. Overrides already on the entity are left as they are.
    if (style.isNull())
        if (KoDbDatabase* own = drawing())
            style = own->dimstyle();
    dimensionStyle = style;
    mustRefresh = true;
}

Tarn::ErrorStatus KoDbImpDimObj::getDimstyleData(KoDbDimStyleTableRecord& record) const
{
    KoDbObjectPointer<KoDbDimStyleTableRecord> style(dimensionStyle, KoDb::kForRead);
    if (style.status() != Tarn::eOk)
        return style.status();
    // Start from a copy of the style's values and lay the overrides on top, so an override wins:
    // with DIMASZ 0.18 in the style and 0.25 on the entity, the record receives 0.25.
    KoDmDimstyleData values(style->dimstyleData());
    // The overrides are held while their values are walked: the loop would otherwise walk a temporary that is gone.
    const auto overrides = kodb::readOverrides(publicEntity());
    for (const auto& [code, value] : overrides.values())
        (void)values.set(code, value);
    return record.setDimstyleData(values);
}

Tarn::ErrorStatus KoDbImpDimObj::setDimstyleData(const KoDbDimStyleTableRecord& record)
{
    KoDbObjectPointer<KoDbDimStyleTableRecord> style(dimensionStyle, KoDb::kForRead);
    // Leaving here changes nothing: overrides and mustRefresh stay as they were when the style
    // cannot be opened.
    if (style.status() != Tarn::eOk)
        return style.status();
    KoDmPropertyBaseSet differences;
    // What gets stored is the difference between the bound style and the record, not the full set,
    // so variables equal in both need no override and go on following the style.
    Tarn::ErrorStatus status = style->diffStyle(record, differences);
    if (status == Tarn::eOk)
        status = kodb::setOverrides(publicEntity(), differences);
    mustRefresh = true;
    return status;
}

void KoDbImpDimObj::setDimVars()
{
    KoDbDatabase* own = drawing();
    if (!own)
        return;
    KoDbDimStyleTableRecord current;
    KoDbDimStyleTableRecord* filled = &current;
    // The drawing's variables are read before the style is bound, so a failed read leaves the
    // leader with its former style.
    if (own->getDimstyleData(filled) != Tarn::eOk)
        return;
    // The style must be bound first, since setDimstyleData measures differences against
    // dimensionStyle. In the other order the overrides would be relative to the old style and
    // wrong under the new one.
    bindStyle(own->dimstyle());
    (void)setDimstyleData(current);
}

// The leader's part

KoDbImpLeader::KoDbImpLeader(KoDbLeader* leader) : KoDbImpDimObj(leader) {}

KoDbImpLeader::~KoDbImpLeader()
{
    // The context manager is owned by this object; deleting a null pointer is harmless when none
    // was made.
    delete mContextManager;
}

KoDbLeaderObjectContextData* KoDbImpLeader::currentData() const
{
    return getLeaderAnnoScaleCurrentContextData(leader());
}

KoDbLeaderObjectContextData* KoDbImpLeader::defaultData() const
{
    return getLeaderAnnoScaleDefaultContextData(leader());
}

std::vector<KoDbLeaderObjectContextData*> KoDbImpLeader::everyScale() const
{
    std::vector<KoDbLeaderObjectContextData*> all;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(leader());
    KoDbContextDataSubManager* subManager =
        pe ? pe->getContextDataSubManager(leader(), kAnnotationScales, true, true) : nullptr;
    if (subManager)
        for (int i = 0; i < subManager->numContexts(false); ++i)
            if (auto* data = KoDbLeaderObjectContextData::cast(subManager->getContextData(i, false)))
                all.push_back(data);
    // Where no scale yields leader data, the default data stand in, so code that loops over the
    // result still reaches a leader without per-scale data. The list is empty if even those are
    // absent.
    if (all.empty())
        if (KoDbLeaderObjectContextData* data = defaultData())
            all.push_back(data);
    return all;
}

bool KoDbImpLeader::isAnnotative() const
{
    return kodbAnnotative(leader());
}

double KoDbImpLeader::arrowSize(const KoDbLeaderObjectContextData* data) const
{
    // The two scalings exclude each other: an annotative leader ignores DIMSCALE and divides by
    // the scale's ratio, others use DIMSCALE and ignore the data passed in. With DIMASZ 0.18, a
    // ratio of 0.5 gives 0.36.
    double factor = isAnnotative() ? 1.0 : dimensionScale();
    if (isAnnotative()) {
        if (!data)
            data = currentData();
        double ratio = 1.0;
        // Absent data, a failed read and a zero ratio count as 1, which also keeps the division
        // below from dividing by zero.
        if (!data || data->getScale(ratio) != Tarn::eOk || ratio == 0.0)
            ratio = 1.0;
        factor = 1.0 / ratio;
    }
    return std::fabs(realVariable(kDimaszCode) * factor);
}

KoDb::LineWeight KoDbImpLeader::lineWeight() const
{
    const auto weight = static_cast<KoDb::LineWeight>(integerVariable(kDimlwdCode));
    // ByBlock in DIMLWD defers to the entity's own line weight. Other values, ByLayer included,
    // are returned unresolved.
    return weight == KoDb::kLnWtByBlock ? leader()->lineWeight() : weight;
}

Tarn::ErrorStatus KoDbImpLeader::refreshDimstyleData()
{
    mustRefresh = false;
    styleDataStale = false;
    arrowBlockId = variable(kDimldrblkCode).id;
    if (arrowBlockId.isValid()) {
        arrowheadKind = kBlockArrow;
        // The name may be null, hence the fallback to an empty string. It has to be stored before
        // the zero-length test, which reads it from the member.
        const char16_t* name = KoDmUtil::globalArrowName(arrowBlockId);
        arrowheadName = name ? name : u"";
        zeroLengthArrow = KoDmUtil::isZeroLengthArrow(arrowheadName.c_str());
    } else {
        arrowheadKind = kBuiltInArrow;
        zeroLengthArrow = false;
    }
    return Tarn::eOk;
}

KoDbObjectId KoDbImpLeader::arrowBlock()
{
    // Looked up on demand and then kept. While the id is invalid, as with the built-in arrowhead,
    // each call repeats the lookup.
    if (!arrowBlockId.isValid())
        arrowBlockId = variable(kDimldrblkCode).id;
    return arrowBlockId;
}

void KoDbImpLeader::attachToStub(KoDbStub* stub, bool newObject)
{
    KoDbImpDimObj::attachToStub(stub, newObject);
    if (const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(leader()))
        (void)pe->saveContextData(leader());
}

// The public class

KoDbLeader::KoDbLeader() : KoDbCurve(new KoDbImpLeader(this)) {}

KoDbLeader::~KoDbLeader() = default;

KoDbImpLeader* KoDbLeader::leaderImp() const
{
    // The cast is unchecked and relies on the constructor having installed a KoDbImpLeader.
    return static_cast<KoDbImpLeader*>(imp());
}

Tarn::ErrorStatus KoDbLeader::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xFA97F7A7, 0xFD19, 0x4D55, {0xAB, 0xF2, 0xCF, 0xEF, 0xFF, 0x77, 0x74, 0x26}};
    return Tarn::eOk;
}

KoGeVector3d KoDbLeader::normal() const
{
    return leaderImp()->plane.normal();
}

int KoDbLeader::numVertices() const
{
    const KoDbImpLeader& l = *leaderImp();
    // Without hasVertices the count is 0, whatever the context data hold.
    const KoDbLeaderObjectContextData* data = l.hasVertices ? l.currentData() : nullptr;
    return data ? data->numFurtherVertices() : 0;
}

bool KoDbLeader::appendVertex(const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoDbImpLeader& l = *leaderImp();
    KoDbLeaderObjectContextData* data = l.currentData();
    if (!data)
        return false;
    // Points are projected onto the leader's plane before they are stored, which keeps the path
    // planar.
    const bool added = data->addLast(l.plane.closestPointTo(point));
    if (added)
        l.hasVertices = true;
    // The annotation is detached whether or not the point was accepted.
    if (!l.annotationId.isNull())
        (void)detachAnnotation();
    return added;
}

void KoDbLeader::removeLastVertex()
{
    assertWriteEnabled();
    KoDbImpLeader& l = *leaderImp();
    KoDbLeaderObjectContextData* data = l.currentData();
    if (!data)
        return;
    data->removeLastVertex();
    // Lowering the flag with the last point makes lastVertex and vertexAt answer with the origin
    // again.
    if (data->numFurtherVertices() == 0)
        l.hasVertices = false;
    if (!l.annotationId.isNull())
        (void)detachAnnotation();
}

KoGePoint3d KoDbLeader::firstVertex() const
{
    return vertexAt(0);
}

KoGePoint3d KoDbLeader::lastVertex() const
{
    KoGePoint3d point = KoGePoint3d::kOrigin;
    const KoDbImpLeader& l = *leaderImp();
    if (const KoDbLeaderObjectContextData* data = l.hasVertices ? l.currentData() : nullptr)
        (void)data->endPoint(point);
    return point;
}

KoGePoint3d KoDbLeader::vertexAt(int index) const
{
    const KoDbImpLeader& l = *leaderImp();
    const KoDbLeaderObjectContextData* data = l.hasVertices ? l.currentData() : nullptr;
    return data ? data->getVertex(index) : KoGePoint3d::kOrigin;
}

// An index outside the list is refused rather than followed.
bool KoDbLeader::setVertexAt(int index, const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoDbImpLeader& l = *leaderImp();
    KoDbLeaderObjectContextData* data = l.currentData();
    if (!data || index < 0 || index >= data->numFurtherVertices())
        return false;
    const KoGePoint3d projected = l.plane.closestPointTo(point);
    // The projected point is compared, not the given one, so that no segment shrinks to zero
    // length. In the plane z = 0, (1,2,5) becomes (1,2,0) and is refused beside a neighbour at
    // (1,2,0). The first vertex has no predecessor and the last no successor, hence the index
    // tests.
    if (index > 0 && projected.isEqualTo(data->getVertex(index - 1)))
        return false;
    if (index < data->numFurtherVertices() - 1 && projected.isEqualTo(data->getVertex(index + 1)))
        return false;
    return data->setVertex(index, projected) == Tarn::eOk;
}

bool KoDbLeader::hasArrowHead() const
{
    const KoDbImpLeader& l = *leaderImp();
    const KoDbLeaderObjectContextData* data = l.currentData();
    // Worked out from the effective vertices rather than read straight from the switch that
    // enableArrowHead sets; without data for the current scale the answer is false.
    return data && l.hasArrowHead(l.effectiveVertices(data), data);
}

void KoDbLeader::enableArrowHead()
{
    assertWriteEnabled();
    leaderImp()->arrowheadOn = true;
}

void KoDbLeader::disableArrowHead()
{
    assertWriteEnabled();
    leaderImp()->arrowheadOn = false;
}

bool KoDbLeader::hasHookLine() const
{
    const KoDbImpLeader& l = *leaderImp();
    return l.hasHookLine(l.currentData());
}

void KoDbLeader::setToSplineLeader()
{
    assertWriteEnabled();
    leaderImp()->pathType = 1;
}

void KoDbLeader::setToStraightLeader()
{
    assertWriteEnabled();
    leaderImp()->pathType = 0;
}

bool KoDbLeader::isSplined() const
{
    return leaderImp()->pathType == 1;
}

KoDbObjectId KoDbLeader::annotationObjId() const
{
    return leaderImp()->annotationId;
}

KoGeVector3d KoDbLeader::annotationOffset() const
{
    const KoDbLeaderObjectContextData* data = leaderImp()->currentData();
    return data ? data->annotationOffset() : KoGeVector3d::kIdentity;
}

Tarn::ErrorStatus KoDbLeader::setAnnotationOffset(const KoGeVector3d& offset)
{
    assertWriteEnabled();
    // The offset goes to the current scale's data alone; other scales keep theirs, and without
    // such data nothing is stored.
    if (KoDbLeaderObjectContextData* data = leaderImp()->currentData())
        data->setAnnotationOffset(offset);
    return Tarn::eOk;
}

KoDbLeader::AnnoType KoDbLeader::annoType() const
{
    return static_cast<AnnoType>(leaderImp()->annoType);
}

double KoDbLeader::annoHeight() const
{
    return leaderImp()->annoHeight;
}

double KoDbLeader::annoWidth() const
{
    return leaderImp()->annoWidth;
}

KoDbObjectId KoDbLeader::dimensionStyle() const
{
    return leaderImp()->dimensionStyle;
}

Tarn::ErrorStatus KoDbLeader::setDimensionStyle(KoDbObjectId style)
{
    assertWriteEnabled();
    leaderImp()->bindStyle(style);
    return Tarn::eOk;
}

// The dimension variables

#define KODB_LEADER_VARIABLE(TYPE, PARAMETER, GETTER, SETTER, CODE, READ, MAKE) \
    TYPE KoDbLeader::GETTER() const                                             \
    {                                                                           \
        const kodb::HeaderValue value = leaderImp()->variable(CODE);            \
        return READ;                                                            \
    }                                                                           \
    Tarn::ErrorStatus KoDbLeader::SETTER(PARAMETER value)                       \
    {                                                                           \
        assertWriteEnabled();                                                   \
        return leaderImp()->setVariable(CODE, MAKE);                            \
    }

// Each use defines a getter and a setter over one code. DIMSCALE is written out below instead,
// because its setter has conditions to check.
KODB_LEADER_VARIABLE(double, double, dimasz, setDimasz, kDimaszCode, value.real[0], kodb::HeaderValue::ofReal(value))
KODB_LEADER_VARIABLE(double, double, dimgap, setDimgap, kDimgapCode, value.real[0], kodb::HeaderValue::ofReal(value))
KODB_LEADER_VARIABLE(double, double, dimtxt, setDimtxt, kDimtxtCode, value.real[0], kodb::HeaderValue::ofReal(value))
KODB_LEADER_VARIABLE(KoCmColor, const KoCmColor&, dimclrd, setDimclrd, kDimclrdCode, value.color,
                     kodb::HeaderValue::ofColor(value))
KODB_LEADER_VARIABLE(KoDb::LineWeight, KoDb::LineWeight, dimlwd, setDimlwd, kDimlwdCode,
                     static_cast<KoDb::LineWeight>(value.integer),
                     kodb::HeaderValue::ofInt(static_cast<std::int32_t>(value)))
KODB_LEADER_VARIABLE(KoDbObjectId, KoDbObjectId, dimldrblk, setDimldrblk, kDimldrblkCode, value.id,
                     kodb::HeaderValue::ofId(value))
KODB_LEADER_VARIABLE(bool, bool, dimsah, setDimsah, kDimsahCode, value.integer != 0, kodb::HeaderValue::ofInt(value))
KODB_LEADER_VARIABLE(std::int32_t, std::int32_t, dimtad, setDimtad, kDimtadCode, value.integer,
                     kodb::HeaderValue::ofInt(value))
KODB_LEADER_VARIABLE(KoDbObjectId, KoDbObjectId, dimtxsty, setDimtxsty, kDimtxstyCode, value.id,
                     kodb::HeaderValue::ofId(value))

double KoDbLeader::dimscale() const
{
    // The stored value, so zero is reported as zero, where dimensionScale would substitute the
    // viewport's figure.
    return leaderImp()->realVariable(kDimscaleCode);
}

Tarn::ErrorStatus KoDbLeader::setDimscale(double value)
{
    assertWriteEnabled();
    if (!KoDbAnnotativeObjectPE::of(this))
        return Tarn::eInvalidInput;
    // An annotative leader takes its size from the annotation scale, so 2.0 is refused and 0.0 is
    // stored.
    if (leaderImp()->isAnnotative() && value != 0.0)
        return Tarn::eInvalidInput;
    return leaderImp()->setVariable(kDimscaleCode, kodb::HeaderValue::ofReal(value));
}

Tarn::ErrorStatus KoDbLeader::setDimldrblk(const char16_t* name)
{
    assertWriteEnabled();
    KoDbObjectId block;
    // A null or empty name passes on a null id. A name that cannot be resolved returns its error
    // before the variable is touched.
    if (name && *name)
        if (const Tarn::ErrorStatus found = KoDmUtil::getArrowId(name, block, leaderImp()->drawing());
            found != Tarn::eOk)
            return found;
    return setDimldrblk(block);
}

Tarn::ErrorStatus KoDbLeader::getDimstyleData(KoDbDimStyleTableRecord*& record) const
{
    return record ? leaderImp()->getDimstyleData(*record) : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbLeader::setDimstyleData(KoDbDimStyleTableRecord* record)
{
    assertWriteEnabled();
    return record ? leaderImp()->setDimstyleData(*record) : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbLeader::setDimstyleData(KoDbObjectId style)
{
    assertWriteEnabled();
    KoDbObjectPointer<KoDbDimStyleTableRecord> record(style, KoDb::kForRead);
    if (record.status() != Tarn::eOk)
        return record.status();
    // The style given here supplies values only: the leader stays bound to its own dimensionStyle
    // and records the differences as overrides. Use setDimensionStyle to change the binding.
    return leaderImp()->setDimstyleData(*record.object());
}

void KoDbLeader::setDimVars()
{
    assertWriteEnabled();
    leaderImp()->setDimVars();
}
