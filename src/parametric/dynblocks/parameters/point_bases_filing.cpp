// The filing of one-point and two-point parameters in both formats.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/parameters/point_bases.h"

#include <array>
#include <optional>
#include <utility>

using namespace kodb::dynblocks;

namespace {

constexpr std::int16_t kGroupPoint = 1010;
constexpr std::int16_t kGroupEndPoint = 1011;
constexpr std::int16_t kGroupGripId = 93;
constexpr std::int16_t kGroupGripIds = 170;
constexpr std::int16_t kGroupGripIdItem = 91;
constexpr std::int16_t kGroupBaseLocation = 177;
constexpr std::size_t kComponents = 4;
// The base location came with this maintenance release of version 25.
constexpr std::uint32_t kBaseLocationAfter = 64;

void writeMap(KoDbZsfFiler* filer, const KoDbConnectionMap& map)
{
    (void)filer->writeUInt32(static_cast<std::uint32_t>(map.size()));
    for (const auto& [nodeId, name] : map) {
        (void)filer->writeUInt32(nodeId);
        (void)filer->writeString(name);
    }
}

void readMap(KoDbZsfFiler* filer, KoDbConnectionMap& map)
{
    map.clear();
    std::uint32_t count = 0;
    (void)filer->readUInt32(&count);
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        std::uint32_t nodeId = 0;
        KoString name;
        (void)filer->readUInt32(&nodeId);
        (void)filer->readString(name);
        // Written in key order, so each entry goes at the end; a repeated key keeps the last name.
        if (filer->filerStatus() == Tarn::eOk)
            map.insert_or_assign(map.end(), nodeId, std::move(name));
    }
}

// A map in exchange form: its count under its own code, then a node id and a name under theirs for each entry.
struct ZtxMap
{
    std::int16_t countCode;
    std::int16_t idCode;
    std::int16_t nameCode;
    std::uint32_t bit;
    KoDbConnectionMap* map;
};

void writeMap(KoDbZtxFiler* filer, const ZtxMap& codes, const KoDbConnectionMap& map)
{
    (void)filer->writeInt16(codes.countCode, static_cast<std::int16_t>(map.size()));
    for (const auto& [nodeId, name] : map) {
        (void)filer->writeInt32(codes.idCode, static_cast<std::int32_t>(nodeId));
        (void)filer->writeString(codes.nameCode, name);
    }
}

Tarn::ErrorStatus readMapEntries(KoDbZtxFiler* filer, const ZtxMap& codes, std::int32_t count)
{
    KoDbConnectionMap map;
    resbuf item{};
    for (std::int32_t i = 0; i < count; ++i) {
        if (filer->readResBuf(&item) != Tarn::eOk)
            return Tarn::eInvalidResBuf;
        if (item.restype != codes.idCode) {
            (void)filer->pushBackItem();
            return Tarn::eBadZtxSequence;
        }
        const auto nodeId = static_cast<std::uint32_t>(item.resval.rlong);
        if (filer->readResBuf(&item) != Tarn::eOk)
            return Tarn::eInvalidResBuf;
        if (item.restype != codes.nameCode) {
            (void)filer->pushBackItem();
            return Tarn::eBadZtxSequence;
        }
        map[nodeId] = KoString(item.resval.rstring ? item.resval.rstring : u"");
    }
    if (count < 0 || map.size() != static_cast<std::size_t>(count))
        return Tarn::eBadZtxSequence;
    *codes.map = std::move(map);
    return Tarn::eOk;
}

// Reads the groups of a section in any order: the points and single values through take, which answers nothing
// for a code that is not its own, and the maps. The first group of another code is given back.
template <class Take>
Tarn::ErrorStatus readSection(KoDbZtxFiler* filer, std::initializer_list<ZtxMap> maps, std::uint32_t& met, Take take)
{
    resbuf item{};
    while (!filer->atEndOfObject()) {
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const ZtxMap* map = nullptr;
        for (const ZtxMap& candidate : maps)
            if (candidate.countCode == item.restype)
                map = &candidate;
        if (map) {
            const Tarn::ErrorStatus status = readMapEntries(filer, *map, item.resval.rint);
            if (status != Tarn::eOk)
                return status;
            met |= map->bit;
            continue;
        }
        const std::optional<Tarn::ErrorStatus> status = take(item, met);
        if (!status) {
            (void)filer->pushBackItem();
            break;
        }
        if (*status != Tarn::eOk)
            return *status;
    }
    return filer->filerStatus() == Tarn::eOk ? Tarn::eOk : Tarn::eInvalidResBuf;
}

KoGePoint3d pointOf(const resbuf& item)
{
    return {item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]};
}

} // namespace

// One point

Tarn::ErrorStatus KoDbBlock1PtParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockParameter::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    const KoDbImpBlock1PtParameter* imp = impOf(this);
    (void)filer->writePoint3d(imp->definitionPoint);
    writeMap(filer, imp->updatedX);
    writeMap(filer, imp->updatedY);
    (void)filer->writeUInt32(imp->gripId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlock1PtParameter::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockParameter::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    KoDbImpBlock1PtParameter* imp = impOf(this);
    KoGePoint3d point;
    (void)filer->readPoint3d(&point);
    readMap(filer, imp->updatedX);
    readMap(filer, imp->updatedY);
    std::uint32_t gripId = 0;
    (void)filer->readUInt32(&gripId);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // The grip is read after the point, so that the point's setter does not move it.
    imp->gripId = 0;
    (void)setDefinitionPoint(point);
    imp->gripId = gripId;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlock1PtParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockParameter::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlock1PtParameter* imp = impOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlock1PtParameter");
    (void)filer->writePoint3d(kGroupPoint, imp->definitionPoint);
    (void)filer->writeInt32(kGroupGripId, static_cast<std::int32_t>(imp->gripId));
    writeMap(filer, {170, 91, 301, 0, nullptr}, imp->updatedX);
    writeMap(filer, {171, 92, 302, 0, nullptr}, imp->updatedY);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlock1PtParameter::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlockParameter::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlock1PtParameter"))
        return filer->filerStatus();
    KoDbImpBlock1PtParameter* imp = impOf(this);
    constexpr std::uint32_t kMetPoint = 1, kMetX = 2, kMetY = 4, kMetGrip = 8;
    std::uint32_t met = 0;
    const Tarn::ErrorStatus read =
        readSection(filer, {{170, 91, 301, kMetX, &imp->updatedX}, {171, 92, 302, kMetY, &imp->updatedY}}, met,
                    [&](const resbuf& item, std::uint32_t& seen) -> std::optional<Tarn::ErrorStatus> {
                        if (item.restype == kGroupPoint) {
                            imp->definitionPoint = pointOf(item);
                            seen |= kMetPoint;
                        } else if (item.restype == kGroupGripId) {
                            imp->gripId = static_cast<std::uint32_t>(item.resval.rlong);
                            seen |= kMetGrip;
                        } else {
                            return std::nullopt;
                        }
                        return Tarn::eOk;
                    });
    if (read != Tarn::eOk)
        return read;
    return checkRequired(
        filer, met,
        {{kGroupPoint, kMetPoint, true}, {170, kMetX, true}, {171, kMetY, true}, {kGroupGripId, kMetGrip, true}});
}

// Two points

Tarn::ErrorStatus KoDbBlock2PtParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockParameter::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    const KoDbImpBlock2PtParameter* imp = impOf(this);
    (void)filer->writePoint3d(imp->definitionBasePoint);
    (void)filer->writePoint3d(imp->definitionEndPoint);
    for (const KoDbConnectionMap& feed : imp->feeds)
        writeMap(filer, feed);
    for (const std::uint32_t id : imp->gripIds)
        (void)filer->writeUInt32(id);
    (void)filer->writeInt16(static_cast<std::int16_t>(imp->baseLocation));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlock2PtParameter::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockParameter::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    KoDbImpBlock2PtParameter* imp = impOf(this);
    KoGePoint3d base;
    KoGePoint3d end;
    (void)filer->readPoint3d(&base);
    (void)filer->readPoint3d(&end);
    for (KoDbConnectionMap& feed : imp->feeds)
        readMap(filer, feed);
    std::array<std::uint32_t, kComponents> gripIds{};
    for (std::uint32_t& id : gripIds)
        (void)filer->readUInt32(&id);
    std::int16_t location = 0;
    if (isNewerThan(kBaseLocationAfter))
        (void)filer->readInt16(&location);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // The grips are placed by their own records: the points' setters must not move them.
    imp->gripIds = {};
    (void)setDefinitionBasePointUnchecked(base);
    (void)setDefinitionEndPoint(end);
    imp->gripIds = gripIds;
    imp->baseLocation = location;
    return filer->filerStatus();
}

namespace {

ZtxMap twoPointMap(KoDbImpBlock2PtParameter* imp, std::size_t feed)
{
    return {static_cast<std::int16_t>(171 + feed), static_cast<std::int16_t>(92 + feed),
            static_cast<std::int16_t>(301 + feed), 4u << feed, imp ? &imp->feeds[feed] : nullptr};
}

} // namespace

Tarn::ErrorStatus KoDbBlock2PtParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockParameter::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlock2PtParameter* imp = impOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlock2PtParameter");
    (void)filer->writePoint3d(kGroupPoint, imp->definitionBasePoint);
    (void)filer->writePoint3d(kGroupEndPoint, imp->definitionEndPoint);
    (void)filer->writeInt16(kGroupGripIds, static_cast<std::int16_t>(kComponents));
    for (const std::uint32_t id : imp->gripIds)
        (void)filer->writeInt32(kGroupGripIdItem, static_cast<std::int32_t>(id));
    for (std::size_t feed = 0; feed < imp->feeds.size(); ++feed)
        writeMap(filer, twoPointMap(nullptr, feed), imp->feeds[feed]);
    (void)filer->writeInt16(kGroupBaseLocation, static_cast<std::int16_t>(imp->baseLocation));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlock2PtParameter::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlockParameter::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlock2PtParameter"))
        return filer->filerStatus();
    KoDbImpBlock2PtParameter* imp = impOf(this);
    constexpr std::uint32_t kMetBase = 1, kMetEnd = 2, kMetGrips = 64, kMetLocation = 128;
    std::uint32_t met = 0;
    const auto take = [&](const resbuf& item, std::uint32_t& seen) -> std::optional<Tarn::ErrorStatus> {
        switch (item.restype) {
        case kGroupPoint:
            imp->definitionBasePoint = pointOf(item);
            seen |= kMetBase;
            return Tarn::eOk;
        case kGroupEndPoint:
            imp->definitionEndPoint = pointOf(item);
            seen |= kMetEnd;
            return Tarn::eOk;
        case kGroupBaseLocation:
            imp->baseLocation = item.resval.rint;
            seen |= kMetLocation;
            return Tarn::eOk;
        case kGroupGripIds: {
            // The record holds one grip for each of the four components, no more.
            const std::int32_t count = item.resval.rint;
            if (count < 0 || count > static_cast<std::int32_t>(kComponents))
                return Tarn::eBadZtxSequence;
            resbuf id{};
            for (std::int32_t i = 0; i < count; ++i) {
                if (filer->readResBuf(&id) != Tarn::eOk)
                    return Tarn::eInvalidResBuf;
                if (id.restype != kGroupGripIdItem) {
                    (void)filer->pushBackItem();
                    return Tarn::eBadZtxSequence;
                }
                imp->gripIds[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(id.resval.rlong);
            }
            seen |= kMetGrips;
            return Tarn::eOk;
        }
        default: return std::nullopt;
        }
    };
    const Tarn::ErrorStatus read = readSection(
        filer, {twoPointMap(imp, 0), twoPointMap(imp, 1), twoPointMap(imp, 2), twoPointMap(imp, 3)}, met, take);
    if (read != Tarn::eOk)
        return read;
    return checkRequired(filer, met,
                         {{kGroupPoint, kMetBase, true},
                          {kGroupEndPoint, kMetEnd, true},
                          {171, 4, true},
                          {172, 8, true},
                          {173, 16, true},
                          {174, 32, true},
                          {kGroupGripIds, kMetGrips, true},
                          {kGroupBaseLocation, kMetLocation, isNewerThan(kBaseLocationAfter)}});
}

namespace kodb::dynblocks {

Tarn::ErrorStatus readKindSection(KoDbZtxFiler* filer, std::initializer_list<KindGroup> groups, std::uint32_t& met)
{
    resbuf item{};
    while (!filer->atEndOfObject()) {
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const KindGroup* group = nullptr;
        for (const KindGroup& candidate : groups)
            if (candidate.code == item.restype)
                group = &candidate;
        if (!group) {
            (void)filer->pushBackItem();
            break;
        }
        if (group->text) {
            *group->text = item.resval.rstring ? item.resval.rstring : u"";
        } else if (group->real) {
            *group->real = item.resval.rreal;
        } else if (group->point) {
            *group->point = pointOf(item);
        } else if (group->nodeId) {
            *group->nodeId = static_cast<std::uint32_t>(item.resval.rlong);
        } else if (group->set) {
            if (group->angular)
                group->set->setAngular(true);
            const auto& c = group->setCodes;
            const Tarn::ErrorStatus status = group->set->ztxInFieldsHelper(filer, c[0], c[1], c[2], c[3], c[4], c[5]);
            if (status != Tarn::eOk)
                return status;
        }
        met |= group->bit;
    }
    return filer->filerStatus() == Tarn::eOk ? Tarn::eOk : Tarn::eInvalidResBuf;
}

void writeValueSet(KoDbZtxFiler* filer, std::int16_t marker, const KoDbBlockParamValueSet& set,
                   const std::array<std::int16_t, 6>& codes)
{
    (void)filer->writeString(marker, u"");
    (void)set.ztxOutFieldsHelper(filer, codes[0], codes[1], codes[2], codes[3], codes[4], codes[5]);
}

} // namespace kodb::dynblocks
