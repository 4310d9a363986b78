#pragma once

// The state of value sets and lookup columns.

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/parametric/dynblocks/lookup_table.h>
#include <kodb/parametric/dynblocks/param_value_set.h>

#include <cstdint>
#include <vector>

class KoDbImpBlockParamValueSet
{
public:
    bool angular = false;
    bool angDir = false;
    // A new set keeps its values from going below 0 and restricts them no further.
    bool useMinimum = true;
    bool useMaximum = false;
    bool useIncrement = false;
    bool useValueList = false;
    double minimum = 0.0;
    double maximum = 0.0;
    double increment = 0.0;
    std::vector<double> valueList;
};

namespace kodb::dynblocks {

/// The legal angles of an angular set from start in steps of step between lo and hi, in order. A step of 1e-6 or
/// less gives none. On a set with the reversed direction the range is mirrored and each angle mirrored back.
std::vector<double> legalAngles(const KoDbBlockParamValueSet& set, double start, double step, double lo, double hi);
/// The same for a set whose values are measured from the angle offset; none unless the set is angular with an
/// increment.
std::vector<double> legalAnglesFrom(const KoDbBlockParamValueSet& set, double base, double offset);

} // namespace kodb::dynblocks

class KoDbImpLookupColumnDesc
{
public:
    std::uint32_t connectableId = 0;
    KoDbEvalVariant::Type propertyType = KoDbEvalVariant::kNone;
    KoDbBlkParamPropertyDescriptor::UnitsType propertyUnits = KoDbBlkParamPropertyDescriptor::kNoUnits;
    bool isOutputColumn = false;
    KoString unmatchedValue = u"Custom";
    bool isInvertible = false;
    KoDbEvalVariant currentValue;
    KoString connectionName;
};
