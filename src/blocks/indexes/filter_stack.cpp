// The stack of filters in force while nested blocks are drawn.

#include <kodb/blocks/indexes/filter_stack.h>
#include <kodb/blocks/indexes/spatial_index.h>

#include <new>

namespace {

// The first growth makes room for this many levels, the nesting of nearly every drawing.
constexpr std::size_t kFirstCapacity = 51;

} // namespace

KoDbFilterStack::KoDbFilterStack() = default;

KoDbFilterStack::~KoDbFilterStack()
{
    while (depth() > 0)
        pop();
}

// A push that cannot grow the stack says so, so that pushes and pops stay paired.
Tarn::ErrorStatus KoDbFilterStack::push(std::vector<KoDbFilter*> filters)
{
    try {
        if (mLevels.size() == mLevels.capacity()) {
            mLevels.reserve(mLevels.empty() ? kFirstCapacity : 2 * mLevels.capacity());
            mBoxes.reserve(mLevels.capacity());
        }
        mBoxes.push_back(mClipBox);
        mLevels.push_back(std::move(filters));
    } catch (const std::bad_alloc&) {
        mBoxes.resize(mLevels.size());
        return Tarn::eOutOfMemory;
    } catch (const std::length_error&) {
        mBoxes.resize(mLevels.size());
        return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

void KoDbFilterStack::pop()
{
    if (mLevels.empty())
        return;
    for (KoDbFilter* filter : mLevels.back()) {
        if (!filter)
            continue;
        if (filter->objectId().isNull())
            delete filter;
        else
            (void)filter->close();
    }
    mLevels.pop_back();
    mBoxes.pop_back();
    if (mBoxes.empty())
        mClipBox.reset();
    else
        mClipBox = mBoxes.back();
}

const std::vector<KoDbFilter*>& KoDbFilterStack::top() const
{
    static const std::vector<KoDbFilter*> kNone;
    return mLevels.empty() ? kNone : mLevels.back();
}

// Thread rule: each thread's own stacks: a regeneration pushes and pops its filters on the thread that draws.
KoDbFilterStack* regenFilterStack()
{
    thread_local KoDbFilterStack stack;
    return &stack;
}

void purgeRegenFilterStack()
{
    KoDbFilterStack* stack = regenFilterStack();
    while (stack->depth() > 0 && !stack->top().empty())
        stack->pop();
}

KoDbFilterStack* blockFilterStack()
{
    thread_local KoDbFilterStack stack;
    return &stack;
}

void purgeBlockFilterStack()
{
    KoDbFilterStack* stack = blockFilterStack();
    while (stack->depth() > 0)
        stack->pop();
}
