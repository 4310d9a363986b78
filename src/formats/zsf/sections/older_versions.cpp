// What a save to an older format does first, and what a read of one takes back.

#include "formats/zsf/sections/older_versions.h"

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/symbol_table.h>

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "database/core/database_imp.h"
#include "database/core/properties/summary_info_imp.h"
#include "database/entities/entity_imp.h"
#include "formats/zsf/sections/aux_header.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/writing/messages.h"
#include "foundation/basics/little_endian.h"
#include "runtime/host/fatal.h"
#include "symbols/tables/short_xref_names.h"

#include <cstring>
#include <memory>
#include <utility>

namespace kodb::zsf {

namespace {

constexpr std::int32_t kFirstSummarySectionVersion = KoDb::kZsf2007Beta;

constexpr char16_t kRoundTripEntry[] = u"AuxHdrRndTripData";
constexpr std::uint32_t kRoundTripBytes = 100;
constexpr std::int16_t kBinaryChunk = 310;

std::uint32_t checksumOf(std::uint8_t (&block)[kRoundTripBytes])
{
    std::uint8_t copy[kRoundTripBytes];
    std::memcpy(copy, block, sizeof copy);
    std::memset(copy + 96, 0, 4);
    return static_cast<std::uint32_t>(getCheckSum(reinterpret_cast<const char*>(copy), kRoundTripBytes));
}

// The work of decomposeOne inside the object's transaction; false when the transaction is to be aborted. The object
// is closed however the work ends, a failed allocation among the ways, before the caller ends the transaction.
bool decomposeInTransaction(KoDbStub& stub, KoDb::KoDbZsfVersion version, bool exchange)
{
    KoDbObject* object = nullptr;
    if (kodbForceOpenObjectOnLockedLayer(object, KoDbObjectId(&stub), KoDb::kForWrite) != Tarn::eOk || !object)
        return true;
    struct Held
    {
        explicit Held(KoDbObject* held) : object(held) {}
        KoDbObject* object;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held()
        {
            if (object)
                try {
                    (void)object->close();
                } catch (...) {
                }
        }
    } held(object);
    // What the entity has and the format lacks travels in its extended data; an exchange file has its own codes.
    if (!exchange) {
        kodb::keepNewerPropertiesForOlderFormat(*object, static_cast<std::int32_t>(version));
        if (auto* record = KoDbSymbolTableRecord::cast(object))
            (void)record->zsfOutRoundTrip(version);
    }
    KoDbObjectId replaceId;
    bool exchangeXData = true;
    // A replacement that never reached the drawing is deleted when the work ends; one that a failed hand-over
    // left on a stub stays, as the drawing still names it.
    struct Replacement
    {
        explicit Replacement(KoDbObject* made) : object(made) {}
        KoDbObject* object;
        Replacement(const Replacement&) = delete;
        Replacement& operator=(const Replacement&) = delete;
        ~Replacement()
        {
            if (object && object->objectId().isNull())
                delete object;
        }
    } replacement(object->decomposeForSave(version, replaceId, exchangeXData));
    bool keep = true;
    if (replacement.object && replaceId.isNull()) {
        if (object->handOverTo(replacement.object, exchangeXData, true) == Tarn::eObjectToBeDeleted) {
            (void)std::exchange(replacement.object, nullptr)->close();
            held.object = nullptr;
            delete object;
            object = nullptr;
        } else {
            delete std::exchange(replacement.object, nullptr);
            keep = false;
        }
    } else if (replacement.object) {
        delete std::exchange(replacement.object, nullptr);
        keep = false;
    } else if (!replaceId.isNull()) {
        if (object->swapIdWith(replaceId, exchangeXData, false) == Tarn::eOk)
            (void)object->erase();
        else
            keep = false;
    }
    // A drawing file of a format before 2000 holds short keys only: the long ones wait in the dictionary's
    // round-trip data. An exchange file keeps no such data: its writer gives the short keys itself, and long names
    // left over from an earlier read are dropped for the time of the write; from the 2000 format on the keys are
    // written as they stand.
    if (keep && object) {
        if (auto* dictionary = KoDbDictionary::cast(object)) {
            if (!exchange && static_cast<std::int32_t>(version) < static_cast<std::int32_t>(KoDb::kZsf2004))
                keep = kodb::shortenNames(*dictionary, true) == Tarn::eOk;
            else if (exchange && KoDb::isPre2000Version(version))
                keep = kodb::restoreExtendedNames(*dictionary, false) == Tarn::eOk;
        }
    }
    return keep;
}

// Each object of the drawing in a transaction of its own, so that a failure leaves it as it was. An exception (a
// failed allocation) takes the object's transaction back before it goes on.
void decomposeOne(KoDbDatabase& database, KoDbStub& stub, KoDb::KoDbZsfVersion version, bool exchange)
{
    KoDbTransactionManager* transactions = database.transactionManager();
    if (!transactions || !transactions->startTransaction())
        return;
    bool keep = false;
    try {
        keep = decomposeInTransaction(stub, version, exchange);
    } catch (...) {
        (void)transactions->abortTransaction();
        throw;
    }
    if (keep)
        (void)transactions->endTransaction();
    else
        (void)transactions->abortTransaction();
}

bool isExternalReferenceBlock(KoDbStub& stub)
{
    KoDbObject* object = stub.forwarded()->residentObject();
    if (object && !KoDbBlockTableRecord::cast(object))
        return false;
    const KoDbObjectPointer<KoDbBlockTableRecord> block(KoDbObjectId(&stub), KoDb::kForRead);
    return block.status() == Tarn::eOk && block->isFromExternalReference();
}

// The plot-style names and the drawing's variables have no place in an exchange file of a release before 13.
void removeEntriesOlderExchangeLacks(KoDbDatabase& database)
{
    const KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
    if (named.status() != Tarn::eOk)
        return;
    for (const char16_t* key : {u"TARN_PLOTSTYLENAME", u"KoDbVariableDictionary"}) {
        KoDbObjectId removed;
        if (!named->has(key) || named->remove(key, removed) != Tarn::eOk)
            continue;
        // Out of the dictionary it would be written as an object that nothing owns.
        const KoDbObjectPointer<KoDbObject> entry(removed, KoDb::kForWrite);
        if (entry.status() == Tarn::eOk)
            (void)entry->erase();
    }
}

/// Unlocks every locked layer for the time of the preparation, and locks exactly those again when it ends.
class UnlockedLayers
{
public:
    explicit UnlockedLayers(KoDbDatabase& database)
    {
        KoDbSymbolTable* opened = nullptr;
        if (database.getLayerTable(opened, KoDb::kForRead) != Tarn::eOk)
            return;
        KoDbObjectPointer<KoDbSymbolTable> table;
        (void)table.acquire(opened);
        KoDbSymbolTableIterator* made = nullptr;
        if (table->newIterator(made) != Tarn::eOk || !made)
            return;
        const std::unique_ptr<KoDbSymbolTableIterator> walk(made);
        try {
            for (; !walk->done(); walk->step()) {
                KoDbObjectId id;
                if (walk->getRecordId(id) != Tarn::eOk)
                    continue;
                KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
                if (layer.status() != Tarn::eOk || !layer->isLocked())
                    continue;
                // The room to remember the layer is made before it changes.
                mUnlocked.reserve(mUnlocked.size() + 1);
                if (layer->upgradeOpen() == Tarn::eOk) {
                    layer->setIsLocked(false);
                    mUnlocked.push_back(id);
                }
            }
        } catch (...) {
            // Out of memory midway: the layers unlocked so far are locked again before the failure goes on.
            relock();
            throw;
        }
    }
    ~UnlockedLayers()
    {
        try {
            relock();
        } catch (...) {
            // A destructor lets nothing out; the layers that could be locked again are.
        }
    }
    UnlockedLayers(const UnlockedLayers&) = delete;
    UnlockedLayers& operator=(const UnlockedLayers&) = delete;

private:
    void relock()
    {
        while (!mUnlocked.empty()) {
            const KoDbObjectId id = mUnlocked.back();
            mUnlocked.pop_back();
            const KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForWrite);
            if (layer.status() == Tarn::eOk)
                layer->setIsLocked(true);
        }
    }

    std::vector<KoDbObjectId> mUnlocked;
};

} // namespace

Tarn::ErrorStatus prepareForOlderVersion(KoDbDatabase& database, KoDb::KoDbZsfVersion version, bool exchange)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    const auto number = static_cast<std::int32_t>(version);
    // The handlers that modules registered prepare their own objects; they learn where the output goes.
    KoDbDecompositionManager* handlers = kodbGetDecompositionManager();
    if (handlers)
        handlers->beginDecomposition(&database, number, exchange ? nullptr : &database, nullptr);
    const UnlockedLayers unlocked(database);
    // An exchange file before release 13 has no place for the values that the older header lacks, nor for the
    // plot-style and variable dictionaries; the auxiliary header exists only in drawing files.
    const bool oldExchange = exchange && number < KoDb::kZsfR13;
    if (!oldExchange)
        imp->header().createRoundTripData(number);
    if (!exchange)
        createAuxHeaderRoundTripData(database, version);
    if (oldExchange)
        removeEntriesOlderExchangeLacks(database);
    // Below version 24 the classification tables go onto the classified objects as extended data, after the
    // handlers above have prepared their objects; the writer's transaction takes it back after the write.
    Tarn::ErrorStatus classified = Tarn::eOk;
    if (number < KoDbOcImpDefaultStorageUtil::kFirstVersionWithTables)
        classified = KoDbOcImpDefaultStorageUtil::preprocessSaveasR2000(&database);
    // Formats before the summary section keep the summary information as a record of the named objects.
    if (static_cast<std::int32_t>(version) < kFirstSummarySectionVersion)
        (void)kodb::createSummaryInfoRecord(database);
    // Releases up to 14 hold record names of at most 31 characters of the older set; a drawing file keeps the
    // long names in round-trip data, an exchange file has no room for them.
    if (static_cast<std::int32_t>(version) <= KoDb::kZsfR14)
        (void)kodb::shortenSymbolNames(&database, !exchange);
    // The stubs that exist now: what the pass adds lies behind the last of them.
    std::vector<KoDbStub*> stubs;
    KoDbHandleTableIterator iterator(imp->handleTable());
    for (iterator.start(); !iterator.done(); iterator.step())
        stubs.push_back(iterator.stub());
    bool xrefBlockSeen = false;
    for (KoDbStub* stub : stubs) {
        KoDbStub* target = stub->forwarded();
        if (!target || stub->isErased() || stub->hasFlag(KoDbStub::kUnappended) || target->targetWord() == 0)
            continue;
        if (!xrefBlockSeen)
            xrefBlockSeen = isExternalReferenceBlock(*stub);
        decomposeOne(database, *stub, version, exchange);
    }
    // A release before 14 cannot hold external references: the user is told once, however many there are.
    if (xrefBlockSeen && number < KoDb::kZsfR14)
        kodb::printMessage(kodb::msg::externalReferencesNotKept);
    if (handlers)
        handlers->endDecomposition();
    return classified;
}

void createAuxHeaderRoundTripData(KoDbDatabase& database, KoDb::KoDbZsfVersion version)
{
    if (static_cast<std::int32_t>(version) >= KoDb::kZsf2000)
        return;
    const KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
    if (named.status() != Tarn::eOk)
        return;
    SaveRecord record = fileStateOf(database).saveRecord;
    const std::int32_t kind = countSave(record, version, 0);
    std::uint8_t block[kRoundTripBytes] = {};
    kodb::storeLe32(block, kRoundTripBytes);
    kodb::storeLe32(block + 4, record.verticalFlags);
    kodb::storeLe32(block + 8, static_cast<std::uint32_t>(record.saveCount));
    kodb::storeLe16(block + 12, KoDb::kZsfCurrent);
    kodb::storeLe16(block + 14, KoDb::kMReleaseCurrent);
    kodb::storeLe16(block + 16, record.incrementalSaves);
    kodb::storeLe16(block + 18, record.fullSaves);
    kodb::storeLe16(block + 20, record.callerFlagSaves);
    kodb::storeLe16(block + 22, record.partialOpenSaves);
    kodb::storeLe16(block + 24, record.firstSaveVersion);
    kodb::storeLe16(block + 26, record.firstSaveMaintenance);
    kodb::storeLe16(block + 28, static_cast<std::uint32_t>(record.lastSaveVersion));
    kodb::storeLe16(block + 30, static_cast<std::uint32_t>(record.lastSaveMaintenance));
    kodb::storeLe32(block + 32, record.keptValue);
    kodb::storeLe16(block + 40, record.furtherCounter);
    for (int i = 0; i < 6; ++i)
        kodb::storeLe16(block + 42 + 2 * i, static_cast<std::uint32_t>(record.savesByKind[i] + (i == kind ? 1 : 0)));
    for (int i = 0; i < 6; ++i)
        kodb::storeLe32(block + 56 + 4 * i, static_cast<std::uint32_t>(record.savesAtKind[i]));
    kodb::storeLe32(block + 96, checksumOf(block));
    resbuf chunk{};
    chunk.restype = kBinaryChunk;
    chunk.resval.rbinary.clen = static_cast<std::int16_t>(kRoundTripBytes);
    chunk.resval.rbinary.buf = reinterpret_cast<char*>(block);
    auto* made = new KoDbXrecord;
    KoDbObjectPointer<KoDbXrecord> xrecord;
    (void)xrecord.acquire(made);
    KoDbObjectId id;
    if (named->setAt(kRoundTripEntry, xrecord, id) == Tarn::eOk)
        (void)xrecord->setFromRbChain(chunk);
}

void processAuxHeaderRoundTripData(KoDbDatabase& database)
{
    KoDbDictionary* named = nullptr;
    if (kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForRead) != Tarn::eOk)
        return;
    KoDbObjectId entry;
    if (!named || named->getAt(kRoundTripEntry, entry) != Tarn::eOk) {
        (void)named->close();
        return;
    }
    KoDbXrecord* xrecord = nullptr;
    if (kodbOpenKoDbObject(xrecord, entry, KoDb::kForRead) == Tarn::eOk) {
        resbuf* chain = nullptr;
        if (xrecord && xrecord->rbChain(&chain) == Tarn::eOk && chain && chain->restype == kBinaryChunk &&
            chain->resval.rbinary.clen >= static_cast<std::int16_t>(kRoundTripBytes) && chain->resval.rbinary.buf) {
            // A chunk shorter than the block is passed over: its first bytes alone prove nothing.
            std::uint8_t block[kRoundTripBytes];
            std::memcpy(block, chain->resval.rbinary.buf, kRoundTripBytes);
            if (kodb::loadLe32(block) == kRoundTripBytes) {
                SaveRecord& record = fileStateOf(database).saveRecord;
                if (checksumOf(block) == kodb::loadLe32(block + 96))
                    record.verticalFlags |= kodb::loadLe32(block + 4);
                record.saveCount = static_cast<std::int32_t>(kodb::loadLe32(block + 8));
                record.incrementalSaves = kodb::loadLe16(block + 16);
                record.fullSaves = kodb::loadLe16(block + 18);
                const std::uint16_t writer = kodb::loadLe16(block + 12);
                const std::uint16_t writerMaintenance = kodb::loadLe16(block + 14);
                if (writer == KoDb::kZsf2007 &&
                    (writerMaintenance < 2 || writerMaintenance == 20 || writerMaintenance == 21))
                    record.saveCount = record.incrementalSaves + record.fullSaves;
                record.callerFlagSaves = kodb::loadLe16(block + 20);
                record.partialOpenSaves = kodb::loadLe16(block + 22);
                record.firstSaveVersion = kodb::loadLe16(block + 24);
                record.firstSaveMaintenance = kodb::loadLe16(block + 26);
                record.lastSaveVersion = kodb::loadLe16(block + 28);
                record.lastSaveMaintenance = kodb::loadLe16(block + 30);
                record.keptValue = kodb::loadLe32(block + 32);
                record.furtherCounter = kodb::loadLe16(block + 40);
                for (int i = 0; i < 6; ++i)
                    record.savesByKind[i] = kodb::loadLe16(block + 42 + 2 * i);
                for (int i = 0; i < 6; ++i)
                    record.savesAtKind[i] = static_cast<std::int32_t>(kodb::loadLe32(block + 56 + 4 * i));
            }
        }
        koutRelRb(chain);
        (void)xrecord->close();
    }
    if (named->upgradeOpen() == Tarn::eOk && named->remove(kRoundTripEntry) == Tarn::eOk) {
        // Taken out of the dictionary the record belongs to nothing: it goes, or every save would carry it on.
        KoDbObject* record = nullptr;
        if (kodbOpenKoDbObject(record, entry, KoDb::kForWrite) == Tarn::eOk) {
            (void)record->erase();
            (void)record->close();
        }
    }
    (void)named->close();
}

} // namespace kodb::zsf

namespace kodb::zsf {

void restoreLongDictionaryNames(KoDbDatabase& database)
{
    std::vector<KoDbStub*> stubs;
    KoDbHandleTableIterator iterator(KoDbImpDatabase::of(&database)->handleTable());
    for (iterator.start(); !iterator.done(); iterator.step())
        if (KoDbObject* object = iterator.stub()->residentObject(); KoDbDictionary::cast(object))
            stubs.push_back(iterator.stub());
    for (KoDbStub* stub : stubs) {
        KoDbDictionary* object = nullptr;
        if (kodbOpenKoDbObject(object, KoDbObjectId(stub), KoDb::kForRead) != Tarn::eOk || !object)
            continue;
        const bool extended = !object->extensionDictionary().isNull();
        (void)object->close();
        if (!extended || kodbOpenKoDbObject(object, KoDbObjectId(stub), KoDb::kForWrite) != Tarn::eOk || !object)
            continue;
        (void)kodb::restoreExtendedNames(*object, true);
        (void)object->close();
    }
}

} // namespace kodb::zsf
