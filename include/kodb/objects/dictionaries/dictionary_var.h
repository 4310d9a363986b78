#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

class KoDbDictionary;
class KoGePoint2d;

/// One named setting of a drawing kept as text, an entry of the variable dictionary "KoDbVariableDictionary" of
/// the named-objects dictionary under its name in upper case.
class KODB_API KoDbDictionaryVar : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbDictionaryVar);

public:
    KoDbDictionaryVar();
    ~KoDbDictionaryVar() override;

    std::uint8_t schema() const;
    Tarn::ErrorStatus setSchema(std::uint8_t schema);
    /// The value; null for a new variable.
    const char16_t* value() const;
    /// Stores a copy of the text: true when the variable holds it afterwards. Equal text changes nothing; a
    /// variable that cannot be made writable keeps its value and answers false.
    bool setValue(const char16_t* value);
    bool setValue(std::int32_t value);
    bool setValue(double value);
    /// The value as "%lf" (six decimals), however large; as setValue.
    bool setRealValue(double value);
    /// The point as "%lf;%lf", x then y; as setValue.
    bool setPointValue(const KoGePoint2d& point);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// Sets the real value of the variable of the name in the open variable dictionary, making the variable when it is
/// missing, and closes it; nothing when it can neither be found nor made.
KODB_API void setRealDictionaryVariable(KoDbDictionary* dictionary, const char16_t* name, double value);

/// Stores the text as the variable of the name: 1 when it was stored, else 0. "SORTENTS" sets the header's value.
KODB_API int setDictionaryVariable(KoDbDatabase* database, const char16_t* name, const char16_t* value);
/// The value of the variable as a new copy (new[]) that the caller deletes: 1 when there is one, else 0.
KODB_API int getDictionaryVariable(KoDbDatabase* database, const char16_t* name, char16_t*& value);
/// The entry of the styles that the variable names, else their "Standard" entry; null when neither is there. It
/// is how a drawing of an older format keeps its current style of a kind that the format has no header place for.
KODB_API KoDbObjectId kodbStyleNamedByVariable(KoDbDatabase* database, const char16_t* name,
                                               const KoDbDictionary& styles);

/// The variable's text read as a real: true, with the value, when it starts with a number; else false and the
/// value untouched.
KODB_API bool readDictionaryVarReal(KoDbDatabase* database, const char16_t* name, double& value);

namespace kodb {

/// The variable dictionary opened for read, made first when asked and missing; false when none is open.
KODB_API bool openVariableDictionary(KoDbDatabase* database, KoDbDictionary*& dictionary, bool create);
/// The variable of the name (upper-cased) opened for read; with create a missing one is made and stays open for
/// write as made. False when none is out.
KODB_API bool findOrCreateVariable(KoDbDictionary* dictionary, const char16_t* name, KoDbDictionaryVar*& variable,
                                   bool create);

} // namespace kodb
