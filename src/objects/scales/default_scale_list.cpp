/*
 * Produces the list of default annotation scales and writes it into a database's scale dictionary.
 * A handler registered by the host gets the first say; if there is none, or it declines or returns
 * an unusable list, a built-in table is copied instead. Either way the caller receives an array on
 * the heap and hands it back to the one free function. Filling a database runs the whole path:
 * pick the measurement, get the list, add one scale object per entry, then free the list.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/scale.h>

#include "database/core/database_imp.h"
#include "foundation/strings/text_copy.h"
#include "objects/scales/scale_imp.h"

#include <cstring>
#include <memory>

namespace {

struct BuiltInScale
{
    // The scale factor is paperUnits / drawingUnits: 1/8" = 1'-0" is stored as 0.125 and 12, which
    // gives 1/96.
    const char16_t* name;
    double paperUnits;
    double drawingUnits;
};

// Metric drawings take the first 17, the others all of them.
constexpr BuiltInScale kBuiltInScales[] = {
    {u"1:1", 1, 1},
    {u"1:2", 1, 2},
    {u"1:4", 1, 4},
    {u"1:5", 1, 5},
    {u"1:8", 1, 8},
    {u"1:10", 1, 10},
    {u"1:16", 1, 16},
    {u"1:20", 1, 20},
    {u"1:30", 1, 30},
    {u"1:40", 1, 40},
    {u"1:50", 1, 50},
    {u"1:100", 1, 100},
    {u"2:1", 2, 1},
    {u"4:1", 4, 1},
    {u"8:1", 8, 1},
    {u"10:1", 10, 1},
    {u"100:1", 100, 1},
    {u"1/128\" = 1'-0\"", 0.0078125, 12},
    {u"1/64\" = 1'-0\"", 0.015625, 12},
    {u"1/32\" = 1'-0\"", 0.03125, 12},
    {u"1/16\" = 1'-0\"", 0.0625, 12},
    {u"3/32\" = 1'-0\"", 0.09375, 12},
    {u"1/8\" = 1'-0\"", 0.125, 12},
    {u"3/16\" = 1'-0\"", 0.1875, 12},
    {u"1/4\" = 1'-0\"", 0.25, 12},
    {u"3/8\" = 1'-0\"", 0.375, 12},
    {u"1/2\" = 1'-0\"", 0.5, 12},
    {u"3/4\" = 1'-0\"", 0.75, 12},
    {u"1\" = 1'-0\"", 1, 12},
    {u"1-1/2\" = 1'-0\"", 1.5, 12},
    {u"3\" = 1'-0\"", 3, 12},
    {u"6\" = 1'-0\"", 6, 12},
    {u"1'-0\" = 1'-0\"", 12, 12},
};
// Counts from the start of the table, so a metric entry has to be inserted before the inch entries
// and this number raised with it.
constexpr std::int32_t kMetricCount = 17;
constexpr std::int32_t kMetric = 1;

// Thread rule: the host registers its handler at start-up, while no other thread uses the library.
KoDbDefaultScaleListHandler& handler()
{
    static KoDbDefaultScaleListHandler registered = nullptr;
    return registered;
}

/// The measurement that picks the default list: the document's when the database is being built as a default
/// drawing under a host with documents, else the database's own.
std::int32_t measurementOf(KoDbDatabase& database)
{
    return kodb::defaultDrawingMeasurement(database);
}

/// The key of default entry i: a letter and a digit, A0 to Z9, for the first 260, then an anonymous key.
std::u16string defaultKey(std::int32_t index)
{
    // Index 0 gives A0, 25 gives C5 and 259 gives Z9; at 260 the letter would run past Z.
    if (index >= 260)
        return u"*";
    return {static_cast<char16_t>(u'A' + index / 10), static_cast<char16_t>(u'0' + index % 10)};
}

} // namespace

KoDbDefaultScaleListHandler kodbRegisterDefaultScaleListHandler(KoDbDefaultScaleListHandler replacement)
{
    // The previous handler is returned so that a caller can put it back later; registering null
    // brings back the built-in list.
    const KoDbDefaultScaleListHandler previous = handler();
    handler() = replacement;
    return previous;
}

void kodbFreeDefaultScaleList(KoDbDefaultScale* list, std::int32_t count)
{
    // Both the array and each name are released with delete[], so a host handler has to allocate
    // them with a matching new[].
    if (!list)
        return;
    for (std::int32_t i = 0; i < count; ++i)
        delete[] list[i].name;
    delete[] list;
}

Tarn::ErrorStatus kodbGetDefaultScaleList(KoDbDefaultScale*& list, std::int32_t& count, std::int32_t& defaultIndex,
                                          std::int32_t measurement, KoDbDatabase* database)
{
    list = nullptr;
    count = 0;
    defaultIndex = 0;
    if (KoDbDefaultScaleListHandler host = handler(); host && host(list, count, defaultIndex, measurement, database)) {
        // The range tests come first because the last test indexes the list. The default entry
        // must be a 1:1 scale, compared exactly.
        const bool usable = list && count > 0 && defaultIndex >= 0 && defaultIndex < count &&
                            list[defaultIndex].paperUnits == list[defaultIndex].drawingUnits;
        if (usable)
            return Tarn::eOk;
        kodbFreeDefaultScaleList(list, count);
        list = nullptr;
        count = 0;
        defaultIndex = 0;
    }
    const std::int32_t size =
        measurement == kMetric ? kMetricCount : static_cast<std::int32_t>(std::size(kBuiltInScales));
    list = new KoDbDefaultScale[static_cast<std::size_t>(size)];
    // Each name is a separate copy because the free function deletes every one; the table's
    // literals must not reach it.
    for (std::int32_t i = 0; i < size; ++i)
        list[i] = {kodb::newTextCopy(kBuiltInScales[i].name), kBuiltInScales[i].paperUnits,
                   kBuiltInScales[i].drawingUnits};
    count = size;
    defaultIndex = 0;
    return Tarn::eOk;
}

namespace kodb {

Tarn::ErrorStatus fillScaleList(KoDbDatabase& database, KoDbDictionary& list)
{
    KoDbDefaultScale* scales = nullptr;
    std::int32_t count = 0;
    std::int32_t unitIndex = 0;
    if (const Tarn::ErrorStatus got =
            kodbGetDefaultScaleList(scales, count, unitIndex, measurementOf(database), &database);
        got != Tarn::eOk)
        return got;
    for (std::int32_t i = 0; i < count; ++i) {
        auto* scale = new KoDbScale;
        (void)scale->setScaleName(KoString(scales[i].name));
        (void)scale->setPaperUnits(scales[i].paperUnits);
        (void)scale->setDrawingUnits(scales[i].drawingUnits);
        (void)scale->setIsUnitScale(i == unitIndex);
        KoDbObjectId id;
        // A scale that was refused before it got an id still belongs to this function and is
        // deleted; one with an id is in the database and may only be closed. The loop then goes
        // on, so eOk does not prove that every entry was added.
        if (list.setAt(defaultKey(i).c_str(), scale, id) != Tarn::eOk) {
            if (scale->objectId().isNull())
                delete scale;
            else
                (void)scale->close();
            continue;
        }
        if (const Tarn::ErrorStatus closed = scale->close(); closed != Tarn::eOk)
            KODB_FATAL(closed);
        // Only the first entry can become the current scale, and a current scale that is already
        // set is kept.
        if (i == 0 && database.cannoscaleId().isNull())
            (void)database.setCannoscaleId(id);
    }
    kodbFreeDefaultScaleList(scales, count);
    return Tarn::eOk;
}

Tarn::ErrorStatus createDefaultScaleList(KoDbDatabase& database)
{
    const KoDbObjectId listId = scaleListId(&database);
    if (listId.isNull())
        return Tarn::eNullObjectId;
    KoDbObjectPointer<KoDbDictionary> list(listId, KoDb::kForWrite);
    if (list.status() != Tarn::eOk)
        return list.status();
    return fillScaleList(database, *list.object());
}

} // namespace kodb
