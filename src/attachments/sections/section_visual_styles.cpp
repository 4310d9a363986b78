// The visual styles that section planes keep: each section's own, which shows its indicator band, and the three of
// the live section, which follow the live settings' transparencies.

#include <kodb/attachments/sections/section.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/objects/visual_styles/visual_style_values.h>

#include "attachments/sections/section_imp.h"

namespace {

bool isPercentage(std::int32_t value)
{
    return value >= 0 && value <= 100;
}

void setOpacities(KoDbVisualStyle& style, std::int32_t faceTransparency, std::int32_t edgeTransparency)
{
    if (isPercentage(faceTransparency)) {
        KoGiFaceStyle face(style.faceStyle());
        face.setOpacityLevel((100 - faceTransparency) / 100.0, true);
        style.setFaceStyle(face);
    }
    if (isPercentage(edgeTransparency)) {
        KoGiEdgeStyle edge(style.edgeStyle());
        edge.setOpacityLevel((100 - edgeTransparency) / 100.0, true);
        style.setEdgeStyle(edge);
    }
}

std::u16string sectionStyleName(const KoDbSection& section)
{
    std::u16string name = u"KoSection";
    if (!section.objectId().isNull())
        name += KoString(section.objectId().handle()).kwszPtr();
    return name;
}

void configureSectionVisualStyle(const KoDbSection& section, KoDbVisualStyle& style)
{
    (void)style.setType(KoGiVisualStyle::kCustom);
    style.setInternalUseOnly(true);
    KoGiFaceStyle face(style.faceStyle());
    face.setOpacityLevel((100 - section.indicatorTransparency()) / 100.0, true);
    style.setFaceStyle(face);
}

KoDbObjectId lookUp(KoDbDatabase* database, const char16_t* name)
{
    KoDbDictionary* dictionary = nullptr;
    if (!database || database->getVisualStyleDictionary(dictionary, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    if (dictionary->getAt(name, id) != Tarn::eOk)
        id = KoDbObjectId::kNull;
    (void)dictionary->close();
    return id;
}

/// Adds a new style under the name; the id of the one there when another got in first.
Tarn::ErrorStatus addStyle(KoDbDatabase* database, const char16_t* name, KoDbVisualStyle* style, KoDbObjectId& id)
{
    KoDbDictionary* dictionary = nullptr;
    if (const Tarn::ErrorStatus status = database->getVisualStyleDictionary(dictionary, KoDb::kForWrite);
        status != Tarn::eOk) {
        delete style;
        return status;
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    if (dictionary->getAt(name, id) == Tarn::eOk) {
        delete style;
    } else {
        status = dictionary->setAt(name, style, id);
        if (status == Tarn::eOk)
            (void)style->close();
        else
            delete style;
    }
    (void)dictionary->close();
    return status;
}

} // namespace

namespace kodb {

KoDbObjectId getOrCreateSectionVisualStyle(KoDbDatabase* database, const char16_t* name, std::int32_t faceTransparency,
                                           std::int32_t edgeTransparency, bool create)
{
    if (!database || !name)
        return KoDbObjectId::kNull;
    const KoDbObjectId found = lookUp(database, name);
    if (!create)
        return found;
    if (found.isNull()) {
        auto* style = new KoDbVisualStyle;
        (void)style->setType(KoGiVisualStyle::kCustom);
        style->setInternalUseOnly(true);
        setOpacities(*style, faceTransparency, edgeTransparency);
        KoDbObjectId id;
        return addStyle(database, name, style, id) == Tarn::eOk ? id : KoDbObjectId::kNull;
    }
    KoDbObjectPointer<KoDbVisualStyle> style(found, KoDb::kForWrite);
    if (style.status() == Tarn::eOk)
        setOpacities(*style.object(), faceTransparency, edgeTransparency);
    return found;
}

KoDbObjectId getSectionVisualStyle(const KoDbSection& section, bool create)
{
    KoDbDatabase* database = sectionDatabaseOf(section);
    if (!database)
        return KoDbObjectId::kNull;
    const std::u16string name = sectionStyleName(section);
    const KoDbObjectId found = lookUp(database, name.c_str());
    if (!found.isNull() || !create)
        return found;
    auto* style = new KoDbVisualStyle;
    configureSectionVisualStyle(section, *style);
    KoDbObjectId id;
    return addStyle(database, name.c_str(), style, id) == Tarn::eOk ? id : KoDbObjectId::kNull;
}

Tarn::ErrorStatus updateSectionVisualStyle(const KoDbSection& section, const KoDbObjectId& styleId)
{
    if (styleId.isNull())
        return Tarn::eKeyNotFound;
    KoDbObjectPointer<KoDbVisualStyle> style(styleId, KoDb::kForWrite);
    if (style.status() == Tarn::eOk)
        configureSectionVisualStyle(section, *style.object());
    return style.status();
}

} // namespace kodb
