#pragma once

#include <kodb/foundation/basics/error_status.h>

#include "symbols/layer_states/tree_archive.h"

#include <memory>
#include <set>
#include <string>

class KoDbDatabase;
class KoLyLayerFilter;

namespace kodb::tree {

/// A filter from a node: its name and, for a filter node, the expression its settings describe. eMakeMeProxy for
/// settings with a sort order that the filter cannot keep; eInvalidInput for a node the filter cannot take.
Tarn::ErrorStatus readFromTreeNode(KoLyLayerFilter& filter, const Node& node);
/// A node from a filter; eNotApplicable for an expression the node's settings cannot say exactly.
Tarn::ErrorStatus writeToTreeNode(const KoLyLayerFilter& filter, Node& node);
/// The node that a filter is written as, or null when the filter has none.
std::unique_ptr<Node> nodeFor(const KoLyLayerFilter& filter);

/// Whether the drawing keeps a layer-manager tree.
bool treePresent(KoDbDatabase* database);
/// The drawing's tree, or null; `foreign` tells whether another program wrote it.
std::unique_ptr<Node> readTreeState(KoDbDatabase* database, bool& foreign);
/// Replaces the drawing's tree; the drawing must keep one already.
Tarn::ErrorStatus writeTreeState(KoDbDatabase* database, const Node& root);

/// Merges the nodes below `node` into the filters below `parent`. A tree of this program gives way to the stored
/// filters; a foreign one updates them, and renames the property nodes whose filters an old record replaced.
void mergeTree(KoLyLayerFilter& parent, const Node& node, bool foreign, const std::set<std::u16string>* replaced,
               KoLyLayerFilter*& current);

} // namespace kodb::tree
