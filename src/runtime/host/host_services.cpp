#include "runtime/host/fatal.h"
#include "runtime/host/host_state.h"

#include <kodb/foundation/basics/fatal.h>

#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbHostApplicationServices, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbHostApplicationServiceRestrictions, KoRxObject)

namespace kodb {
namespace {

KoDbHostApplicationServices* gServices = nullptr;

} // namespace

std::string utf8Of(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {} // namespace

void hostFatalError(std::initializer_list<std::u16string_view> pieces)
{
    std::u16string message;
    for (std::u16string_view piece : pieces)
        message += piece;
    if (!gServices)
        fatalStop(message.c_str());
    gServices->fatalError(message.c_str());
}

// The reports of KODB_FATAL go to the host as well; they never come back, whatever the host does.
void hostFatalError(const char16_t* message)
{
    if (gServices)
        gServices->fatalError(message);
    fatalStop(message);
}

void hostPrint(std::u16string_view text)
{
    // TODO(foundation/formatting): write through the library's console output once it exists.
    std::fputs(utf8Of(text).c_str(), stdout);
}

std::u16string decimalText(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace kodb

KoDbHostApplicationServices* kodbHostApplicationServices()
{
    return kodb::gServices;
}

Tarn::ErrorStatus kodbSetHostApplicationServices(KoDbHostApplicationServices* services)
{
    kodb::gServices = services;
    return Tarn::eOk;
}

KoDbHostApplicationProgressMeter::KoDbHostApplicationProgressMeter() = default;
KoDbHostApplicationProgressMeter::~KoDbHostApplicationProgressMeter() = default;
void KoDbHostApplicationProgressMeter::start(const char16_t*) {}
void KoDbHostApplicationProgressMeter::stop() {}
void KoDbHostApplicationProgressMeter::meterProgress() {}
void KoDbHostApplicationProgressMeter::setLimit(std::int32_t) {}

KoDbHostApplicationServices::KoDbHostApplicationServices(bool seedVariables)
    : mVariables(std::make_unique<kodb::InternalVariables>()), mSettings(std::make_unique<kodb::HostSettings>()),
      mPasswords(std::make_unique<kodb::PasswordCache>())
{
    if (seedVariables)
        mVariables->seed();
}

KoDbHostApplicationServices::~KoDbHostApplicationServices()
{
    if (kodb::gServices == this)
        kodb::gServices = nullptr;
}

void KoDbHostApplicationServices::fatalError(const char16_t* message)
{
    kodb::appendToErrorLog(message ? message : u"");
    std::_Exit(kodb::kFatalExitCode);
}
