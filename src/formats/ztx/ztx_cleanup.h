#pragma once

#include <kodb/foundation/basics/error_status.h>

#include "foundation/basics/message.h"

#include <string>
#include <vector>

class KoDbObjectId;

class KoDbDatabase;

namespace kodb::ztx {

/// The messages of a read that do not stop it, or that explain why it stopped.
class Notes
{
public:
    void add(kodb::MessageId id, const std::u16string& first, const std::u16string& second = std::u16string());
    const std::vector<std::u16string>& lines() const { return mLines; }

private:
    std::vector<std::u16string> mLines;
};

/// For a file that brings no tables section: every symbol table that the database lacks, with its standard
/// records (the layer "0", the linetypes "ByBlock", "ByLayer" and "Continuous", the text and dimension styles
/// "Standard", the drawing's own application, the viewport "*Active") and the model and paper space blocks. The
/// first failure ends it with its status.
Tarn::ErrorStatus buildMissingTables(KoDbDatabase& database);
/// After the tables of an exchange file: every symbol table and its required records must be there; a missing
/// "Continuous" linetype or "Standard" text style is made. eMissingSymbolTable or eMissingSymbolTableRec, with a
/// note naming what is missing.
Tarn::ErrorStatus cleanupAfterZtxInTables(KoDbDatabase& database, Notes& notes);
/// After the whole file: the named-objects dictionary must be there with its group and multiline-style
/// dictionaries; eMissingSymbolTable with a note otherwise.
Tarn::ErrorStatus cleanupAfterZtxIn(KoDbDatabase& database, Notes& notes);

/// The block definitions of a read whose file came without a header: a block without its begin marker fails the
/// read (eZtxReadAborted, with a note naming it), and an anonymous block whose name is of no kind the drawing knows
/// (not "*D", "*U" or "*X") becomes a "*U" block. Blocks of external references are passed over.
Tarn::ErrorStatus checkBlockDefinitions(KoDbDatabase& database, Notes& notes);
/// After a whole file is read, every block record that the file gave must have come with its block (message
/// 6795 to the host and eZtxReadAborted otherwise), and the numbers of anonymous and layout names go.
Tarn::ErrorStatus cleanUpBlockRecords(KoDbDatabase& database, Notes& notes);

/// The viewport-entity records after a read: every record but the first loses its name, one whose viewport is no
/// viewport goes, and the records that are on are chained after the top viewport's.
void settleViewportEntities(KoDbDatabase& database);

/// Entities that older releases left with a transform they did not apply, kept in their extension dictionaries:
/// each real entity takes it, a proxy keeps it for its real class; the entry goes. An entity that cannot be opened
/// for write is left as it is.
void applyDeferredTransforms(const std::vector<KoDbObjectId>& entities);

/// The references of the named blocks whose clips the file kept as plain boundaries, with the inverted ones in
/// their round-trip records, take their inverted clips back. A reference that cannot be opened is passed over.
void restoreClipsOfReferences(KoDbDatabase& database);

} // namespace kodb::ztx
