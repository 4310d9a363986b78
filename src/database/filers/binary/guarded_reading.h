#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbObject;
class KoDbZsfFiler;

/// Has an object being loaded read its record. Under an audit context (a recovering read) a fault raised inside
/// the object's reader is caught and answered with ePermanentlyErased, so that the loader discards that one object;
/// without one, whatever the reader raises passes to the caller. A status that the reader returns passes unchanged.
Tarn::ErrorStatus guardedZsfInFields(KoDbObject* object, KoDbZsfFiler* filer);
