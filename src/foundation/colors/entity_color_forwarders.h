#pragma once

#include <kodb/foundation/colors/entity_color.h>

// Defines the members of a colour class that pass the call on, unchanged, to the entity colour it holds in MEMBER:
// the method, the plain method tests, the packed value, the channels and the pen index. The members whose rule
// differs from class to class (setting the value or the index, the tests that also read the index) stay with
// each class.
#define KODB_ENTITY_COLOR_FORWARDERS(CLASS, MEMBER)                                          \
    KoCmEntityColor::ColorMethod CLASS::colorMethod() const                                  \
    {                                                                                        \
        return MEMBER.colorMethod();                                                         \
    }                                                                                        \
    Tarn::ErrorStatus CLASS::setColorMethod(KoCmEntityColor::ColorMethod method)             \
    {                                                                                        \
        return MEMBER.setColorMethod(method);                                                \
    }                                                                                        \
    bool CLASS::isByColor() const                                                            \
    {                                                                                        \
        return MEMBER.isByColor();                                                           \
    }                                                                                        \
    bool CLASS::isByTCI() const                                                              \
    {                                                                                        \
        return MEMBER.isByTCI();                                                             \
    }                                                                                        \
    bool CLASS::isByPen() const                                                              \
    {                                                                                        \
        return MEMBER.isByPen();                                                             \
    }                                                                                        \
    std::uint32_t CLASS::color() const                                                       \
    {                                                                                        \
        return MEMBER.color();                                                               \
    }                                                                                        \
    Tarn::ErrorStatus CLASS::setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) \
    {                                                                                        \
        return MEMBER.setRGB(red, green, blue);                                              \
    }                                                                                        \
    Tarn::ErrorStatus CLASS::setRed(std::uint8_t red)                                        \
    {                                                                                        \
        return MEMBER.setRed(red);                                                           \
    }                                                                                        \
    Tarn::ErrorStatus CLASS::setGreen(std::uint8_t green)                                    \
    {                                                                                        \
        return MEMBER.setGreen(green);                                                       \
    }                                                                                        \
    Tarn::ErrorStatus CLASS::setBlue(std::uint8_t blue)                                      \
    {                                                                                        \
        return MEMBER.setBlue(blue);                                                         \
    }                                                                                        \
    std::uint8_t CLASS::red() const                                                          \
    {                                                                                        \
        return MEMBER.red();                                                                 \
    }                                                                                        \
    std::uint8_t CLASS::green() const                                                        \
    {                                                                                        \
        return MEMBER.green();                                                               \
    }                                                                                        \
    std::uint8_t CLASS::blue() const                                                         \
    {                                                                                        \
        return MEMBER.blue();                                                                \
    }                                                                                        \
    std::uint16_t CLASS::penIndex() const                                                    \
    {                                                                                        \
        return MEMBER.penIndex();                                                            \
    }                                                                                        \
    Tarn::ErrorStatus CLASS::setPenIndex(std::uint16_t index)                                \
    {                                                                                        \
        return MEMBER.setPenIndex(index);                                                    \
    }
