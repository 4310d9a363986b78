// The per-scale data of an attribute whose text has several lines: the single-line placement and the data of
// the attribute's MText at the same scale.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/storage/container/format_versions.h>

#include <kodb/text/entities/mtext_context_data.h>

#include "text/entities/text_context_data_imp.h"

#include <memory>

KORX_CONS_DEFINE_MEMBERS(KoDbMTextAttributeObjectContextData, KoDbTextObjectContextData,
                         .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 0,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"KODB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS", .appName = u"Plexibase Classes")

namespace {

constexpr std::int16_t kGroupHasMText = 290;

} // namespace

KoDbMTextAttributeObjectContextData::KoDbMTextAttributeObjectContextData() = default;

KoDbMTextAttributeObjectContextData::~KoDbMTextAttributeObjectContextData()
{
    delete mMText;
}

Tarn::ErrorStatus KoDbMTextAttributeObjectContextData::setMTextObjectContextData(KoDbMTextObjectContextData* data)
{
    assertWriteEnabled();
    (void)setModified(true);
    if (data != mMText)
        delete mMText;
    mMText = data;
    return Tarn::eOk;
}

KoDbMTextObjectContextData* KoDbMTextAttributeObjectContextData::getMTextObjectContextData() const
{
    return mMText;
}

Tarn::ErrorStatus KoDbMTextAttributeObjectContextData::audit(KoDbAuditInfo* info, KoDbText* text, KoDbMText* mtext,
                                                             int& errors, bool& rotationReported)
{
    const Tarn::ErrorStatus own = KoDbTextObjectContextData::audit(info, text, errors, rotationReported);
    if (mMText)
        return mMText->audit(info, mtext);
    return own;
}

Tarn::ErrorStatus KoDbMTextAttributeObjectContextData::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    const auto* source = KoDbMTextAttributeObjectContextData::cast(other);
    if (!source)
        return Tarn::eIllegalEntityType;
    const Tarn::ErrorStatus status = KoDbTextObjectContextData::copyFrom(other);
    if (status != Tarn::eOk)
        return status;
    if (!source->mMText) {
        delete mMText;
        mMText = nullptr;
        return Tarn::eOk;
    }
    if (!mMText)
        mMText = new KoDbMTextObjectContextData;
    return mMText->copyFrom(source->mMText);
}

Tarn::ErrorStatus KoDbMTextAttributeObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbTextObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeBool(mMText != nullptr);
    return mMText ? mMText->zsfOutFields(filer) : filer->filerStatus();
}

// A false flag keeps the MText data held already in place.
Tarn::ErrorStatus KoDbMTextAttributeObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbTextObjectContextData::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    bool held = false;
    if (const Tarn::ErrorStatus read = filer->readBool(&held); read != Tarn::eOk || !held)
        return read;
    if (!mMText)
        mMText = new KoDbMTextObjectContextData;
    return mMText->zsfInFields(filer);
}

Tarn::ErrorStatus KoDbMTextAttributeObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbTextObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeBool(kGroupHasMText, mMText != nullptr);
    if (!mMText)
        return filer->filerStatus();
    (void)filer->writeEmbeddedObjectStart();
    return mMText->ztxOutFields(filer);
}

Tarn::ErrorStatus KoDbMTextAttributeObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbTextObjectContextData::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk)
        return filer->filerStatus();
    if (item.restype == kGroupHasMText && item.resval.rint != 0) {
        filer->haltAtClassBoundries(true);
        if (filer->atEmbeddedObjectStart()) {
            if (!mMText)
                mMText = new KoDbMTextObjectContextData;
            return mMText->ztxInFields(filer);
        }
    }
    return filer->filerStatus();
}
