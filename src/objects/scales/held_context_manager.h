#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>

class KoDbObject;
class KoDbObjectContextDataManager;

namespace kodb {

/// What the protocol extensions of the classes that keep their context-data manager in their implementation share.
/// `stateOf` is the member of class `Object` that gives an object's implementation (null when it has none), which
/// answers contextManager() and setContextManager().

/// The manager such an object keeps; null for an object of another class or one that keeps none.
template <class Object, class State>
KoDbObjectContextDataManager* heldContextManager(const KoDbObject* object, State* (Object::*stateOf)() const)
{
    const Object* typed = Object::cast(object);
    const State* state = typed ? (typed->*stateOf)() : nullptr;
    return state ? state->contextManager() : nullptr;
}

/// Gives such an object the manager, which it owns from then on; the manager it held before is the caller's to
/// delete. eNullObjectPointer without an object, eInvalidInput for one of another class or without an
/// implementation.
template <class Object, class State>
Tarn::ErrorStatus storeHeldContextManager(KoDbObject* object, KoDbObjectContextDataManager* manager,
                                          State* (Object::*stateOf)() const)
{
    if (!object)
        return Tarn::eNullObjectPointer;
    Object* typed = Object::cast(object);
    State* state = typed ? (typed->*stateOf)() : nullptr;
    if (!state)
        return Tarn::eInvalidInput;
    state->setContextManager(manager);
    return Tarn::eOk;
}

/// What the synchronizeContextData of those classes shares: the object's data for the context, of class `Data`,
/// hands its shared values to every other data of that class by `copy(given, other)`. eNullObjectPointer without an
/// object, eInvalidInput when the context has no data of that class.
template <class Data, class Copy>
Tarn::ErrorStatus synchronizeEveryScale(const KoDbObjectContextPE& pe, const KoDbObject* object,
                                        const KoDbObjectContext& context, Copy copy)
{
    if (!object)
        return Tarn::eNullObjectPointer;
    KoDbContextDataSubManager* subManager = pe.getContextDataSubManager(object, context, false, false);
    const Data* given = subManager ? Data::cast(subManager->getContextData(context, false)) : nullptr;
    if (!given)
        return Tarn::eInvalidInput;
    for (int i = 0; i < subManager->numContexts(false); ++i) {
        Data* other = Data::cast(subManager->getContextData(i, false));
        if (other && other != given)
            copy(*given, *other);
    }
    return Tarn::eOk;
}

/// What the save of such an object's context data under its class's own extension comes to when its manager holds
/// the default data alone: the save would store nothing and only let the manager forget a cached drawing that is
/// not the object's, which is done here without the extension's look-up and the manager's walk. True when that was
/// all (also with no manager: there is nothing to save); false when the manager holds data beside the defaults, which
/// the extension's save stores.
inline bool saveDefaultsOnlyContextData(const KoDbObject& object, KoDbObjectContextDataManager* manager)
{
    if (!manager)
        return true;
    for (int index = 0, count = manager->numSubManagers(); index < count; ++index)
        if (manager->getSubManager(index)->numContexts(false) != 0)
            return false;
    manager->validateCachedPointers(&object);
    return true;
}

} // namespace kodb
