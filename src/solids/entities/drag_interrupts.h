#pragma once

#include <kodb/database/core/globals.h>

#include "entities/modeler_base/modeler_calls.h"

#include <cstdint>

namespace kodb {

/// While the user drags, the modeler listens to the mouse for the time of one edit, so that a move can be broken
/// off; the interrupt mode handed to the edit says whether it does.
class DragInterrupts
{
public:
    explicit DragInterrupts(const KoDbGlobals* globals) : mOn(globals && globals->GetIsDragging())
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
    bool mOn;
};

} // namespace kodb
