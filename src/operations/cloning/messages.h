/*
 * Gives the texts of block insertion, purging and auditing a fixed number and a symbolic name, so
 * that code can ask for a text by name, as the purge meter does through kodb::messageText.
 */
#pragma once

#include "foundation/basics/message.h"

/* The second %s takes a whole fragment, hence the leading space in the two below: "defined already
   by an external reference; ...". */
KODB_MESSAGE(6557, duplicateBlockDefinition,
             "The block \"%s\" is defined already%s; the drawing's own definition is kept.")
KODB_MESSAGE(6558, duplicateIsDependent, " by an external reference")
KODB_MESSAGE(6559, duplicateIsReference, " as an external reference")
KODB_MESSAGE(6561, insertSelfReference,
             "\"%s\" names a block of the drawing being inserted: a block cannot contain itself.")
KODB_MESSAGE(6735, purgeMeterTitle, "Finding what the drawing uses")
KODB_MESSAGE(6236, auditStatusStarting, "Auditing the header")
KODB_MESSAGE(6237, auditStatusTables, "Auditing the tables")
KODB_MESSAGE(6238, auditStatusEntities, "Auditing the entities, pass 1")
KODB_MESSAGE(6239, auditStatusEntitiesAgain, "Auditing the entities, pass 2")
KODB_MESSAGE(6240, auditStatusBlocks, "Auditing the blocks")
KODB_MESSAGE(6241, auditStatusDone, "Audit finished")
KODB_MESSAGE(6242, auditStatusSecond, "Press a key to stop the audit")
KODB_MESSAGE(6244, auditStatusObject, "Auditing %s")
KODB_MESSAGE(6245, auditStatusOther, "Auditing: %s")
