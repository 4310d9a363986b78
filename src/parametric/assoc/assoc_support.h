#pragma once

// What the classes of the associative framework share: the database's evaluation scope, the version that every
// record starts with, and the opening of the objects that they reach.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/parametric/assoc/assoc_action.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_status.h>
#include <kodb/parametric/assoc/evaluation_callback.h>

#include <cstdint>

class KoDbAssocDependency;
class KoDbAssocEvaluationCallback;
class KoDbDatabase;
class KoDbObject;
class KoDbZsfFiler;
class KoDbZtxFiler;

namespace kodb::assoc {

/// The one record version that the framework's classes write and read.
inline constexpr std::uint16_t kRecordVersion = 0;
/// The drawing and maintenance versions in which the framework's classes appeared.
inline constexpr std::int32_t kClassMaintenance = 53;
/// The proxy flags of the framework's persistent classes.
inline constexpr std::int32_t kClassProxyFlags = 1024;

/// How deeply associative evaluations nest in the database now; 0 when none runs (or without a database).
std::int32_t evaluationDepth(const KoDbDatabase* database);
/// The callback of the innermost evaluation; null when none runs or it has none.
KoDbAssocEvaluationCallback* currentCallback(const KoDbDatabase* database);

/// An evaluation under way in a database for the time of a scope: the depth goes up and the callback becomes
/// current, and both come back at its end, also when an exception leaves it. With a null callback it only makes
/// the notifications that a change causes be ignored.
class EvaluationScope
{
public:
    EvaluationScope(KoDbDatabase* database, KoDbAssocEvaluationCallback* callback);
    ~EvaluationScope();
    EvaluationScope(const EvaluationScope&) = delete;
    EvaluationScope& operator=(const EvaluationScope&) = delete;

private:
    KoDbDatabase* mDatabase;
    KoDbAssocEvaluationCallback* mPrevious = nullptr;
};

/// Write access to an object for the time of a scope, however it is open now: one that hears a notification is
/// upgraded from notify and downgraded again, one open for write is used as it is, a closed one is opened.
class WriteAccess
{
public:
    explicit WriteAccess(KoDbObject* object);
    ~WriteAccess();
    WriteAccess(const WriteAccess&) = delete;
    WriteAccess& operator=(const WriteAccess&) = delete;

    bool granted() const { return mStatus == Tarn::eOk; }

private:
    KoDbObject* mObject;
    KoDbSmartObjectPointer<KoDbObject> mOpened;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    bool mFromNotify = false;
    bool mWasWritable = false;
};

/// The object that a dependency depends on, reached on behalf of its owning action for the time of a scope: the
/// running evaluation's callback may hand a substitute (a copy being dragged), which must be of class T and goes
/// back to the callback at the end; otherwise the object is opened in the mode asked.
template <class T>
class DependentAccess
{
public:
    DependentAccess(const KoDbAssocDependency& dependency, KoDb::OpenMode mode);
    ~DependentAccess();
    DependentAccess(const DependentAccess&) = delete;
    DependentAccess& operator=(const DependentAccess&) = delete;

    Tarn::ErrorStatus status() const { return mStatus; }
    T* object() const { return mObject; }
    /// Named for the geometry dependencies, which reach entities.
    T* entity() const { return mObject; }
    bool isSubstitute() const { return mSubstitute != nullptr; }

private:
    KoDbObjectId mObjectId;
    KoDbObjectId mActionId;
    KoDbAssocEvaluationCallback* mCallback = nullptr;
    KoDbObject* mSubstitute = nullptr;
    KoDbSmartObjectPointer<T> mOpened;
    T* mObject = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eNullObjectId;
};

/// Defines the filing and partial undo of a persistent class of the framework whose own fields its implementation
/// files: the object base's fields come first, and a failure there is the answer.
#define KODB_ASSOC_FORWARDED_FILING(CLASS)                                                         \
    Tarn::ErrorStatus CLASS::zsfInFields(KoDbZsfFiler* filer)                                      \
    {                                                                                              \
        assertWriteEnabled();                                                                      \
        if (const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer); status != Tarn::eOk)  \
            return status;                                                                         \
        return impOf(this)->zsfInFields(filer);                                                    \
    }                                                                                              \
    Tarn::ErrorStatus CLASS::zsfOutFields(KoDbZsfFiler* filer) const                               \
    {                                                                                              \
        assertReadEnabled();                                                                       \
        if (const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer); status != Tarn::eOk) \
            return status;                                                                         \
        return impOf(this)->zsfOutFields(filer);                                                   \
    }                                                                                              \
    Tarn::ErrorStatus CLASS::ztxInFields(KoDbZtxFiler* filer)                                      \
    {                                                                                              \
        assertWriteEnabled();                                                                      \
        if (const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer); status != Tarn::eOk)  \
            return status;                                                                         \
        return impOf(this)->ztxInFields(filer);                                                    \
    }                                                                                              \
    Tarn::ErrorStatus CLASS::ztxOutFields(KoDbZtxFiler* filer) const                               \
    {                                                                                              \
        assertReadEnabled();                                                                       \
        if (const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer); status != Tarn::eOk) \
            return status;                                                                         \
        return impOf(this)->ztxOutFields(filer);                                                   \
    }                                                                                              \
    Tarn::ErrorStatus CLASS::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)         \
    {                                                                                              \
        return impOf(this)->applyPartialUndo(filer, recordClass);                                  \
    }

/// Gives an owner a new body (an action's or a dependency's) kept in the slot: the new one, opened for write, takes
/// the owner as its owner, and the body it had is let go of its owner; a null id leaves it with none. A new body that
/// does not open (or refuses the owner) gives that status, and the slot and the old body stay as they were.
Tarn::ErrorStatus replaceOwnedBody(KoDbObjectId& slot, KoDbObjectId body, KoDbObjectId owner);

/// Reads the version that a record starts with: eMakeMeProxy for another than 0, or the filer's failure.
Tarn::ErrorStatus readRecordVersion(KoDbZsfFiler* filer);
/// Reads group 90 with version 0: eInvalidZtxCode (the item pushed back) for another code, eMakeMeProxy for
/// another version.
Tarn::ErrorStatus readZtxRecordVersion(KoDbZtxFiler* filer);

/// The status of an object's dependency or action without opening it twice: the object opened for read, or
/// kAssocStatusInactive when it cannot be opened.
template <class T>
KoDbAssocStatus statusOf(KoDbObjectId id)
{
    KoDbSmartObjectPointer<T> object(id, KoDb::kForRead, true);
    return object.status() == Tarn::eOk ? object->status() : kAssocStatusInactive;
}

template <class T>
DependentAccess<T>::DependentAccess(const KoDbAssocDependency& dependency, KoDb::OpenMode mode)
    : mObjectId(dependency.dependentOnObject()), mActionId(dependency.owningAction())
{
    if (!mObjectId.isNull() && !mActionId.isNull()) {
        mCallback = currentCallback(dependency.database());
        KoDbSmartObjectPointer<KoDbAssocAction> action(mActionId, KoDb::kForRead);
        if (mCallback && action.status() == Tarn::eOk) {
            KoDbObject* substitute = nullptr;
            mCallback->getSubstituteObject(action.object(), mObjectId, true, mode == KoDb::kForWrite, substitute);
            if (substitute) {
                mSubstitute = substitute;
                mObject = T::cast(substitute);
                mStatus = mObject ? Tarn::eOk : Tarn::eNotThatKindOfClass;
                return;
            }
        }
    }
    if (mObjectId.isNull())
        return;
    mStatus = mOpened.open(mObjectId, mode);
    mObject = mStatus == Tarn::eOk ? mOpened.object() : nullptr;
}

template <class T>
DependentAccess<T>::~DependentAccess()
{
    if (!mSubstitute || !mCallback)
        return;
    KoDbSmartObjectPointer<KoDbAssocAction> action(mActionId, KoDb::kForRead);
    if (action.status() == Tarn::eOk)
        mCallback->releaseSubstituteObject(action.object(), mObjectId, mSubstitute);
}

} // namespace kodb::assoc
