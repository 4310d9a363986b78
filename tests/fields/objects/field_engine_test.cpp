/*
 * Checks how the field engine finds evaluators, how it tells reactors about evaluations, and when
 * it loads the evaluator modules that the settings declare. The first tests use local loaders and
 * reactors that record their calls, and take them off the engine again, because kodbGetFieldEngine
 * hands out one shared object. The module tests run in fresh processes, since the engine reads the
 * declarations and settles whether it may load modules once per process. Their order of steps
 * matters: install a host, declare the module, then make the first lookup. One test swaps the last
 * two steps to show that a late declaration goes unseen.
 */
#include "runtime/modules/app_info.h"
#include "support/fresh_process.h"
#include "support/test_host.h"

#include <kodb/fields/objects/field_engine.h>
#include <kodb/platform/interop/utf8.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace kodb::platform;

namespace {

using kodb::test::inFreshProcess;

// A loader that knows the id "Own" and one field, and counts how often it is asked. With two of
// them registered, the counts show where the engine stopped.
class Loader : public KoFdFieldEvaluatorLoader
{
public:
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        // Counted before the id is compared, so that a lookup this loader declines is counted too.
        ++asked;
        return std::u16string(id) == u"Own" ? &evaluator : nullptr;
    }
    KoFdFieldEvaluator* findEvaluator(KoDbField* field, const char16_t*& id) override
    {
        ++asked;
        // Fields are told apart by address alone and never looked into. While handled is null, a
        // null field would match it, so a null field that reached this loader would be answered
        // with the evaluator.
        id = field == handled ? u"Own" : nullptr;
        return field == handled ? &evaluator : nullptr;
    }

    KoFdFieldEvaluator2 evaluator;
    KoDbField* handled = nullptr;
    int asked = 0;
};

class Reactor : public KoFdFieldReactor
{
public:
    Tarn::ErrorStatus beginEvaluateFields(std::int32_t context, KoDbDatabase*) override
    {
        // The context becomes a single character, so the log reads well for contexts 0 to 9:
        // context 2 adds "begin2".
        log += u"begin" + std::u16string(1, static_cast<char16_t>(u'0' + context));
        return Tarn::eOk;
    }
    Tarn::ErrorStatus endEvaluateFields(std::int32_t context, KoDbDatabase*) override
    {
        log += u"end" + std::u16string(1, static_cast<char16_t>(u'0' + context));
        return Tarn::eOk;
    }

    std::u16string log;
};

/// A host that allows evaluator modules to be loaded on demand.
class LoadingHost : public kodb::test::TestHost
{
public:
    LoadingHost()
    {
        setProductCode(1); // a host that loads extension modules
        tarnInternalSetvar(u"krxalctl", const_cast<char16_t*>(u"1"));
    }
};

/// A host that loads extension modules but, until told, does not let evaluator modules be loaded on demand.
class RefusingHost : public kodb::test::TestHost
{
public:
    RefusingHost()
    {
        setProductCode(1);
        tarnInternalSetvar(u"krxalctl", nullptr);
    }
    void allowLoading() { tarnInternalSetvar(u"krxalctl", const_cast<char16_t*>(u"1")); }
};

// The engine passes a field through to its loaders without looking at it; these tests need no field object.
KoDbField* someField(int& marker)
{
    // The address serves as an identity and must not be followed, since an int lies behind it. The
    // marker has to outlive the lookups that use it.
    return reinterpret_cast<KoDbField*>(&marker);
}

} // namespace

TEST(FieldEngine, LoadersAreAskedInOrderOnce)
{
    KoFdFieldEngine* engine = kodbGetFieldEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine, kodbGetFieldEngine());
    Loader first;
    Loader second;
    EXPECT_EQ(engine->registerEvaluatorLoader(nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(engine->registerEvaluatorLoader(&first), Tarn::eOk);
    // Registering the same loader again succeeds but adds no second entry: below, one removal is
    // enough and the next one reports eKeyNotFound.
    EXPECT_EQ(engine->registerEvaluatorLoader(&first), Tarn::eOk);
    EXPECT_EQ(engine->registerEvaluatorLoader(&second), Tarn::eOk);
    // The checks are relative to this count, because the shared engine may hold other loaders
    // already. The two added here are the last, at count - 2 and count - 1.
    const std::int32_t count = engine->evaluatorLoaderCount();
    EXPECT_EQ(engine->getEvaluatorLoader(count - 2), &first);
    EXPECT_EQ(engine->getEvaluatorLoader(count), nullptr);
    EXPECT_EQ(engine->getEvaluatorLoader(-1), nullptr);

    EXPECT_EQ(engine->getEvaluator(u"Own"), &first.evaluator);
    EXPECT_EQ(first.asked, 1);
    EXPECT_EQ(second.asked, 0);
    EXPECT_EQ(engine->getEvaluator(nullptr), nullptr);

    int marker = 0;
    // The first loader keeps its null field and declines the marker, setting the id to null on the
    // way. The second then answers and sets it to "Own".
    second.handled = someField(marker);
    const char16_t* id = u"untouched";
    // The engine turns a null field away before it asks a loader. Had it asked, the first loader
    // would have matched null with its own null field, and the id would have changed.
    EXPECT_EQ(engine->findEvaluator(nullptr, id), nullptr);
    EXPECT_EQ(std::u16string(id), u"untouched");
    EXPECT_EQ(engine->findEvaluator(someField(marker), id), &second.evaluator);
    EXPECT_EQ(std::u16string(id), u"Own");

    EXPECT_EQ(engine->unregisterEvaluatorLoader(&first), Tarn::eOk);
    EXPECT_EQ(engine->unregisterEvaluatorLoader(&first), Tarn::eKeyNotFound);
    EXPECT_EQ(engine->unregisterEvaluatorLoader(nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(engine->unregisterEvaluatorLoader(&second), Tarn::eOk);
    EXPECT_EQ(engine->evaluatorLoaderCount(), count - 2);

    EXPECT_EQ(engine->evaluationOption(), 63);
    engine->setEvaluationOption(0);
    EXPECT_EQ(engine->evaluationOption(), 0);
    // Put back because the engine is shared: a test that runs later in this process would
    // otherwise start with 0.
    engine->setEvaluationOption(63);
}

TEST(FieldEngine, ReactorsHearTheBeginAndEndOfAnEvaluation)
{
    // The reactor is a local object, so it must be removed before the test ends. It is added
    // twice, yet the log holds one begin and one end, so a second registration does not double the
    // calls.
    Reactor reactor;
    EXPECT_EQ(kodbAddFieldReactor(nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(kodbAddFieldReactor(&reactor), Tarn::eOk);
    EXPECT_EQ(kodbAddFieldReactor(&reactor), Tarn::eOk);
    EXPECT_EQ(kodbBeginEvaluateFields(2, nullptr), Tarn::eOk);
    std::int32_t context = 0;
    EXPECT_TRUE(kodbGetFieldEngine()->isEvaluating(&context));
    EXPECT_EQ(context, 2);
    EXPECT_EQ(kodbEndEvaluateFields(2, nullptr), Tarn::eOk);
    EXPECT_FALSE(kodbGetFieldEngine()->isEvaluating(&context));
    // Asking while nothing is evaluated resets the context to 0; the variable held 2 from the
    // question before.
    EXPECT_EQ(context, 0);
    EXPECT_EQ(reactor.log, u"begin2end2");
    EXPECT_EQ(kodbRemoveFieldReactor(&reactor), Tarn::eOk);
    EXPECT_EQ(kodbRemoveFieldReactor(&reactor), Tarn::eKeyNotFound);
    EXPECT_EQ(kodbRemoveFieldReactor(nullptr), Tarn::eInvalidInput);
}

TEST(FieldEngine, DefaultsOfTheInterfaces)
{
    KoFdFieldEvaluator evaluator;
    KoFdFieldEvaluator2 evaluator2;
    KoFdFieldEvaluatorLoader loader;
    KoFdFieldResult result;
    char16_t* text = nullptr;
    KoArray<KoDbObjectId> references;
    EXPECT_EQ(evaluator.evaluatorId(), nullptr);
    EXPECT_EQ(evaluator.initialize(nullptr), Tarn::eOk);
    EXPECT_EQ(evaluator.compile(nullptr, nullptr, &result), Tarn::eOk);
    // The base class accepts initialize and compile as they are, but evaluate and format report
    // eNotImplementedYet, so an evaluator that is to yield a value or a text has to override
    // these.
    EXPECT_EQ(evaluator.evaluate(nullptr, 32, nullptr, &result), Tarn::eNotImplementedYet);
    EXPECT_EQ(evaluator.format(nullptr, text), Tarn::eNotImplementedYet);
    EXPECT_EQ(evaluator2.translate(nullptr, nullptr, nullptr), Tarn::eOk);
    EXPECT_EQ(evaluator2.getDependents(nullptr, 0, nullptr, references), Tarn::eNotImplementedYet);
    EXPECT_EQ(result.setFieldValue(nullptr), Tarn::eNotApplicable);
    EXPECT_EQ(result.setEvaluationStatus(2), Tarn::eNotApplicable);
    const char16_t* id = u"x";
    // The base loader clears the id when it finds nothing, unlike the engine, which leaves the id
    // alone for a null field.
    EXPECT_EQ(loader.findEvaluator(nullptr, id), nullptr);
    EXPECT_EQ(id, nullptr);
    KoFdFieldValue value(2.5);
    EXPECT_EQ(value.dataType(), KoValue::kTypeDouble);
    EXPECT_TRUE(value.isKindOf(KoValue::desc()));
    EXPECT_TRUE(KoFdFieldEvaluator2::desc()->isDerivedFrom(KoFdFieldEvaluator::desc()));
}

namespace {

/// Declares the tests' evaluator module in the settings, for the ids "KoTestEval" and "KoTestOther".
void declareTestModule()
{
    const std::u16string folder = utf16FromUtf8(KODB_TEST_MODULE_FOLDER);
    SettingsKey key;
    // An ASSERT that fails in this helper leaves the helper only, and the calling test goes on. A
    // later failure to find the module may therefore have its cause here.
    ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser, kodb::productApplicationsPath() + u"/TestEvaluators", key),
              SystemError::success);
    // The ids are separated by semicolons. The first is written in capitals while the tests ask
    // for "KoTestEval", so the lookup has to match across case.
    ASSERT_EQ(key.write(u"FIELDEVALUATORS", SettingValue::ofText(u"KOTESTEVAL;KoTestOther")), SystemError::success);
    ASSERT_EQ(key.write(u"LOADER", SettingValue::ofText(folder + u"/kodbtest_fieldeval.krx")), SystemError::success);
}

void loadTheDeclaredModules()
{
    // The host is local, so the previous one is put back at the end, after the module has been
    // unloaded.
    LoadingHost host;
    KoDbHostApplicationServices* previous = kodbHostApplicationServices();
    ASSERT_EQ(kodbSetHostApplicationServices(&host), Tarn::eOk);
    declareTestModule();
    KoFdFieldEngine* engine = kodbGetFieldEngine();
    // An unknown id gives null and loads nothing. As the first lookup it also makes the engine
    // read the declarations, which is why the module is declared before it.
    EXPECT_EQ(engine->getEvaluator(u"Nobody"), nullptr);
    EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_fieldeval.krx"));

    // The module is loaded in the middle of an evaluation: its reactor hears the begin at once, and the end with
    // the others.
    ASSERT_EQ(kodbBeginEvaluateFields(1, nullptr), Tarn::eOk);
    // The declared ids are compared without regard to case.
    KoFdFieldEvaluator* evaluator = engine->getEvaluator(u"KoTestEval");
    ASSERT_NE(evaluator, nullptr);
    EXPECT_EQ(std::u16string(evaluator->evaluatorId()), u"KoTestEval");
    EXPECT_TRUE(korxAppIsLoaded(u"kodbtest_fieldeval.krx"));
    // The function is looked up by name in the loaded module, and the cast must match its real
    // signature. It returns the reactor's counts, begins at index 0 and ends at index 1. The
    // pointer must not be called once the module is unloaded.
    auto counts = reinterpret_cast<std::int32_t* (*)()>(
        korxGetServiceSymbolAddr(u"FieldFixtureService", u"fieldFixtureReactorCounts"));
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts()[0], 1);
    ASSERT_EQ(kodbEndEvaluateFields(1, nullptr), Tarn::eOk);
    EXPECT_EQ(counts()[1], 1);

    // Loaded once: the next id of the same module comes from its loader.
    EXPECT_EQ(engine->getEvaluator(u"KoTestOther"), evaluator);
    int marker = 0;
    const char16_t* id = nullptr;
    EXPECT_EQ(engine->findEvaluator(someField(marker), id), evaluator);
    EXPECT_EQ(std::u16string(id), u"KoTestEval");

    EXPECT_TRUE(korxUnloadModule(u"kodbtest_fieldeval.krx", true));
    // An exact zero can be expected here, since this fresh process registers no loaders but the
    // module's own, and unloading removes that one.
    EXPECT_EQ(engine->evaluatorLoaderCount(), 0);
    // By field, every declared module is tried in turn: it is loaded again.
    id = nullptr;
    // Compared with null only: the earlier evaluator pointer belonged to the unloaded module and
    // says nothing about the new one.
    EXPECT_NE(engine->findEvaluator(someField(marker), id), nullptr);
    EXPECT_TRUE(korxUnloadModule(u"kodbtest_fieldeval.krx", true));
    (void)kodbSetHostApplicationServices(previous);
}

} // namespace

TEST(FieldEngine, LoadsTheModulesThatTheSettingsDeclare)
{
    inFreshProcess(loadTheDeclaredModules);
}

// A host may end with an evaluator module loaded: the module unregisters its loader and reactor from the engine as
// the library unloads it.
TEST(FieldEngine, AModuleLeftLoadedUnloadsWithTheLibrary)
{
    inFreshProcess([] {
        // Static, because the module stays loaded and this host stays installed when the lambda
        // returns. A local host would be gone by the time the library shuts down.
        static LoadingHost host;
        ASSERT_EQ(kodbSetHostApplicationServices(&host), Tarn::eOk);
        declareTestModule();
        EXPECT_NE(kodbGetFieldEngine()->getEvaluator(u"KoTestEval"), nullptr);
        EXPECT_TRUE(korxAppIsLoaded(u"kodbtest_fieldeval.krx"));
    });
}

// The declared modules are read at the first lookup that no loader answers, and only then.
TEST(FieldEngine, ReadsTheDeclaredModulesOnce)
{
    inFreshProcess([] {
        LoadingHost host;
        KoDbHostApplicationServices* previous = kodbHostApplicationServices();
        ASSERT_EQ(kodbSetHostApplicationServices(&host), Tarn::eOk);
        // This lookup comes before the declaration and finds none. The engine keeps that result,
        // so the same id still gives null after declareTestModule.
        EXPECT_EQ(kodbGetFieldEngine()->getEvaluator(u"KoTestEval"), nullptr);
        declareTestModule();
        EXPECT_EQ(kodbGetFieldEngine()->getEvaluator(u"KoTestEval"), nullptr);
        EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_fieldeval.krx"));
        (void)kodbSetHostApplicationServices(previous);
    });
}

// A host that did not allow loading when the first module had to be loaded never does in this process.
TEST(FieldEngine, AHostThatRefusesLoadingIsAskedOnce)
{
    inFreshProcess([] {
        RefusingHost host;
        KoDbHostApplicationServices* previous = kodbHostApplicationServices();
        ASSERT_EQ(kodbSetHostApplicationServices(&host), Tarn::eOk);
        declareTestModule();
        // The module is declared before the first lookup here, so null comes from the refusal to
        // load and not from a missing declaration.
        EXPECT_EQ(kodbGetFieldEngine()->getEvaluator(u"KoTestEval"), nullptr);
        host.allowLoading();
        // The permission given in between comes too late: the first refusal stands, and the module
        // stays unloaded.
        EXPECT_EQ(kodbGetFieldEngine()->getEvaluator(u"KoTestEval"), nullptr);
        EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_fieldeval.krx"));
        (void)kodbSetHostApplicationServices(previous);
    });
}
