#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <vector>

class KoDbAuditInfo;
class KoDbDatabase;
class KoDbObject;
class KoRxClass;

/// What audit and recover ask of a class when a reference to an object of it is missing or of the wrong class.
/// The library attaches one that makes nothing to every class, and the symbol table records' own to the record
/// class; extension modules may attach theirs to their classes.
class KODB_API KoDbAuditRecreatePE : public KoRxObject
{
public:
    KORX_DECLARE_MEMBERS(KoDbAuditRecreatePE);
    KoDbAuditRecreatePE();
    ~KoDbAuditRecreatePE() override;

    /// Makes an object of `required` to stand in for `id` (null for a reference that had none). Answers whether
    /// it made one; `replacement` then holds it, open, with an id of its own or none yet.
    virtual bool recreateObject(KoDbObject*& replacement, KoDbObjectId id, KoRxClass* required, KoDbDatabase* db,
                                KoDbAuditInfo* info);
    /// Gives an existing object of `required` to use instead of `id`. Answers whether it gave one.
    virtual bool substituteId(KoDbObjectId& substitute, KoDbObjectId id, KoRxClass* required, KoDbDatabase* db,
                              KoDbAuditInfo* info);
};

/// Makes symbol table records named "$AUDIT_BAD_<class><n>" in the table of their kind, or hands out one shared
/// substitute record per table kind for the database last asked about. Model and paper space and layer "0" are never
/// replaced.
class KODB_API KoDbSymbolTableRecordRecreator : public KoDbAuditRecreatePE
{
public:
    KORX_DECLARE_MEMBERS(KoDbSymbolTableRecordRecreator);
    KoDbSymbolTableRecordRecreator();
    ~KoDbSymbolTableRecordRecreator() override;

    bool recreateObject(KoDbObject*& replacement, KoDbObjectId id, KoRxClass* required, KoDbDatabase* db,
                        KoDbAuditInfo* info) override;
    bool substituteId(KoDbObjectId& substitute, KoDbObjectId id, KoRxClass* required, KoDbDatabase* db,
                      KoDbAuditInfo* info) override;

private:
    std::vector<KoDbObjectId> mSubstitutes; // by table kind
    KoDbDatabase* mDatabase = nullptr;
    std::uint64_t mGeneration = ~std::uint64_t{0}; // the run-time number of that database, which no other shares
};
