// Strings that a host or another program's file hands us: lone surrogates, a zero unit inside, control characters,
// characters outside every code page, noncharacters, names at and past their limits, names that differ only by case
// or width, the characters names may not hold, format codes, the escapes that the code-page writer uses, and lines
// that look like the exchange format's own. Each row puts its string in every place that holds a name or a text,
// then saves the drawing in every version of both formats and reads it back, recovers it, audits it with and
// without fixing, lays out and draws its texts, evaluates its fields, purges, wblocks and inserts it. A string must
// come back as it was made, or as a listed limit of the format turns it; no read may leave two records of one name.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/summary_info.h>
#include <kodb/database/objects/hyperlink.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/objects/field_evaluation.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/groups/group.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/objects/layouts/layout_manager.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "support/recording_draw.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------------------
// The strings.

struct Value
{
    // The row's identity: the tables of limits and refusals match it by spelling, so a renamed row
    // must be renamed there too or its rules stop applying. The test's name is made from it as
    // well, so two rows may not become equal once their blanks and signs turn into '_'.
    const char* name;
    // Kept as a string with a length, so it can hold a zero unit. The setters are given its
    // c_str(), which carries no length, so a row with a zero inside reaches them as the part
    // before it: "ab" for the row "zero unit inside".
    std::u16string text;
};

std::u16string units(std::initializer_list<char16_t> list)
{
    return std::u16string(list);
}

// Strings of one letter are prefixes of each other, so a long one that is cut becomes a shorter
// one that may exist already: 32 units cut to 31 equal repeated(31), which the drawing holds as a
// layer and as a dictionary key.
std::u16string repeated(std::size_t count, char16_t c = u'N')
{
    return std::u16string(count, c);
}

// The name that every table and dictionary already holds, which the case, width and escape rows imitate.
constexpr const char16_t* kTaken = u"HOSTILE";

// Gives 34 units: 'c', the 31 characters 1 to 31, 0x7F and a closing 'c'. The letters keep the
// control characters off both ends, where trimming would be a different case.
std::u16string controls()
{
    std::u16string text = u"c";
    // Starts at 1 because a zero would end the string for a setter that takes a pointer; the zero
    // has a row of its own.
    for (char16_t c = 1; c < 32; ++c)
        text += c;
    return text + char16_t(0x7F) + u"c";
}

// Tests refer to a row by its index here, and the number of rows sets the number of tests, so a
// row added to the list is run without further registration.
const std::vector<Value>& values()
{
    // Built on first use, so test registration can ask for it at any time. Two rows depend on
    // exact counts or neighbours: 254 letters and a pair put the high surrogate at unit 255 and
    // the low one at 256, so a cut at 255 splits them; "HOSTILE%" with its '%' replaced becomes
    // "HOSTILE_", which the drawing holds already.
    static const std::vector<Value> all = {
        {"lone high surrogate", u"ab" + units({0xD800}) + u"cd"},
        {"lone low surrogate at the end", u"ab" + units({0xDC00})},
        {"pair reversed", u"x" + units({0xDE00, 0xD83D}) + u"y"},
        {"pair split at 255 units", repeated(254) + units({0xD83D, 0xDE00})},
        {"zero unit inside", std::u16string(u"ab\0cd", 5)},
        {"control characters", controls()},
        {"next line and line separators", u"a" + units({0x85, 0x2028, 0x2029}) + u"b"},
        {"outside every code page", u"p" + units({0xD83D, 0xDE00, 0x10FF, 0x0F00}) + u"q"},
        {"user-defined private character", u"u" + units({0xE805}) + u"v"},
        {"noncharacters", u"n" + units({0xFFFE, 0xFFFF}) + u"n"},
        {"combining marks alone", units({0x0301, 0x0308})},
        {"a million units", repeated(1000000)},
        {"31 units", repeated(31)},
        {"32 units", repeated(32)},
        {"255 units", repeated(255)},
        {"256 units", repeated(256)},
        {"2049 units", repeated(2049)},
        {"2050 units", repeated(2050)},
        {"32767 units", repeated(32767)},
        {"32768 units", repeated(32768)},
        {"differs by case", u"hostile"},
        {"full width", u"\uFF28\uFF2F\uFF33\uFF34\uFF29\uFF2C\uFF25"},
        {"blanks around", u"  HOSTILE  "},
        {"becomes a taken name once shortened", u"HOSTILE%"},
        {"characters names may not hold", u"<>/\\\":;?*|,=`"},
        {"mtext format codes", u"\\P\\fArial|b1;{\\H2x;big}\\S1^2;\\~"},
        {"field code", u"%<\\KoVar Date>%"},
        {"backslash at the end", u"end\\"},
        {"brace at the end", u"end{"},
        {"percent codes at the end", u"100%%"},
        {"a lone percent code", u"%%"},
        {"exchange records inside", u"  0\nEOF\n  0\r\nSECTION"},
        {"caret pairs", u"^J^ ^"},
        {"unicode escape of the taken name", u"\\U+0048OSTILE"},
        {"unicode escape of zero", u"\\U+0000z"},
        {"multibyte escape", u"\\M+18140m"},
        {"empty", u""},
    };
    return all;
}

// ---------------------------------------------------------------------------------------------------------------
// The places, and the drawing that holds them.

std::u16string text(const char16_t* s)
{
    // Null becomes an empty string, so a getter that answers null and one that answers "" count as
    // the same reading.
    return s ? std::u16string(s) : std::u16string();
}

// Takes over a string that came from new[] and frees it after copying. Use it for getters that
// hand over such an array, like the contents of an mtext or the name of a dictionary entry; null
// is accepted.
std::u16string owned(char16_t* s)
{
    std::u16string copy = text(s);
    delete[] s;
    return copy;
}

// The counterpart of owned() for strings that koutDelBuffer releases, as the header and summary
// getters give them. The two are not interchangeable, since memory must go back to the allocator
// it came from.
std::u16string buffered(char16_t* s)
{
    std::u16string copy = text(s);
    void* buffer = s;
    koutDelBuffer(buffer);
    return copy;
}

// The string that the field evaluator gives: the row's.
std::u16string gEvaluated;

// Answers the row's string as the value of any field it is asked to evaluate, whatever the field's
// code says, so evaluation pushes the hostile string into the text that shows the field.
class Evaluator : public KoFdFieldEvaluator2
{
public:
    Tarn::ErrorStatus evaluate(KoDbField*, std::int32_t, KoDbDatabase*, KoFdFieldResult* result) override
    {
        // Read from the global at the time of the call, so one evaluator serves whichever row is
        // running. The value is built from a pointer and therefore ends at the first zero unit.
        KoFdFieldValue value(gEvaluated.c_str());
        (void)result->setFieldValue(&value);
        (void)result->setEvaluationStatus(KoDbField::kSuccess);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus translate(KoDbField*, void*, KoDbDatabase*) override { return Tarn::eOk; }
};

// Hands out a pointer to its own member, so the loader has to outlive its registration with the
// field engine; the fixture registers it in SetUp and withdraws it in TearDown.
class Loader : public KoFdFieldEvaluatorLoader
{
public:
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        // "Echo" is the id that the "field code" place writes into its field. For other ids the
        // answer is null: this loader has no evaluator for them.
        return std::u16string(id) == u"Echo" ? &evaluator : nullptr;
    }
    Evaluator evaluator;
};

// A drawing with the taken name in every table and dictionary, a block of one line with an attribute definition,
// a reference to it with its attribute, and a line; the places put the row's string in beside them.
struct Drawing
{
    // Runs before any place puts its string, so a string that imitates a taken name meets that
    // name already in the table or dictionary. The calls pass no status pointer, which makes a
    // refusal here a test failure.
    Drawing()
    {
        layers = addRecord<KoDbLayerTableRecord>(database->layerTableId(), kTaken);
        // Names that the short names of release 14 would make of the rows "32 units" and "becomes a taken name
        // once shortened".
        for (const std::u16string& shortened : {repeated(31), std::u16string(u"HOSTILE_")}) {
            (void)addRecord<KoDbLayerTableRecord>(database->layerTableId(), shortened);
            (void)addEntry(database->namedObjectsDictionaryId(), shortened, new KoDbXrecord);
        }
        // The longest name that an exchange line holds, which a longer name cut to fit would meet.
        (void)addRecord<KoDbLayerTableRecord>(database->layerTableId(), repeated(2049));
        (void)addEntry(database->namedObjectsDictionaryId(), repeated(2049), new KoDbXrecord);
        (void)addRecord<KoDbLinetypeTableRecord>(database->linetypeTableId(), kTaken);
        (void)addRecord<KoDbTextStyleTableRecord>(database->textStyleTableId(), kTaken);
        (void)addRecord<KoDbDimStyleTableRecord>(database->dimStyleTableId(), kTaken);
        block = addRecord<KoDbBlockTableRecord>(database->blockTableId(), kTaken);
        (void)append(block, new KoDbLine({0, 0, 0}, {1, 0, 0}));
        line = append(database->currentSpaceId(), new KoDbLine({0, 0, 0}, {4, 3, 0}));
        (void)addEntry(database->namedObjectsDictionaryId(), kTaken, new KoDbXrecord);
        auto* group = new KoDbGroup(u"taken");
        (void)addEntry(database->groupDictionaryId(), kTaken, group);
        // A layout is made through the layout manager rather than with addEntry, and the database
        // is passed explicitly so that the layout goes into this drawing.
        KoDbObjectId layout, space;
        EXPECT_EQ(kodbLayoutManager()->createLayout(kTaken, layout, space, database.get()), Tarn::eOk);
    }

    // Makes a record, names it and adds it to the table, and settles who owns it. With a status
    // pointer the outcome goes to the caller, who may expect a refusal; without one anything but
    // eOk fails the test. The id stays null when the name itself is refused.
    template <class Record>
    KoDbObjectId addRecord(KoDbObjectId tableId, const std::u16string& name, Tarn::ErrorStatus* status = nullptr)
    {
        KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForWrite);
        EXPECT_EQ(table.status(), Tarn::eOk);
        auto* record = new Record;
        // The name is set before the record is offered to the table, so a name that setName
        // refuses never reaches add().
        Tarn::ErrorStatus result = record->setName(name.c_str());
        KoDbObjectId id;
        if (result == Tarn::eOk)
            result = table->add(id, record);
        if (status)
            *status = result;
        else
            EXPECT_EQ(result, Tarn::eOk);
        // Once added, the record belongs to the database and may only be closed; a refused one
        // still belongs to this function and has to be deleted. Swapping the two would free a live
        // record or leak a refused one.
        if (result == Tarn::eOk)
            (void)record->close();
        else
            delete record;
        return id;
    }

    // Takes over a new entity, gives it the drawing's defaults and closes it in the block. The
    // pointer must not be used after the call, which is why the places run their setters first and
    // keep the status, or reopen the object by its id.
    KoDbObjectId append(KoDbObjectId blockId, KoDbEntity* entity)
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(blockId, KoDb::kForWrite);
        EXPECT_EQ(space.status(), Tarn::eOk);
        entity->setDatabaseDefaults(database.get());
        KoDbObjectId id;
        EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
        (void)entity->close();
        return id;
    }

    // The dictionary's form of addRecord, with the same contract: the object is handed over,
    // closed if the key is accepted and deleted if not, and a refusal fails the test unless the
    // caller passes a status pointer.
    KoDbObjectId addEntry(KoDbObjectId dictionaryId, const std::u16string& key, KoDbObject* object,
                          Tarn::ErrorStatus* status = nullptr)
    {
        KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForWrite);
        EXPECT_EQ(dictionary.status(), Tarn::eOk);
        KoDbObjectId id;
        const Tarn::ErrorStatus result = dictionary->setAt(key.c_str(), object, id);
        if (status)
            *status = result;
        else
            EXPECT_EQ(result, Tarn::eOk);
        if (result == Tarn::eOk)
            (void)object->close();
        else
            delete object;
        return id;
    }

    // Its initializer runs before the constructor's body, which fills it at once. It goes away
    // with the Drawing, so an id taken from it is of no use after that.
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(true, true);
    KoDbObjectId layers;
    // The block the attribute definitions are appended to and the block reference points at. The
    // "block name" place makes a record of its own, so erasing that one leaves these intact.
    KoDbObjectId block;
    // The member that the "group description" place puts into its group, so that the group it
    // saves is not an empty one.
    KoDbObjectId line;
    // The handles of the objects that hold the row's string, by place.
    std::map<std::string, KoDbHandle> holders;
};

// A place puts the string in the drawing, answering the setter's status and the object that holds it (none for the
// header and the summary), and reads it again from a drawing.
struct Place
{
    // Used as the key of the test's map and matched by spelling in kNamePlaces, the limits, the
    // refusals and removePlace. A misspelled name there matches no place and raises no error.
    const char* name;
    // Leaves the id null for a text of the header or the summary. A status other than eOk with a
    // null id means that nothing was stored; with an id it means that the object exists and holds
    // whatever the setter left.
    std::function<Tarn::ErrorStatus(Drawing&, const std::u16string&, KoDbObjectId&)> put;
    // Run on the drawing itself and on databases read from files, so it must take everything from
    // its arguments and refer to nothing in the Drawing that was filled.
    std::function<std::u16string(KoDbDatabase&, KoDbObjectId)> get;
};

const std::vector<Place>& places();

// Makes the place for one symbol table. The table is given as a pointer to the member function
// that finds it, so the same code asks the drawing for its table when putting and the database
// read back for its own when getting.
template <class Record>
Place namePlace(const char* name, KoDbObjectId (KoDbDatabase::*table)() const)
{
    return {name,
            [table](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
                Tarn::ErrorStatus status = Tarn::eOk;
                // Passing the status pointer makes a refused name an ordinary outcome: a table may
                // turn down "<>/\" or a second "hostile" without failing the test.
                id = drawing.addRecord<Record>((drawing.database.get()->*table)(), value, &status);
                return status;
            },
            [table](KoDbDatabase& database, KoDbObjectId id) {
                // Opened as the common base class, which is enough to read the name whatever the
                // record's type.
                KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
                EXPECT_EQ(record.status(), Tarn::eOk);
                const char16_t* name = nullptr;
                if (record.status() == Tarn::eOk)
                    (void)record->getName(name);
                // The record is still its table's record of that name.
                KoDbObjectPointer<KoDbSymbolTable> records((database.*table)(), KoDb::kForRead);
                KoDbObjectId found;
                // The lookup goes the other way, from name to id. If a read had given two records
                // the same name, at most one of them could get its own id back here.
                EXPECT_EQ(records->getAt(name, found), Tarn::eOk);
                EXPECT_EQ(found, id) << "the table has lost the record";
                return text(name);
            }};
}

// Opens an object, hands it to the reader and returns a copy of the string, made while the object
// is still open, so the reader may pass on pointers into it. Callers have to name T, because a
// lambda turns into the std::function parameter only when T is known.
template <class T>
std::u16string opened(KoDbObjectId id, const std::function<std::u16string(T&)>& read)
{
    KoDbObjectPointer<T> object(id, KoDb::kForRead);
    EXPECT_EQ(object.status(), Tarn::eOk);
    // The marker is a value no setter was given, so a failed opening is not mistaken for an empty
    // string.
    return object.status() == Tarn::eOk ? read(*object) : std::u16string(u"<not opened>");
}

// Reads one text of the summary through the getter it is given. The info object is the caller's to
// delete, and so is the string that the getter hands over.
std::u16string summaryField(KoDbDatabase& database, Tarn::ErrorStatus (KoDbDatabaseSummaryInfo::*get)(char16_t*&) const)
{
    KoDbDatabaseSummaryInfo* info = nullptr;
    EXPECT_EQ(kodbGetSummaryInfo(&database, info), Tarn::eOk);
    if (!info)
        return u"<no summary>";
    char16_t* out = nullptr;
    EXPECT_EQ((info->*get)(out), Tarn::eOk);
    delete info;
    // Runs after the info object is gone, so it relies on the getter giving a string of its own
    // and not a pointer into the info. Do not use this function with a getter that lends its text.
    return buffered(out);
}

// Reads the whole summary, changes one part and writes it back. The title, the comments and the
// custom property share one summary, so starting from a fresh one would wipe what the earlier
// places put there.
Tarn::ErrorStatus putSummary(KoDbDatabase& database,
                             const std::function<Tarn::ErrorStatus(KoDbDatabaseSummaryInfo&)>& set)
{
    KoDbDatabaseSummaryInfo* info = nullptr;
    EXPECT_EQ(kodbGetSummaryInfo(&database, info), Tarn::eOk);
    if (!info)
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus status = set(*info);
    // Written back only if the setter took the string; otherwise the drawing keeps its earlier
    // summary and the caller gets the setter's status.
    if (status == Tarn::eOk)
        status = kodbPutSummaryInfo(info, &database);
    delete info;
    return status;
}

// Hyperlinks are reached through a protocol extension of the base object class. The result is
// turned into a reference at once, so the extension has to be registered before the first call.
KoDbEntityHyperlinkPE& hyperlinks()
{
    return *KoDbEntityHyperlinkPE::cast(KoDbObject::desc()->queryX(KoDbEntityHyperlinkPE::desc()));
}

// The test runs these in order on one drawing, so the row's string sits in many places at the same
// time. Each place that makes an object makes its own, which lets a refused place be erased
// without disturbing the others.
const std::vector<Place>& places()
{
    static const std::vector<Place> all = {
        namePlace<KoDbLayerTableRecord>("layer name", &KoDbDatabase::layerTableId),
        namePlace<KoDbLinetypeTableRecord>("linetype name", &KoDbDatabase::linetypeTableId),
        namePlace<KoDbTextStyleTableRecord>("text style name", &KoDbDatabase::textStyleTableId),
        namePlace<KoDbBlockTableRecord>("block name", &KoDbDatabase::blockTableId),
        namePlace<KoDbDimStyleTableRecord>("dimension style name", &KoDbDatabase::dimStyleTableId),
        {"linetype description",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
             // The name is fixed, so the description alone carries the row's string and the record
             // is made whatever the string is.
             id = drawing.addRecord<KoDbLinetypeTableRecord>(drawing.database->linetypeTableId(), u"DESCRIBED");
             KoDbObjectPointer<KoDbLinetypeTableRecord> record(id, KoDb::kForWrite);
             return record->setComments(value.c_str());
         },
         [](KoDbDatabase&, KoDbObjectId id) {
             return opened<KoDbLinetypeTableRecord>(id, [](const KoDbLinetypeTableRecord& r) {
                 const char16_t* comments = nullptr;
                 (void)r.comments(comments);
                 return text(comments);
             });
         }},
        {"text",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
             auto* made = new KoDbText({0, -2, 0}, u"", KoDbObjectId::kNull, 0.5);
             // Set through the setter and not the constructor, since only the setter answers a
             // status. The entity is appended even after a refusal, so the test follows whatever
             // text it was left with.
             const Tarn::ErrorStatus status = made->setTextString(value.c_str());
             id = drawing.append(drawing.database->currentSpaceId(), made);
             return status;
         },
         [](KoDbDatabase&, KoDbObjectId id) {
             return opened<KoDbText>(id, [](const KoDbText& t) { return text(t.textStringConst()); });
         }},
        {"mtext contents",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
             auto* made = new KoDbMText;
             (void)made->setLocation({0, -4, 0});
             // Here success is zero, not a status, so any other answer is turned into
             // eStringTooLong. The mtext goes into the drawing in both cases, and what it then
             // holds becomes the expected string.
             const std::int32_t cut = made->setContents(value.c_str());
             id = drawing.append(drawing.database->currentSpaceId(), made);
             return cut == 0 ? Tarn::eOk : Tarn::eStringTooLong;
         },
         [](KoDbDatabase&, KoDbObjectId id) {
             return opened<KoDbMText>(id, [](const KoDbMText& m) { return owned(m.contents()); });
         }},
        {"attribute definition tag",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
             auto* made = new KoDbAttributeDefinition({0, 0, 0}, u"v", u"T", u"p");
             const Tarn::ErrorStatus status = made->setTag(value.c_str());
             // Appended to the block and not to the current space, so the definition is saved
             // inside the block that the attribute's reference points at.
             id = drawing.append(drawing.block, made);
             return status;
         },
         [](KoDbDatabase&, KoDbObjectId id) {
             return opened<KoDbAttributeDefinition>(
                 id, [](const KoDbAttributeDefinition& a) { return text(a.tagConst()); });
         }},
        {"attribute definition prompt",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
             // The fixed tag keeps this definition apart from the one whose tag is the row's
             // string; both live in the same block.
             auto* made = new KoDbAttributeDefinition({0, 1, 0}, u"v", u"PROMPTED", u"p");
             const Tarn::ErrorStatus status = made->setPrompt(value.c_str());
             id = drawing.append(drawing.block, made);
             return status;
         },
         [](KoDbDatabase&, KoDbObjectId id) {
             return opened<KoDbAttributeDefinition>(
                 id, [](const KoDbAttributeDefinition& a) { return text(a.promptConst()); });
         }},
        {"attribute value",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
             // An attribute hangs on a block reference, so that is made and appended first and
             // then reopened for writing to receive the attribute.
             const KoDbObjectId reference =
                 drawing.append(drawing.database->currentSpaceId(), new KoDbBlockReference({8, 0, 0}, drawing.block));
             KoDbObjectPointer<KoDbBlockReference> holder(reference, KoDb::kForWrite);
             auto* made = new KoDbAttribute({8, 0, 0}, u"", u"VALUE");
             // Done here because the attribute does not go through Drawing::append, which does it
             // for other entities.
             made->setDatabaseDefaults(drawing.database.get());
             const Tarn::ErrorStatus status = made->setTextString(value.c_str());
             // The id returned is the attribute's own, not the reference's, so reading opens the
             // attribute directly and taking the place out would leave the reference standing.
             EXPECT_EQ(holder->appendAttribute(id, made), Tarn::eOk);
             (void)made->close();
             return status;
         },
         [](KoDbDatabase&, KoDbObjectId id) {
             return opened<KoDbAttribute>(id, [](const KoDbAttribute& a) { return text(a.textStringConst()); });
         }},
        {"dimension text",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
             auto* made = new KoDbAlignedDimension({0, 10, 0}, {5, 10, 0}, {0, 12, 0});
             const Tarn::ErrorStatus status = made->setDimensionText(value.c_str());
             id = drawing.append(drawing.database->currentSpaceId(), made);
             return status;
         },
         [](KoDbDatabase&, KoDbObjectId id) {
             return opened<KoDbDimension>(id, [](const KoDbDimension& d) { return d.dimensionText(); });
         }},
        {"xrecord string",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
             auto* record = new KoDbXrecord;
             // One node of type 1 holding a copy of the string. The chain stays ours: it is
             // released after the record has been filled from it, together with the string in it.
             resbuf* chain = koutNewRb(1);
             (void)koutNewString(value.c_str(), chain->resval.rstring);
             const Tarn::ErrorStatus status = record->setFromRbChain(*chain);
             (void)koutRelRb(chain);
             id = drawing.addEntry(drawing.database->namedObjectsDictionaryId(), u"STRINGS", record);
             return status;
         },
         [](KoDbDatabase&, KoDbObjectId id) {
             return opened<KoDbXrecord>(id, [](const KoDbXrecord& x) {
                 resbuf* chain = nullptr;
                 (void)x.rbChain(&chain);
                 // The type is checked before the string member is read, since resval is a union.
                 // A chain that is missing or of another type gives a marker, which cannot pass
                 // for an empty string.
                 std::u16string found = chain && chain->restype == 1 ? text(chain->resval.rstring) : u"<none>";
                 (void)koutRelRb(chain);
                 return found;
             });
         }},
        {"dictionary key",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
             Tarn::ErrorStatus status = Tarn::eOk;
             id = drawing.addEntry(drawing.database->namedObjectsDictionaryId(), value, new KoDbXrecord, &status);
             return status;
         },
         [](KoDbDatabase& database, KoDbObjectId id) {
             KoDbObjectPointer<KoDbDictionary> dictionary(database.namedObjectsDictionaryId(), KoDb::kForRead);
             char16_t* name = nullptr;
             // An entry's key is not part of the object, so reading goes from the object's id back
             // to its name through the dictionary.
             EXPECT_EQ(dictionary->nameAt(id, name), Tarn::eOk);
             return owned(name);
         }},
        {"field code",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
             auto* holder = new KoDbMText;
             (void)holder->setContents(u"field");
             const KoDbObjectId mtext = drawing.append(drawing.database->currentSpaceId(), holder);
             KoDbObjectPointer<KoDbMText> open(mtext, KoDb::kForWrite);
             // The row's string stands between plain text and an embedded field that names the
             // evaluator: "100%%" gives the code "Echo 100%% %<\Echo>%". A zero unit cuts the
             // whole code, so the row "zero unit inside" gives "Echo ab" with no embedded field.
             auto* field = new KoDbField((u"Echo " + value + u" %<\\Echo>%").c_str(), true);
             // Fills in the id of the field, not of the mtext that holds it, so reading and
             // erasing act on the field.
             const Tarn::ErrorStatus status = open->setField(u"TEXT", field, id);
             (void)field->close();
             return status;
         },
         [](KoDbDatabase&, KoDbObjectId id) {
             return opened<KoDbField>(id, [](KoDbField& f) { return text(f.getFieldCode()); });
         }},
        {"hyperlink",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
             id = drawing.append(drawing.database->currentSpaceId(), new KoDbLine({0, 20, 0}, {1, 20, 0}));
             KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
             std::unique_ptr<KoDbHyperlinkCollection> links(newKoDbHyperlinkCollection());
             // The same string goes in as name, description and anchor, so one row tests three
             // texts of a link.
             links->append(value.c_str(), value.c_str(), value.c_str());
             return hyperlinks().replaceHyperlinks(entity.object(), links.get());
         },
         [](KoDbDatabase&, KoDbObjectId id) {
             KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
             KoDbHyperlinkCollection* links = nullptr;
             (void)hyperlinks().collectHyperlinks(entity.object(), links);
             std::u16string found = u"<none>";
             if (links && links->count() == 1) {
                 const KoDbHyperlink* link = links->item(0);
                 found = text(link->name());
                 // Folds the three texts into one answer: if the others differ from the name, a
                 // suffix is added, and a file that changes just the description still makes the
                 // comparison fail.
                 if (text(link->description()) != found || text(link->anchor()) != found)
                     found += u" <description or anchor differs>";
             }
             delete links;
             return found;
         }},
        {"project name",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId&) {
             // A header text has no object, so the id stays null. The later steps take a null id
             // to mean that the text is read from the database itself.
             return drawing.database->setProjectName(value.c_str());
         },
         [](KoDbDatabase& database, KoDbObjectId) {
             char16_t* name = nullptr;
             EXPECT_EQ(database.getProjectName(name), Tarn::eOk);
             return buffered(name);
         }},
        {"menu name",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId&) {
             return drawing.database->setMenu(value.c_str());
         },
         [](KoDbDatabase& database, KoDbObjectId) {
             char16_t* name = nullptr;
             EXPECT_EQ(database.getMenu(name), Tarn::eOk);
             return buffered(name);
         }},
        {"summary title",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId&) {
             return putSummary(*drawing.database,
                               [&value](KoDbDatabaseSummaryInfo& info) { return info.setTitle(value.c_str()); });
         },
         [](KoDbDatabase& database, KoDbObjectId) {
             return summaryField(database, &KoDbDatabaseSummaryInfo::getTitle);
         }},
        {"summary comments",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId&) {
             return putSummary(*drawing.database,
                               [&value](KoDbDatabaseSummaryInfo& info) { return info.setComments(value.c_str()); });
         },
         [](KoDbDatabase& database, KoDbObjectId) {
             return summaryField(database, &KoDbDatabaseSummaryInfo::getComments);
         }},
        {"summary custom property",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId&) {
             return putSummary(*drawing.database, [&value](KoDbDatabaseSummaryInfo& info) {
                 // The string is both key and value, which lets the reader compare the two with
                 // each other as well as with what was put in.
                 return info.addCustomProperty(value.c_str(), value.c_str());
             });
         },
         [](KoDbDatabase& database, KoDbObjectId) {
             KoDbDatabaseSummaryInfo* info = nullptr;
             EXPECT_EQ(kodbGetSummaryInfo(&database, info), Tarn::eOk);
             std::u16string found = u"<none>";
             // Just one property was added, so another count means it was lost, split or doubled,
             // and the marker is returned.
             if (info && info->customPropertyCount() == 1) {
                 char16_t* key = nullptr;
                 char16_t* value = nullptr;
                 EXPECT_EQ(info->getCustomProperty(0, key, value), Tarn::eOk);
                 // Both strings are ours to release; buffered() frees the key here and the value
                 // in the next comparison, so neither may be read again afterwards.
                 found = buffered(key);
                 if (buffered(value) != found)
                     found += u" <value differs>";
             }
             delete info;
             return found;
         }},
        {"layout name",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
             KoDbObjectId space;
             return kodbLayoutManager()->createLayout(value.c_str(), id, space, drawing.database.get());
         },
         [](KoDbDatabase&, KoDbObjectId id) {
             return opened<KoDbLayout>(id, [](const KoDbLayout& l) { return text(l.getLayoutName()); });
         }},
        {"group name",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
             auto* group = new KoDbGroup(u"named");
             Tarn::ErrorStatus status = Tarn::eOk;
             id = drawing.addEntry(drawing.database->groupDictionaryId(), value, group, &status);
             return status;
         },
         [](KoDbDatabase& database, KoDbObjectId id) {
             KoDbObjectPointer<KoDbDictionary> dictionary(database.groupDictionaryId(), KoDb::kForRead);
             char16_t* name = nullptr;
             EXPECT_EQ(dictionary->nameAt(id, name), Tarn::eOk);
             return owned(name);
         }},
        {"group description",
         [](Drawing& drawing, const std::u16string& value, KoDbObjectId& id) {
             auto* group = new KoDbGroup(u"");
             const Tarn::ErrorStatus status = group->setDescription(value.c_str());
             id = drawing.addEntry(drawing.database->groupDictionaryId(), u"DESCRIBED", group);
             // Reopened by its id because addEntry has closed the group. It gets its member only
             // after it is in the database.
             KoDbObjectPointer<KoDbGroup> open(id, KoDb::kForWrite);
             EXPECT_EQ(open->append(drawing.line), Tarn::eOk);
             return status;
         },
         [](KoDbDatabase&, KoDbObjectId id) {
             return opened<KoDbGroup>(id, [](const KoDbGroup& g) { return text(g.description()); });
         }},
    };
    return all;
}

// ---------------------------------------------------------------------------------------------------------------
// What a format does to a string by its rules.

using Names = std::vector<std::string>;

// Separates the names, which tables and dictionaries have to keep apart, from plain texts. A new
// place counts as a text until it is listed here, and the choice decides which limits apply to it.
const Names kNamePlaces = {"layer name",           "linetype name",  "text style name", "block name",
                           "dimension style name", "dictionary key", "layout name",     "group name"};

// The complement of kNamePlaces, worked out from the list of places so that a new text place comes
// under the text limits by itself.
Names textPlaces()
{
    Names texts;
    for (const Place& place : places())
        if (std::find(kNamePlaces.begin(), kNamePlaces.end(), place.name) == kNamePlaces.end())
            texts.emplace_back(place.name);
    return texts;
}

// An empty list means every row, because within() treats it that way; it does not mean none.
const Names kEveryRow = {};
const Names kEscapes = {"unicode escape of the taken name", "unicode escape of zero", "multibyte escape"};
// The rows above 2049 units. The row of exactly 2049 still fits a line and is left out, so it has
// to come back unchanged unless another limit covers it.
const Names kPastExchangeLines = {"2050 units", "32767 units", "32768 units", "a million units"};
// The same boundary at 32767 units: that row fits, and 32768 is the first that does not.
const Names kPastOlderStrings = {"32768 units", "a million units"};
// The rows longer than the 249 characters that the exchange file keeps of a description. The split
// pair belongs here with its 254 letters and two surrogates, 256 units.
const Names kPastDescriptions = {
    "pair split at 255 units", "255 units", "256 units", "2049 units", "2050 units", "32767 units", "32768 units",
    "a million units"};

// A change that a format is allowed to make. Row, place, format and version must all match. The
// string then need not come back equal, but its object must still be there, unless the limit is
// marked absent, and names must still be unique.
struct Limit
{
    Names rows; // empty: every row
    // An empty list means every place, as it does for the rows.
    Names where;
    const char* formats;         // "zsf", "ztx" or "both"
    // Not included itself: a limit before kZsf2010 covers 2007, 2004 and release 14 but not 2010.
    // kZsfLater stands for no upper end, so such a limit covers each version the test saves.
    KoDb::KoDbZsfVersion before; // in the versions older than this
    const char* reason;
    // The file holds no such object at all.
    bool absent = false;
};

// The first match is the one used, so order matters. The row for layouts in release 14 must stay
// above the one for kNamePlaces, which lists "layout name" too but is not marked absent; the other
// way round, the test would look for a layout that the file does not hold.
const std::vector<Limit>& limits()
{
    static const std::vector<Limit> table = {
        {kEveryRow,
         {"layout name"},
         "ztx",
         KoDb::kZsf2000,
         "an exchange file of release 14 has one paper space and no layouts",
         true},
        {kEveryRow, kNamePlaces, "ztx", KoDb::kZsf2000,
         "an exchange file of release 14 holds names by the older rules, with no round-trip data: a save gives each "
         "name they cannot hold a short legal one (31 characters at most, '_' for each character they refuse), and "
         "a read takes text style names in capitals"},
        {kEscapes, textPlaces(), "zsf", KoDb::kZsf2010,
         "a text goes through the code page with its backslashes as they stand, so that a text which spells an "
         "escape reads back as the character the escape names, and an escape of zero ends the text"},
        {kEscapes, textPlaces(), "ztx", KoDb::kZsfLater,
         "the exchange reader decodes the escapes of every text in every version"},
        {{"multibyte escape"},
         textPlaces(),
         "zsf",
         KoDb::kZsfLater,
         "the wide texts of version 27 carry user-defined characters as multibyte escapes, which a read decodes"},
        {kPastDescriptions,
         {"linetype description"},
         "ztx",
         KoDb::kZsfLater,
         "the exchange file holds the first 249 characters of a linetype's description"},
        {kPastOlderStrings,
         {},
         "zsf",
         KoDb::kZsf2010,
         "a drawing file before version 27 holds texts and names of at most 32767 units"},
        {kPastExchangeLines, {}, "ztx", KoDb::kZsfLater, "an exchange file's line holds at most 2049 characters"},
        {{"2049 units"},
         {"summary custom property"},
         "ztx",
         KoDb::kZsf2007,
         "before version 25 a custom property travels as one text of its tag, '=' and its value, which an exchange "
         "line cuts at 2049 characters"},
    };
    return table;
}

// A save that refuses a string, by its status: the place that holds it is emptied and the save is tried again.
struct Refusal
{
    Names rows;
    Names where;
    const char* formats;
    KoDb::KoDbZsfVersion from; // in this version and later, before `before`
    KoDb::KoDbZsfVersion before;
    // Part of the match: a save that fails in the right row and version but with another status is
    // not excused, and the test fails.
    Tarn::ErrorStatus status;
    const char* reason;
};

// The names that a file holds as names or keys of the tables and dictionaries.
const Names kRecordNames = {"layer name",           "linetype name",  "block name",
                            "dimension style name", "dictionary key", "group name"};

// Searched from the top, and the first place named that is still in the drawing is taken out. Each
// entry therefore lists places that may be removed one after another until the save succeeds.
const std::vector<Refusal>& refusals()
{
    static const std::vector<Refusal> table = {
        {{"pair split at 255 units", "256 units", "2049 units", "2050 units", "32767 units", "32768 units",
          "a million units"},
         {"text style name"},
         "ztx",
         KoDb::kZsf2000,
         KoDb::kZsfLater,
         Tarn::eStringTooLong,
         "the exchange reader refuses a text style name of more than 255 units"},
        {{"empty"},
         {"block name"},
         "ztx",
         KoDb::kZsf2000,
         KoDb::kZsfLater,
         Tarn::eInvalidSymbolTableName,
         "the exchange reader refuses a block without a name"},
        {kPastExchangeLines, kRecordNames, "ztx", KoDb::kZsf2000, KoDb::kZsfLater, Tarn::eStringTooLong,
         "the exchange reader cuts a name or key to 2049 units, where it could meet another"},
        {kPastOlderStrings, kRecordNames, "zsf", KoDb::kZsf2000, KoDb::kZsf2010, Tarn::eStringTooLong,
         "a drawing file before version 27 cuts a name or key to 32767 bytes, where it could meet another"},
        {{"a million units"},
         {"summary title", "summary comments", "summary custom property"},
         "zsf",
         KoDb::kZsf2010,
         KoDb::kZsfLater,
         Tarn::eOutOfRange,
         "the summary section of version 27 holds texts of at most 65534 units"},
    };
    return table;
}

// An empty list matches any name, which is what lets {} in the tables mean no restriction.
bool within(const Names& names, const std::string& name)
{
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

bool inFormat(const char* formats, bool drawingFile)
{
    // Made a std::string so that == compares the letters and not the addresses of two literals.
    const std::string f = formats;
    return f == "both" || f == (drawingFile ? "zsf" : "ztx");
}

// The first limit that applies to a place in a file, or none.
const Limit* limitOf(const Value& value, const Place& place, KoDb::KoDbZsfVersion version, bool drawingFile)
{
    // The pointer returned points into a table that is never rebuilt, so it stays valid for the
    // whole run.
    for (const Limit& limit : limits())
        if (within(limit.rows, value.name) && within(limit.where, place.name) && version < limit.before &&
            inFormat(limit.formats, drawingFile))
            return &limit;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// The checks.

std::string show(const std::u16string& s)
{
    // Turns a string into plain ASCII for a message: printable characters stay and other units
    // become hex, so "ab", 0xD800, "cd" is shown as "ab<D800>cd". Broken surrogates and control
    // characters thus do not reach the test's output.
    std::string out;
    std::size_t shown = 0;
    for (const char16_t c : s) {
        // Stops at the 121st unit and gives the full length instead, so the row of a million units
        // still makes a short message.
        if (++shown > 120) {
            out += "... (" + std::to_string(s.size()) + " units)";
            break;
        }
        // Room enough: a 16-bit unit has at most four hex digits, so "<FFFF>" and its terminator
        // take 7 characters.
        char buffer[12];
        if (c >= 32 && c < 127)
            out += static_cast<char>(c);
        else {
            std::snprintf(buffer, sizeof buffer, "<%04X>", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return "\"" + out + "\"";
}

// Every record of every table and every entry of the dictionaries the places use is found by its own name: no two
// records share one.
void namesAreUnique(KoDbDatabase& database)
{
    // Walks the records by id and looks up each by its name. If two share a name, the lookup can
    // answer just one id, so the comparison fails for the other. The table's own lookup decides
    // what counts as the same name, so a match that ignores case is covered too.
    for (const KoDbObjectId tableId : {database.layerTableId(), database.linetypeTableId(), database.textStyleTableId(),
                                       database.blockTableId(), database.dimStyleTableId()}) {
        KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
        ASSERT_EQ(table.status(), Tarn::eOk);
        KoDbSymbolTableIterator* iterator = nullptr;
        ASSERT_EQ(table->newIterator(iterator), Tarn::eOk);
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            ASSERT_EQ(iterator->getRecordId(id), Tarn::eOk);
            KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
            ASSERT_EQ(record.status(), Tarn::eOk);
            const char16_t* name = nullptr;
            ASSERT_EQ(record->getName(name), Tarn::eOk);
            KoDbObjectId found;
            // EXPECT and not ASSERT, so one pass reports all clashing names and not just the
            // first.
            EXPECT_EQ(table->getAt(name, found), Tarn::eOk) << show(text(name));
            EXPECT_EQ(found, id) << "two records are named " << show(text(name));
        }
        delete iterator;
    }
    // The layout dictionary is checked here as well; layouts are made through the manager, but
    // their names are keys in it.
    for (const KoDbObjectId dictionaryId :
         {database.namedObjectsDictionaryId(), database.groupDictionaryId(), database.layoutDictionaryId()}) {
        KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
        ASSERT_EQ(dictionary.status(), Tarn::eOk);
        std::unique_ptr<KoDbDictionaryIterator> iterator(dictionary->newIterator());
        for (; !iterator->done(); iterator->next()) {
            KoDbObjectId found;
            EXPECT_EQ(dictionary->getAt(iterator->name(), found), Tarn::eOk) << show(text(iterator->name()));
            EXPECT_EQ(found, iterator->objectId()) << "two entries are keyed " << show(text(iterator->name()));
        }
    }
}

// Draws every entity of model space, which lays out their texts.
void drawAll(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbBlockTableRecord> space(database.currentSpaceId(), KoDb::kForRead);
    ASSERT_EQ(space.status(), Tarn::eOk);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    ASSERT_EQ(space->newIterator(iterator), Tarn::eOk);
    for (; !iterator->done(); iterator->step()) {
        KoDbEntity* entity = nullptr;
        // An entity that cannot be opened is passed over; drawing goes on with the next.
        if (iterator->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        kodb::test::RecordingDraw world;
        (void)entity->worldDraw(&world);
        // The pieces of an explode are new objects outside the database, so they are deleted here.
        // An entity that cannot be exploded answers another status, which is not an error for this
        // test.
        KoArray<KoDbEntity*> pieces;
        if (entity->explode(pieces) == Tarn::eOk)
            for (KoDbEntity* piece : pieces)
                delete piece;
        (void)entity->close();
    }
    delete iterator;
}

// Takes the wish to fix twice, in the info object and in the call, and keeps the two in step. What
// the audit finds is not judged here; the checks that callers run afterwards show whether the
// drawing still holds together.
void audit(KoDbDatabase& database, bool fix)
{
    KoDbAuditInfo info;
    info.setFixErrors(fix);
    (void)kodbAuditDatabase(&database, &info, fix);
}

// Reads the drawing file through recovery, and audits what it gives.
void recover(const std::u16string& path)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    KoZsfFileHandle* file = KoZsfFileHandle::open(path.c_str(), KoZsfFileHandle::kOpenRejected, &status);
    ASSERT_NE(file, nullptr) << status;
    KoDbDatabase* recovered = nullptr;
    KoDbAuditInfo info;
    // Zero means success here, unlike the status codes elsewhere. The file handle is deleted only
    // on the branch where the read is refused; after a successful read just the recovered database
    // is deleted.
    if (kodbReadDrawing(&recovered, file, &info, false, false, true, false, nullptr) == 0) {
        namesAreUnique(*recovered);
        delete recovered;
    } else {
        delete file;
        ADD_FAILURE() << "recovery refused the file";
    }
}

// Purge of every record, wblock of the whole drawing, and insert of it into a new drawing as a block and as itself.
void purgeWblockAndInsert(KoDbDatabase& database)
{
    // The ids are collected first and each table is let go at the end of its turn, so no table is
    // held open when purge starts to erase records.
    KoArray<KoDbObjectId> ids;
    for (const KoDbObjectId tableId : {database.layerTableId(), database.linetypeTableId(), database.textStyleTableId(),
                                       database.blockTableId(), database.dimStyleTableId()}) {
        KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
        KoDbSymbolTableIterator* iterator = nullptr;
        ASSERT_EQ(table->newIterator(iterator), Tarn::eOk);
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            if (iterator->getRecordId(id) == Tarn::eOk)
                ids.append(id);
        }
        delete iterator;
    }
    EXPECT_EQ(database.purge(ids), Tarn::eOk);

    KoDbDatabase* written = nullptr;
    EXPECT_EQ(database.wblock(written), Tarn::eOk);
    // The written database belongs to the caller, so it is put under a unique_ptr at once. If
    // wblock fails the pointer is null and the check of names is skipped, the failure having been
    // recorded above.
    std::unique_ptr<KoDbDatabase> output(written);
    if (output)
        namesAreUnique(*output);

    KoDbDatabase target(true, true);
    KoDbObjectId block;
    EXPECT_EQ(target.insert(block, u"INSERTED", &database), Tarn::eOk);
    // The second insert goes into a target that already has the block from the first, and both
    // read the same source. Records that the two have in common must be merged, not doubled, which
    // the check of names below confirms.
    EXPECT_EQ(target.insert(KoGeMatrix3d::kIdentity, &database), Tarn::eOk);
    namesAreUnique(target);
}

// Newest first, all saved from one drawing. A place that a refusal takes out is missing from the
// versions that follow, so the order decides how much is still there to test in the older ones.
constexpr KoDb::KoDbZsfVersion kVersions[] = {KoDb::kZsf2010, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14};

KoDb::MaintenanceReleaseVersion maintenanceOf(KoDb::KoDbZsfVersion version)
{
    return version == KoDb::kZsfCurrent ? KoDb::kMReleaseCurrent : static_cast<KoDb::MaintenanceReleaseVersion>(0);
}

// Takes a place's string out of the drawing: its object is erased, the header's or summary's text emptied.
void removePlace(Drawing& drawing, const std::string& place, KoDbObjectId id)
{
    // An id means that the place has an object, and erasing it takes the string along. Without an
    // id the place is treated as part of the summary.
    if (!id.isNull()) {
        KoDbObjectPointer<KoDbObject> object(id, KoDb::kForWrite);
        ASSERT_EQ(object.status(), Tarn::eOk);
        ASSERT_EQ(object->erase(), Tarn::eOk);
        return;
    }
    // A name other than the title or the comments falls through to the custom properties. The
    // project and menu names have no id either, so a refusal that names one of them would need a
    // branch of its own here.
    ASSERT_EQ(putSummary(*drawing.database,
                         [&place](KoDbDatabaseSummaryInfo& info) {
                             if (place == "summary title")
                                 return info.setTitle(u"");
                             if (place == "summary comments")
                                 return info.setComments(u"");
                             // Removes index 0 until none is left, so no index has to follow the
                             // shrinking list. A failed removal ends the loop, which would
                             // otherwise never finish.
                             while (info.customPropertyCount() > 0)
                                 if (info.removeCustomProperty(0) != Tarn::eOk)
                                     return Tarn::eInvalidInput;
                             return Tarn::eOk;
                         }),
              Tarn::eOk);
}

class HostileStrings : public ::testing::TestWithParam<std::size_t>
{
protected:
    // The field engine outlives a single test and is given the loader's address, so the loader
    // must be withdrawn before the fixture and its members are destroyed.
    void SetUp() override { ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk); }
    void TearDown() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    // Declared first, so it is built before the loader and the folder and destroyed after them.
    // The drawings are local to the test's body and are gone before it as well.
    kodb::test::TestHost host;
    Loader loader;
    kodb::test::TempFolder folder;
};

// Fills one drawing with the row's string, saves and rereads it in four versions of two formats,
// then draws, evaluates, audits, purges and inserts it. The steps that alter the drawing come
// last, because the comparisons before them need it as it was made.
TEST_P(HostileStrings, EveryPlaceKeepsTheStringThroughEveryFileAndOperation)
{
    const Value& value = values()[GetParam()];
    // Set before anything is evaluated, since the evaluator reads it at that time; a value left
    // from an earlier row would be drawn otherwise.
    gEvaluated = value.text;
    Drawing drawing;
    // What each place holds once its setter has run: the string, or what the setter made of it.
    std::map<std::string, std::pair<KoDbObjectId, std::u16string>> made;
    for (const Place& place : places()) {
        SCOPED_TRACE(place.name);
        KoDbObjectId id;
        const Tarn::ErrorStatus status = place.put(drawing, value.text, id);
        // Skipped only if the setter refused and left no object. A refusal with an object is kept,
        // and a null id with eOk is a header or summary text.
        if (status != Tarn::eOk && id.isNull())
            continue;
        // The expected string is what the drawing answers now, not the row's text. For "zero unit
        // inside" the setters see "ab", so the files are held to what was really stored.
        made[place.name] = {id, place.get(*drawing.database, id)};
    }
    namesAreUnique(*drawing.database);

    for (const KoDb::KoDbZsfVersion version : kVersions) {
        SCOPED_TRACE("version " + std::to_string(version));
        for (const bool drawingFile : {true, false}) {
            SCOPED_TRACE(drawingFile ? "drawing file" : "exchange file");
            const std::u16string path =
                folder.file("saved" + std::to_string(version) + (drawingFile ? ".zsf" : ".ztx"));
            // A lambda, so that the same save can be repeated after a refused place has been taken
            // out.
            auto save = [&] {
                return drawingFile ? drawing.database->saveAs(path.c_str(), false, version)
                                   : kodbZtxOutAsVersion(drawing.database.get(), path.c_str(), 16, version,
                                                         maintenanceOf(version));
            };
            Tarn::ErrorStatus saved = save();
            // A refusal that a rule names takes its place out of the drawing, and the save goes on without it.
            while (saved != Tarn::eOk) {
                // Each turn must find a rule and removes one place from the map, so the loop ends:
                // either the save succeeds or no named place is left and the assertion stops the
                // test.
                std::string refused;
                for (const Refusal& r : refusals())
                    if (within(r.rows, value.name) && version >= r.from && version < r.before &&
                        inFormat(r.formats, drawingFile) && r.status == saved)
                        for (const std::string& where : r.where)
                            if (refused.empty() && made.count(where))
                                refused = where;
                ASSERT_FALSE(refused.empty()) << "the save refused with " << saved;
                // The object is removed while its id is still in the map; the entry is erased
                // next. The place then stays out of the later versions and of the final comparison
                // too.
                removePlace(drawing, refused, made[refused].first);
                made.erase(refused);
                saved = save();
            }
            // A new database for each file, so nothing of an earlier read can hide a record that
            // this file lost.
            KoDbDatabase back(false, true);
            ASSERT_EQ(drawingFile ? back.readZsfFile(path.c_str()) : back.ztxIn(path.c_str()), Tarn::eOk)
                << "the read of the file saved: " << show(text(kodbLastZtxReadMessage()));
            for (const Place& place : places()) {
                const auto entry = made.find(place.name);
                const Limit* limit = limitOf(value, place, version, drawingFile);
                if (entry == made.end() || (limit && limit->absent))
                    continue;
                KoDbObjectId id;
                if (!entry->second.first.isNull()) {
                    // An id belongs to one database, so the object is found again by its handle,
                    // which the file carries.
                    EXPECT_EQ(back.getKoDbObjectId(id, false, entry->second.first.handle()), Tarn::eOk)
                        << place.name << " not read back";
                    // Without this, the getter would run on a null id and add failures that hide
                    // the real one, the missing object.
                    if (id.isNull())
                        continue;
                }
                // A limit may change the string, never lose its place.
                const std::u16string again = place.get(back, id);
                // The reading above is made even under a limit, so the checks inside the getters
                // still run; just the comparison is dropped. For "32 units" as a layer name in a
                // release 14 exchange file, any legal name will do.
                if (!limit) {
                    // Compared inside EXPECT_TRUE so that a failure prints through show();
                    // EXPECT_EQ would print both strings whole, up to a million units each.
                    EXPECT_TRUE(again == entry->second.second)
                        << place.name << ": made " << show(entry->second.second) << ", read " << show(again);
                }
            }
            namesAreUnique(back);
            audit(back, false);
            // Recovery opens a drawing file handle, so exchange files are left out.
            if (drawingFile)
                recover(path);
        }
    }

    // The saves leave the drawing as it was made.
    for (const Place& place : places()) {
        const auto entry = made.find(place.name);
        if (entry == made.end())
            continue;
        // Read from the original drawing. A save to release 14 may shorten names in the file, but
        // the drawing must still answer the full ones.
        const std::u16string now = place.get(*drawing.database, entry->second.first);
        EXPECT_TRUE(now == entry->second.second)
            << place.name << " after the saves: made " << show(entry->second.second) << ", now " << show(now);
    }

    // Drawn once before the fields are evaluated and once after, so the texts are laid out both as
    // they were put in and with the evaluator's string in them.
    drawAll(*drawing.database);
    // Gathers the objects that hold the string; header and summary texts have no object and are
    // left out.
    KoArray<KoDbObjectId> all;
    for (const auto& [name, entry] : made)
        if (!entry.first.isNull())
            all.append(entry.first);
    (void)kodbEvaluateFields(all, KoDbField::kDemand, nullptr, drawing.database.get(), 0);
    drawAll(*drawing.database);
    // The plain audit comes before the fixing one, so that it sees the drawing before any repair.
    audit(*drawing.database, false);
    audit(*drawing.database, true);
    namesAreUnique(*drawing.database);
    // Purging changes the drawing, so this has to stay behind the comparisons with the recorded
    // strings.
    purgeWblockAndInsert(*drawing.database);
    // What the audit fixed still saves and reads back.
    const std::u16string path = folder.file("audited.zsf");
    ASSERT_EQ(drawing.database->saveAs(path.c_str(), false, KoDb::kZsfCurrent), Tarn::eOk);
    KoDbDatabase back(false, true);
    EXPECT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
}

// Makes one test for each index from 0 up to, but not including, the number of rows.
INSTANTIATE_TEST_SUITE_P(Rows, HostileStrings, ::testing::Range<std::size_t>(0, values().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // Test names may hold only letters, digits and underscores, so other
                             // characters become '_': "a million units" gives "a_million_units".
                             std::string name;
                             for (const char c : std::string(values()[info.param].name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             // The cast is needed because isalnum is undefined for a negative
                             // value, which a plain char can have.
                             return name;
                         });

} // namespace
