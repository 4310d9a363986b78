#pragma once

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbImpLookupColumnDesc;

/// One interval of the real line, open or closed at each end, possibly unbounded. Unbounded below is kept as the
/// smallest positive double and unbounded above as the largest double, as files store them; every comparison
/// treats them as minus and plus infinity.
class KODB_API KoDbLookupInterval
{
public:
    static constexpr double kUnboundedBelow = 2.2250738585072014e-308;
    static constexpr double kUnboundedAbove = 1.7976931348623157e308;

    KoDbLookupInterval();

    /// Stores the ends; an unbounded end is open, low above high gives the empty interval.
    void Set(double low, double high, bool closedBelow, bool closedAbove);
    void SetEmpty();
    void SetUnbounded();
    double Low() const;
    double High() const;
    bool IsClosedBelow() const;
    bool IsClosedAbove() const;
    bool IsEmpty() const;
    bool IsBoundedBelow() const;
    bool IsBoundedAbove() const;
    bool IsUnbounded() const;
    bool IsSingleton() const;
    /// By low end, then by high end.
    bool operator<(const KoDbLookupInterval& other) const;
    bool IsEqualTo(const KoDbLookupInterval& other, double tolerance) const;
    bool IsContainedBy(const KoDbLookupInterval& other, double tolerance) const;
    bool Contains(const KoDbLookupInterval& other, double tolerance) const;
    bool Contains(double value, double tolerance) const;
    KoDbLookupInterval Intersect(const KoDbLookupInterval& other, double tolerance) const;
    /// The smallest interval that holds both.
    KoDbLookupInterval Cover(const KoDbLookupInterval& other, double tolerance) const;
    /// Reads one number of an interval's text; a NaN refuses the text.
    using NumberParser = double (*)(const KoString& text);

    /// The interval as a user writes it: "[1,2)", "(,5]", "3". Each end is formatted with the format (a format of
    /// one double), or by doubleToString when it is null.
    void ToString(KoString& text, const char16_t* format) const;
    /// Reads an interval from the start of the text, each number by the parser (doubleFromString when null); false
    /// when it holds none. rest, when given, receives what follows what was read.
    bool FromString(const KoString& text, NumberParser parse, KoString* rest);
    static void doubleToString(double value, KoString& text);
    static double doubleFromString(const KoString& text);

private:
    bool mClosedBelow = false;
    bool mClosedAbove = false;
    double mLow = kUnboundedAbove;
    double mHigh = kUnboundedBelow;
};

/// A union of intervals, kept sorted and without overlaps.
class KODB_API KoDbLookupRange
{
public:
    KoDbLookupRange();

    void SetEmpty();
    void SetUnbounded();
    void SetToSingleNumber(double value);
    bool IsEmpty() const;
    bool IsUnbounded() const;
    bool IsSingleNumber() const;
    bool Contains(double value) const;
    /// A value of the range: false when it is empty.
    bool ArbitraryMember(double& value) const;
    /// Subset, equality and intersection.
    bool operator<=(const KoDbLookupRange& other) const;
    bool operator==(const KoDbLookupRange& other) const;
    KoDbLookupRange operator*(const KoDbLookupRange& other) const;
    void ToString(KoString& text, const char16_t* format) const;
    /// Reads intervals separated by commas, each number by the parser (doubleFromString when null); false, the
    /// range unchanged, when the text is not a range or is longer than 256 characters.
    bool FromString(const KoString& text, KoDbLookupInterval::NumberParser parse);
    const KoArray<KoDbLookupInterval>& intervals() const;

protected:
    /// Sorts the intervals and merges them until no two overlap.
    void resolve();

private:
    KoArray<KoDbLookupInterval> mIntervals;
    double mTolerance = 1e-5;
};

/// A column of a lookup table: the parameter that it stands for (its node and connection), whether it is read
/// from or written to, and the text offered when no row matches.
class KODB_API KoDbLookupColumnDesc : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbLookupColumnDesc);

public:
    KoDbLookupColumnDesc();
    KoDbLookupColumnDesc(const KoDbLookupColumnDesc& other);
    KoDbLookupColumnDesc& operator=(const KoDbLookupColumnDesc& other);
    ~KoDbLookupColumnDesc() override;

    std::uint32_t connectableId() const;
    void setConnectableId(std::uint32_t nodeId);
    KoDbEvalVariant::Type propertyType() const;
    void setPropertyType(KoDbEvalVariant::Type type);
    KoDbBlkParamPropertyDescriptor::UnitsType propertyUnits() const;
    void setPropertyUnits(KoDbBlkParamPropertyDescriptor::UnitsType units);
    bool isOutputColumn() const;
    void setIsOutputColumn(bool isOutput);
    /// "Custom" for a new column.
    KoString unmatchedValue() const;
    void setUnmatchedValue(const KoString& text);
    bool isInvertible() const;
    void setIsInvertible(bool invertible);
    KoDbEvalVariant currentValue() const;
    void setCurrentValue(const KoDbEvalVariant& value);
    KoString connectionName() const;
    void setConnectionName(const KoString& name);

private:
    KoDbImpLookupColumnDesc* mImp;
};

/// What a lookup parameter offers as its values: the list and whether a user may set it.
class KODB_API KoDbBlockLookupEnumInfo
{
public:
    virtual ~KoDbBlockLookupEnumInfo();
    virtual Tarn::ErrorStatus getValueList(KoArray<KoDbEvalVariant>& values) const;
    virtual bool isSettable() const;
};
