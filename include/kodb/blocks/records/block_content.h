#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbBlockReference;
class KoDbBlockTableRecord;
class KoDbDatabase;
class KoDbEntity;
class KoString;
class KoGeMatrix3d;

/// Adds a new anonymous block "*U" of uniform scaling to the database's block table; the record stays open for
/// the caller, who owns it when the add failed. The status of the add.
KODB_API Tarn::ErrorStatus createAnonymousBlock(KoDbDatabase* database, KoDbObjectId& id,
                                                KoDbBlockTableRecord*& record);
/// A new anonymous block for the evaluated geometry of a dynamic block, with the original's explodable flag and
/// scaling, tagged with the handle of the first original.
KODB_API Tarn::ErrorStatus createRepresentationBlock(KoDbObjectId original, KoDbObjectId& id);
/// Transforms every entity of a block (also on locked layers), with the database as working database meanwhile.
KODB_API void transformInsertedEntities(KoDbDatabase* database, KoDbObjectId blockId, const KoGeMatrix3d& transform);
/// Erases the entities of a block that do not carry the tag of an array action.
KODB_API Tarn::ErrorStatus eraseUntaggedEntities(KoDbObjectId blockId);
/// Finds an attribute definition of a block by id (giving its index, from 1 in list order) or by index (giving
/// its id). False for a block that cannot be opened or holds no definitions, and when none matches.
KODB_API bool attributeDefinitionIndex(KoDbObjectId blockId, KoDbObjectId& definitionId, std::int32_t& index,
                                       bool byId);
/// Registers an application in a database: eInvalidInput, eNullObjectPointer.
KODB_API Tarn::ErrorStatus addRegisteredApplication(const char16_t* name, KoDbDatabase* database);

/// Disposes of temporary entities: one in no database is deleted, one in a database erased (a dimension with its
/// block and the block's entities first); the array is emptied. Entities that cannot be written stay. eOk.
KODB_API Tarn::ErrorStatus removeOrDeleteEntities(KoArray<KoDbEntity*>& entities);
/// After the external drawings of a database were cloned into it: every block that the walk of referencing blocks
/// marked loses the mark, the record its list was copied from, and its spatial and layer indexes, which the clone
/// left behind. The status of the last step.
KODB_API Tarn::ErrorStatus resetClonedBlockMarks(KoDbDatabase* destination);
/// The layer of a name in a database; null when there is none.
KODB_API KoDbObjectId layerIdFromName(const char16_t* name, KoDbDatabase* database);
/// The key under which a dictionary holds an entry: eNoDatabase for a null id, or the status of the lookup.
KODB_API Tarn::ErrorStatus dictionaryEntryName(KoDbObjectId dictionaryId, KoDbObjectId entryId, KoString& name);
/// The block that a dynamic block reference's representation was made from; the reference's own block when it has
/// no representation. Defined with the dynamic blocks.
KODB_API KoDbObjectId kodbiDynamicBlockOf(const KoDbBlockReference* reference);
/// Whether the block is a dynamic block definition: its evaluation graph holds nodes. Defined with the dynamic
/// blocks.
KODB_API bool kodbiIsDynamicBlockDefinition(const KoDbBlockTableRecord* block);
/// Told that a reference, open for write, now shows the block: a reference that showed a dynamic block through a
/// representation no longer stands for that definition unless the block is the definition or one of its
/// representations. Defined with the dynamic blocks.
KODB_API void kodbiReferencePointedAt(KoDbBlockReference* reference, KoDbObjectId block);
/// Gives an anonymous dynamic block definition, open for write, a name again: the name given, else its true name.
/// When a block of the true name exists, eDuplicateBlockDefinition, or with force the first free name of the form
/// true name, "$", a number from 0 and "$", which becomes the true name. The block keeps a purge preventer, whose
/// status is the result. eNullPtr for a block that is not anonymous or has no graph, or without a name to take.
/// Defined with the dynamic blocks.
KODB_API Tarn::ErrorStatus kodbiRestoreDynamicBlockName(KoDbBlockTableRecord* block, bool force,
                                                        const char16_t* name = nullptr);
/// After a drawing of the release and maintenance release given was read: anonymous dynamic block definitions take
/// their names again, and in drawings of early releases the anonymous copies that a definition left are merged
/// into it, their references pointed at it. The status of the last step that failed, else eOk. Defined with the
/// dynamic blocks.
KODB_API Tarn::ErrorStatus kodbiRepairDynamicBlocks(KoDbDatabase* database, std::int32_t version,
                                                    std::int32_t maintenance);
