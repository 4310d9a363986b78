// The one open style that multilines read their style values from, and the style reference built on it.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "entities/multilines/mline_imp.h"
#include "entities/multilines/mline_style_imp.h"

#include <atomic>
#include <memory>

namespace {

constexpr const char16_t* kStandardStyle = u"Standard";

// Each thread keeps its own slot, so that multilines drawn on several threads never share an open style.
struct StyleSlot
{
    KoDbMlineStyle* style = nullptr;
    KoDbObjectId requested;
    KoDbDatabase* database = nullptr;
    int users = 0;
};

// Thread rule: each thread has its own slot; the count of slots that hold a style is atomic.
StyleSlot& slot()
{
    thread_local StyleSlot theSlot;
    return theSlot;
}

// How many slots of all threads hold a style: undo closes the slot before every object it plays back, and while
// no thread holds one that needs no look at the thread's own slot.
std::atomic<int> gHeldStyles{0};

KoDbMlineStyle* openStyle(KoDbObjectId id)
{
    KoDbMlineStyle* object = nullptr;
    if (id.isNull() || kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
        return nullptr;
    return object;
}

KoDbDictionary* openStyleDictionary(KoDbDatabase* database)
{
    KoDbDictionary* object = nullptr;
    if (!database || kodbOpenKoDbObject(object, database->mLStyleDictionaryId(), KoDb::kForRead) != Tarn::eOk)
        return nullptr;
    return object;
}

KoDbMlineStyle* openEntry(const KoDbDictionary& dictionary, const char16_t* name)
{
    KoDbObjectId id;
    if (!name || !*name || dictionary.getAt(name, id) != Tarn::eOk)
        return nullptr;
    return openStyle(id);
}

// The style by its id, as the dictionary lists it: by its name, else by the id itself, else "Standard".
KoDbMlineStyle* findStyle(const KoDbDictionary& dictionary, KoDbObjectId id)
{
    std::u16string name;
    if (KoDbMlineStyle* style = openStyle(id)) {
        name = style->longName() ? style->longName() : style->name();
        (void)style->close();
    }
    if (KoDbMlineStyle* byName = openEntry(dictionary, name.c_str()))
        return byName;
    if (dictionary.has(id))
        if (KoDbMlineStyle* byId = openStyle(id))
            return byId;
    return openEntry(dictionary, kStandardStyle);
}

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

} // namespace

namespace kodb {

void closeCachedMLStyle()
{
    // A slot without a style holds nothing else either.
    if (gHeldStyles.load(std::memory_order_relaxed) == 0)
        return;
    StyleSlot& cache = slot();
    if (cache.style) {
        (void)cache.style->close();
        gHeldStyles.fetch_sub(1, std::memory_order_relaxed);
    }
    cache.style = nullptr;
    cache.requested = KoDbObjectId::kNull;
    cache.database = nullptr;
}

MlineStyleUse::MlineStyleUse()
{
    ++slot().users;
}

MlineStyleUse::~MlineStyleUse()
{
    if (--slot().users == 0)
        closeCachedMLStyle();
}

const KoDbMlineStyle* cachedMlineStyle(KoDbObjectId styleId)
{
    StyleSlot& cache = slot();
    KoDbDatabase* database = styleId.isNull() ? workingDatabase() : styleId.database();
    if (cache.style && cache.requested == styleId && cache.database == database)
        return cache.style;
    // A failed lookup leaves nothing behind: the answers are then the defaults, never another style's.
    closeCachedMLStyle();
    KoDbDictionary* dictionary = openStyleDictionary(database);
    if (!dictionary)
        return nullptr;
    KoDbMlineStyle* style = styleId.isNull() ? openEntry(*dictionary, kStandardStyle) : findStyle(*dictionary, styleId);
    (void)dictionary->close();
    if (!style)
        return nullptr;
    cache.style = style;
    gHeldStyles.fetch_add(1, std::memory_order_relaxed);
    cache.requested = styleId;
    cache.database = database;
    return style;
}

} // namespace kodb

const KoDbImpMlineStyle* KoDbMlineStyleRef::style() const
{
    const KoDbMlineStyle* style = kodb::cachedMlineStyle(styleId);
    return style ? KoDbImpMlineStyle::of(style) : nullptr;
}

int KoDbMlineStyleRef::numElements() const
{
    const KoDbImpMlineStyle* imp = style();
    return imp ? static_cast<int>(imp->elements.size()) : 0;
}

Tarn::ErrorStatus KoDbMlineStyleRef::elementAt(int index, double& offset, KoCmColor& color,
                                               KoDbObjectId& linetypeId) const
{
    const KoDbImpMlineStyle* imp = style();
    offset = 0.0;
    color = KoCmColor();
    linetypeId = KoDbObjectId::kNull;
    if (!imp)
        return Tarn::eNullEntityPointer;
    if (index < 0 || index >= static_cast<int>(imp->elements.size()))
        return Tarn::eInvalidInput;
    const KoDbMlineStyleElement& element = imp->elements[index];
    offset = element.offset;
    color = element.color;
    linetypeId = element.linetypeId;
    return Tarn::eOk;
}

double KoDbMlineStyleRef::offsetAt(int index) const
{
    const KoDbImpMlineStyle* imp = style();
    if (!imp || index < 0 || index >= static_cast<int>(imp->elements.size()))
        return 0.0;
    return imp->elements[index].offset;
}

double KoDbMlineStyleRef::startAngle() const
{
    const KoDbImpMlineStyle* imp = style();
    return imp ? imp->startAngle : 1.5707963267948966;
}

double KoDbMlineStyleRef::endAngle() const
{
    const KoDbImpMlineStyle* imp = style();
    return imp ? imp->endAngle : 1.5707963267948966;
}

namespace {

bool hasFlag(const KoDbMlineStyleRef& ref, std::uint16_t bit)
{
    const KoDbImpMlineStyle* imp = ref.style();
    return imp && (imp->flags & bit) != 0;
}

} // namespace

bool KoDbMlineStyleRef::filled() const
{
    return hasFlag(*this, KoDbImpMlineStyle::kFilled);
}

bool KoDbMlineStyleRef::showMiters() const
{
    return hasFlag(*this, KoDbImpMlineStyle::kShowMiters);
}

bool KoDbMlineStyleRef::startSquareCap() const
{
    return hasFlag(*this, KoDbImpMlineStyle::kStartSquareCap);
}

bool KoDbMlineStyleRef::startRoundCap() const
{
    return hasFlag(*this, KoDbImpMlineStyle::kStartRoundCap);
}

bool KoDbMlineStyleRef::startInnerArcs() const
{
    return hasFlag(*this, KoDbImpMlineStyle::kStartInnerArcs);
}

bool KoDbMlineStyleRef::endSquareCap() const
{
    return hasFlag(*this, KoDbImpMlineStyle::kEndSquareCap);
}

bool KoDbMlineStyleRef::endRoundCap() const
{
    return hasFlag(*this, KoDbImpMlineStyle::kEndRoundCap);
}

bool KoDbMlineStyleRef::endInnerArcs() const
{
    return hasFlag(*this, KoDbImpMlineStyle::kEndInnerArcs);
}

KoCmColor KoDbMlineStyleRef::fillColor() const
{
    const KoDbImpMlineStyle* imp = style();
    return imp ? imp->fillColor : KoCmColor();
}

std::u16string KoDbMlineStyleRef::name() const
{
    const KoDbImpMlineStyle* imp = style();
    if (!imp)
        return {};
    return imp->longName.empty() ? imp->name : imp->longName;
}

double KoDbMlineStyleRef::justificationOffset() const
{
    if (justification == KoDbMline::kZero)
        return 0.0;
    const int count = numElements();
    if (count == 0)
        return 0.0;
    return offsetAt(justification == KoDbMline::kTop ? 0 : count - 1);
}
