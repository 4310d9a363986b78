// Picking a solid's parts and history nodes: the parts of its own body answer through the body; history nodes, and
// parts that carry the primitive index of a node, answer through the history.

#include <kodb/database/core/doc_lock.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/history_node.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "entities/modeler_base/modeler_calls.h"
#include "foundation/basics/whole_append.h"
#include "solids/entities/modeler_entity.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/history/history_editing.h"
#include "solids/history/history_imp.h"
#include "solids/modeler/pers_subent_manager_imp.h"

#include <memory>

using namespace kodb::history;

namespace {

KoDbImp3dSolid& solidImpOf(const KoDb3dSolid& solid)
{
    return *static_cast<KoDbImp3dSolid*>(solid.imp());
}

/// The solid's history, open for a while; null when it does not open.
class HistoryFor
{
public:
    HistoryFor(const KoDb3dSolid& solid, KoDb::OpenMode mode)
    {
        mStatus = solidImpOf(solid).openHistory(mode, mHistory, false);
        if (mStatus != Tarn::eOk)
            mHistory = nullptr;
    }
    ~HistoryFor() { KoDbImp3dSolid::closeHistory(mHistory); }
    HistoryFor(const HistoryFor&) = delete;
    HistoryFor& operator=(const HistoryFor&) = delete;

    KoDbShHistory* get() const { return mHistory; }
    KoDbShHistory* operator->() const { return mHistory; }
    Tarn::ErrorStatus status() const { return mStatus; }

private:
    KoDbShHistory* mHistory = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eNullObjectPointer;
};

bool isPart(KoDb::SubentType type)
{
    return type == KoDb::kSubentFace || type == KoDb::kSubentEdge || type == KoDb::kSubentVertex;
}

/// Whether the solid has a history of more than one node, as KoDbImp3dSolid::hasHistory answers, but a history or a
/// list of its nodes that found no memory is that failure, not "no": a pick would then name a part of the solid's
/// own body for one of a node.
Tarn::ErrorStatus historyOfSeveralNodes(const KoDb3dSolid& solid, bool& several)
{
    several = false;
    const HistoryFor opened(solid, KoDb::kForRead);
    if (!opened.get())
        return opened.status() == Tarn::eOutOfMemory ? Tarn::eOutOfMemory : Tarn::eOk;
    const KoDbImpShHistory* history = impOf(opened.get());
    if (history->graph.isEmpty())
        return Tarn::eOk;
    KoArray<std::uint32_t> ids;
    const Tarn::ErrorStatus listed = history->allNodeIds(ids);
    if (listed == Tarn::eOutOfMemory)
        return listed;
    several = listed == Tarn::eOk && ids.length() >= 2;
    return Tarn::eOk;
}

/// The history's display records brought up to date before the step ids of a pick are read.
void tidyForPicking(const KoDb3dSolid& solid)
{
    std::unique_ptr<KoAxDocLock> lock;
    if (solid.database())
        lock = std::make_unique<KoAxDocLock>(solid.database());
    const HistoryFor history(solid, KoDb::kForWrite);
    if (history.get())
        (void)cleanupSubentDisplayHistory(*history.get());
}

} // namespace

void* KoDb3dSolid::internalSubentPtr(const KoDbSubentId& id) const
{
    const KoDbImp3dSolid& imp = solidImpOf(*this);
    const bool ofNode = id.type() == KoDb::kSubentOfClass && imp.hasHistory();
    const bool ofPrimitive = isPart(id.type()) && KoDbShHistory::isComplexIndex(id);
    if (!ofNode && !ofPrimitive)
        return imp.acisSubentPtr(id);
    const HistoryFor history(*this, KoDb::kForRead);
    return history.get() ? history->internalSubentPtr(id) : nullptr;
}

KoDbEntity* KoDb3dSolid::subentPtr(const KoDbFullSubentPath& path) const
{
    const KoDbSubentId& id = path.subentId();
    if (!KoDbShHistory::isComplexIndex(id))
        return isPart(id.type()) ? kodb::modelerSubentPtr(solidImpOf(*this), path) : nullptr;
    const HistoryFor history(*this, KoDb::kForRead);
    return history.get() ? history->subentPtr(path) : nullptr;
}

Tarn::ErrorStatus KoDb3dSolid::getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                                        KoArray<std::int64_t>& markers) const
{
    const KoDbImp3dSolid& imp = solidImpOf(*this);
    if (imp.drawnBySection())
        return Tarn::eNotApplicable;
    const KoDbSubentId& id = path.subentId();
    if (id.type() != KoDb::kSubentOfClass && !KoDbShHistory::isComplexIndex(id))
        return imp.getGsMarkersAtSubentPath(path, markers);
    if (id.type() == KoDb::kSubentOfClass && imp.history.isEmpty())
        return Tarn::eNotApplicable;
    const HistoryFor history(*this, KoDb::kForRead);
    if (!history.get())
        return Tarn::eInvalidInput;
    // A node whose source shape is not drawn shows through the parts of the body that its step made. Markers that
    // an answer gave before it failed go before the history is asked the other way, and so does the list of a
    // failure, which comes back as it came.
    const std::int32_t before = markers.length();
    Tarn::ErrorStatus status = Tarn::eNotApplicable;
    if (id.type() == KoDb::kSubentOfClass && !imp.shownPrimitives.contains(id.index())) {
        status = history->getGsMarkersFromStepId(path, markers, imp.solidBody());
        if (status == Tarn::eOk || status == Tarn::eOutOfMemory) {
            if (status != Tarn::eOk)
                markers.setLogicalLength(before);
            return status;
        }
        markers.setLogicalLength(before);
    }
    status = history->getGsMarkersAtSubentPath(path, markers, imp.solidBody());
    if (status != Tarn::eOk)
        markers.setLogicalLength(before);
    return status;
}

Tarn::ErrorStatus KoDb3dSolid::getSubentPathsAtGsMarker(KoDb::SubentType, std::int64_t, const KoGePoint3d&,
                                                        const KoGeFastTransform&, std::int32_t& pathCount,
                                                        KoDbFullSubentPath*& paths, std::int32_t,
                                                        const KoDbObjectId*) const
{
    pathCount = 0;
    paths = nullptr;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDb3dSolid::getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                                        const KoGePoint3d&, const KoGeMatrix3d&,
                                                        std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                                        std::int32_t insertCount, const KoDbObjectId* inserts) const
{
    pathCount = 0;
    paths = nullptr;
    const KoDbImp3dSolid& imp = solidImpOf(*this);
    if (gsMarker == 0)
        return Tarn::eInvalidInput;
    if (imp.drawnBySection())
        return Tarn::eNotApplicable;
    const std::int32_t primitive = kodb::modelerGsMarkerNodeId(gsMarker);
    bool history = false;
    if (const Tarn::ErrorStatus status = historyOfSeveralNodes(*this, history); status != Tarn::eOk)
        return status;
    if (type == KoDb::kSubentOfClass && history && primitive == 0) {
        // The nodes behind a part of the solid's own body: those whose steps made it.
        std::int32_t baseCount = 0;
        KoDbFullSubentPath* base = nullptr;
        if (const Tarn::ErrorStatus status = imp.getSubentPathsOfGsMarker(gsMarker, baseCount, base);
            status != Tarn::eOk)
            return status;
        const std::unique_ptr<KoDbFullSubentPath[]> owned(base);
        tidyForPicking(*this);
        ManagerAccess manager(fullModeler() ? openPersSubentManager(this, KoDb::kForRead) : nullptr);
        if (!manager.get())
            return Tarn::eInvalidInput;
        // Every step in the order first seen; one left out for want of room would name a node too few.
        KoArray<std::uint32_t> steps;
        kodb::WholeAppend listed(steps);
        for (std::int32_t i = 0; i < baseCount; ++i) {
            KoArray<std::uint32_t> found;
            if (ENTITY* part = imp.acisSubentPtr(base[i].subentId()))
                if (kodb::findStepIdsOfEntity(*manager.get(), part, true, found) != Tarn::eOk)
                    return Tarn::eOutOfMemory;
            for (std::int32_t j = 0; j < found.length(); ++j)
                if (!steps.contains(found[j]))
                    (void)listed.add(found[j]);
        }
        (void)manager.close();
        if (!listed.whole())
            return Tarn::eOutOfMemory;
        if (steps.isEmpty())
            return Tarn::eOk;
        // A history that does not open names no nodes, unless it was memory that it lacked.
        const HistoryFor opened(*this, KoDb::kForRead);
        if (!opened.get())
            return opened.status() == Tarn::eOutOfMemory ? Tarn::eOutOfMemory : Tarn::eOk;
        paths = new KoDbFullSubentPath[static_cast<std::size_t>(steps.length())];
        pathCount = steps.length();
        // A node that could not be looked at for want of memory is not a step without a node, nor is a path that
        // found no room for the solid's id: the pick fails.
        Tarn::ErrorStatus status = Tarn::eOk;
        for (std::int32_t i = 0; i < steps.length() && status == Tarn::eOk; ++i) {
            std::int32_t index = 0;
            if (impOf(opened.get())->primitiveIndexOfStep(steps[i], index) == Tarn::eOutOfMemory)
                status = Tarn::eOutOfMemory;
            if (status != Tarn::eOk || index == 0)
                continue;
            paths[i] =
                KoDbFullSubentPath(objectId(), KoDbSubentId(KoDb::kSubentOfClass, index, KoDbShHistoryNode::desc()));
            if (paths[i].objectIds().length() != 1)
                status = Tarn::eOutOfMemory;
        }
        return kodb::handOutPathsUnderInserts(status, paths, pathCount, insertCount, inserts);
    }
    if (!history || primitive == 0)
        return kodb::modelerPathsAtMarker(imp, type, gsMarker, pathCount, paths, insertCount, inserts);
    const HistoryFor opened(*this, KoDb::kForRead);
    if (!opened.get())
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = opened->getSubentPathsAtGsMarker(type, gsMarker, pathCount, paths);
    return kodb::handOutPathsUnderInserts(status, paths, pathCount, insertCount, inserts);
}
