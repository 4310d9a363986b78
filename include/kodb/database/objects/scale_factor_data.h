#pragma once

#include <kodb/platform/export.h>

class KoDbObject;
class KoDbObjectId;

/// Keeps one real as the object's extended data of an application, registering the application first: an
/// existing record that ends in a real has that real replaced (nothing is written for the same value), any other
/// record becomes the application and the real. False when the value was not stored (the application could not
/// be registered, or the object refused the data).
KODB_API bool setXData(KoDbObject* object, double value, const char16_t* appName);

/// The three linear scale factors of an associative dimension (calculated, current and overridden), each under
/// its application. True when all three were stored; the Id form opens the object for write even on a locked
/// layer, and answers false when it does not open.
KODB_API bool kodbAddAssocDimLFacXDataObj(KoDbObject* object, double calculated, double lfac, double overridden);
KODB_API bool kodbAddAssocDimLFacXDataId(KoDbObjectId& id, double calculated, double lfac, double overridden);
