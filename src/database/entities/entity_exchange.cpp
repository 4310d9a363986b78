// The exchange-format filing of the common entity data: a fixed block of groups between the object's common data
// and the class's own groups. Values at their defaults are left out.

#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>

#include "database/entities/entity_imp.h"
#include "database/entities/entity_references.h"
#include "database/entities/layer_facts.h"
#include "database/entities/messages.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/objects/proxy_services.h"
#include "database/objects/space_services.h"

#include <cstring>
#include <vector>

namespace {

std::int32_t versionOf(const KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        return KoDb::kZsfCurrent;
    return version;
}

KoDbObjectId idOf(const resbuf& item)
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
}

/// The groups of the common entity data as the reader collects them; the missing ones keep the values that say
/// so.
struct CommonGroups
{
    std::u16string layer;
    std::u16string linetype;
    KoDbObjectId material;
    std::int32_t shadowFlags = 0;
    std::int32_t colorIndex = 257;
    std::uint32_t trueColor = 0;
    bool hasTrueColor = false;
    std::u16string colorKey; // the book and colour names of a named colour
    bool hasTransparency = false;
    std::uint32_t transparency = 0;
    double linetypeScale = 0.0;
    std::int32_t visibility = -9999;
    std::int32_t lineWeight = -9999;
    std::int32_t plotStyleType = 0;
    KoDbObjectId plotStyle;
    bool proxyCountSeen = false;
    std::uint32_t proxyCount = 0;
    std::vector<std::uint8_t> proxyBytes;
    bool proxyOverrun = false;
};

} // namespace

Tarn::ErrorStatus KoDbImpEntity::ztxOutFields(KoDbZtxFiler* filer) const
{
    const std::int32_t version = versionOf(filer);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbEntity");
    const bool paperSpace = stub() && kodb::isPaperSpaceBlock(ownerId());
    if (filer->includesDefaultValues() || paperSpace)
        (void)filer->writeInt16(kodb::ztx::kPaperSpace, paperSpace ? 1 : 0);
    // A list of the entity's values names its layout, model space's too; a file names the paper space layouts.
    const bool namesLayout = filer->includesDefaultValues() || filer->filerType() == KoDb::kBagFiler ||
                             (paperSpace && version >= KoDb::kZsf2000);
    if (stub() && namesLayout) {
        const std::u16string layout = kodb::layoutNameOfBlock(ownerId());
        if (!layout.empty())
            (void)filer->writeString(kodb::ztx::kLayoutName, layout.c_str());
    }
    std::u16string layer;
    bool hidden = false;
    if (!kodb::layerName(layerId(), layer, hidden))
        layer = u"0";
    (void)filer->writeString(kodb::ztx::kLayerName, layer.c_str());
    const std::uint16_t index = colorIndex();
    const bool writesColor = index != 256 && index != kColorIndexNotSet;
    auto writeColor = [&] {
        if (!writesColor)
            return;
        if (version >= kVersionFullColors && (secondWord() & kFullColor)) {
            (void)filer->writeInt16(kodb::ztx::kColorIndex, static_cast<std::int16_t>(index));
            (void)filer->writeInt32(kodb::ztx::kTrueColor,
                                    static_cast<std::int32_t>(packedColor().color() & 0x00FFFFFFu));
            if (hasColorObject()) {
                const std::u16string key = kodb::colorDictionaryKey(fullColor());
                if (!key.empty())
                    (void)filer->writeString(kodb::ztx::kColorName, key.c_str());
            }
        } else {
            (void)filer->writeInt16(kodb::ztx::kColorIndex, static_cast<std::int16_t>(index));
        }
    };
    if (filer->includesDefaultValues())
        writeColor();
    // Newer files name the two standard linetypes themselves; older ones, and every other linetype, by the
    // record's name. A linetype by layer is left out, also a record named so by an entity outside a drawing.
    const Mode linetype = linetypeMode();
    if (linetype == kModeByBlock && version >= kVersionPlotStyles) {
        (void)filer->writeString(kodb::ztx::kLinetypeName, u"ByBlock");
    } else if (linetype == kModeStandard && version >= kVersionPlotStyles) {
        (void)filer->writeString(kodb::ztx::kLinetypeName, u"Continuous");
    } else if (linetype != kModeByLayer && !publicEntity()->isLinetypeByLayer()) {
        std::u16string name;
        if (kodb::linetypeName(linetypeId(), name) && !name.empty())
            (void)filer->writeString(kodb::ztx::kLinetypeName, name.c_str());
    }
    // Resolved first: a null material turns into the one by layer, which the file leaves out.
    const KoDbObjectId material = version >= kVersionMaterials ? materialId() : KoDbObjectId::kNull;
    if (!material.isNull() && materialMode() != kModeByLayer)
        (void)filer->writeObjectId(kodb::ztx::kMaterialId, material);
    if (!filer->includesDefaultValues())
        writeColor();
    if (secondWord() & kHasTransparency)
        (void)filer->writeInt32(kodb::ztx::kTransparency, static_cast<std::int32_t>(mTransparency.serializeOut()));
    if (linetypeScale() != 1.0)
        (void)filer->writeDouble(kodb::ztx::kLinetypeScale, linetypeScale());
    if (isInvisible())
        (void)filer->writeInt16(kodb::ztx::kInvisible, 1);
    if (const Tarn::ErrorStatus status =
            kodb::writeProxyGraphicsGroups(*static_cast<const KoDbEntity*>(publicObject()), filer);
        status != Tarn::eOk)
        return status;
    if (version >= kVersionPlotStyles) {
        const std::uint8_t weight = lineWeightIndex();
        if (weight != kLineWeightIndexByLayer && weight != kLineWeightIndexByLayer + 1)
            (void)filer->writeInt16(kodb::ztx::kLineWeight, static_cast<std::int16_t>(lineWeight()));
        const Mode mode = plotStyleMode();
        if (mode == kModeByBlock || mode == kModeStandard)
            (void)filer->writeInt16(kodb::ztx::kPlotStyleType, static_cast<std::int16_t>(mode));
        else if (mode == kModeExplicit && !plotStyleSlotId().isNull())
            (void)filer->writeObjectId(kodb::ztx::kPlotStyleId, plotStyleSlotId());
    }
    if (version >= kVersionMaterials && shadowFlags() != 0)
        (void)filer->writeUInt8(kodb::ztx::kShadowFlags, shadowFlags());
    return filer->filerStatus();
}

namespace {

// Reads the groups of the common entity data up to the next class boundary. A group handed out stays the
// filer's. The proxy graphics grow from the
// bytes that really come; more bytes than the count announced refuse the record.
void collectCommonGroups(KoDbZtxFiler* filer, CommonGroups& groups)
{
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        if (item.restype == kodb::ztx::kSubclassMarker) {
            (void)filer->pushBackItem();
            break;
        }
        switch (item.restype) {
        case kodb::ztx::kLayerName: groups.layer = item.resval.rstring ? item.resval.rstring : u""; break;
        case kodb::ztx::kLinetypeName: groups.linetype = item.resval.rstring ? item.resval.rstring : u""; break;
        case kodb::ztx::kMaterialId: groups.material = idOf(item); break;
        case kodb::ztx::kShadowFlags: groups.shadowFlags = item.resval.rint; break;
        case kodb::ztx::kColorIndex: groups.colorIndex = item.resval.rint; break;
        case kodb::ztx::kTrueColor:
            groups.trueColor = static_cast<std::uint32_t>(item.resval.rlong);
            groups.hasTrueColor = true;
            break;
        case kodb::ztx::kColorName: groups.colorKey = item.resval.rstring ? item.resval.rstring : u""; break;
        case kodb::ztx::kTransparency:
            groups.transparency = static_cast<std::uint32_t>(item.resval.rlong);
            groups.hasTransparency = true;
            break;
        case kodb::ztx::kLinetypeScale: groups.linetypeScale = item.resval.rreal; break;
        case kodb::ztx::kInvisible: groups.visibility = item.resval.rint; break;
        case kodb::ztx::kLineWeight: groups.lineWeight = item.resval.rint; break;
        case kodb::ztx::kPlotStyleType: groups.plotStyleType = item.resval.rint; break;
        case kodb::ztx::kPlotStyleId: groups.plotStyle = idOf(item); break;
        case kodb::ztx::kProxyGraphicsSize:
            groups.proxyCountSeen = true;
            groups.proxyCount = static_cast<std::uint32_t>(item.resval.rlong);
            groups.proxyBytes.clear();
            break;
        case kodb::ztx::kProxyGraphicsData: {
            const std::size_t size =
                item.resval.rbinary.clen > 0 ? static_cast<std::size_t>(item.resval.rbinary.clen) : 0;
            if (groups.proxyBytes.size() + size > groups.proxyCount) {
                groups.proxyOverrun = true;
                break;
            }
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(item.resval.rbinary.buf);
            if (bytes)
                groups.proxyBytes.insert(groups.proxyBytes.end(), bytes, bytes + size);
            break;
        }
        default: break;
        }
        item = resbuf{};
    }
}

void takeCapturedGroups(const BaseZtxInFiler::EntityHeader& header, CommonGroups& groups)
{
    groups.layer = header.layer;
    groups.linetype = header.linetype;
    groups.material = header.material;
    groups.shadowFlags = header.shadow;
    groups.colorIndex = header.colorIndex;
    if (!header.color.isNone() && header.color.isByColor()) {
        groups.trueColor = header.color.color() & 0x00FFFFFFu;
        groups.hasTrueColor = true;
        groups.colorKey = kodb::colorDictionaryKey(header.color);
    }
    groups.hasTransparency = header.transparencyGiven;
    groups.transparency = static_cast<std::uint32_t>(header.transparency);
    groups.linetypeScale = header.linetypeScale;
    groups.visibility = header.visibility;
    groups.lineWeight = header.lineWeight;
    groups.plotStyleType = header.plotStyleKind;
    groups.plotStyle = header.plotStyleId;
}

// The layer that a record names, looked up in the database it is read for; false, with the filer's error, when it
// names none or the entity refuses it.
bool takeLayer(KoDbZtxFiler* filer, BaseZtxInFiler* input, KoDbDatabase* target, const std::u16string& name,
               KoDbEntity& entity)
{
    if (!target || name.empty() || (filer->filerType() == KoDb::kFileFiler && name == u"0"))
        return true;
    // The reader of a file keeps the layers that its entities named, as it keeps their linetypes.
    KoDbObjectId layer;
    Tarn::ErrorStatus found = Tarn::eOk;
    if (input && input->database() == target) {
        layer = input->lookUpLayerByName(name.c_str()).id;
        found = layer.isNull() ? Tarn::eKeyNotFound : Tarn::eOk;
    } else {
        found = kodb::layerForName(target, name, true, layer);
    }
    if (found == Tarn::eOk && entity.setLayer(layer, true, false) == Tarn::eOk)
        return true;
    filer->setError(Tarn::eBadLayerName, kodb::messageText(kodb::msg::exchangeBadLayer), name.c_str());
    return false;
}

// The linetype that a record names; false, with the filer's error, when it names none or the entity refuses it.
bool takeLinetype(KoDbZtxFiler* filer, BaseZtxInFiler* input, KoDbDatabase* target, const std::u16string& name,
                  KoDbEntity& entity)
{
    if (!target || name.empty())
        return true;
    // The reader of a file keeps the linetypes that its entities named: most name the one before's.
    KoDbObjectId linetype;
    const bool known = input && input->lookupLinetype(name.c_str(), linetype);
    if ((known || kodb::linetypeForName(target, name, linetype) == Tarn::eOk) && !linetype.isNull() &&
        entity.setLinetype(linetype, true) == Tarn::eOk)
        return true;
    filer->setError(Tarn::eBadLinetypeName, kodb::messageText(kodb::msg::exchangeBadLinetype), name.c_str());
    return false;
}

// The colour index and the true colour with its name; false, with the filer's error, for one the entity refuses.
bool takeColor(KoDbZtxFiler* filer, BaseZtxInFiler* input, const CommonGroups& groups, KoDbEntity& entity)
{
    if (groups.colorIndex != KoDbImpEntity::kColorIndexNotSet) {
        if (groups.colorIndex < 0 || entity.setColorIndex(static_cast<std::uint16_t>(groups.colorIndex)) != Tarn::eOk) {
            filer->setError(Tarn::eBadColorIndex, kodb::messageText(kodb::msg::exchangeBadColorIndex),
                            groups.colorIndex);
            return false;
        }
    }
    if (!groups.hasTrueColor)
        return true;
    KoCmColor color;
    (void)color.setRGB(static_cast<std::uint8_t>(groups.trueColor >> 16),
                       static_cast<std::uint8_t>(groups.trueColor >> 8), static_cast<std::uint8_t>(groups.trueColor));
    KoCmColor named = color;
    if (!groups.colorKey.empty() && named.setNamesFromDictionaryKey(groups.colorKey.c_str()) != Tarn::eOk)
        named = color;
    // The colour dictionary of a file comes after its entities: a named colour is given its colour object once the
    // whole file is read, and meanwhile the entity holds the plain colour.
    const bool later =
        named.hasColorName() && input && filer->filerType() == KoDb::kFileFiler && !entity.objectId().isNull();
    if (later)
        input->deferNamedColor(entity.objectId(), named);
    if (entity.setColor(later ? color : named) != Tarn::eOk && entity.setColor(color) != Tarn::eOk) {
        filer->setError(Tarn::eBadColor, kodb::messageText(kodb::msg::exchangeBadColor),
                        named.colorName() ? named.colorName() : u"", named.bookName() ? named.bookName() : u"",
                        static_cast<int>(named.colorIndex()));
        return false;
    }
    return true;
}

// Transparency, linetype scale, visibility and line weight; false, with the filer's error, for a value the entity
// refuses.
bool takeDisplayValues(KoDbZtxFiler* filer, const CommonGroups& groups, KoDbEntity& entity)
{
    if (groups.hasTransparency) {
        KoCmTransparency transparency;
        transparency.serializeIn(groups.transparency);
        (void)entity.setTransparency(transparency);
    }
    if (groups.linetypeScale != 0.0 && entity.setLinetypeScale(groups.linetypeScale) != Tarn::eOk) {
        filer->setError(Tarn::eBadLinetypeScale, kodb::messageText(kodb::msg::exchangeBadLinetypeScale),
                        groups.linetypeScale);
        return false;
    }
    if (groups.visibility != -9999 &&
        entity.setVisibility(static_cast<KoDb::Visibility>(groups.visibility)) != Tarn::eOk) {
        filer->setError(Tarn::eBadVisibilityValue, kodb::messageText(kodb::msg::exchangeBadVisibility),
                        groups.visibility);
        return false;
    }
    if (groups.lineWeight != -9999 &&
        entity.setLineWeight(static_cast<KoDb::LineWeight>(groups.lineWeight)) != Tarn::eOk) {
        filer->setError(Tarn::eBadLineWeightValue, kodb::messageText(kodb::msg::exchangeBadLineWeight),
                        groups.lineWeight);
        return false;
    }
    return true;
}

} // namespace

Tarn::ErrorStatus KoDbImpEntity::ztxInFields(KoDbZtxFiler* filer)
{
    if (!filer->atSubclassData(u"KoDbEntity"))
        return filer->filerStatus();
    CommonGroups groups;
    // An input filer in entity-header mode keeps the common groups itself, wherever they stood in the record.
    auto* const input = BaseZtxInFiler::of(filer);
    if (input)
        takeCapturedGroups(input->entityHeader(), groups);
    collectCommonGroups(filer, groups);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    KoDbEntity* entity = publicEntity();

    // Names are looked up in the database the entity is read for; without one there is nothing to find them in.
    KoDbDatabase* target = filer->database() ? filer->database() : database();
    if (!takeLayer(filer, input, target, groups.layer, *entity) ||
        !takeLinetype(filer, input, target, groups.linetype, *entity))
        return filer->filerStatus();
    if (!groups.material.isNull())
        storeMaterial(groups.material);
    if (groups.shadowFlags != 0)
        entity->setShadowFlags(static_cast<std::uint8_t>(groups.shadowFlags));
    if (!takeColor(filer, input, groups, *entity) || !takeDisplayValues(filer, groups, *entity))
        return filer->filerStatus();
    if (groups.plotStyleType == KoDb::kPlotStyleNameById) {
        storeMode(kPlotStyleModeShift, kModeExplicit, kSlotPlotStyle);
        mSlots.setRaw(kSlotPlotStyle, groups.plotStyle.asValue());
    } else {
        storePlotStyle(
            KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(groups.plotStyleType & 3))));
    }
    if (groups.proxyCountSeen && (groups.proxyOverrun || groups.proxyBytes.size() < groups.proxyCount)) {
        filer->setError(Tarn::eBadZtxSequence, u"The proxy graphics do not hold %u bytes", groups.proxyCount);
        return filer->filerStatus();
    }
    if (groups.proxyCountSeen && groups.proxyCount != 0)
        kodb::takeProxyGraphicsGroups(*entity, groups.proxyBytes);
    if (groups.shadowFlags != 0)
        entity->setShadowFlags(static_cast<std::uint8_t>(groups.shadowFlags));
    return filer->filerStatus();
}

Tarn::ErrorStatus BaseZtxInFiler::applyNamedColors()
{
    Tarn::ErrorStatus first = Tarn::eOk;
    for (const auto& [id, color] : mNamedColors) {
        KoDbEntity* entity = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbEntity(entity, id, KoDb::kForWrite);
        if (status == Tarn::eOk) {
            status = static_cast<KoDbImpEntity*>(entity->imp())->storeColor(color, mDatabase);
            (void)entity->close();
        }
        if (first == Tarn::eOk)
            first = status;
    }
    mNamedColors.clear();
    return first;
}
