#include "parametric/evaluation/evaluation_classes.h"
#include "parametric/evaluation/field_graph_node.h"

#include "runtime/classes/class_table.h"

#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_expr.h>
#include <kodb/parametric/evaluation/eval_graph.h>

namespace kodb {
namespace {

constexpr auto kEvaluationClasses = classList<KoDbEvalExpr, KoDbEvalConnectable, KoDbEvalGraph, KoDbEvalContext,
                                              KoDbEvalContextIterator, KoDbFieldGraphNode>;

} // namespace

KODB_FOLDER_TABLE(evaluationClassTable, kEvaluationClasses)

} // namespace kodb
