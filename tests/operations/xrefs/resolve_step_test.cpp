// What the resolution of one reference tells about the drawing read.

#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/scale.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>

#include <cstdarg>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "xref_fixture.h"

namespace kodb::test::xrefs {
namespace {

// Adds scales until the drawing's scale list holds count entries.
void fillScales(KoDbDatabase& drawing, std::uint32_t count)
{
    // Called with the drawing's own scale list open for write; the pointer closes it when the
    // helper returns. ASSERT_EQ leaves only the function it stands in, so the helper has to return
    // void, and a failure here marks the test as failed without ending the caller.
    KoDbObjectPointer<KoDbDictionary> scales(drawing.scaleListDictionaryId(), KoDb::kForWrite);
    ASSERT_EQ(scales.status(), Tarn::eOk);
    // Counting starts at the entries already present, so count is the final size and not the
    // number added. A list of 17 entries filled to 101 gets S17 to S100; a list that already holds
    // count entries or more stays as it is.
    for (std::uint32_t i = scales->numEntries(); i < count; ++i) {
        auto* scale = new KoDbScale;
        const std::u16string name = u"S" + widen(std::to_string(i));
        ASSERT_EQ(scale->setScaleName(KoString(name.c_str())), Tarn::eOk);
        ASSERT_EQ(scale->setPaperUnits(1.0), Tarn::eOk);
        // The index also sets the ratio, which keeps the added scales distinct from each other:
        // S17 becomes 1:19. Even index 0 would give 1:2, so no added scale is 1:1.
        ASSERT_EQ(scale->setDrawingUnits(static_cast<double>(i + 2)), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(scales->setAt(name.c_str(), scale, id), Tarn::eOk);
        // Once in the dictionary the scale is closed, not deleted; it must not stay open for write
        // when the drawing is saved.
        ASSERT_EQ(scale->close(), Tarn::eOk);
    }
}

// Tests both sides of the limit: 100 scales pass without a word, 101 bring the warning.
TEST(XrefResolveStep, ADrawingWithMoreThanAHundredScalesIsWarnedOf)
{
    struct Case
    {
        std::uint32_t scales;
        bool warned;
    };
    for (const Case c : {Case{100, false}, Case{101, true}}) {
        SCOPED_TRACE(c.scales);
        TestHost host;
        TempFolder folder;
        const std::u16string path = folder.file("scaled.zsf");
        {
            // The source drawing lives only in this block, so the attach below has to read the
            // scales back from the saved file.
            std::unique_ptr<KoDbDatabase> scaled = drawingWithLine(u"Scaled", 1.0);
            fillScales(*scaled, c.scales);
            ASSERT_EQ(scaled->saveAs(path.c_str()), Tarn::eOk);
        }
        KoDbDatabase drawing;
        host.setWorkingDatabase(&drawing);
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
        const std::u16string& told = host.output();
        // With 100 scales the text "101 annotation scales" could not appear even in a mistaken
        // warning, so the second phrase, which holds no number, is what proves the silence there.
        EXPECT_EQ(told.find(u"101 annotation scales") != std::u16string::npos, c.warned) << narrow(told);
        EXPECT_EQ(told.find(u"remove those it does not use") != std::u16string::npos, c.warned) << narrow(told);
        // Expected in both cases, since the warning must not keep the reference from loading. The
        // quoted name is lower case like the file name, not like the layer "Scaled".
        EXPECT_NE(told.find(u"\"scaled\" loaded"), std::u16string::npos) << narrow(told);
    }
}

// A host with its own message outputs: what goes to each, the output choice and the message level it answers.
std::u16string gFirstOutput;
std::u16string gSecondOutput;
// The host functions are plain function pointers without a context argument, so what they answer
// and what they collect lives in globals that the test sets for each case.
bool gChoosesFirst = true;
std::int16_t gMessageLevel = 0;

std::int32_t printFirst(const char16_t*, ...);
std::int32_t printSecond(const char16_t*, ...);

// Shared by both outputs. It takes exactly one string from the arguments, which is right only for
// the format checked first. The check is an EXPECT because an ASSERT cannot be used in a function
// that returns a value.
std::int32_t collect(std::u16string& into, const char16_t* format, std::va_list arguments)
{
    // The library hands each line as the only argument of "%s".
    EXPECT_EQ(std::u16string(format), u"%s");
    into += va_arg(arguments, const char16_t*);
    return 0;
}

std::int32_t printFirst(const char16_t* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    // The result is kept in a variable so that va_end runs before the return, in the same function
    // that called va_start.
    const std::int32_t result = collect(gFirstOutput, format, arguments);
    va_end(arguments);
    return result;
}

std::int32_t printSecond(const char16_t* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    const std::int32_t result = collect(gSecondOutput, format, arguments);
    va_end(arguments);
    return result;
}

bool choosesFirst()
{
    return gChoosesFirst;
}

std::int16_t messageLevel()
{
    return gMessageLevel;
}

// Offers two outputs (46 and 50), the choice between them (51) and the message level (81). The
// casts drop the signatures, so each function must match what the caller casts it back to; for
// other numbers the answer is null.
class OutputsHost : public TarnInternalServices
{
public:
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        switch (number) {
        case 46: return reinterpret_cast<TarnHostFunction>(&printFirst);
        case 50: return reinterpret_cast<TarnHostFunction>(&printSecond);
        case 51: return reinterpret_cast<TarnHostFunction>(&choosesFirst);
        case 81: return reinterpret_cast<TarnHostFunction>(&messageLevel);
        default: return nullptr;
        }
    }
};

// The three cases cover both outputs and the levels 0, 1 and 2. At level 2 the "loaded" line is
// held back, while the warning about the scales still arrives.
TEST(XrefResolveStep, FindingsGoToTheHostsChosenOutputUpToItsMessageLevel)
{
    struct Case
    {
        bool first;
        std::int16_t level;
        bool told;
    };
    for (const Case c : {Case{true, 0, true}, Case{false, 1, true}, Case{true, 2, false}}) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.level));
        TestHost host;
        OutputsHost services;
        host.setInternalServices(&services);
        // The table is filled from the services of this round, after they are set on the host and
        // before the attach that is to use them.
        kodbFillHostCallbackTable(&services);
        // The collected texts are globals and outlive a round, so without clearing them the second
        // case would still find the first one's lines.
        gFirstOutput.clear();
        gSecondOutput.clear();
        gChoosesFirst = c.first;
        gMessageLevel = c.level;
        TempFolder folder;
        const std::u16string path = folder.file("scaled.zsf");
        {
            std::unique_ptr<KoDbDatabase> scaled = drawingWithLine(u"Scaled", 1.0);
            fillScales(*scaled, 101);
            ASSERT_EQ(scaled->saveAs(path.c_str()), Tarn::eOk);
        }
        KoDbDatabase drawing;
        host.setWorkingDatabase(&drawing);
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
        const std::u16string& chosen = c.first ? gFirstOutput : gSecondOutput;
        const std::u16string& other = c.first ? gSecondOutput : gFirstOutput;
        // Not tied to the level: even the case with level 2 expects the warning.
        EXPECT_NE(chosen.find(u"101 annotation scales"), std::u16string::npos) << narrow(chosen);
        EXPECT_EQ(chosen.find(u"\"scaled\" loaded") != std::u16string::npos, c.told) << narrow(chosen);
        // A host that keeps findings out of its message output sees there which reference is worked on.
        if (c.first) {
            EXPECT_TRUE(other.empty()) << narrow(other);
        } else {
            // Compares the whole text, so nothing but this one heading may reach the first output
            // when the second is chosen.
            EXPECT_EQ(other, u"\nAttach Reference \"scaled\": " + path + u"\n");
        }
        EXPECT_EQ(host.output().find(u"annotation scales"), std::u16string::npos) << "not through the services too";
        // The services are a local of this round, so the table and the host let go of them before
        // they are destroyed; the next round sets its own.
        kodbFillHostCallbackTable(nullptr);
        host.setInternalServices(nullptr);
    }
}

TEST(XrefResolveStep, EachTableCarriedIsAnnouncedWithTheRecordsAddedAndClosedOnlyWhenAllCame)
{
    // At 254 characters the name can still be saved in the source drawing, but the prefix of the
    // reference makes it too long: "plan|" gives 259 characters for the layer, "plan__" gives 260
    // for the layer state.
    const std::u16string longName(254, u'W');
    struct Case
    {
        std::u16string layer;
        std::u16string state;
        const char16_t* refused; // the start of the line that refuses a name, or null
    };
    for (const Case& c : {Case{u"Walls", u"Plan", nullptr}, Case{longName, u"Plan", u"The layer \""},
                          Case{u"Walls", longName, u"The layer state \""}}) {
        SCOPED_TRACE(narrow(c.layer + u" " + c.state));
        TestHost host;
        TempFolder folder;
        const std::u16string path = folder.file("plan.zsf");
        {
            auto plan = drawingWithLine(c.layer.c_str(), 1.0);
            ASSERT_EQ(kodbLayerStateManager(plan.get())->saveLayerState(c.state.c_str(), KoDbLayerStateManager::kNone),
                      Tarn::eOk);
            ASSERT_EQ(plan->saveAs(path.c_str()), Tarn::eOk);
        }
        KoDbDatabase drawing;
        host.setWorkingDatabase(&drawing);
        KoDbObjectId block;
        const Tarn::ErrorStatus attached = kodbAttachXref(&drawing, path.c_str(), nullptr, block);
        // A refused name makes the attach itself return the error, yet the output written up to
        // then is still examined below.
        EXPECT_EQ(attached, c.refused ? Tarn::eStringTooLong : Tarn::eOk);
        const std::u16string& told = host.output();
        const std::size_t start = told.find(u"Resolving the layers of the reference:");
        const std::size_t added = told.find(u"  plan|" + c.layer + u" added.");
        const std::size_t done = told.find(u"Each layer of the reference is in place.");
        ASSERT_NE(start, std::u16string::npos) << narrow(told);
        // Depends on the layer alone. In the third case only the layer state is refused, so the
        // layer is still added and its table still gets the closing line.
        EXPECT_EQ(added != std::u16string::npos, c.layer != longName) << narrow(told);
        EXPECT_EQ(done != std::u16string::npos, c.layer != longName) << narrow(told);
        // The order is compared only when the layer was added; a missing line has the position
        // npos and would spoil the comparison.
        if (added != std::u16string::npos) {
            EXPECT_LT(start, added);
            EXPECT_LT(added, done);
        }
        if (c.refused) {
            const std::u16string refusedName = c.layer == longName ? c.layer : c.state;
            // The message shows the name as it would stand in the host drawing, and the separator
            // differs: "|" for a layer, "__" for a layer state.
            const std::u16string bound = c.layer == longName ? u"plan|" + c.layer : u"plan__" + c.state;
            // The expected text stops just before the limit, and the search further down goes on
            // after it, so the number itself is left open.
            const std::u16string line = std::u16string(c.refused) + refusedName +
                                        u"\" of reference \"plan\" is not carried: its name would be longer than ";
            const std::size_t refused = told.find(line);
            ASSERT_NE(refused, std::u16string::npos) << narrow(told);
            EXPECT_NE(told.find(u" characters.\n\"" + bound + u"\"\n", refused), std::u16string::npos) << narrow(told);
            EXPECT_FALSE(kodbLayerStateManager(&drawing)->hasLayerState(bound.c_str()));
        } else {
            EXPECT_TRUE(kodbLayerStateManager(&drawing)->hasLayerState(u"plan__Plan"));
        }
    }
}

// What a host sees of resolving all references of a drawing, in order.
std::string gResolveAllCalls;
KoDbDatabase* gStatusDrawing = nullptr;
// Only its address matters: it serves as the project handle and is never read as a KoProjectInfo.
int gStatusHandle = 0;

// Expands the format with its arguments and wraps the result in "print(...)", so the record shows
// where each call begins and ends, a line break included.
std::int32_t printResolveAll(const char16_t* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    KoString line;
    line.formatV(format, arguments);
    va_end(arguments);
    gResolveAllCalls += "print(" + narrow(line.kwszPtr()) + ")";
    return 0;
}
// Says yes to question 0 only and no to any other number.
bool wantsResolveAllTold(std::int32_t which)
{
    return which == 0;
}
void endResolveAll()
{
    gResolveAllCalls += "end ";
}
// The text begins with a space because it is joined straight to the words before it: "Resolving
// references" becomes "Resolving references of the plan".
const char16_t* resolveAllText()
{
    return u" of the plan";
}
// The project context the host makes for the drawing (54) and its end (55).
KoProjectInfo* statusFor(KoDbDatabase* drawing)
{
    gStatusDrawing = drawing;
    gResolveAllCalls += "status ";
    return reinterpret_cast<KoProjectInfo*>(&gStatusHandle);
}
// A handle other than the one given out leaves "wrong-handle " in the record, which makes the
// comparison of the calls fail.
void statusEnds(KoProjectInfo* handle)
{
    gResolveAllCalls += handle == reinterpret_cast<KoProjectInfo*>(&gStatusHandle) ? "status-end " : "wrong-handle ";
}

class ResolveAllHost : public TarnInternalServices
{
public:
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        switch (number) {
        case 50: return reinterpret_cast<TarnHostFunction>(&printResolveAll);
        case 54: return reinterpret_cast<TarnHostFunction>(&statusFor);
        case 55: return reinterpret_cast<TarnHostFunction>(&statusEnds);
        case 74: return reinterpret_cast<TarnHostFunction>(&wantsResolveAllTold);
        case 75: return reinterpret_cast<TarnHostFunction>(&endResolveAll);
        case 112: return reinterpret_cast<TarnHostFunction>(&resolveAllText);
        default: return nullptr;
        }
    }
};

void noteResolveAllCallback(KoDbDatabase*)
{
    gResolveAllCalls += "callback";
}

// The calls are compared as one string, so their order counts as well as their presence. The last
// two cases expect the same calls: the preference xrefMessages changes what the host's output
// shows, not what the host functions are asked.
TEST(XrefResolveStep, ResolvingAllReferencesIsToldToTheHostAndADrawingWithoutAnyIsLeftAlone)
{
    struct Case
    {
        bool withReference;
        bool messages;
        const char* calls;
    };
    for (const Case c : {Case{false, true, ""},
                         Case{true, false, "print(Resolving references of the plan\n)status status-end end callback"},
                         Case{true, true, "print(Resolving references of the plan\n)status status-end end callback"}}) {
        SCOPED_TRACE(std::to_string(c.withReference) + " " + std::to_string(c.messages));
        TestHost host;
        ResolveAllHost services;
        host.setInternalServices(&services);
        kodbFillHostCallbackTable(&services);
        // A copy of the whole preferences, because the pointer leads to shared settings that other
        // tests use too; it is written back at the end of the round.
        const KoDbHostPreferences saved = *getPrefsVariable();
        getPrefsVariable()->xrefMessages = c.messages;
        TempFolder folder;
        const std::u16string hostPath = folder.file("host.zsf");
        {
            KoDbDatabase drawing;
            if (c.withReference) {
                const std::u16string path = folder.file("plan.zsf");
                ASSERT_EQ(drawingWithLine(u"Walls", 2.0)->saveAs(path.c_str()), Tarn::eOk);
                KoDbObjectId block;
                ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
                place(drawing, block);
            }
            ASSERT_EQ(drawing.saveAs(hostPath.c_str()), Tarn::eOk);
        }
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(hostPath.c_str()), Tarn::eOk);
        host.setWorkingDatabase(&read);
        // The attach above ran with the same host functions in place, so the records are emptied
        // here and hold only what the resolving causes.
        host.clearOutput();
        gResolveAllCalls.clear();
        gStatusDrawing = nullptr;
        kodbSetXResolveCurrentXrefsCBFunc(&noteResolveAllCallback);
        EXPECT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
        kodbSetXResolveCurrentXrefsCBFunc(nullptr);
        EXPECT_EQ(gResolveAllCalls, c.calls);
        // Reset to null before the call, so in the case without a reference it also shows that no
        // project context was asked for.
        EXPECT_EQ(gStatusDrawing, c.withReference ? &read : nullptr);
        EXPECT_EQ(host.output().find(u"Resolving the references of the drawing.") != std::u16string::npos,
                  c.messages && c.withReference)
            << narrow(host.output());
        if (c.withReference) {
            EXPECT_EQ(lineLengths(blockNamed(read, u"plan")), std::vector<double>{2.0});
        }
        *getPrefsVariable() = saved;
        kodbFillHostCallbackTable(nullptr);
        host.setInternalServices(nullptr);
    }
}

// The drawing has 101 scales on purpose: an attach tells of them, so an empty output after the
// reload is due to the quiet argument.
TEST(XrefResolveStep, AQuietReloadTellsNothing)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("scaled.zsf");
    {
        std::unique_ptr<KoDbDatabase> scaled = drawingWithLine(u"Scaled", 1.0);
        fillScales(*scaled, 101);
        ASSERT_EQ(scaled->saveAs(path.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    host.clearOutput();
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    ASSERT_EQ(kodbReloadXrefs(&drawing, blocks, true), Tarn::eOk);
    EXPECT_EQ(host.output(), u"");
}

// The block lends the drawing's model space and nothing of its own: a mark of attribute definitions that it
// carried goes when the drawing comes in again.
TEST(XrefResolveStep, AReloadedBlockCarriesNoAttributeDefinitionsOfItsOwn)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("plan.zsf");
    ASSERT_EQ(drawingWithLine(u"Plan", 2.0)->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    {
        // The block keeps the record open for write only until the mark is set; the reload has to
        // find it closed.
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        // Checked before the mark is set, so that the mark found gone at the end is surely the one
        // made here.
        EXPECT_FALSE(record->hasAttributeDefinitions());
        record->blockImp()->setHasAttributeDefinitions(true);
    }
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    ASSERT_EQ(kodbReloadXrefs(&drawing, blocks), Tarn::eOk);
    const KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
    ASSERT_EQ(record.status(), Tarn::eOk);
    EXPECT_FALSE(record->hasAttributeDefinitions());
}

} // namespace
} // namespace kodb::test::xrefs

namespace {

using namespace kodb::test::xrefs;
using kodb::test::TempFolder;
using kodb::test::TestHost;

// What the host's progress meter was asked, in order: the operation and, for range and text, its value.
std::vector<std::u16string> gMeterCalls;

// Turns each call into a short text that starts with the operation's digit, which works for 0 to
// 9. Operation 2 with a text gives "2 Binding ...", operation 3 just "3".
std::int32_t recordMeter(std::int32_t operation, std::int32_t value, const char16_t* text)
{
    std::u16string call(1, static_cast<char16_t>(u'0' + operation));
    // Only whether the range is above zero is noted, so the test does not depend on the exact
    // figure.
    if (operation == 1)
        call += value > 0 ? u" some" : u" none";
    if (operation == 2 && text)
        call += u" " + std::u16string(text);
    gMeterCalls.push_back(call);
    return 1;
}

class MeterHost : public TarnInternalServices
{
public:
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        return number == 82 ? reinterpret_cast<TarnHostFunction>(&recordMeter) : nullptr;
    }
};

// A bind steps the host's meter once for each entity of the drawing; an attach of a drawing far below the size
// that asks for a meter shows none.
TEST(XrefResolveStep, TheHostsMeterFollowsABindButNotTheAttachOfASmallDrawing)
{
    TestHost host;
    MeterHost services;
    host.setInternalServices(&services);
    kodbFillHostCallbackTable(&services);
    gMeterCalls.clear();
    TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    {
        std::unique_ptr<KoDbDatabase> part = drawingWithLine(u"Walls", 1.0);
        // A second line beside the one from drawingWithLine makes two entities, hence the two "3"
        // steps expected of the bind.
        kodb::test::appendToBlock(part->currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 3, 0)));
        ASSERT_EQ(part->saveAs(path.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    EXPECT_TRUE(gMeterCalls.empty());
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    ASSERT_EQ(kodbBindXrefs(&drawing, blocks, false), Tarn::eOk);
    EXPECT_EQ(gMeterCalls,
              (std::vector<std::u16string>{u"0", u"1 some", u"2 Binding reference \"part\".\n", u"3", u"3", u"4"}));

    // A quiet bind shows no meter.
    std::filesystem::copy_file(folder.path("part.zsf"), folder.path("quiet.zsf"));
    // The copy brings a second reference under another name, since the first is already bound.
    // From here on block holds the new reference's id, which is why a fresh array is filled below.
    ASSERT_EQ(kodbAttachXref(&drawing, folder.file("quiet.zsf").c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    gMeterCalls.clear();
    KoArray<KoDbObjectId> quiet;
    quiet.append(block);
    ASSERT_EQ(kodbBindXrefs(&drawing, quiet, false, false, true), Tarn::eOk);
    EXPECT_TRUE(gMeterCalls.empty());
    EXPECT_EQ(lineLengths(block).size(), 2U) << "the quiet bind bound all the same";
    // The drawing is declared after the host and so is destroyed first; the host gives it up while
    // it still exists.
    host.setWorkingDatabase(nullptr);
    kodbFillHostCallbackTable(nullptr);
    host.setInternalServices(nullptr);
}

} // namespace
