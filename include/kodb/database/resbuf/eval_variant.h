#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbExpressionEvaluatorSymbolData;
class KoGePoint2d;
class KoGePoint3d;

/// One typed value as a result buffer holds it: a type code, which is a group code, and a payload three doubles
/// wide. The evaluation graph, the expression evaluator and their contexts pass values as these. Texts are owned
/// and copied with the value; a value of another type code (a result-type code such as 5001, taken from a result
/// buffer) keeps its payload as the buffer laid it out.
class KODB_API KoDbEvalVariant : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbEvalVariant);

public:
    enum Type : std::int16_t {
        kNone = -9999,
        kText = 1,
        kPoint2d = 10,
        kPoint3d = 11,
        kReal = 40,
        kInt16 = 70,
        kInt32 = 90,
        kObjectId = 91,
        kFunction = 9999, ///< a function of an expression context, kept as its pointer
    };

    /// A function that an expression context calls for a name (see KoDbExpressionBasicEvaluatorContext).
    using Function = void (*)(KoDbExpressionEvaluatorSymbolData&);

    KoDbEvalVariant();
    explicit KoDbEvalVariant(const KoGePoint3d& point);
    explicit KoDbEvalVariant(const KoGePoint2d& point);
    explicit KoDbEvalVariant(std::int32_t value);
    explicit KoDbEvalVariant(std::int16_t value);
    explicit KoDbEvalVariant(double value);
    explicit KoDbEvalVariant(const char16_t* text); ///< a null text gives the empty text
    explicit KoDbEvalVariant(const KoDbObjectId& id);
    explicit KoDbEvalVariant(Function function);
    /// The code and value of one node; its chain is not followed. A text is copied.
    explicit KoDbEvalVariant(const resbuf& node);
    KoDbEvalVariant(const KoDbEvalVariant& other);
    /// A copy of `other`, or the empty value for a null pointer.
    explicit KoDbEvalVariant(const KoDbEvalVariant* other);
    ~KoDbEvalVariant() override;

    KoDbEvalVariant& operator=(const KoDbEvalVariant& other);
    KoDbEvalVariant& operator=(const KoGePoint3d& point);
    KoDbEvalVariant& operator=(const KoGePoint2d& point); ///< z becomes 0
    KoDbEvalVariant& operator=(std::int32_t value);
    KoDbEvalVariant& operator=(std::int16_t value);
    KoDbEvalVariant& operator=(double value);
    KoDbEvalVariant& operator=(const char16_t* text);
    KoDbEvalVariant& operator=(const KoDbObjectId& id);

    /// eWrongObjectType when `other` is no KoDbEvalVariant; else the value becomes a copy of it. eOk.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    /// Frees an owned text; the type becomes kNone and the payload zero.
    void clear();

    std::int16_t type() const { return mType; }
    /// The payload as a result buffer lays it out; its text, if any, stays the value's.
    const KoResbufValue& payload() const { return mValue; }
    double real() const { return mValue.rreal; }
    std::int32_t int32() const { return mValue.rlong; }
    std::int16_t int16() const { return mValue.rint; }
    /// The text of a kText value, else null.
    const char16_t* text() const { return mType == kText ? mValue.rstring : nullptr; }
    double x() const { return mValue.rpoint[0]; }
    double y() const { return mValue.rpoint[1]; }
    double z() const { return mValue.rpoint[2]; }
    KoDbObjectId objectId() const { return mId; }
    Function function() const { return mType == kFunction ? mFunction : nullptr; }

private:
    void assignFrom(const KoDbEvalVariant& other);
    void setText(const char16_t* text);

    std::int16_t mType = kNone;
    KoResbufValue mValue{};
    KoDbObjectId mId;
    Function mFunction = nullptr;
};
