#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbObject;

/// Brings the graphics of an object that the transaction flush queued up to date where the object keeps them
/// apart from its data (a dimension rebuilds its block); nothing for any other. Defined by the dimensions.
Tarn::ErrorStatus kodbRebuildQueuedGraphics(KoDbObject* object);
