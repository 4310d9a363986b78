/*
 * Defines the runtime class members of the three test classes, each under its parent class.
 */
#include "note.h"

KORX_CONS_DEFINE_MEMBERS(NoteData, KoDbAnnotScaleObjectContextData)
KORX_CONS_DEFINE_MEMBERS(Note, KoDbObject)
KORX_CONS_DEFINE_MEMBERS(Label, KoDbEntity)
