#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbEvalVariant;
class KoDbObject;
class KoString;

/// Attached to an object class, gives value dependencies the named values of its objects.
class KODB_API KoDbAssocValueProviderPE : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbAssocValueProviderPE);

public:
    KoDbAssocValueProviderPE() = default;
    ~KoDbAssocValueProviderPE() override;

    /// True by default.
    virtual bool canGetValue(const KoDbObject* object, const KoString& valueName) const;
    /// False by default.
    virtual bool canSetValue(const KoDbObject* object, const KoString& valueName) const;
    virtual Tarn::ErrorStatus getValue(const KoDbObject* object, const KoString& valueName,
                                       KoDbEvalVariant& value) const = 0;
    /// eNotHandled by default.
    virtual Tarn::ErrorStatus setValue(KoDbObject* object, const KoString& valueName, const KoDbEvalVariant& value);
};

/// The provider of associative variables: their value, whatever the name. eInvalidInput for another object.
class KODB_API KoDbAssocVariableValueProviderPE : public KoDbAssocValueProviderPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocVariableValueProviderPE);

public:
    KoDbAssocVariableValueProviderPE() = default;
    ~KoDbAssocVariableValueProviderPE() override;

    Tarn::ErrorStatus getValue(const KoDbObject* object, const KoString& valueName,
                               KoDbEvalVariant& value) const override;
};
