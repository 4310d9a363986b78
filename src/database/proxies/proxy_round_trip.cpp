// What carries a proxy's real class through a drawing of a format older than its data: the wrapper classes it
// is written under, and the round-trip items of its extended data of application "TARN".

#include <kodb/database/core/database.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/database/proxies/zombie_guts.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/xdata.h"
#include "database/proxies/class_map.h"
#include "database/proxies/proxy_class.h"
#include "database/proxies/proxy_records.h"

#include <string>

KORX_CONS_DEFINE_MEMBERS(KoDbProxyObjectWrapper, KoDbObject, .drawingVersion = KoDb::kZsf2004, .maintenanceVersion = 3,
                         .ztxName = u"TARN_PROXY_OBJECT_WRAPPER", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbProxyEntityWrapper, KoDbEntity, .drawingVersion = KoDb::kZsf2004, .maintenanceVersion = 3,
                         .ztxName = u"TARN_PROXY_ENTITY_WRAPPER", .appName = u"Plexibase Classes")

KoDbProxyObjectWrapper::KoDbProxyObjectWrapper() = default;
KoDbProxyObjectWrapper::~KoDbProxyObjectWrapper() = default;
KoDbProxyEntityWrapper::KoDbProxyEntityWrapper() = default;
KoDbProxyEntityWrapper::~KoDbProxyEntityWrapper() = default;

Tarn::ErrorStatus KoDbProxyObjectWrapper::zsfInFields(KoDbZsfFiler*)
{
    return Tarn::eMakeMeProxyAndResurrect;
}

Tarn::ErrorStatus KoDbProxyObjectWrapper::ztxInFields(KoDbZtxFiler*)
{
    return Tarn::eMakeMeProxyAndResurrect;
}

Tarn::ErrorStatus KoDbProxyEntityWrapper::zsfInFields(KoDbZsfFiler*)
{
    return Tarn::eMakeMeProxyAndResurrect;
}

Tarn::ErrorStatus KoDbProxyEntityWrapper::ztxInFields(KoDbZtxFiler*)
{
    return Tarn::eMakeMeProxyAndResurrect;
}

namespace {

constexpr const char16_t* kApplication = u"TARN";
constexpr const char16_t* kRoundTripMarker = u"TarnProxyRoundTripData";
constexpr const char16_t* kZtxNameMarker = u"KoRTZtxName";
constexpr std::int32_t kLastVersionWithZtxName = KoDb::kZsf2004;

bool isText(const resbuf* item, const char16_t* text)
{
    return item && item->restype == kodb::ztx::kXDataString && item->resval.rstring &&
           std::u16string_view(item->resval.rstring) == text;
}

resbuf* newText(const char16_t* text)
{
    resbuf* node = koutNewRb(kodb::ztx::kXDataString);
    if (node && koutNewString(text, node->resval.rstring) != Tarn::eOk) {
        (void)koutRelRb(node);
        return nullptr;
    }
    return node;
}

} // namespace

namespace kodb {

std::int32_t wrapperClassNumber(const KoDbObject& proxy)
{
    KoDbDatabase* database = proxy.database();
    if (!database)
        return 0;
    const KoRxClass* wrapper =
        KoDbZombieEntity::cast(&proxy) ? KoDbProxyEntityWrapper::desc() : KoDbProxyObjectWrapper::desc();
    return classMapOf(*database).numberFor(wrapper);
}

bool writesUnderWrapper(const KoDbZombieGuts& guts, KoDb::KoDbZsfVersion version)
{
    const auto v = static_cast<std::int32_t>(version);
    const auto data = static_cast<std::int32_t>(guts.version());
    return v < kFirstVersionWithProxyBlock && data >= KoDb::kZsf2004 && data > v;
}

Tarn::ErrorStatus addRoundTripData(KoDbObject& proxy, KoDb::KoDbZsfVersion version)
{
    const KoDbZombieGuts* guts = gutsOf(proxy);
    if (!guts || static_cast<std::int32_t>(version) > kLastVersionWithZtxName)
        return Tarn::eOk;
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    resbufPointer held(proxy.xData(kApplication));
    if (!held.get()) {
        held.reset(koutNewRb(kodb::ztx::kXDataAppName));
        if (!held.get() || koutNewString(kApplication, held.get()->resval.rstring) != Tarn::eOk)
            return Tarn::eOutOfMemory;
    }
    resbuf* chain = held.get();
    resbuf* tail = chain;
    while (tail->rbnext)
        tail = tail->rbnext;
    auto add = [&](resbuf* node) {
        if (node) {
            tail->rbnext = node;
            tail = node;
        }
        return node != nullptr;
    };
    bool made = true;
    if (writesUnderWrapper(*guts, version)) {
        made = add(newText(kRoundTripMarker));
        resbuf* number = koutNewRb(kodb::ztx::kXDataInteger32);
        if (number)
            number->resval.rlong = static_cast<std::int32_t>(guts->realClassNumber());
        made = made && add(number);
        resbuf* data = koutNewRb(kodb::ztx::kXDataInteger32);
        if (data)
            data->resval.rlong = static_cast<std::int32_t>(guts->versionWord());
        made = made && add(data);
        resbuf* kind = koutNewRb(kodb::ztx::kXDataInteger16);
        if (kind)
            kind->resval.rint = guts->gutsKind() == KoDbZombieGuts::kExchangeGuts ? 1 : 0;
        made = made && add(kind);
        (void)wrapperClassNumber(proxy);
    }
    const KoDbClassInfo* info = proxies::realClassInfo(proxy, guts);
    if (made && info && *info->ztxName)
        made = add(newText(kZtxNameMarker)) && add(newText(info->ztxName));
    Tarn::ErrorStatus status = made ? Tarn::eOk : Tarn::eOutOfMemory;
    if (status == Tarn::eOk) {
        (void)registerApplication(proxy.database(), kApplication);
        status = proxy.setXData(chain);
    }
    return status;
}

bool takeRoundTripData(KoDbObject& proxy, std::uint32_t& realNumber, std::uint32_t& versionWord, bool& exchange)
{
    // Held until the end, so that a failed allocation while the rest is set back loses nothing.
    const resbufPointer held(proxy.xData(kApplication));
    resbuf* chain = held.get();
    if (!chain)
        return false;
    bool found = false;
    bool changed = false;
    // Walk with a pointer to the link that holds the current node, so that nodes can be cut out.
    for (resbuf** link = &chain->rbnext; *link;) {
        resbuf* item = *link;
        if (isText(item, kZtxNameMarker) && item->rbnext) {
            *link = item->rbnext->rbnext;
            item->rbnext->rbnext = nullptr;
            (void)koutRelRb(item);
            changed = true;
            continue;
        }
        if (!found && isText(item, kRoundTripMarker)) {
            resbuf* last = item;
            if (last->rbnext && last->rbnext->restype == kodb::ztx::kXDataInteger32) {
                last = last->rbnext;
                realNumber = static_cast<std::uint32_t>(last->resval.rlong);
            }
            if (last->rbnext && last->rbnext->restype == kodb::ztx::kXDataInteger32) {
                last = last->rbnext;
                versionWord = static_cast<std::uint32_t>(last->resval.rlong);
            }
            if (last->rbnext && last->rbnext->restype == kodb::ztx::kXDataInteger16) {
                last = last->rbnext;
                exchange = last->resval.rint != 0;
            }
            // A name that follows the block and refers to a class by its name settles the number.
            if (isText(last->rbnext, kZtxNameMarker) && last->rbnext->rbnext &&
                last->rbnext->rbnext->restype == kodb::ztx::kXDataString && last->rbnext->rbnext->resval.rstring) {
                last = last->rbnext->rbnext;
                realNumber = resolveClassName(proxy.database(), last->resval.rstring, realNumber);
            }
            *link = last->rbnext;
            last->rbnext = nullptr;
            (void)koutRelRb(item);
            found = changed = true;
            continue;
        }
        link = &item->rbnext;
    }
    if (changed) {
        // Only the application's name left: the application's data go.
        (void)proxy.setXData(chain);
    }
    return found;
}

} // namespace kodb

KoDbObject* KoDbZombieObject::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                               bool& exchangeXData)
{
    (void)kodb::addRoundTripData(*this, version);
    return KoDbObject::decomposeForSave(version, replaceId, exchangeXData);
}

KoDbObject* KoDbZombieEntity::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                               bool& exchangeXData)
{
    (void)kodb::addRoundTripData(*this, version);
    return KoDbEntity::decomposeForSave(version, replaceId, exchangeXData);
}

namespace {

Tarn::ErrorStatus restoreFromRoundTrip(KoDbObject& proxy, KoDbZombieGuts* guts)
{
    if (!guts)
        return Tarn::eOk;
    std::uint32_t number = guts->realClassNumber();
    std::uint32_t word = guts->versionWord();
    bool exchange = guts->gutsKind() == KoDbZombieGuts::kExchangeGuts;
    if (!kodb::takeRoundTripData(proxy, number, word, exchange))
        return Tarn::eOk;
    guts->setVersionWord(word);
    return guts->setRealClassId(number);
}

} // namespace

Tarn::ErrorStatus KoDbZombieObject::restoreRealClass()
{
    return restoreFromRoundTrip(*this, mGuts.get());
}

Tarn::ErrorStatus KoDbZombieEntity::restoreRealClass()
{
    return restoreFromRoundTrip(*this, mGuts.get());
}
