// The feature control frame: its text, placement and dimension variables, its per-scale data and the protocol that
// keeps them.

#include <kodb/annotation/leaders/fcf.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/leaders/fcf_imp.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "objects/scales/held_context_manager.h"

// Implements the feature control frame and the data it keeps for each annotation scale. Text,
// normal, dimension style and variable overrides are held once, in the frame's implementation
// object, while location and horizontal direction live in per-scale data. The frame's placement
// getters and setters therefore go through the data of the current scale, which is found by way of
// the object-context protocol. That protocol makes the data for a new scale by cloning a template
// or the default data. Setters assert write access before they change anything.
KORX_CONS_DEFINE_MEMBERS(KoDbFcf, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .maintenanceVersion = 0,
                         .ztxName = u"TOLERANCE", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbFcfObjectContextData, KoDbAnnotScaleObjectContextData, .drawingVersion = KoDb::kZsf2010,
                         .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"KODB_FCFOBJECTCONTEXTDATA_CLASS", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbObjectContextFcfPE, KoDbObjectContextPE)

namespace {

// Default, current and listed scale data are all looked up under this one name, so the lookups
// must share it to see the same set of data.
constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

// Writing and reading the per-scale data share these codes. ztxInFields refuses any other group,
// so a changed code would make records already written unreadable.
enum Group : std::int16_t { kGroupLocation = 10, kGroupHorizontal = 11 };

} // namespace

// The per-scale data

KoDbFcfObjectContextData::KoDbFcfObjectContextData()
    : KoDbAnnotScaleObjectContextData(new KoDbImpFcfObjectContextData(this))
{}

KoDbFcfObjectContextData::~KoDbFcfObjectContextData() = default;

// The cast is unchecked and relies on the constructor having handed the base a
// KoDbImpFcfObjectContextData.
KoDbImpFcfObjectContextData* KoDbFcfObjectContextData::fcfDataImp() const
{
    return static_cast<KoDbImpFcfObjectContextData*>(imp());
}

KoGePoint3d KoDbFcfObjectContextData::location() const
{
    return fcfDataImp()->location;
}

Tarn::ErrorStatus KoDbFcfObjectContextData::setLocation(const KoGePoint3d& location)
{
    assertWriteEnabled();
    fcfDataImp()->location = location;
    (void)setModified(true);
    return Tarn::eOk;
}

KoGeVector3d KoDbFcfObjectContextData::horizontal() const
{
    return fcfDataImp()->horizontal;
}

Tarn::ErrorStatus KoDbFcfObjectContextData::setHorizontal(const KoGeVector3d& direction)
{
    assertWriteEnabled();
    // Only the direction is kept, not the length: (3, 4, 0) is stored as (0.6, 0.8, 0).
    fcfDataImp()->horizontal = direction.normal(KoGeContext::gTol);
    (void)setModified(true);
    return Tarn::eOk;
}

void KoDbFcfObjectContextData::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbImpFcfObjectContextData& d = *fcfDataImp();
    d.location.transformBy(transform);
    d.horizontal.transformBy(transform);
    // A transform that scales also stretches the direction: scaled by 2, (1, 0, 0) becomes (2, 0,
    // 0). Normalising again keeps the rule that the stored direction has unit length.
    d.horizontal = d.horizontal.normal(KoGeContext::gTol);
    (void)setModified(true);
}

Tarn::ErrorStatus KoDbFcfObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    const auto* source = KoDbFcfObjectContextData::cast(other);
    // A source of another class is refused before either field is touched.
    if (!source)
        return Tarn::eIllegalEntityType;
    fcfDataImp()->location = source->fcfDataImp()->location;
    fcfDataImp()->horizontal = source->fcfDataImp()->horizontal;
    (void)setModified(true);
    return KoDbAnnotScaleObjectContextData::copyFrom(other);
}

// The base's fields go first, then the location, then the direction. The values carry no tags, so
// zsfInFields has to read them in exactly this order.
Tarn::ErrorStatus KoDbFcfObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writePoint3d(fcfDataImp()->location);
    (void)filer->writeVector3d(fcfDataImp()->horizontal);
    // The two writes are not checked one by one; the filer's status reports a failure of either.
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbFcfObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Both values are read into locals first, so that a filer error leaves the location and
    // direction held until now unchanged.
    KoGePoint3d location;
    KoGeVector3d horizontal;
    (void)filer->readPoint3d(&location);
    (void)filer->readVector3d(&horizontal);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    fcfDataImp()->location = location;
    fcfDataImp()->horizontal = horizontal;
    (void)setModified(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFcfObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbAnnotScaleObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writePoint3d(kGroupLocation, fcfDataImp()->location);
    (void)filer->writeVector3d(kGroupHorizontal, fcfDataImp()->horizontal);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbFcfObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    bool seen = false;
    // Starting from the present values lets a record that brings only one of the two groups keep
    // the other as it was.
    KoGePoint3d location = fcfDataImp()->location;
    KoGeVector3d horizontal = fcfDataImp()->horizontal;
    // When the base fails, the loop is skipped and nothing counts as seen, so the record ends in
    // the missing-group refusal below.
    if (KoDbAnnotScaleObjectContextData::ztxInFields(filer) == Tarn::eOk) {
        resbuf item{};
        while (filer->readResBuf(&item) == Tarn::eOk) {
            const KoGePoint3d point(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            if (item.restype == kGroupLocation)
                location = point;
            else if (item.restype == kGroupHorizontal)
                horizontal = point.asVector();
            else
                return kodb::refuseZtxGroup(filer, item.restype);
            // One of the two groups is enough to accept the record. A group that comes twice
            // simply overwrites its earlier value.
            seen = true;
        }
    }
    if (!seen)
        return kodb::refuseMissingZtxGroup(filer, 1);
    fcfDataImp()->location = location;
    fcfDataImp()->horizontal = horizontal;
    (void)setModified(true);
    return filer->filerStatus();
}

// The protocol

KoDbObjectContextData* KoDbObjectContextFcfPE::createContextData(const KoDbObject* object, const KoString&,
                                                                 const KoDbObjectContext* context,
                                                                 KoDbObjectContextData* templateData,
                                                                 const KoDbContextDataSubManager* subManager) const
{
    // Other objects than frames get nothing here, and without the sub-manager there is no default
    // data to fall back on.
    if (!KoDbFcf::cast(object) || !subManager)
        return nullptr;
    // A template of another class is ignored. The default data then serve as the source, so a new
    // scale starts out with the placement of the default one.
    const KoDbObjectContextData* source = KoDbFcfObjectContextData::cast(templateData);
    if (!source)
        source = subManager->getDefaultContextData();
    KoDbObjectContextData* made = source ? KoDbObjectContextData::cast(source->clone()) : nullptr;
    // Reached without a source or when cloning yields nothing usable: the data then start blank
    // instead of failing the request.
    if (!made)
        made = new KoDbFcfObjectContextData;
    // Set after cloning, so that the scale asked for replaces whatever context the clone brought
    // along.
    if (context)
        (void)made->setContext(*context);
    return made;
}

KoDbObjectContextDataManager* KoDbObjectContextFcfPE::contextDataManager(const KoDbObject* object, bool update) const
{
    KoDbObjectContextDataManager* manager = kodb::heldContextManager<KoDbFcf>(object, &KoDbFcf::fcfImp);
    // The outcome of the update is ignored: the manager is answered even if its data could not be
    // brought up to date.
    if (update && manager)
        (void)updateContextData(object, manager);
    return manager;
}

Tarn::ErrorStatus KoDbObjectContextFcfPE::saveContextDataManager(KoDbObject* object,
                                                                 KoDbObjectContextDataManager* manager) const
{
    // Saving uses the same fcfImp accessor as contextDataManager, so both reach the manager
    // through the same implementation object.
    return kodb::storeHeldContextManager<KoDbFcf>(object, manager, &KoDbFcf::fcfImp);
}

// Answers null for a null frame, for one without the protocol extension, and when the data found
// are of another class. Callers have to test the result.
KoDbFcfObjectContextData* getFcfAnnoScaleDefaultContextData(const KoDbFcf* frame)
{
    const KoDbObjectContextPE* pe = frame ? KoDbObjectContextPE::getObjectContextPE(frame) : nullptr;
    return pe ? KoDbFcfObjectContextData::cast(pe->getDefaultContextData(frame, kAnnotationScales, true)) : nullptr;
}

// Takes the same steps as the default lookup but follows the current scale, so what location() and
// direction() answer may change with that scale although nobody wrote to the frame.
KoDbFcfObjectContextData* getFcfAnnoScaleCurrentContextData(const KoDbFcf* frame)
{
    const KoDbObjectContextPE* pe = frame ? KoDbObjectContextPE::getObjectContextPE(frame) : nullptr;
    return pe ? KoDbFcfObjectContextData::cast(pe->getCurrentContextData(frame, kAnnotationScales, true)) : nullptr;
}

// The frame

KoDbImpFcf::~KoDbImpFcf()
{
    // The manager belongs to this object and dies with it, so a pointer got from
    // contextDataManager must not outlive the frame.
    delete mContextManager;
}

KoDbFcfObjectContextData* KoDbImpFcf::currentData() const
{
    return getFcfAnnoScaleCurrentContextData(frame());
}

KoDbFcfObjectContextData* KoDbImpFcf::defaultData() const
{
    return getFcfAnnoScaleDefaultContextData(frame());
}

// Gathers the data in the sub-manager's index order and skips entries of another class. If none
// are found, the default data stand in, so the list is empty only when those are missing too. The
// pointers are borrowed, not owned by the list.
std::vector<KoDbFcfObjectContextData*> KoDbImpFcf::everyScale() const
{
    std::vector<KoDbFcfObjectContextData*> all;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(frame());
    KoDbContextDataSubManager* subManager =
        pe ? pe->getContextDataSubManager(frame(), kAnnotationScales, true, true) : nullptr;
    if (subManager)
        for (int i = 0; i < subManager->numContexts(false); ++i)
            if (auto* data = KoDbFcfObjectContextData::cast(subManager->getContextData(i, false)))
                all.push_back(data);
    if (all.empty())
        if (KoDbFcfObjectContextData* data = defaultData())
            all.push_back(data);
    return all;
}

void KoDbImpFcf::attachToStub(KoDbStub* stub, bool newObject)
{
    // The base call has to come first, so that the context data are saved for an object already
    // attached to its stub.
    KoDbImpDimObj::attachToStub(stub, newObject);
    if (const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(frame()))
        (void)pe->saveContextData(frame());
}

KoDbFcf::KoDbFcf() : KoDbEntity(new KoDbImpFcf(this)) {}

KoDbFcf::KoDbFcf(const char16_t* text, const KoGePoint3d& location, const KoGeVector3d& normal,
                 const KoGeVector3d& direction)
    : KoDbFcf()
{
    // Null text leaves a default-built frame, and location, normal and direction are then ignored
    // as well. An empty string is not null, so the other arguments do count with it.
    if (!text)
        return;
    (void)setText(text);
    (void)setLocation(location);
    (void)setOrientation(normal, direction);
}

KoDbFcf::~KoDbFcf() = default;

KoDbImpFcf* KoDbFcf::fcfImp() const
{
    return static_cast<KoDbImpFcf*>(imp());
}

Tarn::ErrorStatus KoDbFcf::getClassID(kodb::platform::Guid* classId) const
{
    // A null output pointer is accepted; the status is eOk either way.
    if (classId)
        *classId = kodb::platform::Guid{0xF40E2FF0, 0x4D77, 0x40B2, {0x9A, 0x44, 0xA3, 0xAE, 0xEC, 0xCE, 0x8E, 0xFF}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFcf::setText(const char16_t* text)
{
    assertWriteEnabled();
    // A null pointer clears the text, just as an empty string does.
    fcfImp()->text = text ? text : u"";
    return Tarn::eOk;
}

std::u16string KoDbFcf::text(int index) const
{
    // A negative index asks for the whole text as stored; from 0 up it picks a single row.
    if (index < 0)
        return fcfImp()->text;
    const std::vector<std::u16string> rows = fcfImp()->rows();
    // With two rows, indexes 0 and 1 give them and 2 gives an empty string, so a caller cannot
    // tell a row past the end from an empty one.
    return index < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(index)] : std::u16string();
}

Tarn::ErrorStatus KoDbFcf::setLocation(const KoGePoint3d& location)
{
    assertWriteEnabled();
    // Only the data of the current scale move; the other scales keep their own location. Without
    // such data there is nowhere to store the point.
    if (KoDbFcfObjectContextData* data = fcfImp()->currentData())
        return data->setLocation(location);
    return Tarn::eOk;
}

KoGePoint3d KoDbFcf::location() const
{
    const KoDbFcfObjectContextData* data = fcfImp()->currentData();
    return data ? data->location() : KoGePoint3d::kOrigin;
}

Tarn::ErrorStatus KoDbFcf::setOrientation(const KoGeVector3d& normal, const KoGeVector3d& direction)
{
    assertWriteEnabled();
    // The normal is shared by all scales, while the direction goes to the current scale's data
    // alone. The caller has to pass two vectors that are perpendicular to each other.
    fcfImp()->normal = normal.normal(KoGeContext::gTol);
    if (KoDbFcfObjectContextData* data = fcfImp()->currentData())
        return data->setHorizontal(direction);
    return Tarn::eOk;
}

KoGeVector3d KoDbFcf::normal() const
{
    return fcfImp()->normal;
}

KoGeVector3d KoDbFcf::direction() const
{
    const KoDbFcfObjectContextData* data = fcfImp()->currentData();
    // The X axis stands in when there are no scale data, as the origin does in location().
    return data ? data->horizontal() : KoGeVector3d::kXAxis;
}

KoDbObjectId KoDbFcf::dimensionStyle() const
{
    return fcfImp()->dimensionStyle;
}

Tarn::ErrorStatus KoDbFcf::setDimensionStyle(KoDbObjectId style)
{
    assertWriteEnabled();
    fcfImp()->bindStyle(style);
    return Tarn::eOk;
}

void KoDbFcf::setDimVars()
{
    assertWriteEnabled();
    fcfImp()->setDimVars();
}

Tarn::ErrorStatus KoDbFcf::getDimstyleData(KoDbDimStyleTableRecord*& record) const
{
    // The parameter is a reference to a pointer, yet no record is created: the caller passes an
    // existing one, which is filled in place.
    return record ? fcfImp()->getDimstyleData(*record) : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbFcf::setDimstyleData(KoDbDimStyleTableRecord* record)
{
    assertWriteEnabled();
    return record ? fcfImp()->setDimstyleData(*record) : Tarn::eInvalidInput;
}

// Does not bind the frame to this style. The style serves as a set of values, and the frame's
// overrides become what it differs in from the style the frame already has; setDimensionStyle is
// the call that rebinds.
Tarn::ErrorStatus KoDbFcf::setDimstyleData(KoDbObjectId style)
{
    assertWriteEnabled();
    KoDbDimStyleTableRecord* record = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(record, style, KoDb::kForRead); opened != Tarn::eOk)
        return opened;
    // The status is kept in a local so that the record can be closed first; returning directly
    // would leave it open for reading.
    const Tarn::ErrorStatus status = fcfImp()->setDimstyleData(*record);
    (void)record->close();
    return status;
}

// Makes the getter and setter of one dimension variable. READ and MAKE are expressions expanded
// inside the bodies and rely on the name "value": in the getter it is the HeaderValue looked up,
// in the setter the parameter. Renaming either breaks each use below.
#define KODB_FCF_VARIABLE(TYPE, PARAMETER, GETTER, SETTER, CODE, READ, MAKE) \
    TYPE KoDbFcf::GETTER() const                                             \
    {                                                                        \
        const kodb::HeaderValue value = fcfImp()->variable(CODE);            \
        return READ;                                                         \
    }                                                                        \
    Tarn::ErrorStatus KoDbFcf::SETTER(PARAMETER value)                       \
    {                                                                        \
        assertWriteEnabled();                                                \
        return fcfImp()->setVariable(CODE, MAKE);                            \
    }

// READ has to name the member that matches the maker: color for ofColor, real[0] for ofReal, id
// for ofId. dimscale answers the variable itself, without the resolving of 0 that
// KoDbImpDimObj::dimensionScale does.
KODB_FCF_VARIABLE(KoCmColor, const KoCmColor&, dimclrd, setDimclrd, kDimclrdCode, value.color,
                  kodb::HeaderValue::ofColor(value))
KODB_FCF_VARIABLE(KoCmColor, const KoCmColor&, dimclrt, setDimclrt, kDimclrtCode, value.color,
                  kodb::HeaderValue::ofColor(value))
KODB_FCF_VARIABLE(double, double, dimgap, setDimgap, kDimgapCode, value.real[0], kodb::HeaderValue::ofReal(value))
KODB_FCF_VARIABLE(double, double, dimscale, setDimscale, kDimscaleCode, value.real[0], kodb::HeaderValue::ofReal(value))
KODB_FCF_VARIABLE(double, double, dimtxt, setDimtxt, kDimtxtCode, value.real[0], kodb::HeaderValue::ofReal(value))
KODB_FCF_VARIABLE(KoDbObjectId, KoDbObjectId, dimtxsty, setDimtxsty, kDimtxstyCode, value.id,
                  kodb::HeaderValue::ofId(value))
