#pragma once

/// Defines a public entity's thickness getter and setter over the thickness slot of its implementation, which
/// derives from KoDbImpEntity: the setter write-enables and stores. IMP is the class's accessor of its
/// implementation.
#define KODB_ENTITY_THICKNESS(CLASS, IMP)                   \
    double CLASS::thickness() const                         \
    {                                                       \
        return IMP()->thickness();                          \
    }                                                       \
    Tarn::ErrorStatus CLASS::setThickness(double thickness) \
    {                                                       \
        assertWriteEnabled();                               \
        IMP()->storeThickness(thickness);                   \
        return Tarn::eOk;                                   \
    }

/// Defines castShadows and receiveShadows of an entity that is flat without its thickness: it casts and receives
/// shadows only when raised.
#define KODB_ENTITY_SHADOWS_NEED_THICKNESS(CLASS)                 \
    bool CLASS::castShadows() const                               \
    {                                                             \
        return thickness() > 0.0 && KoDbEntity::castShadows();    \
    }                                                             \
    bool CLASS::receiveShadows() const                            \
    {                                                             \
        return thickness() > 0.0 && KoDbEntity::receiveShadows(); \
    }
