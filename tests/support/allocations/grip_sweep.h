// Sweeps of an entity's grip queries through the allocations that answer null: every run must answer eOk with what a
// run with memory gives, or eOutOfMemory with the caller's list as it came. It needs the counting allocator, as
// nothrow_sweep.h does.
#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "support/allocations/nothrow_sweep.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace kodb::test {

/// The point-form grips and the stretch points of an entity, each swept from a list that holds a point already.
/// Answers how many runs failed.
inline int sweepGripPoints(const KoDbEntity& entity)
{
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    int failures = 0;
    {
        SCOPED_TRACE("grip points");
        failures += sweepListFill(held, [&](KoGePoint3dArray& points) {
            KoArray<std::int32_t> modes;
            KoArray<std::int32_t> ids;
            return entity.getGripPoints(points, modes, ids);
        });
    }
    {
        SCOPED_TRACE("stretch points");
        failures += sweepListFill(held, [&](KoGePoint3dArray& points) { return entity.getStretchPoints(points); });
    }
    return failures;
}

/// A query that hands out grip data: every run answers eOk with as many grips at the same points as a run with
/// memory, or eOutOfMemory with none handed out. The grips are deleted after each run. Answers how many runs failed.
template <class Query>
int sweepGripHandout(Query query)
{
    const auto points = [](const KoArray<KoDbGripData*>& grips) {
        KoGePoint3dArray at;
        for (const KoDbGripData* grip : grips)
            at.append(grip->gripPoint());
        return at;
    };
    const auto drop = [](KoArray<KoDbGripData*>& grips) {
        for (KoDbGripData* grip : grips)
            delete grip;
        grips.setLogicalLength(0);
    };
    KoArray<KoDbGripData*> grips;
    EXPECT_EQ(query(grips), Tarn::eOk);
    const KoGePoint3dArray whole = points(grips);
    EXPECT_GT(whole.length(), 0);
    drop(grips);
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations(
        [&] {
            grips = KoArray<KoDbGripData*>();
            grips.setGrowLength(1);
        },
        [&] { status = query(grips); },
        [&](bool fired) {
            if (status == Tarn::eOk) {
                EXPECT_TRUE(points(grips) == whole) << grips.length() << " grips for " << whole.length();
            } else {
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_EQ(grips.length(), 0);
            }
            drop(grips);
        });
    return failures;
}

/// The grip-data form of an entity's grips, swept as sweepGripHandout does.
inline int sweepGripData(const KoDbEntity& entity, std::int32_t flags = 0)
{
    return sweepGripHandout([&](KoArray<KoDbGripData*>& grips) {
        return entity.getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, flags);
    });
}

/// Where a snap is asked: the selection marker, the pick and last points and the view (its third row is the
/// direction of sight).
struct SnapAt
{
    std::int64_t marker = 0;
    KoGePoint3d pick;
    KoGePoint3d last;
    KoGeMatrix3d view;
};

/// The snaps of each mode, each swept from a list that holds a point already: every run must answer eOk with the
/// points a run with memory gives, or eOutOfMemory with the list as it came. Each mode must give a point. A point
/// that a search finds on a free-form curve may lie elsewhere within `within` of it, as a search begun from other
/// samples ends. Answers how many runs failed.
inline int sweepSnaps(const KoDbEntity& entity, std::initializer_list<std::int32_t> modes, const SnapAt& at = {},
                      double within = 0.0)
{
    const KoGeTol tolerance(within, within);
    const auto same = [&](const KoGePoint3dArray& a, const KoGePoint3dArray& b) {
        if (within == 0.0)
            return a == b;
        if (a.length() != b.length())
            return false;
        for (int i = 0; i < a.length(); ++i)
            if (!a[i].isEqualTo(b[i], tolerance))
                return false;
        return true;
    };
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    int failures = 0;
    for (const std::int32_t mode : modes) {
        SCOPED_TRACE(testing::Message() << "snap mode " << mode);
        const auto fill = [&](KoGePoint3dArray& points) {
            KoArray<std::int32_t> ids;
            return entity.getOsnapPoints(mode, at.marker, at.pick, at.last, at.view, points, ids);
        };
        KoGePoint3dArray whole = held;
        EXPECT_EQ(fill(whole), Tarn::eOk);
        EXPECT_GT(whole.length(), held.length());
        failures += sweepListQuery(held, fill, same);
    }
    return failures;
}

/// The paths of the type that a graphics marker picks, under the inserts given, swept through the allocations that
/// answer null: every run that fails answers eOutOfMemory with no paths, and `check` is given the count and paths of
/// every run that answers eOk. Answers how many runs failed.
template <class Check>
int sweepMarkerPaths(const KoDbEntity& entity, KoDb::SubentType type, std::int64_t marker,
                     const std::vector<KoDbObjectId>& inserts, Check&& check)
{
    std::int32_t count = 0;
    KoDbFullSubentPath* paths = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations(
        [&] {
            count = -1;
            paths = nullptr;
        },
        [&] {
            status = entity.getSubentPathsAtGsMarker(type, marker, KoGePoint3d(), KoGeMatrix3d(), count, paths,
                                                     static_cast<std::int32_t>(inserts.size()),
                                                     inserts.empty() ? nullptr : inserts.data());
        },
        [&](bool fired) {
            const std::unique_ptr<KoDbFullSubentPath[]> owned(paths);
            if (status == Tarn::eOk) {
                check(count, static_cast<const KoDbFullSubentPath*>(paths));
                return;
            }
            ++failures;
            EXPECT_TRUE(fired);
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(paths, nullptr);
        });
    return failures;
}

/// The edge path that a graphics marker picks, under the inserts given, swept through the allocations that answer
/// null: every run answers eOk with one path led by those inserts (or by `alone` where none are given), or
/// eOutOfMemory with no path. Answers how many runs failed.
inline int sweepEdgePaths(const KoDbEntity& entity, std::int64_t marker, const std::vector<KoDbObjectId>& inserts,
                          const std::vector<KoDbObjectId>& alone = {})
{
    const std::vector<KoDbObjectId>& lead = inserts.empty() ? alone : inserts;
    return sweepMarkerPaths(entity, KoDb::kSubentEdge, marker, inserts,
                            [&](std::int32_t count, const KoDbFullSubentPath* paths) {
                                EXPECT_EQ(count, 1);
                                if (count != 1)
                                    return;
                                const KoArray<KoDbObjectId>& ids = paths[0].objectIds();
                                EXPECT_EQ(ids.length(), static_cast<int>(lead.size())) << "a path lost an insert";
                                for (int i = 0; i < ids.length() && i < static_cast<int>(lead.size()); ++i)
                                    EXPECT_EQ(ids[i], lead[static_cast<std::size_t>(i)]);
                            });
}

} // namespace kodb::test
