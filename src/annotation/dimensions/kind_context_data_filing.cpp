// The filing of the kinds' per-scale points, after the common dimension data of a scale. A drawing file holds the
// points in the order of the class; an exchange file gives each subclass its marker and each point a group, and
// every group of a subclass must be there.

#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include "annotation/dimensions/dimension_context_data_imp.h"
#include "database/filers/exchange/ztx_refusals.h"

#include <array>
#include <cstddef>
#include <utility>

namespace {

// Writes and reads the points of each kind in two formats, through four shared templates that take
// the number of points as N. Each filing method first lets its parent file its part and goes on
// only if that succeeded, so the jogged radial kind files the common data, then the radial point,
// then its own two. Drawing files carry no codes, so the order of the points must be the same in
// the writer and the reader; exchange files identify a point by its subclass marker and group code
// together. Readers collect points in a local array, store them when complete, and then mark the
// data modified.
enum Group : std::int16_t {
    kGroupFirstPoint = 11,
    kGroupSecondPoint = 12,
    kGroupThirdPoint = 13,
};

// Callers spell out N, because it cannot be deduced from a braced list.
template <std::size_t N>
Tarn::ErrorStatus writePoints(KoDbZsfFiler* filer, const std::array<KoGePoint3d, N>& points)
{
    for (const KoGePoint3d& point : points)
        (void)filer->writePoint3d(point);
    // The results of the single writes are dropped; the filer's status, taken after the last
    // point, answers for all of them.
    return filer->filerStatus();
}

// Reads N points; they are stored only once all of them are read.
template <std::size_t N>
Tarn::ErrorStatus readPoints(KoDbZsfFiler* filer, const std::array<KoGePoint3d*, N>& points)
{
    // Holding the points here keeps the targets whole: if the second of two reads fails, the first
    // target has not changed either.
    std::array<KoGePoint3d, N> read;
    for (KoGePoint3d& point : read)
        if (filer->readPoint3d(&point) != Tarn::eOk)
            return filer->filerStatus();
    // Reached only with N points read, in the order in which writePoints put them out.
    for (std::size_t i = 0; i < N; ++i)
        *points[i] = read[i];
    return Tarn::eOk;
}

// One exchange file entry on its way out: the group code and a copy of the point to write under
// it.
struct PointGroup
{
    std::int16_t code;
    KoGePoint3d point;
};

// The marker goes out under group 100 ahead of the points, because readGroups looks for it before
// it reads a group. The text must match the one given to readGroups for the same class.
template <std::size_t N>
Tarn::ErrorStatus writeGroups(KoDbZtxFiler* filer, const char16_t* marker, const std::array<PointGroup, N>& groups)
{
    (void)filer->writeString(100, marker);
    for (const PointGroup& group : groups)
        (void)filer->writePoint3d(group.code, group.point);
    return filer->filerStatus();
}

// Reads the groups of one subclass into the points of the same order; a group that does not belong is refused, a
// missing one too. Nothing is stored unless all are there.
template <std::size_t N>
Tarn::ErrorStatus readGroups(KoDbZtxFiler* filer, const char16_t* marker,
                             const std::array<std::pair<std::int16_t, KoGePoint3d*>, N>& groups)
{
    // Without the marker none of the groups can be there, so the first expected one is reported as
    // missing.
    if (!filer->atSubclassData(marker))
        return kodb::refuseMissingZtxGroup(filer, groups[0].first);
    std::array<KoGePoint3d, N> read;
    // Starts out all false and is the only record of which entries of read have been filled.
    std::array<bool, N> seen{};
    Tarn::ErrorStatus status = Tarn::eOk;
    resbuf item{};
    // The loop runs until the filer gives something other than eOk. Groups may come in any order,
    // since each is matched by its code and not by its position.
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        std::size_t i = 0;
        // With expected codes 12 and 13, an item with code 13 stops at i = 1, while an item with
        // code 11 runs on to i = 2, which equals N and is refused below.
        while (i < N && groups[i].first != item.restype)
            ++i;
        if (i == N)
            return kodb::refuseZtxGroup(filer, item.restype);
        // The code has matched a point group by now, which is what makes rpoint the right member
        // of the resval union to read. A code that occurs twice overwrites its entry, so the last
        // value counts.
        read[i] = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
        seen[i] = true;
    }
    // eEndOfFile is the normal way out of the loop; another status is a real failure and goes to
    // the caller before any point is stored.
    if (status != Tarn::eEndOfFile)
        return status;
    // Checked in the order of groups, so when several are missing the first of them is the one
    // reported.
    for (std::size_t i = 0; i < N; ++i)
        if (!seen[i])
            return kodb::refuseMissingZtxGroup(filer, groups[i].first);
    // From here on nothing can stop the copying, so the targets change together.
    for (std::size_t i = 0; i < N; ++i)
        *groups[i].second = read[i];
    // The local status still holds eEndOfFile, which the callers would take for a failure because
    // they compare with eOk; the filer's status is returned instead.
    return filer->filerStatus();
}

} // namespace

// The angular kinds

Tarn::ErrorStatus KoDbAngularDimensionObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The common part goes first because zsfInFields reads it first; a failure there ends the
    // filing before a point is written.
    const Tarn::ErrorStatus status = KoDbDimensionObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return writePoints<1>(filer, {angularImp()->arcPoint});
}

Tarn::ErrorStatus KoDbAngularDimensionObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    Tarn::ErrorStatus status = KoDbDimensionObjectContextData::zsfInFields(filer);
    // The second test both reads the point and stores its status, and it is skipped when the
    // common part failed. The data are marked modified only after both succeed.
    if (status == Tarn::eOk && (status = readPoints<1>(filer, {&angularImp()->arcPoint})) == Tarn::eOk)
        (void)setModified(true);
    return status;
}

Tarn::ErrorStatus KoDbAngularDimensionObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbDimensionObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The inner PointGroup is named in full, which lets the array be filled with fewer braces than
    // the lists passed to readGroups.
    return writeGroups<1>(filer, u"KoDbAngularDimensionObjectContextData",
                          {PointGroup{kGroupFirstPoint, angularImp()->arcPoint}});
}

Tarn::ErrorStatus KoDbAngularDimensionObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    Tarn::ErrorStatus status = KoDbDimensionObjectContextData::ztxInFields(filer);
    // The three levels of braces are the std::array, the plain array inside it and the pair; with
    // one level less, a list of two pairs would not compile.
    if (status == Tarn::eOk && (status = readGroups<1>(filer, u"KoDbAngularDimensionObjectContextData",
                                                       {{{kGroupFirstPoint, &angularImp()->arcPoint}}})) == Tarn::eOk)
        (void)setModified(true);
    return status;
}

// The radial kinds

Tarn::ErrorStatus KoDbRadialDimensionObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbDimensionObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Jogged radial data pass through here too, so their chord point precedes their own points in
    // the stream.
    return writePoints<1>(filer, {radialImp()->chordPoint});
}

Tarn::ErrorStatus KoDbRadialDimensionObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    Tarn::ErrorStatus status = KoDbDimensionObjectContextData::zsfInFields(filer);
    // Reads exactly one point and leaves the filer at the place where the jogged radial reader
    // continues.
    if (status == Tarn::eOk && (status = readPoints<1>(filer, {&radialImp()->chordPoint})) == Tarn::eOk)
        (void)setModified(true);
    return status;
}

Tarn::ErrorStatus KoDbRadialDimensionObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbDimensionObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // In jogged radial data this makes a section of its own, with the radial marker and group 11,
    // ahead of the jogged section.
    return writeGroups<1>(filer, u"KoDbRadialDimensionObjectContextData",
                          {PointGroup{kGroupFirstPoint, radialImp()->chordPoint}});
}

Tarn::ErrorStatus KoDbRadialDimensionObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    Tarn::ErrorStatus status = KoDbDimensionObjectContextData::ztxInFields(filer);
    // Accepts group 11 alone. Groups 12 and 13 of jogged data belong under the next marker and
    // would be refused in this section.
    if (status == Tarn::eOk && (status = readGroups<1>(filer, u"KoDbRadialDimensionObjectContextData",
                                                       {{{kGroupFirstPoint, &radialImp()->chordPoint}}})) == Tarn::eOk)
        (void)setModified(true);
    return status;
}

Tarn::ErrorStatus KoDbRadialDimensionLargeObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The call to the radial class brings in the common data and the chord point, so the full
    // order of the stream is common data, chordPoint, overrideCenter, jogPoint.
    const Tarn::ErrorStatus status = KoDbRadialDimensionObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return writePoints<2>(filer, {largeImp()->overrideCenter, largeImp()->jogPoint});
}

Tarn::ErrorStatus KoDbRadialDimensionLargeObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    Tarn::ErrorStatus status = KoDbRadialDimensionObjectContextData::zsfInFields(filer);
    // By this time the radial part is stored and marked modified, so a failure here leaves these
    // two points unchanged but not the inherited data.
    if (status == Tarn::eOk &&
        (status = readPoints<2>(filer, {&largeImp()->overrideCenter, &largeImp()->jogPoint})) == Tarn::eOk)
        (void)setModified(true);
    return status;
}

Tarn::ErrorStatus KoDbRadialDimensionLargeObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbRadialDimensionObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The codes carry on from the radial section, which has used 11: the override center gets 12
    // and the jog point 13.
    return writeGroups<2>(filer, u"KoDbRadialDimensionLargeObjectContextData",
                          {PointGroup{kGroupSecondPoint, largeImp()->overrideCenter},
                           PointGroup{kGroupThirdPoint, largeImp()->jogPoint}});
}

Tarn::ErrorStatus KoDbRadialDimensionLargeObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    Tarn::ErrorStatus status = KoDbRadialDimensionObjectContextData::ztxInFields(filer);
    // Looks for the second marker once the radial call has finished its own section. Both groups
    // are required, so a section with 12 but no 13 is refused as missing 13.
    if (status == Tarn::eOk && (status = readGroups<2>(filer, u"KoDbRadialDimensionLargeObjectContextData",
                                                       {{{kGroupSecondPoint, &largeImp()->overrideCenter},
                                                         {kGroupThirdPoint, &largeImp()->jogPoint}}})) == Tarn::eOk)
        (void)setModified(true);
    return status;
}

// The diametric kind

Tarn::ErrorStatus KoDbDiametricDimensionObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbDimensionObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The near point comes before the far one; swapping them here alone would exchange the two
    // ends on reading.
    return writePoints<2>(filer, {diametricImp()->chordPoint, diametricImp()->farChordPoint});
}

Tarn::ErrorStatus KoDbDiametricDimensionObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    Tarn::ErrorStatus status = KoDbDimensionObjectContextData::zsfInFields(filer);
    // Both points are read before either is stored, so the chord cannot end up with one new end
    // and one old.
    if (status == Tarn::eOk &&
        (status = readPoints<2>(filer, {&diametricImp()->chordPoint, &diametricImp()->farChordPoint})) == Tarn::eOk)
        (void)setModified(true);
    return status;
}

Tarn::ErrorStatus KoDbDiametricDimensionObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbDimensionObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Both points sit in one section, under 11 and 12. Code 12 is the override center in jogged
    // radial data, so a code has meaning only under its marker.
    return writeGroups<2>(filer, u"KoDbDiametricDimensionObjectContextData",
                          {PointGroup{kGroupFirstPoint, diametricImp()->chordPoint},
                           PointGroup{kGroupSecondPoint, diametricImp()->farChordPoint}});
}

Tarn::ErrorStatus KoDbDiametricDimensionObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    Tarn::ErrorStatus status = KoDbDimensionObjectContextData::ztxInFields(filer);
    // The pairs repeat the codes of ztxOutFields, and a code changed in one method has to change
    // in the other.
    if (status == Tarn::eOk &&
        (status = readGroups<2>(filer, u"KoDbDiametricDimensionObjectContextData",
                                {{{kGroupFirstPoint, &diametricImp()->chordPoint},
                                  {kGroupSecondPoint, &diametricImp()->farChordPoint}}})) == Tarn::eOk)
        (void)setModified(true);
    return status;
}

// The ordinate kind

Tarn::ErrorStatus KoDbOrdinateDimensionObjectContextData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbDimensionObjectContextData::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The origin leads and the leader's end follows, as zsfInFields expects them.
    return writePoints<2>(filer, {ordinateImp()->origin, ordinateImp()->leaderEndPoint});
}

Tarn::ErrorStatus KoDbOrdinateDimensionObjectContextData::zsfInFields(KoDbZsfFiler* filer)
{
    Tarn::ErrorStatus status = KoDbDimensionObjectContextData::zsfInFields(filer);
    // A stream that ends after the origin leaves both stored points as they were.
    if (status == Tarn::eOk &&
        (status = readPoints<2>(filer, {&ordinateImp()->origin, &ordinateImp()->leaderEndPoint})) == Tarn::eOk)
        (void)setModified(true);
    return status;
}

Tarn::ErrorStatus KoDbOrdinateDimensionObjectContextData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbDimensionObjectContextData::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Uses the same codes as the diametric kind, 11 and 12, told apart by the marker.
    return writeGroups<2>(filer, u"KoDbOrdinateDimensionObjectContextData",
                          {PointGroup{kGroupFirstPoint, ordinateImp()->origin},
                           PointGroup{kGroupSecondPoint, ordinateImp()->leaderEndPoint}});
}

Tarn::ErrorStatus KoDbOrdinateDimensionObjectContextData::ztxInFields(KoDbZtxFiler* filer)
{
    Tarn::ErrorStatus status = KoDbDimensionObjectContextData::ztxInFields(filer);
    // A section holding only group 11 is refused as missing 12, and the origin just read is
    // dropped with it.
    if (status == Tarn::eOk &&
        (status = readGroups<2>(filer, u"KoDbOrdinateDimensionObjectContextData",
                                {{{kGroupFirstPoint, &ordinateImp()->origin},
                                  {kGroupSecondPoint, &ordinateImp()->leaderEndPoint}}})) == Tarn::eOk)
        (void)setModified(true);
    return status;
}
