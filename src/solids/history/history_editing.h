#pragma once

// The steps that the edits of a history share.

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/solids/history/history_node.h>

#include "solids/history/history_imp.h"

#include <cstdint>
#include <vector>

class KoDbShHistory;
class KoDbShSubentDisplayData;
class KoDbShSubents;

namespace kodb::history {

/// Gives a node's step back to the manager; memory that is still short leaves it given.
void giveBackStep(KoDbShHistoryNode& node);
/// The sink's body for the caller, or the substitute made of the sources with eNoEvaluatedBody.
Tarn::ErrorStatus handOutSink(const KoDbImpShHistory& history, BODY*& body);
/// Takes a node out of the history, joining its operand to its consumer; the sink moves to the operand when the
/// node was the sink.
Tarn::ErrorStatus removeNodeFromHistory(KoDbImpShHistory& history, std::uint32_t nodeId);
/// Makes the sink ready for an operation: a primitive without a step id gets one and is made again under it (and
/// a set of sub-entities resolves to it); an operation node gets a copy of the operand body it handed out.
/// stepGiven tells whether a step id was newly given.
Tarn::ErrorStatus prepareSink(KoDbImpShHistory& history, BODY* operandBody, KoDbShSubents* subents, bool& stepGiven);
/// Gives a step id to every node without one, booleans aside, once the history has two nodes.
Tarn::ErrorStatus assignStepIds(KoDbImpShHistory& history);
/// The same, given telling the nodes that took a step, so that an edit that fails later can give them back; a run
/// that throws gives its steps back itself, and closes the name manager.
Tarn::ErrorStatus assignStepIds(KoDbImpShHistory& history, std::vector<std::uint32_t>& given);
/// Takes back the steps that assignStepIds gave the nodes listed, as far as memory lets it; the list ends empty.
void giveBackSteps(KoDbImpShHistory& history, std::vector<std::uint32_t>& given);
/// Takes nodes made by an edit out again and makes the old sink the sink, giving back a step id that the edit gave.
Tarn::ErrorStatus dropNewNodes(KoDbImpShHistory& history, const KoArray<std::uint32_t>& nodeIds, std::uint32_t oldSink,
                               bool stepGiven);
/// Takes out the colour and material nodes whose change no part of the evaluated body carries any more, a later
/// change of the same kind having covered it. eInvalidInput for a history outside a database.
Tarn::ErrorStatus cleanupSubentDisplayHistory(KoDbShHistory& history);

/// What a change of a part's look put into a history: the caller that cannot use the body the change handed out
/// takes it back, and one that can finishes it, which takes out the display nodes whose change the new one covers.
struct DisplayChange
{
    KoDbImpShHistory* history = nullptr;
    std::uint32_t oldSink = 0;
    bool stepGiven = false;
    KoArray<std::uint32_t> made;
    /// The change names a part of a node of the history: its node, if any, went in after that node.
    bool atNode = false;
    std::uint32_t inserted = 0;
    std::vector<std::uint32_t> given;
    /// The selected records of the display changes that the new one covers.
    std::vector<ShSubentDisplayRecord> covered;
    /// A covered node taken out of its chain before the evaluation and kept in the graph joined to nothing: its
    /// operand, its consumer (0 for none) and whether it was the sink.
    struct Detached
    {
        std::uint32_t nodeId = 0;
        std::uint32_t from = 0;
        std::uint32_t to = 0;
        bool wasSink = false;
    };
    std::vector<Detached> detached;
    /// The stored-body node whose body the change stamps, and a copy of that body as it was.
    std::uint32_t storedNode = 0;
    BODY* storedBody = nullptr;
    /// The caller's set that names parts of the stored body: a take-back resolves it against the body that stands.
    KoDbShSubents* storedSet = nullptr;

    /// Keeps a copy of a stored-body node's body, which a take-back puts back; eCopyFailed when it cannot be had.
    Tarn::ErrorStatus keepStoredBody(KoDbImpShHistory& history, std::uint32_t nodeId);
    /// Takes the nodes of covered records out of their chains and keeps them aside, and keeps the stored-body
    /// records for finish; the failure of a node that cannot be taken out, those before it kept aside.
    Tarn::ErrorStatus detach(const std::vector<ShSubentDisplayRecord>& records);
    /// Puts the nodes kept aside back, takes out the nodes the change made and gives back the steps it gave, the
    /// old sink the sink again; the failure of the take-back when memory stays short.
    Tarn::ErrorStatus takeBack();
    /// Takes out the covered nodes and those kept aside; those that memory keeps stay.
    void finish();
};

/// The history's change of the look of parts of its sink, as KoDbShHistory::setSubentDisplay, leaving what it put
/// in to the caller's change when it answers success; a failure has taken it back already. A set that names parts
/// of a stored body records nothing in the change, as its look is stamped on the body itself.
Tarn::ErrorStatus setSubentDisplay(KoDbShHistory& history, KoDbShSubents& subents, const KoDbShSubentDisplayData& data,
                                   BODY*& body, DisplayChange& change);

} // namespace kodb::history
