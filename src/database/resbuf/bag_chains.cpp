/*
 * Frees chains of result buffers and the memory their nodes own, with the group code alone
 * deciding whether a node holds a text, a chunk or neither. Removing a single node cuts it out of
 * its chain and then uses the same release.
 */
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/lists.h>
#include <kodb/foundation/basics/state_machine.h>

#include "database/filers/exchange/shared_group_codes.h"

#include <cstdlib>

// Chain helpers of the foundation that need the layout of a result buffer.

namespace {

constexpr int kBagFreed = 100;
constexpr std::int16_t kBinaryChunk = 1004;
constexpr std::int16_t kValueText = -4;
constexpr std::int16_t kInterfaceString = RTSTR;

bool ownsText(int code)
{
    if (code >= RTNONE)
        return code == kInterfaceString;
    if (code < 0)
        return false;
    // Extended data codes map onto plain ones: 1005 becomes 5, in decade 0. Among plain codes, 302
    // / 10 = 30 owns a text and 290 / 10 = 29 does not.
    if (code >= kodb::ztx::kXDataString && code < 5000)
        code -= 1000;
    const int decade = code / 10;
    return decade == 0 || decade == 10 || decade == 30 || decade == 32 || decade == 41;
}

bool ownsBinary(int code)
{
    return code == kBinaryChunk || code / 10 == 31;
}

} // namespace

int bagDelResbuf(resbuf* chain)
{
    while (chain) {
        resbuf* next = chain->rbnext;
        // The chunk test comes first because 1004 less 1000 is 4, which ownsText would take for a
        // text.
        if (ownsBinary(chain->restype)) {
            std::free(chain->resval.rbinary.buf);
            chain->resval.rbinary.buf = nullptr;
        } else if (chain->restype == kValueText || ownsText(chain->restype)) {
            std::free(chain->resval.rstring);
            chain->resval.rstring = nullptr;
        }
        std::free(chain);
        chain = next;
    }
    return kBagFreed;
}

fsmInputResbuf::fsmInputResbuf(const resbuf* node, std::int32_t level)
    : fsmInputResbuf(node == nullptr, node ? node->restype : 0,
                     node && node->restype == kodb::ztx::kXDataControlString ? node->resval.rstring : nullptr, level)
{}

void fsmRemoveChainNode(resbuf* first, resbuf* node)
{
    if (!first || !node)
        return;
    for (resbuf* previous = first; previous->rbnext; previous = previous->rbnext) {
        if (previous->rbnext == node) {
            previous->rbnext = node->rbnext;
            // Cut off from its successors, since bagDelResbuf frees to the end of a chain. The
            // loop never matches the first node, so the caller's head stays valid.
            node->rbnext = nullptr;
            (void)bagDelResbuf(node);
            return;
        }
    }
}
