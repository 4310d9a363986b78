/*
 * Sends one 2 by 3 by 4 box through the modeler's save, restore and triangle output, and checks
 * both the results and how each step answers when the file layer fails. The two fault tests wrap
 * the steps in callables that return a status, so one loop can run each step under an armed fault
 * and then again without it. The first expects one exact error code when the first operation of a
 * chosen kind fails. The second counts the operations of an undisturbed run, then uses the counts
 * to place the faults. The last test decodes the written triangles byte by byte and needs no
 * faults.
 */
#include "solids/modeler/modeler_support.h"

#include <kodb/platform/files/file_faults.h>

#include "support/temp_folder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using kodb::platform::FileOperation;
using kodb::platform::ScopedFileFault;
using kodb::platform::SystemError;
using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;
using kodb::test::TempFolder;

// The modeler's own files go through the library's file layer: what it saves and restores, and the triangles it
// writes, come back as they went; a fault of the layer in any step is the entry's failure, never its success.
TEST_F(SolidModelerTest, TheModelersFilesGoThroughTheLibrarysFileLayer)
{
    TempFolder folder;
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(2, 3, 4, box.out()), Tarn::eOk);
    const std::u16string saved = folder.file("bodies.txt");
    const std::u16string stl = folder.file("box.stl");

    const auto save = [&] {
        Darray list;
        (void)list.add(box.get());
        return kodb::modelerSaveEntitiesToFile(saved.c_str(), 1, list, 1, nullptr);
    };
    Darray restored;
    const auto restore = [&] {
        const Tarn::ErrorStatus status = kodb::modelerRestoreEntitiesFromFile(saved.c_str(), 1, restored);
        // Bodies are deleted whatever the status, so a restore that fails after adding some to the
        // list does not leak them.
        for (std::int32_t i = 0; i < restored.length(); ++i)
            (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(restored[i]));
        // The list outlives the call, so it is emptied here; a pointer left in it could be deleted
        // a second time by a later call.
        restored.init();
        return status;
    };
    const auto stlText = [&] { return kodb::modelerStlOut(stl.c_str(), 1, box.get(), nullptr); };
    const auto stlBinary = [&] { return kodb::modelerStlOut(stl.c_str(), 0, box.get(), nullptr); };

    ASSERT_EQ(save(), Tarn::eOk);
    ASSERT_EQ(kodb::modelerRestoreEntitiesFromFile(saved.c_str(), 1, restored), Tarn::eOk);
    ASSERT_EQ(restored.length(), 1);
    // From here the wrapper holds the restored body, and emptying the list keeps the later restore
    // calls from deleting it as well.
    OwnedBody back(static_cast<BODY*>(restored[0]));
    restored.init();
    EXPECT_NEAR(kodb::test::massProps(back.get()).volume, 24.0, 1e-9);

    struct Case
    {
        const char* name;
        std::function<Tarn::ErrorStatus()> run;
        FileOperation operation;
    };
    const Case cases[] = {
        {"save, open", save, FileOperation::open},
        {"save, write", save, FileOperation::write},
        {"restore, open", restore, FileOperation::open},
        {"restore, read", restore, FileOperation::read},
        {"text triangles, open", stlText, FileOperation::open},
        {"text triangles, write", stlText, FileOperation::write},
        {"text triangles, flush", stlText, FileOperation::flush},
        {"binary triangles, open", stlBinary, FileOperation::open},
        {"binary triangles, write", stlBinary, FileOperation::write},
        {"binary triangles, flush", stlBinary, FileOperation::flush},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(save(), Tarn::eOk) << c.name; // the restores read a sound file
        {
            // The fault lives only as long as this inner block, so the repeated run below it meets
            // a working file layer.
            ScopedFileFault fault(c.operation, 1, SystemError::ioDevice);
            EXPECT_EQ(c.run(), Tarn::eGeneralModelingFailure) << c.name;
        }
        EXPECT_EQ(c.run(), Tarn::eOk) << c.name; // and the same step works again without the fault
    }
}

// Each file operation of the modeler's files fails in turn, not only the first of its kind: whichever fails, the
// step answers a failure, and works again without the fault.
TEST_F(SolidModelerTest, EveryFileOperationOfTheModelersFilesFailsInTurn)
{
    TempFolder folder;
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(2, 3, 4, box.out()), Tarn::eOk);
    const std::u16string saved = folder.file("bodies.txt");
    const std::u16string stl = folder.file("box.stl");
    const auto save = [&] {
        Darray list;
        (void)list.add(box.get());
        return kodb::modelerSaveEntitiesToFile(saved.c_str(), 1, list, 1, nullptr);
    };
    const auto restore = [&] {
        Darray restored;
        const Tarn::ErrorStatus status = kodb::modelerRestoreEntitiesFromFile(saved.c_str(), 1, restored);
        // An eOk with anything but one body is turned into a failure below, so eOk from this step
        // means that the box came back. An error status passes through unchanged.
        const bool whole = status != Tarn::eOk || restored.length() == 1;
        for (std::int32_t i = 0; i < restored.length(); ++i)
            (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(restored[i]));
        return whole ? status : Tarn::eGeneralModelingFailure;
    };
    const std::pair<const char*, std::function<Tarn::ErrorStatus()>> steps[] = {
        {"save", save},
        {"restore", restore},
        {"text triangles", [&] { return kodb::modelerStlOut(stl.c_str(), 1, box.get(), nullptr); }},
        {"binary triangles", [&] { return kodb::modelerStlOut(stl.c_str(), 0, box.get(), nullptr); }},
    };
    // The order matters: counts runs parallel to this array, and its element 0 is checked below as
    // the number of opens.
    constexpr FileOperation kOperations[] = {FileOperation::open,  FileOperation::read,   FileOperation::write,
                                             FileOperation::flush, FileOperation::rename, FileOperation::remove};
    // Every operation up to this many of a kind, else this many spread from the first to the last.
    constexpr std::uint64_t kSamples = 12;
    for (const auto& [name, run] : steps) {
        ASSERT_EQ(save(), Tarn::eOk) << name; // the restores read a sound file
        // Cleared after the save, so that the counts read below belong to the single run that
        // follows and not to the preparation.
        kodb::platform::clearFileFaults();
        ASSERT_EQ(run(), Tarn::eOk) << name;
        std::uint64_t counts[std::size(kOperations)] = {};
        for (std::size_t kind = 0; kind < std::size(kOperations); ++kind)
            counts[kind] = kodb::platform::fileOperationCount(kOperations[kind]);
        kodb::platform::clearFileFaults();
        EXPECT_GT(counts[0], 0u) << name << " opens its file through the layer";
        for (std::size_t kind = 0; kind < std::size(kOperations); ++kind) {
            const std::uint64_t count = counts[kind];
            // A kind that the step does not use has a count of 0, hence no samples, and its loop
            // is skipped.
            const std::uint64_t samples = std::min(count, kSamples);
            for (std::uint64_t step = 0; step < samples; ++step) {
                // With 12 operations or fewer, each one is hit in order; this branch also keeps a
                // count of 1 away from the division by samples - 1. With 100, the integer formula
                // gives 1 + 99 * step / 11, that is 1, 10, 19 and so on up to 100, so the first
                // and the last are both included.
                const auto nth =
                    static_cast<std::uint32_t>(samples == count ? step + 1 : 1 + (count - 1) * step / (samples - 1));
                SCOPED_TRACE(testing::Message() << name << ", operation " << kind << " " << nth << " of " << count);
                {
                    ScopedFileFault fault(kOperations[kind], nth, SystemError::ioDevice);
                    EXPECT_NE(run(), Tarn::eOk);
                }
                EXPECT_EQ(run(), Tarn::eOk);
            }
        }
    }
}

// Each triangle's normal and corners turn outwards, on the faces that the kernel keeps reversed as well.
TEST_F(SolidModelerTest, TheTrianglesOfABoxFaceOutwards)
{
    TempFolder folder;
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(2, 3, 4, box.out()), Tarn::eOk);
    const std::u16string stl = folder.file("box.stl");
    ASSERT_EQ(kodb::modelerStlOut(stl.c_str(), 0, box.get(), nullptr), Tarn::eOk);
    const std::vector<std::uint8_t> bytes = kodb::test::bytesOf(folder.path("box.stl"));
    // A binary STL file has an 80-byte header and a 4-byte triangle count, then 50 bytes a
    // triangle. Six faces of two triangles make 12, so 84 + 600 = 684 bytes. The test stops here
    // on another size, which keeps the reads below within the buffer.
    ASSERT_EQ(bytes.size(), 84u + 12u * 50u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 15), "STL Exported by");
    // Copies the bytes instead of casting the pointer, because the 50-byte records leave many of
    // the floats unaligned.
    const auto number = [&](std::size_t at) {
        float value = 0;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return static_cast<double>(value);
    };
    for (std::size_t facet = 0; facet < 12; ++facet) {
        // Triangle 1 starts at byte 134: its normal is at 134, its corners at 146, 158 and 170,
        // and two attribute bytes fill the record up to 184.
        const std::size_t at = 84 + 50 * facet;
        const KoGeVector3d normal(number(at), number(at + 4), number(at + 8));
        KoGePoint3d corners[3];
        for (int i = 0; i < 3; ++i)
            corners[i].set(number(at + 12 + 12 * i), number(at + 16 + 12 * i), number(at + 20 + 12 * i));
        // By the right-hand rule this product points to the side from which the corners run
        // counter-clockwise, so its sign against the stored normal checks the corner order.
        const KoGeVector3d turn = (corners[1] - corners[0]).crossProduct(corners[2] - corners[0]);
        const KoGeVector3d centre = (corners[0].asVector() + corners[1].asVector() + corners[2].asVector()) / 3.0;
        EXPECT_NEAR(normal.length(), 1.0, 1e-6) << facet;
        EXPECT_GT(turn.dotProduct(normal), 0.0) << facet;
        // On the face at x = 1 the product is 1 for an outward normal and -1 for an inward one.
        // This catches a triangle whose normal and corner order are both reversed, which the check
        // above would accept.
        EXPECT_GT(centre.dotProduct(normal), 0.0) << facet; // the box stands around the origin
    }
}

} // namespace
