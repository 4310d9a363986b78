// The named custom data of a data link and its filing.

#include "tables/data/links/data_link_imp.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

namespace {

enum Group : std::int16_t {
    kGroupBegin = 1,
    kGroupCount = 90,
    kGroupKey = 300,
    kGroupValue = 301,
    kGroupEnd = 309,
};

} // namespace

using kodb::datalink::CustomData;

Tarn::ErrorStatus CustomData::set(const char16_t* name, const KoValue* value)
{
    if (!name)
        return Tarn::eInvalidInput;
    if (!value) {
        if (!mValues)
            return Tarn::eKeyNotFound;
        return mValues->erase(name) != 0 ? Tarn::eOk : Tarn::eKeyNotFound;
    }
    if (!mValues)
        mValues = std::make_unique<Map>();
    std::unique_ptr<KoValue>& slot = (*mValues)[name];
    if (slot)
        *slot = *value;
    else
        slot = std::make_unique<KoValue>(*value);
    return Tarn::eOk;
}

Tarn::ErrorStatus CustomData::get(const char16_t* name, KoValue* value) const
{
    if (!name || !value)
        return Tarn::eInvalidInput;
    if (!mValues)
        return Tarn::eKeyNotFound;
    const auto found = mValues->find(name);
    if (found == mValues->end())
        return Tarn::eKeyNotFound;
    *value = *found->second;
    return Tarn::eOk;
}

Tarn::ErrorStatus CustomData::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeInt32(static_cast<std::int32_t>(size()));
    if (mValues)
        for (const auto& [key, value] : *mValues) {
            (void)filer->writeString(key.c_str());
            (void)value->zsfOutFields(filer);
        }
    return filer->filerStatus();
}

Tarn::ErrorStatus CustomData::zsfInFields(KoDbZsfFiler* filer)
{
    mValues.reset();
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    if (count < 0)
        return Tarn::eZsfNeedsRecovery;
    for (std::int32_t i = 0; i < count; ++i) {
        KoString key;
        KoValue value;
        if (filer->readString(key) != Tarn::eOk)
            return filer->filerStatus();
        if (const Tarn::ErrorStatus status = value.zsfInFields(filer); status != Tarn::eOk)
            return status;
        (void)set(key.kwszPtr(), &value);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus CustomData::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(kGroupBegin, u"DATAMAP_BEGIN");
    (void)filer->writeInt32(kGroupCount, static_cast<std::int32_t>(size()));
    if (mValues)
        for (const auto& [key, value] : *mValues) {
            (void)filer->writeString(kGroupKey, key.c_str());
            (void)filer->writeString(kGroupValue, u"DATAMAP_VALUE");
            (void)value->ztxOutFields(filer);
        }
    (void)filer->writeString(kGroupEnd, u"DATAMAP_END");
    return Tarn::eOk;
}

Tarn::ErrorStatus CustomData::ztxInFields(KoDbZtxFiler* filer)
{
    mValues.reset();
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk || item.restype != kGroupBegin)
        return Tarn::eInvalidResBuf;
    std::u16string key;
    while (filer->readResBuf(&item) == Tarn::eOk) {
        switch (item.restype) {
        case kGroupCount: break;
        case kGroupKey: key = item.resval.rstring ? item.resval.rstring : u""; break;
        case kGroupValue: {
            KoValue value;
            if (const Tarn::ErrorStatus status = value.ztxInFields(filer); status != Tarn::eOk)
                return status;
            (void)set(key.c_str(), &value);
            break;
        }
        case kGroupEnd: return Tarn::eOk;
        default: return Tarn::eInvalidResBuf;
        }
    }
    return Tarn::eInvalidResBuf;
}
