#include <kodb/foundation/basics/assertions.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>

#include <array>

namespace {

// The numbers fetched, in the order they are asked for.
constexpr std::int32_t kFetched[] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,
    21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,
    45,  42,  43,  111, 46,  47,  48,  49,  50,  51,  53,  54,  55,  56,  57,  58,  59,  73,  74,  75,  76,
    77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  112, 113, 114, 115, 116, 117, 118,
    119, 121, 122, 123, 124, 125, 126, 127, 129, 132, 133, 134, 135, 138, 140, 141, 142, 143, 144, 120, 60,
};
static_assert(std::size(kFetched) == 105);

// Thread rule: the host fills the table while it starts the library; any thread calls through it after.
std::array<TarnHostFunction, 145>& callbacks()
{
    static std::array<TarnHostFunction, 145> table{};
    return table;
}

} // namespace

TarnHostFunction kodbHostCallback(std::int32_t number)
{
    return number >= 0 && number < static_cast<std::int32_t>(callbacks().size())
               ? callbacks()[static_cast<std::size_t>(number)]
               : nullptr;
}

void kodbFillHostCallbackTable(TarnInternalServices* services)
{
    callbacks().fill(nullptr);
    if (services)
        for (std::int32_t number : kFetched)
            callbacks()[static_cast<std::size_t>(number)] = services->hostFunction(number);
    // What the library prints goes to the host's log too, when the host asks for it.
    kodb::setConsoleLogHooks(
        reinterpret_cast<kodb::ConsoleLogQuery>(kodbHostCallback(KoDbHostCallback::kEchoPredicate)),
        reinterpret_cast<kodb::ConsoleLogWriter>(kodbHostCallback(KoDbHostCallback::kEchoSink)));
}

std::int32_t kodbHostAppMinorVersion()
{
    // The host says through its services; a host that says nothing is release 0.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->releaseMinorVersion() : 0;
}

TarnGripOrientation kodbGripOrientation(const KoDbObjectId& entity, KoGeVector3d& normal, double& xAngle,
                                        double& yAngle)
{
    const TarnHostFunction function = kodbHostCallback(KoDbHostCallback::kGripOrientation);
    if (!function)
        return TarnGripOrientation::kNone;
    return reinterpret_cast<TarnGripOrientationFunc>(function)(entity, normal, xAngle, yAngle);
}
