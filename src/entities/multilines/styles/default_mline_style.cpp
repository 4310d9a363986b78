// The multiline style "Standard" that every drawing has.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"

#include <memory>

namespace kodb {

namespace {

constexpr const char16_t* kStandardStyle = u"Standard";
constexpr std::uint16_t kColorByLayer = 256;

// Two elements half a unit to either side of the justification line, by layer.
std::unique_ptr<KoDbMlineStyle> makeStandardStyle(KoDbDatabase& database)
{
    auto style = std::make_unique<KoDbMlineStyle>();
    style->initMlineStyle();
    (void)style->setName(kStandardStyle);
    KoCmColor byLayer;
    (void)byLayer.setColorIndex(kColorByLayer);
    // addElement sorts by falling offset, so 0.5 lands at place 0 and -0.5 at place 1. The
    // returned index is not needed here.
    for (double offset : {0.5, -0.5}) {
        int index = 0;
        (void)style->addElement(index, offset, byLayer, database.byLayerLinetype(), false);
    }
    return style;
}

} // namespace

// A drawing that has "Standard" keeps it; CMLSTYLE names it while it names nothing.
Tarn::ErrorStatus createDefaultMlineStyles(KoDbDatabase& database)
{
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(dictionary, database.mLStyleDictionaryId(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    // Filled by getAt when the entry exists and by setAt when it is new, so the CMLSTYLE step
    // below has the id in both cases.
    KoDbObjectId id;
    if (dictionary->getAt(kStandardStyle, id) != Tarn::eOk) {
        std::unique_ptr<KoDbMlineStyle> style = makeStandardStyle(database);
        status = dictionary->setAt(kStandardStyle, style.get(), id);
        // Once setAt has succeeded the style is closed, not deleted, so the unique_ptr has to give
        // it up. After a failed setAt the pointer still owns the style and deletes it.
        if (status == Tarn::eOk)
            (void)style.release()->close();
    }
    // Closed before the status is looked at, so a failed setAt does not leave the dictionary open
    // for write.
    const Tarn::ErrorStatus closed = dictionary->close();
    if (status != Tarn::eOk)
        return status;
    if (database.cmlstyleID().isNull())
        status = database.setCmlstyleID(id);
    return status != Tarn::eOk ? status : closed;
}

} // namespace kodb

// Files the caller's style under its own name in the working database. A name already in the
// dictionary gives eDuplicateKey instead of replacing the entry. After a successful setAt the
// style is closed here and the caller goes on with the id; if setAt is refused or not reached, the
// style stays open and in the caller's hands.
Tarn::ErrorStatus postMlStyleToDb(KoDbMlineStyle* style, KoDbObjectId& id)
{
    if (!style)
        return Tarn::eNullObjectPointer;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    if (!database)
        return Tarn::eNoDatabase;
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(dictionary, database->mLStyleDictionaryId(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    if (!dictionary)
        status = Tarn::eNotThatKindOfClass;
    else if (dictionary->has(style->name()))
        status = Tarn::eDuplicateKey;
    else if ((status = dictionary->setAt(style->name(), style, id)) == Tarn::eOk)
        (void)style->close();
    const Tarn::ErrorStatus closed = dictionary->close();
    // The first error wins: a failed close is reported only when the steps before it succeeded.
    return status != Tarn::eOk ? status : closed;
}
