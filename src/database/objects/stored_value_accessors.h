#pragma once

/// Defines a public object's getter and setter of a value that its implementation stores as it is given: the getter
/// answers FIELD, the setter write-enables, stores and answers eOk. IMP is the class's accessor of its
/// implementation; TYPE is passed by value.
#define KODB_STORED_VALUE(CLASS, IMP, TYPE, GETTER, SETTER, FIELD) \
    TYPE CLASS::GETTER() const                                     \
    {                                                              \
        return IMP()->FIELD;                                       \
    }                                                              \
    Tarn::ErrorStatus CLASS::SETTER(TYPE value)                    \
    {                                                              \
        assertWriteEnabled();                                      \
        IMP()->FIELD = value;                                      \
        return Tarn::eOk;                                          \
    }
