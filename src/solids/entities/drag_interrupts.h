#pragma once

#include <kodb/database/core/globals.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "entities/modeler_base/modeler_calls.h"

#include <cstdint>

namespace kodb {

/// Which of the host's answers switches the modeler's mouse interrupts on for an edit: its interactive-drag query
/// (before sub-entities are moved) or its mouse-interrupt query (while a history is evaluated for a grip drag).
enum class DragQuery {
    kInteractiveDrag,
    kMouseInterrupts,
};

/// While the user drags, the modeler listens to the mouse for the time of one edit, so that a move can be broken
/// off; the interrupt mode handed to the edit says whether it does. The host's internal services answer the query
/// named; a drawing whose globals say a drag runs switches them on as well.
class DragInterrupts
{
public:
    explicit DragInterrupts(const KoDbGlobals* globals, DragQuery query = DragQuery::kInteractiveDrag)
        : mOn(hostAnswers(query) || (globals && globals->GetIsDragging()))
    {
        if (mOn)
            (void)modelerSetMouseInterrupts(true);
    }
    ~DragInterrupts()
    {
        if (mOn)
            (void)modelerSetMouseInterrupts(false);
    }
    DragInterrupts(const DragInterrupts&) = delete;
    DragInterrupts& operator=(const DragInterrupts&) = delete;
    std::int32_t mode() const { return mOn ? 0 : 2; }

private:
    static bool hostAnswers(DragQuery query)
    {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
        if (!services)
            return false;
        return query == DragQuery::kMouseInterrupts ? services->allowsMouseInterrupts() : services->isInteractiveDrag();
    }

    bool mOn;
};

} // namespace kodb
