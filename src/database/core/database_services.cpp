// What a database keeps besides its objects: its chain of external-reference databases, its viewport cache, the
// hatches that follow the view, and its tally of failures.

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/header/unit_tables.h"
#include "database/ids/stub_livening.h"

#include <algorithm>

void KoDbImpDatabase::addXDb(KoDbDatabase* database)
{
    KoDbImpDatabase* added = of(database);
    if (!added || added == this || added->mInXrefChain)
        return;
    KoDbImpDatabase* last = this;
    while (KoDbImpDatabase* next = of(last->mNextXref))
        last = next;
    last->mNextXref = database;
    added->mInXrefChain = true;
}

void KoDbImpDatabase::nullOutForwardingStubs()
{
    kodb::stubs::noteLivening();
    KoDbHandleTableIterator iterator(mHandleTable);
    for (iterator.start(); !iterator.done(); iterator.step()) {
        KoDbStub* stub = iterator.stub();
        if (!stub->isForwarding())
            continue;
        stub->setFlag(KoDbStub::kForwarding, false);
        stub->setRawTarget(0);
    }
}

KoDbObjectId KoDbImpDatabase::getViewportIdFromIndex(std::int16_t index) const
{
    if (index < 0 || index >= viewportCacheLength())
        return KoDbObjectId::kNull;
    return mViewportCache[static_cast<std::size_t>(index)];
}

std::int32_t KoDbImpDatabase::getIndexFromViewportId(KoDbObjectId id) const
{
    const auto found = std::find(mViewportCache.begin(), mViewportCache.end(), id);
    return found == mViewportCache.end() ? -1 : static_cast<std::int32_t>(found - mViewportCache.begin());
}

void KoDbImpDatabase::addHatchViewDbReactor(KoDbObjectId id)
{
    int index = 0;
    if (!mReactors.find(&mHatchViewReactor, index)) {
        mHatchViewReactor.hatchIds().clear();
        mPublic->addReactor(&mHatchViewReactor);
    }
    std::vector<KoDbObjectId>& ids = mHatchViewReactor.hatchIds();
    if (!id.isNull() && std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

void KoDbImpDatabase::removeHatchViewDbReactor(KoDbObjectId id)
{
    int index = 0;
    if (!mReactors.find(&mHatchViewReactor, index))
        return;
    std::vector<KoDbObjectId>& ids = mHatchViewReactor.hatchIds();
    std::erase(ids, id);
    if (ids.empty())
        mPublic->removeReactor(&mHatchViewReactor);
}

void KoDbImpDatabase::setPlotStyleNameDictionaryId(KoDbObjectId id)
{
    header().setFiledObject(KoDbHeader::FiledObject::kPlotStyleNameDictionary, id);
}

bool KoDbImpDatabase::tally(Tarn::ErrorStatus status)
{
    if (status == Tarn::eOk)
        return true;
    countError();
    return false;
}

std::int32_t LineWeightToIndex(std::int32_t weight)
{
    return kodb::lineWeightIndex(weight);
}

std::int32_t IndexToLineWeight(std::int32_t index)
{
    return index < 0 ? 0 : kodb::lineWeightAt(static_cast<std::uint32_t>(index));
}

void KoDbImpDatabase::toCurrent(bool copyToGlobals)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host)
        KODB_FATAL(Tarn::eNoDatabase);
    if (host->workingDatabase() == mPublic)
        return;
    if (KoDbImpDatabase* current = of(host->workingDatabase()))
        current->fromCurrent();
    if (host->workingDatabase())
        KODB_FATAL(Tarn::eInvalidContext);
    host->setWorkingDatabase(mPublic);
    if (copyToGlobals)
        if (const Tarn::ErrorStatus status = header().toGlobals(); status != Tarn::eOk)
            KODB_FATAL(status);
    // The entity remembered as current belonged to the drawing that was working before.
    if (KoDbGlobals* globals = mHandleTable.globals())
        globals->SetCurrentEntityAddress(0);
}

void KoDbImpDatabase::fromCurrent()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || host->workingDatabase() != mPublic)
        KODB_FATAL(Tarn::eInvalidContext);
    if (const Tarn::ErrorStatus status = header().fromGlobals(); status != Tarn::eOk)
        KODB_FATAL(status);
    host->setWorkingDatabase(nullptr);
}

void KoDbImpDatabase::resetDocGlobals(KoDbGlobals*)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbGlobals* globals = host ? kodbCurrentGlobals(host) : getDefaultGlobals();
    if (!globals && host) {
        mOwnGlobals.reset(host->createWorkingGlobals());
        globals = mOwnGlobals.get();
    }
    // The database leaves the list of the globals it had, so that it is listed once, with the globals it has.
    if (KoDbGlobals* previous = mHandleTable.globals())
        previous->removeStandaloneDb(mPublic);
    mHandleTable.setGlobals(globals);
    if (globals && !mOwnGlobals)
        globals->addStandaloneDb(mPublic);
}
