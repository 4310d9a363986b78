// What a full host's numbered functions change in finding, naming and reading a reference's drawing: the names it
// gives its working drawing, the reference it chooses when the caller gives no path, a name in place of an invalid
// one, its resolver of remote paths and what it hears of a drawing read.

#include <kodb/database/core/database_functions.h>
#include <kodb/platform/files/path.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_document.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/storage/files/pathname.h>

#include "database/core/database_imp.h"
#include "operations/xrefs/xref_files.h"
#include "operations/xrefs/xref_fixture.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace kodb::test::xrefs;
using kodb::test::TempFolder;
using kodb::test::TestHost;

// What the host's functions answer and what they were told; each test sets what it needs.
struct Answers
{
    // displayName and localFile hand out pointers into these strings rather than copies, so a
    // string must stay unchanged while a caller may still hold its pointer.
    std::u16string displayName; // 48
    std::u16string currentName; // 87
    std::u16string workingName; // 89
    std::u16string localFile;   // 112
    bool choose = true;         // 83: whether the user chose a reference
    std::u16string chosenName;
    std::u16string chosenPath;
    bool nameFromPath = false;
    // adjustPath assigns this whatever it holds, so a test that lists 84 sets it before a choice
    // goes through.
    std::u16string adjustedPath; // 84, when not empty
    std::u16string validName;    // 77, when not empty
    std::u16string resolvedTo;   // the resolver that 119 hands out, when not empty
    // One entry per call, joined as path|parent|name, with nothing after the last bar when the
    // resolver gets a null name.
    std::vector<std::u16string> resolverCalls;
    std::vector<std::int32_t> resolverCommands;
    std::vector<KoDbDatabase*> readWhole; // 56
    // Two entries per call, first then second, so a single read leaves one database in readWhole
    // and two values here.
    std::vector<std::int32_t> readWholeValues;
    bool takesMix = false;              // 49
    bool userTakesMix = false;          // 47
    std::vector<std::int32_t> asked;    // the questions put through 47
    std::vector<std::int32_t> answered; // what 117 heard
};

// The host's functions are plain function pointers and carry no state, so they reach the test's
// answers through this global. NumberedHost sets it and its destructor clears it, so two
// NumberedHost objects must not overlap: the end of one would leave the other's functions with a
// null pointer.
Answers* gAnswers = nullptr;

void displayName(const char16_t** name)
{
    *name = gAnswers->displayName.c_str();
}

void currentName(std::u16string& name)
{
    name = gAnswers->currentName;
}

void workingName(std::u16string& name)
{
    name = gAnswers->workingName;
}

const char16_t* localFile()
{
    return gAnswers->localFile.c_str();
}

// The name and path are filled in even when the answer is false, so a test can offer a perfectly
// good file and still see that the refusal wins.
bool chooseXref(KoDbDatabase*, std::int32_t, std::u16string& name, std::u16string& path, bool& nameFromPath)
{
    name = gAnswers->chosenName;
    path = gAnswers->chosenPath;
    nameFromPath = gAnswers->nameFromPath;
    return gAnswers->choose;
}

void adjustPath(std::u16string& path)
{
    path = gAnswers->adjustedPath;
}

// Returns true whatever name it hands back, which lets a test offer a replacement that is itself
// invalid and see whether the caller checks it again.
bool replaceName(const char16_t*, std::u16string& valid)
{
    valid = gAnswers->validName;
    return true;
}

// The buffer comes without its size, so resolvedTo has to fit what the caller allotted. std::copy
// writes no terminator, hence the zero after it. A null name is recorded as empty, but path and
// parent must not be null.
bool resolveRemote(const char16_t* path, const char16_t* parent, char16_t* buffer, const char16_t* name,
                   std::int32_t command)
{
    gAnswers->resolverCalls.push_back(std::u16string(path) + u"|" + parent + u"|" + (name ? name : u""));
    gAnswers->resolverCommands.push_back(command);
    std::copy(gAnswers->resolvedTo.begin(), gAnswers->resolvedTo.end(), buffer);
    buffer[gAnswers->resolvedTo.size()] = 0;
    return true;
}

using RemoteResolver = decltype(&resolveRemote);

// Function 119 is one step removed from the others: it does not resolve a path itself but returns
// the function that does.
RemoteResolver remoteResolver()
{
    return &resolveRemote;
}

void drawingReadWhole(KoDbDatabase* xref, std::int32_t first, std::int32_t second)
{
    gAnswers->readWhole.push_back(xref);
    gAnswers->readWholeValues.push_back(first);
    gAnswers->readWholeValues.push_back(second);
}

bool takesMix()
{
    return gAnswers->takesMix;
}

bool askUser(std::int32_t question, const char16_t*)
{
    gAnswers->asked.push_back(question);
    return gAnswers->userTakesMix;
}

void hearAnswer(std::int32_t answer)
{
    gAnswers->answered.push_back(answer);
}

// A full host that gives the functions numbered in its list, each answering from the answers.
class NumberedHost : public TarnInternalServices
{
public:
    // The answers are in place before the services and the table are given to the host, so no
    // function can be reached while gAnswers is still null. The number list is ready by then too,
    // since the member initialisers run before the body.
    NumberedHost(TestHost& host, Answers& answers, std::vector<std::int32_t> numbers)
        : mHost(host), mNumbers(std::move(numbers))
    {
        gAnswers = &answers;
        mHost.setInternalServices(this);
        kodbFillHostCallbackTable(this);
    }
    // Undoes the constructor in reverse: the table and the services go first, and the answers
    // last, once the functions are no longer handed out.
    ~NumberedHost() override
    {
        kodbFillHostCallbackTable(nullptr);
        mHost.setInternalServices(nullptr);
        gAnswers = nullptr;
    }

    // A number outside the test's list gives null even when a function for it exists below. That
    // is how a test plays a host that lacks one function, such as 49, while offering its
    // neighbours.
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        if (std::find(mNumbers.begin(), mNumbers.end(), number) == mNumbers.end())
            return nullptr;
        // The casts drop the signatures, so the compiler cannot notice a mismatch: each function
        // must keep exactly the parameters and return type with which its number is called.
        static const std::map<std::int32_t, TarnHostFunction> functions{
            {47, reinterpret_cast<TarnHostFunction>(&askUser)},
            {48, reinterpret_cast<TarnHostFunction>(&displayName)},
            {49, reinterpret_cast<TarnHostFunction>(&takesMix)},
            {56, reinterpret_cast<TarnHostFunction>(&drawingReadWhole)},
            {77, reinterpret_cast<TarnHostFunction>(&replaceName)},
            {83, reinterpret_cast<TarnHostFunction>(&chooseXref)},
            {84, reinterpret_cast<TarnHostFunction>(&adjustPath)},
            {87, reinterpret_cast<TarnHostFunction>(&currentName)},
            {89, reinterpret_cast<TarnHostFunction>(&workingName)},
            {112, reinterpret_cast<TarnHostFunction>(&localFile)},
            {117, reinterpret_cast<TarnHostFunction>(&hearAnswer)},
            {119, reinterpret_cast<TarnHostFunction>(&remoteResolver)},
        };
        const auto found = functions.find(number);
        return found == functions.end() ? nullptr : found->second;
    }

private:
    // Held by reference and used again in the destructor, so the TestHost must be declared before
    // the NumberedHost and outlive it.
    TestHost& mHost;
    std::vector<std::int32_t> mNumbers;
};

// A host that fetched its drawings from a server: the local file of each is the one it was fetched into.
class FetchingHost : public TestHost
{
public:
    // Matches one exact spelling, case and backslashes included. For any other path, or null, it
    // returns 0 and leaves remote untouched.
    std::int32_t isRemoteFile(const char16_t* local, char16_t* remote) override
    {
        if (!local || std::u16string_view(local) != u"C:\\cache\\fetched.zsf")
            return 0;
        const std::u16string_view address = u"http://srv/plans/site.zsf";
        std::copy(address.begin(), address.end(), remote);
        remote[address.size()] = 0;
        return 1;
    }
};

// A host whose current document holds the drawing it names.
class CurrentDocumentHost : public TestHost
{
public:
    struct Document : KoDbHostDocument
    {
        const KoDbDatabase* current = nullptr;
        // The null check matters while current is null: without it a null database would count as
        // contained in an empty document.
        bool currentDocumentContains(const KoDbDatabase* database) override { return database && database == current; }
    } document;
    // The same document answers for every database, so whether a drawing is in it rests on current
    // alone.
    KoDbHostDocument* hostDocument(KoDbDatabase*) override { return &document; }
};

TEST(XrefHostFunctions, TheHostsNamesOfItsWorkingDrawingStandForItsFile)
{
    FetchingHost host;
    KoDbDatabase drawing;
    kodbUpdateSaveData(&drawing, u"C:\\plans\\site.zsf");
    host.setWorkingDatabase(&drawing);
    Answers answers;
    answers.currentName = u"Tower";
    answers.workingName = u"tower-a";
    answers.localFile = u"C:\\cache\\fetched.zsf";
    // Without the host's names the drawing goes by its file.
    EXPECT_TRUE(kodb::xrefs::isSameDrawingName(u"plans\\Site.zsf", &drawing));
    // These three names match only through the host's functions, so they must fail here for the
    // later matches to prove anything.
    EXPECT_FALSE(kodb::xrefs::isSameDrawingName(u"tower.zsf", &drawing));
    EXPECT_FALSE(kodb::xrefs::namesDatabaseDrawing(u"D:\\x\\TOWER-A.zsf", &drawing));
    EXPECT_FALSE(kodb::xrefs::namesDatabaseDrawing(u"http://srv/plans/site.zsf", &drawing));
    {
        NumberedHost services(host, answers, {87, 89, 112});
        // Compared with the current name "Tower": the folder, the extension and the case do not
        // count, so D:\x\tower.zsf matches, while the drawing's own file name no longer does.
        EXPECT_TRUE(kodb::xrefs::isSameDrawingName(u"D:\\x\\tower.zsf", &drawing));
        EXPECT_FALSE(kodb::xrefs::isSameDrawingName(u"plans\\Site.zsf", &drawing));
        EXPECT_TRUE(kodb::xrefs::namesDatabaseDrawing(u"D:\\x\\TOWER-A.zsf", &drawing));
        EXPECT_FALSE(kodb::xrefs::namesDatabaseDrawing(u"site.zsf", &drawing));
        EXPECT_TRUE(kodb::xrefs::namesDatabaseDrawing(u"HTTP://srv/plans/site.zsf", &drawing))
            << "the address of the local file the host names";
        KoDbXrefGraph graph;
        ASSERT_EQ(getXrefGraphForDb(&drawing, graph, false, true), Tarn::eOk);
        // The root node takes the name from 89, "tower-a", and not the "Tower" from 87.
        EXPECT_EQ(std::u16string(graph.firstNode()->name()), u"tower-a");

        // Only the host's working drawing goes by the host's names.
        host.setWorkingDatabase(nullptr);
        EXPECT_TRUE(kodb::xrefs::isSameDrawingName(u"site.zsf", &drawing));
        EXPECT_FALSE(kodb::xrefs::namesDatabaseDrawing(u"tower-a.zsf", &drawing));
        ASSERT_EQ(getXrefGraphForDb(&drawing, graph, false, true), Tarn::eOk);
        EXPECT_EQ(std::u16string(graph.firstNode()->name()), u"C:\\plans\\site.zsf");
    }
}

TEST(XrefHostFunctions, TheHostsDisplayNameIsTheHostDrawingForRelativePaths)
{
    CurrentDocumentHost host;
    TempFolder folder;
    std::filesystem::create_directories(folder.path("parts"));
    ASSERT_EQ(drawingWithLine(u"Walls", 3.0)->saveAs(folder.file("parts/part.zsf").c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    kodbUpdateSaveData(&drawing, u"host.zsf"); // the host knows where it is, the drawing does not
    host.setWorkingDatabase(&drawing);
    Answers answers;
    answers.displayName = folder.file("host.zsf");

    // A path of a referenced drawing is kept relative to the host drawing only when the host drawing has a folder.
    KoDbDatabase referenced;
    // The bare "part.zsf" below is relative to this file's folder, which is how it can become a
    // full path or one relative to the host drawing.
    KoDbImpDatabase::of(&referenced)->setOriginalXrefFullPath(folder.file("parts/part.zsf").c_str());
    std::u16string path = u"part.zsf";
    kodb::xrefs::makeXrefPathRelative(&referenced, &drawing, path);
    EXPECT_EQ(kodb::platform::withSlashes(path), folder.file("parts/part.zsf"));

    KoDbObjectId block;
    // With "host.zsf" as its whole file name the drawing offers no folder from which to find
    // parts\part.zsf.
    EXPECT_EQ(kodbAttachXref(&drawing, u"parts\\part.zsf", nullptr, block), Tarn::eFileNotFound);
    NumberedHost services(host, answers, {48});
    // A path is made relative to the drawing of the host's current document by the name the host gives it; the
    // working drawing in no current document goes by its own file.
    path = u"part.zsf";
    kodb::xrefs::makeXrefPathRelative(&referenced, &drawing, path);
    EXPECT_EQ(kodb::platform::withSlashes(path), folder.file("parts/part.zsf"));
    // The drawing becomes current and stops being the working one in the same step, so the
    // relative path that follows can only come from the current document.
    host.document.current = &drawing;
    host.setWorkingDatabase(nullptr);
    // The call rewrites path in place, so it is set afresh before each one.
    path = u"part.zsf";
    kodb::xrefs::makeXrefPathRelative(&referenced, &drawing, path);
    // From <folder>/host.zsf to <folder>/parts/part.zsf leaves parts\part.zsf.
    EXPECT_EQ(path, u"parts\\part.zsf");
    host.setWorkingDatabase(&drawing);
    // Emptied so that the line check cannot pass on an id left from before.
    block = KoDbObjectId();
    ASSERT_EQ(kodbAttachXref(&drawing, u"parts\\part.zsf", nullptr, block), Tarn::eOk);
    EXPECT_EQ(lineLengths(block), std::vector<double>{3.0});
    // The drawing is destroyed before the host, which was declared first, so the host must let go
    // of it here.
    host.setWorkingDatabase(nullptr);
}

TEST(XrefHostFunctions, WithoutAPathTheHostChoosesTheReference)
{
    TestHost host;
    TempFolder folder;
    ASSERT_EQ(drawingWithLine(u"Walls", 3.0)->saveAs(folder.file("part.zsf").c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    KoDbObjectId block;
    EXPECT_EQ(kodbAttachXref(&drawing, nullptr, nullptr, block), Tarn::eInvalidInput) << "no host to ask";

    Answers answers;
    NumberedHost services(host, answers, {83, 84});
    // The path offered is a real file, so the break can only come from the refusal, and no block
    // may be left behind.
    answers.choose = false;
    answers.chosenPath = folder.file("part.zsf");
    EXPECT_EQ(kodbAttachXref(&drawing, nullptr, nullptr, block), Tarn::eUserBreak);
    EXPECT_TRUE(blockNamed(drawing, u"part").isNull());

    // The name the host gives, and the path it adjusts.
    answers.choose = true;
    answers.chosenName = u"wall";
    // This file does not exist and the adjusted one does, so success proves that the path from 84
    // was used. The empty path in the call asks the host just as a null one does.
    answers.chosenPath = folder.file("elsewhere/part.zsf");
    answers.adjustedPath = folder.file("part.zsf");
    ASSERT_EQ(kodbAttachXref(&drawing, u"", nullptr, block), Tarn::eOk);
    EXPECT_EQ(block, blockNamed(drawing, u"wall"));
    EXPECT_EQ(lineLengths(block), std::vector<double>{3.0});

    // The name taken from the path the host gives, which it does not adjust then.
    answers.chosenName = u"ignored";
    answers.chosenPath = folder.file("part.zsf");
    // The roles are swapped: now the adjusted path is the missing file, so success proves that it
    // was not taken. The block is named "part" after the chosen file.
    answers.adjustedPath = folder.file("elsewhere/part.zsf");
    answers.nameFromPath = true;
    ASSERT_EQ(kodbOverlayXref(&drawing, nullptr, nullptr, block), Tarn::eOk);
    EXPECT_EQ(block, blockNamed(drawing, u"part"));
    EXPECT_TRUE(blockNamed(drawing, u"ignored").isNull());
}

TEST(XrefHostFunctions, AnInvalidNameIsRepairedOrReplacedByTheHost)
{
    TestHost host;
    TempFolder folder;
    const std::u16string part = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 3.0)->saveAs(part.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    KoDbObjectId block;
    // The repair needs no host function: each forbidden character becomes an underscore, so
    // wall<a> turns into wall_a_.
    ASSERT_EQ(kodbAttachXref(&drawing, part.c_str(), u"wall<a>", block), Tarn::eOk);
    EXPECT_EQ(block, blockNamed(drawing, u"wall_a_"));

    // Too long rather than wrongly spelt: the repair does not shorten a name, so without function
    // 77 the attach fails.
    const std::u16string tooLong(300, u'w');
    EXPECT_EQ(kodbAttachXref(&drawing, part.c_str(), tooLong.c_str(), block), Tarn::eInvalidSymbolTableName);
    Answers answers;
    NumberedHost services(host, answers, {77});
    answers.validName = std::u16string(400, u'v');
    EXPECT_EQ(kodbAttachXref(&drawing, part.c_str(), tooLong.c_str(), block), Tarn::eInvalidSymbolTableName)
        << "a replacement that is no valid name either";
    answers.validName = u"short";
    ASSERT_EQ(kodbAttachXref(&drawing, part.c_str(), tooLong.c_str(), block), Tarn::eOk);
    EXPECT_EQ(block, blockNamed(drawing, u"short"));
}

TEST(XrefHostFunctions, TheHostsResolverOfRemotePathsFindsTheFile)
{
    TestHost host;
    TempFolder folder;
    const std::u16string part = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 3.0)->saveAs(part.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    // The drawing needs a file of its own because the resolver is told it as the parent.
    saveAsHost(drawing, folder.file("host.zsf"));
    KoDbObjectId block;
    EXPECT_EQ(kodbAttachXref(&drawing, u"Q:\\remote\\plan.zsf", nullptr, block), Tarn::eFileNotFound);

    Answers answers;
    answers.resolvedTo = part;
    {
        NumberedHost services(host, answers, {119});
        ASSERT_EQ(kodbAttachXref(&drawing, u"Q:\\remote\\plan.zsf", nullptr, block), Tarn::eOk);
        EXPECT_EQ(lineLengths(block), std::vector<double>{3.0});
        // Calling front() on an empty vector is undefined, so the test stops here if the resolver
        // was not called.
        ASSERT_FALSE(answers.resolverCalls.empty());
        // No block name was given, so the resolver hears "plan", taken from the file name.
        EXPECT_EQ(kodb::platform::withSlashes(answers.resolverCalls.front()),
                  u"Q:/remote/plan.zsf|" + folder.file("host.zsf") + u"|plan");
        EXPECT_EQ(answers.resolverCommands.front(), KoDb::kXrefCmdAttach);
        place(drawing, block);
        KoArray<KoDbObjectId> ids;
        ids.append(block);
        // Cleared so that front() is the command of the reload and not that of the attach.
        answers.resolverCommands.clear();
        ASSERT_EQ(kodbReloadXrefs(&drawing, ids, true), Tarn::eOk);
        ASSERT_FALSE(answers.resolverCommands.empty());
        EXPECT_EQ(answers.resolverCommands.front(), KoDb::kXrefCmdReload);

        // A file the resolver hands out that does not open is a failed read, not a missing file.
        answers.resolvedTo = folder.write("broken.zsf", "no drawing");
        EXPECT_NE(kodbReloadXrefs(&drawing, ids, true), Tarn::eOk);
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
        ASSERT_EQ(record.status(), Tarn::eOk);
        EXPECT_NE(record->xrefStatus(), KoDb::kXrefStatusNotFound);
    }
}

TEST(XrefHostFunctions, TheHostHearsOfEachDrawingReadWhole)
{
    TestHost host;
    TempFolder folder;
    const std::u16string part = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 3.0)->saveAs(part.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    Answers answers;
    NumberedHost services(host, answers, {56});
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, part.c_str(), nullptr, block), Tarn::eOk);
    const KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
    ASSERT_EQ(record.status(), Tarn::eOk);
    ASSERT_EQ(answers.readWhole.size(), 1u);
    // The host is handed the very database that the block record holds, so the pointers are
    // compared.
    EXPECT_EQ(answers.readWhole.front(), record->xrefDatabase(true));
    EXPECT_EQ(answers.readWholeValues, (std::vector<std::int32_t>{1, 0}));
}

TEST(XrefHostFunctions, AHostThatDoesNotTakeAMixedDrawingAsksTheUser)
{
    TestHost host;
    TempFolder folder;
    const std::u16string part = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 3.0)->saveAs(part.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    // The mark is what brings functions 49 and 47 into play; the last step removes it to show the
    // difference.
    drawing.setXrefIncompatible(true);
    Answers answers;
    KoDbObjectId block;
    {
        // The inner scope ends this host before the next is built, since both share gAnswers.
        NumberedHost services(host, answers, {47, 117});
        EXPECT_EQ(kodbAttachXref(&drawing, part.c_str(), u"first", block), Tarn::eOk) << "no function 49: as it is";
    }
    NumberedHost services(host, answers, {47, 49, 117});
    answers.takesMix = true;
    EXPECT_EQ(kodbAttachXref(&drawing, part.c_str(), u"second", block), Tarn::eOk);
    EXPECT_TRUE(answers.asked.empty());

    // userTakesMix is still false, so host and user both decline: the question is put once, 117
    // hears 0 and no block remains.
    answers.takesMix = false;
    EXPECT_EQ(kodbAttachXref(&drawing, part.c_str(), u"third", block), Tarn::eUserBreak);
    EXPECT_TRUE(blockNamed(drawing, u"third").isNull());
    EXPECT_EQ(answers.asked, std::vector<std::int32_t>{20113});
    ASSERT_FALSE(answers.answered.empty());
    EXPECT_EQ(answers.answered.front(), 0);

    answers.userTakesMix = true;
    // Emptied so that the list compared below holds just the 1 from this attach.
    answers.answered.clear();
    ASSERT_EQ(kodbAttachXref(&drawing, part.c_str(), u"fourth", block), Tarn::eOk);
    EXPECT_EQ(lineLengths(block), std::vector<double>{3.0});
    EXPECT_EQ(answers.answered, std::vector<std::int32_t>{1});

    // A drawing without the mark is read as it is.
    drawing.setXrefIncompatible(false);
    answers.asked.clear();
    ASSERT_EQ(kodbAttachXref(&drawing, part.c_str(), u"fifth", block), Tarn::eOk);
    EXPECT_TRUE(answers.asked.empty());
}

} // namespace
