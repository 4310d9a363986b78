#pragma once

#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_event.h>

/// The listener that keeps classification data right across reads and saves: a drawing read from a format below
/// version 24 gets its tables back from the objects' extended data, and every save first purges the tables that
/// no living object uses. The library makes its one instance at start-up and deletes it at shut-down.
class KODB_API KoDbOcEventReactor : public KoRxEventReactor
{
public:
    /// Listens to the database event broadcaster.
    KoDbOcEventReactor();
    /// Stops listening, and the process-wide pointer goes back to null.
    ~KoDbOcEventReactor() override;

    static void setKoDbOcEventObj(KoDbOcEventReactor* reactor);
    static KoDbOcEventReactor* kodbOcEventObj();

    void zsfFileOpened(KoDbDatabase* database, const char16_t* fileName) override;
    void beginSave(KoDbDatabase* database, const char16_t* fileName) override;
};
