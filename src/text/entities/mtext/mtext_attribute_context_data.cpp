// The per-scale data of an attribute whose text has several lines: the single-line placement and the data of
// the attribute's MText at the same scale.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <kodb/text/entities/mtext_context_data.h>

#include "text/entities/text_context_data_imp.h"

#include <memory>

// Keeps the single-line placement in the base class and, beside it, an optional MText data object
// for the same scale. The constructor installs an implementation object that owns the MText data,
// and the other methods reach its pointer through heldMText(). Auditing, copying and filing run
// the base class's step first and then pass on to the MText data where there are some. Both file
// formats put a presence flag between the two parts, so each reader must follow the order of its
// writer.
KORX_CONS_DEFINE_MEMBERS(KoDbMTextAttributeObjectContextData, KoDbTextObjectContextData,
                         .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"KODB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS", .appName = u"Plexibase Classes")

namespace {

constexpr std::int16_t kGroupHasMText = 290;

} // namespace

/// The implementation adds the MText data of the same scale to the single-line placement, and owns it.
class KoDbImpMTextAttributeObjectContextData : public KoDbImpTextObjectContextData
{
public:
    explicit KoDbImpMTextAttributeObjectContextData(KoDbMTextAttributeObjectContextData* owner)
        : KoDbImpTextObjectContextData(owner)
    {}
    ~KoDbImpMTextAttributeObjectContextData() override { delete mtext; }
    // A memberwise copy would leave two owners deleting the same MText data.
    KoDbImpMTextAttributeObjectContextData(const KoDbImpMTextAttributeObjectContextData&) = delete;
    KoDbImpMTextAttributeObjectContextData& operator=(const KoDbImpMTextAttributeObjectContextData&) = delete;

    // Owned; null while the attribute has no MText data at this scale.
    KoDbMTextObjectContextData* mtext = nullptr;
};

// heldMText() casts the implementation without a check, so the base must be given exactly this
// class.
KoDbMTextAttributeObjectContextData::KoDbMTextAttributeObjectContextData()
    : KoDbTextObjectContextData(new KoDbImpMTextAttributeObjectContextData(this))
{}

KoDbMTextAttributeObjectContextData::~KoDbMTextAttributeObjectContextData() = default;

// Gives the slot itself rather than a copy of the pointer, so that callers can fill, replace or
// clear it, even through a const object.
KoDbMTextObjectContextData*& KoDbMTextAttributeObjectContextData::heldMText() const
{
    return static_cast<KoDbImpMTextAttributeObjectContextData*>(imp())->mtext;
}

// Takes ownership of the data; null drops those held.
Tarn::ErrorStatus KoDbMTextAttributeObjectContextData::setMTextObjectContextData(KoDbMTextObjectContextData* data)
{
    KoDbMTextObjectContextData*& held = heldMText();
    assertWriteEnabled();
    (void)setModified(true);
    // Setting the object already held must not delete it, or the slot would point to freed memory.
    if (data != held)
        delete held;
    held = data;
    return Tarn::eOk;
}

// The pointer is lent: replacing the data, or copying from a source without any, deletes the
// object behind it.
KoDbMTextObjectContextData* KoDbMTextAttributeObjectContextData::getMTextObjectContextData() const
{
    return heldMText();
}

Tarn::ErrorStatus KoDbMTextAttributeObjectContextData::audit(KoDbAuditInfo* info, KoDbText* text, KoDbMText* mtext,
                                                             int& errors, bool& rotationReported)
{
    KoDbMTextObjectContextData*& held = heldMText();
    const Tarn::ErrorStatus own = KoDbTextObjectContextData::audit(info, text, errors, rotationReported);
    if (held)
        return held->audit(info, mtext);
    return own;
}

Tarn::ErrorStatus KoDbMTextAttributeObjectContextData::copyFrom(const KoRxObject* other)
{
    KoDbMTextObjectContextData*& held = heldMText();
    assertWriteEnabled();
    const auto* source = KoDbMTextAttributeObjectContextData::cast(other);
    if (!source)
        return Tarn::eIllegalEntityType;
    // A failure here returns before the MText data are touched.
    const Tarn::ErrorStatus status = KoDbTextObjectContextData::copyFrom(other);
    if (status != Tarn::eOk)
        return status;
    if (!source->heldMText()) {
        delete held;
        // Without the reset, the destructor would delete the same object again.
        held = nullptr;
        return Tarn::eOk;
    }
    // An object already held is reused, so pointers lent earlier stay valid; the values are copied
    // into it and the two sides share nothing.
    if (!held)
        held = new KoDbMTextObjectContextData;
    return held->copyFrom(source->heldMText());
}

Tarn::ErrorStatus KoDbMTextAttributeObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    KoDbMTextObjectContextData*& held = heldMText();
    const Tarn::ErrorStatus status = KoDbTextObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeBool(held != nullptr);
    return held ? held->zsfOutFields(filer) : filer->filerStatus();
}

// A false flag keeps the MText data held already in place.
Tarn::ErrorStatus KoDbMTextAttributeObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    KoDbMTextObjectContextData*& held = heldMText();
    const Tarn::ErrorStatus status = KoDbTextObjectContextData::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // With the flag read as false, the status returned is eOk and nothing more is read; with true,
    // the MText fields follow at once.
    bool present = false;
    if (const Tarn::ErrorStatus read = filer->readBool(&present); read != Tarn::eOk || !present)
        return read;
    if (!held)
        held = new KoDbMTextObjectContextData;
    return held->zsfInFields(filer);
}

Tarn::ErrorStatus KoDbMTextAttributeObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    KoDbMTextObjectContextData*& held = heldMText();
    const Tarn::ErrorStatus status = KoDbTextObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeBool(kGroupHasMText, held != nullptr);
    // The embedded object's start is written only when data follow it; after a flag of 0 the
    // output ends here.
    if (!held)
        return filer->filerStatus();
    (void)filer->writeEmbeddedObjectStart();
    return held->ztxOutFields(filer);
}

Tarn::ErrorStatus KoDbMTextAttributeObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    KoDbMTextObjectContextData*& held = heldMText();
    const Tarn::ErrorStatus status = KoDbTextObjectContextData::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk)
        return filer->filerStatus();
    // The MText data are read only if the flag is nonzero and an embedded object starts next;
    // otherwise those held stay as they are.
    if (item.restype == kGroupHasMText && item.resval.rint != 0) {
        filer->haltAtClassBoundries(true);
        if (filer->atEmbeddedObjectStart()) {
            if (!held)
                held = new KoDbMTextObjectContextData;
            return held->ztxInFields(filer);
        }
    }
    return filer->filerStatus();
}
