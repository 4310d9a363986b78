#pragma once

// The connection slots of actions: the pairs (node, connection) through which an action reads its parameters,
// and the first steps of every action's evaluation.

#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

class KoDbBlockAction;
class KoDbBlockElement;
class KoDbEntity;
class KoDbEvalContext;
class KoDbEvalGraph;
class KoDbZsfFiler;
class KoString;

namespace kodb::dynblocks {

struct ConnectionSlot;

/// The purposes of an evaluation that a context marks: re-evaluating from stored instance data, evaluating the
/// active node after an edit, and replaying recorded edits.
constexpr std::uintptr_t kEvalModeReload = 1;
constexpr std::uintptr_t kEvalModeEdit = 2;
constexpr std::uintptr_t kEvalModeReplay = 3;

/// Whether the node of the graph offers the connection with the type; the node is opened for read and closed.
bool offersConnection(const KoDbEvalGraph* graph, std::uint32_t nodeId, const KoString& name,
                      KoDbEvalVariant::Type type);

/// The object ids of the action's graph's nodes, from the last node to the first; nodes that do not open are passed
/// over, and none come when the graph does not open.
KoDbObjectIdArray objectIdsOfNodes(const KoDbBlockAction* action, const std::vector<std::uint32_t>& nodes);

/// Whether the evaluation that starts at the node would run round a cycle, as an edge just added to it may make
/// it; the graph's activation is cleared again.
bool closesCycle(KoDbEvalGraph* graph, std::uint32_t nodeId);

/// The first steps of an action's evaluation: the action open for write; eOk without anything read (proceed
/// false) under the mode that reloads stored data, or when one of the slots is free; eNullNodeId in no graph;
/// then the value of each slot, in the order of the indices, read from its node. eWrongObjectType for a node
/// that has no connections.
Tarn::ErrorStatus beginEvaluation(KoDbBlockAction* action, const KoDbEvalContext* context,
                                  std::initializer_list<std::size_t> slots, KoDbEvalVariant* values, bool& proceed);
/// The values of the slots from their nodes, without the guard and the write test.
Tarn::ErrorStatus readSlotValues(const KoDbBlockAction* action, std::initializer_list<std::size_t> slots,
                                 KoDbEvalVariant* values);

/// A slot in binary filing: the node id and the connection name.
Tarn::ErrorStatus writeSlot(KoDbZsfFiler* filer, const ConnectionSlot& slot);
Tarn::ErrorStatus readSlot(KoDbZsfFiler* filer, ConnectionSlot& slot);

/// The value that a context keeps under the key; eNullPtr without a context.
Tarn::ErrorStatus contextValue(const KoDbEvalContext* context, const char16_t* key, void*& value);
/// Whether an attribute, or an attribute definition, that is not constant stays where its user put it: its
/// position is not locked in the block.
bool keepsItsPlace(const KoDbEntity* entity);
/// Whether the element's fields, as last read, were written by version 25 of a maintenance release after the one
/// given, or by a later version; false while its release is unknown.
bool instanceVersionAfter(const KoDbBlockElement* element, std::uint32_t after);

} // namespace kodb::dynblocks
