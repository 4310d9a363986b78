#pragma once

// The state of an evaluation expression.

#include <kodb/parametric/evaluation/eval_expr.h>

#include "database/objects/object_imp.h"

#include <cstdint>

class KoDbImpEvalExpr : public KoDbImpObject
{
public:
    /// The format pair that expressions record with their data.
    static constexpr std::uint32_t kFormatMajor = 27;
    static constexpr std::uint32_t kFormatMinor = 53;

    explicit KoDbImpEvalExpr(KoDbEvalExpr* owner) : KoDbImpObject(owner) {}

    KoDbEvalVariant value;
    std::uint32_t nodeId = 0;
    /// The graph that holds the expression while that graph is in no database; not owned, not filed.
    KoDbEvalGraph* graph = nullptr;
    std::uint32_t formatMajor = kFormatMajor;
    std::uint32_t formatMinor = kFormatMinor;
};

namespace kodb::evaluation {

inline KoDbImpEvalExpr* impOf(const KoDbEvalExpr* expression)
{
    return static_cast<KoDbImpEvalExpr*>(expression->imp());
}

/// The binary form of a value: its type code, then the payload by the data kind of that code. A value of the
/// object-id type keeps the stored layout, a 32-bit integer, but reads back as the null id: a number from a file
/// never becomes an id.
Tarn::ErrorStatus writeValue(KoDbZsfFiler* filer, const KoDbEvalVariant& value);
Tarn::ErrorStatus readValue(KoDbZsfFiler* filer, KoDbEvalVariant& value);

} // namespace kodb::evaluation

namespace kodb::evaluation {

/// A value stored as one exchange item: a text (1), a 3D point (11), a real (40) or a 32-bit integer (90); an
/// item of another code leaves the value empty. The filer's status.
Tarn::ErrorStatus readValue(KoDbZtxFiler* filer, KoDbEvalVariant& value);

} // namespace kodb::evaluation
