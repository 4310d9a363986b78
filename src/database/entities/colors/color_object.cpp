// The colour object of a named colour, and how it is filed and cloned.

#include <kodb/database/entities/color_object.h>
#include <kodb/database/entities/entity.h>
#include <kodb/foundation/basics/format_versions.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "database/entities/entity_imp.h"
#include "database/entities/facts/named_color_facts.h"
#include "database/filers/exchange/shared_group_codes.h"

#include <string>

KORX_CONS_DEFINE_MEMBERS(KoDbColor, KoDbObject, .drawingVersion = KoDb::kZsf2004, .maintenanceVersion = 14,
                         .proxyFlags = 0, .ztxName = u"DBCOLOR", .appName = u"Plexibase Classes")

namespace {

constexpr char16_t kApplication[] = u"TARN";
// Marks the items that carry a colour object's value and key in formats older than the object.
constexpr char16_t kMarker[] = u"DBColXD";

resbuf* newText(std::int32_t type, const char16_t* text)
{
    resbuf* item = koutNewRb(type);
    if (item && koutNewString(text, item->resval.rstring) != Tarn::eOk) {
        koutRelRb(item);
        return nullptr;
    }
    return item;
}

} // namespace

KoDbColor::KoDbColor()
{
    (void)mColor.setColorMethod(KoCmEntityColor::kByLayer);
    refreshEntityColor();
}

KoDbColor::~KoDbColor() = default;

void KoDbColor::setColor(const KoCmColor& color)
{
    assertWriteEnabled();
    mColor = color;
    refreshEntityColor();
}

void KoDbColor::getColor(KoCmColor& color) const
{
    assertReadEnabled();
    color = mColor;
}

Tarn::ErrorStatus KoDbColor::zsfInFields(KoDbZsfFiler* filer)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    assertWriteEnabled();
    Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    KoCmColor read;
    status = read.zsfIn(filer);
    if (version > KoDb::kZsf2004) {
        mColor = read;
        refreshEntityColor();
        return status;
    }
    // A format without colour objects of its own kept the value and the key in the extended data. The chain is
    // held until the end, so that a failed allocation while the rest is set back loses nothing.
    const resbufPointer held(xData(kApplication));
    if (resbuf* data = held.get()) {
        for (resbuf* before = data; before->rbnext; before = before->rbnext) {
            resbuf* marker = before->rbnext;
            if (marker->restype != kodb::ztx::kXDataString || !marker->resval.rstring ||
                std::u16string_view(marker->resval.rstring) != kMarker)
                continue;
            // The index that a save writes before the value is only for readers that know no true colours.
            resbuf* value = marker->rbnext;
            if (value && value->restype == kodb::ztx::kXDataInteger16)
                value = value->rbnext;
            resbuf* key = value ? value->rbnext : nullptr;
            if (!value || !key || value->restype != kodb::ztx::kXDataInteger32 ||
                key->restype != kodb::ztx::kXDataString)
                break;
            (void)read.setColor(static_cast<std::uint32_t>(value->resval.rlong));
            if (key->resval.rstring && key->resval.rstring[0])
                (void)read.setNamesFromDictionaryKey(key->resval.rstring);
            else
                (void)read.setNames(nullptr, nullptr);
            mColor = read;
            before->rbnext = key->rbnext;
            key->rbnext = nullptr;
            koutRelRb(marker);
            break;
        }
        (void)setXData(data);
    }
    refreshEntityColor();
    return status;
}

Tarn::ErrorStatus KoDbColor::zsfOutFields(KoDbZsfFiler* filer) const
{
    assertReadEnabled();
    if (KoDbObject::zsfOutFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    (void)mColor.zsfOut(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbColor::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbObject::ztxInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    if (!filer->atSubclassData(u"KoDbColor"))
        return Tarn::eBadZtxSequence;
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk && item.restype == kodb::ztx::kColorIndex) {
        (void)filer->pushBackItem();
        KoCmColor read;
        if (read.ztxIn(filer, 0) != Tarn::eOk)
            return filer->filerStatus();
        mColor = read;
        refreshEntityColor();
    }
    if (item.restype != kodb::ztx::kColorIndex && filer->filerStatus() == Tarn::eOk)
        (void)filer->pushBackItem();
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbColor::ztxOutFields(KoDbZtxFiler* filer) const
{
    assertReadEnabled();
    if (KoDbObject::ztxOutFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbColor");
    (void)mColor.ztxOut(filer, 0);
    return filer->filerStatus();
}

KoDbObject* KoDbColor::decomposeForSave(KoDb::KoDbZsfVersion, KoDbObjectId& replaceId, bool& exchangeXData)
{
    replaceId.setNull();
    exchangeXData = false;
    // The save changes the live object only inside the transaction it aborts; one it did not open for write
    // keeps its extended data.
    if (!isWriteEnabled())
        return nullptr;
    // Held until the end: the key and the setting allocate, and a failure of either loses nothing.
    resbufPointer held(xData(kApplication));
    if (!held.get())
        held.reset(newText(kodb::ztx::kXDataAppName, kApplication));
    resbuf* chain = held.get();
    if (!chain)
        return nullptr;
    const std::u16string key = kodb::colorDictionaryKey(mColor);
    resbuf* marker = newText(kodb::ztx::kXDataString, kMarker);
    resbuf* index = koutNewRb(kodb::ztx::kXDataInteger16);
    resbuf* value = koutNewRb(kodb::ztx::kXDataInteger32);
    resbuf* name = newText(kodb::ztx::kXDataString, key.c_str());
    if (!marker || !index || !value || !name) {
        koutRelRb(marker);
        koutRelRb(index);
        koutRelRb(value);
        koutRelRb(name);
        return nullptr;
    }
    index->resval.rint = mColor.colorIndex();
    value->resval.rlong = static_cast<std::int32_t>(mColor.color());
    marker->rbnext = index;
    index->rbnext = value;
    value->rbnext = name;
    kds_catrb(&chain, marker);
    (void)setXData(chain);
    return nullptr;
}

bool KoDbImpEntity::colorOfObject(KoCmColor& color) const
{
    // A colour object open for write elsewhere is read where it stands.
    KoDbObject* object = nullptr;
    bool opened = false;
    if (accessKoDbObjectForRead(object, colorObjectId(), KoDbColor::desc(), opened, false) != Tarn::eOk)
        return false;
    KoDbColor::cast(object)->getColor(color);
    if (opened && object->close() != Tarn::eOk)
        KODB_FATAL();
    return true;
}

KoCmColor KoDbImpEntity::fullColor() const
{
    KoCmColor color;
    if (mSecondWord & kFullColor) {
        if (hasColorObject() && colorOfObject(color))
            return color;
        if (!hasColorObject()) {
            (void)color.setColor(static_cast<std::uint32_t>(mColor));
            return color;
        }
    }
    const std::uint16_t index = colorIndex();
    if (index == kColorIndexNotSet)
        (void)color.setColorMethod(KoCmEntityColor::kNone);
    else if (index < kColorIndexNotSet)
        (void)color.setColorIndex(index);
    return color;
}

Tarn::ErrorStatus KoDbImpEntity::storeColor(const KoCmColor& color, KoDbDatabase* given)
{
    if (color.isByLayer() || color.isByBlock() || color.isByTCI()) {
        storeColorIndex(color.colorIndex());
        return Tarn::eOk;
    }
    if (!color.hasColorName()) {
        storePackedColor(color.entityColor());
        return Tarn::eOk;
    }
    KoDbDatabase* db = database() ? database() : given;
    if (!db && kodbHostApplicationServices())
        db = kodbHostApplicationServices()->workingDatabase();
    if (!db) {
        storePackedColor(color.entityColor());
        return Tarn::eOk;
    }
    KoDbObjectId id;
    bool opened = false;
    if (const Tarn::ErrorStatus status = kodb::namedColorEntry(db, color, id, opened); status != Tarn::eOk) {
        if (!opened)
            storePackedColor(color.entityColor());
        return status;
    }
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead, KoDbColor::desc(), false) != Tarn::eOk) {
        storePackedColor(color.entityColor());
        return Tarn::eOk;
    }
    if (KoDbColor::cast(object)->entityColor() == color.entityColor()) {
        mEntityWord =
            (mEntityWord & ~kColorIndexMask) | (static_cast<std::uint16_t>(color.colorIndex()) & kColorIndexMask);
        mColor = reinterpret_cast<std::uintptr_t>(id.stub());
        mSecondWord |= kFullColor | kColorObject;
    } else {
        storePackedColor(color.entityColor());
    }
    if (object->close() != Tarn::eOk)
        KODB_FATAL();
    return Tarn::eOk;
}

std::u16string kodb::colorDictionaryKey(const KoCmColor& color)
{
    if (!color.hasColorName())
        return {};
    std::u16string key(static_cast<std::size_t>(color.dictionaryKeyLength()) + 1, u'\0');
    color.getDictionaryKey(key.data(), key.size());
    key.resize(std::char_traits<char16_t>::length(key.c_str()));
    return key;
}

KoCmEntityColor kodbGetExtendedColor(const KoDbEntity& entity)
{
    return entity.entityColor();
}
