/*
 * Builds result-buffer chains by appending at the tail, and turns handle texts back into ids. The
 * typed methods all get their node from node() and then fill in its value. A failed allocation
 * clears mOk for good: later appends do nothing and take() yields null, so a caller can add a
 * whole run of items and check once at the end.
 */
#include "symbols/dim_styles/chain_builder.h"
#include "database/filers/exchange/shared_group_codes.h"

#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/resbuf/entity_name.h>

#include "foundation/strings/text_copy.h"

#include <cstdlib>
#include <cstring>

namespace kodb {

// Null is copied as an empty text, so a null result means that the copy failed, which is how
// text() reads it.
char16_t* mallocText(const char16_t* text)
{
    return kodb::mallocTextCopy(text ? text : u"");
}

ChainBuilder::~ChainBuilder()
{
    if (mHead)
        (void)koutRelRb(mHead);
}

// The builder forgets the chain on either path, so the destructor cannot release what the caller
// now owns. mOk is not reset: after a failure the builder stays unusable.
resbuf* ChainBuilder::take()
{
    resbuf* chain = mOk ? mHead : nullptr;
    if (!mOk && mHead)
        (void)koutRelRb(mHead);
    mHead = mTail = nullptr;
    return chain;
}

resbuf* ChainBuilder::node(std::int16_t type)
{
    if (!mOk)
        return nullptr;
    resbuf* made = koutNewRb(type);
    if (!made) {
        mOk = false;
        return nullptr;
    }
    if (mTail)
        mTail->rbnext = made;
    else
        mHead = made;
    // The node is linked before its value is set, so if the value then fails to allocate, the node
    // is still released with the chain.
    mTail = made;
    return made;
}

void ChainBuilder::text(std::int16_t type, const char16_t* value)
{
    if (resbuf* made = node(type)) {
        made->resval.rstring = mallocText(value);
        if (!made->resval.rstring)
            mOk = false;
    }
}

void ChainBuilder::integer(std::int16_t type, std::int16_t value)
{
    if (resbuf* made = node(type))
        made->resval.rint = value;
}

void ChainBuilder::longInteger(std::int16_t type, std::int32_t value)
{
    if (resbuf* made = node(type))
        made->resval.rlong = value;
}

void ChainBuilder::real(std::int16_t type, double value)
{
    if (resbuf* made = node(type))
        made->resval.rreal = value;
}

void ChainBuilder::point(std::int16_t type, double x, double y, double z)
{
    if (resbuf* made = node(type)) {
        made->resval.rpoint[0] = x;
        made->resval.rpoint[1] = y;
        made->resval.rpoint[2] = z;
    }
}

void ChainBuilder::binary(std::int16_t type, const void* bytes, std::int16_t length)
{
    resbuf* made = node(type);
    if (!made)
        return;
    made->resval.rbinary.clen = length;
    // Set before the length test, so an empty chunk carries a null buffer and not an unset
    // pointer.
    made->resval.rbinary.buf = nullptr;
    if (length > 0) {
        made->resval.rbinary.buf = static_cast<char*>(std::malloc(static_cast<std::size_t>(length)));
        if (!made->resval.rbinary.buf) {
            // Keeps length and buffer in step, so the release of the chain does not meet a length
            // without bytes.
            made->resval.rbinary.clen = 0;
            mOk = false;
            return;
        }
        std::memcpy(made->resval.rbinary.buf, bytes, static_cast<std::size_t>(length));
    }
}

void ChainBuilder::handle(KoDbObjectId id)
{
    // Zero-filled, so an id that is null or not valid yields an empty text and the item is still
    // appended.
    char16_t buffer[KoDbHandle::kTextCapacity] = {};
    if (!id.isNull() && id.isValid())
        id.handle().getIntoAsciiBuffer(buffer);
    text(1005, buffer);
}

void ChainBuilder::entityName(std::int16_t type, KoDbObjectId id)
{
    resbuf* made = node(type);
    if (!made)
        return;
    // Cleared first because the lookup is skipped for the null id, which must give a null name.
    made->resval.rlname[0] = 0;
    made->resval.rlname[1] = 0;
    if (!id.isNull())
        (void)kodbGetKdsName(made->resval.rlname, id);
}

// Picks the union member by restype. Texts and binary data are duplicated, so the copy shares no
// memory with the source chain and each can be released alone.
void ChainBuilder::copyOf(const resbuf& item)
{
    switch (item.restype) {
    case kodb::ztx::kXDataString:
    case kodb::ztx::kXDataAppName:
    case kodb::ztx::kXDataControlString:
    case kodb::ztx::kXDataLayerName:
    case kodb::ztx::kXDataHandle: text(item.restype, item.resval.rstring); break;
    case kodb::ztx::kXDataBinaryChunk: binary(item.restype, item.resval.rbinary.buf, item.resval.rbinary.clen); break;
    case kodb::ztx::kXDataPoint:
    case kodb::ztx::kXDataWorldPosition:
    case kodb::ztx::kXDataWorldDisplacement:
    case kodb::ztx::kXDataWorldDirection:
        point(item.restype, item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
        break;
    case kodb::ztx::kXDataReal:
    case kodb::ztx::kXDataDistance:
    case kodb::ztx::kXDataScaleFactor: real(item.restype, item.resval.rreal); break;
    case kodb::ztx::kXDataInteger32: longInteger(item.restype, item.resval.rlong); break;
    default: integer(item.restype, item.resval.rint); break;
    }
}

Tarn::ErrorStatus idOfHandleText(const char16_t* text, KoDbDatabase* database, KoDbObjectId& id)
{
    // Cleared before any return, so no old id survives. Empty text and the null handle give eOk
    // with a null id, so eOk alone does not mean that an object was found; neither case needs a
    // database.
    id.setNull();
    if (!text || !*text)
        return Tarn::eOk;
    const KoDbHandle handle(text);
    if (handle.isNull())
        return Tarn::eOk;
    if (!database)
        return Tarn::eNoDatabase;
    return database->getKoDbObjectId(id, false, handle);
}

} // namespace kodb
