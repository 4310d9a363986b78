#include <kodb/database/entities/annotation_scale_reactor.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

/// Notes its calls; may take itself or another reactor out of the list when told.
class Listener : public KoDbAnnotationScaleReactor
{
public:
    explicit Listener(std::vector<int>& calls, int name) : mCalls(calls), mName(name) {}
    void annotationScaleChanged(const KoDbDatabase*, const KoDbViewport*, const KoDbAnnotationScale*,
                                bool initializing) override
    {
        mCalls.push_back(initializing ? -mName : mName);
        if (removeOnCall)
            (void)kodbRemoveAnnotationScaleReactor(removeOnCall);
    }
    KoDbAnnotationScaleReactor* removeOnCall = nullptr;

private:
    std::vector<int>& mCalls;
    int mName;
};

TEST(AnnotationScaleReactors, ListedOnceAndToldInOrder)
{
    std::vector<int> calls;
    Listener a(calls, 1);
    Listener b(calls, 2);
    EXPECT_TRUE(kodbAddAnnotationScaleReactor(&a));
    EXPECT_FALSE(kodbAddAnnotationScaleReactor(&a));
    EXPECT_FALSE(kodbAddAnnotationScaleReactor(nullptr));
    EXPECT_TRUE(kodbAddAnnotationScaleReactor(&b));
    notifyAnnotationScaleChanged(nullptr, nullptr, nullptr, true);
    EXPECT_EQ(calls, (std::vector<int>{-1, -2}));
    EXPECT_TRUE(kodbRemoveAnnotationScaleReactor(&a));
    EXPECT_FALSE(kodbRemoveAnnotationScaleReactor(&a));
    EXPECT_TRUE(kodbRemoveAnnotationScaleReactor(&b));
}

// A reactor that removes itself must not make the walk skip the next one or read past the list's end; one removed
// by another before its turn is not told.
TEST(AnnotationScaleReactors, RemovalsDuringTheBroadcastAreSafe)
{
    std::vector<int> calls;
    Listener a(calls, 1);
    Listener b(calls, 2);
    Listener c(calls, 3);
    a.removeOnCall = &a;
    b.removeOnCall = &c;
    for (Listener* l : {&a, &b, &c})
        ASSERT_TRUE(kodbAddAnnotationScaleReactor(l));
    notifyAnnotationScaleChanged(nullptr, nullptr, nullptr, false);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    calls.clear();
    notifyAnnotationScaleChanged(nullptr, nullptr, nullptr, false);
    EXPECT_EQ(calls, (std::vector<int>{2}));
    EXPECT_TRUE(kodbRemoveAnnotationScaleReactor(&b));
}

} // namespace
