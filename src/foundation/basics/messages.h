/*
 * Names message 6402 as kodb::msg::errorLogNotice; the default KODB_MESSAGE drops the text.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(6402, errorLogNotice, "\nThe errors met are recorded in the file kodb.err.\n")
