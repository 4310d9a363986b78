#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/runtime/host/host_services.h>

void aprint(const char16_t* text)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !text)
        return;
    std::int32_t count = 0;
    while (text[count])
        ++count;
    host->displayString(text, count);
}

void aputchar(char16_t c)
{
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        host->displayChar(c);
}
