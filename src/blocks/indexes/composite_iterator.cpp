// One walk through the indexes of a block for several filters at once.

#include <kodb/blocks/indexes/index_update.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/ids/stub.h>

#include <algorithm>

KoDbCompositeFilteredBlockIterator* KoDbCompositeFilteredBlockIterator::newIterator()
{
    return new KoDbCompositeFilteredBlockIterator;
}

KoDbCompositeFilteredBlockIterator::~KoDbCompositeFilteredBlockIterator() = default;

void KoDbCompositeFilteredBlockIterator::clear()
{
    mDriver = nullptr;
    mBuffering.clear();
    mAccepting.clear();
    mIterators.clear();
}

// An index that is not up to date would hide what changed since its last update, so its filter is left to the
// walk over the whole block.
Tarn::ErrorStatus KoDbCompositeFilteredBlockIterator::init(const std::vector<KoDbFilter*>& filters,
                                                           const KoDbBlockTableRecord* block)
{
    clear();
    const auto given = std::count_if(filters.begin(), filters.end(), [](const KoDbFilter* f) { return f; });
    if (given != 1 && given != 2)
        return Tarn::eKeyNotFound;
    for (KoDbFilter* filter : filters) {
        if (!filter)
            continue;
        KoDbIndex* index = nullptr;
        if (KoDbIndexFilterManager::getIndex(block, filter->indexClass(), KoDb::kForRead, index) != Tarn::eOk)
            continue;
        if (!index->isUptoDate()) {
            (void)index->close();
            continue;
        }
        KoDbFilteredBlockIterator* made = index->newIterator(filter);
        (void)index->close();
        if (!made) {
            clear();
            return Tarn::eOutOfMemory;
        }
        mIterators.emplace_back(made);
    }
    if (mIterators.empty())
        return Tarn::eKeyNotFound;
    // The walk expected to visit the least of the block leads; the first of equal ones.
    std::size_t lead = 0;
    double least = 1.0;
    for (std::size_t i = 0; i < mIterators.size(); ++i) {
        const double fraction = mIterators[i]->estimatedHitFraction();
        if (fraction < least) {
            least = fraction;
            lead = i;
        }
    }
    std::swap(mIterators[0], mIterators[lead]);
    for (std::size_t i = 1; i < mIterators.size(); ++i)
        (mIterators[i]->buffersForComposition() ? mBuffering : mAccepting).push_back(mIterators[i].get());
    mDriver = mBuffering.empty() ? mIterators[0].get() : mBuffering.back();
    return start();
}

// A buffering walk is filled with the ids of the walk before it, so that the last of the chain hands out only
// ids that every walk of the chain holds.
Tarn::ErrorStatus KoDbCompositeFilteredBlockIterator::start()
{
    if (!mDriver)
        return Tarn::eKeyNotFound;
    for (auto& iterator : mIterators) {
        const Tarn::ErrorStatus started = iterator->start();
        if (started != Tarn::eOk)
            return started;
    }
    KoDbFilteredBlockIterator* before = mIterators[0].get();
    for (KoDbFilteredBlockIterator* buffering : mBuffering) {
        for (; !before->id().isNull(); (void)before->next())
            (void)buffering->addToBuffer(before->id());
        (void)buffering->start();
        before = buffering;
    }
    return settle();
}

Tarn::ErrorStatus KoDbCompositeFilteredBlockIterator::settle()
{
    for (KoDbObjectId id = mDriver->id(); !id.isNull(); id = mDriver->id()) {
        bool accepted = !id.stub()->hasFlag(KoDbStub::kLeftOnDisk);
        for (std::size_t i = 0; accepted && i < mAccepting.size(); ++i)
            if (mAccepting[i]->accepts(id, accepted) != Tarn::eOk)
                accepted = false;
        if (accepted)
            return Tarn::eOk;
        const Tarn::ErrorStatus stepped = mDriver->next();
        if (stepped != Tarn::eOk)
            return stepped;
    }
    return Tarn::eOk;
}

KoDbObjectId KoDbCompositeFilteredBlockIterator::id() const
{
    return mDriver ? mDriver->id() : KoDbObjectId::kNull;
}

Tarn::ErrorStatus KoDbCompositeFilteredBlockIterator::next()
{
    if (!mDriver || mDriver->id().isNull())
        return Tarn::eOk;
    const Tarn::ErrorStatus stepped = mDriver->next();
    return stepped != Tarn::eOk ? stepped : settle();
}

Tarn::ErrorStatus KoDbCompositeFilteredBlockIterator::seek(KoDbObjectId id)
{
    if (!mDriver)
        return Tarn::eKeyNotFound;
    return mDriver->seek(id);
}

double KoDbCompositeFilteredBlockIterator::estimatedHitFraction() const
{
    return mDriver ? mDriver->estimatedHitFraction() : 1.0;
}

Tarn::ErrorStatus KoDbCompositeFilteredBlockIterator::accepts(KoDbObjectId id, bool& accepted) const
{
    accepted = true;
    for (const auto& iterator : mIterators) {
        const Tarn::ErrorStatus asked = iterator->accepts(id, accepted);
        if (asked != Tarn::eOk || !accepted)
            return asked;
    }
    return Tarn::eOk;
}
