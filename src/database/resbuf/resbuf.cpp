#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>

#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/strings/text_copy.h"
#include "runtime/host/fatal.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::int32_t kMaxBuffer = 0x3FFFFFFF;

/// Whether the node's value owns a text or a chunk, by the rules of the release of a chain.
bool ownsText(std::int16_t code)
{
    if (code >= 5000)
        return code == RTSTR;
    const int base = code >= 1000 ? code - 1000 : code;
    return base == -4 || (base >= 0 && base <= 9) || (base >= 100 && base <= 109) || (base >= 300 && base <= 309) ||
           (base >= 320 && base <= 329) || (base >= 410 && base <= 419) || (base >= 430 && base <= 439) ||
           (base >= 470 && base <= 479);
}

bool ownsChunk(std::int16_t code)
{
    return code == 1004 || (code >= 310 && code <= 319);
}

void releaseNode(resbuf* node)
{
    if (ownsChunk(node->restype))
        std::free(node->resval.rbinary.buf);
    else if (ownsText(node->restype))
        std::free(node->resval.rstring);
    std::free(node);
}

} // namespace

resbuf* koutNewRb(std::int32_t type)
{
    auto* node = static_cast<resbuf*>(std::calloc(1, sizeof(resbuf)));
    if (!node) {
        kodb::hostPrint(u"\nInsufficient memory for result buffer.");
        return nullptr;
    }
    node->restype = static_cast<std::int16_t>(type);
    return node;
}

resbuf* bagNewResbuf(std::int32_t type)
{
    return koutNewRb(type);
}

std::int32_t koutRelRb(resbuf* chain)
{
    // The host's services are asked on every call rather than once: a host may be replaced, and a kept answer
    // would point at services that are gone.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
        internal && chain && internal->keepsResultChain(chain))
        return RTERROR;
    while (chain) {
        resbuf* next = chain->rbnext;
        releaseNode(chain);
        chain = next;
    }
    return RTNORM;
}

// The kind of value that follows a type code in koutBuildList's arguments: the result types above 5000 name their
// own, a group code (RTDXF0 standing for 0) takes its group's. The 64-bit types are read apart and answer
// kKoValueInvalid here.
namespace {

KoResbufValueKind argumentValueKind(std::int32_t code)
{
    if (code < 5000 || code == RTDXF0)
        return buildlistValueKind(code == RTDXF0 ? 0 : code);
    switch (code) {
    case RTREAL:
    case RTANG:
    case RTORINT: return kKoValueReal;
    case RTPOINT:
    case RT3DPOINT: return kKoValuePoint;
    case RTSHORT: return kKoValueShort;
    case RTSTR: return kKoValueText;
    case RTENAME:
    case RTPICKS: return kKoValueEntityName;
    case RTLONG: return kKoValueLong;
    case RTVOID:
    case RTLB:
    case RTLE:
    case RTDOTE:
    case RTNIL:
    case RTT: return kKoValueNone;
    default: return kKoValueInvalid;
    }
}

} // namespace

resbuf* koutBuildList(std::int32_t type, ...)
{
    std::va_list arguments;
    va_start(arguments, type);
    resbuf* head = nullptr;
    resbuf* last = nullptr;
    int argument = 1; // the number of the current type-code argument
    auto fail = [&](resbuf* node) {
        if (node)
            releaseNode(node);
        koutRelRb(head);
        va_end(arguments);
        return static_cast<resbuf*>(nullptr);
    };

    for (std::int32_t code = type; code != 0 && code != RTNONE && code != -RTNONE;
         code = va_arg(arguments, std::int32_t)) {
        if (code == RTRESBUF) {
            resbuf* chain = va_arg(arguments, resbuf*);
            ++argument;
            (last ? last->rbnext : head) = chain;
            for (last = chain; last && last->rbnext; last = last->rbnext) {
            }
            ++argument;
            continue;
        }
        const KoResbufValueKind kind = argumentValueKind(code);

        resbuf* node = koutNewRb(code == RTDXF0 ? 0 : code);
        if (!node)
            return fail(nullptr);
        if (code == RTINT64 || code == RTUINT64) {
            node->resval.mnInt64 = va_arg(arguments, std::int64_t);
            ++argument;
        } else {
            switch (kind) {
            case kKoValueReal:
                node->resval.rreal = va_arg(arguments, double);
                if (code > 5000)
                    node->restype = RTREAL;
                break;
            case kKoValuePoint: {
                const double* point = va_arg(arguments, const double*);
                std::memcpy(node->resval.rpoint, point, sizeof(node->resval.rpoint));
                break;
            }
            case kKoValueShort: node->resval.rint = static_cast<std::int16_t>(va_arg(arguments, int)); break;
            case kKoValueLong: node->resval.rlong = va_arg(arguments, std::int32_t); break;
            case kKoValueText: node->resval.rstring = kodb::mallocTextCopy(va_arg(arguments, const char16_t*)); break;
            case kKoValueEntityName: {
                const std::int64_t* name = va_arg(arguments, const std::int64_t*);
                node->resval.rlname[0] = name[0];
                node->resval.rlname[1] = name[1];
                break;
            }
            case kKoValueBinaryChunk: {
                const kds_binary* chunk = va_arg(arguments, const kds_binary*);
                node->resval.rbinary.clen = chunk->clen;
                if (chunk->clen > 0) {
                    node->resval.rbinary.buf = static_cast<char*>(std::malloc(static_cast<std::size_t>(chunk->clen)));
                    if (!node->resval.rbinary.buf) {
                        kodb::hostPrint(u"Internal Error: Out of memory\n");
                        return fail(node);
                    }
                    std::memcpy(node->resval.rbinary.buf, chunk->buf, static_cast<std::size_t>(chunk->clen));
                }
                break;
            }
            case kKoValueNone:
                if (code >= 5000)
                    node->resval.rint = -1;
                break;
            case kKoValueInvalid:
                kodb::hostPrint(u"Invalid type in koutBuildList() arg #" + kodb::decimalText(argument) + u"\n");
                return fail(node);
            }
            if (kind != kKoValueNone)
                ++argument;
        }
        (last ? last->rbnext : head) = node;
        last = node;
        ++argument;
    }
    va_end(arguments);
    return head;
}

resbuf* splitTextIntoResbufs(std::int16_t code, std::u16string_view text, std::size_t pieceLength)
{
    if (text.empty() || pieceLength < 2)
        return nullptr;
    const std::size_t piece = pieceLength - 1;
    resbuf* head = nullptr;
    resbuf* last = nullptr;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        resbuf* node = koutNewRb(code);
        char16_t* copy = node ? kodb::mallocTextCopy(text.substr(at, piece)) : nullptr;
        if (!copy) {
            if (node)
                std::free(node);
            koutRelRb(head);
            return nullptr;
        }
        node->resval.rstring = copy;
        (last ? last->rbnext : head) = node;
        last = node;
    }
    return head;
}

Tarn::ErrorStatus koutNewString(const char16_t* text, char16_t*& out)
{
    out = nullptr;
    return koutUpdString(text, out);
}

Tarn::ErrorStatus koutUpdString(const char16_t* text, char16_t*& inout)
{
    std::free(inout);
    inout = nullptr;
    if (!text)
        return Tarn::eOk;
    inout = kodb::mallocTextCopy(text);
    return inout ? Tarn::eOk : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus koutNewString(char16_t*& out, std::int32_t length)
{
    void* buffer = nullptr;
    const Tarn::ErrorStatus status = length > kMaxBuffer / 2 ? Tarn::eInvalidInput : koutNewBuffer(buffer, 2 * length);
    out = static_cast<char16_t*>(buffer);
    return status;
}

Tarn::ErrorStatus koutNewBuffer(void*& out, std::int32_t size)
{
    if (size < 1 || size > kMaxBuffer)
        return Tarn::eInvalidInput;
    out = std::malloc(static_cast<std::size_t>(size));
    return out ? Tarn::eOk : Tarn::eOutOfMemory;
}

void koutDelBuffer(void*& inout)
{
    if (!inout)
        return;
    std::free(inout);
    inout = nullptr;
}

std::int32_t ResbufLen(const resbuf* chain)
{
    std::int32_t count = 0;
    for (; chain; chain = chain->rbnext)
        ++count;
    return count;
}

void kds_catrb(resbuf** head, resbuf* tail)
{
    resbuf** link = head;
    while (*link)
        link = &(*link)->rbnext;
    *link = tail;
}

resbuf* kds_find_section(resbuf* chain, const char16_t* name)
{
    for (; chain; chain = chain->rbnext)
        if (chain->restype == kodb::ztx::kXDataString && chain->resval.rstring && name &&
            std::u16string_view(chain->resval.rstring) == std::u16string_view(name))
            return chain;
    return nullptr;
}

void kds_delete_section(resbuf** head, const char16_t* name)
{
    // A section that starts at the head is removed too: the head then moves past it.
    resbuf** link = head;
    while (*link) {
        resbuf* node = *link;
        if (!(node->restype == kodb::ztx::kXDataString && node->resval.rstring && name &&
              std::u16string_view(node->resval.rstring) == std::u16string_view(name))) {
            link = &node->rbnext;
            continue;
        }
        resbuf* end = node;
        while (end && !(end->restype == kodb::ztx::kXDataControlString && end->resval.rstring &&
                        std::u16string_view(end->resval.rstring) == u"}"))
            end = end->rbnext;
        resbuf* after = end ? end->rbnext : nullptr;
        if (end)
            end->rbnext = nullptr;
        *link = after;
        koutRelRb(node);
    }
}

void kds_delete_empty_section(resbuf** head)
{
    resbuf* first = *head;
    if (!first || first->restype != kodb::ztx::kXDataControlString || !first->resval.rstring ||
        std::u16string_view(first->resval.rstring) != u"{")
        return;
    resbuf* second = first->rbnext;
    if (!second || second->restype != kodb::ztx::kXDataControlString || !second->resval.rstring ||
        std::u16string_view(second->resval.rstring) != u"}")
        return;
    *head = second->rbnext;
    second->rbnext = nullptr;
    koutRelRb(first);
}

void kodbFreeResBufContents(resbuf* node)
{
    if (!node)
        return;
    const KoDbGroupCodeType type = kodbGroupCodeToType(node->restype);
    if (type == kKoDbTypeText) {
        std::free(node->resval.rstring);
        node->resval.rstring = nullptr;
    } else if (type == kKoDbTypeBinaryChunk) {
        std::free(node->resval.rbinary.buf);
        node->resval.rbinary.buf = nullptr;
    }
}

resbufPointer::~resbufPointer()
{
    if (mChain)
        koutRelRb(mChain);
}

void resbufPointer::reset(resbuf* chain) noexcept
{
    if (mChain && mChain != chain)
        koutRelRb(mChain);
    mChain = chain;
}
