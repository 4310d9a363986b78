#pragma once

// A sun, as a drawing would hold one, known to the class system for the time of one test.

#include <kodb/database/objects/object.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>

class KoDbSun : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbSun);
};

namespace kodb::test {

struct SunClass
{
    SunClass()
    {
        KoDbSun::rxInit();
        korxBuildClassHierarchy();
    }
    ~SunClass() { (void)korxSysClasses()->remove(u"KoDbSun"); }
    SunClass(const SunClass&) = delete;
    SunClass& operator=(const SunClass&) = delete;
};

} // namespace kodb::test
