#pragma once

#include <kodb/runtime/classes/rx_service.h>

#include <cstdint>

class KoRxDictionary;
class KoRxSet;

/// The service through which callers get run-time dictionaries and sets without naming their classes. The caller
/// owns what it gets.
class KODB_API KoRxKernel : public KoRxService
{
    KORX_DECLARE_MEMBERS(KoRxKernel);

    /// An unsorted, not owning dictionary that records the class of its values.
    virtual KoRxDictionary* newKoRxDictionary(const KoRxClass* valueClass) = 0;
    virtual KoRxDictionary* newKoRxDictionary(std::uint32_t length, bool ownsObjects, bool sorted, bool ignoreCase) = 0;
    virtual KoRxDictionary* newKoRxDictionary(bool sorted, bool ignoreCase) = 0;
    /// A set admitting only objects of the class, owning them when asked.
    virtual KoRxSet* newKoRxSet(bool ownsObjects, const KoRxClass* elementClass) = 0;
    virtual KoRxSet* newKoRxSet(bool ownsObjects) = 0;
    virtual KoRxSet* newKoRxSet() = 0;
};

/// The kernel service, null outside start-up and shut-down.
KODB_API KoRxKernel* korxKernel();
