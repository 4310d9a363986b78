#include "runtime/classes/protocol_reactors.h"

#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <algorithm>

KORX_NO_CONS_DEFINE_MEMBERS(KoRxProtocolReactor, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoRxProtocolReactorIterator, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoRxProtocolReactorList, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoRxProtocolReactorListIterator, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoRxProtocolReactorManager, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoRxProtocolReactorManagerFactory, KoRxService)

namespace {

class KoRxImpProtocolReactorIterator : public KoRxProtocolReactorIterator
{
public:
    explicit KoRxImpProtocolReactorIterator(const KoRxImpProtocolReactorList& list)
        : mList(list), mPosition(list.reactors().begin())
    {}
    KoRxClass* reactorClass() const override { return mList.reactorClass(); }
    void start() override { mPosition = mList.reactors().begin(); }
    bool next() override
    {
        if (mPosition != mList.reactors().end())
            ++mPosition;
        return mPosition != mList.reactors().end();
    }
    bool done() const override { return mPosition == mList.reactors().end(); }
    KoRxProtocolReactor* object() const override { return done() ? nullptr : *mPosition; }

private:
    const KoRxImpProtocolReactorList& mList;
    std::list<KoRxProtocolReactor*>::const_iterator mPosition;
};

class KoRxImpProtocolReactorListIterator : public KoRxProtocolReactorListIterator
{
public:
    explicit KoRxImpProtocolReactorListIterator(const KoRxImpProtocolReactorManager::Lists& lists)
        : mLists(lists), mPosition(lists.begin())
    {}
    void start() override { mPosition = mLists.begin(); }
    bool next() override
    {
        if (mPosition != mLists.end())
            ++mPosition;
        return mPosition != mLists.end();
    }
    bool done() const override { return mPosition == mLists.end(); }
    KoRxProtocolReactorList* object() const override { return done() ? nullptr : mPosition->second.get(); }

private:
    const KoRxImpProtocolReactorManager::Lists& mLists;
    KoRxImpProtocolReactorManager::Lists::const_iterator mPosition;
};

} // namespace

Tarn::ErrorStatus KoRxImpProtocolReactorList::addReactor(KoRxProtocolReactor* reactor)
{
    if (!reactor)
        return Tarn::eNullObjectPointer;
    if (!reactor->isKindOf(mReactorClass))
        return Tarn::eWrongObjectType;
    if (std::find(mReactors.begin(), mReactors.end(), reactor) == mReactors.end())
        mReactors.push_back(reactor);
    return Tarn::eOk;
}

void KoRxImpProtocolReactorList::removeReactor(KoRxProtocolReactor* reactor)
{
    if (reactor && reactor->isKindOf(mReactorClass))
        mReactors.remove(reactor);
}

KoRxProtocolReactorIterator* KoRxImpProtocolReactorList::newIterator()
{
    return new KoRxImpProtocolReactorIterator(*this);
}

KoRxProtocolReactorList* KoRxImpProtocolReactorManager::createReactorList(KoRxClass* reactorClass)
{
    std::unique_ptr<KoRxImpProtocolReactorList>& list = mLists[reactorClass];
    if (!list)
        list = std::make_unique<KoRxImpProtocolReactorList>(reactorClass);
    return list.get();
}

KoRxProtocolReactorListIterator* KoRxImpProtocolReactorManager::newIterator()
{
    return new KoRxImpProtocolReactorListIterator(mLists);
}

KoRxImpProtocolReactorManagerFactory::~KoRxImpProtocolReactorManagerFactory()
{
    while (!m_Managers.empty()) {
        delete m_Managers.back();
        m_Managers.pop_back();
    }
}

KoRxProtocolReactorManager* KoRxImpProtocolReactorManagerFactory::managerForClass(KoRxClass* aClass)
{
    if (!aClass)
        return nullptr;
    KoRxClass* protocol = KoRxProtocolReactorManager::desc();
    if (KoRxObject* found = aClass->queryX(protocol))
        return KoRxProtocolReactorManager::cast(found);
    auto* manager = new KoRxImpProtocolReactorManager;
    m_Managers.push_back(manager);
    (void)aClass->addX(protocol, manager);
    return manager;
}
