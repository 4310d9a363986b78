#pragma once

#include <kodb/database/header/header_value.h>

#include <cstdint>

// How the typed getters of a set of dimension variables read a stored value, by the variable's value type. The
// data set reads so, and so does the style record, which reads its own data set without the data set's virtual
// getters.

namespace kodb::dimread {

inline bool readBool(const HeaderValue& v)
{
    return v.integer != 0;
}
inline std::int32_t readByte(const HeaderValue& v)
{
    return v.integer;
}
inline std::int32_t readInt(const HeaderValue& v)
{
    return v.integer;
}
inline char16_t readChar16(const HeaderValue& v)
{
    return static_cast<char16_t>(v.integer & 0xFFFF);
}
inline std::int32_t readLineWeight(const HeaderValue& v)
{
    return v.integer;
}
inline double readReal(const HeaderValue& v)
{
    return v.real[0];
}
inline KoDbObjectId readId(const HeaderValue& v)
{
    return v.id;
}
inline const KoCmColor& readColor(const HeaderValue& v)
{
    return v.color;
}
inline const char16_t* readString(const HeaderValue& v)
{
    return v.text.c_str();
}

} // namespace kodb::dimread
