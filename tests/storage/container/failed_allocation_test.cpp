// A container meets a full heap, or an observer that throws, while it reads or closes: it answers a status, and
// a close always ends with the file let go and the workers stopped.

#include "container_fixture.h"
#include "storage/container/container_2007.h"
#include "storage/container/worker_queues.h"
#include "support/allocations/counting_allocator.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

using namespace containertest;

namespace {

const Factory make2004 = [] { return createContainer2004(); };
const Factory make2007 = [] { return createContainer2007(); };
constexpr std::uint32_t kPage = 1024;

// The threads of the process, where the system lists them; -1 where it does not.
std::ptrdiff_t threadCount()
{
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/self/task", error);
    if (error)
        return -1;
    return std::distance(tasks, std::filesystem::directory_iterator());
}

// Writes a few pages into a stream of its own, so that a close has a structure to write.
void writeSomething(ZsfPagedContainer& c)
{
    ZsfContainerStream* stream = nullptr;
    std::uint32_t id = 0;
    ASSERT_TRUE(
        ok(c.openStream(u"KoDb:Objects", &id, kZsfRead | kZsfWrite, ZsfDisposition::openAlways, &stream, 0, 0, 0)));
    const auto bytes = drawingBytes(5 * kPage, 7);
    ASSERT_TRUE(ok(stream->write(bytes.data(), std::uint32_t(bytes.size()))));
}

// An observer that throws as the container is about to close.
class ThrowingObserver final : public ZsfContainerObserver
{
public:
    explicit ThrowingObserver(bool memory) : mMemory(memory) {}
    ZsfStatus streamFound(ZsfContainerStream*) override { return SystemError::success; }
    ZsfStatus beforeCommit() override { return SystemError::success; }
    ZsfStatus beforeClose() override
    {
        if (mMemory)
            throw std::bad_alloc();
        throw std::runtime_error("refused");
    }

private:
    bool mMemory;
};

} // namespace

// A read that finds the heap full at any of its allocations answers notEnoughMemory; past its own buffer it takes
// none, and a read that finds the memory reads the bytes.
TEST(ContainerFailedAllocations, ASynchronousReadAnswersAStatus)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    TempFolder folder;
    const auto path = folder.file("read.zsf");
    ContainerPtr c = openContainer(make2007, path, true, kPage);
    ASSERT_TRUE(c);
    auto& container = static_cast<kodb::container::ZsfContainer2007&>(*c);
    const std::vector<std::uint8_t> written = drawingBytes(64, 3);
    ASSERT_EQ(kodb::container::writeAsync(container, 0, written.data(), written.size()), SystemError::success);
    kodb::container::flushIo();
    std::int64_t made = 0;
    for (std::int64_t nth = 1;; ++nth) {
        std::uint8_t back[32] = {};
        SystemError status = SystemError::success;
        bool failed = false;
        {
            kodb::test::ScopedAllocationFault fault(nth);
            try {
                status = kodb::container::readSync(container, 16, back, sizeof back);
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "allocation " << nth << " was thrown";
            }
            failed = fault.failed();
        }
        if (!failed) {
            EXPECT_EQ(status, SystemError::success);
            EXPECT_TRUE(std::equal(back, back + sizeof back, written.begin() + 16));
            break;
        }
        made = nth;
        EXPECT_EQ(status, SystemError::notEnoughMemory) << "allocation " << nth;
    }
    EXPECT_EQ(made, 1) << "allocations past the read's buffer";
}

// A written container of either layout that finds the heap full at any allocation of its close still closes: the
// container is closed, its file released and the close answers with a status, never by throwing. The file of a
// close that answered success reads back.
TEST(ContainerFailedAllocations, ACloseEndsWhicheverAllocationFails)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    TempFolder folder;
    for (const auto& [name, make] : {std::pair{"2004", make2004}, std::pair{"2007", make2007}}) {
        SCOPED_TRACE(name);
        const std::ptrdiff_t threads = threadCount();
        const auto path = folder.file(std::string(name) + ".zsf");
        for (std::int64_t nth = 1;; ++nth) {
            std::filesystem::remove(path);
            ContainerPtr c = openContainer(make, path, true, kPage);
            ASSERT_TRUE(c);
            writeSomething(*c);
            ZsfStatus status = SystemError::success;
            bool failed = false;
            {
                kodb::test::ScopedAllocationFault fault(nth);
                try {
                    status = c->close();
                } catch (const std::bad_alloc&) {
                    ADD_FAILURE() << "allocation " << nth << " was thrown";
                }
                failed = fault.failed();
            }
            EXPECT_FALSE(c->isOpen()) << "allocation " << nth;
            EXPECT_EQ(threadCount(), threads) << "allocation " << nth << " left the workers running";
            if (!failed) {
                EXPECT_TRUE(ok(status));
                break;
            }
            if (ok(status)) {
                ContainerPtr back = openContainer(make, path, false, kPage);
                EXPECT_TRUE(back) << "allocation " << nth << " answered success";
            }
        }
    }
}

// What an observer throws as the container closes leaves the close to end: the container is closed, its file
// released and the workers stopped; a full heap is answered as a status, anything else comes out of the close.
// The container takes a file again.
TEST(ContainerFailedAllocations, AnObserverThatThrowsLetsTheCloseEnd)
{
    TempFolder folder;
    for (const auto& [name, make] : {std::pair{"2004", make2004}, std::pair{"2007", make2007}}) {
        for (const bool memory : {true, false}) {
            SCOPED_TRACE(std::string(name) + (memory ? ", full heap" : ", refusal"));
            const std::ptrdiff_t threads = threadCount();
            const auto path = folder.file(std::string(name) + ".zsf");
            std::filesystem::remove(path);
            ContainerPtr c = openContainer(make, path, true, kPage);
            ASSERT_TRUE(c);
            writeSomething(*c);
            ThrowingObserver observer(memory);
            c->setObserver(&observer);
            if (memory) {
                EXPECT_EQ(c->close(), SystemError::notEnoughMemory);
            } else {
                EXPECT_THROW((void)c->close(), std::runtime_error);
            }
            EXPECT_FALSE(c->isOpen());
            EXPECT_EQ(threadCount(), threads) << "the workers run on";
            // Closed and reset, it takes a new file.
            const auto again = folder.file(std::string(name) + "-again.zsf");
            std::filesystem::remove(again);
            EXPECT_TRUE(ok(c->open(wide(again).c_str(), kZsfRead | kZsfWrite, 0, 4, 0)));
            EXPECT_TRUE(ok(c->close()));
        }
    }
}
