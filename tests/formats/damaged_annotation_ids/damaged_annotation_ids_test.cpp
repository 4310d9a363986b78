// A damaged drawing whose dimensions hold ids that name objects of another class, or close a loop: their style, the
// dimension style's and their overrides' text style, arrow blocks and linetypes, the blocks and scales of their
// data, their associations and breaks. Each such id is damaged in turn; the drawing is saved in every version, read
// back, recovered, audited, and goes through the dimensions' own work. Each answers a status; none may crash or
// reach a fatal error.

#include "formats/damaged_ids/annotation_damages.h"

#include <gtest/gtest.h>

namespace {

using namespace kodb::test::damaged;

class DamagedDimensionIds : public ::testing::TestWithParam<Damage>
{
protected:
    kodb::test::ReportHost host;
};

TEST_P(DamagedDimensionIds, EveryOperationAnswersAStatus)
{
    runEveryWork(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ids, DamagedDimensionIds, ::testing::ValuesIn(damages(Family::kDimensions)),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

} // namespace
