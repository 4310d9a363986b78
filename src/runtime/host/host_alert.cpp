#include "foundation/strings/host_alert.h"
#include "foundation/basics/held_exception.h"

#include <kodb/runtime/host/host_services.h>

void kodb::hostAlert(const char16_t* message)
{
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        kodb::callHost([&] { host->alert(message); });
}
