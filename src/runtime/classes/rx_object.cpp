#include "runtime/classes/imp_class.h"
#include "runtime/host/fatal.h"

#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

namespace {
// Thread rule: that of every class slot (rx_registration.h).
KoRxClass* kodbClassSlot_KoRxObject = nullptr;
} // namespace

KoRxClass* KoRxObject::desc()
{
    return kodb::keptClass(kodbClassSlot_KoRxObject, u"KoRxObject");
}

void KoRxObject::rxInit()
{
    kodb::registerClass(kodbClassSlot_KoRxObject, u"KoRxObject", u"", nullptr, kodb::ClassTraits{});
}

KoRxObject::~KoRxObject() = default;

KoRxClass* KoRxObject::isA() const
{
    return KoRxObject::desc();
}

KoRxObject* KoRxObject::clone() const
{
    KoRxClass* aClass = isA();
    KoRxObject* copied = aClass ? aClass->create() : nullptr;
    if (!copied)
        return nullptr;
    // A copy that fails, also by an exception, is freed.
    Tarn::ErrorStatus copiedFields = Tarn::eOk;
    try {
        copiedFields = copied->copyFrom(this);
    } catch (...) {
        delete copied;
        throw;
    }
    if (copiedFields != Tarn::eOk) {
        delete copied;
        return nullptr;
    }
    return copied;
}

Tarn::ErrorStatus KoRxObject::copyFrom(const KoRxObject*)
{
    const KoRxClass* aClass = isA();
    kodb::hostFatalError({u"Unimplemented ", aClass ? aClass->name() : u"", u"::copyFrom() function invoked.\n"});
    return Tarn::eNotApplicable;
}

bool KoRxObject::isEqualTo(const KoRxObject* other) const
{
    return other == this;
}

KoRx::Ordering KoRxObject::comparedTo(const KoRxObject*) const
{
    return KoRx::kNotOrderable;
}

bool KoRxObject::isKindOf(const KoRxClass* aClass) const
{
    const KoRxClass* mine = isA();
    return mine && aClass && kodb::impOf(mine)->derivesFrom(*kodb::impOf(aClass));
}

KoRxObject* KoRxObject::queryX(const KoRxClass* protocolClass) const
{
    KoRxClass* mine = isA();
    return mine ? mine->queryX(protocolClass) : nullptr;
}

KoRxObject* KoRxObject::x(const KoRxClass* protocolClass) const
{
    KoRxClass* mine = isA();
    return mine ? mine->getX(protocolClass) : nullptr;
}
