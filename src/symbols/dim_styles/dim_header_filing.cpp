// The header's dimension variables are filed as a dimension-style data set.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/round_trip.h>
#include <kodb/symbols/dim_styles/dim_style_data.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>

#include "database/header/dimension_filing.h"
#include "symbols/dim_styles/dim_style_imp.h"

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kodb {

namespace {

using PendingNames = std::array<std::optional<std::u16string>, 3>;

// Keyed by the databases' run-time ids, which are never given twice. Thread rule: two threads may read two
// drawings, so every look and change holds the lock.
std::mutex& pendingLock()
{
    // Created on first use, so the lock exists even for a call made while other static objects are
    // still being set up.
    static std::mutex lock;
    return lock;
}

std::map<std::uint64_t, PendingNames>& pendingHeaderArrows()
{
    static std::map<std::uint64_t, PendingNames> pending;
    return pending;
}

KoDmDimstyleData dataOf(const KoDbHeader& header)
{
    // A detached copy: changes to it reach the header only when a caller stores them back.
    KoDmDimstyleData data(header.database());
    for (std::size_t i = 0; i < kDimVarCount; ++i)
        data.storeValue(dimVarKey(i), header.value(dimVarKey(i)));
    return data;
}

} // namespace

resbuf* headerDimensionRoundTripChain(const KoDbHeader& header)
{
    return dataOf(header).r14RoundTripResbuf();
}

Tarn::ErrorStatus restoreHeaderDimensionRoundTrip(KoDbHeader& header, const resbuf* chain)
{
    KoDmDimstyleData data = dataOf(header);
    const Tarn::ErrorStatus status = data.restoreFromR14RoundTripResbuf(chain);
    // Stored back even when the chain failed part way. The data set began as a copy of the header,
    // so a variable the chain did not touch gets its own value again.
    for (std::size_t i = 0; i < kDimVarCount; ++i)
        header.storeValue(dimVarKey(i), data.value(dimVarKey(i)));
    return status;
}

Tarn::ErrorStatus fileHeaderDimensionVariables(KoDbHeader& header, KoDbZsfFiler* filer, bool reading)
{
    KoDmDimstyleData data = dataOf(header);
    if (!reading)
        return data.zsfOut(filer);
    const Tarn::ErrorStatus status = data.zsfIn(filer, false);
    // What was read before a failure is kept, as for the other header variables.
    for (std::size_t i = 0; i < kDimVarCount; ++i)
        header.storeValue(dimVarKey(i), data.value(dimVarKey(i)));
    // Arrowheads named by an older file whose blocks are not read yet wait for resolvePendingDimensionArrows.
    PendingNames pending;
    // Remembered so that a drawing without waiting names leaves no entry in the map.
    bool any = false;
    for (int which = 0; which < 3; ++which) {
        if (const char16_t* name = data.pendingArrowName(which)) {
            pending[static_cast<std::size_t>(which)] = name;
            any = true;
        }
    }
    // The names can wait only under a database's run-time id; a header without a database has
    // none, so its names are not kept. A second reading for the same database replaces the earlier
    // entry as a whole.
    if (any && header.database()) {
        const std::lock_guard<std::mutex> hold(pendingLock());
        pendingHeaderArrows()[kodbRuntimeId(header.database())] = pending;
    }
    return status;
}

Tarn::ErrorStatus resolvePendingDimensionArrows(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eNoDatabase;
    static constexpr HeaderKey kKeys[] = {HeaderKey::kDimblk, HeaderKey::kDimblk1, HeaderKey::kDimblk2};
    KoDbHeader& header = headerOf(database);
    // The entry is copied out and erased under the lock, and the lock is released before blocks
    // are looked up. A second call therefore finds nothing waiting and leaves the header alone.
    std::optional<PendingNames> waiting;
    {
        const std::lock_guard<std::mutex> hold(pendingLock());
        const auto found = pendingHeaderArrows().find(kodbRuntimeId(database));
        if (found != pendingHeaderArrows().end()) {
            waiting = found->second;
            pendingHeaderArrows().erase(found);
        }
    }
    if (waiting) {
        const PendingNames names = *waiting;
        for (std::size_t i = 0; i < 3; ++i) {
            KoDbObjectId id;
            // An arrowhead that had no name, or whose block is not found, keeps the id the header
            // already holds.
            if (names[i] && !names[i]->empty() && KoDmUtil::findArrowId(names[i]->c_str(), id, database) == Tarn::eOk)
                header.storeValue(kKeys[i], HeaderValue::ofId(id));
        }
        // Read after the loop, because the leader's arrowhead follows the ids just resolved:
        // DIMBLK1 when DIMSAH is on and that id is valid, otherwise DIMBLK.
        const KoDbObjectId first = header.value(HeaderKey::kDimblk1).id;
        const bool sah = header.value(HeaderKey::kDimsah).integer != 0;
        header.storeValue(HeaderKey::kDimldrblk,
                          HeaderValue::ofId(sah && first.isValid() ? first : header.value(HeaderKey::kDimblk).id));
    }
    // The styles resolve theirs.
    KoDbDimStyleTable* table = nullptr;
    // Without a style table only the header had names to resolve, so this is no failure.
    if (openDimStyleTable(database, table, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    Tarn::ErrorStatus result = Tarn::eOk;
    KoDbDimStyleTableIterator* iterator = nullptr;
    if (table->newIterator(iterator) == Tarn::eOk) {
        for (; !iterator->done(); iterator->step()) {
            KoDbDimStyleTableRecord* record = nullptr;
            // A record that cannot be opened for writing is passed over and its names stay
            // pending.
            if (iterator->getRecord(record, KoDb::kForWrite) != Tarn::eOk)
                continue;
            // The implementation's data is changed directly, since pending names are not part of
            // the record's ordinary values.
            KoDmDimstyleData& values = static_cast<KoDbImpDimStyleTableRecord*>(record->recordImp())->data;
            if (values.pendingArrowName(0) || values.pendingArrowName(1) || values.pendingArrowName(2)) {
                (void)values.setDatabase(database);
                const Tarn::ErrorStatus status = values.cleanupR14Dimblks();
                // The first failure is the one answered, but the remaining styles are still
                // resolved.
                if (result == Tarn::eOk)
                    result = status;
            }
            (void)record->close();
        }
        delete iterator;
    }
    (void)table->close();
    return result;
}

} // namespace kodb
