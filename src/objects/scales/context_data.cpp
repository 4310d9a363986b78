/*
 * Holds the flags and version of one object context record, and a variant that ties such a record
 * to an annotation scale through an object id. State lives in implementation objects reached
 * through impOf and scaleImpOf. The scale class files its part after the base class has filed its
 * own, in binary and in text form alike, so readers and writers must keep the same order. The base
 * class refuses the context operations or answers null, while the scale class turns its stored id
 * into a KoDbAnnotationScale and back.
 */
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/scales/object_context_data.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "database/objects/object_memory.h"
#include "objects/scales/context_data_imp.h"
#include "objects/scales/scale_imp.h"

#include <memory>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbObjectContextData, KoDbObject)
KORX_CONS_DEFINE_MEMBERS(KoDbAnnotScaleObjectContextData, KoDbObjectContextData, .drawingVersion = KoDb::kZsf2010,
                         .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"KODB_ANNOTSCALEOBJECTCONTEXTDATA_CLASS", .appName = u"Plexibase Classes")

namespace {

/// The version that every record of context data is written with.
constexpr std::int16_t kClassVersion = 3;

// Takes a const record but gives a changeable implementation, which lets const methods such as
// zsfOutContextData flip the file-object-part flag.
KoDbImpObjectContextData* impOf(const KoDbObjectContextData* data)
{
    return KoDbImpObjectContextData::of(data);
}

KoDbImpAnnotScaleObjectContextData* scaleImpOf(const KoDbAnnotScaleObjectContextData* data)
{
    return KoDbImpAnnotScaleObjectContextData::of(data);
}

/// Clears the file-object-part flag for a filing of the fields alone.
class FieldsOnly
{
public:
    // The flag sits in the implementation object, so it reaches the base class's filing code even
    // when the call goes through a derived override of zsfOutFields or zsfInFields.
    explicit FieldsOnly(const KoDbObjectContextData* data) : mImp(impOf(data)) { mImp->fileObjectPart = false; }
    // Sets the flag to true rather than to its earlier value, so two guards must not be nested on
    // one record: the end of the inner one would bring the KoDbObject part back for the rest of
    // the outer one.
    ~FieldsOnly() { mImp->fileObjectPart = true; }
    // A copied guard would restore the flag at its own end, while the first was still in use.
    FieldsOnly(const FieldsOnly&) = delete;
    FieldsOnly& operator=(const FieldsOnly&) = delete;

private:
    KoDbImpObjectContextData* mImp;
};

} // namespace

KoDbObjectContextData::KoDbObjectContextData() : KoDbObject(new KoDbImpObjectContextData(this)) {}

// For derived classes, which pass in a larger implementation object; it must be one that impOf can
// read, since the base methods go through it.
KoDbObjectContextData::KoDbObjectContextData(KoDbImpObject* imp) : KoDbObject(imp) {}

KoDbObjectContextData::~KoDbObjectContextData() = default;

void* KoDbObjectContextData::operator new(std::size_t size)
{
    return kodb::allocateObjectBlock(size);
}

void KoDbObjectContextData::operator delete(void* memory, std::size_t size) noexcept
{
    kodb::freeObjectBlock(memory, size);
}

void* KoDbObjectContextData::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return kodb::tryAllocateObjectBlock(size);
}

void KoDbObjectContextData::operator delete(void* memory, const std::nothrow_t&) noexcept
{
    // The language calls this form when a constructor throws after the nothrow new above, and it
    // passes no size, hence the separate release function.
    kodb::freeObjectBlockOfUnknownSize(memory);
}

void* KoDbObjectContextData::operator new(std::size_t size, std::align_val_t alignment)
{
    // Requests with an explicit alignment go to the global heap and not to the object blocks, so
    // the aligned deletes must use the global operator as well.
    return ::operator new(size, alignment);
}

void KoDbObjectContextData::operator delete(void* memory, std::size_t, std::align_val_t alignment) noexcept
{
    ::operator delete(memory, alignment);
}

void KoDbObjectContextData::operator delete(void* memory, std::align_val_t alignment) noexcept
{
    ::operator delete(memory, alignment);
}

void* KoDbObjectContextData::operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return ::operator new(size, alignment, std::nothrow);
}

void KoDbObjectContextData::operator delete(void* memory, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    ::operator delete(memory, alignment, std::nothrow);
}

bool KoDbObjectContextData::isDefaultContextData() const
{
    return impOf(this)->defaultData;
}

bool KoDbObjectContextData::isModified() const
{
    return impOf(this)->modified;
}

Tarn::ErrorStatus KoDbObjectContextData::setModified(bool modified)
{
    assertWriteEnabled();
    impOf(this)->modified = modified;
    return Tarn::eOk;
}

bool KoDbObjectContextData::fileToExtensionDictionary() const
{
    return impOf(this)->fileToExtensionDictionary;
}

void KoDbObjectContextData::setFileToExtensionDictionary(bool file)
{
    impOf(this)->fileToExtensionDictionary = file;
}

Tarn::ErrorStatus KoDbObjectContextData::zsfOutContextData(KoDbZsfFiler* filer) const
{
    // The call below is virtual: for annotation-scale data it writes the version, the flags and
    // the scale id, with only the KoDbObject part left out. The guard resets the flag on every way
    // out.
    FieldsOnly guard(this);
    return zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbObjectContextData::zsfInContextData(KoDbZsfFiler* filer)
{
    // Reads what zsfOutContextData wrote. Plain zsfInFields would first look for a KoDbObject part
    // that such a filing does not have.
    FieldsOnly guard(this);
    return zsfInFields(filer);
}

KoDbObjectContext* KoDbObjectContextData::context() const
{
    return nullptr;
}

Tarn::ErrorStatus KoDbObjectContextData::setContext(const KoDbObjectContext&)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbObjectContextData::setContextToNull()
{
    return Tarn::eNotImplementedYet;
}

bool KoDbObjectContextData::matchesContext(const KoDbObjectContext&) const
{
    return false;
}

Tarn::ErrorStatus KoDbObjectContextData::zsfInContext(KoDbZsfFiler*, KoDbObjectContext*& context)
{
    // Cleared before refusing, so that the caller is not left with an old pointer.
    context = nullptr;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbObjectContextData::zsfOutContext(KoDbZsfFiler*) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    // The cast comes before any change, so a source of another class leaves this record as it was.
    const KoDbObjectContextData* source = KoDbObjectContextData::cast(other);
    if (!source)
        return Tarn::eIllegalEntityType;
    KoDbImpObjectContextData* imp = impOf(this);
    // Set and not copied from the source: the copy itself changes this record.
    imp->modified = true;
    imp->defaultData = impOf(source)->defaultData;
    imp->fileToExtensionDictionary = impOf(source)->fileToExtensionDictionary;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const KoDbImpObjectContextData* imp = impOf(this);
    if (imp->fileObjectPart)
        (void)KoDbObject::zsfOutFields(filer);
    // The constant is written, not the classVersion that was read, so a record read with version 1
    // goes out again as version 3.
    if (const Tarn::ErrorStatus written = filer->writeInt16(kClassVersion); written != Tarn::eOk)
        return written;
    (void)filer->writeBool(imp->defaultData);
    // File filers do not carry this flag, so it does not survive a save to a file. zsfInFields
    // tests the same condition; if the two differed, every later value would be read from the
    // wrong place.
    if (!filer->isFileFiler())
        (void)filer->writeBool(imp->fileToExtensionDictionary);
    return filer->filerStatus();
}

// The reads are not checked one by one: the filer keeps its first failure, which the record answers.
Tarn::ErrorStatus KoDbObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    KoDbImpObjectContextData* imp = impOf(this);
    if (imp->fileObjectPart)
        (void)KoDbObject::zsfInFields(filer);
    std::int16_t version = 0;
    (void)filer->readInt16(&version);
    // The version is kept but does not steer the reading: the same fields follow whatever it says.
    imp->classVersion = version;
    (void)filer->readBool(&imp->defaultData);
    if (!filer->isFileFiler())
        (void)filer->readBool(&imp->fileToExtensionDictionary);
    return filer->filerStatus();
}

namespace {

// The groups of the "KoDbObjectContextData" subclass, and the scale of the "KoDbAnnotScaleObjectContextData" one.
enum Group : std::int16_t {
    kGroupClassVersion = 70,
    kGroupDefault = 290,
    kGroupScale = 340,
};

} // namespace

// Unlike the binary form, this writes the KoDbObject part whatever the file-object-part flag says,
// and does not write the extension dictionary flag.
Tarn::ErrorStatus KoDbObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)KoDbObject::ztxOutFields(filer);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbObjectContextData");
    (void)filer->writeInt16(kGroupClassVersion, kClassVersion);
    (void)filer->writeBool(kGroupDefault, impOf(this)->defaultData);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // Without the subclass marker the fields keep their values, and the answer is the filer's own
    // status, which need not be a failure.
    if (KoDbObject::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbObjectContextData"))
        return filer->filerStatus();
    KoDbImpObjectContextData* imp = impOf(this);
    // A record without group 70 ends up with version 0, while one without group 290 keeps the
    // default flag it had.
    imp->classVersion = 0;
    // The groups may come in either order, and a repeated one overwrites the earlier. For example,
    // 70 with 3 and then 290 with 1 give version 3 and a default flag of true. A failed read
    // counts as the end of the data and is answered with eOk; an unknown group is refused.
    while (true) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            return Tarn::eOk;
        if (item.restype == kGroupClassVersion)
            imp->classVersion = item.resval.rint;
        else if (item.restype == kGroupDefault)
            imp->defaultData = item.resval.rint != 0;
        else
            return kodb::refuseZtxGroup(filer, item.restype);
    }
}

// The annotation-scale data

KoDbAnnotScaleObjectContextData::KoDbAnnotScaleObjectContextData()
    : KoDbObjectContextData(new KoDbImpAnnotScaleObjectContextData(this))
{}

KoDbAnnotScaleObjectContextData::KoDbAnnotScaleObjectContextData(KoDbImpObject* imp) : KoDbObjectContextData(imp) {}

KoDbAnnotScaleObjectContextData::~KoDbAnnotScaleObjectContextData() = default;

KoDbObjectId KoDbAnnotScaleObjectContextData::scaleId() const
{
    return scaleImpOf(this)->scaleId;
}

KoDbObjectContext* KoDbAnnotScaleObjectContextData::context() const
{
    const KoDbObjectId id = scaleImpOf(this)->scaleId;
    // The scale is a new object that the caller must delete; resetScaleDependentProperties holds
    // it in a unique_ptr for that.
    return id.isNull() ? nullptr : kodb::newBoundAnnotationScale(id);
}

Tarn::ErrorStatus KoDbAnnotScaleObjectContextData::setContext(const KoDbObjectContext& context)
{
    // Other kinds of context are turned away first, because only an annotation scale's identifier
    // can be taken as a scale id.
    if (!KoDbAnnotationScale::cast(&context))
        return Tarn::eInvalidInput;
    const auto value = static_cast<std::uint64_t>(context.uniqueIdentifier());
    // Zero stands for no scale and becomes the null id directly, so fromCheckedValue is given
    // nonzero values only.
    scaleImpOf(this)->scaleId = value == 0 ? KoDbObjectId::kNull : KoDbObjectId::fromCheckedValue(value);
    return setModified(true);
}

Tarn::ErrorStatus KoDbAnnotScaleObjectContextData::setContextToNull()
{
    scaleImpOf(this)->scaleId.setNull();
    return Tarn::eOk;
}

bool KoDbAnnotScaleObjectContextData::matchesContext(const KoDbObjectContext& context) const
{
    if (!KoDbAnnotationScale::cast(&context))
        return false;
    // A temporary scale bound to the stored id does the comparison, so the matching rule stays in
    // KoDbAnnotationScale.
    KoDbAnnotationScale own;
    own.imp()->setScaleId(scaleImpOf(this)->scaleId);
    return own.matchScaleId(context.uniqueIdentifier());
}

Tarn::ErrorStatus KoDbAnnotScaleObjectContextData::zsfInContext(KoDbZsfFiler* filer, KoDbObjectContext*& context)
{
    KoDbHardPointerId id;
    (void)filer->readHardPointerId(&id);
    // Hands the caller a new scale, or null for a null id, and leaves this record's own scale
    // alone. The answer is eOk even when the read fails; that shows only in the filer's status.
    context = id.isNull() ? nullptr : kodb::newBoundAnnotationScale(id);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAnnotScaleObjectContextData::zsfOutContext(KoDbZsfFiler* filer) const
{
    (void)filer->writeHardPointerId(scaleImpOf(this)->scaleId);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAnnotScaleObjectContextData::getScale(double& scale) const
{
    const KoDbObjectId id = scaleImpOf(this)->scaleId;
    // With no scale bound, the caller's value is left untouched.
    if (id.isNull())
        return Tarn::eInvalidInput;
    KoDbAnnotationScale bound;
    bound.imp()->setScaleId(id);
    return bound.getScale(scale);
}

Tarn::ErrorStatus KoDbAnnotScaleObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    const KoDbAnnotScaleObjectContextData* source = KoDbAnnotScaleObjectContextData::cast(other);
    if (!source)
        return Tarn::eIllegalEntityType;
    // The base copy knows nothing of the id, so it is taken over here; the base call then copies
    // the flags and marks the record modified.
    scaleImpOf(this)->scaleId = scaleImpOf(source)->scaleId;
    return KoDbObjectContextData::copyFrom(other);
}

Tarn::ErrorStatus KoDbAnnotScaleObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObjectContextData::zsfOutFields(filer);
    // Nothing is added after a failed base part, so the id is not written behind an incomplete
    // record.
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeHardPointerId(scaleImpOf(this)->scaleId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbAnnotScaleObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    // The status is held back and not returned at once: the id is still read, so the scale is
    // always assigned below.
    const Tarn::ErrorStatus status = KoDbObjectContextData::zsfInFields(filer);
    KoDbHardPointerId id;
    // A failed read gives a null scale instead of keeping the earlier one.
    if (filer->readHardPointerId(&id) != Tarn::eOk)
        id.setNull();
    scaleImpOf(this)->scaleId = id;
    // A failure in the base part takes precedence over a later one.
    return status == Tarn::eOk ? filer->filerStatus() : status;
}

Tarn::ErrorStatus KoDbAnnotScaleObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbAnnotScaleObjectContextData");
    (void)filer->writeObjectId(kGroupScale, scaleImpOf(this)->scaleId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbAnnotScaleObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbObjectContextData::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The base reader has used up its own groups by now, so the filer should stand at this marker.
    // If it does not, the scale id stays as it was.
    if (!filer->atSubclassData(u"KoDbAnnotScaleObjectContextData"))
        return filer->filerStatus();
    resbuf item{};
    // Exactly one group is expected here. Unlike in the base loop, a failed read is an error, so a
    // marker with nothing after it does not pass.
    const Tarn::ErrorStatus read = filer->readResBuf(&item);
    if (read != Tarn::eOk)
        return read;
    if (item.restype != kGroupScale)
        return kodb::refuseZtxGroup(filer, item.restype);
    KoDbObjectId id;
    const Tarn::ErrorStatus named = kodbGetObjectId(id, item.resval.rlname);
    // A name that cannot be resolved clears the scale, and the failure is still returned to the
    // caller.
    scaleImpOf(this)->scaleId = named == Tarn::eOk ? id : KoDbObjectId::kNull;
    return named;
}
