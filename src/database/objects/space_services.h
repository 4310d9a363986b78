#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <string>

class KoDbDatabase;
class KoDbObject;
class KoDbStub;

// What the object layer asks of the entity lists of block records; defined with the block records.
namespace kodb {

/// Takes a stub that starts forwarding out of the entity list that holds it: its place becomes a hole and the
/// stub keeps no link. Nothing for a stub in no list.
void releaseSpaceEntry(KoDbStub& stub);
/// Tells the list that holds an entity that another object took the entity's place: the block counts as changed.
void noteSpaceHandOver(KoDbStub& stub);
/// Drops the places that a block record's list keeps for entities deleted from memory for good.
Tarn::ErrorStatus cleanupDeletedEntitiesOfBlock(KoDbObjectId blockId);
/// The database whose entities the block record of an external reference shows; null for other blocks. The record
/// is opened for read and closed again: its open failure is answered, eNotThatKindOfClass for another object.
Tarn::ErrorStatus xrefDatabaseOfBlock(KoDbObjectId blockId, KoDbDatabase*& database);
/// Whether a block record is a paper space block: the current paper space or another layout's block.
bool isPaperSpaceBlock(KoDbObjectId blockId);
/// The name of the layout of a block record; empty for a block without one. Defined with the layouts.
std::u16string layoutNameOfBlock(KoDbObjectId blockId);
/// The live neighbours of an entity in the list that holds it (null at the ends); false when it is in no list.
bool entityNeighbours(const KoDbStub& stub, KoDbObjectId& previous, KoDbObjectId& next);
/// Gives a block definition the uniform scaling that annotative blocks need; nothing for other objects.
void makeBlockScaleUniformly(KoDbObject* object);
/// Whether the object is a block definition (a block table record).
bool isBlockDefinition(const KoDbObject* object);
/// Whether an object is a block's begin or end marker or a sequence end: these refuse to be erased alone and go
/// with what owns them.
bool isListMarker(const KoDbObject& object);
/// Notes the neighbours an entity of a drawing that keeps its lists as chains was read with.
void noteEntityLinks(const KoDbStub& stub, KoDbObjectId previous, KoDbObjectId next);

} // namespace kodb
