/*
 * Plain data: the restrictions of a value set, each paired with a use flag, and the description of
 * a lookup column. Neither class has methods, so rules between fields are up to the code that
 * writes them.
 */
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
    // A number below counts only while its flag is set; it may keep an old value otherwise.
    bool useMinimum = false;
    bool useMaximum = false;
    bool useIncrement = false;
    bool useValueList = false;
    double minimum = 0.0;
    double maximum = 0.0;
    double increment = 0.0;
    std::vector<double> valueList;
};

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
