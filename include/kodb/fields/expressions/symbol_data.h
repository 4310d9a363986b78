#pragma once

#include <kodb/fields/expressions/expression_value.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>

#include <cstdint>

/// One question that the expression evaluator puts to its contexts, and the answer: the name as written, the
/// arguments of a call, whether the evaluator only parses, and back the result or an error (a code of the
/// evaluator's message table, a status and the text that the message's "%s" takes). It owns what it holds.
class KODB_API KoDbExpressionEvaluatorSymbolData
{
public:
    KoDbExpressionEvaluatorSymbolData();
    KoDbExpressionEvaluatorSymbolData(const KoDbExpressionEvaluatorSymbolData& other) = default;
    KoDbExpressionEvaluatorSymbolData& operator=(const KoDbExpressionEvaluatorSymbolData& other) = default;
    ~KoDbExpressionEvaluatorSymbolData();

    /// Empty name, no parameters, the unset result, not parsing only, code 0, eOk, empty message.
    void reset();
    /// reset, then stores the four items.
    void set(const KoString& name, const KoArray<KoDbExpressionValue>& parameters, const KoDbExpressionValue& result,
             bool parsingOnly);

    const KoString& symbolName() const { return mName; }
    void setSymbolName(const KoString& name) { mName = name; }
    const KoArray<KoDbExpressionValue>& inputParameters() const { return mParameters; }
    KoArray<KoDbExpressionValue>& inputParameters() { return mParameters; }
    KoDbExpressionValue result() const { return mResult; }
    void setResult(const KoDbExpressionValue& value) { mResult = value; }
    bool isParsingOnly() const { return mParsingOnly; }
    void setParsingOnly(bool parsingOnly) { mParsingOnly = parsingOnly; }

    std::int32_t errorCode() const { return mCode; }
    Tarn::ErrorStatus errorStatus() const { return mStatus; }
    const KoString& errorMessage() const { return mMessage; }
    /// The first error stays: only while the status is eOk, sets the code, eInvalidInput and the message.
    void setError(std::int32_t code, const KoString& message);
    /// Sets the status and the message, always; the code stays.
    void setError(Tarn::ErrorStatus status, const KoString& message);

private:
    KoString mName;
    KoArray<KoDbExpressionValue> mParameters;
    KoDbExpressionValue mResult;
    bool mParsingOnly = false;
    std::int32_t mCode = 0;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    KoString mMessage;
};
