#pragma once

// The representation blocks of each dynamic definition of a drawing, so that compacting a reference looks only at
// the blocks of its own definition that references still show, and not at every block of the drawing. The index of
// a drawing is made on first use by one walk of its block table and kept in step by a reactor of the drawing: a
// block table record that is added, changed, erased, put back or taken out is filed again; a reference that shows a
// block set aside puts that block back among the candidates. What a deep clone adds, of which the drawing's reactors
// hear nothing, is filed from the clone's id map when it ends.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <vector>

class KoDbDatabase;

namespace kodb::dynblocks {

/// Appends the representation blocks of the original that references may still show, in handle order.
/// Thread rule: used on the thread that evaluates dynamic blocks, one call at a time.
Tarn::ErrorStatus candidateRepresentations(KoDbObjectId original, std::vector<KoDbObjectId>& blocks);
/// Whether the drawing has an index, whose reactor hears every change of the drawing.
bool representationIndexListens(const KoDbDatabase* database);
/// Sets a representation block aside because no reference shows it; a reference pointed at it again puts it back.
void setRepresentationAside(KoDbObjectId block);
/// Drops every index and stops listening (when the library ends).
void releaseRepresentationIndexes();

} // namespace kodb::dynblocks
