#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/resbuf/resbuf.h>

#include <cstdint>
#include <string>

namespace kodb {

/// Builds a result-buffer chain node by node; the chain is released unless it was taken.
class ChainBuilder
{
public:
    ChainBuilder() = default;
    ~ChainBuilder();
    ChainBuilder(const ChainBuilder&) = delete;
    ChainBuilder& operator=(const ChainBuilder&) = delete;

    /// False once a node could not be made; the chain then stays incomplete and take gives null.
    bool ok() const { return mOk; }
    resbuf* head() const { return mHead; }
    /// Hands the chain over, null when a node failed.
    resbuf* take();

    resbuf* node(std::int16_t type);
    void text(std::int16_t type, const char16_t* value);
    void integer(std::int16_t type, std::int16_t value);
    void longInteger(std::int16_t type, std::int32_t value);
    void real(std::int16_t type, double value);
    void point(std::int16_t type, double x, double y, double z);
    void binary(std::int16_t type, const void* bytes, std::int16_t length);
    /// A 1005 item with the handle of an id as hexadecimal text (empty for the null id).
    void handle(KoDbObjectId id);
    /// A 340 item with the entity name of an id (a null name for the null id).
    void entityName(std::int16_t type, KoDbObjectId id);
    /// Appends a copy of one node of another chain.
    void copyOf(const resbuf& item);

private:
    resbuf* mHead = nullptr;
    resbuf* mTail = nullptr;
    bool mOk = true;
};

/// A new malloc copy of a text, for a node's value.
char16_t* mallocText(const char16_t* text);

/// The id of a 1005 handle text: found in the database, the null id for an empty text or the null handle.
/// eUnknownHandle when the database does not know the handle.
Tarn::ErrorStatus idOfHandleText(const char16_t* text, KoDbDatabase* database, KoDbObjectId& id);

/// Releases a chain when it goes out of scope.
struct ChainGuard
{
    resbuf* chain;
    ~ChainGuard()
    {
        if (chain)
            (void)koutRelRb(chain);
    }
};

} // namespace kodb
