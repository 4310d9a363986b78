/*
 * Checks protocol reactors, services, the kernel's factory calls and the default event reactor.
 * The reactor manager factory is reached through the system registry, and a manager found for a
 * class hands out one reactor list per reactor class. The reactor fixture registers two classes of
 * its own for this and takes them out again afterwards. The other tests work on local objects and
 * on what the runtime has already registered.
 */
#include "support/test_host.h"

#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_event.h>
#include <kodb/runtime/classes/rx_kernel.h>
#include <kodb/runtime/classes/rx_protocol_reactor.h>
#include <kodb/runtime/classes/rx_service.h>
#include <kodb/runtime/classes/rx_set.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/classes/rx_text_string.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Goes through two dictionaries: the registry yields the service dictionary, which yields the
// factory. The service dictionary must exist, as it is used without a null test.
KoRxProtocolReactorManagerFactory* factory()
{
    KoRxDictionary* services = KoRxDictionary::cast(korxSysRegistry()->getAt(u"ServiceDictionary"));
    return KoRxProtocolReactorManagerFactory::cast(services->getAt(u"ProtocolReactorManager"));
}

class Reactors : public testing::Test
{
protected:
    void SetUp() override
    {
        // Parents are given by name, so the hierarchy is built once both classes are registered.
        mBase = newKoRxClass(u"TestReactorBase", u"KoRxObject");
        mDerived = newKoRxClass(u"TestReactorDerived", u"TestReactorBase");
        korxBuildClassHierarchy();
    }
    // Frees both names for the next SetUp, the derived class before its base. The host is a member
    // and so still exists here.
    void TearDown() override
    {
        (void)korxSysClasses()->remove(u"TestReactorDerived");
        (void)korxSysClasses()->remove(u"TestReactorBase");
    }

    kodb::test::TestHost mHost;
    KoRxClass* mBase = nullptr;
    KoRxClass* mDerived = nullptr;
};

TEST_F(Reactors, DerivedClassesShareTheirBasesManager)
{
    ASSERT_NE(factory(), nullptr);
    KoRxProtocolReactorManager* manager = factory()->managerForClass(mBase);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(factory()->managerForClass(mBase), manager);
    // The base was asked first and has a manager by now; the derived class finds that one instead
    // of getting its own.
    EXPECT_EQ(factory()->managerForClass(mDerived), manager);

    KoRxProtocolReactorList* list = manager->createReactorList(KoRxProtocolReactor::desc());
    EXPECT_EQ(manager->createReactorList(KoRxProtocolReactor::desc()), list);
    KoRxProtocolReactor reactor;
    EXPECT_EQ(list->addReactor(&reactor), Tarn::eOk);
    // Adding the same reactor again succeeds but does not store it twice, which is why the walk
    // below counts 1.
    EXPECT_EQ(list->addReactor(&reactor), Tarn::eOk);
    EXPECT_EQ(list->addReactor(nullptr), Tarn::eNullObjectPointer);
    // A list takes only reactors of its reactor class.
    EXPECT_EQ(manager->createReactorList(mBase)->addReactor(&reactor), Tarn::eWrongObjectType);
    std::unique_ptr<KoRxProtocolReactorIterator> walk(list->newIterator());
    int count = 0;
    for (; !walk->done(); walk->next())
        ++count;
    EXPECT_EQ(count, 1);
    list->removeReactor(&reactor);
    // The iterator is rewound after the removal and then finds the list empty.
    walk->start();
    EXPECT_TRUE(walk->done());
    std::unique_ptr<KoRxProtocolReactorListIterator> lists(manager->newIterator());
    EXPECT_EQ(lists->object(), list);
    (void)mBase->delX(KoRxProtocolReactorManager::desc());
}

class Provider : public KoRxService
{};

TEST(Services, CountUsersAndNeedAProvider)
{
    // Users are counted only once the service has system info. Any object will do for that, even a
    // text string. Two additions and three removals then end at zero, not below it, so the service
    // is unloadable again.
    Provider service;
    service.addDependency();
    EXPECT_TRUE(service.unloadable()); // no provider: nothing is counted
    service.setSysInfo(new KoRxTextString(u"not a module record", 0));
    service.addDependency();
    service.addDependency();
    EXPECT_FALSE(service.unloadable());
    service.removeDependency();
    service.removeDependency();
    service.removeDependency(); // unbalanced: ignored
    EXPECT_TRUE(service.unloadable());
    EXPECT_TRUE(korxServiceIsRegistered(u"KernelServices"));
    EXPECT_FALSE(korxServiceIsRegistered(u"NoSuchService"));
}

TEST(Kernel, MakesDictionariesAndSets)
{
    KoRxKernel* kernel = korxKernel();
    ASSERT_NE(kernel, nullptr);
    std::unique_ptr<KoRxDictionary> typed(kernel->newKoRxDictionary(KoRxTextString::desc()));
    KoRxObject anything;
    (void)typed->setAt(u"any", &anything); // the class is recorded, not tested
    EXPECT_EQ(typed->numEntries(), 1u);
    std::unique_ptr<KoRxDictionary> sorted(kernel->newKoRxDictionary(true, true));
    EXPECT_TRUE(sorted->isKeyOrdered());
    EXPECT_FALSE(sorted->matchesCase());
    std::unique_ptr<KoRxSet> set(kernel->newKoRxSet(false, KoRxTextString::desc()));
    // Unlike the typed dictionary above, a typed set does test the class, and it drops the object
    // without an error.
    set->add(&anything);
    EXPECT_EQ(set->numElements(), 0);
}

TEST(EventReactors, DoNothingUnlessOverridden)
{
    KoRxEventReactor reactor;
    // The default handlers must not touch their argument, so null is enough to call them.
    reactor.databaseConstructed(nullptr);
    reactor.abortSave(nullptr);
    EXPECT_TRUE(reactor.isKindOf(KoRxEventReactor::desc()));
}

} // namespace
