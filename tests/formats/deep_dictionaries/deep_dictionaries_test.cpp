// A drawing whose dictionaries nest 100,000 deep, each the owner of the next, goes through every work: the walks
// over owners and entries take time that grows with the number of dictionaries, and none exhausts the stack. A
// program of its own, since each work makes the drawing afresh.

#include "formats/cycles_and_depth/hostile_drawing.h"

#include <gtest/gtest.h>

namespace {

using namespace kodb::test::hostile;

constexpr int kDictionaryDepth = 100'000;

class DeepDictionaries : public ::testing::Test
{
protected:
    kodb::test::ReportHost host;
};

TEST_F(DeepDictionaries, EveryWorkEnds)
{
    runEveryWork({"DictionariesNestedDeep", false, [](Drawing& drawing) {
                      KoDbObjectId owner = drawing.imp().namedObjectsDictionaryId();
                      for (int level = 0; level < kDictionaryDepth; ++level)
                          owner = addDictionary(owner, u"DEEPER");
                  }});
}

} // namespace
