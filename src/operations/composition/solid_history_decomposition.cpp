// Solids that keep their history's id in round-trip sections while a drawing is prepared for an older format:
// storing the id there makes the sections' record the history's owner, so the history goes back to its solid once
// the preparation ends.

#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/operations/composition/composition_manager.h>

#include "solids/entities/solid3d_imp.h"

#include <utility>
#include <vector>

namespace {

class KoDb3dSolidDecompReactor : public KoDbDecompositionReactor
{
public:
    void record(const KoDbObjectId& history, const KoDbObjectId& solid)
    {
        if (!mRegistered) {
            if (KoDbDecompositionManager* manager = kodbGetDecompositionManager())
                (void)manager->addReactor(this);
            mRegistered = true;
        }
        mPairs.emplace_back(history, solid);
    }

    // The pairs are kept from the first until the end of the preparation, which gives each history back.
    void endDecomposition() override
    {
        if (KoDbDecompositionManager* manager = kodbGetDecompositionManager())
            (void)manager->removeReactor(this);
        mRegistered = false;
        for (const auto& [history, solid] : mPairs) {
            KoDbObject* opened = nullptr;
            if (kodbForceOpenObjectOnLockedLayer(opened, history, KoDb::kForWrite) != Tarn::eOk)
                continue;
            (void)opened->setOwnerId(solid);
            (void)opened->close();
        }
        mPairs.clear();
    }

private:
    std::vector<std::pair<KoDbObjectId, KoDbObjectId>> mPairs;
    bool mRegistered = false;
};

// Thread rule: used by the thread that saves a drawing, one save at a time.
KoDb3dSolidDecompReactor gReactor;

} // namespace

namespace kodb {

void recordSolidHistoryPair(const KoDbObjectId& history, const KoDbObjectId& solid)
{
    gReactor.record(history, solid);
}

} // namespace kodb
