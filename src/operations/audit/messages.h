/*
 * Gives the audit's progress, outcome and extended data messages a number, a name and a text each.
 * Code elsewhere refers to such messages by name through kodb::formatMessage, so a renamed entry
 * must be renamed at its uses too.
 */
#pragma once

#include "foundation/basics/message.h"

/* The %d stands for one integer, so whoever formats this text must pass exactly one. */
KODB_MESSAGE(6392, auditPassOneProgress, "Pass 1 %d objects audited")
KODB_MESSAGE(6393, auditPassOneDone, "Pass 1 %d objects audited")
KODB_MESSAGE(6394, auditPassOneDoneWithErrors, "Pass 1 %d objects audited, errors found")
KODB_MESSAGE(6395, auditPassTwoProgress, "Pass 2 %d objects audited")
KODB_MESSAGE(6396, auditPassTwoDone, "Pass 2 %d objects audited")
KODB_MESSAGE(6397, auditPassTwoDoneWithErrors, "Pass 2 %d objects audited, errors found")
KODB_MESSAGE(6398, auditCouldNotRepair, "Could not repair.")
KODB_MESSAGE(6399, auditNotRepaired, "Not repaired.")
KODB_MESSAGE(6400, auditObjectErased, "Object erased.")
KODB_MESSAGE(6401, auditAllFixed, "All errors fixed.")
KODB_MESSAGE(6350, auditXDataProgress, "Extended data of %d objects audited")
KODB_MESSAGE(6351, auditXDataPoint, "Invalid point")
KODB_MESSAGE(6352, auditXDataDirection, "Invalid direction")
KODB_MESSAGE(6353, auditXDataReal, "Invalid real")
