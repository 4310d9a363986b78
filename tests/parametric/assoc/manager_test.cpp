/*
 * Checks where the association manager and a network are kept in a drawing, and when that network
 * evaluates. Both objects sit two dictionaries deep, under a key that the caller chooses and then
 * a fixed inner key. The fixture CommandBoundaries ties a document lock to a drawing whose network
 * holds one variable, so a test can mark the network changed and watch its status as the lock is
 * taken and released for various commands. The last tests cover the evaluation callback: its mode,
 * its command name and its printed messages. Where a test has a drawing, the host is made before
 * it.
 */
#include <kodb/database/core/lock.h>
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/parametric/assoc/assoc_geom_dependency.h>
#include <kodb/parametric/assoc/assoc_manager.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/assoc_value_dependency.h>
#include <kodb/parametric/assoc/assoc_variable.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "parametric/assoc/assoc_fixture.h"
#include "parametric/assoc/evaluation_callbacks.h"

#include <gtest/gtest.h>

namespace {

// Gives -1 when the dictionary cannot be opened, which keeps that failure apart from an empty
// dictionary's 0.
int entries(KoDbObjectId dictionaryId)
{
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
    return dictionary.status() == Tarn::eOk ? static_cast<int>(dictionary->numEntries()) : -1;
}

// Every persistent class of the framework registers again with a callback for the application name of its proxies,
// keeping the class that is there and its proxy flags.
TEST(AssocClasses, RegisterAgainWithAnApplicationCallback)
{
    kodb::test::AssocHost host;
    // The callback leaves its name argument alone, since the test looks at the class descriptors
    // and not at any proxy name.
    const KoRxAppNameCallback callback = [](const KoRxClass*, char16_t*&, std::int32_t) {};
    // Pairs two static functions of one class, so that all seven classes run through the same loop
    // body.
    struct Kind
    {
        KoRxClass* (*desc)();
        void (*rxInit)(KoRxAppNameCallback);
    };
    for (const Kind kind :
         {Kind{KoDbAssocManager::desc, KoDbAssocManager::rxInit},
          Kind{KoDbAssocNetwork::desc, KoDbAssocNetwork::rxInit}, Kind{KoDbAssocAction::desc, KoDbAssocAction::rxInit},
          Kind{KoDbAssocDependency::desc, KoDbAssocDependency::rxInit},
          Kind{KoDbAssocGeomDependency::desc, KoDbAssocGeomDependency::rxInit},
          Kind{KoDbAssocValueDependency::desc, KoDbAssocValueDependency::rxInit},
          Kind{KoDbAssocVariable::desc, KoDbAssocVariable::rxInit}}) {
        // The descriptor is fetched before rxInit runs, so comparing pointers afterwards shows
        // whether the class was replaced.
        KoRxClass* registered = kind.desc();
        ASSERT_NE(registered, nullptr);
        kind.rxInit(callback);
        EXPECT_EQ(kind.desc(), registered);
        EXPECT_EQ(registered->proxyFlags(), 1024);
    }
}

// The path is named objects dictionary, then "MINE", then "TARN_ASSOCMANAGER", then the manager.
// The test walks it by hand instead of trusting the id that getInstanceFromDatabase returns.
TEST(AssocManager, IsFoundOrMadeUnderItsTwoKeys)
{
    kodb::test::AssocHost host;
    KoDbDatabase drawing;
    // Counted beforehand because a new drawing may have entries of its own; the check compares
    // with this number, not with zero.
    const int before = entries(drawing.namedObjectsDictionaryId());
    EXPECT_TRUE(KoDbAssocManager::getInstanceFromDatabase(&drawing, false, KoString()).isNull());
    EXPECT_EQ(entries(drawing.namedObjectsDictionaryId()), before) << "nothing is made unless asked";
    const KoDbObjectId made = KoDbAssocManager::getInstanceFromDatabase(&drawing, true, KoString(u"MINE"));
    ASSERT_FALSE(made.isNull());
    // The create flag is true again, yet the same id has to come back: the flag permits making a
    // manager and does not force it.
    EXPECT_EQ(KoDbAssocManager::getInstanceFromDatabase(&drawing, true, KoString(u"MINE")), made);
    KoDbObjectPointer<KoDbDictionary> names(drawing.namedObjectsDictionaryId(), KoDb::kForRead);
    KoDbObjectId inner;
    ASSERT_EQ(names->getAt(u"MINE", inner), Tarn::eOk);
    KoDbObjectPointer<KoDbDictionary> dictionary(inner, KoDb::kForRead);
    KoDbObjectId found;
    EXPECT_EQ(dictionary->getAt(u"TARN_ASSOCMANAGER", found), Tarn::eOk);
    EXPECT_EQ(found, made);
    // One entry after two creating calls shows that the second call filed nothing more beside the
    // first manager.
    EXPECT_EQ(dictionary->numEntries(), 1u);
}

TEST(AssocManager, ANetworkUnderACustomKeyStaysUnderTheFixedInnerKey)
{
    kodb::test::AssocHost host;
    KoDbDatabase drawing;
    const KoDbObjectId network =
        KoDbAssocNetwork::getInstanceFromDictionary(drawing.namedObjectsDictionaryId(), true, KoString(u"OURS"));
    ASSERT_FALSE(network.isNull());
    KoDbObjectPointer<KoDbDictionary> names(drawing.namedObjectsDictionaryId(), KoDb::kForRead);
    KoDbObjectId inner;
    ASSERT_EQ(names->getAt(u"OURS", inner), Tarn::eOk);
    KoDbObjectPointer<KoDbDictionary> dictionary(inner, KoDb::kForRead);
    KoDbObjectId found;
    EXPECT_EQ(dictionary->getAt(u"TARN_ASSOCNETWORK", found), Tarn::eOk);
    EXPECT_EQ(found, network);
}

TEST(AssocManager, FilesItsNetworkAndRefusesAnotherVersion)
{
    kodb::test::AssocHost host;
    KoDbDatabase drawing;
    const KoDbObjectId id = KoDbAssocManager::getInstanceFromDatabase(&drawing, true, KoString());
    KoDbObjectPointer<KoDbAssocManager> manager(id, KoDb::kForWrite);
    KoDbMemoryZsfFiler filer(&drawing);
    // The qualified call bypasses virtual dispatch, so the filer gets the fields of KoDbObject
    // alone. The number 1 written next then stands where the manager's reader expects its own
    // version, and the read has to end in eMakeMeProxy.
    ASSERT_EQ(manager->KoDbObject::zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.writeUInt16(1), Tarn::eOk);
    // Writing left the position at the end, so the filer goes back to the start before the same
    // data is read.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    EXPECT_EQ(manager->zsfInFields(&filer), Tarn::eMakeMeProxy);
}

// The drawing's network evaluates when its document is locked for write and when that lock is released, but not
// for the listed commands.
class CommandBoundaries : public ::testing::Test
{
protected:
    // Builds the network under a write lock, so that giving up the lock at the end is itself a
    // command boundary. Failures are reported with EXPECT, as the ASSERT macros return from the
    // function and cannot be used in a constructor.
    CommandBoundaries()
    {
        // A static pointer now refers to a member of this fixture, so the destructor has to clear
        // it before the member is gone.
        KoDbImpLock::m_pCurProc = &context;
        KoDbImpDatabase::of(&drawing)->setDocumentLock(&lock);
        EXPECT_EQ(lock.setLocked(KoAp::kWrite, u"SETUP", false), Tarn::eOk);
        // Making the network also puts a reactor on the drawing: the first test finds one before
        // it has added any.
        network = KoDbAssocNetwork::getInstanceFromDatabase(&drawing, true, KoString(u"TARN_2009_WORKS_ASSOCNETWORK"));
        auto* variable = new KoDbAssocVariable;
        EXPECT_EQ(drawing.addKoDbObject(variableId, variable), Tarn::eOk);
        (void)variable->close();
        {
            // The block closes the network before the lock is released, so the evaluation on
            // release does not meet it still open for write.
            KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
            EXPECT_EQ(opened->addAction(variableId, true), Tarn::eOk);
        }
        EXPECT_EQ(lock.setUnlocked(), Tarn::eOk);
    }
    // Runs before the members are destroyed. The lock is declared after the drawing and so dies
    // first; without setDocumentLock(nullptr) the drawing would be left with a pointer to a dead
    // lock.
    ~CommandBoundaries() override
    {
        KoDbAssocDatabaseReactorManager::removeReactor(&drawing);
        KoDbImpDatabase::of(&drawing)->setDocumentLock(nullptr);
        KoDbImpLock::m_pCurProc = nullptr;
    }

    // The pointer closes the network on return, so asking for the status leaves nothing open for
    // the next lock or evaluation.
    KoDbAssocStatus networkStatus() const
    {
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForRead);
        return opened->status();
    }

    // Setting the value marks the network changed even when the value is the same: the second call
    // in a test writes 1.0 over 1.0 and the status still becomes kAssocStatusChanged. A failed
    // ASSERT here leaves this helper, not the calling test.
    void touch()
    {
        KoDbObjectPointer<KoDbAssocVariable> variable(variableId, KoDb::kForWrite);
        ASSERT_EQ(variable->setValue(KoDbEvalVariant(1.0)), Tarn::eOk);
    }

    // Declared first, so the host exists before the drawing and outlives it.
    kodb::test::AssocHost host;
    int context = 0;
    KoDbDatabase drawing;
    KoDbImpLock lock;
    KoDbObjectId network;
    KoDbObjectId variableId;
};

// Follows one pending change through the boundaries. UNDO leaves it pending on release; DOCINIT
// skips it on locking but evaluates on release; a change left by U is picked up as soon as MOVE
// takes the lock.
TEST_F(CommandBoundaries, TheLockOfACommandEvaluatesButDocinitAndUndoDoNot)
{
    ASSERT_TRUE(KoDbAssocDatabaseReactorManager::hasReactor(&drawing));
    // A second reactor is asked for on purpose; the statuses below must come out the same with the
    // repeated call.
    KoDbAssocDatabaseReactorManager::addReactor(&drawing);
    EXPECT_EQ(networkStatus(), kAssocStatusUpToDate) << "releasing the lock of the set-up";
    ASSERT_EQ(lock.setLocked(KoAp::kWrite, u"UNDO", false), Tarn::eOk);
    touch();
    ASSERT_EQ(lock.setUnlocked(), Tarn::eOk);
    EXPECT_EQ(networkStatus(), kAssocStatusChanged) << "releasing the lock of UNDO";
    ASSERT_EQ(lock.setLocked(KoAp::kWrite, u"DOCINIT", false), Tarn::eOk);
    EXPECT_EQ(networkStatus(), kAssocStatusChanged) << "locking for DOCINIT";
    ASSERT_EQ(lock.setUnlocked(), Tarn::eOk);
    EXPECT_EQ(networkStatus(), kAssocStatusUpToDate) << "releasing the lock of DOCINIT";
    ASSERT_EQ(lock.setLocked(KoAp::kWrite, u"U", false), Tarn::eOk);
    touch();
    ASSERT_EQ(lock.setUnlocked(), Tarn::eOk);
    // An ASSERT, because the check after locking for MOVE proves nothing unless the network is
    // still changed here.
    ASSERT_EQ(networkStatus(), kAssocStatusChanged);
    ASSERT_EQ(lock.setLocked(KoAp::kWrite, u"MOVE", false), Tarn::eOk);
    EXPECT_EQ(networkStatus(), kAssocStatusUpToDate) << "locking for another command";
    ASSERT_EQ(lock.setUnlocked(), Tarn::eOk);
}

TEST_F(CommandBoundaries, TheReactorGoesWithItsDatabase)
{
    KoDbImpDatabase::of(&drawing)->setDocumentLock(nullptr);
    // On the heap, so that the database can end in the middle of the test, between the two checks.
    auto* other = new KoDbDatabase;
    (void)KoDbAssocNetwork::getInstanceFromDatabase(other, true, KoString());
    EXPECT_TRUE(KoDbAssocDatabaseReactorManager::hasReactor(other));
    delete other;
    EXPECT_FALSE(KoDbAssocDatabaseReactorManager::hasReactor(other));
}

// A leading # and the letter case do not count, so "#trim" is treated as TRIM. The whole name has
// to match: TRIMMER stays in normal mode. A null command is accepted and is normal too.
TEST(EvaluationCallback, TheEditingCommandsModifyWhateverTheirCase)
{
    struct Case
    {
        const char16_t* command;
        KoDbAssocEvaluationMode mode;
    };
    const Case cases[] = {{u"TRIM", kAssocEvaluationModifyingMode},   {u"#trim", kAssocEvaluationModifyingMode},
                          {u"Fillet", kAssocEvaluationModifyingMode}, {u"TRIMMER", kAssocEvaluationNormalMode},
                          {u"MOVE", kAssocEvaluationNormalMode},      {nullptr, kAssocEvaluationNormalMode}};
    for (const Case& c : cases)
        EXPECT_EQ(MyEvaluationCallback(c.command).evaluationMode(), c.mode);
    EXPECT_EQ(MyEvaluationCallback(u"#break").commandName(), KoString(u"BREAK"));
}

} // namespace

TEST(EvaluationCallback, PrintsNestedEvaluationsOneSpaceDeeper)
{
    kodb::test::AssocHost host;
    KoDbDatabase drawing;
    const KoDbObjectId network = KoDbAssocNetwork::getInstanceFromDatabase(&drawing, true, KoString());
    auto* variable = new KoDbAssocVariable;
    KoDbObjectId id;
    ASSERT_EQ(drawing.addKoDbObject(id, variable), Tarn::eOk);
    ASSERT_EQ(variable->setName(KoString(u"w"), false), Tarn::eOk);
    (void)variable->close();
    KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
    ASSERT_EQ(opened->addAction(id, true), Tarn::eOk);
    // The switch is static and would reach later tests, so it is turned off again right after the
    // evaluation.
    KoDbAssocDatabaseReactorManager::setPrintEvaluationMessages(true);
    // Drops whatever the set-up printed, leaving the output of this one evaluation to compare.
    host.clearOutput();
    MyEvaluationCallback callback(u"MOVE");
    opened->evaluate(&callback);
    KoDbAssocDatabaseReactorManager::setPrintEvaluationMessages(false);
    // The network's lines start with one space and the variable's with two, and the variable's
    // pair lies between the network's begin and end. The variable has a name and prints it after
    // its class, on the begin line alone.
    EXPECT_EQ(host.output(),
              u"\n begin: KoDbAssocNetwork\n\n  begin: KoDbAssocVariable name=w\n\n  end:   KoDbAssocVariable\n"
              u"\n end:   KoDbAssocNetwork\n");
}
