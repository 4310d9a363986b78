/*
 * Takes the library through start-up, set-up and clean-up under test hosts and checks what each
 * step leaves in process-wide state, from registered classes and reserved names to message texts,
 * host callbacks and the modeler's temporary file. Tests that need a host construct it first and
 * then call kodbValidateSetup, which takes over what that host offers; a second call under a
 * poorer host has to clear what the first one kept. Because this state outlives a single test,
 * several tests put it back or renew it themselves.
 */
#include "support/test_host.h"

#include "foundation/basics/message.h"
#include "runtime/host/language_module.h"
#include "runtime/host/messages.h"
#include "runtime/modules/messages.h"

#include <kodb/engine/setup.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_kernel.h>
#include <kodb/runtime/classes/rx_service.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/abort.h>
#include <kodb/runtime/host/internal_services.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using kodb::test::FatalError;
using kodb::test::TestHost;

TEST(StartUp, TheClassSystemIsUpWhenTheLibraryIsLoaded)
{
    KoRxDictionary* registry = korxSysRegistry();
    ASSERT_NE(registry, nullptr);
    for (const char16_t* key : {u"ClassDictionary", u"DynamicLinker", u"ServiceDictionary"})
        EXPECT_NE(registry->getAt(key), nullptr) << kodb::test::narrow(key);
    EXPECT_TRUE(korxServiceIsRegistered(u"KernelServices"));
    EXPECT_TRUE(korxServiceIsRegistered(u"ProtocolReactorManager"));
    ASSERT_NE(korxKernel(), nullptr);
    EXPECT_NE(korxSysClasses()->getAt(u"KoDbHostApplicationServices"), nullptr);
    EXPECT_NE(korxSysClasses()->getAt(u"TarnAppInfo"), nullptr);
    // Every registered class found its parent.
    std::unique_ptr<KoRxDictionaryIterator> walk(korxSysClasses()->newIterator());
    for (; !walk->done(); walk->next()) {
        // The cast is unchecked, so the walk relies on the class dictionary holding nothing but
        // KoRxClass objects.
        auto* aClass = static_cast<KoRxClass*>(walk->object());
        // KoRxObject is the root of the hierarchy and the one class allowed to have no parent.
        EXPECT_TRUE(aClass == KoRxObject::desc() || aClass->parentClass()) << kodb::test::narrow(walk->key());
    }
    // Holds only while the test body runs on the thread recorded as the main one; from a worker
    // thread the two ids would differ.
    EXPECT_EQ(kodbGetMainThreadId(), kodbCurrentThreadId());
}

TEST(StartUp, ValidateSetupNeedsAHostAndBuildsTheNameTables)
{
    // Has to come before the TestHost below is built. A host still registered from an earlier test
    // would make this call succeed and the check fail.
    EXPECT_EQ(kodbValidateSetup(0x409), Tarn::eNullObjectPointer);
    TestHost host;
    // 0x12345 does not fit in 16 bits. Set-up still answers eOk, but the saved locale reads 0, not
    // a truncated 0x2345.
    EXPECT_EQ(kodbValidateSetup(0x12345), Tarn::eOk);
    EXPECT_EQ(getSavedAppLcid(), 0u);
    EXPECT_EQ(kodbValidateSetup(0x409), Tarn::eOk);
    EXPECT_EQ(getSavedAppLcid(), 0x409u);
    EXPECT_EQ(std::u16string(kodbGetReservedString(0, false)), u"ByLayer");
    EXPECT_EQ(std::u16string(kodbGetReservedString(19, false)), u"_DATA");
    EXPECT_EQ(std::u16string(kodbGetReservedString(14, true)), u"3D Hidden");
    // Index 19 still gives a name, while 20 and -1 give null. Callers must test the result before
    // building a string from it, since std::u16string cannot be constructed from a null pointer.
    EXPECT_EQ(kodbGetReservedString(20, false), nullptr);
    EXPECT_EQ(kodbGetReservedString(-1, true), nullptr);
    EXPECT_NE(std::u16string(getOutOfMemoryMessage()), u"");
    EXPECT_EQ(dpvVersionInfo(), dpvVersionInfo());
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test:
    // whatever follows the first line is left open.
    EXPECT_EQ(std::u16string(dpvVersionInfo()).rfind(u"Release: 17.2, Build: C.711.0\n", 0), 0u);
    EXPECT_NE(kodbShallowCloneFiler(), nullptr);
}

TEST(StartUp, ValidateSetupKeepsTheValuesOfTheHostsInternalServices)
{
    // Answers even indexes with the address of the matching slot and odd ones with null, so a
    // value kept under the wrong index shows up. Index 0 gives &slots[0], 1 gives null and 144
    // gives the last slot. Only the addresses matter; the integers are never read.
    struct Values : TarnInternalServices
    {
        int slots[145] = {};
        void* internalValue(std::int32_t index) override { return index % 2 == 0 ? &slots[index] : nullptr; }
    };
    TestHost host;
    Values values;
    // The services must be attached before kodbValidateSetup, because the checks below read the
    // values that set-up took from them.
    host.setInternalServices(&values);
    ASSERT_EQ(kodbValidateSetup(0x409), Tarn::eOk);
    EXPECT_EQ(kodbInternalServicesValue(0), &values.slots[0]);
    EXPECT_EQ(kodbInternalServicesValue(1), nullptr);
    EXPECT_EQ(kodbInternalServicesValue(144), &values.slots[144]);
    EXPECT_EQ(kodbInternalServicesValue(145), nullptr);
    EXPECT_EQ(kodbInternalServicesValue(-1), nullptr);
    // Another set-up has to follow the detaching, as that is the step expected to replace the kept
    // pointers. They point into a local object that ends with this test.
    host.setInternalServices(nullptr);
    ASSERT_EQ(kodbValidateSetup(0x409), Tarn::eOk);
    EXPECT_EQ(kodbInternalServicesValue(0), nullptr); // a host without them leaves nothing behind
}

TEST(LanguageModule, GivesEveryRoomsTexts)
{
    EXPECT_EQ(std::u16string(kodb::messageText(kodb::msg::languageName)), u"English");
    EXPECT_NE(std::u16string(kodb::messageText(kodb::msg::moduleLocked)).find(u"locked"), std::u16string::npos);
    // An unknown id gives an empty text and not null, so the result can go straight into a string.
    EXPECT_EQ(std::u16string(kodb::messageText(static_cast<kodb::MessageId>(999999))), u"");
    EXPECT_EQ(std::u16string(get_korx_rc_string(6471)), u"English");
}

// Threads that look up their first messages together find the default module once, and every text of it.
TEST(LanguageModule, ThreadsThatMeetAtTheFirstMessageAllFindIt)
{
    for (int round = 0; round < 3; ++round) {
        // Unloading at the start of each round makes the lookups below first lookups again;
        // otherwise only round one would exercise the race to load.
        kodb::unloadLanguageModule();
        // Sized before any thread starts, because each thread writes through a reference to its
        // own element. Growing the vector later would invalidate those references, and separate
        // elements need no lock.
        std::vector<std::u16string> names(8);
        std::vector<std::thread> threads;
        for (std::u16string& name : names)
            threads.emplace_back([&name] { name = kodb::messageText(kodb::msg::languageName); });
        // Every thread is joined before the names are read, which makes the writes visible here
        // and keeps the captured references valid while in use.
        for (std::thread& thread : threads)
            thread.join();
        // Without a module every text is empty: each thread found the one loaded.
        for (const std::u16string& name : names)
            EXPECT_EQ(name, u"English");
    }
    // A load beside the readers keeps the texts that they took.
    const char16_t* before = kodb::messageText(kodb::msg::languageName);
    std::thread reader([] {
        for (int k = 0; k < 200; ++k)
            EXPECT_EQ(std::u16string(kodb::messageText(kodb::msg::languageName)), u"English");
    });
    // Loads over a module in use, with no unload first. messageText hands out plain pointers, so
    // the text fetched into before must remain readable after this load.
    EXPECT_TRUE(kodb::loadLanguageModule(kodb::kDefaultLanguageModule));
    reader.join();
    EXPECT_EQ(std::u16string(before), u"English");
}

TEST(FatalReports, KeepLongTextsWholeAndNameTheirSource)
{
    TestHost host;
    // Long enough that a shorter fixed buffer anywhere on the way to the host would show up as a
    // cut text.
    const std::u16string longText(600, u'x');
    EXPECT_THROW(korx_abort(u"%s", longText.c_str()), FatalError);
    EXPECT_EQ(host.fatalErrors().back(), u"!" + longText);
    // The report keeps only the part of the path after the last separator, forward slash or
    // backslash, then adds the line number and, if a message is given, a colon and that message.
    // The file form begins with two exclamation marks where korx_abort has one.
    EXPECT_THROW(korx_abort_file_line("src/engine/setup.cpp", 42, u"lost"), FatalError);
    EXPECT_EQ(host.fatalErrors().back(), u"!!setup.cpp@42: lost");
    EXPECT_THROW(korx_abort_file_line("C:\\work\\setup.cpp", 7), FatalError);
    EXPECT_EQ(host.fatalErrors().back(), u"!!setup.cpp@7");
}

TEST(ProductExtensions, AreAbsentWithoutAnIdentity)
{
    char16_t root[260];
    EXPECT_EQ(kodbProductIdentityRootKey(root, 260), 0u);
    EXPECT_FALSE(kodbProductExtensionInstalled(102));
    // The same question is put twice so that the answer is also checked once the first query has
    // been made.
    EXPECT_FALSE(kodbProductExtensionInstalled(102));
    EXPECT_FALSE(kodbProductExtensionInstalled(999));
}

} // namespace

#include <kodb/runtime/host/host_callbacks.h>

namespace {

// Never called by these tests; its address alone identifies the callback that set-up fetched.
void saveHook() {}

// Global because echo is handed over as a bare function pointer and has no object in which to keep
// the text.
std::u16string gEchoed;
bool echoWanted()
{
    return true;
}
void echo(const char16_t* text)
{
    // Appends, so output arriving in several pieces is still collected whole; a test must clear
    // gEchoed before it prints.
    gEchoed += text;
}

// Offers host callbacks through a services object that is its own member, so those services live
// exactly as long as the host and the pointer handed out must not be deleted.
class FullHost : public TestHost
{
public:
    class Services : public TarnInternalServices
    {
    public:
        TarnHostFunction hostFunction(std::int32_t number) override
        {
            // The echo functions have other signatures than TarnHostFunction, hence the casts. A
            // caller must cast back to the real signature before calling, or the behaviour is
            // undefined.
            if (number == KoDbHostCallback::kEchoPredicate)
                return reinterpret_cast<TarnHostFunction>(&echoWanted);
            if (number == KoDbHostCallback::kEchoSink)
                return reinterpret_cast<TarnHostFunction>(&echo);
            // Number 52 is offered here on purpose: when kodbHostCallback(52) later gives null,
            // that shows the library did not ask for it, not that the host lacked it.
            return number == KoDbHostCallback::kSaveDrawing || number == 52 ? &saveHook : nullptr;
        }
    };
    TarnInternalServices* tarnInternalServices() override { return &mServices; }
    Services mServices;
};

TEST(HostCallbacks, AreFetchedAtSetUpAndOnlyThoseTheLibraryUses)
{
    {
        // The inner scope ends this host before the plain one is built, so the second set-up runs
        // with only the plain host alive.
        FullHost host;
        ASSERT_EQ(kodbValidateSetup(0x409), Tarn::eOk);
        EXPECT_EQ(kodbHostCallback(KoDbHostCallback::kSaveDrawing), &saveHook);
        EXPECT_EQ(kodbHostCallback(52), nullptr); // never fetched
        // What the library prints is echoed to the host's log.
        gEchoed.clear();
        (void)korx_PrintNullPtr(nullptr);
        EXPECT_EQ(gEchoed, u"(NULL)");
        EXPECT_EQ(host.output(), u"(NULL)");
        EXPECT_EQ(kodbHostCallback(-1), nullptr);
    }
    TestHost plain;
    ASSERT_EQ(kodbValidateSetup(0x409), Tarn::eOk);
    // The plain host offers no callbacks, so saveHook from the earlier set-up must be gone and not
    // carried over.
    EXPECT_EQ(kodbHostCallback(KoDbHostCallback::kSaveDrawing), nullptr);
}

} // namespace

namespace {

TEST(CleanUp, CanRunTwice)
{
    TestHost host;
    EXPECT_EQ(kodbCleanUp(), Tarn::eOk);
    // The second call finds the work already done and must still report eOk. Clean-up also leaves
    // the class system standing, as the registered kernel service shows.
    EXPECT_EQ(kodbCleanUp(), Tarn::eOk);
    EXPECT_TRUE(korxServiceIsRegistered(u"KernelServices"));
}

} // namespace

#include <kodb/engine/internal_services.h>
#include <kodb/platform/files/path.h>

#include "entities/modeler_base/modeler_calls.h"
#include "runtime/classes/class_table.h"

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/fields/objects/field_hook.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

namespace {

// The internal services and the modeler's own transfers share one temporary file, and the clean-up deletes it.
TEST(InternalServices, TheModelersTemporaryFileIsOneAndGoesAtCleanUp)
{
    TestHost host;
    const char16_t* made = kodb::ensureModelerTemporaryFile();
    ASSERT_NE(made, nullptr);
    // Copied before the clean-up, so the later checks do not depend on the pointer staying valid.
    const std::u16string file = made;
    EXPECT_EQ(SseccApmi::GetTheSseccApmi()->modelerTemporaryFile(), file);
    EXPECT_EQ(kodbCleanUp(), Tarn::eOk);
    EXPECT_FALSE(kodb::platform::pathExists(file));
}

TEST(InternalServices, OneInstanceWithTheServicesOfArrivedFolders)
{
    TestHost host;
    SseccApmi* services = SseccApmi::GetTheSseccApmi();
    ASSERT_EQ(services, SseccApmi::GetTheSseccApmi());
    const std::u16string file = services->modelerTemporaryFile();
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(kodb::platform::pathExists(file));
    // Equal addresses mean that the method returns a reference to one stored string and does not
    // make up a new name for each call.
    EXPECT_EQ(&services->modelerTemporaryFile(), &services->modelerTemporaryFile());
    EXPECT_EQ(kodbCleanUp(), Tarn::eOk);
    EXPECT_FALSE(kodb::platform::pathExists(file));

    // The number 501 given here must be readable from the class through objectTypeOf. The entry is
    // removed afterwards so that the test class does not linger in the process-wide dictionary.
    KoRxClass* numbered =
        services->registerNumberedClass(u"TestNumbered", 501, u"KoRxObject", 0, 0, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(kodb::objectTypeOf(numbered), 501);
    (void)korxSysClasses()->remove(u"TestNumbered");
}

} // namespace

#include "runtime/classes/class_table.h"

namespace {

// The fixed object type numbers of binary drawings. A class that this build does not have yet leaves its number
// empty; no other class may take it.
TEST(StartUp, BuiltInClassesTakeTheirObjectTypeNumbers)
{
    // The position in the array is the object type number: KoDbText is 1, KoDbBlockReference is 7
    // and KoDbLine is 19. The null entries, such as the one at 9, hold their place; adding or
    // dropping a row shifts every number after it.
    const char16_t* const names[] = {
        nullptr,
        u"KoDbText",
        u"KoDbAttribute",
        u"KoDbAttributeDefinition",
        u"KoDbBlockBegin",
        u"KoDbBlockEnd",
        u"KoDbSequenceEnd",
        u"KoDbBlockReference",
        u"KoDbMInsertBlock",
        nullptr,
        u"KoDb2dVertex",
        u"KoDb3dPolylineVertex",
        u"KoDbPolygonMeshVertex",
        u"KoDbPolyFaceMeshVertex",
        u"KoDbFaceRecord",
        u"KoDb2dPolyline",
        u"KoDb3dPolyline",
        u"KoDbArc",
        u"KoDbCircle",
        u"KoDbLine",
        u"KoDbOrdinateDimension",
        u"KoDbRotatedDimension",
        u"KoDbAlignedDimension",
        u"KoDb3PointAngularDimension",
        u"KoDb2LineAngularDimension",
        u"KoDbRadialDimension",
        u"KoDbDiametricDimension",
        u"KoDbPoint",
        u"KoDbFace",
        u"KoDbPolyFaceMesh",
        u"KoDbPolygonMesh",
        u"KoDbSolid",
        u"KoDbTrace",
        u"KoDbShape",
        u"KoDbViewport",
        u"KoDbEllipse",
        u"KoDbSpline",
        u"KoDbRegion",
        u"KoDb3dSolid",
        u"KoDbBody",
        u"KoDbRay",
        u"KoDbXline",
        u"KoDbDictionary",
        u"KoDbOleFrame",
        u"KoDbMText",
        u"KoDbLeader",
        u"KoDbFcf",
        u"KoDbMline",
        u"KoDbBlockTable",
        u"KoDbBlockTableRecord",
        u"KoDbLayerTable",
        u"KoDbLayerTableRecord",
        u"KoDbTextStyleTable",
        u"KoDbTextStyleTableRecord",
        u"KoDbFontTable",
        u"KoDbFontTableRecord",
        u"KoDbLinetypeTable",
        u"KoDbLinetypeTableRecord",
        u"KoDbAbstractViewTable",
        u"KoDbAbstractViewTableRecord",
        u"KoDbViewTable",
        u"KoDbViewTableRecord",
        u"KoDbUCSTable",
        u"KoDbUCSTableRecord",
        u"KoDbViewportTable",
        u"KoDbViewportTableRecord",
        u"KoDbRegAppTable",
        u"KoDbRegAppTableRecord",
        u"KoDbDimStyleTable",
        u"KoDbDimStyleTableRecord",
        u"KoDbVXTable",
        u"KoDbVXTableRecord",
        u"KoDbGroup",
        u"KoDbMlineStyle",
        u"KoDbOle2Frame",
        u"KoDbFrame",
        u"KoDbLongTransaction",
        u"KoDbPolyline",
        u"KoDbHatch",
        u"KoDbXrecord",
        u"KoDbPlaceHolder",
        u"KoDbVbaProject",
        u"KoDbLayout",
        nullptr,
    };
    int numbered = 0;
    for (std::uint16_t number = 0; number < std::size(names); ++number) {
        // Expects null both for a number without a name and for a name missing from the class
        // dictionary, so classOfObjectType must give null in either case.
        KoRxClass* expected = names[number] ? KoRxClass::cast(korxSysClasses()->getAt(names[number])) : nullptr;
        EXPECT_EQ(kodb::classOfObjectType(number), expected) << number;
        if (expected) {
            EXPECT_EQ(kodb::objectTypeOf(expected), number) << number;
            ++numbered;
        }
    }
    // Without this floor the loop would also pass with an empty dictionary, where every comparison
    // is null against null.
    EXPECT_GE(numbered, 60); // most of the table is built
}

// Each kind of host gets the field hook of its kind; an attribute finds the one of texts through its parent, and
// multi-line texts have a text hook of their own.
TEST(StartUp, FieldHooksGoToTheirKindsOfHost)
{
    // queryX is asked on the class descriptor, so no host object has to be created to find the
    // hook.
    auto hookOf = [](KoRxClass* host) { return KoDbFieldHook::cast(host->queryX(KoDbFieldHook::desc())); };
    KoDbFieldHook* object = hookOf(KoDbObject::desc());
    KoDbFieldHook* text = hookOf(KoDbText::desc());
    KoDbFieldHook* mtext = hookOf(KoDbMText::desc());
    KoDbFieldHook* dimension = hookOf(KoDbDimension::desc());
    ASSERT_TRUE(object && text && mtext && dimension);
    EXPECT_TRUE(object->isKindOf(KoDbFieldHookObject::desc()));
    EXPECT_TRUE(text->isKindOf(KoDbFieldHookText::desc()));
    EXPECT_TRUE(mtext->isKindOf(KoDbFieldHookText::desc()));
    EXPECT_TRUE(dimension->isKindOf(KoDbFieldHookDim::desc()));
    // Both hooks are of the text kind, so only comparing the pointers shows that multi-line text
    // has a separate object.
    EXPECT_NE(text, mtext);
    EXPECT_EQ(hookOf(KoDbAttribute::desc()), text);
    EXPECT_EQ(hookOf(KoDbEntity::desc()), object);
}

} // namespace
