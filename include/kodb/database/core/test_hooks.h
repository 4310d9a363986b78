#pragma once

#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbBlockTableRecord;
class KoDbDatabase;
class KoDbEntity;
class KoDbHandleTableIterator;
class KoDbIdBuffer;
class KoDbObject;
class KoDbStub;
class KoDbSymbolTable;
class KoDbSymbolTableRecord;
class KoRxClass;

/// Access to the inside of the library for test tools, beside the class interface. One process-wide object
/// (kodbKdsVerNo) answers it; it keeps no state.
class KODB_API KoDbTestHooks
{
public:
    virtual ~KoDbTestHooks();

    /// The font table and the viewport-entity table of a database, opened as asked.
    virtual Tarn::ErrorStatus getFontTable(KoDbDatabase* database, KoDbSymbolTable*& table, KoDb::OpenMode mode) = 0;
    virtual Tarn::ErrorStatus getVXTable(KoDbDatabase* database, KoDbSymbolTable*& table, KoDb::OpenMode mode) = 0;
    /// Switches of a database, each 1 when on: a full save is required, an index update is asked for,
    /// notifications are off, undo is recorded, the drawing is partially open, it was made without a document;
    /// and its handle seed.
    virtual void databaseState(const KoDbDatabase* database, std::int32_t& fullSave, std::int32_t& indexUpdate,
                               std::int32_t& notificationsOff, std::int32_t& undoRecording, std::int32_t& partiallyOpen,
                               std::int32_t& noDocument, std::uint64_t& handseed) = 0;
    /// The flag word of an id's stub, its handle and the handle of its owner (0 for none). eNullObjectId for the
    /// null id.
    virtual Tarn::ErrorStatus objectState(KoDbObjectId id, std::uint32_t& flags, std::uint64_t& handle,
                                          std::uint64_t& ownerHandle) = 0;

    /// A walk over the stubs of a database's handle table that passes over erased objects; the caller deletes it.
    /// Null for no database.
    virtual KoDbHandleTableIterator* newHandleTableIterator(KoDbDatabase* database) = 0;
    virtual KoDbStub* iteratorStub(const KoDbHandleTableIterator* iterator) = 0;
    virtual bool iteratorDone(const KoDbHandleTableIterator* iterator) = 0;
    virtual void iteratorStep(KoDbHandleTableIterator* iterator) = 0;

    /// Deletes an object that belongs to the caller; null is ignored.
    virtual void deleteObject(KoDbObject* object) = 0;
    /// The object of an id when it can be brought into memory and has not been taken out of its database by
    /// undo; null otherwise. Nothing is opened.
    virtual KoDbObject* objectOf(KoDbObjectId id) = 0;
    /// The handle of an id's stub, the null handle for the null id.
    virtual KoDbHandle handleOf(KoDbObjectId id) = 0;
};

/// The library's test hooks.
KODB_API KoDbTestHooks* kodbKdsVerNo();

/// Static helpers for debuggers. One walk over a handle table is kept for the process.
class KODB_API DebugUtility
{
public:
    /// Starts the process's walk over a database's stubs, passing over erased objects; a walk already under way
    /// is given up. eNoDatabase for null.
    static Tarn::ErrorStatus startHandleTableIterator(KoDbDatabase* database);
    /// 1 with the next stub of the walk, 0 when there is no walk or it is over (the walk then ends).
    static std::int32_t nextHandle(KoDbStub*& stub);
    /// The next database in a database's chain of references.
    static KoDbDatabase* xDbs(KoDbDatabase* database);
    static std::int32_t numIds(const KoDbIdBuffer* buffer);
    static KoDbObjectId id(const KoDbIdBuffer* buffer, std::int32_t index);
    /// The entity after or before the entity in the list of its block, passing over erased ones when skipErased
    /// is true: eOk with the null id at either end of the list and for an entity in no block; eNullEntityPointer
    /// for a null entity.
    static Tarn::ErrorStatus getNextEntityId(const KoDbEntity* entity, KoDbObjectId& id, bool skipErased);
    static Tarn::ErrorStatus getPrevEntityId(const KoDbEntity* entity, KoDbObjectId& id, bool skipErased);
    /// The run-time classes of the id buffer and of the font table records.
    static KoRxClass* IdBufferDesc();
    static KoRxClass* FontTableRecordDesc();

    // Defined with the block records.
    /// The record's index in its table, found by a search when it is not known yet.
    static std::int32_t index(const KoDbSymbolTableRecord* record);
    /// The whole reference list as stored, kinds included (the tag bits of the ids: 0 plain, 1 ghost, 2 phantom
    /// entry). eSomeInputDataLeftUnread when the list is not complete yet; the copy is made anyway.
    static Tarn::ErrorStatus getRawBlkRefIds(const KoDbBlockTableRecord* record, KoArray<KoDbObjectId>& ids,
                                             KoArray<std::int32_t>& kinds);
};
