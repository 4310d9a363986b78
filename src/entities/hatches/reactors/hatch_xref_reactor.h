#pragma once

// Keeps the view-dependent data of the hatches of attached external references right for the drawing that
// attaches them.

#include <kodb/runtime/classes/rx_event.h>

#include <vector>

class KoDbDatabase;

/// Gathers the drawings attached to one host drawing between the start and the end of an attach; at the end, each
/// hatch of those drawings whose lines follow the view takes every view of the host drawing anew. It listens to
/// the drawing events from its construction to its destruction.
class KoDbResolveHatchXrefReactor : public KoRxEventReactor
{
public:
    KoDbResolveHatchXrefReactor();
    ~KoDbResolveHatchXrefReactor() override;

    void databaseToBeDestroyed(KoDbDatabase* database) override;
    void beginAttach(KoDbDatabase* to, const char16_t* fileName, KoDbDatabase* from) override;
    void endAttach(KoDbDatabase* to) override;

    KoDbDatabase* hostDatabase() const { return mHost; }
    const std::vector<KoDbDatabase*>& attached() const { return mAttached; }

private:
    void processAttached();

    KoDbDatabase* mHost = nullptr;
    std::vector<KoDbDatabase*> mAttached;
};

/// The process's one reactor, made at start-up; null before and after.
KoDbResolveHatchXrefReactor* koDbResolveHatchXrefObj();
void setKoDbResolveHatchXrefObj(KoDbResolveHatchXrefReactor* reactor);
