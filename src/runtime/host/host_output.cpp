#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/runtime/host/host_services.h>

#include "foundation/basics/held_exception.h"

void aprint(const char16_t* text)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !text)
        return;
    std::int32_t count = 0;
    while (text[count])
        ++count;
    // A host that throws while an operation runs hears of the rest of it first (see callHost).
    kodb::callHost([&] { host->displayString(text, count); });
}

void aputchar(char16_t c)
{
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        kodb::callHost([&] { host->displayChar(c); });
}
