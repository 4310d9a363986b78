#pragma once

#include <kodb/fields/expressions/compound_unit.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbEvalVariant;
struct KoDbImpExpressionValue;

/// A value that crosses the expression evaluator's boundary: a typed value, its unit and the code of the message
/// that its last check gave (0 when none). The kinds that the evaluator computes with are 40 real, 90 integer and
/// 11 point; integers are kept as doubles and given out truncated to 32 bits (-2147483648 when they do not fit).
/// A text is copied in and out. Copies are independent.
class KODB_API KoDbExpressionValue
{
public:
    /// The empty value (type -9999), unitless.
    KoDbExpressionValue();
    KoDbExpressionValue(const KoDbEvalVariant& value, const KoDbExpressionCompoundUnit& unit);
    explicit KoDbExpressionValue(const KoDbEvalVariant& value);
    KoDbExpressionValue(const KoDbExpressionValue& other);
    KoDbExpressionValue& operator=(const KoDbExpressionValue& other);
    virtual ~KoDbExpressionValue();

    /// The type code: -9999 none, 1 text, 11 point, 40 real, 90 integer, 9999 function, or the code of a result
    /// buffer that a context gave.
    std::int16_t type() const;
    /// The value as a typed value.
    KoDbEvalVariant value() const;
    /// Replaces the value; the unit stays.
    void setValue(const KoDbEvalVariant& value);
    /// The first number of a real, an integer or a point (x), 0 for any other kind.
    double real() const;
    /// The three numbers of a point; a scalar gives its value as x.
    void getCoordinates(double& x, double& y, double& z) const;

    /// The unit the value is measured in; setting it leaves the value's numbers as they are.
    const KoDbExpressionCompoundUnit& unit() const;
    void setUnit(const KoDbExpressionCompoundUnit& unit);
    /// The message code that the evaluator's check of this value gave, 0 when none.
    std::int32_t status() const;

    /// The record the evaluator reads and writes; for the evaluator's own sources.
    KoDbImpExpressionValue& imp() { return *mImp; }
    const KoDbImpExpressionValue& imp() const { return *mImp; }

private:
    KoDbImpExpressionValue* mImp;
};
