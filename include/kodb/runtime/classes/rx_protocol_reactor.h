#pragma once

#include <kodb/runtime/classes/rx_service.h>

/// A reactor that callers attach to a class through its reactor manager; its class decides the list it joins.
class KODB_API KoRxProtocolReactor : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxProtocolReactor);
};

/// Walks one list of reactors.
class KODB_API KoRxProtocolReactorIterator : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxProtocolReactorIterator);

    virtual KoRxClass* reactorClass() const = 0;
    virtual void start() = 0;
    virtual bool next() = 0;
    virtual bool done() const = 0;
    virtual KoRxProtocolReactor* object() const = 0;
};

/// The reactors of one reactor class attached to a class, in the order they were added. It does not own them.
class KODB_API KoRxProtocolReactorList : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxProtocolReactorList);

    virtual KoRxClass* reactorClass() const = 0;
    /// eNullObjectPointer for null, eWrongObjectType for a reactor not of the list's class; eOk also when the
    /// reactor is a member already.
    virtual Tarn::ErrorStatus addReactor(KoRxProtocolReactor* reactor) = 0;
    virtual void removeReactor(KoRxProtocolReactor* reactor) = 0;
    /// A new iterator on the first reactor; the caller deletes it.
    virtual KoRxProtocolReactorIterator* newIterator() = 0;
};

/// Walks the lists of a manager.
class KODB_API KoRxProtocolReactorListIterator : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxProtocolReactorListIterator);

    virtual void start() = 0;
    virtual bool next() = 0;
    virtual bool done() const = 0;
    virtual KoRxProtocolReactorList* object() const = 0;
};

/// The reactor lists of one class, by reactor class. Classes derived from it share it unless they asked for their
/// own before it was made.
class KODB_API KoRxProtocolReactorManager : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxProtocolReactorManager);

    /// The list for a reactor class, made on first use.
    virtual KoRxProtocolReactorList* createReactorList(KoRxClass* reactorClass) = 0;
    virtual KoRxProtocolReactorListIterator* newIterator() = 0;
};

/// The service that gives each class its reactor manager ("ProtocolReactorManager").
class KODB_API KoRxProtocolReactorManagerFactory : public KoRxService
{
    KORX_DECLARE_MEMBERS(KoRxProtocolReactorManagerFactory);

    /// The manager of a class, made and attached as a protocol extension on first use; null when the class carries
    /// something else under that protocol.
    virtual KoRxProtocolReactorManager* managerForClass(KoRxClass* aClass) = 0;
};
