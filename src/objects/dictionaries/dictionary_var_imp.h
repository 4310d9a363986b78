#pragma once

#include <kodb/objects/dictionaries/dictionary_var.h>

#include "database/objects/object_imp.h"

#include <cstdint>
#include <string>

class KoDbDatabase;
class KoDbDictionary;

/// The state of a dictionary variable, and the finding and making of variables in a drawing's variable
/// dictionary: names are looked up in upper case.
class KoDbImpDictionaryVar : public KoDbImpObject
{
public:
    explicit KoDbImpDictionaryVar(KoDbDictionaryVar* owner) : KoDbImpObject(owner) {}

    static KoDbImpDictionaryVar* of(const KoDbDictionaryVar* variable)
    {
        return static_cast<KoDbImpDictionaryVar*>(variable->imp());
    }

    /// The variable dictionary opened for read; with create it is made when missing (the named-objects
    /// dictionary upgraded to write for it). False when none is open.
    static bool openVariableDictionary(KoDbDatabase* database, KoDbDictionary*& dictionary, bool create);
    /// The variable of the name opened for read; with create a missing one is added with no value (the
    /// dictionary upgraded to write) and stays open as made. False when none is open.
    static bool findOrCreate(KoDbDictionary* dictionary, const char16_t* name, KoDbDictionaryVar*& variable,
                             bool create);
    /// The same in the database's variable dictionary, which is made only when a variable is to be made and is
    /// closed again before the answer.
    static bool findOrCreate(KoDbDatabase* database, const char16_t* name, KoDbDictionaryVar*& variable, bool create);

    std::uint8_t schema = 0;
    std::u16string value;
    bool hasValue = false;
};
