#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/graphics/interface/graphics_model.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/layers/layer_table.h>

#include "blocks/references/block_reference_imp.h"
#include "database/core/database_imp.h"
#include "database/objects/entity_erase.h"
#include "database/objects/object_imp.h"
#include "database/objects/xdata.h"
#include "entities/curves/lines/line_imp.h"
#include "entities/curves/round/circle_imp.h"
#include "entities/polylines/lightweight/polyline_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

// An entity erased and closed in one go ends as erase(true) followed by close() leaves it: the same marks, open
// state and stub, the same notifications, and the same way back. Each case makes two equal lines, erases one in one
// go and the other the ordinary way, and compares them.

namespace {

/// Writes down what it hears, naming each object by the name the test gave it.
struct Names
{
    std::map<const KoDbObject*, std::string> byObject;
    std::string of(const KoDbObject* object) const
    {
        const auto found = byObject.find(object);
        return found == byObject.end() ? "?" : found->second;
    }
};

class DrawingHearer : public KoDbDatabaseReactor
{
public:
    explicit DrawingHearer(const Names& names) : mNames(names) {}
    void objectOpenedForModify(const KoDbDatabase*, const KoDbObject* object) override
    {
        events.push_back("opened for modify " + mNames.of(object));
        if (onOpenedForModify)
            onOpenedForModify(const_cast<KoDbObject*>(object));
    }
    void objectModified(const KoDbDatabase*, const KoDbObject* object) override
    {
        events.push_back("modified " + mNames.of(object));
    }
    void objectErased(const KoDbDatabase*, const KoDbObject* object, bool erased) override
    {
        events.push_back((erased ? "erased " : "unerased ") + mNames.of(object));
    }
    std::vector<std::string> events;
    std::function<void(KoDbObject*)> onOpenedForModify;

private:
    const Names& mNames;
};

class OwnHearer : public KoDbObjectReactor
{
public:
    explicit OwnHearer(const Names& names) : mNames(names) {}
    void modified(const KoDbObject* object) override { events.push_back("modified " + mNames.of(object)); }
    void erased(const KoDbObject* object, bool erasing) override
    {
        events.push_back((erasing ? "erased " : "unerased ") + mNames.of(object));
    }
    void objectClosed(KoDbObjectId id) override
    {
        KoDbObject* object = nullptr;
        events.push_back("closed" + (id.stub()->getObject(object) == Tarn::eOk ? mNames.of(object) : "?"));
    }
    std::vector<std::string> events;

private:
    const Names& mNames;
};

struct CloseListener : KoDbHostDocumentListener
{
    explicit CloseListener(const Names& names) : names(names) {}
    void objectClosedForWrite(const KoDbObject* object) override
    {
        closed.push_back("closed" + names.of(object));
        if (onClose)
            onClose();
    }
    const Names& names;
    std::vector<std::string> closed;
    std::function<void()> onClose;
};

struct ListeningHost : kodb::test::TestHost
{
    explicit ListeningHost(const Names& names) : listener(names) {}
    KoDbHostDocumentListener* hostDocumentListener() override { return &listener; }
    CloseListener listener;
};

/// What an erase and its close leave on an object and its stub.
struct Left
{
    std::uint16_t flags = 0;
    std::uint8_t openState = 0;
    std::uint8_t transactionMarks = 0;
    int readers = 0;
    int dataSlots = 0;
    bool erased = false;
    bool fileCopyCurrent = false;
    bool modified = false;
    bool touched = false;
    bool operator==(const Left&) const = default;
};

void PrintTo(const Left& left, std::ostream* out)
{
    *out << "flags " << left.flags << " open " << int(left.openState) << " marks " << int(left.transactionMarks)
         << " readers " << left.readers << " slots " << left.dataSlots << " erased " << left.erased << " current "
         << left.fileCopyCurrent << " modified " << left.modified << " touched " << left.touched;
}

Left leftOn(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(id.stub()->getObject(object), Tarn::eOk);
    const KoDbImpObject& imp = *object->imp();
    const KoDbStub* stub = id.stub()->forwarded();
    return {imp.flags(),
            imp.openState(),
            imp.transactionMarks(),
            imp.readerCount(),
            imp.objectDataCount(),
            stub->hasFlag(KoDbStub::kErased),
            stub->hasFlag(KoDbStub::kFileCopyCurrent),
            stub->hasFlag(KoDbStub::kModified),
            stub->hasFlag(KoDbStub::kTouched)};
}

// In one go, in one go for a class known to run only the entity's own steps, or the ordinary way.
enum class Way { kOneGo, kPlain, kOrdinary };

struct Case
{
    const char* name;
    bool takesOneGo;                           // whether the one go takes it on at all
    bool ownHears;                             // whether a reactor of the line's own hears the erase
    bool hostHears;                            // whether the host hears the write close
    std::function<void(KoDbObject&)> prepare;  // run on each line, open for write, before its erase
    std::function<void(KoDbDatabase&)> before; // run once before both erases
    std::function<void(KoDbDatabase&)> after;  // run once after both
    bool drawingHears = true;                  // whether the drawing's reactor hears of the erases
};

class EraseAndClose : public testing::Test
{
protected:
    EraseAndClose() : host(names)
    {
        database.disableUndoRecording(true);
        block = kodb::test::addBlock(database, u"PARTS");
    }
    ~EraseAndClose() override { database.removeReactor(&drawingHearer); }

    KoDbObjectId line(const std::string& name)
    {
        auto* made = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 3, 0));
        const KoDbObjectId id = kodb::test::appendToBlock(block, made);
        names.byObject[made] = name;
        return id;
    }
    KoDbObjectId circle(const std::string& name)
    {
        auto* made = new KoDbCircle(KoGePoint3d(1, 2, 0), KoGeVector3d::kZAxis, 3.0);
        const KoDbObjectId id = kodb::test::appendToBlock(block, made);
        names.byObject[made] = name;
        return id;
    }

    /// Opens the line on a locked layer for write, as a block is emptied, and erases and closes it one way; the
    /// erase's status, and whether the one go took it.
    std::pair<Tarn::ErrorStatus, bool> erase(KoDbObjectId id, Way way, const Case& c)
    {
        KoDbObject* object = nullptr;
        Tarn::ErrorStatus status = Tarn::eOk;
        if (way == Way::kPlain) {
            EXPECT_EQ(id.stub()->getObject(object), Tarn::eOk);
            EXPECT_TRUE(object->imp()->forceOpenClosedForWrite(false, status, true));
            EXPECT_EQ(status, Tarn::eOk);
        } else {
            EXPECT_EQ(kodbOpenObjectOnLockedLayerForWrite(object, id, KoDbEntity::desc()), Tarn::eOk);
        }
        if (c.prepare)
            c.prepare(*object);
        const KoDbImpObject::DrawingFacts facts = KoDbImpObject::drawingFacts(object->imp()->databaseImp());
        const bool oneGo = (way == Way::kOneGo && object->imp()->eraseAndClose(status)) ||
                           (way == Way::kPlain && object->imp()->eraseAndClose(status, &facts));
        if (!oneGo) {
            status = object->erase(true);
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
        return {status, oneGo};
    }

    /// The events of one line, its name taken out.
    static std::vector<std::string> of(const std::vector<std::string>& events, const std::string& name)
    {
        std::vector<std::string> mine;
        for (const std::string& event : events)
            if (event.size() > name.size() && event.compare(event.size() - name.size(), name.size(), name) == 0)
                mine.push_back(event.substr(0, event.size() - name.size()));
        return mine;
    }

    Names names;
    ListeningHost host;
    KoDbDatabase database;
    KoDbObjectId block;
    DrawingHearer drawingHearer{names};
};

} // namespace

TEST_F(EraseAndClose, EndsAsTheOrdinaryEraseAndCloseDo)
{
    database.addReactor(&drawingHearer);
    OwnHearer ownA(names);
    OwnHearer ownB(names);
    std::vector<OwnHearer*> owns{&ownA, &ownB};
    int prepared = 0;
    const Case cases[] = {
        {"nobody of its own listens", true, false, false, nullptr, nullptr, nullptr},
        {"the host hears of write closes", true, false, true, nullptr,
         [](KoDbDatabase& drawing) { getGlobalsOf(&drawing)->setReportsWriteCloses(true); },
         [](KoDbDatabase& drawing) { getGlobalsOf(&drawing)->setReportsWriteCloses(false); }},
        {"a reactor of its own", false, true, false,
         [&](KoDbObject& object) { object.addReactor(owns[prepared++ % 2]); }, nullptr, nullptr},
        {"a drawing's reactor adds one of its own", true, true, false, nullptr,
         [&](KoDbDatabase&) {
             drawingHearer.onOpenedForModify = [&](KoDbObject* object) { object->addReactor(owns[prepared++ % 2]); };
         },
         [&](KoDbDatabase&) { drawingHearer.onOpenedForModify = nullptr; }},
        {"a drawing's reactor gives it extended data", true, false, false, nullptr,
         [&](KoDbDatabase& drawing) {
             ASSERT_TRUE(kodb::registerApplication(&drawing, u"KEPT"));
             // Its own change is heard again before the first is done: that one passes.
             drawingHearer.onOpenedForModify = [giving = false](KoDbObject* object) mutable {
                 if (std::exchange(giving, true))
                     return;
                 resbuf* xdata = koutBuildList(1001, u"KEPT", 1070, 7, RTNONE);
                 EXPECT_EQ(object->setXData(xdata), Tarn::eOk);
                 (void)koutRelRb(xdata);
                 giving = false;
             };
         },
         [&](KoDbDatabase&) { drawingHearer.onOpenedForModify = nullptr; }},
        {"a transaction records undo", true, false, false, nullptr,
         [](KoDbDatabase& drawing) { (void)drawing.transactionManager()->startTransaction(); }, nullptr},
        {"a drawing's reactor erases it itself while a transaction records undo", true, false, false, nullptr,
         [&](KoDbDatabase& drawing) {
             (void)drawing.transactionManager()->startTransaction();
             // The erase of its own is heard again as it writes: that one passes.
             drawingHearer.onOpenedForModify = [erasing = false](KoDbObject* object) mutable {
                 if (std::exchange(erasing, true))
                     return;
                 EXPECT_EQ(object->erase(true), Tarn::eOk);
                 erasing = false;
             };
         },
         [&](KoDbDatabase&) { drawingHearer.onOpenedForModify = nullptr; }},
        {"nobody listens at all", true, false, false, nullptr,
         [&](KoDbDatabase& drawing) { drawing.removeReactor(&drawingHearer); },
         [&](KoDbDatabase& drawing) { drawing.addReactor(&drawingHearer); }, false},
        {"the drawing records undo", true, false, false, nullptr,
         [](KoDbDatabase& drawing) { drawing.disableUndoRecording(false); },
         [](KoDbDatabase& drawing) { drawing.disableUndoRecording(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoDbObjectId a = line(" a");
        const KoDbObjectId b = line(" b");
        const KoDbObjectId p = line(" p");
        ASSERT_EQ(leftOn(a), leftOn(b));
        ASSERT_EQ(leftOn(p), leftOn(b));
        drawingHearer.events.clear();
        host.listener.closed.clear();
        ownA.events.clear();
        ownB.events.clear();
        prepared = 0;
        if (c.before)
            c.before(database);

        const auto [statusA, oneGoA] = erase(a, Way::kOneGo, c);
        const auto [statusB, oneGoB] = erase(b, Way::kOrdinary, c);
        const auto [statusP, oneGoP] = erase(p, Way::kPlain, c);
        EXPECT_EQ(oneGoA, c.takesOneGo);
        EXPECT_EQ(oneGoP, c.takesOneGo);
        EXPECT_FALSE(oneGoB);
        EXPECT_EQ(statusA, Tarn::eOk);
        EXPECT_EQ(statusB, Tarn::eOk);
        EXPECT_EQ(statusP, Tarn::eOk);
        EXPECT_EQ(leftOn(a), leftOn(b));
        EXPECT_EQ(leftOn(p), leftOn(b));
        EXPECT_EQ(of(drawingHearer.events, " p"), of(drawingHearer.events, " b"));
        EXPECT_EQ(of(host.listener.closed, " p"), of(host.listener.closed, " b"));
        EXPECT_TRUE(leftOn(a).erased);
        EXPECT_EQ(leftOn(a).openState, 0);
        EXPECT_EQ(of(drawingHearer.events, " a"), of(drawingHearer.events, " b"));
        EXPECT_EQ(!of(drawingHearer.events, " a").empty(), c.drawingHears);
        EXPECT_EQ(of(ownA.events, " a"), of(ownB.events, " b"));
        EXPECT_EQ(of(ownA.events, " p"), of(ownB.events, " b"));
        EXPECT_EQ(of(host.listener.closed, " a"), of(host.listener.closed, " b"));
        EXPECT_EQ(!ownA.events.empty(), c.ownHears);
        EXPECT_EQ(!of(host.listener.closed, " a").empty(), c.hostHears);
        EXPECT_EQ(a.stub()->forwarded()->hasFlag(KoDbStub::kHasExtendedData),
                  b.stub()->forwarded()->hasFlag(KoDbStub::kHasExtendedData));
        if (c.after)
            c.after(database);

        if (database.transactionManager()->numActiveTransactions() > 0) {
            // The erase was recorded: the abort takes both back.
            ASSERT_EQ(database.transactionManager()->abortTransaction(), Tarn::eOk);
            EXPECT_FALSE(a.isErased());
            EXPECT_FALSE(b.isErased());
            EXPECT_FALSE(p.isErased());
            EXPECT_EQ(leftOn(a), leftOn(b));
            EXPECT_EQ(leftOn(p), leftOn(b));
        }
        for (OwnHearer* own : owns) {
            KoDbObject* object = nullptr;
            for (const KoDbObjectId id : {a, b, p})
                if (kodbOpenKoDbObject(object, id, KoDb::kForWrite, true) == Tarn::eOk) {
                    object->removeReactor(own);
                    EXPECT_EQ(object->close(), Tarn::eOk);
                }
        }
    }
}

TEST_F(EraseAndClose, AnErasedPartComesBackWhole)
{
    const KoDbObjectId a = line(" a");
    ASSERT_EQ(erase(a, Way::kOneGo, Case{"plain", true, false, false, nullptr, nullptr, nullptr}).second, true);
    EXPECT_TRUE(a.isErased());
    KoDbLine* back = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(back, a, KoDb::kForRead), Tarn::eWasErased);
    ASSERT_EQ(kodbOpenKoDbObject(back, a, KoDb::kForWrite, true), Tarn::eOk);
    ASSERT_EQ(back->erase(false), Tarn::eOk);
    ASSERT_EQ(back->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(back, a, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(back->startPoint(), KoGePoint3d(0, 0, 0));
    EXPECT_EQ(back->endPoint(), KoGePoint3d(4, 3, 0));
    EXPECT_EQ(back->close(), Tarn::eOk);

    // Not for an object that another open holds, nor one that this open changed already.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, a, KoDb::kForWrite), Tarn::eOk);
    object->assertWriteEnabled();
    Tarn::ErrorStatus status = Tarn::eOk;
    EXPECT_FALSE(object->imp()->eraseAndClose(status));
    EXPECT_TRUE(object->isWriteEnabled());
    EXPECT_FALSE(a.isErased());
    EXPECT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, a, KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(object->imp()->eraseAndClose(status));
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// Emptying a block erases each entity past a locked layer, in one go or the ordinary way, and refuses as the forced
// open refuses.
TEST_F(EraseAndClose, AnEntityOnALockedLayerIsErasedAndWhatTheOpenRefusesIsLeft)
{
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(database.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Locked"), Tarn::eOk);
    layer->setIsLocked(true);
    const KoDbObjectId locked = kodb::test::addRecord(*layers, layer);
    ASSERT_EQ(layers->close(), Tarn::eOk);
    const auto onLockedLayer = [&](const std::string& name) {
        const KoDbObjectId id = line(name);
        KoDbEntity* entity = nullptr;
        EXPECT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(entity->setLayer(locked), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        return id;
    };

    // Each way: the entity's own steps asked for, and taken for given for a class known to run no others.
    const kodb::PlainEntityClass plain[] = {kodb::plainEntityClass<KoDbLine, KoDbImpLine>()};
    for (const bool known : {false, true}) {
        SCOPED_TRACE(known ? "a plain class" : "any class");
        const std::string suffix = known ? " plain" : "";
        kodb::EntityEraser eraser(known ? std::span<const kodb::PlainEntityClass>(plain)
                                        : std::span<const kodb::PlainEntityClass>());
        // Alone, and with a reactor of its own that hears the erase.
        const KoDbObjectId alone = onLockedLayer(" alone" + suffix);
        EXPECT_EQ(eraser.erase(alone), Tarn::eOk);
        EXPECT_TRUE(alone.isErased());
        OwnHearer own(names);
        const KoDbObjectId heard = onLockedLayer(" heard" + suffix);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, heard, KoDb::kForRead), Tarn::eOk);
        object->addReactor(&own);
        ASSERT_EQ(object->close(), Tarn::eOk);
        EXPECT_EQ(eraser.erase(heard), Tarn::eOk);
        EXPECT_TRUE(heard.isErased());
        EXPECT_EQ(of(own.events, " heard" + suffix), (std::vector<std::string>{"erased ", "modified ", "closed"}));
        ASSERT_EQ(kodbOpenKoDbObject(object, heard, KoDb::kForRead, true), Tarn::eOk);
        object->removeReactor(&own);
        ASSERT_EQ(object->close(), Tarn::eOk);

        // Held open for read elsewhere, erased already, or no entity: the open's refusal, and nothing changes.
        const KoDbObjectId held = onLockedLayer(" held" + suffix);
        ASSERT_EQ(kodbOpenKoDbObject(object, held, KoDb::kForRead), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(object, held, KoDb::kForRead), Tarn::eOk);
        KoDbObject* forced = nullptr;
        const Tarn::ErrorStatus refused = kodbOpenObjectOnLockedLayerForWrite(forced, held, KoDbEntity::desc());
        EXPECT_NE(refused, Tarn::eOk);
        EXPECT_EQ(eraser.erase(held), refused);
        EXPECT_FALSE(held.isErased());
        EXPECT_EQ(held.stub()->readerCount(), 2);
        ASSERT_EQ(object->close(), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
        EXPECT_EQ(eraser.erase(alone), Tarn::eWasErased);
        KoDbObjectId record;
        ASSERT_EQ(database.addKoDbObject(record, object = new KoDbXrecord), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
        EXPECT_EQ(eraser.erase(record), Tarn::eWrongObjectType);
        EXPECT_FALSE(record.isErased());
        EXPECT_EQ(record.stub()->readerCount(), 0);
        ASSERT_EQ(kodbOpenKoDbObject(object, record, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
}

// The guard of the plain classes: a class, or the class of its state, with open, erase or close steps of its own is
// not plain.
static_assert(kodb::RunsOnlyEntitySteps<KoDbLine, KoDbImpLine>::value());
static_assert(kodb::RunsOnlyEntitySteps<KoDbCircle, KoDbImpCircle>::value());
static_assert(!kodb::RunsOnlyEntitySteps<KoDbBlockReference, KoDbImpBlockReference>::value());
static_assert(!kodb::RunsOnlyEntitySteps<KoDbPolyline, KoDbImpPolyline>::value());

namespace {

// A line that keeps the line's class object but runs erase and close steps of its own, and counts them.
class CountingLine : public KoDbLine
{
public:
    using KoDbLine::KoDbLine;
    int erases = 0;
    int closes = 0;

protected:
    Tarn::ErrorStatus subErase(bool erasing) override
    {
        ++erases;
        return KoDbLine::subErase(erasing);
    }
    Tarn::ErrorStatus subClose() override
    {
        ++closes;
        return KoDbLine::subClose();
    }
};

} // namespace

// A class derived from a plain one is not plain, though it answers the plain class's class object: its own steps run.
TEST_F(EraseAndClose, ADerivedClassThatKeepsThePlainClassObjectRunsItsOwnSteps)
{
    const kodb::PlainEntityClass plain[] = {kodb::plainEntityClass<KoDbLine, KoDbImpLine>()};
    kodb::EntityEraser eraser(plain);
    auto* made = new CountingLine(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 3, 0));
    ASSERT_EQ(made->isA(), KoDbLine::desc());
    const KoDbObjectId id = kodb::test::appendToBlock(block, made);
    const int closedBefore = made->closes;
    EXPECT_EQ(eraser.erase(id), Tarn::eOk);
    EXPECT_TRUE(id.isErased());
    EXPECT_EQ(made->erases, 1);
    EXPECT_EQ(made->closes, closedBefore + 1);
    // A line itself takes the plain way and is erased all the same.
    const KoDbObjectId plainLine = line("plain");
    EXPECT_EQ(eraser.erase(plainLine), Tarn::eOk);
    EXPECT_TRUE(plainLine.isErased());
}

// A row of parts erased one after another, circles known plain and a line between them that is not, ends as each
// erased the ordinary way: what the drawing answered for the first holds for the next only while no one heard.
TEST_F(EraseAndClose, ARowOfPartsEndsAsEachErasedTheOrdinaryWay)
{
    const kodb::PlainEntityClass plain[] = {kodb::plainEntityClass<KoDbCircle, KoDbImpCircle>()};
    struct Row
    {
        const char* name;
        std::function<void(KoDbDatabase&)> before;
        std::function<void(KoDbDatabase&)> after;
        bool hostHears = false;
    };
    // A drawing that once had a reactor is heard of every change from then on: the rows without one come first.
    const Row rows[] = {
        {"nobody listens", nullptr, nullptr},
        {"the host hears of write closes",
         [](KoDbDatabase& drawing) { getGlobalsOf(&drawing)->setReportsWriteCloses(true); },
         [](KoDbDatabase& drawing) { getGlobalsOf(&drawing)->setReportsWriteCloses(false); }, true},
        {"the drawing records undo", [](KoDbDatabase& drawing) { drawing.disableUndoRecording(false); },
         [](KoDbDatabase& drawing) { drawing.disableUndoRecording(true); }},
        // Not recording as the row starts: the first part's close, or its opening, starts the recording.
        {"the host starts a transaction as it hears of a close",
         [&](KoDbDatabase& drawing) {
             getGlobalsOf(&drawing)->setReportsWriteCloses(true);
             host.listener.onClose = [&drawing] {
                 if (drawing.transactionManager()->numActiveTransactions() == 0)
                     (void)drawing.transactionManager()->startTransaction();
             };
         },
         [&](KoDbDatabase& drawing) {
             getGlobalsOf(&drawing)->setReportsWriteCloses(false);
             host.listener.onClose = nullptr;
         },
         true},
        {"a drawing's reactor starts a transaction",
         [&](KoDbDatabase& drawing) {
             drawing.addReactor(&drawingHearer);
             drawingHearer.onOpenedForModify = [&drawing](KoDbObject*) {
                 if (drawing.transactionManager()->numActiveTransactions() == 0)
                     (void)drawing.transactionManager()->startTransaction();
             };
         },
         [&](KoDbDatabase&) { drawingHearer.onOpenedForModify = nullptr; }},
        {"the drawing's reactor listens", nullptr, nullptr},
    };
    struct Result
    {
        std::vector<Left> left;
        std::vector<std::string> drawingEvents;
        std::vector<std::string> closes;
        std::vector<bool> erasedAfterAbort;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto run = [&](bool inOneGo) -> Result {
            const std::vector<KoDbObjectId> ids{circle(" 1"), circle(" 2"), line(" 3"), circle(" 4")};
            drawingHearer.events.clear();
            host.listener.closed.clear();
            if (row.before)
                row.before(database);
            kodb::EntityEraser eraser(plain);
            for (const KoDbObjectId id : ids) {
                if (inOneGo) {
                    EXPECT_EQ(eraser.erase(id), Tarn::eOk);
                    continue;
                }
                KoDbObject* object = nullptr;
                EXPECT_EQ(kodbOpenObjectOnLockedLayerForWrite(object, id, KoDbEntity::desc()), Tarn::eOk);
                if (!object)
                    continue;
                EXPECT_EQ(object->erase(true), Tarn::eOk);
                EXPECT_EQ(object->close(), Tarn::eOk);
            }
            if (row.after)
                row.after(database);
            Result result{{}, drawingHearer.events, host.listener.closed, {}};
            for (const KoDbObjectId id : ids) {
                EXPECT_TRUE(id.isErased());
                result.left.push_back(leftOn(id));
            }
            if (database.transactionManager()->numActiveTransactions() > 0) {
                EXPECT_EQ(database.transactionManager()->abortTransaction(), Tarn::eOk);
            }
            for (const KoDbObjectId id : ids)
                result.erasedAfterAbort.push_back(id.isErased());
            return result;
        };
        const Result oneGo = run(true);
        const Result ordinary = run(false);
        EXPECT_EQ(oneGo.left, ordinary.left);
        EXPECT_EQ(oneGo.drawingEvents, ordinary.drawingEvents);
        EXPECT_EQ(oneGo.closes, ordinary.closes);
        EXPECT_EQ(oneGo.closes.size(), row.hostHears ? 4u : 0u);
        EXPECT_EQ(oneGo.erasedAfterAbort, ordinary.erasedAfterAbort);
    }
}

namespace {

class AddedHearer : public KoGsModel
{
public:
    explicit AddedHearer(const Names& names) : mNames(names) {}
    void onAdded(KoGiDrawable* drawable, KoDbObjectId) override { events.push_back("added" + nameOf(drawable)); }
    void onModified(KoGiDrawable* drawable, KoDbObjectId) override { events.push_back("modified" + nameOf(drawable)); }
    void onErased(KoGiDrawable* drawable, KoDbObjectId) override { events.push_back("erased" + nameOf(drawable)); }
    std::vector<std::string> events;

private:
    std::string nameOf(KoGiDrawable* drawable) const
    {
        for (const auto& [object, name] : mNames.byObject)
            if (const_cast<KoDbObject*>(object)->drawable() == drawable)
                return name;
        return "?";
    }
    const Names& mNames;
};

} // namespace

// A new line closed in one go, by itself or through the closer of a row of new parts, ends as close() leaves its
// twin: the same marks, open state and stub, and the same notifications; where anyone would hear of the close or
// undo records it, the one go leaves it to close() and the closer closes it that way.
TEST_F(EraseAndClose, ANewPartClosedInOneGoEndsAsTheOrdinaryCloseLeavesIt)
{
    database.addReactor(&drawingHearer);
    AddedHearer model(names);
    OwnHearer own(names);
    const kodb::PlainEntityClass plain[] = {kodb::plainEntityClass<KoDbLine, KoDbImpLine>()};
    struct NewCase
    {
        const char* name;
        bool takesOneGo;
        bool heard; // whether anyone hears of the close
        std::function<void(KoDbDatabase&)> before;
        std::function<void(KoDbDatabase&)> after;
        std::function<void(KoDbObject&)> prepare;
    };
    const NewCase cases[] = {
        {"nobody hears", true, false, nullptr, nullptr, nullptr},
        {"the host hears of write closes", false, true,
         [](KoDbDatabase& drawing) { getGlobalsOf(&drawing)->setReportsWriteCloses(true); },
         [](KoDbDatabase& drawing) { getGlobalsOf(&drawing)->setReportsWriteCloses(false); }, nullptr},
        {"the drawing records undo", false, true, [](KoDbDatabase& drawing) { drawing.disableUndoRecording(false); },
         [](KoDbDatabase& drawing) { drawing.disableUndoRecording(true); }, nullptr},
        {"a graphics model hears of new drawables", false, true,
         [&](KoDbDatabase& drawing) { drawing.imp()->setGraphicsModel(&model); },
         [](KoDbDatabase& drawing) { drawing.imp()->setGraphicsModel(nullptr); }, nullptr},
        {"a reactor of its own", false, true, nullptr, nullptr, [&](KoDbObject& object) { object.addReactor(&own); }},
        {"changed after it joined the drawing", true, false, nullptr, nullptr,
         [](KoDbObject& object) { EXPECT_EQ(KoDbEntity::cast(&object)->setColorIndex(3), Tarn::eOk); }},
    };
    for (const NewCase& c : cases) {
        SCOPED_TRACE(c.name);
        drawingHearer.events.clear();
        host.listener.closed.clear();
        model.events.clear();
        own.events.clear();
        if (c.before)
            c.before(database);
        // A new entity holds a working block until its close, which gives it back.
        const int freeBlocks = KoDbImpObject::freeWorkingBlocks();
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForWrite), Tarn::eOk);
        auto* parts = KoDbBlockTableRecord::cast(object);
        std::vector<KoDbLine*> made;
        std::vector<KoDbObjectId> ids;
        for (const char* name : {" a", " p", " b"}) {
            auto* part = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 3, 0));
            names.byObject[part] = name;
            KoDbObjectId id;
            ASSERT_EQ(parts->appendKoDbEntity(id, part), Tarn::eOk);
            if (c.prepare)
                c.prepare(*part);
            made.push_back(part);
            ids.push_back(id);
        }
        // The closer of a row, the one go itself, and the ordinary close.
        kodb::EntityCloser closer(plain);
        EXPECT_EQ(closer.close(*made[0]), Tarn::eOk);
        const KoDbImpObject::DrawingFacts facts = KoDbImpObject::drawingFacts(made[1]->imp()->databaseImp());
        const bool oneGo = made[1]->imp()->closeNewInOneGo(facts);
        EXPECT_EQ(oneGo, c.takesOneGo);
        if (!oneGo) {
            EXPECT_EQ(made[1]->close(), Tarn::eOk);
        }
        EXPECT_EQ(made[2]->close(), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        EXPECT_EQ(KoDbImpObject::freeWorkingBlocks(), freeBlocks);
        EXPECT_EQ(leftOn(ids[0]), leftOn(ids[2]));
        EXPECT_EQ(leftOn(ids[1]), leftOn(ids[2]));
        EXPECT_EQ(leftOn(ids[2]).openState, 0);
        const std::size_t heard = of(drawingHearer.events, " b").size() + of(host.listener.closed, " b").size() +
                                  of(model.events, " b").size() + of(own.events, " b").size();
        EXPECT_EQ(heard > 0, c.heard);
        for (const char* name : {" a", " p"}) {
            EXPECT_EQ(of(drawingHearer.events, name), of(drawingHearer.events, " b"));
            EXPECT_EQ(of(host.listener.closed, name), of(host.listener.closed, " b"));
            EXPECT_EQ(of(model.events, name), of(model.events, " b"));
            EXPECT_EQ(of(own.events, name), of(own.events, " b"));
        }
        if (c.after)
            c.after(database);
        if (c.prepare)
            for (const KoDbObjectId id : ids)
                if (kodbOpenKoDbObject(object, id, KoDb::kForWrite) == Tarn::eOk) {
                    object->removeReactor(&own);
                    EXPECT_EQ(object->close(), Tarn::eOk);
                }
    }
}
