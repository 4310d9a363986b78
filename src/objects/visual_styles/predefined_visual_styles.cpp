/*
 * Fills a database's visual style dictionary with the predefined styles of a fixed table.
 * createPredefinedVisualStyles walks the table in order, and addPredefinedStyle opens the
 * dictionary, adds one style if its name is missing, and closes it again before the next.
 */
#include <kodb/database/core/database.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/visual_styles/visual_style.h>

#include <kodb/foundation/basics/fatal.h>

#include "database/core/database_imp.h"

namespace {

// A style or dictionary that cannot be closed leaves the drawing in no state to go on.
void closeOrFatal(KoDbObject* object)
{
    const Tarn::ErrorStatus status = object->close();
    if (status != Tarn::eOk)
        KODB_FATAL(status);
}

struct PredefinedStyle
{
    const char16_t* name;
    KoGiVisualStyle::Type type;
};

// New styles receive their handles in this order.
constexpr PredefinedStyle kPredefinedStyles[] = {
    {u"Flat", KoGiVisualStyle::kFlat},
    {u"FlatWithEdges", KoGiVisualStyle::kFlatWithEdges},
    {u"Gouraud", KoGiVisualStyle::kGouraud},
    {u"GouraudWithEdges", KoGiVisualStyle::kGouraudWithEdges},
    {u"Basic", KoGiVisualStyle::kBasic},
    {u"2dWireframe", KoGiVisualStyle::k2DWireframe},
    {u"3dWireframe", KoGiVisualStyle::k3DWireframe},
    {u"3D Hidden", KoGiVisualStyle::kHidden},
    {u"Conceptual", KoGiVisualStyle::kConceptual},
    {u"Realistic", KoGiVisualStyle::kRealistic},
    {u"Dim", KoGiVisualStyle::kDim},
    {u"Brighten", KoGiVisualStyle::kBrighten},
    {u"Thicken", KoGiVisualStyle::kThicken},
    {u"Linepattern", KoGiVisualStyle::kLinePattern},
    {u"Facepattern", KoGiVisualStyle::kFacePattern},
    {u"ColorChange", KoGiVisualStyle::kColorChange},
};

void addPredefinedStyle(KoDbDatabase& database, const PredefinedStyle& predefined)
{
    KoDbDictionary* styles = nullptr;
    if (database.getVisualStyleDictionary(styles, KoDb::kForRead) != Tarn::eOk)
        return;
    // The dictionary is upgraded to write only when the name is missing. A style already stored
    // under it is kept, whatever its settings, so running this twice adds nothing new.
    if (!styles->has(predefined.name) && styles->upgradeOpen() == Tarn::eOk) {
        auto* style = new KoDbVisualStyle;
        (void)style->setDescription(predefined.name);
        (void)style->setType(predefined.type);
        KoDbObjectId id;
        // Once setAt succeeds the style belongs to the database and may only be closed; until then
        // it is ours to delete.
        if (styles->setAt(predefined.name, style, id) == Tarn::eOk)
            closeOrFatal(style);
        else
            delete style;
    }
    closeOrFatal(styles);
}

} // namespace

namespace kodb {

Tarn::ErrorStatus createPredefinedVisualStyles(KoDbDatabase& database)
{
    for (const PredefinedStyle& predefined : kPredefinedStyles)
        addPredefinedStyle(database, predefined);
    // Answers eOk even when the dictionary could not be opened or a style was not added.
    return Tarn::eOk;
}

} // namespace kodb
