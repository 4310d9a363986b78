#pragma once

// Building and reading the result-buffer chains of the classification records.

#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/wide_string.h>

#include "foundation/strings/text_copy.h"

#include <cstdint>
#include <string_view>

namespace kodb::classification {

// The entry of the named-objects dictionary that holds the schema, and the applications of the records.
inline constexpr const char16_t* kSchemaDictionaryName = u"TARN_OC";
inline constexpr const char16_t* kTagApplication = u"TARN_OC";
inline constexpr const char16_t* kPropertyApplication = u"TARN_OCP";
inline constexpr const char16_t* kCategoryApplication = u"TARN_OCC";

inline constexpr std::int16_t kTextGroup = 1000;
inline constexpr std::int16_t kApplicationGroup = 1001;
inline constexpr std::int16_t kControlGroup = 1002;
inline constexpr std::int16_t kHandleGroup = 1005;
inline constexpr std::int16_t kShortGroup = 1070;
inline constexpr std::int16_t kLongGroup = 1071;

/// Appends nodes to a chain that it owns until the chain is taken. After one failed allocation it appends
/// nothing more and ok() tells so.
class ChainBuilder
{
public:
    ChainBuilder() = default;
    ~ChainBuilder() { (void)koutRelRb(mHead); }
    ChainBuilder(const ChainBuilder&) = delete;
    ChainBuilder& operator=(const ChainBuilder&) = delete;

    ChainBuilder& text(std::int16_t code, std::u16string_view value)
    {
        if (resbuf* node = add(code); node && !(node->resval.rstring = mallocTextCopy(value)))
            mFailed = true;
        return *this;
    }
    ChainBuilder& int16(std::int16_t code, std::int16_t value)
    {
        if (resbuf* node = add(code))
            node->resval.rint = value;
        return *this;
    }
    ChainBuilder& int32(std::int16_t code, std::int32_t value)
    {
        if (resbuf* node = add(code))
            node->resval.rlong = value;
        return *this;
    }
    /// Appends a chain, which the builder then owns; a null chain counts as a failure.
    ChainBuilder& chain(resbuf* nodes)
    {
        if (!nodes || mFailed) {
            (void)koutRelRb(nodes);
            mFailed = true;
            return *this;
        }
        (mTail ? mTail->rbnext : mHead) = nodes;
        for (mTail = nodes; mTail->rbnext; mTail = mTail->rbnext) {
        }
        return *this;
    }
    bool ok() const { return !mFailed; }
    /// The chain, or null after a failure.
    resbuf* take()
    {
        resbuf* chain = mFailed ? nullptr : mHead;
        if (mFailed)
            (void)koutRelRb(mHead);
        mHead = mTail = nullptr;
        return chain;
    }

private:
    resbuf* add(std::int16_t code)
    {
        if (mFailed)
            return nullptr;
        resbuf* node = koutNewRb(code);
        if (!node) {
            mFailed = true;
            return nullptr;
        }
        (mTail ? mTail->rbnext : mHead) = node;
        mTail = node;
        return node;
    }

    resbuf* mHead = nullptr;
    resbuf* mTail = nullptr;
    bool mFailed = false;
};

inline bool isText(const resbuf* node, std::int16_t code)
{
    return node && node->restype == code && node->resval.rstring;
}

inline bool isControl(const resbuf* node, std::u16string_view brace)
{
    return isText(node, kControlGroup) && std::u16string_view(node->resval.rstring) == brace;
}

/// Whether a record starts with the application group followed by the version group holding 0.
inline bool hasVersionZeroHead(const resbuf* record)
{
    return record && record->restype == kApplicationGroup && record->rbnext && record->rbnext->restype == kShortGroup &&
           record->rbnext->resval.rint == 0;
}

inline bool sameIgnoringCase(const char16_t* a, const char16_t* b)
{
    return koStricmp(a ? a : u"", b ? b : u"") == 0;
}

} // namespace kodb::classification
