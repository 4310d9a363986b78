#pragma once

#include <kodb/database/entities/extents.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <optional>
#include <vector>

class KoDbFilter;

/// The filters in force while nested blocks are drawn: one level per reference being drawn, innermost on top.
/// A level holds opened filters; popping it closes those in a database and deletes the others.
///
/// The stack also keeps the clip box of the block being drawn, in that block's coordinates: the box in which what
/// the clips of every level around it leave can lie. A push keeps it with the new level, and a pop gives back the
/// box of the level below (none at depth 0).
class KODB_API KoDbFilterStack
{
public:
    KoDbFilterStack();
    ~KoDbFilterStack();
    KoDbFilterStack(const KoDbFilterStack&) = delete;
    KoDbFilterStack& operator=(const KoDbFilterStack&) = delete;

    /// Pushes a level, which the stack owns from now on. eOutOfMemory when the stack cannot grow: nothing is
    /// pushed then, the filters stay the caller's, and the caller must not pop for this push.
    Tarn::ErrorStatus push(std::vector<KoDbFilter*> filters);
    /// Nothing at depth 0.
    void pop();
    std::int32_t depth() const { return static_cast<std::int32_t>(mLevels.size()); }
    /// The filters of the top level; empty at depth 0.
    const std::vector<KoDbFilter*>& top() const;
    /// The clip box of the block being drawn; none when nothing clips it.
    const std::optional<KoDbExtents>& clipBox() const { return mClipBox; }
    void setClipBox(std::optional<KoDbExtents> box) { mClipBox = std::move(box); }

private:
    std::vector<std::vector<KoDbFilter*>> mLevels;
    std::vector<std::optional<KoDbExtents>> mBoxes;
    std::optional<KoDbExtents> mClipBox;
};

/// The stack of the regeneration, made on first use.
KODB_API KoDbFilterStack* regenFilterStack();
/// Pops the regeneration stack while its top level holds filters.
KODB_API void purgeRegenFilterStack();
/// The stack of the filters of nested blocks being walked, made on first use.
KODB_API KoDbFilterStack* blockFilterStack();
/// Pops every level of the block filter stack.
KODB_API void purgeBlockFilterStack();
