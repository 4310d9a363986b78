// The walk over a history's nodes, and what a history does through it: the naming data of a copy made by a deep
// clone, and a copy of another history's graph.

#include <kodb/database/objects/open.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/solids/history/history.h>

#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "solids/modeler/pers_subent_manager_imp.h"

using namespace kodb::history;

KoDbShNodeIterator::KoDbShNodeIterator(const KoDbShHistory* history, KoDb::OpenMode mode, bool leavesOnly,
                                       bool openErased)
{
    if (!history)
        return;
    mStatus = history->openGraph(mode, mGraph, openErased);
    if (mStatus != Tarn::eOk || !mGraph) {
        mGraph = nullptr;
        return;
    }
    // A list that cannot be had whole gives an empty walk with the failure as its status, so that no walk passes
    // over nodes it never saw. One that throws closes the graph again: no destructor runs for a walk that was
    // never made.
    try {
        KoArray<std::uint32_t> all;
        mStatus = mGraph->getAllNodes(all);
        if (mStatus == Tarn::eOk && leavesOnly && all.length() >= 2) {
            for (std::int32_t i = 0; i < all.length() && mStatus == Tarn::eOk; ++i) {
                bool leaf = false;
                mStatus = isLeaf(*mGraph, all[i], leaf);
                if (mStatus == Tarn::eOk && leaf && mIds.append(all[i]) < 0)
                    mStatus = Tarn::eOutOfMemory;
            }
        } else if (mStatus == Tarn::eOk) {
            mIds = std::move(all);
        }
    } catch (...) {
        close();
        throw;
    }
    if (mStatus != Tarn::eOk)
        mIds.setLogicalLength(0);
}

KoDbShNodeIterator::~KoDbShNodeIterator()
{
    close();
}

void KoDbShNodeIterator::start(bool backwards)
{
    mPosition = backwards ? mIds.length() - 1 : 0;
}

void KoDbShNodeIterator::step(bool backwards)
{
    mPosition += backwards ? -1 : 1;
}

bool KoDbShNodeIterator::done() const
{
    return mPosition < 0 || mPosition >= mIds.length();
}

std::uint32_t KoDbShNodeIterator::currentId() const
{
    if (done() || mStatus != Tarn::eOk || !mGraph || mGraph->isErased())
        return 0;
    return mIds[mPosition];
}

Tarn::ErrorStatus KoDbShNodeIterator::openCurrentNode(KoDb::OpenMode mode, KoDbShHistoryNode*& node) const
{
    node = nullptr;
    const std::uint32_t id = currentId();
    if (id == 0)
        return Tarn::eInvalidInput;
    KoDbObject* object = nullptr;
    if (const Tarn::ErrorStatus status = mGraph->getNode(id, mode, object); status != Tarn::eOk)
        return status;
    node = KoDbShHistoryNode::cast(object);
    if (!node) {
        closeIfResident(object);
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

void KoDbShNodeIterator::close()
{
    closeIfResident(mGraph);
    mGraph = nullptr;
}

Tarn::ErrorStatus KoDbShHistory::clonePersSubentNamingData(KoDbPersSubentManager::KoCloner* cloner)
{
    assertWriteEnabled();
    if (impOf(this)->graph.isEmpty())
        return Tarn::eOk;
    KoDbShNodeIterator nodes(this, KoDb::kForRead);
    if (nodes.status() != Tarn::eOk)
        return nodes.status();
    // The names of the nodes' bodies come from this history's own steps, which its nodes hold until they take
    // their copies: the renaming looks for those alone.
    KoArray<std::uint32_t> steps;
    KoArray<std::uint32_t> others;
    for (nodes.start(); !nodes.done(); nodes.step()) {
        KoDbShHistoryNode* node = nullptr;
        if (nodes.openCurrentNode(KoDb::kForRead, node) != Tarn::eOk)
            continue;
        node->collectPersSubentNamingData(steps, others);
        closeIfResident(node);
    }
    if (cloner && steps.length() > 0)
        cloner->setBodyRenamingSteps(steps);
    // A name made from another, like the edge a Boolean cut from a face and the round of that edge, is traced to
    // its step through the names of all the bodies, taken before any is renamed; the names its persistent
    // sub-entities hold are renamed with them.
    if (cloner) {
        cloner->addBodyRenamingSubents(others);
        for (nodes.start(); !nodes.done(); nodes.step()) {
            KoDbShHistoryNode* node = nullptr;
            if (nodes.openCurrentNode(KoDb::kForRead, node) != Tarn::eOk)
                continue;
            cloner->addBodyRenamingSources(impOf(node)->body);
            closeIfResident(node);
        }
    }
    for (nodes.start(); !nodes.done(); nodes.step()) {
        KoDbShHistoryNode* node = nullptr;
        if (nodes.openCurrentNode(KoDb::kForWrite, node) != Tarn::eOk)
            continue;
        node->clonePersSubentNamingData(cloner);
        closeIfResident(node);
    }
    if (cloner)
        cloner->setBodyRenamingSteps(KoArray<std::uint32_t>());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpShHistory::copyGraphFrom(const KoDbObjectRef& source)
{
    if (source.isEmpty())
        return Tarn::eNullObjectPointer;
    KoDbEvalGraph* opened = nullptr;
    if (source.pointer()) {
        opened = KoDbEvalGraph::cast(source.pointer());
        if (!opened)
            return Tarn::eNullObjectPointer;
    } else if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(opened, source.id(), KoDb::kForRead);
               status != Tarn::eOk) {
        return status;
    }
    auto* copy = KoDbEvalGraph::cast(opened->clone());
    if (!source.pointer())
        (void)opened->close();
    if (!copy)
        return Tarn::eCopyFailed;
    graph.setPointer(copy);
    return Tarn::eOk;
}
