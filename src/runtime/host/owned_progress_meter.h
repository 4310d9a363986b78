#pragma once

#include <kodb/runtime/host/host_services.h>

#include "foundation/basics/held_exception.h"

#include <memory>

namespace kodb {

/// The host's progress meter of one long operation, owned for as long as the operation runs: it is stopped and
/// freed as this ends, however the operation ends, a failure between the meter's making and its start among the
/// ways. Empty without a host or a meter.
class OwnedProgressMeter
{
public:
    OwnedProgressMeter() = default;
    ~OwnedProgressMeter()
    {
        if (mMeter)
            callHostFromDestructor([&] { mMeter->stop(); });
    }
    OwnedProgressMeter(const OwnedProgressMeter&) = delete;
    OwnedProgressMeter& operator=(const OwnedProgressMeter&) = delete;

    /// Takes the meter the host made (null for none).
    void reset(KoDbHostApplicationProgressMeter* meter) { mMeter.reset(meter); }
    KoDbHostApplicationProgressMeter* get() const { return mMeter.get(); }
    KoDbHostApplicationProgressMeter* operator->() const { return mMeter.get(); }
    explicit operator bool() const { return mMeter != nullptr; }

private:
    std::unique_ptr<KoDbHostApplicationProgressMeter> mMeter;
};

} // namespace kodb
