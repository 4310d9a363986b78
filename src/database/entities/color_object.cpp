// The colour object of a named colour, and how it is filed and cloned.

#include <kodb/database/entities/color_object.h>
#include <kodb/database/entities/entity.h>
#include <kodb/storage/container/format_versions.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "database/entities/entity_imp.h"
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

std::u16string decimal(std::int32_t value)
{
    const std::string narrow = std::to_string(value);
    return std::u16string(narrow.begin(), narrow.end());
}

/// The name under which the source drawing is attached as an external reference; empty when it is not one.
std::u16string attachedName(const KoDbIdMapping& idMap)
{
    KoDbDatabase* source = nullptr;
    if (idMap.origDb(source) != Tarn::eOk || !source || source->xrefBlockId().isNull())
        return {};
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, source->xrefBlockId(), KoDb::kForRead) != Tarn::eOk)
        return {};
    KoString name;
    if (const auto* record = KoDbSymbolTableRecord::cast(object))
        (void)record->getName(name);
    (void)object->close();
    return name.kwszPtr() ? name.kwszPtr() : u"";
}

/// "$n$rest" gives "rest": at least one digit, and something after the second "$".
bool unmangled(const std::u16string& key, std::u16string& rest)
{
    if (key.size() < 4 || key[0] != u'$')
        return false;
    std::size_t end = 1;
    while (end < key.size() && key[end] >= u'0' && key[end] <= u'9')
        ++end;
    if (end == 1 || end >= key.size() - 1 || key[end] != u'$')
        return false;
    rest = key.substr(end + 1);
    return true;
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
    // A format without colour objects of its own kept the value and the key in the extended data.
    if (resbuf* data = xData(kApplication)) {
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
        koutRelRb(data);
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
    resbuf* chain = xData(kApplication);
    if (!chain && !(chain = newText(kodb::ztx::kXDataAppName, kApplication)))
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
        koutRelRb(chain);
        return nullptr;
    }
    index->resval.rint = mColor.colorIndex();
    value->resval.rlong = static_cast<std::int32_t>(mColor.color());
    marker->rbnext = index;
    index->rbnext = value;
    value->rbnext = name;
    kds_catrb(&chain, marker);
    (void)setXData(chain);
    koutRelRb(chain);
    return nullptr;
}

namespace {

// The key that a colour of the source's dictionary gets in the destination's under the duplicate-record rule:
// mangled names take the first number free in the destination, an unmangled one loses its mangling.
std::u16string keyByRule(const std::u16string& name, KoDb::DuplicateRecordCloning rule, KoDbIdMapping& idMap,
                         KoDbDictionary& destination)
{
    std::u16string key = name;
    switch (rule == KoDb::kDupReplace ? KoDb::kDupIgnore : rule) {
    case KoDb::kDupXrefMangle: {
        const std::u16string prefix = attachedName(idMap);
        for (std::int32_t number = 0;; ++number) {
            key = prefix + u"$" + decimal(number) + u"$" + name;
            if (!destination.has(key.c_str()))
                break;
        }
        break;
    }
    case KoDb::kDupMangleName:
        for (std::int32_t number = 0;; ++number) {
            key = u"$" + decimal(number) + u"$" + name;
            if (!destination.has(key.c_str()))
                break;
        }
        break;
    case KoDb::kDupUnmangleName: {
        std::u16string rest;
        if (unmangled(name, rest))
            key = rest;
        break;
    }
    default: break;
    }
    return key;
}

} // namespace

Tarn::ErrorStatus KoDbColor::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                         bool isPrimary) const
{
    clone = nullptr;
    const KoDb::DeepCloneType context = idMap.deepCloneContext();
    const KoDb::DuplicateRecordCloning rule = idMap.duplicateRecordCloning();
    const bool merging = context == KoDb::kCloneXrefBind || context == KoDb::kCloneXrefInsert ||
                         context == KoDb::kCloneWblockObjects ||
                         (context == KoDb::kCloneWblock && rule != KoDb::kDupNotApplicable);
    if (!merging)
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    KoDbIdPair done(objectId(), KoDbObjectId(), false, false, false);
    if (idMap.compute(done) && !done.value().isNull())
        return Tarn::eOk;

    // The destination: the colour dictionary of a database, or the dictionary given.
    KoDbDictionary* destination = nullptr;
    bool openedHere = false;
    if (auto* database = KoDbDatabase::cast(owner)) {
        Tarn::ErrorStatus status = database->getColorDictionary(destination, KoDb::kForWrite);
        if (status != Tarn::eOk)
            return status;
        if (!destination)
            return Tarn::eNullObjectPointer;
        openedHere = true;
    } else {
        destination = KoDbDictionary::cast(owner);
        if (!destination)
            return Tarn::eNullObjectPointer;
    }
    struct Close
    {
        KoDbObject* object;
        ~Close()
        {
            if (object)
                (void)object->close();
        }
    } closer{openedHere ? destination : nullptr};

    KoDbIdPair holder(ownerId(), KoDbObjectId(), false, false, false);
    if (!idMap.compute(holder)) {
        Tarn::ErrorStatus status = idMap.assign(KoDbIdPair(ownerId(), destination->objectId(), false, false, true));
        if (status != Tarn::eOk && status != Tarn::eHandleExists)
            return status;
    }
    KoString sourceKey;
    {
        KoDbDictionary* source = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(source, ownerId(), KoDb::kForRead);
        if (status != Tarn::eOk)
            return status;
        status = source ? source->nameAt(objectId(), sourceKey) : Tarn::eNotThatKindOfClass;
        if (source->close() != Tarn::eOk)
            KODB_FATAL();
        if (status != Tarn::eOk)
            return status;
    }
    const std::u16string name = sourceKey.kwszPtr() ? sourceKey.kwszPtr() : u"";
    const std::u16string key = keyByRule(name, rule, idMap, *destination);
    if (rule == KoDb::kDupIgnore || rule == KoDb::kDupReplace || rule == KoDb::kDupUnmangleName) {
        KoDbObjectId existing;
        if (destination->getAt(key.c_str(), existing) == Tarn::eOk && !existing.isNull()) {
            const Tarn::ErrorStatus status = idMap.assign(KoDbIdPair(objectId(), existing, false, false, true));
            return status == Tarn::eHandleExists ? Tarn::eOk : status;
        }
    }
    Tarn::ErrorStatus status = KoDbObject::wblockClone(destination, clone, idMap, false);
    if (status != Tarn::eOk || !clone)
        return status;
    KoDbObjectId added;
    status = destination->setAt(key.c_str(), clone, added);
    if (status != Tarn::eOk) {
        (void)clone->close();
        clone = nullptr;
        return status;
    }
    (void)idMap.change(KoDbIdPair(objectId(), clone->objectId(), true, false, true));
    return Tarn::eOk;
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
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = db->getColorDictionary(dictionary, KoDb::kForRead);
    if (status != Tarn::eOk || !dictionary) {
        storePackedColor(color.entityColor());
        return status != Tarn::eOk ? status : Tarn::eNullObjectPointer;
    }
    const std::u16string key = kodb::colorDictionaryKey(color);
    KoDbObjectId id;
    status = dictionary->getAt(key.c_str(), id);
    if (status == Tarn::eInvalidKey) {
        (void)dictionary->close();
        return status;
    }
    if (status != Tarn::eOk || id.isNull()) {
        auto* made = new KoDbColor;
        made->setColor(color);
        status = dictionary->upgradeOpen();
        if (status == Tarn::eOk)
            status = dictionary->setAt(key.c_str(), made, id);
        if (status != Tarn::eOk) {
            (void)dictionary->close();
            delete made;
            return status;
        }
        (void)made->close();
    }
    (void)dictionary->close();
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
