#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

class KoDbDatabase;
class KoRxClass;

/// Sets the count of objects of a class that the database's class records keep to 0. eInvalidInput for a null
/// database or class; eKeyNotFound when the database keeps no record of the class (the built-in classes, and a
/// class that no object of the drawing used).
KODB_API Tarn::ErrorStatus clearDbInstanceCount(KoDbDatabase* database, const KoRxClass* aClass);
