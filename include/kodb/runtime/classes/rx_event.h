/*
 * Declares the class of the object that broadcasts database-wide events and the base class of its
 * listeners. The broadcaster adds nothing to the run-time object interface but its class identity,
 * while the listener carries the notifications as virtual methods. Many of them form families by
 * operation, with a begin, an abort and an end or complete call, and the database pointers or the
 * id mapping passed in tell a listener which operation is meant.
 */
#pragma once

#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

// Pointers and references need no full definitions, so a listener that looks inside these
// arguments must include their headers itself.
class KoDbDatabase;
class KoDbIdMapping;
class KoDbObjectId;
class KoDbObjectIdArray;
class KoGeMatrix3d;
class KoGePoint3d;

/// The broadcaster of database-wide events; the database layer gives its one instance.
class KODB_API KoRxEvent : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxEvent);
};

/// A listener of database-wide events. Every notification does nothing here, so a listener overrides only what it
/// needs.
class KODB_API KoRxEventReactor : public KoRxObject
{
    // The macro ends in a public section, so the notifications below are public although the class
    // opens as private.
    KORX_DECLARE_MEMBERS(KoRxEventReactor);

    // An override must repeat the parameter list exactly; without the override keyword, a mismatch
    // compiles as a new method that these calls never reach.
    virtual void zsfFileOpened(KoDbDatabase* database, const char16_t* fileName);
    virtual void initialZsfFileOpenComplete(KoDbDatabase* database);
    virtual void databaseConstructed(KoDbDatabase* database);
    virtual void databaseToBeDestroyed(KoDbDatabase* database);
    virtual void beginSave(KoDbDatabase* database, const char16_t* intendedName);
    virtual void saveComplete(KoDbDatabase* database, const char16_t* actualName);
    virtual void abortSave(KoDbDatabase* database);
    virtual void beginZtxIn(KoDbDatabase* database);
    virtual void abortZtxIn(KoDbDatabase* database);
    virtual void ztxInComplete(KoDbDatabase* database);
    virtual void beginZtxOut(KoDbDatabase* database);
    virtual void abortZtxOut(KoDbDatabase* database);
    virtual void ztxOutComplete(KoDbDatabase* database);
    // Overriding one overload hides the other for calls through the derived type; calls through
    // KoRxEventReactor still reach both.
    virtual void beginInsert(KoDbDatabase* to, const KoGeMatrix3d& transform, KoDbDatabase* from);
    virtual void beginInsert(KoDbDatabase* to, const char16_t* blockName, KoDbDatabase* from);
    virtual void otherInsert(KoDbDatabase* to, KoDbIdMapping& idMap, KoDbDatabase* from);
    virtual void abortInsert(KoDbDatabase* to);
    virtual void endInsert(KoDbDatabase* to);
    virtual void wblockNotice(KoDbDatabase* database);
    virtual void beginWblock(KoDbDatabase* to, KoDbDatabase* from);
    virtual void beginWblock(KoDbDatabase* to, KoDbDatabase* from, const KoDbObjectId& blockId);
    virtual void beginWblock(KoDbDatabase* to, KoDbDatabase* from, const KoGePoint3d& basePoint);
    virtual void otherWblock(KoDbDatabase* to, KoDbIdMapping& idMap, KoDbDatabase* from);
    virtual void abortWblock(KoDbDatabase* to);
    virtual void endWblock(KoDbDatabase* to);
    virtual void beginWblockObjects(KoDbDatabase* database, KoDbIdMapping& idMap);
    virtual void beginDeepClone(KoDbDatabase* to, KoDbIdMapping& idMap);
    virtual void beginDeepCloneXlation(KoDbIdMapping& idMap, Tarn::ErrorStatus* status);
    // No database is passed, so state kept since beginDeepClone has to be found through the
    // mapping.
    virtual void abortDeepClone(KoDbIdMapping& idMap);
    virtual void endDeepClone(KoDbIdMapping& idMap);
    virtual void partialOpenNotice(KoDbDatabase* database);
    virtual void beginAttach(KoDbDatabase* to, const char16_t* fileName, KoDbDatabase* from);
    virtual void otherAttach(KoDbDatabase* to, KoDbDatabase* from);
    // Takes the source database, whereas abortInsert and abortWblock take the destination; state
    // keyed by beginAttach's first argument is not found with this pointer.
    virtual void abortAttach(KoDbDatabase* from);
    virtual void endAttach(KoDbDatabase* to);
    // The new id comes first; both have the same type, so swapped arguments compile unnoticed.
    virtual void redirected(const KoDbObjectId& newId, const KoDbObjectId& oldId);
    virtual void comandeered(KoDbDatabase* to, const KoDbObjectId& id, KoDbDatabase* from);
    virtual void beginRestore(KoDbDatabase* to, const char16_t* blockName, KoDbDatabase* from);
    virtual void abortRestore(KoDbDatabase* to);
    virtual void endRestore(KoDbDatabase* to);
    // vetoOp is a non-const reference, so a listener can change the caller's flag; names and paths
    // come without a count of their own.
    virtual void xrefSubCommandStart(KoDbDatabase* host, std::int32_t subCommand, const KoDbObjectIdArray& blockIds,
                                     const char16_t* const* names, const char16_t* const* paths, bool& vetoOp);
    virtual void xrefSubCommandAborted(KoDbDatabase* host, std::int32_t subCommand, const KoDbObjectIdArray& blockIds,
                                       const char16_t* const* names, const char16_t* const* paths);
    virtual void preXrefLockFile(KoDbDatabase* database, const KoDbObjectId& blockId);
};
