#pragma once

// How the nodes of a history evaluate: the scope that each node's evaluation opens, the keys of the evaluation
// context, and the small body services the nodes share.

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbEvalContext;
class KoDbShEvaluateCallback;
class KoDbShHistoryNode;

namespace kodb::history {

/// The keys of the evaluation context.
inline constexpr const char16_t* kCancelKey = u"SolidHistoryEvalCancel";
inline constexpr const char16_t* kCallbackKey = u"SolidHistoryEvalCallback";
inline constexpr const char16_t* kInsertedDisplayKey = u"SolidHistoryEvalInsertedDisplay";
inline constexpr const char16_t* kCleanupDisplayKey = u"SolidHistoryEvalCleanupDisplay";

/// One node's evaluation, from its begin to its end: it asks the callback of the context whether the node is to
/// be cancelled or skipped, takes the node's failures and, when it closes, tells the callback how the node ended.
/// Only one is open at a time in the process.
class SolidHistoryEvalScope
{
public:
    SolidHistoryEvalScope(KoDbShHistoryNode* node, const KoDbEvalContext* context, bool quiet = false);
    ~SolidHistoryEvalScope();
    SolidHistoryEvalScope(const SolidHistoryEvalScope&) = delete;
    SolidHistoryEvalScope& operator=(const SolidHistoryEvalScope&) = delete;

    bool cancelled() const { return mCancel; }
    bool skipped() const { return mSkip; }
    void setSuccess() { mSuccess = true; }
    /// Records a failure: the callback hears of it, and eUserBreak cancels the node.
    void setStatus(Tarn::ErrorStatus status);
    /// The scope open now, or null.
    static SolidHistoryEvalScope* current();
    /// An event the modeler tells while the node evaluates: kind 12 (the user broke in) cancels the node, and the
    /// callback of the context hears of every kind but 0 with the modeler's values.
    void notify(std::uint32_t kind, std::int64_t first, std::int64_t second, std::uint8_t flag, std::int64_t third,
                std::uint32_t fourth);

private:
    KoDbShEvaluateCallback* callback() const;

    bool mSuccess = false;
    bool mCancel = false;
    bool mSkip = false;
    KoDbShHistoryNode* mNode;
    const KoDbEvalContext* mContext;
    // Looked up once, as the scope opens: the lookup allocates, and the scope's end must not.
    KoDbShEvaluateCallback* mCallback = nullptr;
};

/// The function that the modeler calls with its events while a node evaluates: passed on to the scope open now,
/// nothing without one.
void solidHistoryEvalCallback(std::uint32_t kind, std::int64_t first, std::int64_t second, std::uint8_t flag,
                              std::int64_t third, std::uint32_t fourth);

/// The value that a pair of the context points to; null without the pair or without a context.
void* contextValue(const KoDbEvalContext* context, const char16_t* key);
/// A modeler copy of a body, or null.
BODY* copyOfModelerBody(const BODY* body);
void deleteModelerBody(BODY* body);
/// A step or persistent id read with a node: the persistent sub-entity manager hears that it is in use (for a
/// drawing file's read).
void noteFiledId(const KoDbShHistoryNode& node, std::uint32_t id, bool fileRead);
/// The body of the node that a copy filer of this process named by its id's stub and implementation address,
/// copied; null when no live node answers to them.
BODY* copyBodyOfFiledSource(void* stub, void* implementation);
/// Registers a live node implementation, and forgets it.
void nodeMade(const void* implementation);
void nodeGone(const void* implementation);

} // namespace kodb::history
