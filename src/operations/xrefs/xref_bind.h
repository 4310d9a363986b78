#pragma once

#include <kodb/database/core/xbind_list.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KoDbDatabase;
class KoDbObject;
class KoDbSymbolTable;
class KoDbSymbolTableRecord;
class KoRxObject;

namespace kodb::xrefs {

/// What a running bind keeps beside the list of records it finishes (the xref blocks, the dependent records and
/// the records of the bound drawings it took over): the names of the references by their drawings.
class XrefBindContext : public KoDbXbindState
{
public:
    XrefBindContext(KoDbIdMapping& idMap, KoDbDatabase& host, bool insertMode)
        : mIdMap(idMap), mHost(host), mInsertMode(insertMode)
    {}

    KoDbIdMapping& idMap() const { return mIdMap; }
    KoDbDatabase& host() const { return mHost; }
    bool insertMode() const { return mInsertMode; }

    /// A drawing joins the bind under its reference's name: every record of it that forwards to a host record
    /// stands for that record in the map.
    Tarn::ErrorStatus addDatabase(KoDbDatabase& xref, const std::u16string& name);
    /// A record that depends on a resolved reference brings that reference's drawing into the bind, as
    /// addDatabase does; any other record brings nothing.
    Tarn::ErrorStatus addSymbolRecord(const KoDbSymbolTableRecord& record);
    /// The name of the reference whose drawing this is; null for a drawing not bound.
    const char16_t* xrefName(const KoDbDatabase* database) const;
    /// Appends a record to be finished, once.
    void addRecord(KoDbObjectId id)
    {
        if (!contains(id))
            append(id);
    }

private:
    KoDbIdMapping& mIdMap;
    KoDbDatabase& mHost;
    bool mInsertMode;
    std::vector<std::pair<const KoDbDatabase*, std::u16string>> mNames;
};

/// One of the tables a bind handles: its id, and a value its user gives it (the message that names the kind).
struct TableIdSlot
{
    TableIdSlot() = default;
    KoDbObjectId tableId;
    std::uintptr_t value;
};

/// Adds to the map, for every record of a reference's drawing that forwards to a record of the host, the pair of
/// the two (and the reverse pair to reverse when given).
Tarn::ErrorStatus addDefaultMappings(KoDbDatabase& xref, const KoDbDatabase& host, KoDbIdMapping& idMap,
                                     KoDbIdMapping* reverse);

/// The running bind, null outside one.
XrefBindContext* currentBind();

/// Gives a bound record of a reference the name "REF$n$NAME", the lowest n that the table does not hold, or an
/// anonymous block its kind alone. eOk, no change, for a name that depends on no reference; eStringTooLong, the
/// name kept and told while the host locks documents, when the name would be too long (kindText names the table).
Tarn::ErrorStatus bindXrefDependentName(KoDbSymbolTableRecord& record, const KoDbSymbolTable& table,
                                        const std::u16string& kindText);

/// Which blocks a block places, as the finishing pass of a bind learns it: found on a block's first visit, and a
/// block merged into a namesake places that one alone from then on.
class BlockNesting
{
public:
    /// The blocks that the block's references place (forwarding followed), each once.
    const std::vector<KoDbObjectId>& placedBy(KoDbObjectId block);
    void merge(KoDbObjectId block, KoDbObjectId into);

private:
    std::vector<std::pair<KoDbObjectId, std::vector<KoDbObjectId>>> mPlaced;
};

/// Gives a bound record of a reference its own name in insert mode: a shape-file style the empty name, an
/// anonymous block its kind alone. A block of a name the host holds tries "NAME$n$" from n = 0: a name free is
/// taken (the host told when it is not the bare name); a taken one whose block does not place xrefBlockId gives
/// eDuplicateRecordName with that block in existing, and the graph learns the merge. Another record whose name
/// the host holds gives eDuplicateRecordName with the host's record. eInvalidSymbolTableName for a name without
/// its reference or its own part, eStringTooLong for a name too long, both told while the host locks documents.
Tarn::ErrorStatus insertBindSymbol(KoDbSymbolTableRecord& record, KoDbObjectId xrefBlockId,
                                   const KoDbSymbolTable& table, const std::u16string& kindText, BlockNesting& graph,
                                   KoDbObjectId& existing, bool hostIsWorking);

/// The clone of a symbol table record while a reference is bound: a dependent record of the host stands for
/// itself and is finished later; a record of the bound drawing itself is copied into the host as dependent.
Tarn::ErrorStatus bindCloneRecord(const KoDbSymbolTableRecord& record, KoRxObject* owner, KoDbObject*& clone,
                                  KoDbIdMapping& idMap, bool isPrimary);

} // namespace kodb::xrefs
