#pragma once

#include "database/objects/object_imp.h"

#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/strings/ko_string.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// One child of a field: by id in a database, by pointer outside one.
struct KoDbFieldChild
{
    KoDbObjectId id;
    KoDbField* field = nullptr;
};

class KoDbImpField : public KoDbImpObject
{
public:
    explicit KoDbImpField(KoDbField* owner) : KoDbImpObject(owner) {}
    ~KoDbImpField() override;

    /// A field that was changed enters the field list of its database, or leaves it when it was erased.
    void afterCloseHook() override;

    /// Empties everything and sets the defaults of a new field again; children are released without erasing.
    void reset();
    void releaseChildren();

    const char16_t* evaluatorId = nullptr;
    std::int32_t evaluationOption = KoDbField::kAutomatic;
    std::int32_t filingOption = 0;
    std::int32_t state = 0;
    std::int32_t evaluationStatus = KoDbField::kNotYetEvaluated;
    std::int32_t errorCode = 0;
    std::u16string errorMessage;
    std::u16string code;
    std::u16string returnedCode;
    std::u16string cachedText;
    std::int32_t cachedTextLength = 0;
    KoValue value;
    std::vector<KoDbFieldChild> children;
    std::unique_ptr<KoHyperlink> hyperlink;
    std::map<std::u16string, std::unique_ptr<KoValue>> data;
    bool notifying = false;
};

inline KoDbImpField* impOf(const KoDbField* field)
{
    return static_cast<KoDbImpField*>(field->imp());
}

namespace kodb::fields {

constexpr const char16_t* kTextEvaluator = u"_text";

/// The reference form of a field: "_FldId" and its id in a database, "_FldPtr" and a number of the field
/// outside one; the number is only compared with live fields, never followed.
std::u16string referenceForm(const KoDbField* field);
/// The number that names a field outside a database in its reference form.
std::int64_t fieldNumber(const KoDbField* field);
std::u16string decimalText(std::int64_t n);

} // namespace kodb::fields
