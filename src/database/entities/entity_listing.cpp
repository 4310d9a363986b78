#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/entities/entity_imp.h"
#include "database/entities/entity_references.h"
#include "database/entities/facts/classification_facts.h"
#include "database/entities/facts/group_facts.h"
#include "database/entities/facts/plot_style_facts.h"
#include "database/entities/layer_facts.h"
#include "database/entities/messages.h"
#include "database/entities/old_hatch_listing.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/space_services.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The standard colour names are kept by block first, then colours 1 to 7, then by layer.
constexpr int kByBlockName = 0;
constexpr int kByLayerName = 8;

std::u16string widen(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string colorText(const KoCmColor& color)
{
    if (color.isByLayer())
        return kodb::standardColorName(0, kByLayerName);
    if (color.isByBlock())
        return kodb::standardColorName(0, kByBlockName);
    char number[32];
    if (color.isByTCI() || color.isForeground()) {
        const int index = color.colorIndex();
        std::snprintf(number, sizeof(number), "%d", index);
        std::u16string text = widen(number);
        if (index >= 1 && index <= 7)
            text += u" (" + std::u16string(kodb::standardColorName(0, index)) + u")";
        return text;
    }
    KoCmColor named = color;
    std::u16string text = named.colorNameForDisplay() ? named.colorNameForDisplay() : u"";
    if (color.hasBookName()) {
        std::snprintf(number, sizeof(number), " (%d,%d,%d)", color.red(), color.green(), color.blue());
        text += widen(number);
    }
    return text;
}

/// The plot style of an entity that has one of its own, as listed: nothing for by layer (and in a drawing of
/// colour-dependent plot styles), the standard name for by block, else the name of its entry.
std::u16string plotStyleNameOf(const KoDbEntity& entity, const KoDbImpEntity& e)
{
    KoDbDatabase* database = e.database();
    if (!database || database->plotStyleMode() || e.plotStyleMode() == KoDbImpEntity::kModeByLayer)
        return {};
    if (e.plotStyleMode() == KoDbImpEntity::kModeByBlock)
        return kodb::standardColorName(0, kByBlockName);
    KoDbObjectId id;
    (void)entity.getPlotStyleNameId(id);
    return kodb::plotStyleNameOf(database, id);
}

/// The material unless it is by layer: the standard name for by block, else the material's own name.
std::u16string materialNameOf(const KoDbImpEntity& e)
{
    if (e.isStandardMaterial(KoDbImpEntity::kModeByLayer, u"ByLayer"))
        return {};
    if (e.isStandardMaterial(KoDbImpEntity::kModeByBlock, u"ByBlock"))
        return kodb::standardColorName(0, kByBlockName);
    std::u16string name;
    if (!kodb::materialName(e.materialId(), name))
        return e.materialMode() == KoDbImpEntity::kModeStandard ? u"Global" : u"";
    return name;
}

} // namespace

namespace {

char16_t* copyOf(const std::u16string& text)
{
    char16_t* copy = nullptr;
    (void)koutNewString(text.c_str(), copy);
    return copy;
}

} // namespace

char16_t* KoDbEntity::layer() const
{
    std::u16string name;
    bool hidden = false;
    if (!kodb::layerName(layerId(), name, hidden))
        name.clear();
    return copyOf(name);
}

char16_t* KoDbEntity::linetype() const
{
    std::u16string name;
    if (!kodb::linetypeName(linetypeId(), name))
        name.clear();
    return copyOf(name);
}

char16_t* KoDbEntity::material() const
{
    const KoDbImpEntity* e = entityImp();
    if (!e->database())
        return nullptr;
    if (e->isStandardMaterial(KoDbImpEntity::kModeByLayer, u"ByLayer"))
        return copyOf(u"ByLayer");
    if (e->isStandardMaterial(KoDbImpEntity::kModeByBlock, u"ByBlock"))
        return copyOf(u"ByBlock");
    if (e->isStandardMaterial(KoDbImpEntity::kModeStandard, u"Global"))
        return copyOf(u"Global");
    std::u16string name;
    if (!kodb::materialName(e->materialId(), name))
        return copyOf(u"");
    return copyOf(name);
}

char16_t* KoDbEntity::plotStyleName() const
{
    const KoDbImpEntity* e = entityImp();
    KoDbDatabase* database = e->database();
    if (!database)
        return nullptr;
    if (database->plotStyleMode()) {
        const std::uint16_t index = colorIndex();
        if (index == 256)
            return copyOf(u"ByLayer");
        if (index == 0)
            return copyOf(u"ByBlock");
        char16_t text[64];
        (void)asprintf_s(text, 64, kodb::messageText(kodb::msg::colorPlotStyleName), static_cast<int>(index));
        return copyOf(text);
    }
    switch (e->plotStyleMode()) {
    case KoDbImpEntity::kModeByLayer: return copyOf(u"ByLayer");
    case KoDbImpEntity::kModeByBlock: return copyOf(u"ByBlock");
    default: break;
    }
    KoDbObjectId id;
    (void)getPlotStyleNameId(id);
    return copyOf(kodb::plotStyleNameOf(database, id));
}

const char16_t* KoDbImpEntity::entityTypeName() const
{
    return publicObject()->isA()->name();
}

void KoDbEntity::list() const
{
    const KoDbImpEntity* e = entityImp();
    (void)aprintf(u"%s\n", e->entityTypeName());
    std::u16string layer;
    bool hidden = false;
    if (kodb::layerName(layerId(), layer, hidden) && !hidden)
        (void)aprintf(u"%s", layer.c_str());
    (void)aprintf(u"\n");
    if (!objectId().isNull() && !ownerId().isNull()) {
        const bool paper = kodb::isPaperSpaceBlock(ownerId());
        (void)aprintf(kodb::messageText(kodb::msg::listSpace),
                      kodb::messageText(paper ? kodb::msg::listPaperSpace : kodb::msg::listModelSpace));
        if (paper) {
            const std::u16string layout = kodb::layoutNameOfBlock(ownerId());
            if (!layout.empty())
                (void)aprintf(kodb::messageText(kodb::msg::listLayout), layout.c_str());
        }
    }
    if (e->isInvisible())
        (void)aprintf(kodb::messageText(kodb::msg::listInvisible));
    const KoCmColor own = color();
    if (!own.isByLayer() || !isLinetypeByLayer()) {
        (void)aprintf(kodb::messageText(kodb::msg::listColor), colorText(own).c_str());
        const char16_t* linetype = nullptr;
        if (isLinetypeByLayer())
            linetype = kodb::standardColorName(0, kByLayerName);
        else if (isLinetypeByBlock())
            linetype = kodb::standardColorName(0, kByBlockName);
        std::u16string explicitName;
        if (!linetype && kodb::linetypeName(e->linetypeId(), explicitName))
            linetype = explicitName.c_str();
        if (linetype)
            (void)aprintf(kodb::messageText(kodb::msg::listLinetype), linetype);
    }
    const KoDb::LineWeight weight = lineWeight();
    if (weight == KoDb::kLnWtByBlock) {
        (void)aprintf(kodb::messageText(kodb::msg::listLineWeight), kodb::standardColorName(0, kByBlockName));
    } else if (weight == KoDb::kLnWtByLwDefault) {
        (void)aprintf(kodb::messageText(kodb::msg::listLineWeightDefault));
    } else if (weight != KoDb::kLnWtByLayer) {
        char value[32];
        std::u16string text;
        if (kodbLineWeightUnits() != 0) {
            std::snprintf(value, sizeof(value), "%3.2f ", static_cast<double>(weight) / 100.0);
            text = widen(value) + kodb::messageText(kodb::msg::listMillimetres);
        } else {
            std::snprintf(value, sizeof(value), " %.3f", static_cast<double>(weight) / 2540.0);
            text = widen(value) + kodb::messageText(kodb::msg::listInches);
        }
        (void)aprintf(kodb::messageText(kodb::msg::listLineWeight), text.c_str());
    }
    const std::u16string plotStyle = plotStyleNameOf(*this, *e);
    if (!plotStyle.empty())
        (void)aprintf(kodb::messageText(kodb::msg::listPlotStyle), plotStyle.c_str());
    const std::u16string material = materialNameOf(*e);
    if (!material.empty())
        (void)aprintf(kodb::messageText(kodb::msg::listMaterial), material.c_str());
    if (e->linetypeScale() != 1.0)
        (void)aprintf(kodb::messageText(kodb::msg::listLinetypeScale), e->linetypeScale());
    if (drawnThickness() != 0.0)
        (void)aprintf(kodb::messageText(kodb::msg::listThickness), drawnThickness());
    const std::uint8_t shadows = e->shadowFlags();
    if (shadows != 0) {
        const kodb::MessageId kind = shadows == 1   ? kodb::msg::listCastsOnly
                                     : shadows == 2 ? kodb::msg::listReceivesOnly
                                                    : kodb::msg::listNoShadows;
        (void)aprintf(kodb::messageText(kodb::msg::listShadows), kodb::messageText(kind));
    }
    if (!objectId().isNull()) {
        char16_t handle[KoDbHandle::kTextCapacity] = {};
        objectId().handle().getIntoAsciiBuffer(handle);
        (void)aprintf(kodb::messageText(kodb::msg::listHandle), handle);
    }
    const std::vector<std::u16string> groups = kodb::listedGroupNames(*this);
    if (!groups.empty()) {
        (void)aprintf(kodb::messageText(groups.size() > 1 ? kodb::msg::listInGroups : kodb::msg::listInGroup));
        for (std::size_t i = 0; i < groups.size(); ++i)
            (void)aprintf(i == 0 ? u"%s" : u", %s", groups[i].c_str());
        (void)aprintf(u"\n");
    }
    if (const std::u16string tag = kodb::listedClassificationTag(*this); !tag.empty())
        (void)aprintf(kodb::messageText(kodb::msg::listAnnotationTag), tag.c_str());
}

// The hatch data of an old-style hatch block reference

namespace {

bool isText(const resbuf* item, std::int16_t code, std::u16string_view text)
{
    return item && item->restype == code && item->resval.rstring && text == item->resval.rstring;
}

void listHatchItems(const resbuf* item, const KoDbDatabase* database)
{
    // The data follow in a fixed order; an item out of that order ends the listing.
    if (!isText(item, kodb::ztx::kXDataControlString, u"{") || !(item = item->rbnext) ||
        item->restype != kodb::ztx::kXDataInteger16 || item->resval.rint < 16 || item->resval.rint > 19)
        return;
    item = item->rbnext;
    if (!item || item->restype != kodb::ztx::kXDataString || !item->resval.rstring)
        return;
    bool userDefined = false;
    (void)aprintf(kodb::messageText(kodb::msg::listHatchPattern),
                  kodb::shownHatchPattern(item->resval.rstring, userDefined).c_str());
    item = item->rbnext;
    if (!item || item->restype != kodb::ztx::kXDataReal)
        return;
    if (userDefined)
        (void)aprintf(u"%17s %s %9.16q0\n", u"", kodb::messageText(kodb::msg::listHatchSpacing), item->resval.rreal);
    else
        (void)aprintf(u"%17s %s %9.16q1\n", u"", kodb::messageText(kodb::msg::listHatchScale), item->resval.rreal);
    item = item->rbnext;
    if (!item || item->restype != kodb::ztx::kXDataReal)
        return;
    const double base = database ? database->angbase() : 0.0;
    (void)aprintf(kodb::messageText(kodb::msg::listHatchAngle), fixangle(item->resval.rreal - base));
    item = item->rbnext;
    if (userDefined) {
        if (!item || item->restype != kodb::ztx::kXDataInteger16)
            return;
        (void)aprintf(
            kodb::messageText(kodb::msg::listHatchDouble),
            kodb::messageText(item->resval.rint != 0 ? kodb::msg::listHatchDoubleYes : kodb::msg::listHatchDoubleNo));
        item = item->rbnext;
    }
    if (isText(item, kodb::ztx::kXDataString, u"ASC_BOUNDS"))
        (void)aprintf(u"%17s   %s\n", u"", kodb::messageText(kodb::msg::listHatchAssociative));
    else
        (void)aprintf(u"%16s%s\n", u"", kodb::messageText(kodb::msg::listHatchNotAssociative));
}

} // namespace

// How a pattern name is shown: "_U" names a user-defined pattern; after a comma comes the style of the hatch.
std::u16string kodb::shownHatchPattern(std::u16string_view name, bool& userDefined)
{
    userDefined = false;
    if (name == u"_U") {
        userDefined = true;
        return kodb::messageText(kodb::msg::listHatchUserDefined);
    }
    const std::size_t comma = name.find(u',');
    if (comma == std::u16string_view::npos)
        return std::u16string(name);
    const std::u16string_view base = name.substr(0, comma);
    const std::u16string_view style = name.substr(comma + 1);
    userDefined = base == u"_U";
    std::u16string shown = userDefined ? kodb::messageText(kodb::msg::listHatchUserDefined) : std::u16string(base);
    shown += u',';
    if (style == u"_I")
        shown += kodb::messageText(kodb::msg::listHatchIgnoreStyle);
    else if (style == u"_O")
        shown += kodb::messageText(kodb::msg::listHatchOuterStyle);
    else if (style == u"_N")
        shown += kodb::messageText(kodb::msg::listHatchNormalStyle);
    else
        shown += style;
    return shown;
}

void kodb::listOldHatchData(const KoDbEntity& reference, const KoDbDatabase* database)
{
    // The chain holds the application's block alone: its 1001 head, then its items. It is held until the end, so
    // that a failed allocation while the items are shown loses nothing.
    const resbufPointer held(reference.xData(u"TARN"));
    const resbuf* chain = held.get();
    if (!chain)
        return;
    const resbuf* item = chain->rbnext;
    while (item && item->restype != kodb::ztx::kXDataAppName && !isText(item, kodb::ztx::kXDataString, u"HATCH"))
        item = item->rbnext;
    if (item && item->restype == kodb::ztx::kXDataString)
        listHatchItems(item->rbnext, database);
}
