#include "foundation/basics/debugger.h"
#include "foundation/basics/error_log.h"
#include "runtime/host/fatal.h"
#include "runtime/host/host_state.h"

#include <kodb/foundation/basics/assertions.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/platform/interop/utf8.h>
#include <kodb/platform/text/code_page_table.h>

#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbHostApplicationServices, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbHostApplicationServiceRestrictions, KoRxObject)

namespace kodb {
namespace {

// Thread rule: the host installs its services at start-up and takes them back at shut-down, while no other thread
// uses the library; any thread reads them between.
KoDbHostApplicationServices* gServices = nullptr;
// The serial number of the last host made; hosts may be made on any thread.
std::atomic<std::uint64_t> gLastHostSerial{0};

} // namespace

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

namespace {

// How many quiet scopes are open; atomic, as a scope may open on any thread.
std::atomic<std::int32_t> quietPrinters{0};

} // namespace

ScopedQuietHostPrint::ScopedQuietHostPrint()
{
    ++quietPrinters;
}

ScopedQuietHostPrint::~ScopedQuietHostPrint()
{
    --quietPrinters;
}

void hostPrint(std::u16string_view text)
{
    if (quietPrinters > 0)
        return;
    const std::u16string terminated(text);
    (void)aprintf(u"%s", terminated.c_str());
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
    // The host's numbered functions, its echo of console output among them, come with the host.
    kodbFillHostCallbackTable(services ? services->tarnInternalServices() : nullptr);
    return Tarn::eOk;
}

KoDbHostApplicationProgressMeter::KoDbHostApplicationProgressMeter() = default;
KoDbHostApplicationProgressMeter::~KoDbHostApplicationProgressMeter() = default;
void KoDbHostApplicationProgressMeter::start(const char16_t*) {}
void KoDbHostApplicationProgressMeter::stop() {}
void KoDbHostApplicationProgressMeter::meterProgress() {}
void KoDbHostApplicationProgressMeter::setLimit(std::int32_t) {}

KoDbHostApplicationServices::KoDbHostApplicationServices(bool seedVariables)
    : mVariables(std::make_unique<kodb::InternalVariables>()), mSerial(++kodb::gLastHostSerial),
      mPasswords(std::make_unique<kodb::PasswordCache>())
{
    if (seedVariables)
        mVariables->seed();
    // The library's code page of the system's default ANSI code page.
    const std::u16string name = u"ANSI_" + kodb::decimalText(kodb::systemCodePage());
    if (!KoCodePage::getCodePageIdFromName(mSystemCodePage, name.c_str()))
        mSystemCodePage = CODE_PAGE_UNDEFINED;
}

KoDbHostApplicationServices::~KoDbHostApplicationServices()
{
    if (kodb::gServices == this)
        kodb::gServices = nullptr;
}

void KoDbHostApplicationServices::clearPasswordCache()
{
    mPasswords->clear();
}

// The default for a host without a user interface. It ends with a failure exit code, so that whatever ran the
// process learns that it stopped on an error.
void KoDbHostApplicationServices::fatalError(const char16_t* message)
{
    kodb::appendErrorLogEntry("--------------\n", message ? message : u"");
    kodb::breakIntoDebugger();
    std::_Exit(kodb::kFatalExitCode);
}
