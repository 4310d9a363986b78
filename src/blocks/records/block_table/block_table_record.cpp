/*
 * Implements the block record of a drawing: its name, entity list, begin and end markers, layout
 * link, and the list of references that insert it. The public class at the end mostly forwards to
 * the implementation object, which holds the state and does the work. Names are stored without
 * their number and shown with the table place added; references are listed as ids that are removed
 * by leaving gaps, with an index built on demand for searches. Closing a changed record matters as
 * much as editing it, because the close makes missing markers and can erase the layout. Walks from
 * a block to the blocks that use it go from a reference to its owner and on through that owner's
 * own reference list.
 */
#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/tables/symbol_names.h>

#include "blocks/records/block_table/block_record_append.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/core/database_imp.h"
#include "database/entities/entity_imp.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

KORX_CONS_DEFINE_MEMBERS(KoDbBlockTableRecord, KoDbSymbolTableRecord, .drawingVersion = KoDb::kZsfR12,
                         .ztxName = u"BLOCK_RECORD", .appName = u"Tarnkit")

namespace kodb {

// Gives null both for a null object and for an object of another class, so callers need only one
// test. The kind check is what makes the downcast valid.
KoDbImpBlockTableRecord* blockRecordImpOf(const KoDbObject* object)
{
    if (!object || !object->isKindOf(KoDbBlockTableRecord::desc()))
        return nullptr;
    return static_cast<const KoDbBlockTableRecord*>(object)->blockImp();
}

namespace space {

KoDbSpace* ownedSpaceOf(const KoDbObject* object)
{
    return object ? object->imp()->subspace() : nullptr;
}

} // namespace space
} // namespace kodb

// The list is not stored in the stub: the chunk that holds the stub's slot names it, and the
// small-page flag is needed to find that chunk from the slot's address. A stub without a slot is
// in no list and gives null.
KoDbSpace* KoDbStub::space()
{
    void** slot = kodb::space::slotOf(this);
    return slot ? KoDbSpaceChunk::of(slot, hasFlag(kSmallListPage))->space : nullptr;
}

// Answers 1 when the object's owner is the current paper space or another block with a layout, and
// 0 otherwise. An object that cannot be reached, has no owner or has no database also gives 0, so
// the result does not tell a failure from a plain no.
int KoDbStub::vpVis() const
{
    KoDbStub* end = const_cast<KoDbStub*>(this)->redirected();
    KoDbObject* object = nullptr;
    if (!end || end->getObject(object) != Tarn::eOk || !object)
        return 0;
    const KoDbObjectId owner = object->ownerId();
    const KoDbDatabase* database = end->database();
    if (owner.isNull() || !database)
        return 0;
    // The two spaces are decided by id before any record is opened. Model space has to be ruled
    // out here: if its record has a layout id, the isLayout test further down would answer 1 for
    // it.
    if (owner == database->imp()->modelSpaceId())
        return 0;
    if (owner == database->imp()->paperSpaceId())
        return 1;
    KoDbBlockTableRecord* record = nullptr;
    if (kodbOpenKoDbObject(record, owner, KoDb::kForRead) != Tarn::eOk)
        return 0;
    const int visible = record && record->isLayout() ? 1 : 0;
    if (record->close() != Tarn::eOk)
        KODB_FATAL(u"Failed KoDbObject::close()");
    return visible;
}

namespace {

// Compares only the first prefix.size() units of the text. Both sides are copied into strings
// because compareNames takes zero-terminated text, which a view does not promise.
bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    const std::u16string head(text.substr(0, prefix.size()));
    return kodb::compareNames(head.c_str(), std::u16string(prefix).c_str()) == 0;
}

// Empty text is not a number, so the bare paper space name is not taken for a numbered one. Only
// the digits 0 to 9 count.
bool isDigits(std::u16string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

enum class NameKind { kModelSpace, kPaperSpace, kNumberedPaperSpace, kMalformedSpace, kOther };

// Sorts a name by the first test that fits, so the order matters: exact space names, then the
// numbered paper space, then what merely looks like a space. "*P5" and "*Mine" end as
// kMalformedSpace because of their second letter, while "*U12" and "DOOR" end as kOther.
NameKind classifyName(std::u16string_view name)
{
    if (kodb::compareNames(std::u16string(name).c_str(), kodbModelSpaceName) == 0)
        return NameKind::kModelSpace;
    // Unlike the model space name, the paper space name must match unit for unit here. Another
    // spelling of it falls through to the tests below.
    const std::u16string_view paper = kodbPaperSpaceName;
    if (name == paper)
        return NameKind::kPaperSpace;
    if (name.size() > paper.size() && name.substr(0, paper.size()) == paper && isDigits(name.substr(paper.size())))
        return NameKind::kNumberedPaperSpace;
    if (name.size() >= 2 && name[0] == u'*' &&
        (name[1] == u'M' || name[1] == u'm' || name[1] == u'P' || name[1] == u'p'))
        return NameKind::kMalformedSpace;
    return NameKind::kOther;
}

// An anonymous name: '*', a letter, an optional '|' part and an optional number. The prefix is what stays.
bool parseAnonymousName(std::u16string_view name, std::u16string& prefix, std::int64_t& number, bool& hasNumber)
{
    if (name.size() < 2 || name[0] != u'*')
        return false;
    const char16_t letter = name[1];
    if (!((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z')))
        return false;
    // Walks back over the digits at the end but stops at position 2, so that the star and the
    // letter always stay in the prefix. "*U12" gives prefix "*U" and number 12; "*U|a7" gives
    // "*U|a" and 7; "*U" has no number.
    std::size_t end = name.size();
    while (end > 2 && name[end - 1] >= u'0' && name[end - 1] <= u'9')
        --end;
    std::u16string_view head = name.substr(0, end);
    // After the letter only a '|' part may follow. "*Ux3" leaves the head "*Ux", whose third
    // character is not '|', and so is not an anonymous name.
    if (head.size() > 2 && head[2] != u'|')
        return false;
    hasNumber = end < name.size();
    number = 0;
    // Reading stops once the number reaches 2 to the 40th, so one more digit can never overflow 64
    // bits however long the name is. A number cut off there is still larger than any 32-bit table
    // place, so comparing it with a place fails as it should.
    for (std::size_t at = end; at < name.size() && number < (std::int64_t{1} << 40); ++at)
        number = number * 10 + (name[at] - u'0');
    prefix.assign(head);
    return true;
}

} // namespace

// The implementation

KoDbImpBlockTableRecord::KoDbImpBlockTableRecord(KoDbBlockTableRecord* owner)
    : KoDbImpSymbolTableRecord(owner), mEntities(owner)
{}

// A borrowed list is left alone, because its entities belong to the list that lent them.
KoDbImpBlockTableRecord::~KoDbImpBlockTableRecord()
{
    // Entities held before the record reached a database are the record's own.
    if (!mEntities.isInDatabase() && mEntities.loanStatus() != KoDbSpace::kBorrows)
        mEntities.deleteHeldEntities();
}

// The entity list finds its block through its header stub, so it has to follow the record to the
// stub it gets. The base class attaches first; a list that already names this stub is not set
// again.
void KoDbImpBlockTableRecord::attachToStub(KoDbStub* stub, bool newObject)
{
    KoDbImpSymbolTableRecord::attachToStub(stub, newObject);
    if (mEntities.getHeaderStub() != stub)
        (void)mEntities.setHeaderStub(stub);
}

// Names that begin with a star are stored without a number, and the number shown is the record's
// place in its table: stored "*U" at place 12 reads "*U12". The returned pointer may point into
// mDisplayName, so it holds only until the next call, a new name, or a close that leaves no
// reader.
const char16_t* KoDbImpBlockTableRecord::displayName() const
{
    const char16_t* stored = name();
    if (stored[0] != u'*')
        return stored;
    const std::int32_t place = index();
    // The two spaces (-3 and -2) and a record in no table (-1) have no place to show, so their
    // stored name is returned as it is.
    if (place == -3 || place == -2 || place < 0)
        return stored;
    mDisplayName = stored;
    for (const char c : std::to_string(place))
        mDisplayName += static_cast<char16_t>(c);
    return mDisplayName.c_str();
}

// Only the beginning is compared, so a space name with anything after it counts as a layout name
// too.
bool KoDbImpBlockTableRecord::isLayoutName() const
{
    return startsWithNoCase(name(), kodbModelSpaceName) || startsWithNoCase(name(), kodbPaperSpaceName);
}

// Accepts a name according to the record's place in its table: -3 is model space, -2 is paper
// space, -1 is a record in no table yet, and from 0 on it is an ordinary block. Null and empty
// text mean the same: nothing happens for a record that has no name yet, and a named record
// refuses them.
Tarn::ErrorStatus KoDbImpBlockTableRecord::setName(const char16_t* given)
{
    assertWriteEnabled(1, 1);
    const std::u16string_view text = given ? given : u"";
    if (text.empty())
        return hasName() ? Tarn::eInvalidInput : Tarn::eOk;
    const NameKind kindOfName = classifyName(text);
    // A cached index of -1 means that the place is not known yet, not that there is none, so it is
    // worked out before the rules are applied.
    const std::int32_t place = cachedIndex() == -1 ? index() : cachedIndex();
    std::u16string stored(text);
    // The two space records may only be given their own names again. In particular a numbered
    // paper space name is refused for the record at -2.
    if (place == -3) {
        if (kindOfName != NameKind::kModelSpace)
            return Tarn::eInvalidInput;
    } else if (place == -2) {
        if (kindOfName != NameKind::kPaperSpace)
            return Tarn::eInvalidInput;
    } else {
        switch (kindOfName) {
        case NameKind::kMalformedSpace: return Tarn::eInvalidInput;
        case NameKind::kModelSpace:
        case NameKind::kPaperSpace:
            // An ordinary block in the table cannot become a space. A record in no table may carry
            // a space name, because its place is still to come.
            if (place != -1)
                return Tarn::eInvalidInput;
            break;
        // The number is dropped, as with anonymous names, since displayName builds it from the
        // place. Unlike the anonymous case below, the number given is not compared with the place.
        case NameKind::kNumberedPaperSpace: stored = kodbPaperSpaceName; break;
        case NameKind::kOther: {
            std::u16string prefix;
            std::int64_t number = 0;
            bool hasNumber = false;
            // For a record at place 12, "*U12" and "*U" are both accepted and stored as "*U",
            // while "*U7" is refused. Any other name goes through the symbol name rules, unless
            // those checks are suspended.
            if (parseAnonymousName(text, prefix, number, hasNumber)) {
                // A record that is in no table yet (read from a file) takes the number of its place when added.
                if (hasNumber && place != -1 && number != place)
                    return Tarn::eInvalidInput;
                stored = prefix;
                mIsAnonymous = true;
            } else if (!nameChecksSuspended()) {
                const Tarn::ErrorStatus valid = kodb::validateSymbolName(stored.c_str(), nameRules());
                if (valid != Tarn::eOk)
                    return valid;
            }
            break;
        }
        }
    }
    // The cached display name was built from the old name and has to go before the new one is
    // shown. The refusals above all return before this line, so a refused name leaves the stored
    // one in place.
    mDisplayName.clear();
    assignName(stored.c_str());
    // A dynamic block definition also keeps its new name as its true name.
    kodbiKeepDynamicBlockTrueName(KoDbSymbolTableRecord::cast(publicObject()));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::setOrigin(const KoGePoint3d& origin)
{
    assertWriteEnabled(1, 1);
    mOrigin = origin;
    return Tarn::eOk;
}

// Null removes the path, while an empty string is kept as a path that is set but empty.
Tarn::ErrorStatus KoDbImpBlockTableRecord::setPathName(const char16_t* path)
{
    assertWriteEnabled(1, 1);
    if (path)
        mPathName = std::u16string(path);
    else
        mPathName.reset();
    return Tarn::eOk;
}

// Null and an empty string both clear the path, unlike setPathName, so a temporary path set here
// has text. swapTempXrefPath relies on the presence of the value alone.
void KoDbImpBlockTableRecord::setTempXrefPath(const char16_t* path)
{
    if (path && path[0])
        mTempXrefPath = std::u16string(path);
    else
        mTempXrefPath.reset();
}

// The flag is taken from the member after the move, since the argument may no longer hold the
// bytes by then. An empty vector therefore removes the icon and its flag together.
void KoDbImpBlockTableRecord::setPreviewIconBytes(std::vector<std::uint8_t> bytes)
{
    mPreviewIcon = std::move(bytes);
    mHasPreviewIcon = !mPreviewIcon.empty();
    mIconMark = false;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::setInsertUnits(KoDb::UnitsValue units)
{
    assertWriteEnabled(1, 1);
    // Only the low 16 bits of the value are kept.
    mInsertUnits = static_cast<std::uint32_t>(units) & 0xFFFF;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::setBlockScaling(KoDbBlockTableRecord::BlockScaling scaling)
{
    assertWriteEnabled(1, 1);
    // Only the low 8 bits of the value are kept.
    mBlockScaling = static_cast<std::uint32_t>(scaling) & 0xFF;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::setExplodable(bool explodable)
{
    assertWriteEnabled(1, 1);
    mExplodable = explodable;
    return Tarn::eOk;
}

// Block begin and block end

void KoDbImpBlockTableRecord::setMarkersPending()
{
    // The kNone marker id differs from a null id. Null means that the next close after a change
    // makes the marker; pending keeps closeHook from making the frame. openMarker makes a new
    // marker for either.
    mBlockBegin = KoDbObjectId(KoDbObjectId::Marker::kNone);
    mBlockEnd = KoDbObjectId(KoDbObjectId::Marker::kNone);
}

// Takes a real marker, null, or the pointer value 1, which is a signal for "pending" and not an
// address. That value has to be tested before the pointer is used. For a real marker the owner is
// set first, so the slot never names a marker that refused this block.
void KoDbImpBlockTableRecord::setBlockBegin(KoDbEntity* blockBegin)
{
    if (reinterpret_cast<std::uintptr_t>(blockBegin) == 1) {
        mBlockBegin = KoDbObjectId(KoDbObjectId::Marker::kNone);
    } else if (!blockBegin) {
        mBlockBegin.setNull();
    } else {
        if (blockBegin->setOwnerId(objectId()) != Tarn::eOk)
            KODB_FATAL(u"a block begin refused its block");
        mBlockBegin = blockBegin->objectId();
    }
}

// Follows the same rules as setBlockBegin, including the pointer value 1 for a pending slot.
void KoDbImpBlockTableRecord::setBlockEnd(KoDbEntity* blockEnd)
{
    if (reinterpret_cast<std::uintptr_t>(blockEnd) == 1) {
        mBlockEnd = KoDbObjectId(KoDbObjectId::Marker::kNone);
    } else if (!blockEnd) {
        mBlockEnd.setNull();
    } else {
        if (blockEnd->setOwnerId(objectId()) != Tarn::eOk)
            KODB_FATAL(u"a block end refused its block");
        mBlockEnd = blockEnd->objectId();
    }
}

namespace {

// A marker made for a frame that cannot be finished goes again: a new object that was never closed leaves its stub
// without an object, as a cancelled new object does, and nothing of it is recorded. One that its stub still holds
// is not freed under it.
void takeBackNewMarker(KoDbEntity* made)
{
    if (!made)
        return;
    // A marker that already has an id is cancelled first, so that its stub lets go of it. The id
    // is then read again: only a marker without one is deleted, and one still held by its stub is
    // left to the stub.
    if (!made->objectId().isNull())
        (void)made->cancel();
    if (made->objectId().isNull())
        delete made;
}

} // namespace

// Opens the marker that the slot names, or makes one when the slot is null or pending, so even
// opening for read can add an object to the database. A record that is in no database cannot get a
// new marker and gives eNoDatabase. The begin flag picks the class to make and the class that an
// existing object must have.
Tarn::ErrorStatus KoDbImpBlockTableRecord::openMarker(KoDbObjectId& slot, bool begin, KoDbEntity*& marker,
                                                      KoDb::OpenMode mode)
{
    marker = nullptr;
    // The flag is down again on every way out, a thrown one too.
    struct Opening
    {
        KoDbImpBlockTableRecord& record;
        // adoptXrefDefinition reads this flag and does nothing while it is up, so opening a marker
        // cannot make the record replace its path and wipe its own list halfway through.
        explicit Opening(KoDbImpBlockTableRecord& r) : record(r) { record.setStateFlag(kOpeningMarker, true); }
        ~Opening() { record.setStateFlag(kOpeningMarker, false); }
        Opening(const Opening&) = delete;
        Opening& operator=(const Opening&) = delete;
    } opening(*this);
    Tarn::ErrorStatus status = Tarn::eOk;
    if (slot.isNull() || isPending(slot)) {
        KoDbImpDatabase* database = databaseImp();
        if (!database)
            return Tarn::eNoDatabase;
        // The cast gives both branches of the choice the common type KoDbEntity.
        KoDbEntity* made = begin ? static_cast<KoDbEntity*>(new KoDbBlockBegin) : new KoDbBlockEnd;
        KoDbObjectId id;
        try {
            status = database->addKoDbObject(id, made);
            if (status != Tarn::eOk) {
                // The database did not take the marker, so it still belongs to this call and is
                // deleted here.
                delete made;
                return status;
            }
            // A marker belongs to its block, erased or not: a new marker holds nothing to hand on, and the block is
            // of its drawing, so the owner is filed directly rather than through the setter's checks.
            (void)made->imp()->setOwnerId(objectId());
            made->setDatabaseDefaults(database->publicDatabase());
        } catch (...) {
            // The slot still names what it named before; the half-made marker goes.
            takeBackNewMarker(made);
            throw;
        }
        // The slot is written only after the marker has its owner and its defaults. If a step
        // before this throws, the slot still has its old value and a later call can try again.
        slot = id;
        marker = made;
        // The new marker is closed and opened again in the mode that was asked for, so the caller
        // gets the same open state as for a marker that existed before.
        if (mode != KoDb::kForWrite) {
            // A new object is open for write; the caller asked for less.
            status = made->close();
            if (status == Tarn::eOk) {
                KoDbEntity* reopened = nullptr;
                status = kodbOpenKoDbObject(reopened, id, mode, true);
                marker = reopened;
            }
        }
    } else {
        KoDbEntity* object = nullptr;
        status = kodbOpenKoDbObject(object, slot, mode, true);
        if (status == Tarn::eOk) {
            const bool right =
                begin ? object->isKindOf(KoDbBlockBegin::desc()) : object->isKindOf(KoDbBlockEnd::desc());
            // The callers cast the result without a further check, so an object of another class
            // must not get out. It is closed again, the marker stays null, and the caller sees
            // eNotThatKindOfClass.
            if (!right) {
                (void)object->close();
                status = Tarn::eNotThatKindOfClass;
            } else {
                marker = object;
            }
        }
    }
    return status;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::openBlockBegin(KoDbBlockBegin*& blockBegin, KoDb::OpenMode mode)
{
    KoDbEntity* marker = nullptr;
    const Tarn::ErrorStatus status = openMarker(mBlockBegin, true, marker, mode);
    // The cast needs no check of its own: openMarker either made an object of this class or
    // checked the one it opened. A null marker stays null.
    blockBegin = static_cast<KoDbBlockBegin*>(marker);
    return status;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::openBlockEnd(KoDbBlockEnd*& blockEnd, KoDb::OpenMode mode)
{
    KoDbEntity* marker = nullptr;
    const Tarn::ErrorStatus status = openMarker(mBlockEnd, false, marker, mode);
    blockEnd = static_cast<KoDbBlockEnd*>(marker);
    return status;
}

// Runs when the record closes, in a fixed order: the base class, then the layout that goes with a
// block that goes, then the missing markers, then the cached display name. If the base class
// fails, none of the rest is done.
Tarn::ErrorStatus KoDbImpBlockTableRecord::closeHook()
{
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::closeHook();
    if (base != Tarn::eOk)
        return base;
    // A copy from another drawing whose ids were not translated (a clone taken back) names that drawing's layout,
    // which stays.
    if (isWriteEnabled() && stub() && isUndoingErased() && !mLayout.isNull() && mLayout.database() == database()) {
        // A layout block that goes takes its layout with it.
        const KoDbObjectId layout = mLayout;
        // The layout id is cleared before the layout is opened and erased, so if that work leads
        // back to this record, there is no layout left to erase a second time.
        mLayout = KoDbObjectId::kNull;
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, layout, KoDb::kForWrite) == Tarn::eOk) {
            (void)object->erase();
            (void)object->close();
        }
    }
    // A record that is in a database gets its frame at the first close after a change.
    if (isWriteEnabled() && stub() && !stub()->isErased() && !markersPending()) {
        // Both markers are made before either closes: a marker's close tells the record, whose close comes
        // back here and must find the frame whole.
        KoDbEntity* markers[2] = {nullptr, nullptr};
        try {
            for (const bool begin : {true, false}) {
                KoDbObjectId& slot = begin ? mBlockBegin : mBlockEnd;
                // Only an empty slot gets a new marker; one that already names a marker is kept.
                // The array then holds just the markers made in this call, which are the ones to
                // close, or to take back on a failure.
                if (!slot.isNull())
                    continue;
                const Tarn::ErrorStatus made = openMarker(slot, begin, markers[begin ? 0 : 1], KoDb::kForWrite);
                if (made != Tarn::eOk)
                    KODB_FATAL(made);
            }
        } catch (...) {
            // A frame that cannot be made whole is not made at all: the marker made before the failure goes again,
            // its slot is empty once more, and a later close of the record makes both.
            for (int at = 0; at < 2; ++at) {
                // An empty place means that the slot had its marker before this call or that its
                // turn never came, so the slot must stay as it is.
                if (!markers[at])
                    continue;
                (at == 0 ? mBlockBegin : mBlockEnd).setNull();
                takeBackNewMarker(markers[at]);
            }
            throw;
        }
        // By now both slots are filled. When a marker's close leads back into this hook, the loop
        // above finds nothing to make, which ends the recursion.
        for (KoDbEntity* marker : markers) {
            if (!marker)
                continue;
            const Tarn::ErrorStatus closed = marker->close();
            if (closed != Tarn::eOk)
                KODB_FATAL(closed);
        }
    }
    // A reader may still hold the pointer that displayName gave it, so the text is dropped only
    // when no reader is left.
    if (readerCount() == 0)
        mDisplayName.clear();
    return Tarn::eOk;
}

// The reference list

void KoDbImpBlockTableRecord::ReferenceList::push_back(const ReferenceEntry& entry)
{
    if (entry.kind == kRemovedEntry)
        return; // a gap is no entry
    mSlots.push_back(entry);
    // Only plain references are indexed, and only when an index already exists; adding an entry
    // never builds one. try_emplace leaves an id that is already there alone, so its first slot
    // stays the lowest and only the count grows: an id at slots 4 and 9 has first 4 and count 2.
    if (mIndex && entry.kind == kPlainReference) {
        try {
            const auto [at, added] = mIndex->try_emplace(entry.id.asValue(), Listed{mSlots.size() - 1, 1});
            if (!added)
                ++at->second.count;
        } catch (const std::bad_alloc&) {
            // The entry is listed; the index is dropped rather than left behind the list, and the next search
            // builds it again.
            mIndex.reset();
        }
    }
}

// The gap count, the front position and the index all describe the slots, so they are reset
// together with them.
void KoDbImpBlockTableRecord::ReferenceList::clear()
{
    mSlots.clear();
    mGaps = 0;
    mFront = 0;
    mIndex.reset();
}

// Removes an entry without moving the others: the slot is marked as a gap and counted. mFront is
// kept on the first slot that is not a gap, so searches do not walk over gaps at the start again.
// With slots A, B, C, removing A moves mFront to 1, and removing C with dropGapsAtEnd shortens the
// list to two slots.
void KoDbImpBlockTableRecord::ReferenceList::leaveGap(std::size_t at, bool dropGapsAtEnd)
{
    mSlots[at].kind = kRemovedEntry;
    ++mGaps;
    if (at == mFront)
        while (mFront < mSlots.size() && mSlots[mFront].kind == kRemovedEntry)
            ++mFront;
    // The slots of the entries that stay do not move, so the index holds.
    while (dropGapsAtEnd && !mSlots.empty() && mSlots.back().kind == kRemovedEntry) {
        mSlots.pop_back();
        --mGaps;
    }
    // Dropping gaps at the end can leave the front past the end. When the only entry goes, mFront
    // moves to 1, the slot is dropped, and the front has to come back to 0.
    if (mFront > mSlots.size())
        mFront = mSlots.size();
}

// The index is built apart and put in place only when it is whole, so running out of memory on the
// way leaves no half-filled index. Walking upwards makes the first slot stored for an id its
// lowest one, which is the slot removePlain expects.
void KoDbImpBlockTableRecord::ReferenceList::buildIndex() const
{
    auto index = std::make_unique<std::unordered_map<std::uint64_t, Listed>>();
    index->reserve(mSlots.size() - mGaps);
    for (std::size_t at = mFront; at < mSlots.size(); ++at)
        if (mSlots[at].kind == kPlainReference) {
            const auto [found, added] = index->try_emplace(mSlots[at].id.asValue(), Listed{at, 1});
            if (!added)
                ++found->second.count;
        }
    mIndex = std::move(index);
}

// Finds the lowest slot that holds the id as a plain reference. Short lists are walked; from
// kIndexFrom entries on, gaps not counted, the first search builds the index. Once built, the
// index alone decides, so any change to the slots must either keep it in step or drop it.
std::size_t KoDbImpBlockTableRecord::ReferenceList::firstPlain(KoDbObjectId id) const
{
    if (!mIndex && mSlots.size() - mGaps >= kIndexFrom)
        try {
            buildIndex();
        } catch (const std::bad_alloc&) {
            // Without the memory for an index the search walks the list.
        }
    if (mIndex) {
        const auto found = mIndex->find(id.asValue());
        return found == mIndex->end() ? kNotFound : found->second.first;
    }
    for (std::size_t at = mFront; at < mSlots.size(); ++at)
        if (mSlots[at].kind == kPlainReference && mSlots[at].id == id)
            return at;
    return kNotFound;
}

// Removes one entry, the first plain one with this id, and leaves further entries with the same id
// in the list. It returns false when there is none.
bool KoDbImpBlockTableRecord::ReferenceList::removePlain(KoDbObjectId id)
{
    const std::size_t at = firstPlain(id);
    if (at == kNotFound)
        return false;
    if (mIndex) {
        const auto found = mIndex->find(id.asValue());
        if (--found->second.count == 0)
            mIndex->erase(found);
        else {
            // The id is listed again further on: the index moves to its next plain entry.
            std::size_t next = at + 1;
            // This scan needs no end test: the count is still above zero after the decrement, so
            // another plain entry with this id must follow. For an id at slots 4 and 9, the first
            // removal leaves count 1 and moves the first slot to 9.
            while (mSlots[next].kind != kPlainReference || mSlots[next].id != id)
                ++next;
            found->second.first = next;
        }
    }
    // The index was brought up to date before this, so it no longer names the slot that becomes a
    // gap or is dropped from the end.
    leaveGap(at, true);
    // Once the gaps outnumber the entries they are closed; that moves the slots, and the index goes with them.
    if (mGaps > kIndexFrom && mGaps > mSlots.size() - mGaps)
        closeGaps();
    return true;
}

void KoDbImpBlockTableRecord::ReferenceList::removeSlot(std::size_t at)
{
    if (mSlots[at].kind == kRemovedEntry)
        return;
    // The caller gives a slot and not an id, so the index is dropped instead of being corrected,
    // and a later search builds it again if the list is long enough.
    mIndex.reset();
    // A walk by slot goes on from here to the slots before: they all stay, the gaps among them too.
    leaveGap(at, false);
}

void KoDbImpBlockTableRecord::ReferenceList::closeGaps()
{
    // The entries that stay keep their order but get new slot numbers, so a slot number held
    // across this call is no longer valid.
    std::erase_if(mSlots, [](const ReferenceEntry& entry) { return entry.kind == kRemovedEntry; });
    mGaps = 0;
    mFront = 0;
    mIndex.reset();
}

// Lists a reference to this block. Duplicates are refused only when the caller asks for the check,
// so the same id can be listed more than once; that is why the index keeps a count for each id.
Tarn::ErrorStatus KoDbImpBlockTableRecord::addBlkRefId(KoDbObjectId id, bool checkDuplicate, bool recordUndoItem)
{
    if (id.isNull())
        return Tarn::eNullObjectId;
    // While ids are in flux the call reports success but lists nothing, so eOk does not prove that
    // the id is now in the list.
    if (hasFlag(kIdsInFlux))
        return Tarn::eOk;
    if (checkDuplicate && mReferences.holdsPlain(id))
        return Tarn::eDuplicateKey;
    assertWriteEnabled(recordUndoItem ? 0 : 1, recordUndoItem ? 0 : 1);
    // The undo item holds the opposite action, a removal, and is written before the list changes.
    if (recordUndoItem)
        recordUndo(kUndoRemoveReference, id);
    mReferences.push_back({id, kPlainReference});
    return Tarn::eOk;
}

// Takes one entry out and records an addition for undo when asked. The search comes before the
// write check, so an unknown id gives eKeyNotFound without touching the record.
Tarn::ErrorStatus KoDbImpBlockTableRecord::removeBlkRefId(KoDbObjectId id, bool recordUndoItem)
{
    if (!mReferences.holdsPlain(id))
        return Tarn::eKeyNotFound;
    assertWriteEnabled(recordUndoItem ? 0 : 1, recordUndoItem ? 0 : 1);
    if (recordUndoItem)
        recordUndo(kUndoAddReference, id);
    (void)mReferences.removePlain(id);
    return Tarn::eOk;
}

// Stops at the first plain reference that is not erased. Ghost entries and erased references do
// not make a block count as used.
bool KoDbImpBlockTableRecord::hasBlkRefs() const
{
    for (auto at = mReferences.rbegin(); at != mReferences.rend(); ++at)
        if (at->kind == kPlainReference && !at->id.isErased())
            return true;
    return false;
}

// Drops the plain references that lie in the given drawing. Ghost entries stay even when their id
// is from that drawing, and no undo item is recorded here.
void KoDbImpBlockTableRecord::removeBlkRefIdsFrom(const KoDbDatabase* database)
{
    assertWriteEnabled(0, 0);
    (void)mReferences.removeIf([database](const ReferenceEntry& entry) {
        return entry.kind == kPlainReference && entry.id.database() == database;
    });
}

// Marks this block and the blocks that contain it, directly or through other blocks, as reaching
// an external drawing. The visited flag is set here but not cleared, so the caller has to clear it
// before a new walk: a record still marked is passed over, and so is what lies above it.
Tarn::ErrorStatus KoDbImpBlockTableRecord::markReferencingBlocks()
{
    // The walk keeps its own list of blocks to visit: each block is marked when it is first met, before its
    // referencing blocks are visited, so a circle of blocks (a damaged drawing) ends the walk.
    if (hasStateFlag(kWalkVisited))
        return Tarn::eOk;
    setStateFlag(kWalkVisited, true);
    setStateFlag(kReachesExternalDrawing, true);
    std::vector<KoDbImpBlockTableRecord*> pending{this};
    while (!pending.empty()) {
        KoDbImpBlockTableRecord* record = pending.back();
        pending.pop_back();
        for (const ReferenceEntry& entry : record->mReferences) {
            if (entry.kind != kPlainReference || entry.id.isErased())
                continue;
            Tarn::ErrorStatus reached = Tarn::eOk;
            KoDbObjectId owner;
            // An object in memory is asked for its owner without being opened, so it does not
            // matter how it is open at the moment. Only one that is not in memory is opened for
            // read, and a failure there ends the walk with that status.
            if (KoDbObject* resident = entry.id.stub()->forwarded()->residentObject()) {
                owner = resident->ownerId();
            } else {
                KoDbObject* opened = nullptr;
                reached = kodbOpenKoDbObject(opened, entry.id, KoDb::kForRead);
                if (reached != Tarn::eOk)
                    return reached;
                owner = opened->ownerId();
                (void)opened->close();
            }
            // The walk stays within this drawing: an owner that is missing, erased or in another
            // drawing is not followed.
            if (owner.isNull() || owner.isErased() || owner.database() != database())
                continue;
            KoDbObject* ownerObject = nullptr;
            if (owner.stub()->getObject(ownerObject) != Tarn::eOk)
                continue;
            KoDbImpBlockTableRecord* ownerRecord = kodb::blockRecordImpOf(ownerObject);
            if (!ownerRecord || ownerRecord->hasStateFlag(kWalkVisited))
                continue;
            // Marked when it is put on the list and not when it is taken off, so a block that is
            // reached through several references is visited once.
            ownerRecord->setStateFlag(kWalkVisited, true);
            ownerRecord->setStateFlag(kReachesExternalDrawing, true);
            pending.push_back(ownerRecord);
        }
    }
    return Tarn::eOk;
}

// The flag is set only above the threshold: with a threshold of 100, a block of 100 live entities
// is not large and one of 101 is. External references and lists in no database keep the flag they
// have. The visited flag is the one markReferencingBlocks uses, so a record marked by one walk is
// passed over by the other until it is cleared.
Tarn::ErrorStatus KoDbImpBlockTableRecord::checkLargeBlock(std::int32_t threshold)
{
    if (hasStateFlag(kWalkVisited))
        return Tarn::eOk;
    if (!mIsFromExternalReference && mEntities.isInDatabase())
        setStateFlag(kLargeBlock, mEntities.liveCount(kodb::space::kSkipErasedMask) > threshold);
    setStateFlag(kWalkVisited, true);
    return Tarn::eOk;
}

// Marks the graphics of the references to this block as modified, including references to the
// blocks that contain it, since those show its contents too.
Tarn::ErrorStatus KoDbImpBlockTableRecord::queueBlkRefsForRegen()
{
    KoArray<KoDbObjectId> ids;
    const Tarn::ErrorStatus collected = getBlockReferenceIds(ids, false, false);
    // An incomplete list leaves this block's own id in the array in place of references, so it
    // must not be walked. The caller gets eBadVisibilityValue for this case.
    if (collected == Tarn::eSomeInputDataLeftUnread)
        return Tarn::eBadVisibilityValue;
    if (collected != Tarn::eOk)
        return collected;
    for (int at = ids.length() - 1; at >= 0; --at) {
        const KoDbObjectId id = ids[at];
        if (id.isErased())
            continue;
        // Only references in a list the graphics know are queued.
        KoDbSpace* holder = id.stub()->space();
        if (!holder || !holder->isGraphical())
            continue;
        KoDbObject* object = nullptr;
        // A reference on a locked layer shows the changed block like the others, so the lock must
        // not keep it from being opened. Any other failure ends the loop, and references later in
        // it are not marked.
        const Tarn::ErrorStatus opened = kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite);
        if (opened != Tarn::eOk)
            return opened;
        object->imp()->setFlag(KoDbImpObject::kGraphicsModified, true);
        (void)object->close();
    }
    return Tarn::eOk;
}

// Takes an entity that already has an id, unlike a new one that still has to be added to the
// database. A record without a stub may do this too; one with a stub must have a valid id.
Tarn::ErrorStatus KoDbImpBlockTableRecord::appendExistingEntity(KoDbEntity* entity)
{
    if (stub() && !objectId().isValid())
        return Tarn::eInvalidObjectId;
    if (!entity)
        return Tarn::eNullEntityPointer;
    if (!entity->objectId().isValid())
        return Tarn::eInvalidInput;
    assertWriteEnabled(1, 1);
    // The flag is only ever raised here, and not for model or paper space, where attribute
    // definitions do not make the record a block with attributes.
    if (!isSpace() && kodb::space::isAttributeDefinitionEntity(entity))
        mHasAttributeDefinitions = true;
    return mEntities.appendKoDbEntity(entity);
}

// Takes over the other record's path and keeps the present one as the temporary path. Nothing
// happens if a temporary path is already kept, since a second call would overwrite the path first
// put aside, or if both paths are equal.
void KoDbImpBlockTableRecord::setTempXrefPath(const KoDbImpBlockTableRecord& other)
{
    assertWriteEnabled(1, 1);
    if (mTempXrefPath || std::u16string_view(other.pathName()) == std::u16string_view(pathName()))
        return;
    mTempXrefPath = std::u16string(pathName());
    mPathName = std::u16string(other.pathName());
}

// Exchanges the two paths, so a second call puts them back: path A with temporary path B becomes B
// with A, then A with B again. Without a temporary path it returns false and changes nothing.
bool KoDbImpBlockTableRecord::swapTempXrefPath()
{
    assertWriteEnabled(1, 1);
    if (!mTempXrefPath)
        return false;
    std::u16string present = pathName();
    mPathName = *mTempXrefPath;
    mTempXrefPath = std::move(present);
    return true;
}

// Makes this record stand for the same external drawing as the other: it takes the path and the
// origin and empties its own entity list. While one of its markers is being opened, the call does
// nothing.
void KoDbImpBlockTableRecord::adoptXrefDefinition(const KoDbImpBlockTableRecord& other)
{
    assertWriteEnabled(1, 1);
    if (hasStateFlag(kOpeningMarker))
        return;
    mPathName = std::u16string(other.pathName());
    mOrigin = other.origin();
    mEntities.wipe();
}

// Erases or restores, as the argument says, the references that lie inside the external drawing.
// The ghost entries of this list name block records; each of those is opened, and its plain
// references that belong to the external drawing are changed.
Tarn::ErrorStatus KoDbImpBlockTableRecord::eraseBlkRefIds(bool erase)
{
    KoDbDatabase* xref = blockRecord()->xrefDatabase(true);
    if (!xref)
        return Tarn::eNoDatabase;
    for (const ReferenceEntry& ghost : mReferences) {
        if (ghost.kind != kGhostReference)
            continue;
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened =
            kodbOpenKoDbObject(object, ghost.id, KoDb::kForWrite, KoDbBlockTableRecord::desc(), true);
        if (opened != Tarn::eOk)
            return opened;
        for (const ReferenceEntry& entry : kodb::blockRecordImpOf(object)->mReferences) {
            if (entry.kind != kPlainReference || entry.id.database() != xref)
                continue;
            KoDbObject* reference = nullptr;
            // A reference that cannot be opened is passed over, while a ghost's block record that
            // cannot be opened ends the call with its status.
            if (kodbForceOpenObjectOnLockedLayer(reference, entry.id, KoDb::kForWrite, true) != Tarn::eOk)
                continue;
            (void)reference->erase(erase);
            (void)reference->close();
        }
        (void)object->close();
    }
    return Tarn::eOk;
}

// The two arguments select four actions. A space with borrow lends its list to this record; a
// space without borrow hands its contents over; null with borrow starts an empty list without
// erasing entities; null without borrow erases the entities. In all four, a list that is on loan
// is given back and never emptied, because its entities belong to the lender.
Tarn::ErrorStatus KoDbImpBlockTableRecord::setSubspace(KoDbBlockSpace* space, bool borrow)
{
    assertWriteEnabled(1, 1);
    // The whole list goes to the undo record first, except for a reset that leaves its own entities alone; a
    // reset that ends a loan is recorded, so that an undo lends the list again.
    if ((space || !borrow || mEntities.loanStatus() == KoDbSpace::kBorrows) && mEntities.isInDatabase())
        if (KoDbZsfFiler* filer = kodb::space::undoFilerFor(*this)) {
            (void)filer->writeAddress(KoDbBlockTableRecord::desc());
            (void)filer->writeInt16(kodb::space::kUndoWholeList);
            // The switch makes the write below put out the whole list, and it is turned off at
            // once so that later undo items are not affected.
            mEntities.setUndoWholeList(true);
            (void)mEntities.zsfOutFields(filer);
            mEntities.setUndoWholeList(false);
        }
    if (space && borrow) {
        // A lender with a header stub is named by that stub. The pointer is passed only for a
        // lender without one.
        mEntities.setLoanStatus(KoDbSpace::kBorrows, space->getHeaderStub(), space->getHeaderStub() ? nullptr : space);
        return Tarn::eOk;
    }
    if (space) {
        if (mEntities.loanStatus() == KoDbSpace::kBorrows)
            mEntities.setLoanStatus(KoDbSpace::kNotLent, KoDbObjectId::kNull);
        else
            mEntities.wipe();
        // The entities change hands by exchanging the chains, so none is copied. The given space
        // is left with the chain of this list, and the entities taken over must then be given this
        // record as owner.
        KoDbSpace::swapChains(mEntities, *space);
        (void)mEntities.reown(stub());
        return Tarn::eOk;
    }
    if (borrow) {
        // A new empty list; the entities of the old one are not touched.
        if (mEntities.loanStatus() == KoDbSpace::kBorrows)
            mEntities.setLoanStatus(KoDbSpace::kNotLent, KoDbObjectId::kNull);
        else
            mEntities.wipe();
        return Tarn::eOk;
    }
    if (mEntities.loanStatus() == KoDbSpace::kBorrows) {
        mEntities.setLoanStatus(KoDbSpace::kNotLent, KoDbObjectId::kNull);
        return Tarn::eOk;
    }
    // Emptied by erasing, from the last entity to the first.
    std::vector<KoDbObjectId> ids;
    // The ids are gathered before the first erase, so the walk does not run over a list that is
    // changing under it.
    if (mEntities.isInDatabase()) {
        KoDbSpaceIterator walk;
        (void)walk.setSpace(&mEntities, true, true, KoDbStub::kErased | KoDbStub::kUnappended);
        for (KoDbStub* entry = walk.getStub(); entry; entry = walk.nextStub(true, true, KoDbStub::kUnappended))
            ids.push_back(entry);
    }
    for (const KoDbObjectId id : ids) {
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForWrite);
        // An entity that somebody else has open for write is erased through its existing pointer.
        // It is not closed here, because that belongs to whoever opened it.
        if (opened == Tarn::eWasOpenForWrite) {
            (void)id.stub()->getObject(object);
            (void)object->erase();
            continue;
        }
        if (opened != Tarn::eOk)
            KODB_FATAL(opened);
        (void)object->erase();
        (void)object->close();
    }
    mEntities.wipe();
    return Tarn::eOk;
}

// Adds the other record's plain references with an undo item for each. The list is walked
// backwards, so A, B, C are added as C, B, A. An id already listed is skipped, and any other
// failure ends the copy with what was added so far.
Tarn::ErrorStatus KoDbImpBlockTableRecord::copyBlkRefIdsFrom(const KoDbImpBlockTableRecord& other)
{
    assertWriteEnabled(0, 0);
    for (auto at = other.mReferences.rbegin(); at != other.mReferences.rend(); ++at) {
        if (at->kind != kPlainReference)
            continue;
        const Tarn::ErrorStatus added = addBlkRefId(at->id, true, true);
        if (added != Tarn::eOk && added != Tarn::eDuplicateKey)
            return added;
    }
    return Tarn::eOk;
}

namespace {

// The owner of a reference without disturbing it: read from the object when it is in memory or can be opened.
KoDbObjectId ownerOfReference(KoDbObjectId referenceId, Tarn::ErrorStatus& status)
{
    status = Tarn::eOk;
    // An object in memory answers without being opened, so one that is open for write does not
    // make the walk fail.
    if (KoDbObject* resident = referenceId.stub()->forwarded()->residentObject())
        return resident->ownerId();
    KoDbObject* object = nullptr;
    status = kodbOpenKoDbObject(object, referenceId, KoDb::kForRead, true);
    if (status != Tarn::eOk)
        return KoDbObjectId::kNull;
    const KoDbObjectId owner = object->ownerId();
    (void)object->close();
    return owner;
}

bool listed(const KoArray<KoDbObjectId>& ids, KoDbObjectId id)
{
    int at = 0;
    return ids.find(id, at);
}

} // namespace

// Adds the live references to the array, either the direct ones only or also those of the blocks
// that contain this one. Ids already in the array are kept; in the nested case they count as taken
// and are not followed again, so callers normally pass an empty array.
Tarn::ErrorStatus KoDbImpBlockTableRecord::getBlockReferenceIds(KoArray<KoDbObjectId>& ids, bool directOnly,
                                                                bool forceValidity) const
{
    if (!referenceListComplete()) {
        if (!forceValidity) {
            // The array is replaced by this block's own id, which is not a reference. The status
            // has to be checked before the ids are used.
            ids.setLogicalLength(0);
            ids.append(objectId());
            return Tarn::eSomeInputDataLeftUnread;
        }
        // The rest of the file names the references that the list lacks.
        const Tarn::ErrorStatus loaded = database()->closeInput(true);
        if (loaded != Tarn::eOk)
            return loaded;
        if (!referenceListComplete())
            return Tarn::eSomeInputDataLeftUnread;
    }
    if (directOnly) {
        // A list cut short by memory would make a shared block look like one reference's own.
        for (const ReferenceEntry& entry : mReferences)
            if (entry.kind == kPlainReference && !entry.id.isErased() && ids.append(entry.id) < 0)
                return Tarn::eOutOfMemory;
        return Tarn::eOk;
    }
    return collectNested(ids, 0);
}

namespace {

// The host's block through which an external reference lends the model space of its drawing: what places that
// block places the drawing. Null for other records, and for a model space with references of its own.
const KoDbImpBlockTableRecord* lendingHostBlock(const KoDbImpBlockTableRecord& record)
{
    // Only a model space can be lent, so other records are turned away before the database is
    // asked.
    if (!record.isModelSpace())
        return nullptr;
    const KoDbImpDatabase* database = record.databaseImp();
    const KoDbObjectId block = database ? database->xrefBlockId() : KoDbObjectId::kNull;
    KoDbObject* object = nullptr;
    if (block.isNull() || block.stub()->getObject(object) != Tarn::eOk || !object)
        return nullptr;
    const KoDbImpBlockTableRecord* host = kodb::blockRecordImpOf(object);
    // A block never counts as its own host; otherwise the walks would go from a record back to
    // itself.
    return host != &record ? host : nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbImpBlockTableRecord::collectNested(KoArray<KoDbObjectId>& ids, int) const
{
    // The walk keeps its own list of blocks still to visit, so that deep nesting costs no stack. A reference is
    // taken once: one met again is passed over (not the end of the walk), and blocks that refer to each other in
    // a circle end when every reference between them has been taken.
    std::vector<const KoDbImpBlockTableRecord*> pending{this};
    std::vector<KoDbObject*> opened;
    Tarn::ErrorStatus result = Tarn::eOk;
    const KoDbImpDatabase* database = databaseImp();
    const KoDbObjectId modelSpace = database ? database->modelSpaceId() : KoDbObjectId::kNull;
    const KoDbObjectId paperSpace = database ? database->paperSpaceId() : KoDbObjectId::kNull;
    while (!pending.empty() && result == Tarn::eOk) {
        const KoDbImpBlockTableRecord* record = pending.back();
        pending.pop_back();
        // The host steps in only when the record's own list is empty. From there the walk climbs
        // through the drawing that holds the external reference.
        if (const KoDbImpBlockTableRecord* host = record->mReferences.empty() ? lendingHostBlock(*record) : nullptr)
            record = host;
        for (const ReferenceEntry& entry : record->mReferences) {
            if (entry.kind != kPlainReference || entry.id.isErased() || listed(ids, entry.id))
                continue;
            ids.append(entry.id);
            Tarn::ErrorStatus reached = Tarn::eOk;
            const KoDbObjectId owner = ownerOfReference(entry.id, reached);
            if (reached != Tarn::eOk) {
                // The walk does not return here: the error ends both loops, and the blocks opened
                // so far are still closed below.
                result = reached;
                break;
            }
            // A reference in model or paper space is listed, but nothing above it needs a visit,
            // because the spaces are the top of the nesting.
            if (owner.isNull() || owner == modelSpace || owner == paperSpace)
                continue;
            KoDbObject* ownerObject = nullptr;
            const Tarn::ErrorStatus open = kodbOpenKoDbObject(ownerObject, owner, KoDb::kForRead, true);
            if (open == Tarn::eOk) {
                // Owners opened here stay open until the walk is over, since the pending list
                // holds plain pointers to them. Those that others already have open are only
                // reached, not added here, and so are not closed at the end.
                opened.push_back(ownerObject);
            } else if (open == Tarn::eWasOpenForWrite || open == Tarn::eWasOpenForNotify ||
                       open == Tarn::eWasNotifying) {
                (void)owner.stub()->getObject(ownerObject);
            } else if (open == Tarn::eWasErased) {
                // The reference itself stays in the result; only the way up through its erased
                // owner is cut off.
                continue;
            } else {
                result = open;
                break;
            }
            const KoDbImpBlockTableRecord* ownerRecord = kodb::blockRecordImpOf(ownerObject);
            if (!ownerRecord) {
                result = Tarn::eWrongObjectType;
                break;
            }
            pending.push_back(ownerRecord);
        }
    }
    for (KoDbObject* object : opened)
        (void)object->close();
    return result;
}

// Fills two arrays that run in step, one matrix for each id. The matrices are allocated with new,
// so the receiver of the array has to delete them. Unlike getBlockReferenceIds, an incomplete list
// is reported without reading on or changing the array.
Tarn::ErrorStatus KoDbImpBlockTableRecord::getBlockReferenceIdsAndTransforms(KoArray<KoDbObjectId>& ids,
                                                                             KoArray<KoGeMatrix3d*>* transforms,
                                                                             const KoGeMatrix3d& given, bool directOnly,
                                                                             bool modelSpaceOnly, bool& skipped) const
{
    skipped = false;
    if (!referenceListComplete())
        return Tarn::eSomeInputDataLeftUnread;
    if (directOnly) {
        for (const ReferenceEntry& entry : mReferences) {
            if (entry.kind != kPlainReference || entry.id.isErased())
                continue;
            ids.append(entry.id);
            if (transforms) {
                KoDbObject* object = nullptr;
                KoGeMatrix3d transform;
                if (entry.id.stub()->getObject(object) == Tarn::eOk)
                    if (const auto* reference = KoDbBlockReference::cast(object))
                        transform = reference->blockTransform();
                // A matrix is added even when the object cannot be reached or is no block
                // reference. The transform is then a default matrix, and the two arrays keep equal
                // length.
                transforms->append(new KoGeMatrix3d(given * transform.inverse()));
            }
        }
        return Tarn::eOk;
    }
    std::vector<const KoDbImpBlockTableRecord*> path;
    return collectTransforms(ids, transforms, given, modelSpaceOnly, skipped, path);
}

// Climbs from this block to the references placed in a space or layout and lists only those; a
// nested reference adds only its transform on the way. This differs from collectNested, which
// lists the nested ones too. A reference reached again by a second path adds nothing, so its
// matrix is that of the first path.
Tarn::ErrorStatus KoDbImpBlockTableRecord::collectTransforms(KoArray<KoDbObjectId>& ids,
                                                             KoArray<KoGeMatrix3d*>* transforms,
                                                             const KoGeMatrix3d& given, bool modelSpaceOnly,
                                                             bool& skipped,
                                                             std::vector<const KoDbImpBlockTableRecord*>& path) const
{
    // A block already on the path holds itself through its references: that path ends here.
    if (std::find(path.begin(), path.end(), this) != path.end())
        return Tarn::eOk;
    path.push_back(this);
    if (const KoDbImpBlockTableRecord* host = mReferences.empty() ? lendingHostBlock(*this) : nullptr)
        return host->collectTransforms(ids, transforms, given, modelSpaceOnly, skipped, path);
    const KoDbImpDatabase* database = databaseImp();
    const KoDbObjectId modelSpace = database ? database->modelSpaceId() : KoDbObjectId::kNull;
    Tarn::ErrorStatus result = Tarn::eOk;
    for (const ReferenceEntry& entry : mReferences) {
        if (entry.kind != kPlainReference || entry.id.isErased())
            continue;
        // One met before was taken already; the others still count.
        if (listed(ids, entry.id))
            continue;
        KoDbObject* object = nullptr;
        if (entry.id.stub()->getObject(object) != Tarn::eOk || !object)
            continue;
        const auto* reference = KoDbBlockReference::cast(object);
        const KoDbObjectId owner = object->ownerId();
        if (owner.isNull())
            continue;
        // Multiplying by the inverse at each level gives a matrix from the outer space back into
        // this block. If this block is moved by (5,0,0) inside another that is moved by (0,3,0) in
        // model space, the result, starting from the identity, takes the model space point (5,3,0)
        // to (5,0,0) and then to (0,0,0), the block's own origin.
        const KoGeMatrix3d step = given * (reference ? reference->blockTransform() : KoGeMatrix3d()).inverse();
        KoDbSpace* holder = entry.id.stub()->space();
        KoDbObject* ownerObject = nullptr;
        const KoDbImpBlockTableRecord* ownerRecord =
            owner.stub()->getObject(ownerObject) == Tarn::eOk ? kodb::blockRecordImpOf(ownerObject) : nullptr;
        // The climb ends at a reference whose owner is not a block record, whose list the graphics
        // know, or whose owner is a space or has a layout. Any one of these is enough.
        const bool topLevel = !ownerRecord || (holder && holder->isGraphical()) || ownerRecord->isSpace() ||
                              !ownerRecord->layoutId().isNull();
        if (topLevel) {
            // When only model space is wanted, a reference in any other top-level place is left
            // out, and skipped tells the caller that the result does not cover all uses.
            if (modelSpaceOnly && owner != modelSpace) {
                skipped = true;
                continue;
            }
            ids.append(entry.id);
            if (transforms)
                transforms->append(new KoGeMatrix3d(step));
            continue;
        }
        // The matrix built so far is passed on as the starting matrix of the next level, which is
        // how the inverses of the nested references add up.
        result = ownerRecord->collectTransforms(ids, transforms, step, modelSpaceOnly, skipped, path);
        if (result != Tarn::eOk)
            break;
    }
    path.pop_back();
    return result;
}

// Cuts a path of 256 units or more into pieces of at most 255: a path of 600 gives pieces of 255,
// 255 and 90. An empty result means that no split is needed, or that the block is an external
// reference, whose path is not split.
std::vector<std::u16string> KoDbImpBlockTableRecord::splitLongPathName() const
{
    std::vector<std::u16string> pieces;
    const std::u16string path = pathName();
    if (mIsFromExternalReference || path.size() < 256)
        return pieces;
    for (std::size_t at = 0; at < path.size(); at += 255)
        pieces.push_back(path.substr(at, 255));
    return pieces;
}

void KoDbImpBlockTableRecord::purgeDescriptionIconAndUnits()
{
    KoDbObject& record = *blockRecord();
    const bool wasRead = !isWriteEnabled();
    // A record that is open for read only is raised to write for this work and lowered again at
    // the end. If it cannot be raised, nothing is purged.
    if (wasRead && record.upgradeOpen() != Tarn::eOk)
        return;
    if (comments()[0] != 0)
        setComments(nullptr);
    if (!mPreviewIcon.empty())
        setPreviewIconBytes({});
    (void)takeLegacyUnitsGroup();
    if (wasRead)
        (void)record.downgradeOpen();
}

bool KoDbImpBlockTableRecord::referenceListComplete() const
{
    // Files before KO1500 keep no reference lists: while such a file is still read, references may be missing.
    const KoDbImpDatabase* database = databaseImp();
    // Only an object reader still at work can leave references out. Once there is none, the list
    // counts as complete whatever the file's version was.
    if (!database || !database->objectReader())
        return true;
    const KoDbImpDatabase::FileVersions& versions = database->fileVersions();
    if (versions.original >= KoDb::kZsf2000)
        return true;
    if (KoDb::isPreR13Version(versions.original, versions.originalMaintenance))
        return false;
    // For the versions between those two tests, the list is trusted during reading only for
    // external references.
    return mIsFromExternalReference;
}

// The first test that holds decides: 0 is no external reference, 1 resolved, 2 unloaded, 4 file
// not found. What is left is unresolved, and is 5 when a live reference still uses it and 3 when
// none does. The order matters, since a resolved block is 1 whether or not it has references.
std::int32_t KoDbImpBlockTableRecord::xrefStatus() const
{
    if (!mIsFromExternalReference)
        return 0;
    if (isResolved())
        return 1;
    if (isUnloaded())
        return 2;
    if (hasStateFlag(kXrefFileNotFound))
        return 4;
    return hasBlkRefs() ? 5 : 3;
}

// Writes one undo item: the class, the opcode, then the id, except for the three opcodes that
// carry none. Whoever reads the item back has to make the same exception, or it reads past the
// item. Without an undo filer nothing is recorded.
void KoDbImpBlockTableRecord::recordUndo(std::int16_t opcode, KoDbObjectId id)
{
    KoDbZsfFiler* filer = kodb::space::undoFilerFor(*this);
    if (!filer)
        return;
    (void)filer->writeAddress(KoDbBlockTableRecord::desc());
    (void)filer->writeInt16(opcode);
    if (opcode != kUndoCleanup && opcode != kUndoCleanupRedo && opcode != kUndoResetList)
        (void)filer->writeSoftPointerId(id);
}

// The public record

KoDbBlockTableRecord::KoDbBlockTableRecord() : KoDbSymbolTableRecord(new KoDbImpBlockTableRecord(this)) {}

KoDbBlockTableRecord::~KoDbBlockTableRecord() = default;

KoDbImpBlockTableRecord* KoDbBlockTableRecord::blockImp() const
{
    return static_cast<KoDbImpBlockTableRecord*>(recordImp());
}

Tarn::ErrorStatus KoDbBlockTableRecord::appendKoDbEntity(KoDbObjectId& id, KoDbEntity* entity)
{
    // An entity does not take an erased owner: appended to an erased block, it would be in its list without
    // knowing it.
    if (entity && isErased()) {
        id.setNull();
        return Tarn::eWasErased;
    }
    return appendToRecord<false>(*blockImp(), id, entity);
}

Tarn::ErrorStatus KoDbBlockTableRecord::appendKoDbEntity(KoDbEntity* entity)
{
    KoDbObjectId id;
    return appendKoDbEntity(id, entity);
}

Tarn::ErrorStatus KoDbBlockTableRecord::openBlockBegin(KoDbBlockBegin*& blockBegin, KoDb::OpenMode mode)
{
    return blockImp()->openBlockBegin(blockBegin, mode);
}

Tarn::ErrorStatus KoDbBlockTableRecord::openBlockEnd(KoDbBlockEnd*& blockEnd, KoDb::OpenMode mode)
{
    return blockImp()->openBlockEnd(blockEnd, mode);
}

KoGePoint3d KoDbBlockTableRecord::origin() const
{
    return blockImp()->origin();
}

Tarn::ErrorStatus KoDbBlockTableRecord::setOrigin(const KoGePoint3d& origin)
{
    return blockImp()->setOrigin(origin);
}

const char16_t* KoDbBlockTableRecord::comments() const
{
    return blockImp()->comments();
}

Tarn::ErrorStatus KoDbBlockTableRecord::comments(char16_t*& comments) const
{
    // The caller receives a copy of its own and has to free it; later changes to the record do not
    // reach it.
    comments = kodb::copyName(blockImp()->comments()).release();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockTableRecord::setComments(const char16_t* comments)
{
    blockImp()->setComments(comments);
    return Tarn::eOk;
}

const char16_t* KoDbBlockTableRecord::pathName() const
{
    return blockImp()->pathName();
}

const char16_t* KoDbBlockTableRecord::pathNameFromParent() const
{
    return blockImp()->pathNameFromParent();
}

Tarn::ErrorStatus KoDbBlockTableRecord::pathName(char16_t*& path) const
{
    // As with the comments, the copy belongs to the caller.
    path = kodb::copyName(blockImp()->pathName()).release();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockTableRecord::setPathName(const char16_t* path)
{
    return blockImp()->setPathName(path);
}

bool KoDbBlockTableRecord::isAnonymous() const
{
    return blockImp()->isAnonymous();
}

bool KoDbBlockTableRecord::isFromExternalReference() const
{
    return blockImp()->isFromExternalReference();
}

bool KoDbBlockTableRecord::isFromOverlayReference() const
{
    return blockImp()->isFromOverlayReference();
}

bool KoDbBlockTableRecord::isUnloaded() const
{
    return blockImp()->isUnloaded();
}

Tarn::ErrorStatus KoDbBlockTableRecord::setIsUnloaded(bool unloaded)
{
    assertWriteEnabled();
    blockImp()->setUnloadedFlag(unloaded);
    // This flag goes down whichever way the unloaded flag is set, so an earlier state does not
    // outlive the call.
    blockImp()->setStateFlag(KoDbImpBlockTableRecord::kUnloadedState, false);
    return Tarn::eOk;
}

bool KoDbBlockTableRecord::hasAttributeDefinitions() const
{
    return blockImp()->hasAttributeDefinitions();
}

bool KoDbBlockTableRecord::hasPreviewIcon() const
{
    return blockImp()->hasPreviewIcon();
}

Tarn::ErrorStatus KoDbBlockTableRecord::getPreviewIcon(KoArray<std::uint8_t>& icon) const
{
    // The array is emptied first, so it holds just the icon afterwards, or nothing when there is
    // no icon.
    icon.setLogicalLength(0);
    for (const std::uint8_t byte : blockImp()->previewIcon())
        icon.append(byte);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockTableRecord::setPreviewIcon(const KoArray<std::uint8_t>& icon)
{
    assertWriteEnabled();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(icon.length()));
    for (int at = 0; at < icon.length(); ++at)
        bytes.push_back(icon[at]);
    blockImp()->setPreviewIconBytes(std::move(bytes));
    return Tarn::eOk;
}

KoDbObjectId KoDbBlockTableRecord::getLayoutId() const
{
    return blockImp()->layoutId();
}

Tarn::ErrorStatus KoDbBlockTableRecord::setLayoutId(KoDbObjectId layoutId)
{
    assertWriteEnabled();
    blockImp()->setLayoutIdDirect(layoutId);
    return Tarn::eOk;
}

// Decided by the layout id alone. A record with a layout name but no layout id is not a layout
// here, unlike in isLayoutName.
bool KoDbBlockTableRecord::isLayout() const
{
    return !blockImp()->layoutId().isNull();
}

bool KoDbBlockTableRecord::explodable() const
{
    return blockImp()->explodable();
}

Tarn::ErrorStatus KoDbBlockTableRecord::setExplodable(bool explodable)
{
    return blockImp()->setExplodable(explodable);
}

KoDbBlockTableRecord::BlockScaling KoDbBlockTableRecord::blockScaling() const
{
    return blockImp()->blockScaling();
}

Tarn::ErrorStatus KoDbBlockTableRecord::setBlockScaling(BlockScaling scaling)
{
    return blockImp()->setBlockScaling(scaling);
}

KoDb::UnitsValue KoDbBlockTableRecord::blockInsertUnits() const
{
    return blockImp()->insertUnits();
}

Tarn::ErrorStatus KoDbBlockTableRecord::setBlockInsertUnits(KoDb::UnitsValue units)
{
    return blockImp()->setInsertUnits(units);
}

Tarn::ErrorStatus KoDbBlockTableRecord::getBlockReferenceIds(KoArray<KoDbObjectId>& ids, bool directOnly,
                                                             bool forceValidity) const
{
    return blockImp()->getBlockReferenceIds(ids, directOnly, forceValidity);
}

// Adds at most the given number of live direct references; erased ones are passed over and do not
// use up the number. Zero or less adds none. With an incomplete list the limit does not apply: the
// array then holds this block's own id, and the status says so.
Tarn::ErrorStatus KoDbBlockTableRecord::getFirstBlockReferenceIds(KoArray<KoDbObjectId>& ids, int most) const
{
    const KoDbImpBlockTableRecord* imp = blockImp();
    if (!imp->referenceListComplete())
        return imp->getBlockReferenceIds(ids, true, false);
    int taken = 0;
    for (const KoDbImpBlockTableRecord::ReferenceEntry& entry : imp->referenceEntries()) {
        if (taken >= most)
            break;
        if (entry.kind == KoDbImpBlockTableRecord::kPlainReference && !entry.id.isErased()) {
            if (ids.append(entry.id) < 0)
                return Tarn::eOutOfMemory;
            ++taken;
        }
    }
    return Tarn::eOk;
}

// The counterpart of the live list: plain references that are erased but still listed. It does not
// report whether the list is complete.
Tarn::ErrorStatus KoDbBlockTableRecord::getErasedBlockReferenceIds(KoArray<KoDbObjectId>& ids) const
{
    for (const KoDbImpBlockTableRecord::ReferenceEntry& entry : blockImp()->referenceEntries())
        if (entry.kind == KoDbImpBlockTableRecord::kPlainReference && entry.id.isErased() && ids.append(entry.id) < 0)
            return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

// The iterator belongs to the caller, also when gathering the ids fails, since it is already made
// by then. It holds a list taken at this moment, so references added later do not appear in it.
Tarn::ErrorStatus KoDbBlockTableRecord::newBlockReferenceIdIterator(KoDbBlockReferenceIdIterator*& iterator) const
{
    iterator = new (std::nothrow) KoDbBlockReferenceIdIterator;
    if (!iterator)
        return Tarn::eOutOfMemory;
    return getBlockReferenceIds(iterator->mIds, true, false);
}

bool KoDbBlockTableRecord::hasBlockReferences() const
{
    return blockImp()->hasBlkRefs();
}

std::int32_t KoDbBlockTableRecord::xrefStatus() const
{
    return blockImp()->xrefStatus();
}

// The external drawing is not stored in the record but found through the loan: the entity list is
// borrowed, the lender's header stub names the lending block, and that stub names its database. A
// list that is not on loan gives null. Unless includeUnresolved is set, an unresolved block gives
// null even when a loan exists.
KoDbDatabase* KoDbBlockTableRecord::xrefDatabase(bool includeUnresolved) const
{
    const KoDbImpBlockTableRecord& state = *blockImp();
    if (!includeUnresolved && !state.isResolved())
        return nullptr;
    const KoDbSpace& space = state.entities();
    if (space.loanStatus() != KoDbSpace::kBorrows)
        return nullptr;
    const KoDbSpace* lender = space.loanPartner();
    const KoDbStub* lenderOwner = lender ? lender->getHeaderStub() : nullptr;
    return lenderOwner ? lenderOwner->database() : nullptr;
}

KoGsNode* KoDbBlockTableRecord::gsNode() const
{
    return blockImp()->graphicsNode();
}

void KoDbBlockTableRecord::setGsNode(KoGsNode* node)
{
    blockImp()->setGraphicsNode(node);
}

// Picks one of three fixed ids by the stored name: one for model space, one for paper space and
// one for other blocks. A null target is accepted and nothing is written.
Tarn::ErrorStatus KoDbBlockTableRecord::getClassID(kodb::platform::Guid* classId) const
{
    if (!classId)
        return Tarn::eOk;
    KoStringBuf decoded(blockImp()->name());
    const char16_t* text = decoded.kwszPtr();
    if (kodb::compareNames(text, kodbModelSpaceName) == 0)
        *classId = kodb::platform::Guid{0xB5EE2B68, 0x9A23, 0x4BCD, {0xBB, 0x77, 0xFE, 0xA6, 0xDF, 0xB2, 0x4D, 0xD6}};
    else if (kodb::compareNames(text, kodbPaperSpaceName) == 0)
        *classId = kodb::platform::Guid{0xFE317223, 0x8EDE, 0x4684, {0xB4, 0x24, 0xE4, 0x8B, 0x9E, 0xA9, 0x02, 0x20}};
    else
        *classId = kodb::platform::Guid{0x20E47D5B, 0x529A, 0x45BD, {0x8E, 0x77, 0xBF, 0x1A, 0x30, 0x64, 0xA0, 0x08}};
    return Tarn::eOk;
}

std::uint32_t KoDbBlockTableRecord::setAttributes(KoGiDrawableTraits*)
{
    return 2;
}

namespace {

// The references of a block name its id, not the record: when two records exchange ids, the references that
// showed each id are listed by the record that holds it now. Ghost and phantom entries stay with their record, and
// so do the references of another drawing that a copy brings from its source until its translation. What the
// exchange moves, and the room each list needs for it, is taken before anything changes: the exchange itself takes
// no memory, so that a shortage leaves both lists and both records as they were.
struct PlainExchange
{
    std::vector<KoDbImpBlockTableRecord::ReferenceEntry> fromOne;
    std::vector<KoDbImpBlockTableRecord::ReferenceEntry> fromTwo;
};

bool isPlainOf(const KoDbImpBlockTableRecord::ReferenceEntry& entry, const KoDbDatabase* own)
{
    return entry.kind == KoDbImpBlockTableRecord::kPlainReference && entry.id.database() == own;
}

PlainExchange preparePlainExchange(KoDbImpBlockTableRecord& one, KoDbImpBlockTableRecord& two)
{
    // Both records are measured against the same drawing, that of the first one, so an entry from
    // anywhere else stays in its list.
    const KoDbDatabase* own = one.database();
    PlainExchange taken;
    for (const auto& entry : one.referenceEntries())
        if (isPlainOf(entry, own))
            taken.fromOne.push_back(entry);
    for (const auto& entry : two.referenceEntries())
        if (isPlainOf(entry, own))
            taken.fromTwo.push_back(entry);
    one.referenceEntries().reserve(taken.fromTwo.size());
    two.referenceEntries().reserve(taken.fromOne.size());
    return taken;
}

// Works only from what preparePlainExchange took. If one lists r1, r2 and a ghost g, and two lists
// r3, the first ends with g, r3 and the second with r1, r2.
void exchangePlainReferences(KoDbImpBlockTableRecord& one, KoDbImpBlockTableRecord& two, const PlainExchange& taken)
{
    const KoDbDatabase* own = one.database();
    const auto plain = [own](const KoDbImpBlockTableRecord::ReferenceEntry& entry) { return isPlainOf(entry, own); };
    // The removals drop the lists' indexes, so that the entries go in within the room made for them.
    (void)one.referenceEntries().removeIf(plain);
    (void)two.referenceEntries().removeIf(plain);
    for (const auto& entry : taken.fromTwo)
        one.referenceEntries().push_back(entry);
    for (const auto& entry : taken.fromOne)
        two.referenceEntries().push_back(entry);
}

} // namespace

Tarn::ErrorStatus KoDbBlockTableRecord::subSwapIdWith(KoDbObjectId otherId, bool swapXData, bool swapExtDict)
{
    // The exchange holds the other record open for write already; it is reached, not opened again. What the
    // references' exchange needs is had before the owners change.
    KoDbObject* otherObject = nullptr;
    // The status is kept for now and returned only after the base class has made its exchange.
    const Tarn::ErrorStatus reachedOther = otherId.stub()->getObject(otherObject);
    KoDbImpBlockTableRecord* other = reachedOther == Tarn::eOk ? kodb::blockRecordImpOf(otherObject) : nullptr;
    KoDbImpBlockTableRecord& mine = *blockImp();
    // When the other object is not a block record there is nothing to trade, and an empty exchange
    // stands in.
    const PlainExchange taken = other ? preparePlainExchange(mine, *other) : PlainExchange{};
    const Tarn::ErrorStatus base = KoDbSymbolTableRecord::subSwapIdWith(otherId, swapXData, swapExtDict);
    if (base != Tarn::eOk)
        return base;
    if (reachedOther != Tarn::eOk)
        return reachedOther;
    // Each list and each marker follows its record to the other id.
    if (other) {
        const Tarn::ErrorStatus first = mine.entities().reown(otherId.stub());
        if (first == Tarn::eOk)
            (void)other->entities().reown(mine.stub());
        exchangePlainReferences(mine, *other, taken);
    }
    // Gives one marker its new owner. A record without the marker reports eNullObjectId; a marker
    // in another drawing is left alone and counts as success.
    auto reownMarker = [](KoDbObjectId markerId, KoDbObjectId newOwner) -> Tarn::ErrorStatus {
        KoDbObject* marker = nullptr;
        if (markerId.isNull())
            return Tarn::eNullObjectId;
        // A record in the middle of a copy still names the markers of its source, which stay with it.
        if (markerId.database() != newOwner.database())
            return Tarn::eOk;
        const Tarn::ErrorStatus reached = markerId.stub()->getObject(marker);
        if (reached == Tarn::eOk && marker)
            (void)marker->imp()->setOwnerId(newOwner);
        return reached;
    };
    Tarn::ErrorStatus result = Tarn::eOk;
    if (other) {
        (void)reownMarker(mine.blockBeginId(), otherId);
        (void)reownMarker(other->blockBeginId(), objectId());
        (void)reownMarker(mine.blockEndId(), otherId);
        result = reownMarker(other->blockEndId(), objectId());
    }
    return other ? result : Tarn::eOk;
}

// Moving entities between blocks (the checks that come first, and the move itself, are those of the entity list)

Tarn::ErrorStatus KoDbBlockTableRecord::assumeOwnershipOf(const KoArray<KoDbObjectId>& entityIds)
{
    // The move works on a copy of the ids, so changes to the caller's array while entities change
    // owner do not disturb it.
    const KoArray<KoDbObjectId> ids = entityIds;
    return kodb::space::assumeOwnership(*this, ids);
}

// Free functions

void kodbSetBlockTableRecordIsFromExternalReference(KoDbBlockTableRecord* block, bool on)
{
    if (!block)
        return;
    KoDbImpBlockTableRecord& state = *block->blockImp();
    // The setter takes both flags at once, so the overlay flag is passed back as it is to keep it
    // unchanged.
    state.setXrefFlags(on, state.isFromOverlayReference());
}

// Climbs from the object through its owners to the first block record, starting with the object
// itself, so a block record gives its own id. An attribute, for example, is reached through its
// block reference and then the block that holds it. On any failure the id stays null, and the
// status tells a missing owner from one that could not be reached.
Tarn::ErrorStatus kodbGetBlockTableRecordId(KoDbObject* object, KoDbObjectId& id)
{
    id.setNull();
    if (!object)
        return Tarn::eInvalidInput;
    KoDbObject* current = object;
    // An ownership chain is short; the bound keeps a damaged one from hanging the walk.
    for (int depth = 0; depth < 1024; ++depth) {
        if (current->isKindOf(KoDbBlockTableRecord::desc())) {
            id = current->objectId();
            return Tarn::eOk;
        }
        const KoDbObjectId owner = current->ownerId();
        if (owner.isNull())
            return Tarn::eOwnerNotSet;
        KoDbObject* next = nullptr;
        if (owner.stub()->getObject(next) != Tarn::eOk)
            return Tarn::eNotInBlock;
        if (!next)
            return Tarn::eNullObjectPointer;
        current = next;
    }
    return Tarn::eNotInBlock;
}

Tarn::ErrorStatus kodbCleanupDeletedObjectsInBTR(KoDbObjectId blockId)
{
    KoDbBlockTableRecord* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, blockId, KoDb::kForWrite, true);
    if (opened != Tarn::eOk)
        return opened;
    (void)object->blockImp()->cleanupDeletedObjs();
    return object->close();
}

std::int32_t DebugUtility::index(const KoDbSymbolTableRecord* record)
{
    if (!record)
        return -1;
    const KoDbImpSymbolTableRecord& state = *record->recordImp();
    // Here too a cached index of -1 means not known yet, and the place is then looked up the slow
    // way. For a null record, -1 is the answer itself.
    return state.cachedIndex() == -1 ? state.slowGetIndex() : state.cachedIndex();
}

// Reports the list entries whatever their kind or erased state, in two arrays that run in step.
// The kinds are given one lower than stored, so a stored 2 is reported as 1. An incomplete list is
// still filled in, and only the status tells that references may be missing.
Tarn::ErrorStatus DebugUtility::getRawBlkRefIds(const KoDbBlockTableRecord* record, KoArray<KoDbObjectId>& ids,
                                                KoArray<std::int32_t>& kinds)
{
    ids.setLogicalLength(0);
    kinds.setLogicalLength(0);
    if (!record)
        return Tarn::eNullObjectPointer;
    for (const KoDbImpBlockTableRecord::ReferenceEntry& entry : record->blockImp()->referenceEntries()) {
        ids.append(entry.id);
        kinds.append(static_cast<std::int32_t>(entry.kind) - 1);
    }
    return record->blockImp()->referenceListComplete() ? Tarn::eOk : Tarn::eSomeInputDataLeftUnread;
}

// Thread rule: each thread's own: a regeneration pushes and pops the references it walks on the thread that draws.
RegenBlockRefIdStack* regenBlockRefIdStack()
{
    // The stack lives as long as its thread, so the pointer must not be kept beyond it or handed
    // to another thread, which has a stack of its own.
    thread_local RegenBlockRefIdStack stack(0, 8);
    return &stack;
}
