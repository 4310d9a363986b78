// The texts of the library in its own language, by number.

#include "foundation/basics/message.h"

#include <cstdint>

#undef KODB_MESSAGE
#define KODB_MESSAGE(number, name, text) \
    case number: return u"" text;

extern "C" __attribute__((visibility("default"))) const char16_t* kodbResourceString(std::int32_t number)
{
    switch (number) {
#include "message_tables.inc"
    default: return nullptr;
    }
}
