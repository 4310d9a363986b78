/*
 * Sets the plot-style mode and default styles of a drawing from the host's settings, and maps
 * colours to plot styles. setupPlotStyleForR14AndOlder drives the work: it has
 * createPlotStyleTranslationTable fill mPlotStyleTranslation, and whether that worked decides how
 * the default for objects is stored. plotStyleFromColor later reads the same table, or falls back
 * on the default of the plot-style dictionary. Style names become ids through findOrAddPlotStyle,
 * which opens the dictionary for write and closes it again on each call, so no caller may hold it
 * open meanwhile.
 */
#include "database/core/database_imp.h"
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/tables/reserved_names.h>

#include <array>
#include <string>

namespace {

constexpr std::int32_t kPenCount = 255;
constexpr std::size_t kLongestPenName = 255;

TarnInternalServices* internalServices()
{
    // Null without a host as well as without services, so callers have a single case to test.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->tarnInternalServices() : nullptr;
}

// The entry of a plot-style name in the drawing's dictionary, made as a place holder when it is missing. The two
// reserved names that stand for a type rather than a style, and the empty name, are refused.
Tarn::ErrorStatus findOrAddPlotStyle(KoDbDatabase& database, const char16_t* name, KoDbObjectId& id)
{
    if (!name || !*name || kodbIsReservedString(name, KoDb::kByLayer) || kodbIsReservedString(name, KoDb::kByBlock))
        return Tarn::eInvalidInput;
    // Whatever form of the reserved name was passed, the entry is looked up and stored under this
    // one key.
    if (kodbIsReservedString(name, KoDb::kNormal))
        name = u"Normal";
    KoDbDictionaryWithDefault* names = nullptr;
    if (const Tarn::ErrorStatus status = database.getPlotStyleNameDictionary(names, KoDb::kForWrite);
        status != Tarn::eOk)
        return status;
    Tarn::ErrorStatus status = names->getAt(name, id);
    if (status == Tarn::eKeyNotFound) {
        auto* holder = new KoDbPlaceHolder;
        status = names->setAt(name, holder, id);
        // After a successful setAt the dictionary owns the place holder, which is still open and
        // has to be closed. After a failure it belongs to nobody else and is deleted here.
        if (status == Tarn::eOk)
            (void)holder->close();
        else
            delete holder;
    }
    // A dictionary that fails to close would stay open for write and block later opens, so this
    // ends the program rather than returning a status.
    if (const Tarn::ErrorStatus closed = names->close(); closed != Tarn::eOk)
        KODB_FATAL(closed);
    return status;
}

Tarn::ErrorStatus makeDictionaryDefault(KoDbDatabase& database, const KoDbObjectId& id)
{
    KoDbDictionaryWithDefault* names = nullptr;
    if (const Tarn::ErrorStatus status = database.getPlotStyleNameDictionary(names, KoDb::kForWrite);
        status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus status = names->setDefaultId(id);
    if (const Tarn::ErrorStatus closed = names->close(); closed != Tarn::eOk)
        KODB_FATAL(closed);
    return status;
}

// The type that a default plot-style name of the host stands for: by layer, by block, or a named style, which
// is then found or added.
KoDb::PlotStyleNameType typeOfDefault(KoDbDatabase& database, const char16_t* name, KoDb::PlotStyleNameType named,
                                      KoDbObjectId& id, Tarn::ErrorStatus& status)
{
    status = Tarn::eOk;
    if (kodbIsReservedString(name, KoDb::kByLayer))
        return KoDb::kPlotStyleNameByLayer;
    if (kodbIsReservedString(name, KoDb::kByBlock))
        return KoDb::kPlotStyleNameByBlock;
    status = findOrAddPlotStyle(database, name, id);
    // The named type is returned even when the style could not be found or added, so the caller
    // has to check status before using the type or the id. The two reserved cases above leave id
    // as it was.
    return named;
}

} // namespace

Tarn::ErrorStatus KoDbImpDatabase::createPlotStyleTranslationTable()
{
    // The flag goes up first and comes down only after all 255 names have resolved, so each early
    // return leaves the drawing marked as still needing the conversion.
    header().setRequirePenTableConversion(true);
    TarnInternalServices* services = internalServices();
    if (!services)
        return Tarn::eNotApplicable;
    std::array<std::u16string, kPenCount> pens;
    if (!services->penTableNames(mPublic, pens.data(), kPenCount))
        return Tarn::eNoPlotStyleTranslationTable;
    // Once the loop below is left, the table holds either 255 entries or none. plotStyleFromColor
    // depends on this, since it tests only for empty before indexing.
    mPlotStyleTranslation.assign(kPenCount, KoDbObjectId());
    for (std::int32_t i = 0; i < kPenCount; ++i) {
        std::u16string& name = pens[static_cast<std::size_t>(i)];
        if (name.size() > kLongestPenName)
            name.resize(kLongestPenName);
        KoDbObjectId id;
        // One empty or refused name gives up the whole table. Styles that earlier rounds added to
        // the dictionary stay there.
        if (name.empty() || findOrAddPlotStyle(*mPublic, name.c_str(), id) != Tarn::eOk) {
            mPlotStyleTranslation.clear();
            return Tarn::eBadPlotStyleName;
        }
        mPlotStyleTranslation[static_cast<std::size_t>(i)] = id;
    }
    header().setRequirePenTableConversion(false);
    return Tarn::eOk;
}

// Colour 0 means by block and 256 by layer. The id is null unless the answer is
// kPlotStyleNameById.
KoDb::PlotStyleNameType KoDbImpDatabase::plotStyleFromColor(std::int32_t colorIndex, KoDbObjectId& id)
{
    id = KoDbObjectId();
    if (colorIndex == 0)
        return KoDb::kPlotStyleNameByBlock;
    // Colours count from 1 and the table from 0, so colour 7 reads entry 6 and colour 255 entry
    // 254. With an empty table these colours fall through to the dictionary's default below.
    if (colorIndex >= 1 && colorIndex <= kPenCount && !mPlotStyleTranslation.empty()) {
        id = mPlotStyleTranslation[static_cast<std::size_t>(colorIndex - 1)];
        return KoDb::kPlotStyleNameById;
    }
    if (colorIndex == 256)
        return KoDb::kPlotStyleNameByLayer;
    KoDbDictionaryWithDefault* names = nullptr;
    if (mPublic->getPlotStyleNameDictionary(names, KoDb::kForRead) == Tarn::eOk && names) {
        id = names->defaultId();
        (void)names->close();
    }
    return id.isNull() ? KoDb::kPlotStyleNameIsDictDefault : KoDb::kPlotStyleNameById;
}

Tarn::ErrorStatus setupPlotStyleForR14AndOlder(KoDbDatabase* database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return Tarn::eOk;
    KoDbHeader& header = imp->header();
    TarnInternalServices* services = internalServices();
    // Without services there are no style names to work from, so only the mode is set.
    if (!services) {
        (void)database->setPlotStyleMode(true);
        return Tarn::eOk;
    }
    // This leaves before anything is changed: mode, defaults and conversion flag stay as they were
    // read.
    if (services->newDrawingsUseColorPlotStyles() || header.hasRoundTripData())
        return Tarn::eOk;
    (void)database->setPlotStyleMode(false);
    // With a table, the default for objects is stored as an id of its own. Without one, its type
    // becomes kPlotStyleNameIsDictDefault, the stored id is null, and the style is made the
    // dictionary's default instead.
    const bool translated = imp->createPlotStyleTranslationTable() == Tarn::eOk;
    const char16_t* forObjects = services->defaultPlotStyleForObjects();
    if (forObjects) {
        KoDbObjectId id;
        Tarn::ErrorStatus status = Tarn::eOk;
        const KoDb::PlotStyleNameType type =
            typeOfDefault(*database, forObjects,
                          translated ? KoDb::kPlotStyleNameById : KoDb::kPlotStyleNameIsDictDefault, id, status);
        if (status == Tarn::eOk) {
            (void)database->setCePlotStyleNameType(type);
            (void)database->setCePlotStyleNameId(type == KoDb::kPlotStyleNameById ? id : KoDbObjectId());
            if (type == KoDb::kPlotStyleNameIsDictDefault)
                (void)makeDictionaryDefault(*database, id);
        }
    }
    if (!translated) {
        // This runs after the default for objects was handled, so when both names resolve, the
        // style for layer 0 is the dictionary default that remains.
        if (const char16_t* forLayer0 = services->defaultPlotStyleForLayer0()) {
            KoDbObjectId id;
            if (findOrAddPlotStyle(*database, forLayer0, id) == Tarn::eOk)
                (void)makeDictionaryDefault(*database, id);
        }
        // The failed attempt left the flag set. With defaults in place of the table it is cleared,
        // so it ends false on this path too.
        header.setRequirePenTableConversion(false);
    }
    return Tarn::eOk;
}
