// Reaching a solid's history and its nodes in the tests of this room.
#pragma once

#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/history/history.h>

#include "solids/entities/solid3d_imp.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kodb::test {

/// The solid's history, opened in the mode; null, with a failure, when it cannot be opened.
inline KoDbShHistory* historyOf(const KoDb3dSolid& solid, KoDb::OpenMode mode)
{
    KoDbShHistory* history = nullptr;
    EXPECT_EQ(static_cast<KoDbImp3dSolid*>(solid.imp())->openHistory(mode, history, false), Tarn::eOk);
    return history;
}

/// Runs edit on the node that makes the history's primitive at the index, opened for write as a Node, and then
/// closes the history, which the caller opened for write. Call it within ASSERT_NO_FATAL_FAILURE: a node that is
/// missing or of another class is a fatal failure.
template <class Node, class Edit>
void editPrimitiveNode(KoDbShHistory& history, std::int32_t index, Edit edit)
{
    std::uint32_t nodeId = 0;
    ASSERT_EQ(history.nodeIdAtPrimitiveIndex(index, nodeId), Tarn::eOk);
    {
        kodb::history::GraphAccess graph(*kodb::history::impOf(&history), KoDb::kForRead);
        kodb::history::NodeAccess<Node> node(*graph, nodeId, KoDb::kForWrite);
        ASSERT_NE(node.get(), nullptr);
        edit(*node.get());
    }
    EXPECT_EQ(history.close(), Tarn::eOk);
}

} // namespace kodb::test
