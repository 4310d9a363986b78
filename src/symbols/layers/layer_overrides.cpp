// The per-viewport overrides of a layer's colour, line weight, linetype and plot style: kept in four xrecords of
// the layer's extension dictionary, and in a cache of four maps while the layer is in memory.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/core/layer_cache.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/reserved_names.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/header/unit_tables.h"
#include "database/ids/reference_check.h"
#include "foundation/strings/text_copy.h"
#include "symbols/layers/layer_record_imp.h"
#include "symbols/layers/messages.h"
#include "symbols/tables/records_stamp.h"
#include "symbols/tables/symbol_table_imp.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using Cache = kodb::LayerOverrideCache;

namespace {

// The groups of a layer's override record: a group for each viewport, opened by the kind's name, then the viewport
// and the value, closed by "}". The colour takes the entities' true colour and colour name groups.
enum OverrideGroup : std::int16_t {
    kGroupViewport = 335,
    kGroupLineWeight = 91,
    kGroupLinetype = 343,
    kGroupPlotStyle = 344,
};

// The two texts that tell one kind of override from another in the stored form.
struct KindText
{
    // The entry of the kind's xrecord in the layer's extension dictionary.
    const char16_t* key;
    // The text of the group that opens each viewport's part of the xrecord. The loader keys on the
    // group codes and the closing "}", not on this text.
    const char16_t* opening;
};

// Indexed by Cache::Kind, so the rows must stay in the order of that enumeration, and a new kind
// needs a row here.
constexpr KindText kKinds[Cache::kKindCount] = {
    {u"CRVX_XREC_LAYER_COLOR_OVR", u"{CRVX_LYR_COLOR_OVERRIDE"},
    {u"CRVX_XREC_LAYER_LINEWT_OVR", u"{CRVX_LYR_LINEWT_OVERRIDE"},
    {u"CRVX_XREC_LAYER_LINETYPE_OVR", u"{CRVX_LYR_LINETYPE_OVERRIDE"},
    {u"CRVX_XREC_LAYER_PLOTSTYLE_OVR", u"{CRVX_LYR_PLOTSTYLE_OVERRIDE"},
};

// The deleter of Opened. An object opened from the database is closed when its holder ends, not
// deleted, because the database still owns it.
struct Closer
{
    void operator()(KoDbObject* object) const { (void)object->close(); }
};
template <class T>
using Opened = std::unique_ptr<T, Closer>;

// Opens an object as class T in a holder that closes it at the end of the scope. A null id is
// answered with eNullObjectId without trying to open. The holder is empty on failure, and the
// reason is available just to callers that pass a status.
template <class T>
Opened<T> openAs(KoDbObjectId id, KoDb::OpenMode mode, Tarn::ErrorStatus* status = nullptr)
{
    T* typed = nullptr;
    Tarn::ErrorStatus opened = id.isNull() ? Tarn::eNullObjectId : kodbOpenKoDbObject(typed, id, mode);
    // The overrides answer eWrongObjectType for an object of another class.
    if (opened == Tarn::eNotThatKindOfClass)
        opened = Tarn::eWrongObjectType;
    if (status)
        *status = opened;
    return Opened<T>(opened == Tarn::eOk ? typed : nullptr);
}

// A result buffer list under construction. It owns all its nodes and releases them from the head
// when it ends, so an early return leaves nothing behind. It must not be copied, since both copies
// would release the same list.
struct Chain
{
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    ~Chain() { (void)koutRelRb(head); }
    resbuf* add(std::int16_t code)
    {
        // The first node becomes the head and later ones hang on the tail, which keeps the groups
        // in the order they were added. The loader depends on that order.
        resbuf* node = koutNewRb(code);
        if (!node)
            return nullptr;
        (tail ? tail->rbnext : head) = node;
        tail = node;
        return node;
    }
    bool addText(std::int16_t code, const char16_t* text)
    {
        resbuf* node = add(code);
        if (!node)
            return false;
        // The length leaves out the terminator, so one unit is added: "}" has length 1 and takes
        // two units.
        const std::size_t length = std::char_traits<char16_t>::length(text);
        auto* copy = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
        if (!copy)
            return false;
        std::char_traits<char16_t>::copy(copy, text, length + 1);
        node->resval.rstring = copy;
        return true;
    }
    bool addId(std::int16_t code, KoDbObjectId id)
    {
        resbuf* node = add(code);
        if (!node)
            return false;
        node->resval.rlname[0] = static_cast<std::int64_t>(id.asValue());
        kodbSetKey(node->resval.rlname);
        return true;
    }
    bool addLong(std::int16_t code, std::int32_t value)
    {
        resbuf* node = add(code);
        if (!node)
            return false;
        node->resval.rlong = value;
        return true;
    }
};

// The counterpart of addId, reading the id from the first slot of the pair. The value comes from
// stored data, so callers test the id for validity before using it.
KoDbObjectId idOf(const resbuf& item)
{
    return KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(item.resval.rlname[0]));
}

// A viewport counts while its id is valid and it is not erased, even through a forwarding.
bool liveViewport(KoDbObjectId id)
{
    return !id.isNull() && id.isValid() && !id.isEffectivelyErased();
}

// Checks a viewport id given by a caller. The status is written just on refusal, so it must start
// as eOk. Unlike liveViewport, this lets an erased viewport through.
bool validViewport(KoDbObjectId id, Tarn::ErrorStatus& status)
{
    if (id.isNull())
        status = Tarn::eNullObjectId;
    else if (!id.isValid())
        status = Tarn::eInvalidObjectId;
    else
        return true;
    return false;
}

// True while the drawing derives plot styles from colours, when layers cannot be given named ones.
// Without a database the answer is false, so callers that need a database test for it themselves.
bool plotStyleNamesByColor(const KoDbDatabase* database)
{
    return database && database->plotStyleMode();
}

} // namespace

namespace kodb {

bool LayerOverrideCache::holds(Kind kind, KoDbObjectId viewport) const
{
    switch (kind) {
    case kColor: return colors.count(viewport) != 0;
    case kLineWeight: return lineWeights.count(viewport) != 0;
    case kLinetype: return linetypes.count(viewport) != 0;
    case kPlotStyle: return plotStyles.count(viewport) != 0;
    default: return false;
    }
}

bool LayerOverrideCache::empty(Kind kind) const
{
    switch (kind) {
    case kColor: return colors.empty();
    case kLineWeight: return lineWeights.empty();
    case kLinetype: return linetypes.empty();
    case kPlotStyle: return plotStyles.empty();
    default: return true;
    }
}

// Forgets one kind and marks it as not loaded, so that the next loadOverrides reads the xrecord
// again.
void LayerOverrideCache::clear(Kind kind)
{
    switch (kind) {
    case kColor: colors.clear(); break;
    case kLineWeight: lineWeights.clear(); break;
    case kLinetype: linetypes.clear(); break;
    case kPlotStyle: plotStyles.clear(); break;
    // Returns rather than breaks, because a value outside the four kinds must not index the loaded
    // flags below.
    default: return;
    }
    loaded[kind] = false;
}

} // namespace kodb

// Makes the cache on first use. The allocation does not throw, so callers must expect null when
// memory runs out.
kodb::LayerOverrideCache* KoDbImpLayerTableRecord::overrides()
{
    if (!mOverrides)
        mOverrides.reset(new (std::nothrow) kodb::LayerOverrideCache);
    return mOverrides.get();
}

// Fills the cache for one kind from its xrecord, at most once until the kind is cleared or the
// cache is dropped. When nothing is stored, the first call answers kNoOverrideRecord and later
// ones eOk, both with an empty map, so callers must accept either. A given report collects a bit
// for each sort of value that was dropped while reading.
Tarn::ErrorStatus KoDbImpLayerTableRecord::loadOverrides(Cache::Kind kind, std::uint32_t* report)
{
    Cache* cache = overrides();
    if (!cache)
        return Tarn::eOutOfMemory;
    if (cache->loaded[kind])
        return Tarn::eOk;
    // Leftovers must go before reading: the maps keep the first value entered for a viewport, so
    // an old one would win over the stored one.
    cache->clear(kind);
    const KoDbLayerTableRecord* layer = static_cast<const KoDbLayerTableRecord*>(record());
    Tarn::ErrorStatus status = Tarn::eOk;
    auto dictionary = openAs<KoDbDictionary>(layer->extensionDictionary(), KoDb::kForRead, &status);
    KoDbObjectId xrecordId;
    if (!dictionary || dictionary->getAt(kKinds[kind].key, xrecordId) != Tarn::eOk) {
        // Having no record is a finished answer, so the kind counts as loaded and the dictionary
        // is not searched again on the next call.
        cache->loaded[kind] = true;
        return kodb::kNoOverrideRecord;
    }
    dictionary.reset();
    auto xrecord = openAs<KoDbXrecord>(xrecordId, KoDb::kForRead, &status);
    // This return and the next leave the kind unloaded, so a later call tries again and
    // validateStoredOverrides can tell the failure from a missing record.
    if (!xrecord)
        return status;
    resbuf* chain = nullptr;
    if ((status = xrecord->rbChain(&chain, database())) != Tarn::eOk)
        return status;
    // Releases the chain on every way out from here; the loop below only borrows its nodes and
    // strings.
    std::unique_ptr<resbuf, decltype(&koutRelRb)> owned(chain, &koutRelRb);
    KoDbObjectId viewport;
    bool viewportLive = false;
    bool sawColor = false;
    std::uint32_t packed = 0;
    std::u16string colorKey;
    auto note = [&](std::uint32_t bit) {
        if (report)
            *report |= bit;
    };
    // Walks the groups with the current viewport as state. A line weight, linetype or plot style
    // is entered as soon as its group arrives, so the viewport group has to come before it. A
    // colour may span two groups, value and name, so it is gathered and entered at the closing
    // "}".
    for (const resbuf* item = chain; item; item = item->rbnext) {
        switch (item->restype) {
        case kodb::ztx::kAppGroup:
            if (item->resval.rstring && std::u16string_view(item->resval.rstring) == u"}") {
                // Three things must have come together: a colour value, a live viewport, and no
                // earlier entry for it. If two groups name the same viewport, the first one
                // stands, as it does with emplace for the other kinds.
                if (kind == Cache::kColor && sawColor && viewportLive && cache->colors.count(viewport) == 0) {
                    KoCmColor color;
                    (void)color.setColor(packed);
                    if (!colorKey.empty())
                        (void)color.setNamesFromDictionaryKey(colorKey.c_str());
                    cache->colors.emplace(viewport, color);
                }
                // Nothing may carry over into the next group; otherwise a group without a viewport
                // of its own would be credited to the one before.
                viewport.setNull();
                viewportLive = false;
                sawColor = false;
                colorKey.clear();
            }
            break;
        case kGroupViewport:
            viewport = idOf(*item);
            // An erased or invalid viewport keeps its values out of the cache. The report bit lets
            // validateStoredOverrides take them out of the xrecord too.
            viewportLive = liveViewport(viewport);
            if (!viewportLive)
                note(kodb::kReportBadViewport);
            break;
        case kodb::ztx::kTrueColor:
            if (kind == Cache::kColor) {
                packed = static_cast<std::uint32_t>(item->resval.rlong);
                sawColor = true;
            }
            break;
        case kodb::ztx::kColorName:
            if (kind == Cache::kColor && item->resval.rstring)
                colorKey = item->resval.rstring;
            break;
        case kGroupLineWeight:
            if (kind == Cache::kLineWeight && viewportLive) {
                std::int32_t weight = item->resval.rlong;
                // The default weight is a marker, not a width, so it is kept as it is. Other
                // numbers are moved to the nearest line weight, which keeps odd stored values out
                // of the cache.
                if (weight != KoDb::kLnWtByLwDefault)
                    weight = KoDbDatabase::getNearestLineWeight(weight);
                cache->lineWeights.emplace(viewport, static_cast<KoDb::LineWeight>(weight));
            }
            break;
        case kGroupLinetype:
        case kGroupPlotStyle: {
            // The linetype and plot style groups share this branch, but each counts just in the
            // record of its own kind.
            const bool ours = (kind == Cache::kLinetype && item->restype == kGroupLinetype) ||
                              (kind == Cache::kPlotStyle && item->restype == kGroupPlotStyle);
            if (!ours)
                break;
            const KoDbObjectId value = idOf(*item);
            // A bad reference is reported even when the viewport is dead, and the walk goes on
            // with the next group, so one bad value does not cost the others.
            if (value.isNull() || !value.isValid()) {
                note(kind == Cache::kLinetype ? kodb::kReportBadLinetype : kodb::kReportBadPlotStyle);
                break;
            }
            if (viewportLive)
                (kind == Cache::kLinetype ? cache->linetypes : cache->plotStyles).emplace(viewport, value);
            break;
        }
        default: break;
        }
    }
    // Set after the whole chain has been read, so a read that stopped early is never taken for a
    // complete one.
    cache->loaded[kind] = true;
    return Tarn::eOk;
}

// Makes the stored form of one kind match the cache. An empty map removes the xrecord; otherwise
// the whole map is written over the old contents. The kind must therefore be loaded first, or
// stored overrides missing from the cache would be lost. The layer has to be open for write.
Tarn::ErrorStatus KoDbImpLayerTableRecord::writeOverrides(Cache::Kind kind)
{
    Cache* cache = overrides();
    if (!cache)
        return Tarn::eOutOfMemory;
    auto* layer = static_cast<KoDbLayerTableRecord*>(record());
    if (cache->empty(kind)) {
        // Without an extension dictionary nothing can be stored, so there is nothing to remove.
        if (layer->extensionDictionary().isNull())
            return Tarn::eOk;
        auto dictionary = openAs<KoDbDictionary>(layer->extensionDictionary(), KoDb::kForWrite);
        if (!dictionary)
            return kodb::kOverrideRemoveFailed;
        KoDbObjectId removed;
        const Tarn::ErrorStatus status = dictionary->remove(kKinds[kind].key, removed);
        // The dictionary has no such entry, which is already the wanted result.
        if (status == Tarn::eKeyNotFound || status == Tarn::eInvalidKey)
            return Tarn::eOk;
        if (status != Tarn::eOk)
            return kodb::kOverrideRemoveFailed;
        // Removing the entry just unlinks the xrecord from the dictionary, so the object is erased
        // separately. The entry is gone by then, and a failure here does not change the answer.
        if (auto xrecord = openAs<KoDbObject>(removed, KoDb::kForWrite))
            (void)xrecord->erase();
        return Tarn::eOk;
    }
    // The chain is complete before any stored object is touched, so a failure while building it
    // leaves the old record as it was.
    Chain chain;
    bool built = true;
    // Adds one viewport's groups in the order the loader expects: opening, viewport, value,
    // closing. The value comes from a callback because a colour may need two groups. Once a step
    // fails, built stays false and the remaining viewports are skipped.
    auto group = [&](KoDbObjectId viewport, auto&& value) {
        built = built && chain.addText(kodb::ztx::kAppGroup, kKinds[kind].opening) &&
                chain.addId(kGroupViewport, viewport) && value() && chain.addText(kodb::ztx::kAppGroup, u"}");
    };
    switch (kind) {
    case Cache::kColor:
        for (const auto& [viewport, color] : cache->colors)
            group(viewport, [&] {
                if (!chain.addLong(kodb::ztx::kTrueColor, static_cast<std::int32_t>(color.color())))
                    return false;
                // A colour without a name is complete with its value alone; the loader then finds
                // no name group and sets no names.
                if (!color.colorName() || color.dictionaryKeyLength() == 0)
                    return true;
                // One unit more than the key length, for the terminator: a key of 12 units needs a
                // buffer of 13.
                std::vector<char16_t> key(static_cast<std::size_t>(color.dictionaryKeyLength()) + 1);
                color.getDictionaryKey(key.data(), key.size());
                // An empty key counts as success without a name group, not as a failure of the
                // whole chain.
                return key[0] == 0 || chain.addText(kodb::ztx::kColorName, key.data());
            });
        break;
    case Cache::kLineWeight:
        for (const auto& [viewport, weight] : cache->lineWeights)
            group(viewport, [&] { return chain.addLong(kGroupLineWeight, static_cast<std::int32_t>(weight)); });
        break;
    case Cache::kLinetype:
        for (const auto& [viewport, linetype] : cache->linetypes)
            group(viewport, [&] { return chain.addId(kGroupLinetype, linetype); });
        break;
    case Cache::kPlotStyle:
        for (const auto& [viewport, style] : cache->plotStyles)
            group(viewport, [&] { return chain.addId(kGroupPlotStyle, style); });
        break;
    default: return Tarn::eInvalidInput;
    }
    if (!built || !chain.head)
        return kodb::kOverrideWriteFailed;
    // The dictionary is created just when there is something to store, so reading or removing
    // overrides never gives a layer one.
    if (layer->extensionDictionary().isNull() && layer->createExtensionDictionary() != Tarn::eOk)
        return kodb::kOverrideWriteFailed;
    auto dictionary = openAs<KoDbDictionary>(layer->extensionDictionary(), KoDb::kForWrite);
    if (!dictionary)
        return kodb::kOverrideWriteFailed;
    KoDbObjectId xrecordId;
    // An existing xrecord gets new contents in place, which keeps its id and its dictionary entry.
    if (dictionary->getAt(kKinds[kind].key, xrecordId) == Tarn::eOk) {
        auto xrecord = openAs<KoDbXrecord>(xrecordId, KoDb::kForWrite);
        if (!xrecord || xrecord->setFromRbChain(*chain.head, database()) != Tarn::eOk)
            return kodb::kOverrideWriteFailed;
        return Tarn::eOk;
    }
    // The pointer owns the new xrecord until setAt succeeds, so a failure deletes it. After that
    // the database owns it, and it is released from the pointer and closed instead.
    auto fresh = std::make_unique<KoDbXrecord>();
    if (fresh->setFromRbChain(*chain.head, database()) != Tarn::eOk ||
        dictionary->setAt(kKinds[kind].key, fresh.get(), xrecordId) != Tarn::eOk)
        return kodb::kOverrideWriteFailed;
    (void)fresh.release()->close();
    return Tarn::eOk;
}

// Reads all four kinds anew and rewrites those from which something was dropped, for example an
// override whose viewport has been erased. It stops at the first kind that cannot be read or
// written; the kinds before it stay corrected.
Tarn::ErrorStatus KoDbImpLayerTableRecord::validateStoredOverrides()
{
    record()->assertWriteEnabled();
    Cache* cache = overrides();
    if (!cache)
        return Tarn::eOk;
    for (int at = 0; at < Cache::kKindCount; ++at) {
        const auto kind = static_cast<Cache::Kind>(at);
        std::uint32_t report = 0;
        // Without this a kind already in memory would not be read again, and the report would stay
        // empty.
        cache->clear(kind);
        const Tarn::ErrorStatus loaded = loadOverrides(kind, &report);
        // The flag is tested rather than the status, because kNoOverrideRecord is not eOk and yet
        // is no failure.
        if (!cache->loaded[kind])
            return loaded;
        // What was dropped while reading leaves the stored form too; a failed write is the answer.
        if (report != 0) {
            const Tarn::ErrorStatus written = writeOverrides(kind);
            if (written != Tarn::eOk)
                return written;
        }
    }
    return Tarn::eOk;
}

// The public getters, setters and removers

namespace {

// Loads a kind for a getter: false when nothing can be answered from the cache.
Cache* loadedCache(const KoDbLayerTableRecord& layer, Cache::Kind kind)
{
    KoDbImpLayerTableRecord& state = layerState(layer);
    Cache* cache = state.overrides();
    if (!cache)
        return nullptr;
    const Tarn::ErrorStatus status = state.loadOverrides(kind);
    // A missing record is as good as an empty map, so the getter can search the cache and fall
    // back to the layer's own value.
    return status == Tarn::eOk || status == kodb::kNoOverrideRecord ? cache : nullptr;
}

// Sets one viewport's value in the cache and stores the whole kind. The map must be the one that
// belongs to the kind, since the kind chooses what is loaded and written.
template <class Map, class Value>
Tarn::ErrorStatus putOverride(KoDbLayerTableRecord& layer, Cache::Kind kind, Map Cache::*map, KoDbObjectId viewport,
                              const Value& value)
{
    KoDbImpLayerTableRecord& state = layerState(layer);
    Cache* cache = state.overrides();
    if (!cache)
        return Tarn::eOutOfMemory;
    // The write replaces the full record, so the other viewports' values have to be in the cache
    // first. If they cannot be read, nothing is changed.
    const Tarn::ErrorStatus loaded = state.loadOverrides(kind);
    if (loaded != Tarn::eOk && loaded != kodb::kNoOverrideRecord)
        return loaded;
    (cache->*map)[viewport] = value;
    return state.writeOverrides(kind);
}

// Takes one viewport out of a kind and stores the rest. When the load finds no record it answers
// kNoOverrideRecord, which the public removers turn into eOk. Removing the last viewport empties
// the map, and writeOverrides then removes the xrecord itself.
template <class Map>
Tarn::ErrorStatus removeOverride(KoDbLayerTableRecord& layer, Cache::Kind kind, Map Cache::*map, KoDbObjectId viewport)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!validViewport(viewport, status))
        return status;
    layer.assertWriteEnabled();
    KoDbImpLayerTableRecord& state = layerState(layer);
    Cache* cache = state.overrides();
    if (!cache)
        return Tarn::eOk;
    const Tarn::ErrorStatus loaded = state.loadOverrides(kind);
    if (loaded == kodb::kNoOverrideRecord)
        return loaded;
    if (loaded != Tarn::eOk)
        return loaded;
    // The viewport had no override, so the stored form already matches and no write is needed.
    if ((cache->*map).erase(viewport) == 0)
        return Tarn::eOk;
    return state.writeOverrides(kind);
}

} // namespace

// The viewport's override if there is one, otherwise the layer's own colour. A null or invalid
// viewport also gets the layer's colour rather than an error. Although const, the call may fill
// the cache from the xrecord; the getters for the other kinds work the same way.
KoCmColor KoDbLayerTableRecord::color(KoDbObjectId viewportId, bool& isOverridden) const
{
    isOverridden = false;
    if (!viewportId.isNull() && viewportId.isValid()) {
        if (Cache* cache = loadedCache(*this, Cache::kColor)) {
            const auto found = cache->colors.find(viewportId);
            if (found != cache->colors.end()) {
                isOverridden = true;
                return found->second;
            }
        }
    }
    return color();
}

KoDb::LineWeight KoDbLayerTableRecord::lineWeight(KoDbObjectId viewportId, bool& isOverridden) const
{
    isOverridden = false;
    if (!viewportId.isNull() && viewportId.isValid()) {
        if (Cache* cache = loadedCache(*this, Cache::kLineWeight)) {
            const auto found = cache->lineWeights.find(viewportId);
            if (found != cache->lineWeights.end()) {
                isOverridden = true;
                return found->second;
            }
        }
    }
    return lineWeight();
}

KoDbObjectId KoDbLayerTableRecord::linetypeObjectId(KoDbObjectId viewportId, bool& isOverridden) const
{
    isOverridden = false;
    if (!viewportId.isNull() && viewportId.isValid()) {
        if (Cache* cache = loadedCache(*this, Cache::kLinetype)) {
            const auto found = cache->linetypes.find(viewportId);
            if (found != cache->linetypes.end()) {
                isOverridden = true;
                return found->second;
            }
        }
    }
    return linetypeObjectId();
}

// In colour-dependent mode the answer is a null id, before overrides or the layer's own plot style
// are looked at.
KoDbObjectId KoDbLayerTableRecord::plotStyleNameId(KoDbObjectId viewportId, bool& isOverridden) const
{
    isOverridden = false;
    if (plotStyleNamesByColor(database()))
        return KoDbObjectId::kNull;
    if (!viewportId.isNull() && viewportId.isValid()) {
        if (Cache* cache = loadedCache(*this, Cache::kPlotStyle)) {
            const auto found = cache->plotStyles.find(viewportId);
            if (found != cache->plotStyles.end()) {
                isOverridden = true;
                return found->second;
            }
        }
    }
    return plotStyleNameId();
}

// Loads the kinds one after another and stops at the first that holds the viewport, so later kinds
// may remain unread.
bool KoDbLayerTableRecord::hasOverrides(KoDbObjectId viewportId) const
{
    if (viewportId.isNull() || !viewportId.isValid())
        return false;
    for (int at = 0; at < Cache::kKindCount; ++at) {
        const auto kind = static_cast<Cache::Kind>(at);
        if (const Cache* cache = loadedCache(*this, kind); cache && cache->holds(kind, viewportId))
            return true;
    }
    return false;
}

bool KoDbLayerTableRecord::hasAnyOverrides() const
{
    for (int at = 0; at < Cache::kKindCount; ++at) {
        const auto kind = static_cast<Cache::Kind>(at);
        if (const Cache* cache = loadedCache(*this, kind); cache && !cache->empty(kind))
            return true;
    }
    return false;
}

Tarn::ErrorStatus KoDbLayerTableRecord::setColor(const KoCmColor& color, KoDbObjectId viewportId)
{
    kodb::noteLayerChange(*this);
    // An override has to be a colour in its own right; "by layer" would refer back to the layer
    // that is being overridden.
    if (color.isByLayer() || color.isByBlock())
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!validViewport(viewportId, status))
        return status;
    assertWriteEnabled();
    return putOverride(*this, Cache::kColor, &Cache::colors, viewportId, color);
}

Tarn::ErrorStatus KoDbLayerTableRecord::setLineWeight(KoDb::LineWeight weight, KoDbObjectId viewportId)
{
    kodb::noteLayerChange(*this);
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!validViewport(viewportId, status))
        return status;
    // Besides the two indirect weights, this refuses a number that has no place in the table of
    // line weights, so a setter does not round as the loader does.
    if (weight == KoDb::kLnWtByLayer || weight == KoDb::kLnWtByBlock || kodb::lineWeightIndex(weight) == kNoWeightIndex)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    return putOverride(*this, Cache::kLineWeight, &Cache::lineWeights, viewportId, weight);
}

Tarn::ErrorStatus KoDbLayerTableRecord::setLinetypeObjectId(KoDbObjectId linetypeId, KoDbObjectId viewportId)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!validViewport(viewportId, status))
        return status;
    if ((status = kodb::checkLayerLinetype(*this, linetypeId)) != Tarn::eOk)
        return status;
    assertWriteEnabled();
    return putOverride(*this, Cache::kLinetype, &Cache::linetypes, viewportId, linetypeId);
}

Tarn::ErrorStatus KoDbLayerTableRecord::setPlotStyleName(KoDbObjectId plotStyleId, KoDbObjectId viewportId)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!validViewport(viewportId, status))
        return status;
    if (!database())
        return Tarn::eNoDatabase;
    if (plotStyleNamesByColor(database()))
        return Tarn::ePlotStyleInColorDependentMode;
    // A null id is refused here, whereas the setter for the layer's own plot style takes it to
    // mean the default.
    if (plotStyleId.isNull() || !plotStyleId.isValid())
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus own = kodb::checkOwnReference(database(), plotStyleId); own != Tarn::eOk)
        return own;
    // Opened as a plain object so that the class can be tested here and a wrong one answered with
    // eWrongObjectType. It is closed again before anything is written.
    KoDbObject* object = nullptr;
    if ((status = kodbOpenKoDbObject(object, plotStyleId, KoDb::kForRead)) != Tarn::eOk)
        return status;
    const bool placeHolder = object->isKindOf(KoDbPlaceHolder::desc());
    (void)object->close();
    if (!placeHolder)
        return Tarn::eWrongObjectType;
    assertWriteEnabled();
    return putOverride(*this, Cache::kPlotStyle, &Cache::plotStyles, viewportId, plotStyleId);
}

// Turns the name into an id through the drawing's plot style dictionary and leaves the remaining
// checks to the overload that takes an id. An unknown name gives the dictionary's own status.
Tarn::ErrorStatus KoDbLayerTableRecord::setPlotStyleName(const char16_t* name, KoDbObjectId viewportId)
{
    if (!name)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!validViewport(viewportId, status))
        return status;
    if (!database())
        return Tarn::eNoDatabase;
    if (plotStyleNamesByColor(database()))
        return Tarn::ePlotStyleInColorDependentMode;
    const KoDbObjectId dictionaryId =
        kodb::headerOf(database()).filedObject(KoDbHeader::FiledObject::kPlotStyleNameDictionary);
    auto dictionary = openAs<KoDbDictionary>(dictionaryId, KoDb::kForRead, &status);
    if (!dictionary)
        return status;
    KoDbObjectId plotStyleId;
    // The local spelling of "Normal" is kept under the global one.
    if ((status = dictionary->getAt(kodbIsReservedString(name, KoDb::kNormal) ? u"Normal" : name, plotStyleId)) !=
        Tarn::eOk)
        return status;
    // Closes the dictionary before the other overload opens the plot style and writes.
    dictionary.reset();
    return setPlotStyleName(plotStyleId, viewportId);
}

Tarn::ErrorStatus KoDbLayerTableRecord::removeColorOverride(KoDbObjectId viewportId)
{
    const Tarn::ErrorStatus status = removeOverride(*this, Cache::kColor, &Cache::colors, viewportId);
    // Having nothing to remove is a success for the caller; the internal status does not leave the
    // class.
    return status == kodb::kNoOverrideRecord ? Tarn::eOk : status;
}

Tarn::ErrorStatus KoDbLayerTableRecord::removeLineWeightOverride(KoDbObjectId viewportId)
{
    const Tarn::ErrorStatus status = removeOverride(*this, Cache::kLineWeight, &Cache::lineWeights, viewportId);
    return status == kodb::kNoOverrideRecord ? Tarn::eOk : status;
}

Tarn::ErrorStatus KoDbLayerTableRecord::removeLinetypeOverride(KoDbObjectId viewportId)
{
    const Tarn::ErrorStatus status = removeOverride(*this, Cache::kLinetype, &Cache::linetypes, viewportId);
    return status == kodb::kNoOverrideRecord ? Tarn::eOk : status;
}

Tarn::ErrorStatus KoDbLayerTableRecord::removePlotStyleOverride(KoDbObjectId viewportId)
{
    const Tarn::ErrorStatus status = removeOverride(*this, Cache::kPlotStyle, &Cache::plotStyles, viewportId);
    return status == kodb::kNoOverrideRecord ? Tarn::eOk : status;
}

// Removes the four kinds in turn. A kind without a record does not stop it, but a real failure
// does, and the kinds already handled stay removed.
Tarn::ErrorStatus KoDbLayerTableRecord::removeViewportOverrides(KoDbObjectId viewportId)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!validViewport(viewportId, status))
        return status;
    status = removeOverride(*this, Cache::kColor, &Cache::colors, viewportId);
    if (status != Tarn::eOk && status != kodb::kNoOverrideRecord)
        return status;
    status = removeOverride(*this, Cache::kLineWeight, &Cache::lineWeights, viewportId);
    if (status != Tarn::eOk && status != kodb::kNoOverrideRecord)
        return status;
    status = removeOverride(*this, Cache::kLinetype, &Cache::linetypes, viewportId);
    if (status != Tarn::eOk && status != kodb::kNoOverrideRecord)
        return status;
    status = removeOverride(*this, Cache::kPlotStyle, &Cache::plotStyles, viewportId);
    return status == kodb::kNoOverrideRecord ? Tarn::eOk : status;
}

// Works by the dictionary keys instead of the cache, so it also removes records that were never
// loaded or cannot be read.
Tarn::ErrorStatus KoDbLayerTableRecord::removeAllOverrides()
{
    assertWriteEnabled();
    if (Cache* cache = layerState(*this).overrides())
        cache->clearAll();
    if (extensionDictionary().isNull())
        return Tarn::eOk;
    auto dictionary = openAs<KoDbDictionary>(extensionDictionary(), KoDb::kForWrite);
    if (!dictionary)
        return kodb::kOverrideRemoveFailed;
    for (const KindText& kind : kKinds) {
        KoDbObjectId removed;
        const Tarn::ErrorStatus status = dictionary->remove(kind.key, removed);
        // A dictionary answers a key it lacks with either status.
        if (status == Tarn::eKeyNotFound || status == Tarn::eInvalidKey)
            continue;
        if (status != Tarn::eOk)
            return status;
        if (auto xrecord = openAs<KoDbObject>(removed, KoDb::kForWrite))
            (void)xrecord->erase();
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayerTableRecord::validateStoredOverrides()
{
    return layerState(*this).validateStoredOverrides();
}

// Passes on what a finished write opening means for others: caches, stamps, the Defpoints index
// and the layer index updater. The base class closes last, after the write, new and modified flags
// have been consulted.
Tarn::ErrorStatus KoDbLayerTableRecord::subClose()
{
    // Only the close that ends the write opening counts: reactors told of a change, and read openings inside
    // the write opening, close while the layer is still being changed.
    KoDbImpLayerTableRecord& state = layerState(*this);
    const bool nested = state.isNotifying() || state.isNotifyEnabled() ||
                        (state.hasOpenState(KoDbImpObject::kOpenForRead) && state.readerCount() > 0);
    if (isWriteEnabled() && isModified() && !nested && !isErased()) {
        // The next getter reads the xrecords again instead of trusting values from before the
        // change.
        state.dropOverrideCache();
        if (KoDbGlobals* globals = getGlobalsOf(database())) {
            globals->setLayersChanged(true);
            globals->advanceLayerFilterStamp();
            if (globals->noticesLayerCloses())
                globals->layerRecordClosed(objectId());
        }
    }
    // What a write or an undo put into the layer is what others kept of the layer table no longer vouches for.
    if (isWriteEnabled() && !nested)
        kodb::advanceSymbolRecordsStamp();
    // Null unless this close ends a write opening, so the steps below that go through it need no
    // test of their own for nesting.
    KoDbGlobals* globals = isWriteEnabled() && !nested ? getGlobalsOf(database()) : nullptr;
    KoDbLayerCache* cache = globals ? globals->layerCache() : nullptr;
    // Drawing code finds "Defpoints" by its place in the document's cache.
    if (cache && state.isDefpoints && !isErased())
        cache->setDefpointsIndex(state.index());
    if (isWriteEnabled() && !nested && !isErased()) {
        // A state that undo puts back is taken as it was recorded: it may be one that a clone recorded before its
        // ids were translated, whose references name objects of a drawing that may be gone.
        if (!isUndoing())
            state.fillDefaultsOnClose();
        if (isNewObject())
            kodb::noteLayerChange(*this);
        // A new layer is reported as added even if it is modified too, so the updater hears of
        // each close once.
        if (KoDbLayerIndexUpdater* updater = globals ? globals->layerIndexUpdater() : nullptr) {
            if (isNewObject())
                updater->layerAdded(objectId());
            else if (isModified())
                updater->layerChanged(objectId());
        }
    }
    return KoDbSymbolTableRecord::subClose();
}

// The layer's own plot style by name

namespace {} // namespace

// In colour-dependent mode the name is made from the layer's colour index, so colour 7 puts 7 into
// the message text. Otherwise it is looked up by id in a dictionary. Null means that there is no
// database, no plot style, or no name to be found.
char16_t* KoDbLayerTableRecord::plotStyleName() const
{
    KoDbDatabase* db = database();
    if (!db)
        return nullptr;
    if (plotStyleNamesByColor(db)) {
        KoString name;
        return kodb::newTextCopy(
            name.format(kodb::messageText(kodb::msg::colorPlotStyleName), color().colorIndex()).kwszPtr());
    }
    const KoDbObjectId id = plotStyleNameId();
    if (id.isNull())
        return nullptr;
    KoDbObject* entry = nullptr;
    if (kodbOpenKoDbObject(entry, id, KoDb::kForRead) != Tarn::eOk)
        return nullptr;
    KoDbObjectId ownerId = entry->ownerId();
    (void)entry->close();
    // The name is sought in the dictionary that owns the entry; the drawing's plot style
    // dictionary serves when the entry has no owner.
    if (ownerId.isNull())
        ownerId = kodb::headerOf(db).filedObject(KoDbHeader::FiledObject::kPlotStyleNameDictionary);
    auto dictionary = openAs<KoDbDictionary>(ownerId, KoDb::kForRead);
    char16_t* name = nullptr;
    if (!dictionary || dictionary->nameAt(id, name) != Tarn::eOk)
        return nullptr;
    return name;
}

namespace {

KoDbObjectId plotStyleDictionaryId(const KoDbDatabase* database)
{
    return kodb::headerOf(database).filedObject(KoDbHeader::FiledObject::kPlotStyleNameDictionary);
}

} // namespace

Tarn::ErrorStatus KoDbLayerTableRecord::setPlotStyleName(KoDbObjectId plotStyleId)
{
    if (!database())
        return Tarn::eNoDatabase;
    if (plotStyleNamesByColor(database()))
        return Tarn::ePlotStyleInColorDependentMode;
    if (plotStyleId.isNull()) {
        // No plot style of its own: the dictionary's default.
        Tarn::ErrorStatus status = Tarn::eOk;
        auto dictionary = openAs<KoDbDictionaryWithDefault>(plotStyleDictionaryId(database()), KoDb::kForRead, &status);
        if (!dictionary)
            return status;
        // The default goes through the same checks below as an id given by the caller.
        plotStyleId = dictionary->defaultId();
    }
    // A plot style of another drawing, or of one already gone, would be named here after it is gone.
    if (const Tarn::ErrorStatus own = kodb::checkOwnReference(database(), plotStyleId); own != Tarn::eOk)
        return own;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, plotStyleId, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const bool placeHolder = object->isKindOf(KoDbPlaceHolder::desc());
    (void)object->close();
    if (!placeHolder)
        return Tarn::eWrongObjectType;
    assertWriteEnabled();
    layerState(*this).plotStyleNameId = plotStyleId;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayerTableRecord::setPlotStyleName(const char16_t* name)
{
    if (!database())
        return Tarn::eNoDatabase;
    if (plotStyleNamesByColor(database()))
        return Tarn::ePlotStyleInColorDependentMode;
    // A null name asks for the default plot style, unlike the viewport overload, which refuses it.
    if (!name)
        return setPlotStyleName(KoDbObjectId::kNull);
    Tarn::ErrorStatus status = Tarn::eOk;
    auto dictionary = openAs<KoDbDictionary>(plotStyleDictionaryId(database()), KoDb::kForRead, &status);
    if (!dictionary)
        return status;
    KoDbObjectId plotStyleId;
    // The local spelling of "Normal" is kept under the global one.
    if ((status = dictionary->getAt(kodbIsReservedString(name, KoDb::kNormal) ? u"Normal" : name, plotStyleId)) !=
        Tarn::eOk)
        return status;
    dictionary.reset();
    return setPlotStyleName(plotStyleId);
}

namespace kodb {

// Lets code that handles symbol table records in general drop a layer's cached overrides; records
// of other classes are left alone. The next getter loads from the xrecords again.
void resetLayerCache(KoDbSymbolTableRecord& record)
{
    if (auto* layer = KoDbLayerTableRecord::cast(&record))
        layerState(*layer).dropOverrideCache();
}

} // namespace kodb

// Stores the id without checking its drawing, class or validity, so the caller has to vouch for
// all three. The colour-dependent mode is still refused, but a record without a database passes,
// since the mode is then false.
Tarn::ErrorStatus KoDbImpLayerTableRecord::setPlotStyleIdWithoutVerification(KoDbObjectId id)
{
    if (plotStyleNamesByColor(database()))
        return Tarn::ePlotStyleInColorDependentMode;
    record()->assertWriteEnabled();
    plotStyleNameId = id;
    return Tarn::eOk;
}
