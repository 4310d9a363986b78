#pragma once

class KoDbObject;

/// The table data that a table entity holds in memory as its content; null for any other object. Defined with the
/// table entity, so that lower code reaches a table's cells without knowing the table.
KoDbObject* kodbHeldTableContent(const KoDbObject* object);
