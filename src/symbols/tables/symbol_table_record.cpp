/*
 * Keeps the state common to symbol table records (name, dependence on an external reference, its
 * resolution and block, cached table index) and moves it to and from binary, text and legacy
 * forms. The public record forwards to an implementation object, which finds its owning table
 * through the owner's stub without opening it. A name change stores the text first and then tells
 * the table, so that its name index can follow; setNameQuick leaves that second part to its
 * caller. Renaming, erasing and destroying a record that has a stub also advance a shared records
 * stamp.
 */
#include <kodb/database/legacy/old_records.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_utilities.h>
#include <kodb/symbols/views/vx_table.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/round_trip.h"
#include "symbols/tables/messages.h"
#include "symbols/tables/records_stamp.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbSymbolTableRecord, KoDbObject)

namespace kodb {

// Returns an owned, zero-terminated copy, with null kept apart from empty: null text gives null,
// while u"" gives an array of one zero.
std::unique_ptr<char16_t[]> copyName(const char16_t* text)
{
    if (!text)
        return nullptr;
    std::size_t length = 0;
    while (text[length])
        ++length;
    auto copy = std::make_unique<char16_t[]>(length + 1);
    std::memcpy(copy.get(), text, length * sizeof(char16_t));
    copy[length] = 0;
    return copy;
}

namespace {

// The owner reached without opening it, when it is a symbol table.
KoDbImpSymbolTable* ownerTableOf(const KoDbImpObject& record)
{
    // A null or invalid owner id is turned away before its stub is used, so a record outside any
    // table simply yields null.
    const KoDbObjectId owner = record.ownerId();
    if (owner.isNull() || !owner.isValid())
        return nullptr;
    KoDbObject* object = nullptr;
    // The kind check must come before the static_cast below, because an owner may be something
    // other than a symbol table.
    if (owner.stub()->getObject(object) != Tarn::eOk || !object || !object->isKindOf(KoDbSymbolTable::desc()))
        return nullptr;
    return static_cast<KoDbSymbolTable*>(object)->tableImp();
}

} // namespace
} // namespace kodb

KoDbImpSymbolTableRecord::KoDbImpSymbolTableRecord(KoDbSymbolTableRecord* owner) : KoDbImpObject(owner) {}

KoDbImpSymbolTableRecord::~KoDbImpSymbolTableRecord()
{
    // Only a record of a drawing can be in a table: a scratch record comes and goes unnoticed.
    if (stub())
        kodb::advanceSymbolRecordsStamp();
}

std::int32_t KoDbImpSymbolTableRecord::nameRules() const
{
    return kNameAllowBar;
}

// Checks the name, then stores it through assignName. The duplicate test comes before validation,
// so a name that is both taken and malformed answers eDuplicateRecordName. Null is treated as an
// empty name, and on any refusal the old name stays.
Tarn::ErrorStatus KoDbImpSymbolTableRecord::setName(const char16_t* name)
{
    assertWriteEnabled(1, 1);
    KoStringBuf normalised(name ? name : u"");
    const char16_t* text = normalised.kwszPtr();
    // The value is a counter, so suspensions nest, and checks resume only when each raise has been
    // matched by a lowering.
    if (mNameChecksSuspended <= 0) {
        if (KoDbImpSymbolTable* table = kodb::ownerTableOf(*this)) {
            KoDbObjectId found;
            // Finding this record itself is no clash, so a record may be given the name it already
            // has.
            if (table->getAt(text, found, false) == Tarn::eOk && found != objectId())
                return Tarn::eDuplicateRecordName;
        }
        const Tarn::ErrorStatus valid = kodb::validateSymbolName(text, nameRules());
        if (valid != Tarn::eOk)
            return valid;
    }
    assignName(text);
    return Tarn::eOk;
}

// Leaves the table's name index untouched, so a caller whose record is in a table must call
// tellOwnerOfRename or know that the index is already right.
Tarn::ErrorStatus KoDbImpSymbolTableRecord::setNameQuick(const char16_t* name)
{
    if (stub())
        kodb::advanceSymbolRecordsStamp();
    assertWriteEnabled(1, 1);
    mName = kodb::copyName(name);
    // A dynamic block record also keeps its name as its true name.
    kodbiKeepDynamicBlockTrueName(KoDbSymbolTableRecord::cast(publicObject()));
    return Tarn::eOk;
}

// Does not assert write access itself; setName and setFromLegacyRecord do so before they call it.
void KoDbImpSymbolTableRecord::assignName(const char16_t* name)
{
    if (stub())
        kodb::advanceSymbolRecordsStamp();
    // The copy is complete before the old buffer is released, so the argument may point into the
    // current name. The table is told afterwards because it has to see the new name.
    mName = kodb::copyName(name);
    tellOwnerOfRename();
}

// Gives false for a record outside a table, and when the only record found under the name is this
// one.
bool KoDbImpSymbolTableRecord::nameHeldByOther(const char16_t* name) const
{
    const KoDbImpSymbolTable* table = kodb::ownerTableOf(*this);
    KoDbObjectId found;
    return table && table->getAt(name, found, false) == Tarn::eOk && found != objectId();
}

void KoDbImpSymbolTableRecord::tellOwnerOfRename() const
{
    kodb::notifyOwnerSymbolTable(*this);
}

namespace kodb {

void notifyOwnerSymbolTable(const KoDbImpSymbolTableRecord& record)
{
    if (record.ownerId().isNull())
        return;
    if (KoDbImpSymbolTable* table = ownerTableOf(record))
        table->recordRenamed(record.objectId());
}

} // namespace kodb

void KoDbImpSymbolTableRecord::setXrefDependentFlag(bool dependent)
{
    assertWriteEnabled(1, 1);
    mIsDependent = dependent;
}

void KoDbImpSymbolTableRecord::setResolutionStatus(ResolutionStatus status)
{
    assertWriteEnabled(1, 1);
    mResolution = status;
}

Tarn::ErrorStatus KoDbImpSymbolTableRecord::setXrefBlockId(KoDbObjectId blockId)
{
    assertWriteEnabled(1, 1);
    mXrefBlock = blockId;
    return Tarn::eOk;
}

void KoDbImpSymbolTableRecord::setLegacyFlags(std::uint8_t flags)
{
    // Flags of 0x30 give a dependent, resolved record; 0x10 gives a dependent, unresolved one. The
    // byte has no room for the other two resolution states.
    mResolution = (flags & 0x20) ? kResolved : kUnresolved;
    mIsDependent = (flags & 0x10) != 0;
}

std::uint8_t KoDbImpSymbolTableRecord::legacyFlags() const
{
    // Only kResolved sets 0x20. A dependent record in state kLayerResolved therefore yields 0x10,
    // which setLegacyFlags would read back as kUnresolved.
    return static_cast<std::uint8_t>((isResolved() ? 0x20 : 0) | (mIsDependent ? 0x10 : 0));
}

void KoDbImpSymbolTableRecord::setComments(const char16_t* comments)
{
    assertWriteEnabled(1, 1);
    mComments = kodb::copyName(comments);
}

void KoDbImpSymbolTableRecord::swapComments(KoDbImpSymbolTableRecord& other)
{
    // Both records change, so both must be writable before the buffers are exchanged.
    assertWriteEnabled(1, 1);
    other.assertWriteEnabled(1, 1);
    mComments.swap(other.mComments);
}

std::int32_t KoDbImpSymbolTableRecord::index() const
{
    // -1 means "not known", so a failed search is repeated on the next call. Any other value is
    // returned without asking the table, so code that moves records must refresh it through
    // setCachedIndex.
    if (mIndex == -1)
        mIndex = slowGetIndex();
    return mIndex;
}

std::int32_t KoDbImpSymbolTableRecord::slowGetIndex() const
{
    KoDbImpSymbolTable* table = kodb::ownerTableOf(*this);
    std::int32_t found = -1;
    if (!table || table->getIndex(objectId(), found) != Tarn::eOk)
        return -1;
    return found;
}

Tarn::ErrorStatus KoDbImpSymbolTableRecord::resolvePendingReferences()
{
    return Tarn::eOk;
}

// The public record

KoDbSymbolTableRecord::KoDbSymbolTableRecord(KoDbImpSymbolTableRecord* imp) : KoDbObject(imp) {}

KoDbSymbolTableRecord::~KoDbSymbolTableRecord() = default;

KoDbImpSymbolTableRecord* KoDbSymbolTableRecord::recordImp() const
{
    // The cast holds because the constructor accepts no other kind of implementation object.
    return static_cast<KoDbImpSymbolTableRecord*>(imp());
}

// Lends the record's own buffer: the base displayName points into the stored name, so the pointer
// must not be kept across a rename.
Tarn::ErrorStatus KoDbSymbolTableRecord::getName(const char16_t*& name) const
{
    name = recordImp()->displayName();
    return Tarn::eOk;
}

// Gives the caller an array of its own, to be released with delete[].
Tarn::ErrorStatus KoDbSymbolTableRecord::getName(char16_t*& name) const
{
    name = kodb::copyName(recordImp()->displayName()).release();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSymbolTableRecord::getName(KoString& name) const
{
    name = recordImp()->displayName();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSymbolTableRecord::setName(const char16_t* name)
{
    return recordImp()->setName(name);
}

bool KoDbSymbolTableRecord::isDependent() const
{
    return recordImp()->isDependent();
}

bool KoDbSymbolTableRecord::isResolved() const
{
    return recordImp()->isResolved();
}

// Lets the base class do the erasing or unerasing, then checks a restored record for a name clash.
// While the record was erased, another one may have taken its name; the answer is then
// eDuplicateKey.
Tarn::ErrorStatus KoDbSymbolTableRecord::subErase(bool erasing)
{
    if (recordImp()->stub())
        kodb::advanceSymbolRecordsStamp();
    const Tarn::ErrorStatus status = KoDbObject::subErase(erasing);
    // Erasing cannot create a clash, and during undo or for a VX table record the check is left
    // out.
    if (status != Tarn::eOk || erasing || isUndoing() || isKindOf(KoDbVXTableRecord::desc()))
        return status;
    // The lookup passes over this record, which is still erased, so any record it finds is another one.
    const KoDbImpSymbolTableRecord& state = *recordImp();
    KoDbImpSymbolTable* table = kodb::ownerTableOf(state);
    // Anonymous and layout blocks share their stored names by design: only an ordinary record can clash.
    if (!table || !state.hasName() || !table->isOrdinaryRecord(this))
        return Tarn::eOk;
    KoDbObjectId found;
    if (table->getAt(state.name(), found, false) == Tarn::eOk && found != objectId())
        return Tarn::eDuplicateKey;
    return Tarn::eOk;
}

namespace {

// The resolution status is filed only for the formats that still kept it.
bool filesResolutionStatus(const KoDbZsfFiler* filer)
{
    // Used by both the writer and the reader, so that they agree on whether the field is in the
    // stream. Id translation, id and purge filers never carry it; file and wblock clone filers
    // carry it up to kZsf2007; the remaining types always do.
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kIdXlateFiler || type == KoDb::kIdFiler || type == KoDb::kPurgeFiler)
        return false;
    if (type != KoDb::kFileFiler && type != KoDb::kWblockCloneFiler)
        return true;
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    // When the version cannot be learned, the field is taken to be present.
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        return true;
    return version <= KoDb::kZsf2007;
}

} // namespace

Tarn::ErrorStatus KoDbSymbolTableRecord::zsfOutRoundTrip(KoDb::KoDbZsfVersion)
{
    return Tarn::eOk;
}

// The order of the writes is the format: name, referenced bit, resolution status, dependent flag,
// block id, each but the last only for certain filer types. A change here needs the same change in
// zsfInFields.
Tarn::ErrorStatus KoDbSymbolTableRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpSymbolTableRecord& state = *recordImp();
    const KoDb::FilerType type = filer->filerType();
    // For these three filer types only the base class data and the block id are written.
    const bool filesName = type != KoDb::kIdXlateFiler && type != KoDb::kIdFiler && type != KoDb::kPurgeFiler;
    // A name that an older file would cut could meet another record's name when read: the save fails instead.
    const char16_t* name = state.filedName(filer);
    if (filesName && !kodbZsfFilerKeepsName(*filer, name)) {
        // The status is set on the filer as well as returned, so code that looks only at the filer
        // also learns that the save failed.
        filer->setFilerStatus(Tarn::eStringTooLong);
        return Tarn::eStringTooLong;
    }
    if (filesName)
        (void)filer->writeString(name);
    if (type == KoDb::kFileFiler)
        (void)filer->writeBool(true); // the referenced bit, kept constant for readers of old files
    if (filesResolutionStatus(filer))
        (void)filer->writeInt16(static_cast<std::int16_t>(state.resolutionStatus()));
    if (filesName)
        (void)filer->writeBool(state.isDependent());
    // The kind of pointer depends on the filer type, and zsfInFields makes the same choice when it
    // reads the id back.
    if (type == KoDb::kWblockCloneFiler)
        (void)filer->writeSoftPointerId(state.xrefBlockId());
    else
        (void)filer->writeHardPointerId(state.xrefBlockId());
    return filer->filerStatus();
}

// Reads the fields in the order in which zsfOutFields writes them. A value is stored only if its
// own read succeeded, and the block id only if the filer is still in order after all the reads, so
// a failure midway can leave the earlier fields changed.
Tarn::ErrorStatus KoDbSymbolTableRecord::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpSymbolTableRecord& state = *recordImp();
    const KoDb::FilerType type = filer->filerType();
    const bool filesName = type != KoDb::kIdXlateFiler && type != KoDb::kIdFiler;
    if (filesName) {
        KoString name;
        // The quick setter neither validates nor tells the table; which filers have the table told
        // is decided at the end.
        if (filer->readString(name) == Tarn::eOk)
            (void)state.setNameQuick(name.kwszPtr());
    }
    if (type == KoDb::kFileFiler) {
        // Read only to move past the bit; the value is dropped.
        bool referenced = false;
        (void)filer->readBool(&referenced);
    }
    if (filesResolutionStatus(filer) && type != KoDb::kPurgeFiler) {
        std::int16_t resolution = 0;
        // From a file the value is read to keep the stream in step but not stored, so the record
        // keeps the resolution status it had.
        if (filer->readInt16(&resolution) == Tarn::eOk && type != KoDb::kFileFiler)
            state.setResolutionStatus(static_cast<KoDbImpSymbolTableRecord::ResolutionStatus>(resolution));
    }
    if (filesName) {
        bool dependent = false;
        if (filer->readBool(&dependent) == Tarn::eOk)
            state.setXrefDependentFlag(dependent);
    }
    KoDbObjectId block;
    if (type == KoDb::kWblockCloneFiler) {
        KoDbSoftPointerId soft;
        (void)filer->readSoftPointerId(&soft);
        block = soft;
    } else {
        KoDbHardPointerId hard;
        (void)filer->readHardPointerId(&hard);
        block = hard;
    }
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    (void)state.setXrefBlockId(block);
    // A copy ends here, without any word to the table.
    if (type == KoDb::kCopyFiler)
        return Tarn::eOk;
    if (type == KoDb::kFileFiler) {
        // Starting from the current version means that the long name is looked for only when the
        // filer reports an old one.
        KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
        (void)filer->zsfVersion(version, maintenance);
        if (version <= KoDb::kZsfR14)
            kodb::restoreLongName(*this);
        // A record loaded from its file keeps the name by which the table placed it: the table's name order
        // loads it to learn that name, and may be in the middle of an insertion when it does.
        return filer->filerStatus();
    }
    // The name came in through setNameQuick, so for the filer types that get this far the table's
    // index is brought up to date here.
    state.tellOwnerOfRename();
    return filer->filerStatus();
}

namespace kodb {

namespace {

// The part of a block name that the anonymous-name analysis knows; the whole name when it knows none.
std::u16string comparablePart(const KoDbSymbolTableRecord& record, const char16_t* name)
{
    // Reduces a name to what can be compared across a save. If the analysis reports position 2 for
    // "*U12", the result is "*U", so anonymous names that differ only in their number count as
    // equal.
    std::u16string text = name ? name : u"";
    // Block records are known by their class, which a folder built on this one registers.
    KoRxDictionary* classes = korxSysClasses();
    // The class is looked up by name at run time; if it is not registered, the whole name is
    // compared.
    const KoRxClass* blockClass = classes ? KoRxClass::cast(classes->getAt(u"KoDbBlockTableRecord")) : nullptr;
    if (blockClass && record.isKindOf(blockClass)) {
        std::int32_t position = 0;
        char16_t letter = 0;
        std::int32_t number = 0;
        bool dependent = false;
        if (KoDbSymbolUtilities::getAnonymousNameInfo(position, letter, number, dependent, text.c_str()))
            text.resize(static_cast<std::size_t>(position));
    }
    return text;
}

} // namespace

// Looks for a section made of the short name followed by pieces of the long one. If the section is
// absent or has another shape, or the record's name has changed since, the record is left as it
// is.
void restoreLongName(KoDbSymbolTableRecord& record)
{
    resbuf* chain = nullptr;
    (void)KoXrecRoundTrip::yankSection(chain, &record, u"EXTNAMES");
    // Takes ownership of the chain, so it is freed on every way out, including the early returns.
    resbufPointer owned(chain);
    if (!chain || chain->restype != KoXrecRoundTrip::kNameGroup || !chain->rbnext ||
        chain->rbnext->restype != KoXrecRoundTrip::kNamedTextGroup)
        return;
    std::u16string longName;
    // The long name may be split over several items: "FIRST-" and "FLOOR" are joined to
    // "FIRST-FLOOR". Items without text are passed over.
    for (const resbuf* piece = chain->rbnext; piece; piece = piece->rbnext) {
        if (piece->resval.rstring)
            longName += piece->resval.rstring;
    }
    KoDbImpSymbolTableRecord& state = *record.recordImp();
    // Only a record that still has the short name it was saved with takes its long name back.
    if (comparablePart(record, state.name()) != comparablePart(record, chain->resval.rstring))
        return;
    // With the checks suspended, the base setName goes straight to assignName: neither the
    // duplicate test nor validation can refuse the name, yet the table is still told. The lowering
    // afterwards must stay paired with this call, or later renames would go unchecked.
    state.suspendNameChecks(true);
    (void)state.setName(longName.c_str());
    state.suspendNameChecks(false);
}

} // namespace kodb

// Adds nothing but the subclass marker to the base class data; the name and the flags are not
// written here.
Tarn::ErrorStatus KoDbSymbolTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbSymbolTableRecord");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSymbolTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Without this marker the rest is skipped, and the resolution status below is not reset
    // either.
    if (!filer->atSubclassData(u"KoDbSymbolTableRecord"))
        return filer->filerStatus();
    // Everything up to the next subclass marker belongs to no one: skip it.
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const bool marker = item.restype == kodb::ztx::kSubclassMarker;
        // The next marker is put back, because the reader of the following subclass has to find it
        // with its own atSubclassData call.
        if (marker) {
            (void)filer->pushBackItem();
            break;
        }
    }
    recordImp()->setResolutionStatus(KoDbImpSymbolTableRecord::kUnresolved);
    return filer->filerStatus();
}

// The legacy record

Tarn::ErrorStatus KoDbImpSymbolTableRecord::getLegacyRecord(s_hdr& record) const
{
    record.flags = legacyFlags();
    // -1 stands for no block. A dependent record gets a block index when it is resolved and -2
    // when it is kLegacyUnresolved.
    record.xrefIndex = -1;
    if (mIsDependent && isResolved()) {
        // The block of the reference is a record of the block table, whose place is its index there.
        KoDbObject* block = nullptr;
        if (mXrefBlock.isNull() || mXrefBlock.stub()->getObject(block) != Tarn::eOk || !block ||
            !block->isKindOf(KoDbSymbolTableRecord::desc()))
            return Tarn::eKeyNotFound;
        // Narrowed to 16 bits, and read back as unsigned by setFromLegacyRecord: index 40000 is
        // stored as -25536 and becomes 40000 again.
        record.xrefIndex = static_cast<std::int16_t>(static_cast<KoDbSymbolTableRecord*>(block)->recordImp()->index());
    } else if (mIsDependent && mResolution == kLegacyUnresolved) {
        record.xrefIndex = -2;
    }
    // The incoming name must be null or come from malloc, since it is freed here. The new one is
    // allocated with malloc too, so it is released with free, unlike the names made with new[]
    // elsewhere.
    std::free(record.name);
    record.name = nullptr;
    if (hasName()) {
        // The count includes the terminating zero: "WALL" takes (4 + 1) * 2 = 10 bytes.
        const std::size_t bytes = (std::char_traits<char16_t>::length(mName.get()) + 1) * sizeof(char16_t);
        record.name = static_cast<char16_t*>(std::malloc(bytes));
        if (!record.name)
            return Tarn::eOutOfMemory;
        std::memcpy(record.name, mName.get(), bytes);
    }
    return Tarn::eOk;
}

namespace {

// The block of an external reference by its index in the working database's block table; null when the index
// names none.
KoDbObjectId xrefBlockAtIndex(std::uint16_t index)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // The index is looked up in the host's working database, not in the record's own, so the
    // result depends on which database is current at the time of the call.
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    const KoDbObjectId tableId = working ? kodb::tableIdOfLegacyKind(*working, kSmioBlock) : KoDbObjectId();
    KoDbObject* table = nullptr;
    if (tableId.isNull() || tableId.stub()->getObject(table) != Tarn::eOk || !table ||
        !table->isKindOf(KoDbSymbolTable::desc()))
        return KoDbObjectId::kNull;
    return static_cast<KoDbSymbolTable*>(table)->tableImp()->idAt(index);
}

} // namespace

// Finds the referenced block before changing anything, so eInvalidIndex leaves the record as it
// was. After that point the flags, the block and the name are taken over without a further failure
// return.
Tarn::ErrorStatus KoDbImpSymbolTableRecord::setFromLegacyRecord(const s_hdr& record)
{
    assertWriteEnabled(1, 1);
    // Seen as unsigned, the special values -1 and -2 become 0xFFFF and 0xFFFE, and everything
    // below them is a block index.
    const auto xrefIndex = static_cast<std::uint16_t>(record.xrefIndex);
    const bool dependent = (record.flags & 0x10) != 0;
    KoDbObjectId xrefBlock;
    if (dependent && xrefIndex != 0xFFFE && xrefIndex != 0xFFFF) {
        xrefBlock = xrefBlockAtIndex(xrefIndex);
        if (xrefBlock.isNull())
            return Tarn::eInvalidIndex;
    }
    setLegacyFlags(static_cast<std::uint8_t>(record.flags));
    // setLegacyFlags has already set a resolution from the flags byte; for a dependent record the
    // index overrides it. A record that is not dependent keeps the resolution from the flags and
    // whatever block id it had.
    if (mIsDependent) {
        if (xrefIndex == 0xFFFE)
            mResolution = kLegacyUnresolved;
        else if (xrefIndex == 0xFFFF)
            mResolution = kUnresolved;
        else {
            // A block index means the reference was bound, whatever the resolved bit said.
            mResolution = kResolved;
            mXrefBlock = xrefBlock;
        }
    }
    assignName(record.name);
    return Tarn::eOk;
}

// Renames found by the audit

namespace kodb {

void reportAuditLine(KoDbAuditInfo* audit, const char16_t* line)
{
    // Without host services the line is dropped silently.
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        host->auditPrintReport(audit, line, 1);
}

bool makeXrefDependentName(std::u16string& out, const char16_t* xrefName, const char16_t* recordName,
                           std::uint32_t number)
{
    // Extended names have no limit for this question, so every such name is taken.
    std::u16string name = xrefName ? xrefName : u"";
    // For "SITE", 0 and "WALL" the result is "SITE$0$WALL". It is built in a local string and
    // moved out at the end, so the inputs may point into `out`.
    name += u'$';
    for (const char c : std::to_string(number))
        name += static_cast<char16_t>(c);
    name += u'$';
    name += recordName ? recordName : u"";
    out = std::move(name);
    return true;
}

} // namespace kodb

std::int32_t KoDbImpSymbolTableRecord::reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName,
                                                        const char16_t* newName) const
{
    // A missing or empty name on either side reports nothing.
    if (!oldName || !newName || !oldName[0] || !newName[0])
        return 0;
    std::int32_t reported = 0;
    // The comparison is exact, so a change of letter case alone counts as a rename.
    if (std::u16string_view(oldName) != std::u16string_view(newName)) {
        KoString line;
        kodb::reportAuditLine(audit, line.format(kodb::messageText(kodb::msg::recordRenamed), oldName).kwszPtr());
        ++reported;
    }
    // Tested separately from the rename, so one call can report both: "A" changed to "B|C" on a
    // record that is not dependent gives 2. Both lines quote the old name.
    if (std::u16string_view(newName).find(u'|') != std::u16string_view::npos && !mIsDependent) {
        KoString line;
        kodb::reportAuditLine(audit, line.format(kodb::messageText(kodb::msg::barOutsideXref), oldName).kwszPtr());
        ++reported;
    }
    return reported;
}

char16_t* KoDbImpSymbolTableRecord::getUniqueName(const char16_t* base)
{
    return kodb::uniqueRecordName(base);
}

// The old records' reader names a record that it has to give a name to as the recovery does.
void r12misc::osmio_symtuname(char16_t*& name)
{
    // The pointer passed in is overwritten, not released; the new text belongs to the caller, who
    // frees it with delete[].
    name = KoDbImpSymbolTableRecord::getUniqueNameForRecover();
}
