/*
 * Works out which actions a change reaches, and traces evaluations as they run. The collector
 * walks by recursion from an object to its dependencies, from these to their actions, up through
 * the owning networks and, on request, down into a network's own actions. Its map of requests
 * already seen is what ends the recursion. The second class derives the evaluation mode from the
 * command name and keeps a depth counter that indents the trace, so its begin and end calls must
 * come in pairs.
 */
#include "parametric/assoc/evaluation_callbacks.h"

#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/character_tests.h>
#include <kodb/parametric/assoc/assoc_action.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_manager.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/assoc_variable.h>
#include <kodb/runtime/classes/rx_class.h>

#include <string>

// The collector

AllActionsToEvaluate::AllActionsToEvaluate() : mActions(0, 8) {}

AllActionsToEvaluate::~AllActionsToEvaluate() = default;

// A repeated request goes on only if it raises the status level or asks for a network's own
// actions for the first time. Take action A in network N: a request for N with owned actions lists
// N, then reaches A, which lists itself and asks for N again; N has nothing new to raise, so the
// walk stops with N, A.
void AllActionsToEvaluate::needsToEvaluate(KoDbObjectId objectId, KoDbAssocStatus newStatus, bool ownedActionsAlso)
{
    if (objectId.isNull())
        return;
    const KoRxClass* objectClass = objectId.objectClass();
    if (!objectClass)
        return;
    const bool isNetwork = objectClass->isDerivedFrom(KoDbAssocNetwork::desc());
    bool flagRaised = false;
    bool statusRaised = false;
    if (auto found = mSeen.find(objectId); found == mSeen.end()) {
        mSeen.emplace(objectId, Request{newStatus, ownedActionsAlso});
        flagRaised = statusRaised = true;
    } else {
        Request& seen = found->second;
        if (isNetwork && !seen.ownedActionsAlso && ownedActionsAlso) {
            seen.ownedActionsAlso = true;
            flagRaised = true;
        }
        // Levels are compared, not the status values themselves, so another status of the same
        // level does not replace the first.
        if (kodbAssocEvaluationLevel(seen.status) < kodbAssocEvaluationLevel(newStatus)) {
            seen.status = newStatus;
            statusRaised = true;
        }
        if (!flagRaised && !statusRaised)
            return;
    }
    // The object is opened for write only if its status will be set; a request that merely adds
    // the owned actions gets by with read access.
    const bool setStatus = kodbAssocNeedsEvaluation(newStatus) && statusRaised;
    const KoDb::OpenMode mode = setStatus ? KoDb::kForWrite : KoDb::kForRead;
    KoDbObjectId actionId;
    if (objectClass->isDerivedFrom(KoDbAssocAction::desc())) {
        KoDbSmartObjectPointer<KoDbAssocAction> action(objectId, mode);
        if (action.status() != Tarn::eOk || kodbAssocIsErasedOrInactive(action->status()))
            return;
        if (setStatus)
            (void)action->setStatus(newStatus, true, false);
        actionId = objectId;
    } else if (objectClass->isDerivedFrom(KoDbAssocDependency::desc())) {
        KoDbSmartObjectPointer<KoDbAssocDependency> dependency(objectId, mode);
        if (dependency.status() != Tarn::eOk || kodbAssocIsErasedOrInactive(dependency->status()))
            return;
        if (setStatus)
            (void)dependency->setStatus(newStatus, true);
        actionId = dependency->owningAction();
    } else {
        // Any other object is not listed itself; the request passes to the dependencies on it.
        // Their ids are gathered first, so the object is closed before the recursion opens others.
        KoArray<KoDbObjectId> dependencies;
        {
            KoDbSmartObjectPointer<KoDbObject> object(objectId, KoDb::kForRead);
            if (object.status() != Tarn::eOk ||
                KoDbAssocDependency::getDependenciesOnObject(object.object(), true, true, dependencies) != Tarn::eOk)
                return;
        }
        for (const KoDbObjectId id : dependencies)
            needsToEvaluate(id, newStatus, true);
        return;
    }
    if (actionId.isNull())
        return;
    // The set answers whether the action is known, the array keeps the order; an action reached
    // again stays at its first place.
    if (mActionSet.insert(actionId).second)
        mActions.append(actionId);
    // The ids are copied out in a block of their own, so the action is no longer open when the
    // calls below go on to other objects.
    KoDbObjectId networkId;
    KoArray<KoDbObjectId> owned;
    {
        KoDbSmartObjectPointer<KoDbAssocAction> action(actionId, KoDb::kForRead);
        if (action.status() != Tarn::eOk)
            return;
        networkId = action->owningNetwork();
        if (flagRaised && ownedActionsAlso)
            if (const KoDbAssocNetwork* network = KoDbAssocNetwork::cast(action.object()))
                owned = network->getActions();
    }
    // Passing false keeps the request from spreading to the other actions of the network above.
    if (!networkId.isNull())
        needsToEvaluate(networkId, newStatus, false);
    for (const KoDbObjectId id : owned)
        needsToEvaluate(id, newStatus, ownedActionsAlso);
}

// The callback of a drawing's evaluation

namespace {

// The body part is left out when the body cannot be opened.
std::u16string classText(const KoDbAssocAction* action)
{
    std::u16string text = action->isA()->name();
    KoDbSmartObjectPointer<KoDbObject> body(action->actionBody(), KoDb::kForRead);
    if (body.status() == Tarn::eOk)
        text += std::u16string(u"(body=") + body->isA()->name() + u")";
    return text;
}

std::u16string nameText(const KoDbAssocAction* action)
{
    const KoDbAssocVariable* variable = KoDbAssocVariable::cast(action);
    if (!variable)
        return {};
    const char16_t* name = variable->name().kwszPtr();
    return std::u16string(u" name=") + (name ? name : u"");
}

// The trace goes out as plain text, never as a format.
void printTrace(std::int32_t depth, const std::u16string& line)
{
    // A depth of 2 gives a line break and two spaces. The lower bound matters because a negative
    // depth cast to size_t would ask for an enormous string.
    const std::u16string text = u"\n" + std::u16string(static_cast<std::size_t>(std::max(depth, 0)), u' ') + line;
    (void)aprintf(u"%s", text.c_str());
}

} // namespace

MyEvaluationCallback::MyEvaluationCallback(const char16_t* commandName)
{
    if (!commandName)
        return;
    std::u16string name(commandName);
    // Only one "#" is removed: "#trim" becomes "TRIM", but "##trim" becomes "#TRIM". The upper
    // case is what lets evaluationMode() compare exactly.
    if (!name.empty() && name.front() == u'#')
        name.erase(0, 1);
    for (char16_t& c : name)
        c = koutToUpper(c);
    mCommandName = KoString(name.c_str());
}

MyEvaluationCallback::~MyEvaluationCallback() = default;

KoDbAssocEvaluationMode MyEvaluationCallback::evaluationMode() const
{
    // A null pointer has to be caught here, as a string view cannot be built from one.
    const char16_t* name = mCommandName.kwszPtr();
    if (!name)
        return kAssocEvaluationNormalMode;
    const std::u16string_view command(name);
    for (const char16_t* editing : {u"BREAK", u"TRIM", u"EXTEND", u"CHAMFER", u"FILLET"})
        if (command == editing)
            return kAssocEvaluationModifyingMode;
    return kAssocEvaluationNormalMode;
}

void MyEvaluationCallback::beginEvaluation(KoDbAssocAction* action)
{
    // Counted even when nothing is printed, so the depth stays right if printing is switched on
    // midway. Raising it before printing, and lowering it after printing in endEvaluation, gives
    // both lines the same indent.
    ++mDepth;
    if (action && KoDbAssocDatabaseReactorManager::isPrintingEvaluationMessages())
        printTrace(mDepth, u"begin: " + classText(action) + nameText(action) + u"\n");
}

void MyEvaluationCallback::endEvaluation(KoDbAssocAction* action)
{
    if (action && KoDbAssocDatabaseReactorManager::isPrintingEvaluationMessages())
        printTrace(mDepth, u"end:   " + classText(action) + u"\n");
    --mDepth;
}

// Only traces the failure, at the depth of the evaluation under way; the error code and the
// objects passed are not used.
void MyEvaluationCallback::setEvaluationErrorStatus(KoDbAssocAction* action, Tarn::ErrorStatus, KoDbObjectId,
                                                    KoDbObject*, void*)
{
    if (action && KoDbAssocDatabaseReactorManager::isPrintingEvaluationMessages())
        printTrace(mDepth, std::u16string(u" failed: ") + action->isA()->name() + u"\n");
}

// Leaves the substitute pointer as the caller set it, so there is nothing for
// releaseSubstituteObject to give back.
void MyEvaluationCallback::getSubstituteObject(const KoDbAssocAction*, KoDbObjectId, bool, bool, KoDbObject*&) {}

void MyEvaluationCallback::releaseSubstituteObject(const KoDbAssocAction*, KoDbObjectId, KoDbObject*) {}

bool MyEvaluationCallback::cancelEvaluation()
{
    return false;
}
