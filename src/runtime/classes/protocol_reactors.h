#pragma once

#include <kodb/runtime/classes/rx_protocol_reactor.h>

#include <list>
#include <map>
#include <memory>
#include <vector>

class KoRxImpProtocolReactorList : public KoRxProtocolReactorList
{
public:
    explicit KoRxImpProtocolReactorList(KoRxClass* reactorClass) : mReactorClass(reactorClass) {}
    KoRxClass* reactorClass() const override { return mReactorClass; }
    Tarn::ErrorStatus addReactor(KoRxProtocolReactor* reactor) override;
    void removeReactor(KoRxProtocolReactor* reactor) override;
    KoRxProtocolReactorIterator* newIterator() override;
    const std::list<KoRxProtocolReactor*>& reactors() const { return mReactors; }

private:
    KoRxClass* mReactorClass;
    std::list<KoRxProtocolReactor*> mReactors;
};

class KoRxImpProtocolReactorManager : public KoRxProtocolReactorManager
{
public:
    KoRxProtocolReactorList* createReactorList(KoRxClass* reactorClass) override;
    KoRxProtocolReactorListIterator* newIterator() override;
    using Lists = std::map<KoRxClass*, std::unique_ptr<KoRxImpProtocolReactorList>>;

private:
    Lists mLists;
};

class KoRxImpProtocolReactorManagerFactory : public KoRxProtocolReactorManagerFactory
{
public:
    ~KoRxImpProtocolReactorManagerFactory() override;
    KoRxProtocolReactorManager* managerForClass(KoRxClass* aClass) override;

private:
    std::vector<KoRxImpProtocolReactorManager*> m_Managers;
};
