#include <kodb/foundation/formatting/unit_conversion.h>
#include <kodb/runtime/host/host_services.h>

#include <string>

// The unit definition file is named after the first nine characters of the program's name and found by the host.
bool kodb::findUnitDefinitionFile(std::u16string& path)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !host->program())
        return false;
    const std::u16string name = std::u16string(host->program()).substr(0, 9) + u".unt";
    char16_t found[1024] = {};
    if (host->findFile(found, 1024, name.c_str()) != Tarn::eOk || !found[0])
        return false;
    path = found;
    return true;
}
