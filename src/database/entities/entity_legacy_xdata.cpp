// Properties that older drawing formats have no place for travel as items of the entity's "TARN" extended data:
// written before a save in such a format, applied and removed again after a read.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/database/objects/legacy_xdata.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>

#include "database/core/database_imp.h"
#include "database/entities/entity_imp.h"
#include "database/entities/entity_references.h"
#include "database/entities/facts/plot_style_facts.h"
#include "database/entities/facts/symbol_table_facts.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/xdata.h"

#include <string>
#include <string_view>

namespace {

constexpr char16_t kApplication[] = u"TARN";
constexpr std::u16string_view kLineWeightAndPlotStyle = u"RTLwPs";
constexpr std::u16string_view kTrueColor = u"RTTcAl";
constexpr std::u16string_view kShadowFlags = u"RTShadowFlags";
constexpr std::u16string_view kMaterial = u"RTMaterial";
constexpr char16_t kNoName[] = u"$$NoName$$";

constexpr std::uint16_t kLineWeightGiven = 0x0080;
constexpr std::uint16_t kPlotStyleGiven = 0x8000;

resbuf* textNode(std::int16_t code, const char16_t* text)
{
    resbuf* node = koutNewRb(code);
    (void)koutNewString(text, node->resval.rstring);
    return node;
}

resbuf* shortNode(std::int16_t code, std::int16_t value)
{
    resbuf* node = koutNewRb(code);
    node->resval.rint = value;
    return node;
}

resbuf* longNode(std::int16_t code, std::int32_t value)
{
    resbuf* node = koutNewRb(code);
    node->resval.rlong = value;
    return node;
}

bool isItemName(const resbuf* node, std::u16string_view name)
{
    return node && node->restype == kodb::ztx::kXDataString && node->resval.rstring && name == node->resval.rstring;
}

/// A plot style for a colour: by block for colour 0, by layer for 256, and for every other colour the style
/// that the drawing's translation table gives it or, without one, the drawing's default plot style.
KoDbObjectId plotStyleFromColor(KoDbDatabase* database, std::uint16_t index)
{
    if (index == 0 || index == 256) {
        const auto marker = index == 0 ? KoDbImpEntity::kModeByBlock : KoDbImpEntity::kModeByLayer;
        return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(marker)));
    }
    KoDbObjectId id;
    if (KoDbImpDatabase* imp = KoDbImpDatabase::of(database))
        (void)imp->plotStyleFromColor(index, id);
    return id;
}

/// Whether a by-layer material must be named beside a legacy finish: the entity has extended data and its
/// drawing registers the finish's application.
bool hasLegacyFinish(const KoDbEntity& entity)
{
    KoDbDatabase* db = entity.database();
    if (!db)
        return false;
    resbuf* data = entity.xData(nullptr);
    const bool any = data != nullptr;
    koutRelRb(data);
    if (!any)
        return false;
    return kodb::symbolTableHas(db->regAppTableId(), u"QVE_FINISH");
}

} // namespace

void KoDbImpEntity::addLegacyRenderXData(std::int32_t version)
{
    KoDbEntity* entity = publicEntity();
    const bool graphicsWereModified = hasFlag(kGraphicsModified);
    // The items and the chain they join are held until the end: the names looked up on the way and the setting
    // allocate, and a failure of either loses nothing.
    resbufPointer items;
    resbuf* tail = nullptr;
    auto append = [&](resbuf* node) {
        if (tail)
            tail->rbnext = node;
        else
            items.reset(node);
        tail = node;
    };

    if (version < kVersionPlotStyles) {
        const bool lineWeightGiven =
            lineWeightIndex() != kLineWeightIndexByLayer && lineWeightIndex() != kLineWeightIndexByLayer + 1;
        KoDbDatabase* db = database();
        const Mode mode = plotStyleMode();
        const bool plotStyleDefault = (db && db->plotStyleMode()) || mode == kModeByLayer ||
                                      (mode == kModeExplicit && plotStyleSlotId().isNull());
        if (lineWeightGiven || !plotStyleDefault) {
            std::uint16_t value = 0;
            if (lineWeightGiven)
                value |= static_cast<std::uint16_t>(kLineWeightGiven | lineWeightIndex());
            if (!plotStyleDefault)
                value |= static_cast<std::uint16_t>(kPlotStyleGiven | (static_cast<std::uint16_t>(mode) << 8));
            append(textNode(kodb::ztx::kXDataString, kLineWeightAndPlotStyle.data()));
            append(shortNode(kodb::ztx::kXDataInteger16, static_cast<std::int16_t>(value)));
            if (!plotStyleDefault && mode == kModeExplicit) {
                const std::u16string name = kodb::plotStyleNameOf(db, plotStyleSlotId());
                append(textNode(kodb::ztx::kXDataString, name.c_str()));
            }
        }
    }
    if (version < kVersionFullColors && (secondWord() & kFullColor)) {
        std::uint16_t word = colorIndex();
        if (secondWord() & kFullColor)
            word |= 0x8000;
        if (secondWord() & kColorObject)
            word |= 0x4000;
        if (secondWord() & kHasTransparency)
            word |= 0x2000;
        append(textNode(kodb::ztx::kXDataString, kTrueColor.data()));
        append(shortNode(kodb::ztx::kXDataInteger16, static_cast<std::int16_t>(word)));
        append(longNode(kodb::ztx::kXDataInteger32, static_cast<std::int32_t>(packedColor().color())));
        const std::u16string key = hasColorObject() ? kodb::colorDictionaryKey(fullColor()) : std::u16string();
        append(textNode(kodb::ztx::kXDataString, key.empty() ? kNoName : key.c_str()));
    }
    if (version < kVersionMaterials) {
        if (shadowFlags() != 0) {
            append(textNode(kodb::ztx::kXDataString, kShadowFlags.data()));
            append(shortNode(kodb::ztx::kXDataInteger16, shadowFlags()));
        }
        // A material by layer travels only beside a legacy finish; the entity's own material always.
        const KoDbObjectId material = materialId(); // resolved before its mode is asked
        if (materialMode() != kModeByLayer && !material.isNull()) {
            char16_t handle[17] = {};
            material.handle().getIntoAsciiBuffer(handle);
            append(textNode(kodb::ztx::kXDataString, kMaterial.data()));
            append(textNode(kodb::ztx::kXDataHandle, handle));
        } else if (materialMode() == kModeByLayer && hasLegacyFinish(*entity)) {
            append(textNode(kodb::ztx::kXDataString, kMaterial.data()));
            append(textNode(kodb::ztx::kXDataHandle, u"0"));
        }
    }

    if (items.get()) {
        resbufPointer held(entity->xData(kApplication));
        if (!held.get())
            held.reset(textNode(kodb::ztx::kXDataAppName, kApplication));
        if (resbuf* chain = held.get()) {
            resbuf* last = chain;
            while (last->rbnext)
                last = last->rbnext;
            last->rbnext = items.release();
            (void)entity->setXData(chain);
        }
    }
    if (!graphicsWereModified)
        entity->recordGraphicsModified(false);
}

void KoDbImpEntity::derivePlotStyleFromColor()
{
    if (plotStyleMode() == kModeExplicit && plotStyleSlotId().isNull()) {
        const KoDbObjectId derived = plotStyleFromColor(database(), colorIndex());
        if (!derived.isNull())
            storePlotStyle(derived);
    }
}

void KoDbImpEntity::restoreLegacyRenderXData()
{
    KoDbEntity* entity = publicEntity();
    // Held until the end, so that a failed allocation while an item is applied or the rest is set back loses
    // nothing.
    const resbufPointer held(entity->xData(kApplication));
    resbuf* chain = held.get();
    bool sawMaterial = false;
    if (chain) {
        bool removed = false;
        resbuf* before = chain; // the 1001 node
        while (resbuf* node = before->rbnext) {
            int length = 0;
            if (isItemName(node, kLineWeightAndPlotStyle) && node->rbnext &&
                node->rbnext->restype == kodb::ztx::kXDataInteger16) {
                const auto value = static_cast<std::uint16_t>(node->rbnext->resval.rint);
                if (value & kLineWeightGiven)
                    storeLineWeightIndex(static_cast<std::uint8_t>(value & kLineWeightMask));
                if (value & kPlotStyleGiven) {
                    const auto mode = static_cast<Mode>((value >> 8) & 3u);
                    if (mode == kModeExplicit) {
                        // The style follows by name, or by handle.
                        KoDbObjectId style;
                        const resbuf* given = node->rbnext->rbnext;
                        KoDbDatabase* db = database();
                        if (db && given && given->restype == kodb::ztx::kXDataString && given->resval.rstring)
                            style = kodb::plotStyleNameEntry(db, given->resval.rstring);
                        else if (db && given && given->restype == kodb::ztx::kXDataHandle && given->resval.rstring)
                            (void)db->getKoDbObjectId(style, false, KoDbHandle(given->resval.rstring));
                        if (style.isNull())
                            storeMode(kPlotStyleModeShift, kModeExplicit, kSlotPlotStyle);
                        else
                            storePlotStyle(style);
                    } else {
                        storePlotStyle(KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(mode))));
                    }
                }
                length = 2;
                const resbuf* next = node->rbnext->rbnext;
                if (next && (next->restype == kodb::ztx::kXDataHandle ||
                             (next->restype == kodb::ztx::kXDataString && !isItemName(next, kTrueColor) &&
                              !isItemName(next, kShadowFlags) && !isItemName(next, kMaterial))))
                    length = 3;
            } else if (isItemName(node, kTrueColor) && node->rbnext &&
                       node->rbnext->restype == kodb::ztx::kXDataInteger16 && node->rbnext->rbnext &&
                       node->rbnext->rbnext->restype == kodb::ztx::kXDataInteger32) {
                const auto savedIndex = static_cast<std::uint16_t>(node->rbnext->resval.rint) & kColorIndexMask;
                // Only a colour that the older program left alone regains its full colour.
                if (savedIndex == colorIndex()) {
                    KoCmColor color;
                    (void)color.setColor(static_cast<std::uint32_t>(node->rbnext->rbnext->resval.rlong));
                    const resbuf* key = node->rbnext->rbnext->rbnext;
                    if (key && key->restype == kodb::ztx::kXDataString && key->resval.rstring &&
                        std::u16string_view(key->resval.rstring) != kNoName)
                        (void)color.setNamesFromDictionaryKey(key->resval.rstring);
                    // The entity's own alone: the vertices of a polyline restore theirs from their own data.
                    (void)entity->setColor(color, false);
                }
                length =
                    node->rbnext->rbnext->rbnext && node->rbnext->rbnext->rbnext->restype == kodb::ztx::kXDataString
                        ? 4
                        : 3;
            } else if (isItemName(node, kShadowFlags) && node->rbnext &&
                       node->rbnext->restype == kodb::ztx::kXDataInteger16) {
                entity->setShadowFlags(static_cast<std::uint8_t>(node->rbnext->resval.rint));
                length = 2;
            } else if (isItemName(node, kMaterial) && node->rbnext &&
                       node->rbnext->restype == kodb::ztx::kXDataHandle) {
                sawMaterial = true;
                KoDbDatabase* db = database();
                KoDbObjectId material;
                if (db && node->rbnext->resval.rstring &&
                    db->getKoDbObjectId(material, false, KoDbHandle(node->rbnext->resval.rstring)) == Tarn::eOk)
                    (void)entity->setMaterial(material, false);
                length = 2;
            }
            if (length == 0) {
                before = node;
                continue;
            }
            resbuf* after = node;
            for (int i = 1; i < length; ++i)
                after = after->rbnext;
            before->rbnext = after->rbnext;
            after->rbnext = nullptr;
            (void)koutRelRb(node);
            removed = true;
        }
        if (removed)
            (void)entity->setXData(chain);
    }
    derivePlotStyleFromColor();
    if (!sawMaterial) {
        KoDbObjectId finish;
        if (materialFromLegacyFinish(finish, entity) == Tarn::eOk && !finish.isNull())
            (void)entity->setMaterial(finish);
    }
}

void kodb::keepNewerPropertiesForOlderFormat(KoDbObject& object, std::int32_t version)
{
    if (version >= kVersionMaterials)
        return;
    auto* entity = KoDbEntity::cast(&object);
    if (!entity)
        return;
    KoDbDatabase* db = entity->database();
    if (!db || !registerAppID(db, kApplication))
        return;
    static_cast<KoDbImpEntity*>(entity->imp())->addLegacyRenderXData(version);
}

void kodb::restoreNewerPropertiesAfterRead(KoDbObject& object, std::int32_t version)
{
    // The version first: a current drawing's objects are passed over before their class is asked about.
    if (version >= kVersionMaterials)
        return;
    auto* entity = KoDbEntity::cast(&object);
    if (!entity)
        return;
    auto* imp = static_cast<KoDbImpEntity*>(entity->imp());
    const KoZoVData* extended = imp->getKoZoVData();
    const bool hasExtendedData = extended && !extended->isEmpty();
    if (!hasExtendedData && version >= kVersionPlotStyles)
        return;
    // The object is being read and not open: its setters are let through for the time of the restoring.
    const bool wasWritable = imp->isWriteEnabled();
    if (!wasWritable)
        imp->setOpenStateBits(KoDbImpObject::kOpenForWrite, true);
    if (hasExtendedData)
        imp->restoreLegacyRenderXData();
    else
        imp->derivePlotStyleFromColor();
    if (!wasWritable)
        imp->setOpenStateBits(KoDbImpObject::kOpenForWrite, false);
}

namespace {

// The first item of a group code in an extended-data chain, after its application name.
const resbuf* firstItem(const resbuf* chain, std::int16_t code)
{
    for (const resbuf* node = chain ? chain->rbnext : nullptr; node; node = node->rbnext)
        if (node->restype == code)
            return node;
    return nullptr;
}

} // namespace

// The render finish of older drawings: the object's finish data name an object whose material data name a
// material of the drawing.
Tarn::ErrorStatus materialFromLegacyFinish(KoDbObjectId& material, const KoDbObject* object)
{
    material = KoDbObjectId::kNull;
    if (!object)
        return Tarn::eNullObjectPointer;
    KoDbDatabase* database = object->database();
    if (!database)
        return Tarn::eNoDatabase;
    resbuf* finish = object->xData(u"QVE_FINISH");
    if (!finish)
        return Tarn::eNotApplicable;
    const resbuf* handle = firstItem(finish, 1005);
    KoDbObjectId holder;
    const bool found = handle && handle->resval.rstring &&
                       database->getKoDbObjectId(holder, false, KoDbHandle(handle->resval.rstring)) == Tarn::eOk &&
                       !holder.isNull();
    (void)koutRelRb(finish);
    if (!found)
        return Tarn::eNotApplicable;
    std::u16string name;
    {
        KoDbObjectPointer<KoDbObject> opened(holder, KoDb::kForRead);
        if (opened.status() != Tarn::eOk)
            return opened.status();
        // Held until the end, so that a failed allocation while the name is taken loses nothing.
        const resbufPointer data(opened->xData(u"QVE_MATERIAL"));
        if (!data.get())
            return Tarn::eNotApplicable;
        const resbuf* named = firstItem(data.get(), 1000);
        if (named && named->resval.rstring)
            name = named->resval.rstring;
        if (!named)
            return Tarn::eNotApplicable;
    }
    return kodb::materialOfName(database, name, material);
}

// The legacy item-by-item layer works on an entity's extended data through a handle: the handle is pointed at
// the entity, and a handle changed through that layer goes back into the entity. (The old-release entity record
// carries its extended data as a chain of its own.)
void KoDbImpEntity::fillXDataHandle(xd_handle& handle) const
{
    xd_close(&handle);
    handle.object = publicObject()->objectId();
    const KoZoVData* data = getKoZoVData();
    if (!data || data->isEmpty())
        handle.flags |= xd_handle::kNoData;
}

void KoDbImpEntity::copyXDataFromHandle(const xd_handle* handle)
{
    if (!handle || !(handle->flags & xd_handle::kChanged))
        return;
    assertWriteEnabled(1, 1);
    if (handle->data && !handle->data->isEmpty()) {
        setKoZoVData(*handle->data);
        return;
    }
    delete getKoZoVData();
    clearItem(kItemExtendedData);
    setFlag(kXDataModified, true);
}
