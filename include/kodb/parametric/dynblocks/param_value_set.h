#pragma once

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbImpBlockParamValueSet;
class KoDbZsfFiler;
class KoDbZtxFiler;

/// The restriction of a parameter's value: a minimum, a maximum and an increment from the minimum, each of which
/// may be off, or a list of values. Two values within 1e-6 of each other are equal. An angular set counts in
/// radians, in the direction that angDir gives.
class KODB_API KoDbBlockParamValueSet : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbBlockParamValueSet);

public:
    KoDbBlockParamValueSet();
    KoDbBlockParamValueSet(const KoDbBlockParamValueSet& other);
    KoDbBlockParamValueSet& operator=(const KoDbBlockParamValueSet& other);
    ~KoDbBlockParamValueSet() override;

    /// Whether the value satisfies the set; an increment counts from base when the minimum is off.
    virtual bool valueIsLegal(double value, double base) const;
    /// The legal value nearest to the value: a step of the increment inside both limits, the nearest list entry,
    /// or the value held to the limits.
    virtual double closestLegalValue(double value, double base) const;
    /// The set in binary filing: flags, limits, increment and list.
    virtual Tarn::ErrorStatus zsfInFieldsHelper(KoDbZsfFiler* filer);
    virtual Tarn::ErrorStatus zsfOutFieldsHelper(KoDbZsfFiler* filer) const;
    /// The set in exchange filing under the group codes that its parameter gives.
    virtual Tarn::ErrorStatus ztxInFieldsHelper(KoDbZtxFiler* filer, std::int16_t flagsCode, std::int16_t minimumCode,
                                                std::int16_t maximumCode, std::int16_t incrementCode,
                                                std::int16_t countCode, std::int16_t valueCode);
    virtual Tarn::ErrorStatus ztxOutFieldsHelper(KoDbZtxFiler* filer, std::int16_t flagsCode, std::int16_t minimumCode,
                                                 std::int16_t maximumCode, std::int16_t incrementCode,
                                                 std::int16_t countCode, std::int16_t valueCode) const;

    bool angular() const;
    void setAngular(bool angular);
    bool angDir() const;
    void setAngDir(bool clockwise);
    bool useMinimum() const;
    void setUseMinimum(bool use);
    double minimum() const;
    void setMinimum(double value, bool use = true);
    bool useMaximum() const;
    void setUseMaximum(bool use);
    double maximum() const;
    void setMaximum(double value, bool use = true);
    bool useIncrement() const;
    void setUseIncrement(bool use);
    double increment() const;
    void setIncrement(double value, bool use = true);
    bool useValueList() const;
    void setUseValueList(bool use);
    KoArray<double> valueList() const;
    void setValueList(const KoArray<double>& values, bool use = true);
    /// Brings the set in line with a value that a user entered: adds it to the list or moves the limits.
    void updateValue(double value);
    /// The list in ascending order, with the value added when it is not in it.
    KoArray<double> sortedValueListIncluding(double value) const;
    /// Lists the set on the host's text output under the label, with a format for each limit.
    void list(const char16_t* label, const char16_t* minimumFormat, const char16_t* maximumFormat,
              const char16_t* incrementFormat) const;

private:
    KoDbImpBlockParamValueSet* mImp;
};

/// The description of one property that a block reference shows for a parameter.
class KODB_API KoDbBlkParamPropertyDescriptor
{
public:
    enum UnitsType : std::int32_t {
        kNoUnits = 0,
        kAngular = 1,
        kDistance = 2,
    };

    KoString name;
    /// The connection of the parameter that carries the value.
    KoString connectionName;
    KoDbEvalVariant::Type type = KoDbEvalVariant::kNone;
    bool readOnly = false;
    bool visible = true;
    /// Cleared by a reference's property list for a parameter outside the current visibility set.
    bool flag = true;
    KoString description;
    bool hasAllowedValues = false;
    KoArray<KoDbEvalVariant> allowedValues;
    UnitsType unitsType = kNoUnits;
};
