/*
 * Keeps a drawing's list of section planes under unique names, with at most one switched live
 * through the manager, and files that list in both the binary and the text form. Entries are
 * references, not owned sections, and an erased section stays in the list until a removal purges
 * it, so the lookups, counts and walks pass over erased entries. The list can also be marked for
 * rebuild: it is then not written out, and kodbSyncSectionManager fills it again by opening and
 * closing every section in the drawing. The free functions near the end find the manager in the
 * named objects dictionary or make it there, and the public class mostly forwards to
 * KoDbImpSectionManager.
 */
#include <kodb/attachments/sections/section_manager.h>

#include "foundation/basics/message.h"
#include <kodb/attachments/sections/section.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "attachments/sections/messages.h"
#include "attachments/sections/section_imp.h"
#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"

#include <algorithm>
#include <new>
#include <string>

KORX_CONS_DEFINE_MEMBERS(KoDbSectionManager, KoDbObject, .drawingVersion = KoDb::kZsf2010Beta, .maintenanceVersion = 0,
                         .proxyFlags = 1024, .ztxName = u"SECTION_MANAGER", .appName = u"Plexibase Classes")

namespace {

// The manager is found by this key alone in the named objects dictionary, so with another key the
// managers in existing drawings would no longer be found.
constexpr const char16_t* kManagerKey = u"TARN_SECTION_MANAGER";
// Bounds the search for a free name: the highest counter tried is 10000.
constexpr int kMostCandidates = 10000;

// Group codes of the text form. The reader acts on the rebuild and section groups and passes over
// the count, since the number of section groups already gives the length.
enum GroupCode : std::int16_t {
    kRebuildGroup = 70,
    kCountGroup = 90,
    kSectionGroup = 330,
};

KoDbImpSectionManager* impOf(const KoDbSectionManager* manager)
{
    return KoDbImpSectionManager::of(manager);
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// Strips white space from both ends only. A text of nothing but white space comes back empty,
// which addSection treats as no name given.
std::u16string trimmed(std::u16string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isSpace(text[first]))
        ++first;
    while (last > first && isSpace(text[last - 1]))
        --last;
    return std::u16string(text.substr(first, last - first));
}

// The copy includes the terminator and comes from new[], so whoever receives it must free it with
// delete[].
char16_t* newCopy(const std::u16string& text)
{
    auto* copy = new char16_t[text.size() + 1];
    std::char_traits<char16_t>::copy(copy, text.c_str(), text.size() + 1);
    return copy;
}

/// The number between the last "(" and a ")" that ends the text, when it reads as one above 0.
bool trailingCounter(const std::u16string& base, std::u16string& stem, int& counter)
{
    if (base.empty() || base.back() != u')')
        return false;
    // The last bracket counts, so "Wall (A) (3)" gives the stem "Wall (A)" and the counter 3.
    const std::size_t open = base.rfind(u'(');
    // At least one character must stand between the brackets. For "A ()" the bracket is at 2 and
    // the size is 4, so 4 > 3 refuses it; for "A (3)" 4 > 4 is false and the text passes.
    if (open == std::u16string::npos || open + 2 > base.size() - 1)
        return false;
    const std::u16string digits = base.substr(open + 1, base.size() - open - 2);
    std::int64_t value = 0;
    // Only plain digits are accepted, so a sign or a space inside the brackets makes the whole
    // text an ordinary name. The cap applied at each digit also keeps a long run of digits from
    // overflowing.
    for (const char16_t c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        // Past the last candidate every count is alike: the search ends at once.
        value = std::min<std::int64_t>(value * 10 + (c - u'0'), kMostCandidates + 1);
    }
    // "A (0)" is taken as a name in its own right, not as a counted one.
    if (value <= 0)
        return false;
    counter = static_cast<int>(value);
    stem = trimmed(std::u16string_view(base).substr(0, open));
    return true;
}

KoDbDatabase* databaseOf(const KoDbSectionManager& manager)
{
    return manager.database();
}

/// Whether the drawing holds sections, which a file older than the 2007 format cannot list.
bool listIsUntrusted(const KoDbSectionManager& manager, KoDb::KoDbZsfVersion version)
{
    if (version >= KoDb::kZsf2007)
        return false;
    // Without a database to ask, the answer is yes, which costs no more than a rebuild.
    KoDbDatabase* database = databaseOf(manager);
    return !database || database->hasClass(KoDbSection::desc());
}

} // namespace

// ---- the list

bool KoDbImpSectionManager::isErased(const KoDbIdOrObject& entry)
{
    const KoDbObjectId id = entry.effectiveId();
    // An entry held by pointer whose object has no id yet cannot have been erased and counts as
    // present.
    return !id.isNull() && id.isEffectivelyErased();
}

const KoDbIdOrObject* KoDbImpSectionManager::entryOf(const KoDbSection* section) const
{
    if (!section)
        return nullptr;
    // The probe holds a pointer, yet it matches entries held by id too, because denotes compares
    // an id with the id of the other's object. The const_cast serves only the comparison; the
    // section is not changed.
    const KoDbIdOrObject probe(const_cast<KoDbSection*>(section));
    for (const KoDbIdOrObject& entry : sections)
        if (!isErased(entry) && entry.denotes(probe))
            return &entry;
    return nullptr;
}

bool KoDbImpSectionManager::hasSection(const char16_t* name, const KoDbSection* except) const
{
    if (!name)
        return false;
    // With no section to leave out, this is an empty reference, which would match any empty entry;
    // the test of except in the loop prevents that.
    const KoDbIdOrObject skip(const_cast<KoDbSection*>(except));
    for (const KoDbIdOrObject& entry : sections) {
        if (isErased(entry) || (except && entry.denotes(skip)))
            continue;
        KoDbObject* object = nullptr;
        bool opened = false;
        // An entry that cannot be opened is passed over, so its name does not count as taken.
        if (entry.open(object, KoDb::kForRead, opened) != Tarn::eOk)
            continue;
        const KoDbSection* section = KoDbSection::cast(object);
        const bool same = section && kodb::compareNames(section->getName(), name) == 0;
        // Closed before the result is acted on, so that neither way out of the loop leaves the
        // section open. An object that was held by pointer was not opened here and must not be
        // closed here.
        if (opened)
            (void)object->close();
        if (same)
            return true;
    }
    return false;
}

// The result points into the sections vector and is good only until the list next changes. Erased
// and unopenable entries are passed over, so eKeyNotFound can also mean that the named section
// could not be read.
Tarn::ErrorStatus KoDbImpSectionManager::findSectionByName(const char16_t* name, const KoDbIdOrObject*& found) const
{
    found = nullptr;
    if (!name)
        return Tarn::eInvalidInput;
    for (const KoDbIdOrObject& entry : sections) {
        if (isErased(entry))
            continue;
        KoDbObject* object = nullptr;
        bool opened = false;
        if (entry.open(object, KoDb::kForRead, opened) != Tarn::eOk)
            continue;
        const KoDbSection* section = KoDbSection::cast(object);
        const bool same = section && kodb::compareNames(section->getName(), name) == 0;
        if (opened)
            (void)object->close();
        if (same) {
            found = &entry;
            return Tarn::eOk;
        }
    }
    return Tarn::eKeyNotFound;
}

// Gives the first live section in list order and leaves the id untouched when there is none.
Tarn::ErrorStatus KoDbImpSectionManager::findLiveSection(KoDbObjectId& id) const
{
    for (const KoDbIdOrObject& entry : sections) {
        if (isErased(entry))
            continue;
        KoDbObject* object = nullptr;
        bool opened = false;
        if (entry.open(object, KoDb::kForRead, opened) != Tarn::eOk)
            continue;
        const KoDbSection* section = KoDbSection::cast(object);
        const bool live = section && section->isLiveSectionEnabled();
        if (opened)
            (void)object->close();
        if (live) {
            id = entry.effectiveId();
            return Tarn::eOk;
        }
    }
    return Tarn::eKeyNotFound;
}

// Tries the given name as it is, then the stem with rising counters. If "Wall" is taken, "Wall
// (2)" follows, then "Wall (3)"; if "Wall (7)" is taken, the search goes on from 7 with the stem
// "Wall" and reaches "Wall (8)", not "Wall (7) (2)". On success the caller owns the name and frees
// it with delete[]; on failure it is null.
Tarn::ErrorStatus KoDbImpSectionManager::makeUniqueName(const char16_t* base, char16_t*& name,
                                                        const KoDbSection* except) const
{
    // Cleared first so that the caller never frees a stale pointer after a failure.
    name = nullptr;
    const std::u16string given =
        base && *base ? std::u16string(base) : std::u16string(kodb::messageText(kodb::msg::sectionDefaultName));
    std::u16string stem = trimmed(given);
    // Counting starts at 2 because the plain name stands for the first of its kind.
    int counter = 2;
    std::u16string counted;
    if (trailingCounter(stem, counted, counter))
        stem = counted;
    else
        counter = 2;
    // The given text is the first candidate, so a free name comes back unchanged even when it ends
    // in a counter above the limit.
    std::u16string candidate = given;
    while (true) {
        if (!hasSection(candidate.c_str(), except)) {
            name = newCopy(candidate);
            return Tarn::eOk;
        }
        // Tested after the candidate, so "(10000)" is still tried. A given name with a larger
        // counter starts at 10001 and, if taken, fails here at once.
        if (counter > kMostCandidates)
            return Tarn::eOutOfRange;
        candidate = stem + u" (" + std::u16string(KoString().format(u"%d", counter).kwszPtr()) + u")";
        ++counter;
    }
}

// Names a section and, when add is set, lists it. The new name is settled before anything is
// changed, so an error leaves both the list and the section's old name as they were. The manager
// and the section must both be open for write.
Tarn::ErrorStatus KoDbImpSectionManager::addSection(KoDbSection* section, const char16_t* name, bool makeUnique,
                                                    bool add)
{
    manager()->assertWriteEnabled();
    if (!section)
        return Tarn::eInvalidInput;
    if (!section->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    KoDbImpSection* target = KoDbImpSection::of(section);
    // A section outside a database is not checked against the list: its name is stored as given,
    // untrimmed and possibly a duplicate. The same holds below for an unlisted section that is not
    // to be added.
    if (!section->database()) {
        target->name = name ? name : u"";
        return Tarn::eOk;
    }
    const bool listed = hasSection(section);
    if (!listed && !add) {
        target->name = name ? name : u"";
        return Tarn::eOk;
    }
    std::u16string chosen = trimmed(name ? std::u16string_view(name) : std::u16string_view());
    // A blank name always gets a generated one, even when makeUnique is off; that switch only
    // decides what happens to a name already taken.
    bool needUnique = chosen.empty();
    // The section itself is left out of the search, so giving it its present name again, or the
    // same name in other case, is no duplicate.
    if (!needUnique && hasSection(chosen.c_str(), section)) {
        if (!makeUnique)
            return Tarn::eDuplicateRecordName;
        needUnique = true;
    }
    if (needUnique) {
        char16_t* unique = nullptr;
        if (const Tarn::ErrorStatus status = makeUniqueName(name, unique, section); status != Tarn::eOk)
            return status;
        if (!unique)
            return Tarn::eNullPtr;
        // The assignment copies the text, so the array can be freed right after it.
        chosen = unique;
        delete[] unique;
    }
    if (!listed && add) {
        if (section->objectId().isNull())
            return Tarn::eNotInDatabase;
        // Stored by id, not by pointer, so the entry stays usable when the section is closed.
        sections.emplace_back(section->objectId());
    }
    target->name = chosen.c_str();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpSectionManager::registerSection(KoDbSection* section)
{
    if (!section || section->objectId().isNull())
        return Tarn::eInvalidInput;
    // Answered before write access is asked for, so registering a section that is already listed
    // needs only a manager open for read and leaves it unmodified.
    if (hasSection(section))
        return Tarn::eOk;
    manager()->assertWriteEnabled();
    (void)addSection(section, section->getName(), true, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpSectionManager::removeSection(const KoDbSection* section)
{
    // Write access comes first because the purge below may change the list even when the section
    // is not found.
    manager()->assertWriteEnabled();
    // All erased entries go here, the wanted one among them if it was erased; the answer is then
    // eKeyNotFound although the entry is gone.
    std::erase_if(sections, [](const KoDbIdOrObject& entry) { return isErased(entry); });
    const KoDbIdOrObject probe(const_cast<KoDbSection*>(section));
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        if (it->denotes(probe)) {
            // Erasing invalidates the iterator, so the function returns at once. One removal is
            // enough because addSection does not list a section twice.
            sections.erase(it);
            return Tarn::eOk;
        }
    }
    return Tarn::eKeyNotFound;
}

// Turning a section off touches only its own flag. Turning it on walks the list, raises the flag
// at the section's own entry and lowers it on the others, so the section must already be listed
// for its flag to be raised here.
Tarn::ErrorStatus KoDbImpSectionManager::setLiveSection(KoDbSection* section, bool on)
{
    if (!section || !section->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    KoDbImpSection* target = KoDbImpSection::of(section);
    if (!on) {
        target->setLiveFlag(false);
        return Tarn::eOk;
    }
    const KoDbIdOrObject probe(section);
    for (const KoDbIdOrObject& entry : sections) {
        if (isErased(entry))
            continue;
        // The section itself is matched before any open, since the caller already has it open for
        // write.
        if (entry.denotes(probe)) {
            target->setLiveFlag(true);
            continue;
        }
        KoDbObject* object = nullptr;
        bool opened = false;
        if (entry.open(object, KoDb::kForWrite, opened) != Tarn::eOk)
            continue;
        // The other section's change is its own: recorded for undo and marked as a modification.
        if (KoDbSection* other = KoDbSection::cast(object); other && other->isLiveSectionEnabled()) {
            other->assertWriteEnabled();
            KoDbImpSection::of(other)->setLiveFlag(false);
        }
        if (opened)
            (void)object->close();
    }
    return Tarn::eOk;
}

void KoDbImpSectionManager::setNeedsRebuild(bool rebuild)
{
    // Goes through the write check, unlike the direct assignments to needsRebuild elsewhere, which
    // are made on a manager just opened, created or read.
    manager()->assertWriteEnabled();
    needsRebuild = rebuild;
}

// ---- the public class

KoDbSectionManager::KoDbSectionManager() : KoDbObject(new KoDbImpSectionManager(this)) {}

KoDbSectionManager::~KoDbSectionManager() = default;

Tarn::ErrorStatus KoDbSectionManager::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x8795DA35, 0x54AA, 0x4DCB, {0xA0, 0x65, 0xE7, 0x39, 0x7C, 0x85, 0x68, 0xA9}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSectionManager::getSection(const char16_t* name, KoDbObjectId& id) const
{
    const KoDbIdOrObject* entry = nullptr;
    if (const Tarn::ErrorStatus status = impOf(this)->findSectionByName(name, entry); status != Tarn::eOk)
        return status;
    // An entry held by pointer to a section outside any database has a name but no id, hence the
    // separate eNotInDatabase.
    id = entry->effectiveId();
    return id.isNull() ? Tarn::eNotInDatabase : Tarn::eOk;
}

Tarn::ErrorStatus KoDbSectionManager::getSection(const char16_t* name, KoDbSection*& section, KoDb::OpenMode mode) const
{
    section = nullptr;
    const KoDbIdOrObject* entry = nullptr;
    if (const Tarn::ErrorStatus status = impOf(this)->findSectionByName(name, entry); status != Tarn::eOk)
        return status;
    KoDbObject* object = nullptr;
    bool opened = false;
    if (const Tarn::ErrorStatus status = entry->open(object, mode, opened); status != Tarn::eOk)
        return status;
    // The name search matches only real sections, so the cast succeeds for the entry it found. The
    // section is handed over open, and the caller closes it.
    section = KoDbSection::cast(object);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSectionManager::getLiveSection(KoDbObjectId& id) const
{
    return impOf(this)->findLiveSection(id);
}

Tarn::ErrorStatus KoDbSectionManager::getLiveSection(KoDbSection*& section, KoDb::OpenMode mode) const
{
    section = nullptr;
    KoDbObjectId id;
    if (const Tarn::ErrorStatus status = impOf(this)->findLiveSection(id); status != Tarn::eOk)
        return status;
    return kodbOpenKoDbObject(section, id, mode);
}

// Walks the list at each call, because erased sections stay in it. The result equals the number of
// steps an iterator takes after start.
int KoDbSectionManager::numSections() const
{
    int count = 0;
    for (const KoDbIdOrObject& entry : impOf(this)->sections)
        if (!KoDbImpSectionManager::isErased(entry))
            ++count;
    return count;
}

// The caller deletes the iterator, which refers to the manager's own list and so must not outlive
// the manager. Call start before the first use: a new iterator stands at position 0 even if that
// entry is erased.
Tarn::ErrorStatus KoDbSectionManager::newIterator(KoDbSectionManagerIterator*& iterator) const
{
    iterator = new KoDbSectionManagerIterator(new KoDbImpSectionManagerIterator(nullptr, &impOf(this)->sections));
    // The two objects refer to each other, so the owner can be filled in only once the public
    // iterator exists.
    iterator->mImp->owner = iterator;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSectionManager::getUniqueSectionName(const char16_t* base, char16_t*& name) const
{
    return impOf(this)->makeUniqueName(base, name, nullptr);
}

// ---- filing

Tarn::ErrorStatus KoDbSectionManager::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpSectionManager* imp = impOf(this);
    (void)filer->writeBool(imp->needsRebuild);
    // A list due for rebuild is not written; the flag alone tells the reader to gather the
    // sections again.
    if (!imp->needsRebuild) {
        // The ids are gathered first because the count precedes them and must equal the number
        // written. With five entries, one of them erased, the count is 4 and four ids follow.
        std::vector<KoDbObjectId> live;
        for (const KoDbIdOrObject& entry : imp->sections)
            if (!KoDbImpSectionManager::isErased(entry) && !entry.effectiveId().isNull())
                live.push_back(entry.effectiveId());
        (void)filer->writeInt32(static_cast<std::int32_t>(live.size()));
        for (const KoDbObjectId& id : live)
            (void)filer->writeSoftPointerId(id);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSectionManager::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpSectionManager* imp = impOf(this);
    // Starts as true, so that a flag that could not be read leads to a rebuild and not to an empty
    // list taken as complete.
    bool rebuild = true;
    (void)filer->readBool(&rebuild);
    imp->needsRebuild = rebuild;
    imp->sections.clear();
    if (rebuild)
        return filer->filerStatus();
    std::int32_t count = 0;
    (void)filer->readInt32(&count);
    // The filer's status ends the loop as well, so a count larger than the data does not keep it
    // running. A null id is read but not listed, which keeps the later ids in step.
    for (std::int32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        KoDbSoftPointerId id;
        if (filer->readSoftPointerId(&id) == Tarn::eOk && id.isValid())
            imp->sections.emplace_back(KoDbObjectId(id));
    }
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance{};
    // Checked after the ids are read, so that the filer has moved past them even when the list is
    // then dropped.
    if (filer->zsfVersion(version, maintenance) == Tarn::eOk && listIsUntrusted(*this, version)) {
        imp->needsRebuild = true;
        imp->sections.clear();
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSectionManager::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpSectionManager* imp = impOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbSectionManager");
    (void)filer->writeInt16(kRebuildGroup, imp->needsRebuild ? 1 : 0);
    if (!imp->needsRebuild) {
        std::vector<KoDbObjectId> live;
        for (const KoDbIdOrObject& entry : imp->sections)
            if (!KoDbImpSectionManager::isErased(entry) && !entry.effectiveId().isNull())
                live.push_back(entry.effectiveId());
        (void)filer->writeInt32(kCountGroup, static_cast<std::int32_t>(live.size()));
        for (const KoDbObjectId& id : live)
            (void)filer->writeObjectId(kSectionGroup, id);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSectionManager::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    // Data of another subclass is left unread, with the list and the flag as they were.
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbSectionManager"))
        return filer->filerStatus();
    KoDbImpSectionManager* imp = impOf(this);
    imp->sections.clear();
    while (!filer->atEndOfObject()) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        if (item.restype == kRebuildGroup) {
            // When the group is absent the flag keeps its earlier value, which is true for a new
            // manager.
            imp->needsRebuild = item.resval.rint != 0;
        } else if (item.restype == kSectionGroup) {
            KoDbObjectId id;
            if (kodbGetObjectId(id, item.resval.rlname) == Tarn::eOk && !id.isNull())
                imp->sections.emplace_back(id);
        }
    }
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance{};
    // The ids read so far may stay here, unlike in the binary form, since kodbSyncSectionManager
    // clears the list before it rebuilds.
    if (!imp->needsRebuild && filer->zsfVersion(version, maintenance) == Tarn::eOk && listIsUntrusted(*this, version))
        imp->needsRebuild = true;
    return Tarn::eOk;
}

// ---- the iterator

void KoDbImpSectionManagerIterator::skipErased()
{
    // The list is tested because an iterator may have none. Running off the end leaves the
    // position at the size, which done reports as finished.
    while (list && position < list->size() && KoDbImpSectionManager::isErased((*list)[position]))
        ++position;
}

// Takes ownership of the state, which the destructor deletes.
KoDbSectionManagerIterator::KoDbSectionManagerIterator(KoDbImpSectionManagerIterator* imp) : mImp(imp) {}

KoDbSectionManagerIterator::~KoDbSectionManagerIterator()
{
    delete mImp;
}

void KoDbSectionManagerIterator::start()
{
    mImp->position = 0;
    mImp->skipErased();
}

void KoDbSectionManagerIterator::step()
{
    // Stepping past the end does nothing, so the position never exceeds the size of the list.
    if (!mImp->list || done())
        return;
    ++mImp->position;
    mImp->skipErased();
}

bool KoDbSectionManagerIterator::done() const
{
    return !mImp->list || mImp->position >= mImp->list->size();
}

KoDbObjectId KoDbSectionManagerIterator::getSection() const
{
    return done() ? KoDbObjectId::kNull : (*mImp->list)[mImp->position].effectiveId();
}

Tarn::ErrorStatus KoDbSectionManagerIterator::getSection(KoDbSection*& section, KoDb::OpenMode mode) const
{
    section = nullptr;
    if (done())
        return Tarn::eKeyNotFound;
    KoDbObject* object = nullptr;
    bool opened = false;
    if (const Tarn::ErrorStatus status = (*mImp->list)[mImp->position].open(object, mode, opened); status != Tarn::eOk)
        return status;
    section = KoDbSection::cast(object);
    if (section)
        return Tarn::eOk;
    // A damaged list may name another kind of object: it is not left open.
    if (opened)
        (void)object->close();
    return Tarn::eNotThatKindOfClass;
}

// ---- the drawing's manager

KoDbObjectId kodbGetSectionManagerId(KoDbDatabase* database, bool create)
{
    if (!database)
        return KoDbObjectId::kNull;
    // Held so that a lookup or an insertion that finds no memory closes the dictionary on its way out.
    KoDbObjectPointer<KoDbDictionary> named(database->namedObjectsDictionaryId(), KoDb::kForRead);
    // While the dictionary's ids are in flux a lookup could not be relied on, so the drawing is
    // treated as having no manager and none is made.
    if (named.status() != Tarn::eOk || !named || named->isKoDbObjectIdsInFlux())
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    if (named->getAt(kManagerKey, id) != Tarn::eOk && create) {
        id = KoDbObjectId::kNull;
        // The dictionary is opened for read and raised to write only when a manager must be
        // inserted, so a plain lookup does not modify the drawing.
        if (named->upgradeOpen() == Tarn::eOk) {
            auto* manager = new KoDbSectionManager;
            // A manager the insertion did not take is given up: deleted while it is no one's, erased once the
            // drawing holds it (the drawing then owns its memory), whether the insertion failed or threw. One the
            // dictionary already lists under its key stays, closed, to be rebuilt at its next use.
            const auto giveUp = [&named, manager]() {
                if (manager->objectId().isNull()) {
                    delete manager;
                    return;
                }
                KoDbObjectId listed;
                if (named->getAt(kManagerKey, listed) == Tarn::eOk && listed == manager->objectId()) {
                    impOf(manager)->needsRebuild = true;
                } else {
                    // Running out of memory here is swallowed so that the close below still
                    // happens and an exception already on its way from setAt is the one the caller
                    // sees.
                    try {
                        (void)manager->erase();
                    } catch (const std::bad_alloc&) {
                    }
                }
                (void)manager->close();
            };
            Tarn::ErrorStatus status = Tarn::eOk;
            try {
                status = named->setAt(kManagerKey, manager, id);
            } catch (...) {
                giveUp();
                throw;
            }
            if (status == Tarn::eOk) {
                // A new manager knows none of the sections already in the drawing, so its list is
                // marked as incomplete until the next sync.
                impOf(manager)->needsRebuild = true;
                (void)manager->close();
            } else {
                giveUp();
                // The failed insertion may have set the id, and a null one is what tells the
                // callers that there is no manager.
                id = KoDbObjectId::kNull;
            }
        }
    }
    (void)named.close();
    return id;
}

Tarn::ErrorStatus kodbGetSectionManager(KoDbDatabase* database, KoDbSectionManager*& manager, KoDb::OpenMode mode,
                                        bool create)
{
    manager = nullptr;
    const KoDbObjectId id = kodbGetSectionManagerId(database, create);
    // kodbSyncSectionManager relies on this status to tell a drawing without a manager from one
    // whose manager could not be opened.
    if (id.isNull())
        return Tarn::eKeyNotFound;
    KoDbSectionManager* opened = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(opened, id, mode); status != Tarn::eOk)
        return status;
    if (!opened)
        return Tarn::eNullObjectPointer;
    // A manager whose ids are being exchanged cannot be trusted: none is handed out, and the caller is told so.
    if (opened->isKoDbObjectIdsInFlux()) {
        (void)opened->close();
        return Tarn::eWasNotifying;
    }
    manager = opened;
    return Tarn::eOk;
}

// Brings the list up to date if it is marked for rebuild. When create is set, a missing manager is
// made first, but only in a drawing that has the section class, so drawings without sections do
// not gain an empty one.
Tarn::ErrorStatus kodbSyncSectionManager(KoDbDatabase* database, bool create)
{
    if (!database)
        return Tarn::eNullObjectPointer;
    KoDbSectionManager* manager = nullptr;
    Tarn::ErrorStatus status = kodbGetSectionManager(database, manager, KoDb::kForWrite, false);
    if (status == Tarn::eKeyNotFound) {
        if (!create || !database->hasClass(KoDbSection::desc()))
            return Tarn::eKeyNotFound;
        status = kodbGetSectionManager(database, manager, KoDb::kForWrite, true);
        if (status == Tarn::eOk)
            impOf(manager)->setNeedsRebuild(true);
    }
    if (status != Tarn::eOk)
        return status;
    if (!manager)
        return Tarn::eNullPtr;
    if (impOf(manager)->needsRebuild) {
        impOf(manager)->sections.clear();
        // Kept because the manager is closed during the walk: the closing sections have to open it
        // themselves to register, and it is opened again by this id afterwards.
        const KoDbObjectId managerId = manager->objectId();
        (void)manager->close();
        // Each section registers itself as it closes after an open for write.
        KoDbHandleTable& table = KoDbImpDatabase::of(database)->handleTable();
        KoDbHandleTableIterator* walk = nullptr;
        if (table.newIterator(walk) == Tarn::eOk && walk) {
            // All ids are collected and the walk is ended before any object is opened, so nothing
            // that the opens and closes do to the handle table can disturb the iteration.
            std::vector<KoDbObjectId> ids;
            for (walk->start(); !walk->done(); (void)walk->step())
                ids.emplace_back(walk->stub());
            delete walk;
            for (const KoDbObjectId& id : ids) {
                if (id.isErased())
                    continue;
                KoDbSection* section = nullptr;
                // The open is typed, so objects other than sections fail it and are skipped.
                // Opening for write matters even though nothing is changed here, because the
                // registration happens on the close after such an open.
                if (kodbOpenKoDbObject(section, id, KoDb::kForWrite) == Tarn::eOk)
                    (void)section->close();
            }
        }
        // If the manager cannot be opened again its flag stays set, and the next sync repeats the
        // rebuild.
        if (kodbOpenKoDbObject(manager, managerId, KoDb::kForWrite) != Tarn::eOk)
            return Tarn::eOk;
        // Cleared only after the whole walk, so an interrupted rebuild is not mistaken for a
        // finished one.
        impOf(manager)->needsRebuild = false;
    }
    (void)manager->close();
    return Tarn::eOk;
}

Tarn::ErrorStatus kodb::getObjectSectionManager(const KoDbImpObject* object, KoDbSectionManager*& manager,
                                                KoDb::OpenMode mode)
{
    manager = nullptr;
    KoDbDatabase* database = object ? object->database() : nullptr;
    if (!database)
        return Tarn::eNotInDatabase;
    return kodbGetSectionManager(database, manager, mode, true);
}

Tarn::ErrorStatus KoDbDatabase::getSectionManager(KoDbSectionManager*& manager, KoDb::OpenMode mode) const
{
    // With create off nothing is added to the drawing, which is why a const database can offer
    // this; a drawing without a manager gives eKeyNotFound.
    return kodbGetSectionManager(const_cast<KoDbDatabase*>(this), manager, mode, false);
}
