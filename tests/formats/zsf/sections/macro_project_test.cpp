/*
 * Saves a drawing that holds one macro project as versions 27, 25 and 23, then reads each file
 * into a second database and compares the project's bytes. Above version 23 it also reads the
 * project's section straight from the container, apart from any object loading.
 */
#include <kodb/objects/dictionaries/vba_project.h>
#include <kodb/storage/container/paged_container.h>

#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/drawing_fixture.h"

using namespace zsftest;

// The paged layouts keep a macro project's bytes in a stream of their own; the stream layout in the record.
TEST(ZsfMacroProject, BytesTravelInTheirStreamOrInTheRecord)
{
    // The zero in the middle and the closing 0xFF would expose handling that treats the data as
    // text.
    const std::vector<std::uint8_t> bytes = {'M', 'a', 'c', 'r', 'o', 0, 1, 2, 3, 0xFF};
    for (const int number : {27, 25, 23}) {
        SCOPED_TRACE(number);
        Folder folder;
        Drawing drawing;
        KoDbObject* named = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(named, drawing.namedId, KoDb::kForWrite), Tarn::eOk);
        auto* project = new KoDbVbaProject;
        KoDbObjectId id;
        // The project stays open after setAt, so its data can still be set; it and the dictionary
        // are closed before the save.
        ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"TARN_VBAPROJECT", project, id), Tarn::eOk);
        ASSERT_EQ(project->setData(bytes.data(), static_cast<std::uint32_t>(bytes.size())), Tarn::eOk);
        ASSERT_EQ(project->close(), Tarn::eOk);
        ASSERT_EQ(named->close(), Tarn::eOk);
        const std::u16string name = folder.file("macro.zsf");
        ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(number)), Tarn::eOk);

        if (number > 23) {
            Tarn::ErrorStatus status = Tarn::eOk;
            // Owned by this block, so the container is released before readZsfFile opens the same
            // name.
            std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::open(name.c_str(), true, status));
            ASSERT_TRUE(file);
            std::vector<std::uint8_t> stream;
            ASSERT_EQ(file->readSection(kodb::zsf::Section::vbaProject, stream), Tarn::eOk);
            EXPECT_EQ(stream, bytes);
        }
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(name.c_str()), Tarn::eOk);
        KoDbObjectId back;
        // The id belongs to the written database; its handle finds the counterpart in the one read
        // back.
        ASSERT_EQ(read.getKoDbObjectId(back, false, id.handle()), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, back, KoDb::kForRead), Tarn::eOk);
        const auto* readProject = KoDbVbaProject::cast(object);
        ASSERT_NE(readProject, nullptr);
        EXPECT_EQ(readProject->data(), bytes);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
}
