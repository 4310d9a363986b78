#include <kodb/runtime/modules/managed_host.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005u);

// No managed runtime can be bound here: the binding fails for good, on a thread of its own or on the caller's, and
// everything that needs the runtime waits for the binding and then gives up.
TEST(ManagedBinding, FailsForGoodAndEveryUserWaitsForIt)
{
    EXPECT_EQ(kodbImpBindToRuntime(1), 0);
    EXPECT_EQ(kodbImpBindToRuntime(1), 0); // waits for the first thread before it starts another
    EXPECT_EQ(kodbImpBindToRuntime(0), kFailed);
    EXPECT_EQ(kodbInitializeManagedLayer(), kFailed);
    EXPECT_EQ(kodbTerminateManagedLayer(), kFailed);
    EXPECT_EQ(kodbGetManagedHost()->loadModule(u"managed.dll"), Tarn::eLoadFailed);

    KoDbManagedTaskManager* tasks = KoDbManagedTaskManager::getCurrent();
    EXPECT_FALSE(tasks->canUseTasks());
    EXPECT_EQ(tasks->createTask(), nullptr);
}

// The host may name the library's own managed host and then its own, once; a second one of its own is refused.
TEST(ManagedBinding, TheFirstHostOtherThanTheLibrarysStays)
{
    // Hosts that load as the library's own would, so that the tests after this one see no difference.
    struct Forwarding final : KoDbManagedHost
    {
        KoDbManagedHost* to = nullptr;
        Tarn::ErrorStatus loadModule(const char16_t* path) override { return to->loadModule(path); }
    };
    static Forwarding first, second;
    KoDbManagedHost* own = kodbGetManagedHost();
    first.to = second.to = own;
    EXPECT_EQ(kodbSetManagedHost(nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(kodbSetManagedHost(own), Tarn::eOk);
    EXPECT_EQ(kodbSetManagedHost(&first), Tarn::eOk);
    EXPECT_EQ(kodbSetManagedHost(&first), Tarn::eOk);
    EXPECT_EQ(kodbSetManagedHost(&second), Tarn::eNotApplicable);
    EXPECT_EQ(kodbSetManagedHost(own), Tarn::eNotApplicable);
    EXPECT_EQ(kodbGetManagedHost(), &first);
}

TEST(ManagedBinding, ReactorRemovalTakesTheFirstEntryOnly)
{
    KoDbManagedTaskManager* tasks = KoDbManagedTaskManager::getCurrent();
    KoDbManagedTaskReactor first;
    KoDbManagedTaskReactor second;
    tasks->addReactor(&first);
    tasks->addReactor(&second);
    tasks->addReactor(&first);
    tasks->removeReactor(&first);
    ASSERT_EQ(tasks->reactors().size(), 2u);
    EXPECT_EQ(tasks->reactors()[0], &second);
    EXPECT_EQ(tasks->reactors()[1], &first);
    tasks->removeReactor(&first);
    tasks->removeReactor(&second);
    EXPECT_TRUE(tasks->reactors().empty());
}

} // namespace
