#pragma once

// The entries of an evaluation context, reached by key without the copy that a pair makes of it.

#include <kodb/parametric/evaluation/eval_context.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

class KoDbImpEvalContext
{
public:
    explicit KoDbImpEvalContext(KoDbEvalContext* owner) : publicObject(owner) {}

    // Keys are compared unit by unit; a key given as a view is looked up as it stands.
    using Entries = std::map<std::u16string, void*, std::less<>>;

    KoDbEvalContext* publicObject;
    Entries entries;
};

namespace kodb::evaluation {

/// The value stored under the key; false, with value left alone, when the key is absent.
bool findContextEntry(const KoDbEvalContext& context, std::u16string_view key, void*& value);

/// Adds the entry unless the key is present, which keeps its value (as KoDbEvalContext::insertAt does).
void insertContextEntry(KoDbEvalContext& context, std::u16string_view key, void* value);

} // namespace kodb::evaluation
