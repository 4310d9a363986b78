#pragma once

#include <kodb/parametric/evaluation/eval_expr.h>

#include <memory>

namespace kodb::fields {
struct FieldRef;
}

/// A node of a field graph (run-time class "KoDbFieldGraphNode"): the field it evaluates, none for the root.
class KoDbFieldGraphNode : public KoDbEvalExpr
{
    KORX_DECLARE_MEMBERS(KoDbFieldGraphNode);

public:
    explicit KoDbFieldGraphNode(const kodb::fields::FieldRef* field = nullptr);
    ~KoDbFieldGraphNode() override;

    const kodb::fields::FieldRef* field() const { return mField.get(); }
    /// Evaluates the field with the record of the pair "KOFD_EVALFIELDS": eInvalidContext without a context,
    /// eNullObjectPointer for a null record, the lookup's failure; eOk for the root.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;

private:
    std::unique_ptr<kodb::fields::FieldRef> mField;
};
