// The filing of the kinds' per-scale points, after the common dimension data of a scale. A drawing file holds the
// points in the order of the class; an exchange file gives each subclass its marker and each point a group, and
// every group of a subclass must be there.

#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"

#include <array>
#include <cstddef>
#include <utility>

namespace {

enum Group : std::int16_t {
    kGroupFirstPoint = 11,
    kGroupSecondPoint = 12,
    kGroupThirdPoint = 13,
};

// The points a kind adds to the common data of a scale, in the order of the class, each with its exchange group.
template <std::size_t N>
using KindPoints = std::array<std::pair<std::int16_t, KoGePoint3d*>, N>;

KindPoints<1> pointsOf(KoDbImpAngularDimensionObjectContextData& d)
{
    return {{{kGroupFirstPoint, &d.arcPoint}}};
}

KindPoints<1> pointsOf(KoDbImpRadialDimensionObjectContextData& d)
{
    return {{{kGroupFirstPoint, &d.chordPoint}}};
}

KindPoints<2> pointsOf(KoDbImpRadialDimensionLargeObjectContextData& d)
{
    return {{{kGroupSecondPoint, &d.overrideCenter}, {kGroupThirdPoint, &d.jogPoint}}};
}

KindPoints<2> pointsOf(KoDbImpDiametricDimensionObjectContextData& d)
{
    return {{{kGroupFirstPoint, &d.chordPoint}, {kGroupSecondPoint, &d.farChordPoint}}};
}

KindPoints<2> pointsOf(KoDbImpOrdinateDimensionObjectContextData& d)
{
    return {{{kGroupFirstPoint, &d.origin}, {kGroupSecondPoint, &d.leaderEndPoint}}};
}

template <std::size_t N>
Tarn::ErrorStatus writePoints(KoDbZsfFiler* filer, const KindPoints<N>& points)
{
    for (const auto& point : points)
        (void)filer->writePoint3d(*point.second);
    return filer->filerStatus();
}

// Reads N points; they are stored only once all of them are read.
template <std::size_t N>
Tarn::ErrorStatus readPoints(KoDbZsfFiler* filer, const KindPoints<N>& points)
{
    std::array<KoGePoint3d, N> read;
    for (KoGePoint3d& point : read)
        if (filer->readPoint3d(&point) != Tarn::eOk)
            return filer->filerStatus();
    for (std::size_t i = 0; i < N; ++i)
        *points[i].second = read[i];
    return Tarn::eOk;
}

template <std::size_t N>
Tarn::ErrorStatus writeGroups(KoDbZtxFiler* filer, const char16_t* marker, const KindPoints<N>& groups)
{
    (void)filer->writeString(kodb::ztx::kSubclassMarker, marker);
    for (const auto& group : groups)
        (void)filer->writePoint3d(group.first, *group.second);
    return filer->filerStatus();
}

// Reads the groups of one subclass into the points of the same order; a group that does not belong is refused, a
// missing one too. Nothing is stored unless all are there.
template <std::size_t N>
Tarn::ErrorStatus readGroups(KoDbZtxFiler* filer, const char16_t* marker, const KindPoints<N>& groups)
{
    if (!filer->atSubclassData(marker))
        return kodb::refuseMissingZtxGroup(filer, groups[0].first);
    std::array<KoGePoint3d, N> read;
    std::array<bool, N> seen{};
    Tarn::ErrorStatus status = Tarn::eOk;
    resbuf item{};
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        std::size_t i = 0;
        while (i < N && groups[i].first != item.restype)
            ++i;
        if (i == N)
            return kodb::refuseZtxGroup(filer, item.restype);
        read[i] = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
        seen[i] = true;
    }
    if (status != Tarn::eEndOfFile)
        return status;
    for (std::size_t i = 0; i < N; ++i)
        if (!seen[i])
            return kodb::refuseMissingZtxGroup(filer, groups[i].first);
    for (std::size_t i = 0; i < N; ++i)
        *groups[i].second = read[i];
    return filer->filerStatus();
}

} // namespace

// Defines the filing of a kind in both formats: its parent's fields first, then its own points as pointsOf lists
// them; the exchange subclass marker is the class's name. What is read is stored, and the object marked modified,
// only when the parent's fields and all the points were read. IMP is the class's accessor of its implementation.
#define KODB_KIND_FILING(CLASS, PARENT, IMP)                                                                \
    Tarn::ErrorStatus CLASS::zsfOutFields(KoDbZsfFiler* filer) const                                        \
    {                                                                                                       \
        const Tarn::ErrorStatus status = PARENT::zsfOutFields(filer);                                       \
        return status != Tarn::eOk ? status : writePoints(filer, pointsOf(*IMP()));                         \
    }                                                                                                       \
    Tarn::ErrorStatus CLASS::zsfInFields(KoDbZsfFiler* filer)                                               \
    {                                                                                                       \
        Tarn::ErrorStatus status = PARENT::zsfInFields(filer);                                              \
        if (status == Tarn::eOk && (status = readPoints(filer, pointsOf(*IMP()))) == Tarn::eOk)             \
            (void)setModified(true);                                                                        \
        return status;                                                                                      \
    }                                                                                                       \
    Tarn::ErrorStatus CLASS::ztxOutFields(KoDbZtxFiler* filer) const                                        \
    {                                                                                                       \
        const Tarn::ErrorStatus status = PARENT::ztxOutFields(filer);                                       \
        return status != Tarn::eOk ? status : writeGroups(filer, u"" #CLASS, pointsOf(*IMP()));             \
    }                                                                                                       \
    Tarn::ErrorStatus CLASS::ztxInFields(KoDbZtxFiler* filer)                                               \
    {                                                                                                       \
        Tarn::ErrorStatus status = PARENT::ztxInFields(filer);                                              \
        if (status == Tarn::eOk && (status = readGroups(filer, u"" #CLASS, pointsOf(*IMP()))) == Tarn::eOk) \
            (void)setModified(true);                                                                        \
        return status;                                                                                      \
    }

KODB_KIND_FILING(KoDbAngularDimensionObjectContextData, KoDbDimensionObjectContextData, angularImp)
KODB_KIND_FILING(KoDbRadialDimensionObjectContextData, KoDbDimensionObjectContextData, radialImp)
KODB_KIND_FILING(KoDbRadialDimensionLargeObjectContextData, KoDbRadialDimensionObjectContextData, largeImp)
KODB_KIND_FILING(KoDbDiametricDimensionObjectContextData, KoDbDimensionObjectContextData, diametricImp)
KODB_KIND_FILING(KoDbOrdinateDimensionObjectContextData, KoDbDimensionObjectContextData, ordinateImp)
