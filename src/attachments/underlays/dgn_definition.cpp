// The options of design-file definitions, kept as markers in the definition's extended data, and the redraw of
// the definition's references when one changes.

#include <kodb/attachments/underlays/dgn_item.h>
#include <kodb/attachments/underlays/underlay_definition.h>
#include <kodb/attachments/underlays/underlay_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "attachments/underlays/underlay_imp.h"

namespace {

// Stores three options of a definition as strings in its extended data and reads them back by
// walking the resbuf chain. The two yes-or-no options are told by whether a marker string is
// present, so a definition without data has the defaults, while the depth is a marker followed by
// a number in braces. A setter edits the chain it got from xData and hands it back to setXData.
// The raster and units setters also pass a change on to the loaded item, and a units change
// redraws the references found among the reactors.
constexpr const char16_t* kApplication = u"TARN";
constexpr const char16_t* kHideRaster = u"HIDE_RASTER";
constexpr const char16_t* kUseSubUnits = u"USE_SUB";
constexpr const char16_t* kDepth = u"DEPTH";

// Null is accepted for the item, so callers can pass rbnext without a test. Code 1000 is a string
// in extended data, and case is ignored in the comparison.
bool isText(const resbuf* item, const char16_t* text)
{
    return item && item->restype == 1000 && item->resval.rstring &&
           KoString(item->resval.rstring).compareNoCase(text) == 0;
}

bool hasMarker(const KoDbObject& object, const char16_t* marker)
{
    // Held until the end, so that a failed allocation while a marker is compared loses nothing.
    const resbufPointer held(object.xData(kApplication));
    resbuf* chain = held.get();
    bool found = false;
    for (const resbuf* item = chain; item && !found; item = item->rbnext)
        found = isText(item, marker);
    return found;
}

// The node comes back unlinked and belongs to the caller. If the text cannot be copied the node is
// released, so null is the one sign of failure.
resbuf* newText(std::int32_t type, const char16_t* text)
{
    resbuf* item = koutNewRb(type);
    if (item && koutNewString(text, item->resval.rstring) != Tarn::eOk) {
        (void)koutRelRb(item);
        return nullptr;
    }
    return item;
}

/// The "TARN" chain, made with its head when the object has none; null when it cannot be made.
resbuf* chainOf(const KoDbObject& object)
{
    if (resbuf* chain = object.xData(kApplication))
        return chain;
    return newText(1001, kApplication);
}

/// Adds or removes a marker; true when the extended data changed.
bool changeMarker(KoDbObject& object, const char16_t* marker, bool add)
{
    object.assertWriteEnabled();
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    const resbufPointer held(add ? chainOf(object) : object.xData(kApplication));
    resbuf* chain = held.get();
    // Removing from an object without data ends here with nothing changed. When adding, null means
    // that the head could not be made.
    if (!chain)
        return false;
    resbuf* before = nullptr;
    resbuf* last = chain;
    for (resbuf* item = chain; item; item = item->rbnext) {
        last = item;
        // The chain is singly linked, so the search keeps the node ahead of the marker. The walk
        // goes on after a hit because last must end up on the tail.
        if (!before && isText(item->rbnext, marker))
            before = item;
    }
    bool changed = false;
    if (before && !add) {
        resbuf* gone = before->rbnext;
        before->rbnext = gone->rbnext;
        // koutRelRb releases a whole chain, so the node is cut loose first; otherwise the rest of
        // the data would go with it.
        gone->rbnext = nullptr;
        (void)koutRelRb(gone);
        changed = true;
    } else if (!before && add) {
        if (resbuf* mark = newText(1000, marker)) {
            last->rbnext = mark;
            changed = true;
        }
    }
    if (changed)
        (void)object.setXData(chain);
    // The result lets the setters leave the item alone when the option already had the wanted
    // value.
    return changed;
}

} // namespace

void KoDbImpDgnDefinition::markReferencesGraphicsModified()
{
    const KoArray<void*>* list = definition()->reactors();
    if (!list || list->length() == 0)
        return;
    bool remembered = false;
    std::int32_t status = 0;
    for (int i = 0; i < list->length(); ++i) {
        const auto entry = reinterpret_cast<std::uintptr_t>((*list)[i]);
        // An entry with its lowest bit set holds an object id; one with the bit clear is skipped.
        // Clearing the bit gives the stub's address, so 0x5001 becomes 0x5000.
        if ((entry & 1) == 0)
            continue;
        const KoDbObjectId id(reinterpret_cast<KoDbStub*>(entry & ~std::uintptr_t{1}));
        KoDbObjectPointer<KoDbDgnReference> reference(id, KoDb::kForWrite, true);
        if (reference.status() != Tarn::eOk)
            continue;
        // While its references redraw, the definition reads as unloaded to whatever reacts to them.
        if (!remembered) {
            // Saved once, at the first reference that opens, since a second save would record
            // kHeldBack as the status to restore.
            status = loadStatus;
            loadStatus = kHeldBack;
            remembered = true;
        }
        reference->recordGraphicsModified(true);
    }
    if (remembered)
        loadStatus = status;
}

void KoDbImpDgnDefinition::collectLayerNames()
{
    // Emptied before the tests, so that a definition that is not loaded or cannot be converted
    // ends with no names rather than old ones.
    layerCount = 0;
    layerNames.clear();
    if (!definition()->isLoaded() || !isDgnItem(item.get()))
        return;
    const auto* dgn = static_cast<const KoDbDgnItem*>(item.get());
    // The first call may run the whole conversion; once that has succeeded, later calls find the
    // drawing ready.
    if (dgn->convert() != Tarn::eOk || !dgn->convertedDatabase())
        return;
    KoDbSymbolTable* layers = nullptr;
    if (dgn->convertedDatabase()->getLayerTable(layers, KoDb::kForRead) != Tarn::eOk || !layers)
        return;
    KoDbSymbolTableIterator* walk = nullptr;
    if (layers->newIterator(walk) == Tarn::eOk && walk) {
        for (walk->start(); !walk->done(); walk->step()) {
            KoDbSymbolTableRecord* record = nullptr;
            if (walk->getRecord(record, KoDb::kForRead) != Tarn::eOk || !record)
                continue;
            KoString name;
            (void)record->getName(name);
            layerNames.push_back(name);
            ++layerCount;
            (void)record->close();
        }
        delete walk;
    }
    (void)layers->close();
}

bool KoDbDgnDefinition::showRasterRef() const
{
    return !hasMarker(*this, kHideRaster);
}

void KoDbDgnDefinition::setShowRasterRef(bool show)
{
    // The flag is turned round for the marker: show false adds HIDE_RASTER, show true removes it.
    if (changeMarker(*this, kHideRaster, !show))
        if (KoDbUnderlayItem* item = KoDbImpUnderlayDefinition::of(this)->item.get())
            item->setShowRasterRef(show);
}

bool KoDbDgnDefinition::useMasterUnits() const
{
    return !hasMarker(*this, kUseSubUnits);
}

void KoDbDgnDefinition::setUseMasterUnits(bool use)
{
    if (!changeMarker(*this, kUseSubUnits, !use))
        return;
    auto* imp = static_cast<KoDbImpDgnDefinition*>(KoDbImpUnderlayDefinition::of(this));
    if (KoDbUnderlayItem* item = imp->item.get()) {
        // A change of units makes the item drop its converted drawing, so the references have to
        // draw again from a new one.
        item->setUseMasterUnits(use);
        imp->markReferencesGraphicsModified();
    }
}

std::int32_t KoDbDgnDefinition::xrefDepth() const
{
    // Held until the end, so that a failed allocation while a marker is compared loses nothing.
    const resbufPointer held(xData(kApplication));
    resbuf* chain = held.get();
    std::int32_t depth = -1;
    for (const resbuf* item = chain; item; item = item->rbnext) {
        if (!isText(item, kDepth))
            continue;
        // The number sits two nodes behind the marker, after the opening brace, as in DEPTH, {, 3,
        // }. If it is missing or of another type the result stays -1, and later markers are not
        // looked at.
        const resbuf* value = item->rbnext ? item->rbnext->rbnext : nullptr;
        if (value && value->restype == 1070)
            depth = static_cast<std::int16_t>(value->resval.rint);
        break;
    }
    return depth;
}

void KoDbDgnDefinition::setXrefDepth(std::int32_t depth)
{
    assertWriteEnabled();
    // -1 is what xrefDepth gives without a marker, so it is stored by removing the marker and its
    // group.
    if (depth == -1) {
        // Held until the end, so that a failed allocation while the data is set loses nothing.
        const resbufPointer held(xData(kApplication));
        resbuf* chain = held.get();
        for (resbuf* item = chain; item && item->rbnext; item = item->rbnext) {
            if (!isText(item->rbnext, kDepth))
                continue;
            // The marker and the brace, value and brace behind it go together.
            const std::int32_t expected[] = {1000, 1002, 1070, 1002};
            // Each pass takes the node now right behind item, so the four types are matched in
            // order. A node of another type stops the removal, which keeps data that does not
            // belong to the group.
            for (const std::int32_t type : expected) {
                resbuf* gone = item->rbnext;
                if (!gone || gone->restype != type)
                    break;
                item->rbnext = gone->rbnext;
                gone->rbnext = nullptr;
                (void)koutRelRb(gone);
            }
            (void)setXData(chain);
            break;
        }
        return;
    }
    const resbufPointer held(chainOf(*this));
    resbuf* chain = held.get();
    if (!chain)
        return;
    resbuf* marker = nullptr;
    resbuf* last = chain;
    for (resbuf* item = chain; item; item = item->rbnext) {
        last = item;
        if (!marker && isText(item, kDepth))
            marker = item;
    }
    auto value = [depth]() {
        resbuf* item = koutNewRb(1070);
        if (item)
            item->resval.rint = static_cast<std::int16_t>(depth);
        return item;
    };
    // Returns the new node as the next place to insert. When the node could not be allocated it
    // returns the old place, so the chain stays linked.
    auto insertAfter = [](resbuf* at, resbuf* item) {
        if (!item)
            return at;
        item->rbnext = at->rbnext;
        at->rbnext = item;
        return item;
    };
    if (!marker) {
        resbuf* at = insertAfter(last, newText(1000, kDepth));
        at = insertAfter(at, newText(1002, u"{"));
        at = insertAfter(at, value());
        (void)insertAfter(at, newText(1002, u"}"));
    } else {
        // An existing group is mended in place. With a full group only the number changes; with
        // the marker last in the chain, the brace, the number and the closing brace are added one
        // after the other.
        resbuf* brace = marker->rbnext;
        if (!brace || brace->restype != 1002)
            brace = insertAfter(marker, newText(1002, u"{"));
        resbuf* number = brace->rbnext;
        if (number && number->restype == 1070)
            number->resval.rint = static_cast<std::int16_t>(depth);
        else
            number = insertAfter(brace, value());
        if (!number->rbnext || number->rbnext->restype != 1002)
            (void)insertAfter(number, newText(1002, u"}"));
    }
    (void)setXData(chain);
}
