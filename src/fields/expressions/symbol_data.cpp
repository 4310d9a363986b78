/*
 * Keeps the name, parameters, result and error state of one symbol; set() begins a new record,
 * which setError() can then mark as failed.
 */
#include <kodb/fields/expressions/symbol_data.h>

KoDbExpressionEvaluatorSymbolData::KoDbExpressionEvaluatorSymbolData()
{
    reset();
}

KoDbExpressionEvaluatorSymbolData::~KoDbExpressionEvaluatorSymbolData() = default;

void KoDbExpressionEvaluatorSymbolData::reset()
{
    mName.setEmpty();
    mParameters.setLogicalLength(0);
    mResult = KoDbExpressionValue();
    mParsingOnly = false;
    mCode = 0;
    mStatus = Tarn::eOk;
    mMessage.setEmpty();
}

void KoDbExpressionEvaluatorSymbolData::set(const KoString& name, const KoArray<KoDbExpressionValue>& parameters,
                                            const KoDbExpressionValue& result, bool parsingOnly)
{
    // Clears the old status too, or a coded error for the new symbol would be ignored.
    reset();
    mName = name;
    mParameters = parameters;
    mResult = result;
    mParsingOnly = parsingOnly;
}

void KoDbExpressionEvaluatorSymbolData::setError(std::int32_t code, const KoString& message)
{
    // The first failure stays; later codes are dropped until reset().
    if (mStatus != Tarn::eOk)
        return;
    mCode = code;
    mStatus = Tarn::eInvalidInput;
    mMessage = message;
}

void KoDbExpressionEvaluatorSymbolData::setError(Tarn::ErrorStatus status, const KoString& message)
{
    // Replaces even an earlier failure and leaves mCode as it was.
    mStatus = status;
    mMessage = message;
}
