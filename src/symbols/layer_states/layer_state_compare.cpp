// Holding a layer state against the layers as they are now, and refreshing one layer's entry of a state.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "database/core/database_imp.h"
#include "database/ids/reference_check.h"
#include "symbols/layer_states/layer_state_groups.h"
#include "symbols/layer_states/layer_state_store.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "symbols/views/viewport_facts.h"

#include <set>
#include <string>

using namespace kodb::layerstates;

namespace {

using enum kodb::layerstates::StateGroup;

// One layer's entry of a state held against the layer as it is now, seen in the viewport when one is given.
struct LayerComparison
{
    // Lets go of the layer of the entry before.
    void closeLayer()
    {
        // Both must be cleared before the next entry: a layer left open would be held against that
        // entry's groups, and a leftover key would be applied to its true colour.
        layer.reset();
        key.clear();
    }

    // With a viewport given, the colour is the one the layer shows there. The overridden argument
    // only receives an answer; nothing in this struct reads it.
    KoCmColor layerColor() { return seen ? layer->color(viewportId, overridden) : layer->color(); }

    // Whether one group of the entry matches the open layer.
    bool matches(const resbuf* item)
    {
        // Starts as true, so a group that no case handles, or that a case chooses to pass over,
        // never makes the state differ.
        bool equal = true;
        switch (item->restype) {
        case kEntryFlags: {
            const std::int32_t flags = item->resval.rlong;
            // Each bit must agree in both directions. For example, flags of 0x0A match only a
            // layer that is on, frozen, unlocked and plottable, with VPDFLT() false.
            equal = ((flags & 0x01) != 0) == layer->isOff() && ((flags & 0x02) != 0) == layer->isFrozen() &&
                    ((flags & 0x04) != 0) == layer->isLocked() && ((flags & 0x08) != 0) == layer->isPlottable() &&
                    ((flags & 0x10) != 0) == layer->VPDFLT();
            // Bit 0x20 counts only when viewportData is set. That flag is set only together with
            // an open viewport, so the pointer can be dereferenced here.
            if (equal && viewportData)
                equal = ((flags & 0x20) != 0) == kodb::isLayerFrozenInOpenViewport(*viewport, layer->objectId());
            break;
        }
        case kEntryColorIndex:
            // The index is stored through a signed 16-bit value, so it is cast back to unsigned
            // before comparing; otherwise an index above 32767 would never match.
            equal = layerColor().colorIndex() == static_cast<std::uint16_t>(item->resval.rint);
            break;
        case kEntryTrueColor: {
            const KoCmColor current = layerColor();
            (void)stateColor.setColor(static_cast<std::uint32_t>(item->resval.rlong));
            // A layer colour with a name or a book cannot be judged by its value alone, so the
            // verdict is left to the key group, which compares value and names together.
            namesPending = current.colorName() || current.bookName();
            // A key is present here only if the key group came earlier in the same entry. Its
            // names are then applied to the new value, and the values are compared at once.
            if (!key.empty()) {
                (void)stateColor.setNamesFromDictionaryKey(key.c_str());
                namesPending = false;
            }
            if (!namesPending)
                equal = stateColor.color() == current.color();
            break;
        }
        case kEntryColorKey: {
            const KoCmColor current = layerColor();
            // The key is remembered for a true colour group that may still follow. The value
            // compared below is the one stateColor already holds, normally set by the true colour
            // group before this one.
            key = textOf(*item);
            (void)stateColor.setNamesFromDictionaryKey(key.c_str());
            namesPending = false;
            const auto sameName = [](const char16_t* a, const char16_t* b) {
                // A null name and an empty one count as the same, and std::u16string could not be
                // built from a null pointer.
                return std::u16string(a ? a : u"") == std::u16string(b ? b : u"");
            };
            equal = stateColor.color() == current.color() && sameName(stateColor.colorName(), current.colorName()) &&
                    sameName(stateColor.bookName(), current.bookName());
            break;
        }
        case kEntryPlotStyleName: {
            KoDbObjectId style;
            const Tarn::ErrorStatus found = plotStyleByName(database, item->resval.rstring, style);
            // In colour-dependent mode a style name cannot be looked up, so the group is passed
            // over and equal stays true.
            if (found == Tarn::ePlotStyleInColorDependentMode)
                break;
            const KoDbObjectId layerStyle =
                seen ? layer->plotStyleNameId(viewportId, overridden) : layer->plotStyleNameId();
            // Two equal ids are not enough: the style must have been found and its id must be
            // valid.
            equal = found == Tarn::eOk && style == layerStyle && style.isValid();
            break;
        }
        case kEntryPlotStyleId: {
            const KoDbObjectId style = idOf(*item);
            const KoDbObjectId layerStyle =
                seen ? layer->plotStyleNameId(viewportId, overridden) : layer->plotStyleNameId();
            equal = !style.isNull() && style.isValid() && style == layerStyle;
            break;
        }
        case kEntryLinetypeName:
        case kEntryLinetypeId: {
            // Both forms of the group end in one id. A name the table lacks, or an id that is
            // invalid or erased, becomes null, and null counts as a difference below.
            KoDbObjectId linetype;
            if (item->restype == kEntryLinetypeName) {
                auto linetypes = openAs<KoDbLinetypeTable>(linetypeTableOf(database), KoDb::kForRead);
                if (!linetypes || linetypes->getAt(item->resval.rstring, linetype) != Tarn::eOk)
                    linetype.setNull();
            } else {
                linetype = idOf(*item);
                if (!linetype.isValid() || linetype.isErased())
                    linetype.setNull();
            }
            const KoDbObjectId layerLinetype =
                seen ? layer->linetypeObjectId(viewportId, overridden) : layer->linetypeObjectId();
            equal = !linetype.isNull() && linetype == layerLinetype;
            break;
        }
        case kEntryLineWeight: {
            const KoDb::LineWeight weight = seen ? layer->lineWeight(viewportId, overridden) : layer->lineWeight();
            equal = static_cast<std::int16_t>(weight) == item->resval.rint;
            break;
        }
        default: break;
        }
        return equal;
    }

    // compareLayerStateToDb fills the first five fields by position, so their order must stay in
    // step with its initializer.
    KoDbDatabase* database;
    KoDbObjectId viewportId;
    bool seen;
    bool viewportData;
    // Borrowed: the caller keeps the viewport open for as long as this struct is in use. Null when
    // no viewport was given.
    const KoDbObject* viewport;
    // Null between entries and for an entry without a usable layer; the caller then skips the
    // groups instead of calling matches(), which uses the layer unchecked.
    Opened<KoDbLayerTableRecord> layer;
    KoCmColor stateColor;
    std::u16string key;
    bool namesPending = false;
    bool overridden = false;
};

} // namespace

// Walks the state's chain once, opening a layer at each name or id group and holding the groups
// after it against that layer, then checks the current layer and the layers the state does not
// name. Stops at the first difference. The early returns of false, for a missing state or an
// object that does not open, do not tell the reactors.
bool KoDbLayerStateManager::compareLayerStateToDb(const char16_t* name, KoDbObjectId viewportId)
{
    KoDbDatabase* database = getDatabase();
    if (!database || kodb::checkOwnReference(database, viewportId) != Tarn::eOk)
        return false;
    const KoDbObjectId stateId = findState(*this, name);
    Chain data;
    if (stateId.isNull() || readState(stateId, data) != Tarn::eOk)
        return false;
    auto table = openAs<KoDbLayerTable>(layerTableOf(database), KoDb::kForRead);
    if (!table)
        return false;
    std::vector<KoDbObjectId> layers;
    if (!everyLayerId(*table, layers))
        return false;
    // Layers are struck off as entries name them; what remains after the walk is what the state
    // does not mention.
    std::set<KoDbObjectId> unmentioned(layers.begin(), layers.end());
    if (unmentioned.empty())
        return true;
    Opened<KoDbObject> viewport;
    if (!viewportId.isNull()) {
        viewport = openAsKind(viewportId, kodb::viewportEntityClass(), KoDb::kForRead);
        if (!viewport)
            return false;
    }
    // Needs both the open viewport and viewport data in the state. Without the latter, bit 0x20 is
    // ignored and unmentioned layers are judged by their own off and frozen flags.
    const bool viewportData = viewport && layerStateHasViewportData(name);
    LayerComparison entry{database, viewportId, !viewportId.isNull(), viewportData, viewport.get()};
    bool equal = true;
    std::u16string currentName;
    bool haveCurrent = false;

    for (const resbuf* item = data.head; item && equal; item = item->rbnext) {
        switch (item->restype) {
        case kEntryLayerName: {
            entry.closeLayer();
            KoDbObjectId id;
            if (table->getAt(item->resval.rstring, id) != Tarn::eOk ||
                !(entry.layer = openAs<KoDbLayerTableRecord>(id, KoDb::kForRead))) {
                // The break leaves only the switch. The layer is closed at this point, so the
                // check after the switch moves on and the loop condition then ends the walk with
                // equal still false.
                equal = false;
                break;
            }
            unmentioned.erase(id);
            continue;
        }
        case kEntryLayerId: {
            entry.closeLayer();
            const KoDbObjectId stored = idOf(*item);
            // An entry with a null id is skipped as a whole: the layer stays closed, so the groups
            // that follow are passed over until the next entry.
            if (stored.isNull())
                continue;
            Tarn::ErrorStatus opened = Tarn::eOk;
            entry.layer = openAs<KoDbLayerTableRecord>(mapLayerId(database, stored), KoDb::kForRead, &opened);
            // An erased or unmapped layer may have a successor of the same name in the table, so
            // the stored record's name is tried before the entry counts as different. Other errors
            // get no second try.
            if (opened == Tarn::eWasErased || opened == Tarn::eNullObjectId) {
                std::u16string layerName;
                KoDbObjectId byName;
                if (recordName(stored, layerName) && table->getAt(layerName.c_str(), byName) == Tarn::eOk)
                    entry.layer = openAs<KoDbLayerTableRecord>(byName, KoDb::kForRead);
            }
            if (!entry.layer) {
                equal = false;
                break;
            }
            // The opened layer's own id is struck off, not the stored one, since mapping or the
            // lookup by name may have led to another record.
            unmentioned.erase(entry.layer->objectId());
            continue;
        }
        case kStateCurrentLayer:
            currentName = textOf(*item);
            haveCurrent = true;
            continue;
        default: break;
        }
        // Passes over groups before the first entry and those of skipped entries. It also keeps
        // the assignment below from overwriting a false set in the switch.
        if (!entry.layer)
            continue;
        equal = entry.matches(item);
    }
    entry.layer.reset();
    if (equal && haveCurrent) {
        KoDbObjectId current;
        // A current layer that the table no longer has is not a difference; only a name that
        // resolves to some other layer is.
        if (table->getAt(currentName.c_str(), current) == Tarn::eOk && current != database->clayer())
            equal = false;
    }
    // Layers the state does not name must not show.
    for (const KoDbObjectId id : unmentioned) {
        if (!equal)
            break;
        // With viewport data, an unmentioned layer must be frozen in that viewport, and being off
        // or frozen in general does not count. Otherwise either off or frozen is enough.
        if (viewportData) {
            if (!kodb::isLayerFrozenInOpenViewport(*viewport, id))
                equal = false;
            continue;
        }
        auto other = openAs<KoDbLayerTableRecord>(id, KoDb::kForRead);
        if (other && !other->isFrozen() && !other->isOff())
            equal = false;
    }
    if (!equal)
        mImp->notify([&](KoDbLayerStateManagerReactor& reactor) { reactor.layerStateCompareFailed(name, stateId); });
    return equal;
}

namespace {

// A text of a chain's item replaced by a copy of its own; left as it was when no memory is left.
void replaceText(resbuf& item, const std::u16string& text)
{
    // Allocated with malloc because the item's text is released with std::free, as the old one is
    // below. The extra element takes the terminating null.
    auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (!copy)
        return;
    std::char_traits<char16_t>::copy(copy, text.c_str(), text.size() + 1);
    // The old text goes only after the copy exists, so a failed allocation leaves the item whole.
    std::free(item.resval.rstring);
    item.resval.rstring = copy;
}

// The groups of one layer's entry of a state, refreshed from the layer as it is now. A true colour keeps its value
// (92) and a named one its key (300) only while the layer has them; what is missing is added after the entry.
class LayerEntryRefresh
{
public:
    // Takes the layer's colour once, so all groups are refreshed from the same value.
    // frozenAllowed is false for a layer that is, or is about to become, the current one.
    LayerEntryRefresh(KoDbDatabase* database, KoDbLayerTableRecord* layer, bool frozenAllowed)
        : mDatabase(database), mLayer(layer), mColor(layer->color()), mTrueColor(mColor.isByColor()),
          mNamedColor(mTrueColor && (mColor.colorName() || mColor.bookName())), mFrozenAllowed(frozenAllowed)
    {}

    // Refreshes one group of the entry; false when the group no longer belongs to it.
    bool refresh(resbuf& item)
    {
        // Groups are rewritten in place. False is returned only for colour groups the layer no
        // longer needs, and the caller must then unlink and release the item.
        switch (item.restype) {
        case kEntryFlags: item.resval.rlong = flags(item.resval.rlong); break;
        case kEntryColorIndex: item.resval.rint = static_cast<std::int16_t>(mColor.colorIndex()); break;
        case kEntryTrueColor:
            if (!mTrueColor)
                return false;
            item.resval.rlong = static_cast<std::int32_t>(mColor.color());
            // Remembered so that addMissingColor() does not append a second value.
            mWroteColor = true;
            break;
        case kEntryColorKey:
            if (!mNamedColor)
                return false;
            replaceText(item, colorKey());
            mWroteColorKey = true;
            break;
        case kEntryPlotStyleName:
            // The name is rewritten only while plotStyleMode() is false; otherwise the stored one
            // stays as it was.
            if (!mDatabase->plotStyleMode()) {
                std::unique_ptr<char16_t[]> style(mLayer->plotStyleName());
                replaceText(item, style ? style.get() : u"");
            }
            break;
        case kEntryLinetypeName: {
            std::u16string linetype;
            // A linetype whose id is invalid or whose name cannot be read leaves the stored name
            // untouched, rather than replacing it with an empty one.
            if (mLayer->linetypeObjectId().isValid() && recordName(mLayer->linetypeObjectId(), linetype))
                replaceText(item, linetype);
            break;
        }
        case kEntryLinetypeId:
            if (mLayer->linetypeObjectId().isValid())
                (void)kodbGetKdsName(item.resval.rlname, mLayer->linetypeObjectId());
            break;
        case kEntryLineWeight: item.resval.rint = static_cast<std::int16_t>(mLayer->lineWeight()); break;
        case kEntryPlotStyleId:
            if (mLayer->plotStyleNameId().isValid())
                (void)kodbGetKdsName(item.resval.rlname, mLayer->plotStyleNameId());
            break;
        default: break;
        }
        return true;
    }

    // The true colour's value, and a named colour's key, that the entry lacked, linked in after its last group.
    void addMissingColor(resbuf& lastOfEntry) const
    {
        // Must run after refresh() has seen the whole entry, since it relies on the marks set
        // there. A layer without a true colour needs nothing added.
        if (!mTrueColor || mWroteColor)
            return;
        ChainBuilder more;
        more.int32(92, static_cast<std::int32_t>(mColor.color()));
        if (mNamedColor && !mWroteColorKey)
            more.text(300, colorKey().c_str());
        // If building the groups failed, the entry keeps the groups it has and nothing half-built
        // is linked in.
        if (!more.ok())
            return;
        resbuf* tail = more.head();
        while (tail->rbnext)
            tail = tail->rbnext;
        // The new tail is joined to the rest of the chain first; linking the head first would lose
        // the entries that follow. With release() the chain takes over the new groups.
        tail->rbnext = lastOfEntry.rbnext;
        lastOfEntry.rbnext = more.release();
    }

private:
    // The state's flags: off, frozen (not for the current layer), locked, plottable, frozen in new viewports; the
    // bit 0x20 is kept as it was.
    std::int32_t flags(std::int32_t old) const
    {
        // For example, an old value of 0x22 on a layer that is on, unlocked, plottable and frozen,
        // with VPDFLT() false, becomes 0x28 when freezing is not allowed: 0x20 is kept, 0x08 is
        // set and 0x02 is dropped.
        std::int32_t flags = old & 0x20;
        if (mLayer->isOff())
            flags |= 0x01;
        if (mLayer->isFrozen() && mFrozenAllowed)
            flags |= 0x02;
        if (mLayer->isLocked())
            flags |= 0x04;
        if (mLayer->isPlottable())
            flags |= 0x08;
        if (mLayer->VPDFLT())
            flags |= 0x10;
        return flags;
    }

    std::u16string colorKey() const
    {
        char16_t key[200] = {};
        mColor.getDictionaryKey(key, 200);
        return key;
    }

    KoDbDatabase* const mDatabase;
    KoDbLayerTableRecord* const mLayer;
    // The next two fields are computed from this one, and members are initialized in the order of
    // declaration, so it must stay ahead of them.
    const KoCmColor mColor;
    const bool mTrueColor;
    const bool mNamedColor;
    const bool mFrozenAllowed;
    bool mWroteColor = false;
    bool mWroteColorKey = false;
};

} // namespace

// Reads the state into a chain of its own, edits the entry of this layer there and writes the
// whole chain back, so a failure before the write leaves the stored state alone. A state without
// an entry for the layer gets none; it is still written back, and the result tells only whether
// that write succeeded.
bool KoDbImpLayerStateManager::updateLayerStateLayer(const char16_t* name, KoDbLayerTableRecord* layer,
                                                     bool makeCurrent)
{
    if (!mDatabase || !layer)
        return false;
    const KoDbObjectId stateId = findState(*kodbLayerStateManager(mDatabase), name);
    Chain data;
    if (stateId.isNull() || readState(stateId, data) != Tarn::eOk)
        return false;
    const std::u16string layerName = layer->recordImp()->name();
    auto sameName = [&](const std::u16string& other) {
        return kodb::compareNames(other.c_str(), layerName.c_str()) == 0;
    };
    // The current layer must not be recorded as frozen, and neither may one that makeCurrent is
    // about to name as current.
    LayerEntryRefresh entry(mDatabase, layer, !(layer->objectId() == mDatabase->clayer() || makeCurrent));
    // An entry begins with the layer's name (8) or id (330) and runs to the next one; the current layer's name
    // (302) may stand anywhere.
    bool found = false;
    resbuf* lastOfEntry = nullptr;
    // Points at the link that leads to the item, be it the head or an earlier item's rbnext, so
    // that an item can be unlinked without tracking its predecessor.
    resbuf** link = &data.head;
    while (*link) {
        resbuf* item = *link;
        if (item->restype == kEntryLayerName || item->restype == kEntryLayerId) {
            // The next entry's first group ends the layer's own entry, so a second entry for the
            // same layer is not refreshed.
            if (found)
                break;
            std::u16string itemName;
            if (item->restype == kEntryLayerName)
                itemName = textOf(*item);
            else
                (void)recordName(mapLayerId(mDatabase, idOf(*item)), itemName);
            found = sameName(itemName);
        } else if (item->restype == kStateCurrentLayer) {
            if (makeCurrent && !sameName(textOf(*item)))
                replaceText(*item, layerName);
        } else if (found && !entry.refresh(*item)) {
            *link = item->rbnext;
            // Cut off before release, since koutRelRb frees everything linked behind the item. The
            // link is not advanced because it already leads to the next item.
            item->rbnext = nullptr;
            (void)koutRelRb(item);
            continue;
        }
        // Only items that stay in the chain get here, so this never points at a released one. The
        // entry's opening group counts too, so an entry with no other groups still has a place to
        // add after.
        if (found)
            lastOfEntry = item;
        link = &item->rbnext;
    }
    if (found && lastOfEntry)
        entry.addMissingColor(*lastOfEntry);
    return writeState(stateId, data.head) == Tarn::eOk;
}

// Compares only what decides whether layers show: the off and frozen bits, the current layer and
// the layers the state leaves out. Unlike compareLayerStateToDb it tells no reactors, and an entry
// naming a layer the table lacks is no difference.
bool KoDbImpLayerStateManager::IsEqual_VisibilitySettings(const char16_t* name)
{
    if (!mDatabase)
        return false;
    const KoDbObjectId stateId = findState(*kodbLayerStateManager(mDatabase), name);
    Chain data;
    if (stateId.isNull() || readState(stateId, data) != Tarn::eOk)
        return false;
    auto table = openAs<KoDbLayerTable>(layerTableOf(mDatabase), KoDb::kForRead);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!table || !host || !host->tarnInternalServices() || !kodbCurrentGlobals(host))
        return false;
    // In paper space the host's current viewport decides which layers are frozen: a viewport of the model by its
    // own frozen layers, the sheet's by the layers' state. A host that names no current viewport leaves the
    // layers' state to decide.
    KoDbObjectId inViewport;
    // With tilemode on, the id stays null and frozenHere() goes by the layers' own state.
    if (!mDatabase->tilemode()) {
        bool named = false;
        inViewport = kodb::hostCurrentViewport(*mDatabase, named);
    }
    auto frozenHere = [&](const KoDbLayerTableRecord& record) {
        if (inViewport.isNull())
            return record.isFrozen();
        auto viewport = openAsKind(inViewport, kodb::viewportEntityClass(), KoDb::kForRead);
        // A viewport that does not open makes every layer count as not frozen.
        return viewport && kodb::isLayerFrozenInOpenViewport(*viewport, record.objectId());
    };
    std::vector<KoDbObjectId> layers;
    if (!everyLayerId(*table, layers))
        return false;
    std::set<KoDbObjectId> unmentioned(layers.begin(), layers.end());
    if (unmentioned.empty())
        return true;
    Opened<KoDbLayerTableRecord> layer;
    std::u16string currentName;
    bool haveCurrent = false;
    for (const resbuf* item = data.head; item; item = item->rbnext) {
        if (item->restype == kEntryLayerName) {
            layer.reset();
            KoDbObjectId id;
            // The layer is already closed here, so the flags of an unknown name are passed over
            // with the rest of its entry.
            if (table->getAt(item->resval.rstring, id) != Tarn::eOk)
                continue;
            layer = openAs<KoDbLayerTableRecord>(id, KoDb::kForRead);
            unmentioned.erase(id);
        } else if (item->restype == kEntryLayerId) {
            layer.reset();
            const KoDbObjectId id = idOf(*item);
            if (id.isNull())
                continue;
            Tarn::ErrorStatus opened = Tarn::eOk;
            layer = openAs<KoDbLayerTableRecord>(id, KoDb::kForRead, &opened);
            // An erased or null layer merely leaves its entry without an open layer, so its flags
            // are skipped.
            if (opened != Tarn::eOk && opened != Tarn::eWasErased && opened != Tarn::eNullObjectId)
                break;
            unmentioned.erase(id);
        } else if (item->restype == kEntryFlags && layer) {
            const std::int32_t flags = item->resval.rlong;
            // The other bits play no part: stored flags of 0x0A and 0x02 give the same answer
            // here, both asking for a layer that is on and frozen.
            if (((flags & 0x01) != 0) != layer->isOff() || ((flags & 0x02) != 0) != frozenHere(*layer))
                return false;
        } else if (item->restype == kStateCurrentLayer) {
            currentName = textOf(*item);
            haveCurrent = true;
        }
    }
    layer.reset();
    if (haveCurrent) {
        KoDbObjectId current;
        if (table->getAt(currentName.c_str(), current) == Tarn::eOk && current != mDatabase->clayer())
            return false;
    }
    // A layer the state leaves out must be frozen here; being off is not enough, unlike in
    // compareLayerStateToDb.
    for (const KoDbObjectId id : unmentioned) {
        auto other = openAs<KoDbLayerTableRecord>(id, KoDb::kForRead);
        // The globals keep no per-layer status table here, so a layer that does not open is passed over.
        if (other && !frozenHere(*other))
            return false;
    }
    return true;
}

// Follows the state's record to its extension dictionary, from there to the scale's own record,
// and takes the id from that record's first group. The id is handed out as stored, without
// checking that it still opens.
Tarn::ErrorStatus KoDbImpLayerStateManager::getLayerStateAnnotationScale(KoDbObjectId& scaleId, const char16_t* name)
{
    // Cleared first, so every failing return leaves the caller a null id.
    scaleId.setNull();
    if (!mDatabase)
        return Tarn::eNotInitializedYet;
    const KoDbObjectId stateId = findState(*kodbLayerStateManager(mDatabase), name);
    if (stateId.isNull())
        return Tarn::eKeyNotFound;
    Tarn::ErrorStatus status = Tarn::eOk;
    auto record = openAs<KoDbXrecord>(stateId, KoDb::kForRead, &status);
    if (!record)
        return status;
    // A state saved without an extension dictionary gives eInvalidInput, which differs from the
    // eKeyNotFound of an unknown state.
    if (record->extensionDictionary().isNull())
        return Tarn::eInvalidInput;
    auto extension = openAs<KoDbDictionary>(record->extensionDictionary(), KoDb::kForRead, &status);
    if (!extension)
        return status;
    KoDbObjectId scaleRecordId;
    if ((status = extension->getAt(u"TarnLayerStateAnnoScale", scaleRecordId)) != Tarn::eOk)
        return status;
    Chain data;
    if ((status = readState(scaleRecordId, data)) != Tarn::eOk)
        return status;
    if (!data.head)
        return Tarn::eKeyNotFound;
    // The scale's record holds its id under the same group code that layer entries use for a layer
    // id; any other first group is refused.
    if (data.head->restype != kEntryLayerId)
        return Tarn::eInvalidResBuf;
    scaleId = idOf(*data.head);
    return Tarn::eOk;
}
