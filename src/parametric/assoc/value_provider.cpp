// Value providers: how value dependencies read the named values of objects.

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/parametric/assoc/assoc_variable.h>
#include <kodb/parametric/assoc/value_provider.h>
#include <kodb/runtime/classes/rx_registration.h>

// The base class is registered without a constructor, the variable provider with one.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbAssocValueProviderPE, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbAssocVariableValueProviderPE, KoDbAssocValueProviderPE)

KoDbAssocValueProviderPE::~KoDbAssocValueProviderPE() = default;

// Answers yes without looking at the object or the name, so getValue has to check the object
// itself.
bool KoDbAssocValueProviderPE::canGetValue(const KoDbObject*, const KoString&) const
{
    return true;
}

bool KoDbAssocValueProviderPE::canSetValue(const KoDbObject*, const KoString&) const
{
    return false;
}

// Matches canSetValue above: a provider that accepts values has to override both.
Tarn::ErrorStatus KoDbAssocValueProviderPE::setValue(KoDbObject*, const KoString&, const KoDbEvalVariant&)
{
    return Tarn::eNotHandled;
}

KoDbAssocVariableValueProviderPE::~KoDbAssocVariableValueProviderPE() = default;

// The name is ignored, since a variable has just one value. For another object the output stays as
// it was.
Tarn::ErrorStatus KoDbAssocVariableValueProviderPE::getValue(const KoDbObject* object, const KoString& /*valueName*/,
                                                             KoDbEvalVariant& value) const
{
    const KoDbAssocVariable* variable = KoDbAssocVariable::cast(object);
    if (!variable)
        return Tarn::eInvalidInput;
    value = variable->value();
    return Tarn::eOk;
}
