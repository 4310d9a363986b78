// Threads that each own their drawings and do at the same time, round after round, what a user does with them.
//
// A drawing of texts and multi-line texts in a shape font and in outline faces, attributes, fields, dimensions of
// every kind and annotation scales is built, laid out, saved in every version of both formats and read back by
// every thread at once: the text engine, which lays it out and which saves and reads use to lay annotative text out
// again, keeps each thread's work apart. Its fields are evaluated one thread at a time, as the field engine is the
// process's. A drawing of lines, blocks and attributes is worked on by every thread at once too: a command undone and
// redone, clones within it, a block written out of it, an audit, saves in every version (the paged container's
// workers serve them all) and reads of exchange files, each file read back, and a damaged copy recovered. Making
// and deleting databases and writing exchange files (which copies a drawing's values into the globals that the
// drawings of a document share) go one thread at a time, as the guide says.
//
// KODB_TWO_THREADS_ROUNDS=N runs N rounds in each thread in place of the few of the ordinary run.

#include "content_drawing.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/objects/field_evaluation.h>
#include <kodb/fields/values/value.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/platform/system/machine.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "database/undo/undo_controller_imp.h"
#include "support/shape_font_builder.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using kodb::test::TempFolder;
using kodb::test::content::ContentDrawing;
using kodb::test::content::Loader;

// The host of a program whose threads all print: what they print is kept whole, one text at a time, and their
// progress meters are the library's own. Its alternate font is the font of known metrics, so that a style that
// names no font, as the seeded drawing's does, still draws.
class SharedHost : public kodb::test::TestHost
{
public:
    void displayChar(char16_t c) override
    {
        std::lock_guard lock(mMutex);
        TestHost::displayChar(c);
    }
    void displayString(const char16_t* text, std::int32_t count) override
    {
        std::lock_guard lock(mMutex);
        TestHost::displayString(text, count);
    }
    void alert(const char16_t* message) override
    {
        std::lock_guard lock(mMutex);
        TestHost::alert(message);
    }
    KoDbHostApplicationProgressMeter* newProgressMeter() override
    {
        return KoDbHostApplicationServices::newProgressMeter();
    }
    const char16_t* alternateFont() override { return u"known.shx"; }

private:
    std::mutex mMutex;
};

// What goes one thread at a time by the guide's rule; the annotated drawing's work makes databases under it.
std::recursive_mutex gOneAtATime;

template <typename Work>
auto oneAtATime(Work work)
{
    std::lock_guard lock(gOneAtATime);
    return work();
}

// A database made and deleted one thread at a time.
struct DatabaseDeleter
{
    void operator()(KoDbDatabase* database) const
    {
        oneAtATime([&] {
            delete database;
            return 0;
        });
    }
};
using Database = std::unique_ptr<KoDbDatabase, DatabaseDeleter>;

Database newDatabase(bool defaults)
{
    return Database(oneAtATime([&] { return new KoDbDatabase(defaults, true); }));
}

int roundCount()
{
    const std::optional<std::string> text = kodb::platform::environmentValue("KODB_TWO_THREADS_ROUNDS");
    return text && !text->empty() ? std::max(1, std::atoi(text->c_str())) : 2;
}

std::vector<KoDbObjectId> entitiesOf(KoDbObjectId block)
{
    std::vector<KoDbObjectId> ids;
    KoDbObjectPointer<KoDbBlockTableRecord> space(block, KoDb::kForRead);
    EXPECT_EQ(space.status(), Tarn::eOk);
    if (space.status() != Tarn::eOk)
        return ids;
    KoDbBlockTableRecordIterator* raw = nullptr;
    EXPECT_EQ(space->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
    for (; iterator && !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getEntityId(id) == Tarn::eOk)
            ids.push_back(id);
    }
    return ids;
}

KoDbObjectId modelSpaceOf(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbBlockTable> blocks(database.blockTableId(), KoDb::kForRead);
    KoDbObjectId id;
    EXPECT_EQ(blocks->getAt(u"*Model_Space", id), Tarn::eOk);
    return id;
}

KoGePoint3d endOf(KoDbObjectId line)
{
    KoDbObjectPointer<KoDbLine> opened(line, KoDb::kForRead);
    EXPECT_EQ(opened.status(), Tarn::eOk);
    return opened.status() == Tarn::eOk ? opened->endPoint() : KoGePoint3d();
}

const KoDb::KoDbZsfVersion kVersions[] = {KoDb::kZsf2010, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14};

KoDb::MaintenanceReleaseVersion maintenanceOf(KoDb::KoDbZsfVersion version)
{
    return version == KoDb::kZsfCurrent ? KoDb::kMReleaseCurrent : KoDb::MaintenanceReleaseVersion(0);
}

void audit(KoDbDatabase& database, const char* what)
{
    KoDbAuditInfo info;
    EXPECT_EQ(kodbAuditDatabase(&database, &info, false), Tarn::eOk) << what;
    EXPECT_EQ(info.numErrors(), 0) << what;
}

// Saves the drawing in every version of both formats under the stem and reads each file back: the same number of
// entities in model space every time. The drawing file of the current version is audited once read.
void saveAndReadBack(KoDbDatabase& database, const TempFolder& folder, const std::string& stem)
{
    const std::size_t entities = entitiesOf(modelSpaceOf(database)).size();
    for (const KoDb::KoDbZsfVersion version : kVersions) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::string name = stem + "v" + std::to_string(version);
        const std::u16string drawing = folder.file(name + ".zsf");
        ASSERT_EQ(database.saveAs(drawing.c_str(), false, version), Tarn::eOk);
        const std::u16string exchange = folder.file(name + ".ztx");
        // An exchange write copies the drawing's values into the globals that the drawings share.
        ASSERT_EQ(oneAtATime([&] {
                      return kodbZtxOutAsVersion(&database, exchange.c_str(), 16, version, maintenanceOf(version));
                  }),
                  Tarn::eOk);
        for (const bool drawingFile : {true, false}) {
            SCOPED_TRACE(drawingFile ? "drawing file" : "exchange file");
            Database read = newDatabase(false);
            ASSERT_EQ(drawingFile ? read->readZsfFile(drawing.c_str()) : read->ztxIn(exchange.c_str()), Tarn::eOk);
            EXPECT_EQ(entitiesOf(modelSpaceOf(*read)).size(), entities);
            if (drawingFile && version == KoDb::kZsfCurrent)
                audit(*read, "the drawing read back");
        }
    }
}

// Makes an entity annotative at a scale of the drawing's own.
void addScale(KoDbDatabase& database, KoDbObjectId id, const char16_t* scale)
{
    KoDbObjectPointer<KoDbEntity> opened(id, KoDb::kForWrite);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    if (!kodbAnnotative(opened.object())) {
        EXPECT_EQ(kodbSetAnnotative(opened.object(), true, kodbAnnotativeApplication, &database), Tarn::eOk);
    }
    std::unique_ptr<KoDbObjectContext> context(
        database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(scale));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(KoDbObjectContextPE::getObjectContextPE(opened.object())->addContext(opened.object(), *context),
              Tarn::eOk);
}

KoDbObjectId append(KoDbDatabase& database, KoDbObjectId space, KoDbEntity* entity)
{
    KoDbObjectPointer<KoDbBlockTableRecord> opened(space, KoDb::kForWrite);
    EXPECT_EQ(opened.status(), Tarn::eOk);
    entity->setDatabaseDefaults(&database);
    KoDbObjectId id;
    EXPECT_EQ(opened->appendKoDbEntity(id, entity), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    return id;
}

// What a thread adds to its annotated drawing while the others add to theirs: a style of a font file of known
// metrics, texts and multi-line texts in it and in outline faces (columns, stacks, tabs, a field), annotative ones
// at two scales, and dimensions, two of them annotative.
void addTextsAndDimensions(KoDbDatabase& database, KoDbObjectId space, std::uint32_t seed)
{
    KoDbObjectId style;
    {
        KoDbObjectPointer<KoDbTextStyleTable> styles(database.textStyleTableId(), KoDb::kForWrite);
        ASSERT_EQ(styles.status(), Tarn::eOk);
        auto* record = new KoDbTextStyleTableRecord;
        EXPECT_EQ(record->setName(u"Known"), Tarn::eOk);
        EXPECT_EQ(record->setFileName(u"known.shx"), Tarn::eOk);
        EXPECT_EQ(styles->add(style, record), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
    }
    EXPECT_FALSE(append(database, space, new KoDbText({0, -2, 0}, u"KNOWN TEXT", style, 1.0, 0.0)).isNull());
    static const char16_t* const kContents[] = {
        u"FIRST\\P{\\Fknown.shx;SECOND} LINE",
        u"{\\fSerif|b1|i0|c0|p34;Serif} and {\\fSans|b0|i1|c0|p34;sans} \\S1/2; \\S3^4; over\\Pthe edge",
        u"\\pxi-1,l2,t3;Indented\\tand tabbed\\Pnext\\Ncolumn two %%d degrees",
        u"{\\Fknown.shx;\\LUnder\\l \\OOver\\o} \\H2x;tall \\W0.8;narrow \\Q15;slanted",
    };
    const double shift = double(seed % 7);
    int index = 0;
    for (const char16_t* contents : kContents) {
        auto* mtext = new KoDbMText;
        mtext->setDatabaseDefaults(&database);
        EXPECT_EQ(mtext->setTextStyle(style), Tarn::eOk);
        (void)mtext->setContents(contents);
        EXPECT_EQ(mtext->setLocation({shift, 10.0 * index, 0}), Tarn::eOk);
        EXPECT_EQ(mtext->setWidth(8 + index), Tarn::eOk);
        if (index == 2) {
            EXPECT_EQ(mtext->setStaticColumns(6, 1, 2), Tarn::eOk);
        }
        const KoDbObjectId id = append(database, space, mtext);
        if (index % 2 == 0) {
            addScale(database, id, u"1:2");
            addScale(database, id, u"1:4");
        }
        if (index == 1) {
            KoDbObjectPointer<KoDbMText> holder(id, KoDb::kForWrite);
            auto* field = new KoDbField(u"Worth %<\\Answer>%", true);
            KoDbObjectId fieldId;
            EXPECT_EQ(holder->setField(u"TEXT", field, fieldId), Tarn::eOk);
            EXPECT_EQ(field->close(), Tarn::eOk);
        }
        ++index;
    }
    for (int i = 0; i < 4; ++i) {
        const double y = 50.0 + 6.0 * i;
        KoDbDimension* dimension =
            i % 2 == 0 ? static_cast<KoDbDimension*>(
                             new KoDbAlignedDimension({0, y, 0}, {3.0 + shift + i, y + 1, 0}, {0, y + 3, 0}))
                       : new KoDbRotatedDimension(0.3 * i, {10, y, 0}, {14 + shift, y, 0}, {12, y + 2, 0});
        if (i == 3) {
            EXPECT_EQ(dimension->setDimensionText(u"{\\Fknown.shx;<>} \\Pabout"), Tarn::eOk);
        }
        const KoDbObjectId id = append(database, space, dimension);
        if (i < 2) {
            addScale(database, id, u"1:2");
            addScale(database, id, u"1:4");
        }
    }
}

// The drawing of texts, fields and dimensions, with what addTextsAndDimensions adds: each thread builds, lays out,
// saves and reads its own at the same time as the others. Making and deleting it and evaluating its fields go one
// thread at a time, and so does the seeded part of it, which evaluates fields as it is made.
void workOnAnnotatedDrawing(std::uint32_t seed, const TempFolder& folder, const std::string& stem)
{
    std::optional<ContentDrawing> made;
    oneAtATime([&] {
        made.emplace(seed);
        return 0;
    });
    ContentDrawing& drawing = *made;
    KoDbDatabase& database = *drawing.database;
    addTextsAndDimensions(database, drawing.modelSpace, seed);
    for (const KoDbObjectId id : entitiesOf(drawing.modelSpace)) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        ASSERT_EQ(entity.status(), Tarn::eOk);
        if (auto* dimension = KoDbDimension::cast(entity.object())) {
            EXPECT_EQ(dimension->recomputeDimBlock(), Tarn::eOk);
        } else if (auto* mtext = KoDbMText::cast(entity.object())) {
            char16_t* contents = mtext->contents();
            // Text that flows down measures across the pitches of its lines less one interline: lines spaced closer
            // than the interline add up to no more than it, and the text measures 0 across, never less. At a spacing
            // factor of 1 or more every pitch exceeds the interline; text across the page measures its ink.
            if (mtext->flowDirection() == KoDbMText::kTtoB && mtext->lineSpacingFactor() < 1.0) {
                EXPECT_GE(mtext->actualWidth(), 0.0) << kodb::test::content::narrow(contents);
            } else {
                EXPECT_GT(mtext->actualWidth(), 0.0) << kodb::test::content::narrow(contents);
            }
            EXPECT_GT(mtext->actualHeight(), 0.0) << kodb::test::content::narrow(contents);
            delete[] contents;
            KoArray<KoDbEntity*> pieces;
            EXPECT_EQ(mtext->explode(pieces), Tarn::eOk);
            for (KoDbEntity* piece : pieces)
                delete piece;
        }
    }
    KoArray<KoDbObjectId> ids;
    for (const KoDbObjectId id : entitiesOf(drawing.modelSpace))
        ids.append(id);
    std::int32_t evaluated = 0;
    EXPECT_EQ(oneAtATime([&] {
                  return kodbEvaluateFields(ids, KoDbField::kDemand, static_cast<const char16_t*>(nullptr), &database,
                                            0, nullptr, &evaluated);
              }),
              Tarn::eOk);
    EXPECT_GT(evaluated, 0);
    audit(database, "the annotated drawing");
    saveAndReadBack(database, folder, stem);
    oneAtATime([&] {
        made.reset();
        return 0;
    });
}

// The drawing of lines, blocks and attributes that every thread works on at once.
class PlainDrawing
{
public:
    explicit PlainDrawing(const TempFolder& folder, std::string stem)
        : mFolder(folder), mStem(std::move(stem)), mDatabase(newDatabase(true))
    {
        mModelSpace = modelSpaceOf(*mDatabase);
        for (int i = 0; i < 40; ++i)
            mLines.push_back(append(new KoDbLine({double(i), 0, 0}, {double(i), 10, 0})));
        KoDbObjectId tag;
        {
            KoDbObjectPointer<KoDbBlockTable> blocks(mDatabase->blockTableId(), KoDb::kForWrite);
            auto* block = new KoDbBlockTableRecord;
            EXPECT_EQ(block->setName(u"Tag"), Tarn::eOk);
            EXPECT_EQ(blocks->add(tag, block), Tarn::eOk);
            auto* definition = new KoDbAttributeDefinition({0, 0, 0}, u"value", u"NUMBER", u"Which?", KoDbObjectId());
            definition->setDatabaseDefaults(mDatabase.get());
            EXPECT_EQ(block->appendKoDbEntity(mDefinition, definition), Tarn::eOk);
            EXPECT_EQ(definition->close(), Tarn::eOk);
            auto* mark = new KoDbLine({-1, -1, 0}, {1, 1, 0});
            mark->setDatabaseDefaults(mDatabase.get());
            EXPECT_EQ(block->appendKoDbEntity(mark), Tarn::eOk);
            EXPECT_EQ(mark->close(), Tarn::eOk);
            EXPECT_EQ(block->close(), Tarn::eOk);
        }
        for (int i = 0; i < 5; ++i) {
            const KoDbObjectId id = append(new KoDbBlockReference({20.0 + i, 20, 0}, tag));
            KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForWrite);
            KoDbObjectPointer<KoDbAttributeDefinition> definition(mDefinition, KoDb::kForRead);
            auto* attribute = new KoDbAttribute;
            attribute->setDatabaseDefaults(mDatabase.get());
            EXPECT_EQ(attribute->setAttributeFromBlock(definition.object(), reference->blockTransform()), Tarn::eOk);
            EXPECT_EQ(attribute->setTextString(u"A-17"), Tarn::eOk);
            EXPECT_EQ(reference->appendAttribute(attribute), Tarn::eOk);
            EXPECT_EQ(attribute->close(), Tarn::eOk);
        }
    }

    KoDbDatabase& database() { return *mDatabase; }

    // A command that moves a line's end, undone and redone.
    void undoAndRedo()
    {
        auto& controller = *static_cast<KoDbImpUndoController*>(mDatabase->undoController());
        const KoDbObjectId line = mLines.front();
        const KoGePoint3d before = endOf(line);
        controller.writeControl(KoDbImpUndoController::kCommand);
        {
            KoDbObjectPointer<KoDbLine> opened(line, KoDb::kForWrite);
            ASSERT_EQ(opened.status(), Tarn::eOk);
            EXPECT_EQ(opened->setEndPoint({-5, -5, 0}), Tarn::eOk);
        }
        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        EXPECT_EQ(endOf(line), before);
        ASSERT_EQ(controller.redo(), Tarn::eOk);
        EXPECT_EQ(endOf(line), KoGePoint3d(-5, -5, 0));
    }

    // Five lines and a reference with its attribute cloned within the drawing, and written out with the same into a
    // new drawing.
    void cloneAndWriteOut()
    {
        KoArray<KoDbObjectId> ids;
        for (std::size_t i = 0; i < 5; ++i)
            ids.append(mLines[i]);
        const std::vector<KoDbObjectId> before = entitiesOf(mModelSpace);
        ids.append(before.back());
        KoDbIdMapping map;
        EXPECT_EQ(mDatabase->deepCloneObjects(ids, mModelSpace, map), Tarn::eOk);
        EXPECT_EQ(entitiesOf(mModelSpace).size(), before.size() + 6);

        Database out = newDatabase(true);
        EXPECT_EQ(mDatabase->wblock(out.get(), ids, KoGePoint3d(1, 1, 0), KoDb::kDupIgnore), Tarn::eOk);
        EXPECT_EQ(entitiesOf(modelSpaceOf(*out)).size(), std::size_t{6});
        const std::u16string name = mFolder.file(mStem + "block.zsf");
        EXPECT_EQ(out->saveAs(name.c_str(), false, KoDb::kZsfCurrent), Tarn::eOk);
    }

    // The current version's file with bytes destroyed past its first quarter, recovered.
    void recoverDamagedCopy()
    {
        const std::string stem = mStem + "v" + std::to_string(KoDb::kZsfCurrent);
        std::vector<std::uint8_t> bytes = kodb::test::bytesOf(mFolder.path(stem + ".zsf"));
        ASSERT_GT(bytes.size(), std::size_t{1024});
        for (std::size_t at = bytes.size() / 4; at < bytes.size() / 4 + 64; ++at)
            bytes[at] = static_cast<std::uint8_t>(0xA5 ^ at);
        kodb::test::writeBytes(mFolder.path(stem + "damaged.zsf"), bytes);
        Tarn::ErrorStatus status = Tarn::eOk;
        KoZsfFileHandle* file =
            KoZsfFileHandle::open(mFolder.file(stem + "damaged.zsf").c_str(), KoZsfFileHandle::kOpenRejected, &status);
        ASSERT_NE(file, nullptr) << status;
        KoDbAuditInfo info;
        KoDbDatabase* raw = nullptr;
        const std::int32_t read =
            oneAtATime([&] { return kodbReadDrawing(&raw, file, &info, false, false, true, false, nullptr); });
        if (read != 0) {
            delete file;
            ADD_FAILURE() << "the damaged copy was not recovered: " << read;
            return;
        }
        Database recovered(raw);
        EXPECT_GT(entitiesOf(modelSpaceOf(*recovered)).size(), std::size_t{0});
        KoDbAuditInfo fixing;
        (void)kodbAuditDatabase(recovered.get(), &fixing, true);
        EXPECT_EQ(fixing.numFixes(), fixing.numErrors());
    }

private:
    KoDbObjectId append(KoDbEntity* entity)
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(mModelSpace, KoDb::kForWrite);
        EXPECT_EQ(space.status(), Tarn::eOk);
        entity->setDatabaseDefaults(mDatabase.get());
        KoDbObjectId id;
        EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        return id;
    }

    const TempFolder& mFolder;
    std::string mStem;
    Database mDatabase;
    KoDbObjectId mModelSpace;
    KoDbObjectId mDefinition;
    std::vector<KoDbObjectId> mLines;
};

class TwoThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kodb::test::ShapeFontBuilder::write(
            folder.path("known.shx"),
            kodb::test::ShapeFontBuilder::shapeFile(kodb::test::ShapeFontBuilder::knownTextFont()));
        host.addSearchFolder(folder.path(""));
        ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk);
    }
    void TearDown() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    SharedHost host;
    Loader loader;
    TempFolder folder;
};

TEST_F(TwoThreads, EachWorksOnDrawingsOfItsOwn)
{
    const int rounds = roundCount();
    const unsigned threadCount = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    std::vector<std::thread> threads;
    for (unsigned k = 0; k < threadCount; ++k)
        threads.emplace_back([&, k] {
            for (int r = 0; r < rounds; ++r) {
                SCOPED_TRACE("thread " + std::to_string(k) + " round " + std::to_string(r));
                const std::string stem = "t" + std::to_string(k) + "r" + std::to_string(r);
                workOnAnnotatedDrawing(std::uint32_t(100 * k + r), folder, stem + "annotated");
                PlainDrawing plain(folder, stem + "plain");
                ASSERT_EQ(kodbiForceUndo(&plain.database()), Tarn::eOk);
                plain.undoAndRedo();
                plain.cloneAndWriteOut();
                audit(plain.database(), "the plain drawing");
                saveAndReadBack(plain.database(), folder, stem + "plain");
                plain.recoverDamagedCopy();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}

// How long each thread of the stress below works; KODB_STRESS_SECONDS asks for longer.
std::chrono::seconds stressTime()
{
    const std::optional<std::string> text = kodb::platform::environmentValue("KODB_STRESS_SECONDS");
    return std::chrono::seconds(text && !text->empty() ? std::max(1, std::atoi(text->c_str())) : 3);
}

// One thread's round of the stress: a line, a text, a multi-line text and a dimension made in its drawing, the line
// moved and the move undone, the drawing saved in two versions and read back.
void stressRound(KoDbDatabase& drawing, KoDbObjectId space, const TempFolder& folder, const std::string& stem)
{
    const auto append = [&](KoDbEntity* entity) {
        KoDbObjectPointer<KoDbBlockTableRecord> opened(space, KoDb::kForWrite);
        entity->setDatabaseDefaults(&drawing);
        KoDbObjectId id;
        EXPECT_EQ(opened->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        return id;
    };
    const KoDbObjectId line = append(new KoDbLine({0, 0, 0}, {10, 5, 0}));
    (void)append(new KoDbText({1, 1, 0}, u"A label", KoDbObjectId::kNull, 0.5));
    auto* notes = new KoDbMText;
    EXPECT_EQ(notes->setContents(u"Two {\\Lwords} of \\Pnotes"), 0);
    (void)append(notes);
    const KoDbObjectId dimension = append(new KoDbRotatedDimension(0.0, {0, 0, 0}, {10, 0, 0}, {5, 3, 0}));
    {
        KoDbObjectPointer<KoDbRotatedDimension> opened(dimension, KoDb::kForWrite);
        ASSERT_EQ(opened.status(), Tarn::eOk);
        EXPECT_EQ(opened->setDimLinePoint({5, 4, 0}), Tarn::eOk);
        EXPECT_EQ(opened->recomputeDimBlock(), Tarn::eOk);
    }
    auto& controller = *static_cast<KoDbImpUndoController*>(drawing.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbLine> opened(line, KoDb::kForWrite);
        ASSERT_EQ(opened.status(), Tarn::eOk);
        EXPECT_EQ(opened->setEndPoint({-5, -5, 0}), Tarn::eOk);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(endOf(line), KoGePoint3d(10, 5, 0));
    const std::size_t entities = entitiesOf(space).size();
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsfR14}) {
        const std::u16string name = folder.file(stem + "v" + std::to_string(version) + ".zsf");
        ASSERT_EQ(drawing.saveAs(name.c_str(), false, version), Tarn::eOk);
        Database read = newDatabase(false);
        ASSERT_EQ(read->readZsfFile(name.c_str()), Tarn::eOk);
        EXPECT_EQ(entitiesOf(modelSpaceOf(*read)).size(), entities);
    }
}

} // namespace

// Four threads, each with a drawing of its own that is also its working drawing, as the guide allows, work on it
// for a few seconds: what their work marks in the globals that the drawings without a document share (the saving
// mark and recording flags, the loaded-font and changed-layers marks, the last dimension) is each thread's, so that
// no thread deletes, reads or resets what another made. The thread sanitizer checks it in CI.
TEST_F(TwoThreads, FourThreadsWorkOnWorkingDrawingsOfTheirOwnForAFewSeconds)
{
    const auto until = std::chrono::steady_clock::now() + stressTime();
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            Database drawing = newDatabase(true);
            ASSERT_EQ(kodbiForceUndo(drawing.get()), Tarn::eOk);
            host.setWorkingDatabase(drawing.get());
            const KoDbObjectId space = modelSpaceOf(*drawing);
            for (int round = 0; round == 0 || std::chrono::steady_clock::now() < until; ++round) {
                SCOPED_TRACE("thread " + std::to_string(k) + " round " + std::to_string(round));
                stressRound(*drawing, space, folder, "stress" + std::to_string(k) + "r" + std::to_string(round));
                if (testing::Test::HasFatalFailure())
                    break;
            }
            host.setWorkingDatabase(nullptr);
        });
    for (std::thread& thread : threads)
        thread.join();
}
