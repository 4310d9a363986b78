// The test drawings, each read and then saved in every version that the writers write, as a drawing file and as
// an exchange file of text and of binary, and read back: the objects are compared by handle. An object keeps its
// class, and an entity that shows a block (a block reference, a dimension) shows the same block with the same
// entities. What a version or a format drops, converts or adds, as the filing routines say, is listed below with
// the reason; any other difference fails.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "database/core/database_imp.h"
#include "support/shape_font_builder.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drawings of each kind of content, written by our own writers in several versions.
const char* const kSources[] = {
    "drawing_file/block_with_attributes_21.zsf",
    "drawing_file/block_with_attributes_23.zsf",
    "drawing_file/dimensions_of_each_kind_21.zsf",
    "drawing_file/dimensions_of_each_kind_23.zsf",
    "drawing_file/fields_in_mtext_and_attribute_23.zsf",
    "drawing_file/floor_plan_21.zsf",
    "drawing_file/floor_plan_27.zsf",
    "drawing_file/modeler_names_23.zsf",
    "drawing_file/small_25.zsf",
    "drawing_file/table_style_23.zsf",
    "drawing_file/text_and_mtext_21.zsf",
    "drawing_file/text_attributes_dimensions_fields_25.zsf",
    "drawing_file/text_attributes_dimensions_fields_27.zsf",
    "exchange_file/block_with_attributes_27.ztx",
    "exchange_file/dimensions_of_each_kind_21.ztx",
    "exchange_file/dimensions_of_each_kind_27.ztx",
    "exchange_file/fields_in_mtext_and_attribute_27.ztx",
    "exchange_file/floor_plan_21.ztx",
    "exchange_file/floor_plan_b25.ztx",
    "exchange_file/text_and_mtext_27.ztx",
    "exchange_file/ztx_text_21.ztx",
};

// The versions that both writers write.
constexpr KoDb::KoDbZsfVersion kVersions[] = {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsfCurrent};

// A difference that a version or a format calls for: a pattern over the finding (without its handle), in one
// format or both, in every version older than `before`.
struct Expected
{
    const char* formats; // "zsf", "ztx" or "both"
    KoDb::KoDbZsfVersion before;
    const char* pattern;
    const char* reason;
};

const std::vector<Expected>& expected()
{
    static const std::vector<Expected> table = {
        // Every version
        {"both", KoDb::kZsfLater, "^KoDbFontTableRecord .* is gone$",
         "the records of the fonts loaded for a drawing live in memory only: no file holds them"},
        {"ztx", KoDb::kZsfLater, "^KoDb(Font|VX)Table is (gone|new)$",
         "an exchange read starts from a drawing with a font table and a viewport-entity table of its own, which the "
         "file does not carry"},
        {"both", KoDb::kZsfLater, "^KoDbDictionaryVar \"[A-Z]+\" is new$",
         "a save writes the drawing's dictionary variables, in a transaction that it takes back afterwards"},
        {"both", KoDb::kZsfLater, "^KoDbDictionary \"KoDbVariableDictionary\" is new$",
         "the dictionary of those variables, made by the save when the drawing has none"},
        {"zsf", KoDb::kZsfLater, "^KoDbRegAppTableRecord \"TARN_MLEADERVER\" is new$",
         "a multileader style read from a drawing file stamps itself as written by this release, under an "
         "application that it registers; a style read from an exchange file does not"},
        // Older versions
        {"zsf", KoDb::kZsfCurrent, "^KoDbXrecord \"AuxHdrRndTripData\" is gone$",
         "a drawing file of an older version takes the auxiliary header's values back from that record and removes "
         "it; an exchange read, which has no auxiliary header, keeps it"},
        {"both", KoDb::kZsfCurrent, "^KoDbRegAppTableRecord \"KoDbAttr\" is new$",
         "versions 25 and older keep the lock position of attributes as extended data of that application"},
        {"both", KoDb::kZsf2007, "^KoDb(ArcDimension|RadialDimensionLarge) became KoDbBlockReference$",
         "formats before 2007 have no arc or large radial dimension: each is saved as a reference to a block of its "
         "pieces, which keeps the dimension's handle"},
        {"both", KoDb::kZsf2007, "^KoDbBlockReference shows another block$", "the block of such a reference"},
        {"both", KoDb::kZsf2007,
         "^KoDb(BlockTableRecord \"\\*D[0-9]+\"|BlockBegin|BlockEnd|Line|Arc|Solid|Text|MText) is new$",
         "the block of such a reference, with the entities that the dimension drew"},
        // Before 2000
        {"both", KoDb::kZsf2000,
         "^KoDb(Dictionary of KoDbBlockTableRecord \"\\*(Model|Paper)_Space[0-9]*\"|Xrecord \"TARN_LAYOUTSELFREF\") "
         "is new$",
         "a block of a layout keeps a reference to its layout in its extension dictionary for versions up to 21"},
        {"both", KoDb::kZsf2000,
         "^KoDb(Xrecord \"TARN_XREC_ROUNDTRIP\"|Dictionary of KoDbDictionary \"[^\"]+\") is gone$",
         "the long dictionary keys that an older file kept in a round-trip record of the dictionary: a save before "
         "2000 writes the keys short, and a drawing file of that version takes the record back when read"},
        {"ztx", KoDb::kZsf2000,
         "^KoDb(Layout \"[^\"]+\"|BlockTableRecord \"\\*Paper_Space[0-9]+\"|BlockBegin|BlockEnd|Xrecord "
         "\"TARN_LAYOUTSELFREF\"|Dictionary of KoDbBlockTableRecord \"\\*Paper_Space[0-9]+\") is gone$",
         "an exchange file before 2000 holds no layouts and no layout block but the current paper space: the read "
         "makes the layouts anew"},
        {"ztx", KoDb::kZsf2000, "^KoDbLayout \"[^\"]+\" is new$", "those layouts, made anew by the read"},
        {"ztx", KoDb::kZsf2000, "^KoDbVisualStyle \"3D Hidden\" is new$",
         "an exchange file before 2000 gives dictionary keys short names and keeps no long ones, so the style "
         "comes back under \"3D_Hidden\"; the read then makes the predefined style that the drawing lacks under "
         "its own name"},
    };
    return table;
}

std::string narrow(std::u16string_view text)
{
    std::string out;
    for (const char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::string hex(std::uint64_t value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

// The class of an object, with the name of a record, the key under which a dictionary holds it, or the object
// whose extension dictionary it is.
std::string describe(KoDbObject& object)
{
    std::string text = narrow(object.isA()->name());
    KoString name;
    if (auto* record = KoDbSymbolTableRecord::cast(&object)) {
        if (record->getName(name) == Tarn::eOk && name.kwszPtr())
            text += " \"" + narrow(name.kwszPtr()) + "\"";
        return text;
    }
    KoDbObject* owner = nullptr;
    if (object.ownerId().isNull() || kodbOpenKoDbObject(owner, object.ownerId(), KoDb::kForRead) != Tarn::eOk)
        return text;
    if (auto* dictionary = KoDbDictionary::cast(owner);
        dictionary && dictionary->nameAt(object.objectId(), name) == Tarn::eOk && name.kwszPtr())
        text += " \"" + narrow(name.kwszPtr()) + "\"";
    else if (owner->extensionDictionary() == object.objectId())
        text += " of " + describe(*owner);
    (void)owner->close();
    return text;
}

// The block that an entity shows, as its handle and the handles of its entities.
std::string blockContents(KoDbObjectId block)
{
    std::string text = hex(block.handle().value()) + ":";
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, block, KoDb::kForRead) != Tarn::eOk)
        return text + " (does not open)";
    if (auto* record = KoDbBlockTableRecord::cast(object)) {
        KoDbBlockTableRecordIterator* entities = nullptr;
        if (record->newIterator(entities) == Tarn::eOk) {
            for (; !entities->done(); entities->step()) {
                KoDbObjectId id;
                if (entities->getEntityId(id) == Tarn::eOk)
                    text += " " + hex(id.handle().value());
            }
            delete entities;
        }
    }
    (void)object->close();
    return text;
}

// The live objects of a drawing by handle.
struct Look
{
    std::map<std::uint64_t, std::string> objects;
    std::map<std::uint64_t, std::string> blocks; // of the entities that show one
};

Look lookAt(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> ids;
    KoDbHandleTableIterator walk(KoDbImpDatabase::of(&database)->handleTable());
    for (walk.start(); !walk.done(); walk.step())
        if (!walk.stub()->isForwarding() && !walk.stub()->isErased() && !walk.stub()->hasFlag(KoDbStub::kUnappended))
            ids.emplace_back(walk.stub());
    Look look;
    for (const KoDbObjectId id : ids) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        const std::uint64_t handle = id.handle().value();
        look.objects[handle] = describe(*object);
        KoDbObjectId block;
        if (auto* dimension = KoDbDimension::cast(object))
            block = dimension->dimBlockId();
        else if (auto* reference = KoDbBlockReference::cast(object))
            block = reference->blockTableRecord();
        EXPECT_EQ(object->close(), Tarn::eOk);
        if (!block.isNull())
            look.blocks[handle] = blockContents(block);
    }
    return look;
}

// What differs, one finding a line: the handle, a tab, and what the expected table is matched against.
std::vector<std::string> findings(const Look& before, const Look& after)
{
    std::vector<std::string> lines;
    const auto className = [](const std::string& text) { return text.substr(0, text.find(' ')); };
    for (const auto& [handle, text] : before.objects) {
        const auto found = after.objects.find(handle);
        if (found == after.objects.end())
            lines.push_back(hex(handle) + "\t" + text + " is gone");
        else if (className(found->second) != className(text))
            lines.push_back(hex(handle) + "\t" + className(text) + " became " + className(found->second));
    }
    for (const auto& [handle, text] : after.objects)
        if (!before.objects.count(handle))
            lines.push_back(hex(handle) + "\t" + text + " is new");
    for (const auto& [handle, block] : before.blocks) {
        const auto found = after.blocks.find(handle);
        const auto entity = after.objects.find(handle);
        if (found != after.blocks.end() && found->second != block)
            lines.push_back(hex(handle) + "\t" + className(entity->second) + " shows another block\t" + block +
                            " became " + found->second);
    }
    return lines;
}

bool isExpected(const std::string& finding, bool exchange, KoDb::KoDbZsfVersion version)
{
    const std::string what = finding.substr(finding.find('\t') + 1);
    const std::string matched = what.substr(0, what.find('\t'));
    for (const Expected& entry : expected()) {
        const std::string formats = entry.formats;
        if ((formats == "both" || formats == (exchange ? "ztx" : "zsf")) && version < entry.before &&
            std::regex_search(matched, std::regex(entry.pattern)))
            return true;
    }
    return false;
}

} // namespace

// The forms a drawing is saved in: a drawing file, an exchange file of text (reals of 16 decimals) and one of binary.
struct Form
{
    const char* name;
    bool exchange;
    std::int32_t precision;
};
constexpr Form kForms[] = {
    {"a drawing file", false, 0}, {"a text exchange file", true, 16}, {"a binary exchange file", true, -1}};

TEST(VersionRoundTrip, EveryObjectComesBackUnderItsHandleOrAsTheVersionSays)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    for (const char* source : kSources) {
        const std::u16string path = kodb::test::widen(std::string(KODB_SEED_DRAWINGS) + "/" + source);
        const bool fromExchange = std::string(source).ends_with(".ztx");
        for (const Form& form : kForms)
            for (const KoDb::KoDbZsfVersion version : kVersions) {
                SCOPED_TRACE(std::string(source) + " as " + form.name + " of version " + std::to_string(version));
                KoDbDatabase original(false, true);
                ASSERT_EQ(fromExchange ? original.ztxIn(path.c_str())
                                       : original.readZsfFile(path.c_str(), KoDbDatabase::kOpenReadShareAll),
                          Tarn::eOk);
                const Look before = lookAt(original);
                const std::u16string target = folder.file(form.exchange ? "back.ztx" : "back.zsf");
                const KoDb::MaintenanceReleaseVersion maintenance =
                    version == KoDb::kZsfCurrent ? KoDb::kMReleaseCurrent
                                                 : static_cast<KoDb::MaintenanceReleaseVersion>(0);
                ASSERT_EQ(form.exchange
                              ? kodbZtxOutAsVersion(&original, target.c_str(), form.precision, version, maintenance)
                              : original.saveAs(target.c_str(), true, version),
                          Tarn::eOk);
                KoDbDatabase back(false, true);
                ASSERT_EQ(form.exchange ? back.ztxIn(target.c_str())
                                        : back.readZsfFile(target.c_str(), KoDbDatabase::kOpenReadShareAll),
                          Tarn::eOk);
                std::string unexpected;
                for (const std::string& finding : findings(before, lookAt(back)))
                    if (!isExpected(finding, form.exchange, version))
                        unexpected += "\n  " + finding;
                if (!unexpected.empty())
                    ADD_FAILURE() << "differences that no version calls for:" << unexpected;
            }
    }
}

namespace {

// A seed of the release 12 readers, read as a host reads it: an exchange file by the exchange reader, a drawing file
// by a normal read, or by a recovering one when that is what the file needs. Null when neither reads it.
std::unique_ptr<KoDbDatabase> readSeed(const std::filesystem::path& path)
{
    const std::u16string name = kodb::test::widen(path.string());
    auto database = std::make_unique<KoDbDatabase>(false, true);
    if (path.extension() == ".ztx") {
        const Tarn::ErrorStatus status = database->ztxIn(name.c_str());
        EXPECT_EQ(status, Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
        return status == Tarn::eOk ? std::move(database) : nullptr;
    }
    const Tarn::ErrorStatus status = database->readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll);
    if (status == Tarn::eOk)
        return database;
    EXPECT_EQ(status, Tarn::eZsfNeedsRecovery);
    database.reset();
    Tarn::ErrorStatus opened = Tarn::eOk;
    KoZsfFileHandle* file = KoZsfFileHandle::open(name.c_str(), KoZsfFileHandle::kOpenRejected, &opened);
    if (!file)
        return nullptr;
    KoDbAuditInfo info;
    info.setFixErrors(true);
    KoDbDatabase* recovered = nullptr;
    if (kodbReadDrawing(&recovered, file, &info, false, false, true, false, nullptr) != 0) {
        delete file;
        return nullptr;
    }
    return std::unique_ptr<KoDbDatabase>(recovered);
}

} // namespace

// The drawings of release 12 and older and their exchange files that seed the readers of those files: each read,
// saved as a drawing file and as an exchange file of text and of binary of the current version, and read back
// holds the same objects, as a drawing of a later release does.
TEST(VersionRoundTrip, ReleaseTwelveDrawingsComeBackFromTheCurrentForms)
{
    kodb::test::TestHost host;
    TarnInternalServices internal;
    host.setInternalServices(&internal);
    kodb::test::TempFolder folder;
    // The text styles of the exchange files name the font "txt", which the host finds in the folder.
    kodb::test::ShapeFontBuilder::write(
        folder.path("txt.shx"), kodb::test::ShapeFontBuilder::shapeFile(kodb::test::ShapeFontBuilder::knownTextFont()));
    host.addSearchFolder(folder.path(""));
    // The inputs that once failed a target lie beside its seeds, named for what they showed; the target replays
    // them, and a drawing recovered from such damage need not be one that every form can hold.
    std::vector<std::filesystem::path> seeds;
    for (const char* kind : {"release12_drawing", "release12_exchange"})
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KODB_SEED_DRAWINGS) / kind))
            if (const std::string name = entry.path().filename().string();
                name.rfind("crash_", 0) != 0 && name.rfind("leak_", 0) != 0 && name.rfind("hang_", 0) != 0 &&
                name.rfind("slow_", 0) != 0)
                seeds.push_back(entry.path());
    std::sort(seeds.begin(), seeds.end());
    EXPECT_GE(seeds.size(), 6u);
    for (const std::filesystem::path& seed : seeds) {
        std::unique_ptr<KoDbDatabase> original = readSeed(seed);
        ASSERT_NE(original, nullptr) << seed;
        const Look before = lookAt(*original);
        for (const Form& form : kForms) {
            SCOPED_TRACE(seed.filename().string() + " as " + form.name);
            const std::u16string target = folder.file(form.exchange ? "back.ztx" : "back.zsf");
            ASSERT_EQ(form.exchange ? original->ztxOut(target.c_str(), form.precision)
                                    : original->saveAs(target.c_str(), true, KoDb::kZsfCurrent),
                      Tarn::eOk);
            KoDbDatabase back(false, true);
            ASSERT_EQ(form.exchange ? back.ztxIn(target.c_str())
                                    : back.readZsfFile(target.c_str(), KoDbDatabase::kOpenReadShareAll),
                      Tarn::eOk)
                << kodb::test::narrow(form.exchange ? kodbLastZtxReadMessage() : kodbLastZsfReadMessage());
            std::string unexpected;
            for (const std::string& finding : findings(before, lookAt(back)))
                if (!isExpected(finding, form.exchange, KoDb::kZsfCurrent))
                    unexpected += "\n  " + finding;
            if (!unexpected.empty())
                ADD_FAILURE() << "differences that no version calls for:" << unexpected;
        }
    }
    host.setInternalServices(nullptr);
}

// The targets that reach past the reading of a drawing (its dynamic blocks' graphs, its constraint groups, its
// associative networks) start from drawings of our writer, each led by the byte that names its form. A seed that no
// longer reads whole, for the record of some class changed since it was written, leaves its target fuzzing the read's
// refusal only: every seed must read without a loss.
TEST(VersionRoundTrip, TheDrawingsThatTheGraphTargetsStartFromReadWhole)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    std::size_t seeds = 0;
    for (const char* kind : {"dynamic_block", "constraint_group", "assoc_network"})
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(KODB_SEED_DRAWINGS) / kind)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("crash_", 0) == 0 || name.rfind("leak_", 0) == 0 || name.rfind("hang_", 0) == 0 ||
                name.rfind("slow_", 0) == 0)
                continue;
            SCOPED_TRACE(std::string(kind) + "/" + name);
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_GT(bytes.size(), 1u);
            const bool exchange = (bytes[0] & 1) != 0;
            const std::u16string drawing = folder.file(exchange ? "seed.ztx" : "seed.zsf");
            std::ofstream(std::filesystem::path(drawing), std::ios::binary | std::ios::trunc)
                .write(bytes.data() + 1, static_cast<std::streamsize>(bytes.size() - 1));
            KoDbDatabase database(false, true);
            EXPECT_EQ(exchange ? database.ztxIn(drawing.c_str())
                               : database.readZsfFile(drawing.c_str(), KoDbDatabase::kOpenReadShareAll),
                      Tarn::eOk)
                << kodb::test::narrow(exchange ? kodbLastZtxReadMessage() : kodbLastZsfReadMessage());
            ++seeds;
        }
    EXPECT_GE(seeds, 9u);
}

// The class-record target starts each class from seeds that name it: every class whose objects a file can hold
// has one, so that a class added later is not left to the fuzzer to find by its name. The stand-ins of classes
// that are missing (zombies) and the wrapper of a proxy entity are filed only in another object's place.
TEST(VersionRoundTrip, EveryClassOfStoredObjectsHasAClassRecordSeed)
{
    kodb::test::TestHost host;
    std::set<std::string> seeded;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(KODB_SEED_DRAWINGS) / "class_filing")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string name;
        if (std::getline(in, name, '\0') && !in.eof())
            seeded.insert(name);
    }
    const std::set<std::string> standIns = {"KoDbZombieEntity", "KoDbZombieObject", "KoDbProxyEntityWrapper"};
    std::vector<std::string> unseeded;
    std::size_t classes = 0;
    std::unique_ptr<KoRxDictionaryIterator> it(korxSysClasses()->newIterator(KoRx::kDictSorted));
    for (; !it->done(); it->next()) {
        auto* aClass = static_cast<KoRxClass*>(it->object());
        if (!aClass || !aClass->isDerivedFrom(KoDbObject::desc()))
            continue;
        std::unique_ptr<KoRxObject> made(aClass->create());
        if (!made)
            continue;
        const std::string name = kodb::test::narrow(aClass->name());
        ++classes;
        if (!seeded.count(name) && !standIns.count(name))
            unseeded.push_back(name);
    }
    EXPECT_GE(classes, 200u);
    EXPECT_TRUE(unseeded.empty()) << ::testing::PrintToString(unseeded);
}
