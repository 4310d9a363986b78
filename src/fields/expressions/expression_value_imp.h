#pragma once

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/fields/expressions/compound_unit.h>
#include <kodb/fields/expressions/expression_value.h>
#include <kodb/foundation/strings/ko_string.h>

#include <cstdint>

/// The record of an expression value. Integers are held as doubles in the first slot; the type code tells them
/// from reals.
struct KoDbImpExpressionValue
{
    KoDbExpressionValue* owner = nullptr;
    std::int32_t status = 0;
    std::int16_t type = KoDbEvalVariant::kNone;
    double d[3] = {0.0, 0.0, 0.0};
    KoString text;
    KoDbEvalVariant::Function function = nullptr;
    KoDbExpressionCompoundUnit unit;

    void set(const KoDbEvalVariant& value);
    KoDbEvalVariant variant() const;
    /// Everything but the owner.
    void copyValue(const KoDbImpExpressionValue& other);
    void clear();

    bool isReal() const { return type == KoDbEvalVariant::kReal; }
    bool isInteger() const { return type == KoDbEvalVariant::kInt32; }
    bool isPoint() const { return type == KoDbEvalVariant::kPoint3d; }
    bool isScalar() const { return isReal() || isInteger(); }
    bool isNumeric() const { return isScalar() || isPoint(); }
};

namespace kodb::expr {

/// Values built from parts, for the evaluator and the functions.
KoDbImpExpressionValue realValue(double value, const KoDbExpressionCompoundUnit& unit);
KoDbImpExpressionValue integerValue(double value, const KoDbExpressionCompoundUnit& unit);
KoDbImpExpressionValue pointValue(double x, double y, double z, const KoDbExpressionCompoundUnit& unit);

} // namespace kodb::expr
