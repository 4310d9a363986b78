#pragma once

// Reuse of a known update result. When the references of one dynamic definition are set one after another to the
// same value, each starts from the state of the one before it: the same representation block, equal instance data
// and history, the same property and value. The full update of such a reference gives it a copy of the shared
// block, evaluates the copy to the geometry that the one before reached, finds that one's block equivalent, points
// the reference at it and erases the copy. The result of one such update is kept; a later update that starts from
// the same state, with nothing else changed in the drawing since, points its reference at the kept block and writes
// its instance data and history as the full update does, without the copy of the entities, their evaluation and the
// search. The drawing reached, and every file written of it, is the one the full update gives: a stand-in for the
// copy (its block record and one small object for each further handle the copy took) is made and erased at once,
// so that handles, the block table and the count of objects come out as the full update leaves them. What database
// reactors hear and what undo records inside the command differ: the copy's entities are neither cloned, changed
// nor erased.
//
// The kept result stands only while the drawing changes through nothing but the updates that made or used it: every
// notification that the representation index's drawing reactor hears moves a stamp, as do the end of a deep clone,
// the end of a drawing and a change of a drawing's notification suppression; a result is used only under the stamp
// it was kept with. When in doubt the full update runs.
//
// Thread rule: used on the thread that evaluates dynamic blocks, one call at a time.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KoDbDatabase;
class KoDbEvalGraph;
class KoDbEvalVariant;
class KoDbImpBlockRefContext;
class KoString;
struct resbuf;

namespace kodb::dynblocks {

/// Instance data of one element, as its element wrote it.
struct ElementData
{
    std::uint32_t nodeId = 0;
    resbuf* chain = nullptr;
};

/// A definition's graph copied for a reference, with the reference's instance data loaded and evaluated again,
/// kept for the contexts of references whose preparation would reach the same state: of the same drawing,
/// definition, block shown and graph key, with a data cache of the same bytes, under the same stamp. Contexts
/// that share it only read it; one that would write takes a copy of its own first.
struct PreparedGraph
{
    PreparedGraph();
    ~PreparedGraph();
    PreparedGraph(const PreparedGraph&) = delete;
    PreparedGraph& operator=(const PreparedGraph&) = delete;

    std::unique_ptr<KoDbEvalGraph> graph;
    std::vector<std::uint32_t> nodes;
    const KoDbDatabase* database = nullptr;
    KoDbObjectId definition;
    KoDbObjectId block;
    std::u16string graphKey;
    std::uint64_t stamp = 0;
    std::uint64_t suppressions = 0;
    std::string cache;
};

/// Gives the context, which has no graph yet, the kept prepared state when its own preparation would reach it;
/// false otherwise.
bool sharePreparation(KoDbImpBlockRefContext& context);
/// Keeps the state that the context has just prepared for the contexts that follow, and lets the context share
/// it; nothing when the state cannot be keyed.
void keepPreparation(KoDbImpBlockRefContext& context);
/// Gives a context that shares a prepared state that no other context shares that state's graph as its own
/// copy; false when others share it.
bool takeBackPreparation(KoDbImpBlockRefContext& context);
/// Drops the prepared state kept for the drawing, or whatever is kept for a null one.
void dropPreparation(const KoDbDatabase* database);

/// Turns the reuse on or off (on by default); turned off, the kept result is dropped.
void setResultReuse(bool on);
/// How many updates took a kept result since the program began.
std::uint64_t resultReuseCount();

/// Moves the stamp under which a kept result stands: the drawing changed.
void moveDrawingStamp();

/// Where the changes of a drawing stood at one moment: the stamp and the count of changes of notification
/// suppression, and whether the drawing's changes were heard then.
struct DrawingMoment
{
    std::uint64_t stamp = 0;
    std::uint64_t suppressions = 0;
    bool heard = false;
};
/// The moment of the drawing now.
DrawingMoment drawingMoment(const KoDbDatabase* database);
/// Whether the drawing may have changed since `before`: also whenever its changes were not heard then.
bool drawingChangedSince(const KoDbDatabase* database, const DrawingMoment& before);
/// Counts an equivalence question of a compaction that was answered no.
void noteEquivalenceRefused();

/// What one update of a reference in a database was before it ran, so that its end can keep its result. An update
/// that ends by an exception may leave the drawing half changed: when the watch goes while an exception leaves the
/// update, it drops the kept result, whether kept before the update or taken by it, without allocating.
struct UpdateWatch
{
    struct Start;

    UpdateWatch();
    ~UpdateWatch();
    UpdateWatch(const UpdateWatch&) = delete;
    UpdateWatch& operator=(const UpdateWatch&) = delete;

    bool active = false;
    std::unique_ptr<Start> start;
    std::uint64_t refusals = 0;
    std::uint64_t seedStart = 0;
    std::uint64_t seedEvaluated = 0;
    std::uint64_t seedWritten = 0;
    std::int64_t countStart = 0;
    std::int64_t countEvaluated = 0;
    KoDbObjectId evaluatedBlock;

private:
    int mExceptions = 0;
};

/// Before the graph evaluates: points the reference at a kept result when its state before is the one the result
/// was kept from, and gives the update's status in `status`; true when taken. Otherwise notes in `watch` what the
/// end of the update needs to keep its result; false.
bool takeKnownResult(KoDbImpBlockRefContext& context, UpdateWatch& watch, Tarn::ErrorStatus& status);
/// In the set of a property, before anything writes to the graph: when the context shares the prepared state that
/// a kept result started from and the set is the one that result made, points the reference at the kept block
/// and writes what the update writes without the graph; true when taken, with the set's status in `status`.
bool takeKnownResultBeforeEvaluation(KoDbImpBlockRefContext& context, std::uint32_t nodeId, const KoString& property,
                                     const KoDbEvalVariant& value, Tarn::ErrorStatus& status);
/// After the graph evaluated, before the instance data and history are written.
void updateEvaluated(KoDbImpBlockRefContext& context, UpdateWatch& watch);
/// After the instance data and history were written.
void updateWritten(KoDbImpBlockRefContext& context, UpdateWatch& watch);
/// Once the representation context ended: keeps the result of a sound update whose compaction pointed the
/// reference at another block and erased its copy.
void updateEnded(KoDbImpBlockRefContext& context, const UpdateWatch& watch, Tarn::ErrorStatus status);

} // namespace kodb::dynblocks
