// A damaged drawing whose texts, attributes, fields and table styles hold ids that name objects of another class, or
// close a loop: the header's current styles and scale, the styles of texts and attributes, the scale of an
// annotative text's data, a reference's attributes, block and sequence end, the fields, their dictionaries, children
// and the objects they name, the field list, and a table style's text styles, linetypes and template. Each such id
// is damaged in turn; the drawing is saved in every version, read back, recovered, audited, and goes through the
// work of those objects themselves. Each answers a status; none may crash or reach a fatal error.

#include "formats/damaged_ids/annotation_damages.h"

#include <gtest/gtest.h>

namespace {

using namespace kodb::test::damaged;

class DamagedTextIds : public ::testing::TestWithParam<Damage>
{
protected:
    kodb::test::ReportHost host;
};

TEST_P(DamagedTextIds, EveryOperationAnswersAStatus)
{
    runEveryWork(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ids, DamagedTextIds, ::testing::ValuesIn(damages(Family::kTexts)),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

} // namespace
