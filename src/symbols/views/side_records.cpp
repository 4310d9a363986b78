// The xrecords that views and viewports keep in their extension dictionaries.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/round_trip.h"
#include "objects/dictionaries/extension_xrecords.h"
#include "symbols/dim_styles/chain_builder.h"
#include "symbols/views/side_records.h"

namespace kodb {

namespace {

// The groups of the record of previous backgrounds: a slot's background, or the group that says the slot has
// none, for each of the four slots, then the kind and whether the switch is forced.
enum BackgroundGroup : std::int16_t {
    // The slot number is added to one of these two bases: slot 2 is written as 342 with a
    // background and as 292 without one.
    kGroupFirstSlot = 340,
    kGroupFirstEmptySlot = 290,
    kGroupKind = 70,
    kGroupSwitchForced = 71,
};

constexpr const char16_t* kBackgroundInfoKey = u"CRVX_XREC_BACKGROUND_INFO";
// The group of an id kept in a round-trip section.
constexpr std::int16_t kGroupObjectId = 360;

} // namespace

Tarn::ErrorStatus readSideRecord(const KoDbObject& owner, const char16_t* key, resbuf*& chain)
{
    return readExtensionXrecord(owner, key, chain);
}

Tarn::ErrorStatus writeSideRecord(KoDbObject& owner, const char16_t* key, const resbuf& chain)
{
    return writeExtensionXrecord(owner, key, chain, false);
}

// The tail is the address of the link to fill next: the head pointer for the first group, then the
// rbnext of the group added last. When the allocation fails neither the chain nor the tail
// changes.
resbuf* appendGroup(resbuf**& tail, short code)
{
    resbuf* item = koutNewRb(code);
    if (!item)
        return nullptr;
    *tail = item;
    tail = &item->rbnext;
    return item;
}

// The position in the list is the slot, so kind 7 gives slot 2 and kind 11 gives slot 3. The order
// is part of the stored format, because save and load derive group codes from the slot.
int PreviousBackgrounds::slotOfKind(std::int32_t kind)
{
    constexpr std::int32_t kKinds[4] = {5, 6, 7, 11};
    for (int slot = 0; slot < 4; ++slot) {
        if (kKinds[slot] == kind)
            return slot;
    }
    return -1;
}

// Parses into local values and copies them to the members only at the end, so a record that breaks
// off or is out of order cannot leave the members half changed.
Tarn::ErrorStatus PreviousBackgrounds::load(const KoDbObject& owner)
{
    resbuf* chain = nullptr;
    if (readSideRecord(owner, kBackgroundInfoKey, chain) != Tarn::eOk)
        return Tarn::eOk;
    // Frees the chain on every return below; the walking pointer owns nothing.
    resbufPointer owned(chain);
    std::array<KoDbObjectId, 4> read = slots;
    const resbuf* at = chain;
    for (int slot = 0; slot < 4; ++slot) {
        if (!at)
            return Tarn::eBadZtxSequence;
        // The groups are matched by position: slot 1 accepts 341 or 291 and nothing else.
        if (at->restype == kGroupFirstSlot + slot) {
            KoDbObjectId id;
            if (kodbGetObjectId(id, at->resval.rlname) == Tarn::eOk)
                read[static_cast<std::size_t>(slot)] = id;
        } else if (at->restype != kGroupFirstEmptySlot + slot) {
            return Tarn::eBadZtxSequence;
        }
        at = at->rbnext;
    }
    if (!at || at->restype != kGroupKind)
        return Tarn::eBadZtxSequence;
    const std::int32_t kind = at->resval.rint;
    bool switchForced = forced;
    at = at->rbnext;
    // The switch group is optional. A chain that ends after the kind keeps the present flag, while
    // another code here, or a group after this one, rejects the record.
    if (at) {
        if (at->restype != kGroupSwitchForced || at->rbnext)
            return Tarn::eBadZtxSequence;
        switchForced = at->resval.rint != 0;
    }
    slots = read;
    type = kind;
    forced = switchForced;
    return Tarn::eOk;
}

// Builds the groups in the order that load expects: four slots, the kind, then the switch.
Tarn::ErrorStatus PreviousBackgrounds::save(KoDbObject& owner) const
{
    resbuf* head = nullptr;
    resbuf** tail = &head;
    bool complete = true;
    for (int slot = 0; slot < 4 && complete; ++slot) {
        const KoDbObjectId id = slots[static_cast<std::size_t>(slot)];
        resbuf* item =
            appendGroup(tail, static_cast<short>(id.isNull() ? kGroupFirstEmptySlot + slot : kGroupFirstSlot + slot));
        complete = item != nullptr;
        if (item && !id.isNull())
            (void)kodbGetKdsName(item->resval.rlname, id);
    }
    resbuf* kind = complete ? appendGroup(tail, kGroupKind) : nullptr;
    if (kind)
        kind->resval.rint = static_cast<std::int16_t>(type);
    // Each group is appended only if the one before it was, so a null pointer here stands for a
    // failure anywhere in the chain and one test below covers them all.
    resbuf* switchForced = kind ? appendGroup(tail, kGroupSwitchForced) : nullptr;
    if (switchForced)
        switchForced->resval.rint = forced ? 1 : 0;
    // Takes the chain before the test, so a partly built one is freed too.
    resbufPointer owned(head);
    if (!switchForced)
        return Tarn::eOutOfMemory;
    return writeSideRecord(owner, kBackgroundInfoKey, *head);
}

Tarn::ErrorStatus drawableTypeOf(KoDbObjectId background, std::int32_t& type)
{
    // Set before the open, so a failed open leaves 0 and not the caller's earlier value.
    type = 0;
    KoDbObjectPointer<KoDbObject> object(background, KoDb::kForRead);
    if (object.status() == Tarn::eOk)
        type = object->drawableType();
    return object.status();
}

// Checks the sun and the owner first, then opens the old sun, then adds the new one to the
// drawing, and only after that erases the old one and stores the new id. A failure on the way thus
// leaves the stored id and the old sun in place.
Tarn::ErrorStatus adoptSun(KoDbObject& owner, KoDbObjectId& stored, KoDbObjectId& sunId, KoDbObject* sun, bool eraseOld)
{
    if (!sun)
        return Tarn::eNullObjectPointer;
    if (!sun->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    // The class is tested for null because the next check reads its name.
    if (!sun->isA())
        return Tarn::eNotThatKindOfClass;
    if (compareNames(sun->isA()->name(), u"KoDbSun") != 0)
        return Tarn::eWrongObjectType;
    if (!stored.isNull() && stored == sun->objectId())
        return Tarn::eOk;
    // A sun the record could not own is refused before the old one goes: one of another drawing, or any sun given
    // to an erased record.
    if (sun->database() && owner.database() && sun->database() != owner.database())
        return Tarn::eWrongDatabase;
    if (owner.database() && owner.isErased())
        return Tarn::eWasErased;
    owner.assertWriteEnabled();
    // Opened for write ahead of the changes: an old sun that cannot be opened stops the exchange
    // before the new sun joins the drawing. Without eraseOld the pointer stays empty and the old
    // sun is left alone.
    KoDbObjectPointer<KoDbObject> old;
    if (!stored.isNull() && eraseOld)
        if (const Tarn::ErrorStatus opened = old.open(stored, KoDb::kForWrite); opened != Tarn::eOk)
            return opened;
    // The sun's former owner hears that it is given away.
    if (!sun->ownerId().isNull())
        KoDbObjectPointer<KoDbObject> former(sun->ownerId(), KoDb::kForNotify);
    KoDbObjectId newId = sun->objectId();
    // A null id means that the sun is in no drawing yet. It must get an id before the owner can
    // refer to it.
    if (newId.isNull()) {
        KoDbDatabase* database = owner.database();
        const Tarn::ErrorStatus added = database ? database->addKoDbObject(newId, sun) : Tarn::eNoDatabase;
        if (added != Tarn::eOk)
            return added;
    }
    if (old.object())
        (void)old->erase(true);
    (void)sun->setOwnerId(owner.objectId());
    stored = newId;
    sunId = newId;
    return Tarn::eOk;
}

// Builds the top view's plane and compares the direction with its axes and their opposites. With
// axes x (1,0,0) and y (0,1,0), the direction (0,-1,0) is the front view and (0,0,1) the top view,
// while (0,0,2) matches none. The plane needs a working drawing; without one the answer is
// kNonOrthoView.
KoDb::OrthographicView orthographicViewAlong(bool paperSpace, const KoGeVector3d& direction)
{
    KoDbUcsPlane plane;
    if (plane.setOrthographic(paperSpace, KoDb::kTopView) != Tarn::eOk)
        return KoDb::kNonOrthoView;
    const KoGeVector3d x = plane.xAxis();
    const KoGeVector3d y = plane.yAxis();
    const KoGeVector3d z = x.crossProduct(y);
    // Exact comparison without a tolerance. Negating an axis can turn 0.0 into -0.0, which still
    // compares equal.
    const auto same = [&direction](const KoGeVector3d& v) {
        return direction.x == v.x && direction.y == v.y && direction.z == v.z;
    };
    if (same(z))
        return KoDb::kTopView;
    if (same(-z))
        return KoDb::kBottomView;
    if (same(-x))
        return KoDb::kLeftView;
    if (same(x))
        return KoDb::kRightView;
    if (same(-y))
        return KoDb::kFrontView;
    if (same(y))
        return KoDb::kBackView;
    return KoDb::kNonOrthoView;
}

void removeFromBackgroundDictionary(KoDbDatabase* database, KoDbObjectId background)
{
    if (!database || background.isNull())
        return;
    KoDbObjectPointer<KoDbDictionary> named(database->namedObjectsDictionaryId(), KoDb::kForRead);
    KoDbObjectId backgroundsId;
    // A drawing without the entry has nothing to remove, so the function returns quietly.
    if (named.status() != Tarn::eOk || named->getAt(u"TARN_BACKGROUND", backgroundsId) != Tarn::eOk)
        return;
    (void)named.close();
    KoDbObjectPointer<KoDbDictionary> backgrounds(backgroundsId, KoDb::kForWrite);
    if (backgrounds.status() == Tarn::eOk)
        (void)backgrounds->remove(background);
}

} // namespace kodb

namespace kodb {

void putRoundTripSection(KoDbObject& object, const char16_t* name, ChainBuilder& chain)
{
    // Takes the chain from the builder and frees it on return, whether or not the section was
    // stored.
    resbufPointer items(chain.take());
    if (items.get())
        (void)KoXrecRoundTrip::putSection(*items.get(), &object, name);
}

Tarn::ErrorStatus putRoundTripObjectId(KoDbObject& object, const char16_t* name, KoDbObjectId id)
{
    KoDbObject* target = nullptr;
    if (kodbOpenKoDbObject(target, id, KoDb::kForWrite) == Tarn::eOk) {
        // An open for write alone changes nothing: the object is marked changed, so that it is written again.
        target->assertWriteEnabled();
        (void)target->close();
    }
    // Zero initialisation leaves rbnext null, so this one group on the stack is a complete chain.
    resbuf item{};
    item.restype = kGroupObjectId;
    if (kodbGetKdsName(item.resval.rlname, id) != Tarn::eOk)
        return Tarn::eNotApplicable;
    return KoXrecRoundTrip::putSection(item, &object, name) == KoXrecRoundTrip::eOk ? Tarn::eOk : Tarn::eInvalidInput;
}

// Takes ownership of the chain and frees it on return, so the caller must not use it afterwards.
// The result tells only whether a chain was given.
bool appendChain(ChainBuilder& builder, resbuf* chain)
{
    resbufPointer owned(chain);
    for (const resbuf* item = chain; item; item = item->rbnext) {
        // Copying resval directly would share pointed-to data with the source group, which is
        // freed on return; the value is therefore taken from a copy of the group.
        if (resbuf* made = builder.node(item->restype))
            made->resval = kodbCopyGroup(*item).resval;
    }
    return chain != nullptr;
}

} // namespace kodb
