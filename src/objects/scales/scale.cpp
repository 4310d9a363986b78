/*
 * Implements the scale object, a named ratio of paper units to drawing units, with checked
 * setters, two filed forms and merging into another database's scale list. The list is a
 * dictionary with anonymous keys, so a name is found by walking the entries and opening them, not
 * by key. Clones that clash get a free numbered name. A temporary scale refuses changes of name
 * and units, so wblockClone() renames a copy before marking it temporary. Both readers store
 * values directly, past the setters' checks.
 */
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/scales/scale.h>

#include <kodb/database/ids/id_mapping.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "objects/scales/scale_imp.h"

#include <memory>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbScale, KoDbObject, .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 1,
                         .proxyFlags = KoDbProxyFlags::kEraseAllowed | KoDbProxyFlags::kCloningAllowed |
                                       KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"SCALE", .appName = u"Plexibase Classes")

namespace {

KoDbImpScale* impOf(const KoDbScale* scale)
{
    return KoDbImpScale::of(scale);
}

/// The bits by which the exchange reader marks the fields it met, in the order in which it checks them.
enum SeenField : std::int32_t {
    // Each value is a single bit, as the reader collects them in one integer and passes the bit of
    // a missing field on to the refusal.
    kSeenName = 1,
    kSeenPaper = 2,
    kSeenDrawing = 4,
    kSeenFlags = 8,
    kSeenUnitScale = 16,
};

KoDbDatabase* orWorkingDatabase(KoDbDatabase* database)
{
    if (database)
        return database;
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    return services ? services->workingDatabase() : nullptr;
}

/// The names of the scale list's entries that open as scales, in dictionary order.
bool scaleNames(KoDbDatabase* database, std::vector<KoString>& names, Tarn::ErrorStatus* openStatus = nullptr)
{
    const KoDbObjectId listId = kodb::scaleListId(database);
    // A database without a scale list is reported as eNullPtr, apart from a list that exists but
    // does not open, whose own status is given. An empty list is a success with no names.
    if (listId.isNull()) {
        if (openStatus)
            *openStatus = Tarn::eNullPtr;
        return false;
    }
    KoDbObjectPointer<KoDbDictionary> list(listId, KoDb::kForRead);
    if (openStatus)
        *openStatus = list.status();
    if (list.status() != Tarn::eOk)
        return false;
    std::unique_ptr<KoDbDictionaryIterator> entries(list->newIterator());
    for (; !entries->done(); entries->next()) {
        KoDbObjectPointer<KoDbScale> scale(entries->objectId(), KoDb::kForRead);
        if (scale.status() == Tarn::eOk)
            names.push_back(scale->scaleName());
    }
    return true;
}

} // namespace

namespace kodb {

// Looks in the database header first and only then under "TARN_SCALELIST" in the named objects
// dictionary. Null when neither knows the list, so callers must test the id before use.
KoDbObjectId scaleListId(const KoDbDatabase* database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return KoDbObjectId::kNull;
    const KoDbObjectId recorded = imp->header().filedObject(KoDbHeader::FiledObject::kScaleListDictionary);
    if (!recorded.isNull())
        return recorded;
    KoDbObjectPointer<KoDbDictionary> named(imp->namedObjectsDictionaryId(), KoDb::kForRead);
    KoDbObjectId id;
    if (named.status() == Tarn::eOk && named->getAt(u"TARN_SCALELIST", id) == Tarn::eOk)
        return id;
    return KoDbObjectId::kNull;
}

// Tries base_1, base_2 and so on, ignoring case: with "1:50" and "1:50_1" in the list, "1:50"
// gives "1:50_2". The base itself is never tried. It comes back unchanged when all 32766 numbers
// are taken.
KoString firstFreeNumberedName(const KoString& base, const std::vector<KoString>& names)
{
    for (std::int32_t n = 1; n <= 32766; ++n) {
        KoString candidate;
        candidate.format(u"%s_%d", base.kwszPtr(), n);
        bool taken = false;
        for (const KoString& name : names)
            taken = taken || name.compareNoCase(candidate) == 0;
        if (!taken)
            return candidate;
    }
    return base;
}

} // namespace kodb

KoDbScale::KoDbScale() : KoDbObject(new KoDbImpScale(this)) {}

KoDbScale::~KoDbScale() = default;

KoString KoDbScale::scaleName() const
{
    return impOf(this)->name;
}

Tarn::ErrorStatus KoDbScale::setScaleName(const KoString& name)
{
    assertWriteEnabled();
    // A temporary scale keeps its name, and no scale may have an empty one. Uniqueness in the list
    // is not checked here; nameExists() answers that beforehand.
    if (impOf(this)->temporary || name.isEmpty())
        return Tarn::eInvalidInput;
    impOf(this)->name = name;
    return Tarn::eOk;
}

double KoDbScale::paperUnits() const
{
    return impOf(this)->paperUnits;
}

double KoDbScale::drawingUnits() const
{
    return impOf(this)->drawingUnits;
}

Tarn::ErrorStatus KoDbScale::setPaperUnits(double units)
{
    assertWriteEnabled();
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (impOf(this)->temporary || !(units > 0.0))
        return Tarn::eInvalidInput;
    impOf(this)->paperUnits = units;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbScale::setDrawingUnits(double units)
{
    assertWriteEnabled();
    if (impOf(this)->temporary || !(units > 0.0))
        return Tarn::eInvalidInput;
    impOf(this)->drawingUnits = units;
    return Tarn::eOk;
}

double KoDbScale::scale() const
{
    const KoDbImpScale* imp = impOf(this);
    // One paper unit to 50 drawing units gives 0.02. The readers can store zero drawing units,
    // which the setter would refuse, so the division is guarded and answers 0.
    return imp->drawingUnits == 0.0 ? 0.0 : imp->paperUnits / imp->drawingUnits;
}

bool KoDbScale::isUnitScale() const
{
    return impOf(this)->unitScale;
}

Tarn::ErrorStatus KoDbScale::setIsUnitScale(bool isUnitScale)
{
    assertWriteEnabled();
    // Only a ratio of exactly 1.0 can be marked, such as 1 to 1 or 2 to 2, so the units have to be
    // set first. Clearing the mark is allowed at any ratio.
    if (isUnitScale && scale() != 1.0)
        return Tarn::eInvalidKey;
    impOf(this)->unitScale = isUnitScale;
    return Tarn::eOk;
}

bool KoDbScale::isTemporaryScale() const
{
    return impOf(this)->temporary;
}

Tarn::ErrorStatus KoDbScale::setIsTemporaryScale(bool isTemporary)
{
    assertWriteEnabled();
    // The mark also changes whether the database keeps the object, so the scale must already be in
    // one. A scale not yet added gets eNoDatabase and stays unmarked.
    KoDbDatabase* db = database();
    if (!db)
        return Tarn::eNoDatabase;
    impOf(this)->temporary = isTemporary;
    return KoDbDatabase::markObjectNonPersistent(objectId(), isTemporary);
}

bool KoDbScale::isRenamed() const
{
    return impOf(this)->renamed;
}

KoString KoDbScale::previousName() const
{
    return impOf(this)->previousName;
}

void KoDbScale::setRenamed(const KoString& previousName)
{
    // The mark and the earlier name live in memory only: neither zsfOutFields() nor ztxOutFields()
    // writes them.
    impOf(this)->renamed = true;
    impOf(this)->previousName = previousName;
}

// Builds the name for a scale that comes from an external reference. "1:50" becomes "1:50_XREF"
// or, if that is taken, "1:50_XREF(2)", then (3) and so on. The database defaults to the working
// one.
Tarn::ErrorStatus KoDbScale::getXRefMangledName(KoString name, KoString& result, KoDbDatabase* database) const
{
    if (name.isEmpty())
        return Tarn::eInvalidInput;
    KoDbDatabase* db = orWorkingDatabase(database);
    if (!db)
        return Tarn::eNullPtr;
    std::vector<KoString> all;
    Tarn::ErrorStatus opened = Tarn::eOk;
    if (!scaleNames(db, all, &opened))
        return opened;
    const KoString candidate = name.concat(u"_XREF");
    std::vector<KoString> similar;
    bool taken = false;
    for (const KoString& present : all) {
        // Each numbered candidate begins with the given name, so only names that begin with it are
        // kept for the search below.
        if (present.match(name) == name.length())
            similar.push_back(present);
        taken = taken || present.compareNoCase(candidate) == 0;
    }
    result = candidate;
    if (!taken)
        return Tarn::eOk;
    for (std::int32_t n = 2; n <= 32767; ++n) {
        KoString numbered;
        numbered.format(u"%s(%d)", candidate.kwszPtr(), n);
        bool used = false;
        for (const KoString& present : similar)
            used = used || present.compareNoCase(numbered) == 0;
        if (!used) {
            result = numbered;
            break;
        }
    }
    return Tarn::eOk;
}

// Tells whether the list has the name, ignoring case. An empty name, a missing database or a list
// that does not open also answers true, so that a caller does not go on to use the name.
bool KoDbScale::nameExists(const KoString& name, KoString* uniqueName, KoDbDatabase* database)
{
    if (name.isEmpty())
        return true;
    KoDbDatabase* db = orWorkingDatabase(database);
    std::vector<KoString> names;
    if (!db || !scaleNames(db, names))
        return true;
    bool found = false;
    for (const KoString& present : names)
        found = found || present.compareNoCase(name) == 0;
    // On entry `uniqueName` holds the base to number, which may differ from `name`. It is changed
    // only when the name was found and the base is not empty.
    if (found && uniqueName && !uniqueName->isEmpty())
        *uniqueName = kodb::firstFreeNumberedName(*uniqueName, names);
    return found;
}

Tarn::ErrorStatus KoDbScale::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDb::FilerType type = filer->filerType();
    // A scale's own fields hold no object ids, so filers that only gather or translate ids are
    // done after the base class.
    if (type == KoDb::kIdXlateFiler || type == KoDb::kIdFiler || type == KoDb::kPurgeFiler)
        return filer->filerStatus();
    const KoDbImpScale* imp = impOf(this);
    (void)filer->writeInt16(0);
    (void)filer->writeString(imp->name);
    (void)filer->writeDouble(imp->paperUnits);
    (void)filer->writeDouble(imp->drawingUnits);
    (void)filer->writeBool(imp->unitScale);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbScale::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Matches the early return of the writer: such a filer holds none of the fields below, and
    // reading on would go past the base class's data.
    if (filer->translatesIds())
        return filer->filerStatus();
    KoDbImpScale* imp = impOf(this);
    // The fields must be read in the order zsfOutFields() writes them: flags, name, paper units,
    // drawing units, unit mark. The values carry no tags by which a mix-up could be noticed.
    std::int16_t flags = 0;
    (void)filer->readInt16(&flags);
    imp->flags = flags;
    const Tarn::ErrorStatus named = filer->readString(imp->name);
    (void)filer->readDouble(&imp->paperUnits);
    (void)filer->readDouble(&imp->drawingUnits);
    (void)filer->readBool(&imp->unitScale);
    return named;
}

namespace {

// The groups of the "KoDbScale" subclass.
enum Group : std::int16_t {
    kGroupFlags = 70,
    kGroupName = 300,
    kGroupPaperUnits = 140,
    kGroupDrawingUnits = 141,
    kGroupUnitScale = 290,
};

} // namespace

Tarn::ErrorStatus KoDbScale::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpScale* imp = impOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbScale");
    (void)filer->writeInt16(kGroupFlags, 0);
    (void)filer->writeString(kGroupName, imp->name);
    (void)filer->writeDouble(kGroupPaperUnits, imp->paperUnits);
    (void)filer->writeDouble(kGroupDrawingUnits, imp->drawingUnits);
    (void)filer->writeBool(kGroupUnitScale, imp->unitScale);
    return filer->filerStatus();
}

// Reads tagged groups in whatever order they come until one is not a scale's, then demands that
// all five were met. Values are stored as they arrive, so a refused record may already have
// changed the scale.
Tarn::ErrorStatus KoDbScale::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    if (!filer->atSubclassData(u"KoDbScale"))
        return filer->filerStatus();
    KoDbImpScale* imp = impOf(this);
    std::int32_t seen = 0;
    bool endedCleanly = true;
    while (true) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk) {
            // Running out of input is a normal end of the record; another read failure is
            // remembered and reported once the fields have been checked.
            endedCleanly = filer->filerStatus() == Tarn::eEndOfFile || filer->atEOF();
            break;
        }
        bool known = true;
        switch (item.restype) {
        case kGroupFlags:
            imp->flags = item.resval.rint;
            seen |= kSeenFlags;
            break;
        case kGroupPaperUnits:
            imp->paperUnits = item.resval.rreal;
            seen |= kSeenPaper;
            break;
        case kGroupDrawingUnits:
            imp->drawingUnits = item.resval.rreal;
            seen |= kSeenDrawing;
            break;
        case kGroupUnitScale:
            imp->unitScale = item.resval.rint != 0;
            seen |= kSeenUnitScale;
            break;
        case kGroupName:
            // The string pointer may be null, which is stored as an empty name and still counts as
            // met.
            imp->name = item.resval.rstring ? item.resval.rstring : u"";
            seen |= kSeenName;
            break;
        default: known = false; break;
        }
        // The first foreign group belongs to whoever reads next, so it is handed back before the
        // loop ends.
        if (!known) {
            (void)filer->pushBackItem();
            break;
        }
    }
    // The first missing field in this order is the one reported. Without groups 140 and 290 the
    // bits 2 and 16 are unset, and 2 is passed on.
    for (const SeenField field : {kSeenName, kSeenPaper, kSeenDrawing, kSeenFlags, kSeenUnitScale}) {
        if ((seen & field) == 0) {
            return kodb::refuseMissingZtxGroup(filer, static_cast<std::int32_t>(field));
        }
    }
    return endedCleanly ? Tarn::eOk : Tarn::eInvalidResBuf;
}

// Merges the scale into the destination's list. An equal scale already there is mapped to and no
// clone is made; otherwise the copy gets a free name and is added. `clone` stays null with eOk
// when nothing new was needed. Cloning that does not merge dictionary entries goes to the base
// class.
Tarn::ErrorStatus KoDbScale::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                         bool isPrimary) const
{
    if (!kodbMergesDictionaryEntries(idMap))
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    clone = nullptr;
    // A scale that already has a counterpart in the map is finished, so a second visit does not
    // add it again.
    KoDbIdPair done(objectId(), KoDbObjectId(), false, false, false);
    if (idMap.compute(done) && !done.value().isNull())
        return Tarn::eOk;

    // The destination: the scale list of a database, or the dictionary given, which must lie in a database.
    KoDbObjectPointer<KoDbDictionary> opened;
    KoDbDictionary* destination = nullptr;
    if (auto* database = KoDbDatabase::cast(owner)) {
        if (opened.open(kodb::scaleListId(database), KoDb::kForWrite) != Tarn::eOk)
            return opened.status();
        destination = opened.object();
    } else if ((destination = KoDbDictionary::cast(owner)) == nullptr) {
        return Tarn::eNullObjectPointer;
    } else if (!destination->database()) {
        return Tarn::eNoDatabase;
    }

    // The source list is mapped to the destination list unless it has a mapping already, so that
    // references to the owner can be translated.
    KoDbIdPair holder(ownerId(), KoDbObjectId(), false, false, false);
    if (!idMap.compute(holder))
        (void)idMap.assign(KoDbIdPair(ownerId(), destination->objectId(), false, false, true));

    // Scales are keyed anonymously: an equal scale is one of the same name (exactly) and exactly the same units.
    // The first scale of the name decides.
    const KoDbImpScale* imp = impOf(this);
    // Gathered during the walk so that the clash test after cloning need not open the entries
    // again.
    std::vector<KoString> names;
    {
        std::unique_ptr<KoDbDictionaryIterator> entries(destination->newIterator());
        bool decided = false;
        for (; entries && !entries->done(); entries->next()) {
            KoDbObjectPointer<KoDbScale> present(entries->objectId(), KoDb::kForRead);
            if (present.status() != Tarn::eOk)
                continue;
            names.push_back(present->scaleName());
            // Exact comparison here, unlike the clash test below. With "Half" at 1 to 2 in the
            // list, an incoming "Half" at 1 to 2 is mapped to it, at 1 to 4 it is cloned as
            // "Half_1", and "HALF" is cloned as "HALF_1" whatever its units.
            if (decided || present->scaleName() != imp->name)
                continue;
            decided = true;
            if (present->paperUnits() == imp->paperUnits && present->drawingUnits() == imp->drawingUnits)
                return idMap.assign(KoDbIdPair(objectId(), entries->objectId(), false, false, true));
        }
    }

    Tarn::ErrorStatus status = KoDbObject::wblockClone(destination, clone, idMap, false);
    if (status != Tarn::eOk || !clone)
        return status;
    auto* copy = KoDbScale::cast(clone);
    if (!copy)
        return Tarn::eWrongObjectType;
    const KoString name = copy->scaleName();
    bool taken = false;
    for (const KoString& present : names)
        taken = taken || present.compareNoCase(name) == 0;
    if (taken)
        (void)copy->setScaleName(kodb::firstFreeNumberedName(name, names));
    // The key "*" asks the dictionary for an anonymous key, so the list does not catch equal names
    // by itself and the renaming has to come first.
    KoDbObjectId added;
    status = destination->setAt(u"*", copy, added);
    if (status != Tarn::eOk) {
        (void)copy->close();
        // The copy was not added, so it is closed and the caller is not left with a pointer to it.
        clone = nullptr;
        return status;
    }
    // Scales brought in by binding or inserting an external reference are marked temporary. This
    // comes last because the mark needs the copy to be in a database and blocks later renaming.
    const KoDb::DeepCloneType context = idMap.deepCloneContext();
    if (context == KoDb::kCloneXrefBind || context == KoDb::kCloneXrefInsert)
        (void)copy->setIsTemporaryScale(true);
    return Tarn::eOk;
}
