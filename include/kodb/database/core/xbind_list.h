#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <vector>

/// What an xref bind keeps while it runs: the symbol records that it has handled already, so that the naming of
/// a cloned record renames each record once. The bind derives its own state from this class to keep its graph and
/// whatever else it owns beside the list; the derived destructor releases them.
class KODB_API KoDbXbindState
{
public:
    KoDbXbindState() = default;
    virtual ~KoDbXbindState();
    KoDbXbindState(const KoDbXbindState&) = delete;
    KoDbXbindState& operator=(const KoDbXbindState&) = delete;

    void append(KoDbObjectId id) { mHandled.push_back(id); }
    bool contains(KoDbObjectId id) const;
    /// The handled records in the order they were appended.
    const std::vector<KoDbObjectId>& handledRecords() const { return mHandled; }

private:
    std::vector<KoDbObjectId> mHandled;
};

/// Makes state the running bind's state of the calling thread and takes it over; a state that was there already
/// is deleted first. A null state ends the bind's state as destroyXbindState does.
KODB_API void kodbSetXbindState(KoDbXbindState* state);
/// The running bind's state of the calling thread, or null outside a bind.
KODB_API KoDbXbindState* kodbXbindState();

/// Appends id to the records the running bind has handled: eOk. Outside a bind there is no list to take it, and
/// the answer is eNotApplicable.
KODB_API Tarn::ErrorStatus xbindListAppend(KoDbObjectId id);
/// Whether the running bind has handled the record already; false outside a bind.
KODB_API bool isInXbindList(KoDbObjectId id);
/// Deletes the running bind's state, when there is one, with everything it owns; a bind calls it as it ends.
KODB_API void destroyXbindState();
