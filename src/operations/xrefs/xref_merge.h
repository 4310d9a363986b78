#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <string>
#include <vector>

class KoDbBlockTable;
class KoDbDatabase;
class KoDbIdMapping;
class KoDbObject;
class KoDbSymbolTableRecord;
class KoRxObject;

namespace kodb::xrefs {

/// A reference block of the host still to be resolved, and the drawing that places it.
struct PendingXref
{
    KoDbObjectId block;
    KoDbDatabase* parent = nullptr;
};

/// What the merge of one reference's records into the host knows while its clone runs.
struct XrefMerge
{
    KoDbDatabase* host = nullptr;
    KoDbDatabase* xref = nullptr;
    KoDbObjectId block;
    std::u16string name; // the reference's name, put before "|"
    std::u16string path; // the reference's stored path, to tell a drawing that nests itself
    /// A record of the drawing that forwards to its host record once the clone has ended; replaced when the host
    /// record was there before (a standard record or a dependent one kept), not when it was copied for this merge.
    struct Forward
    {
        KoDbObjectId from;
        KoDbObjectId to;
        bool replaced = false;
    };
    std::vector<Forward> forwards;
    std::vector<PendingXref>* pending = nullptr;
    /// Records that carried records name (the text styles of a linetype's shapes, the linetypes of a layer or of a
    /// layer state), carried after the kinds when no walk reached them.
    std::vector<KoDbObjectId> cloneAlong;
};

/// The merge that runs now, if any. Thread rule: set and cleared by the resolution on the thread that holds the
/// host's document; nothing else reads it.
XrefMerge* currentMerge();

/// The clone of a symbol table record of the reference's drawing while the reference is resolved: mapped onto
/// the host's standard record, onto the host's dependent record of its name, or copied into the host's table as
/// "REF|NAME", dependent on the reference's block.
Tarn::ErrorStatus resolveCloneRecord(const KoDbSymbolTableRecord& record, KoDbObject*& clone, KoDbIdMapping& idMap);

/// Carries the records of a read drawing into the host: the dependent records, forwarding from the drawing's own,
/// and a host block for every reference the drawing nests (queued in pending, overlays excepted).
Tarn::ErrorStatus mergeXrefTables(XrefMerge& merge);
/// Merges the layers of a drawing that the block lends already into the host once more, for a rebind to it: while
/// the host keeps no layer settings of its references (VISRETAIN off), each layer of the host that depends on the
/// block takes again the settings its drawing gives it, but for its linetype, plot style and material, which stay
/// the host record's own, and leaves the host's viewport freeze lists. A layer that does not open stops it with the
/// status of the open.
Tarn::ErrorStatus remergeXrefLayers(KoDbDatabase& host, KoDbDatabase& xref, KoDbObjectId block);
/// The fonts of the host's text styles that a merge carried are loaded again, the last carried first.
void reloadStyleFonts(const XrefMerge& merge, KoDbDatabase* host);
/// After a rebind: the fonts of the host's text styles that the drawing's styles forward to are loaded again.
void reloadDependentStyleFonts(KoDbDatabase& host, KoDbDatabase& xref);
/// The fonts of the given text styles are loaded again, the last first.
void reloadFontsOfStyles(const std::vector<KoDbObjectId>& styles, KoDbDatabase* host);

/// The block that nested references are pointed at when they must not be carried: an empty anonymous block of
/// the host, made on first need.
Tarn::ErrorStatus terminatorBlock(KoDbDatabase& host, KoDbObjectId& id, KoDbBlockTable* openTable = nullptr);

} // namespace kodb::xrefs
