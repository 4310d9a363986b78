/*
 * Builds resbuf chains by hand and checks the functions that free, unlink and classify their
 * nodes. The helpers put each new node in front of the chain they are given, so nested calls read
 * from the first node to the last. Nodes and their buffers come from calloc and malloc, and the
 * chains left at the end of a test go to bagDelResbuf.
 */
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/lists.h>
#include <kodb/foundation/basics/state_machine.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

resbuf* node(std::int16_t code, resbuf* next)
{
    // Zeroed memory means that a node given no value holds no stray pointer in resval.
    auto* item = static_cast<resbuf*>(std::calloc(1, sizeof(resbuf)));
    item->restype = code;
    item->rbnext = next;
    return item;
}

resbuf* withText(std::int16_t code, resbuf* next)
{
    resbuf* item = node(code, next);
    // Four zeroed units leave the text terminated right after the brace.
    item->resval.rstring = static_cast<char16_t*>(std::calloc(4, sizeof(char16_t)));
    item->resval.rstring[0] = u'{';
    return item;
}

resbuf* withBytes(std::int16_t code, resbuf* next)
{
    resbuf* item = node(code, next);
    item->resval.rbinary.clen = 8;
    item->resval.rbinary.buf = static_cast<char*>(std::malloc(8));
    return item;
}

} // namespace

// Under the leak checker, anything that a node owns and that is not freed fails the run.
TEST(BagChains, FreesWhatEachNodeOwns)
{
    resbuf* chain = withText(1, withText(102, withText(1000, withText(1003, withText(RTSTR, nullptr)))));
    chain = withBytes(1004, withBytes(310, withText(-4, withText(410, withText(305, chain)))));
    chain = node(40, node(1010, node(1071, node(-1, node(RTSHORT, node(320, chain))))));
    // 320 holds a text by the decade rule, here a real handle text.
    resbuf* handle = chain;
    // The scan needs no check for the end, because a node with code 320 was put into the chain
    // above.
    while (handle->restype != 320)
        handle = handle->rbnext;
    handle->resval.rstring = static_cast<char16_t*>(std::calloc(2, sizeof(char16_t)));
    EXPECT_EQ(bagDelResbuf(chain), 100);
    EXPECT_EQ(bagDelResbuf(nullptr), 100);
}

TEST(BagChains, RemovesANodeAfterTheFirst)
{
    resbuf* third = withText(1000, nullptr);
    resbuf* second = node(1070, third);
    resbuf* first = withText(1001, second);
    resbuf* stranger = node(40, nullptr);
    // Neither a node from outside the chain nor the first node itself is unlinked, so first still
    // leads to second.
    fsmRemoveChainNode(first, stranger);
    fsmRemoveChainNode(first, first);
    EXPECT_EQ(first->rbnext, second);
    fsmRemoveChainNode(first, second);
    EXPECT_EQ(first->rbnext, third);
    EXPECT_EQ(fsmInputResbuf(first, 0).input(), 2);
    EXPECT_EQ(fsmInputResbuf(nullptr, 1).input(), 15);
    // The same brace text gives 4 here, under code 1002 and with -1, but 2 above, under code 1001
    // and with 0.
    resbuf* brace = withText(1002, nullptr);
    EXPECT_EQ(fsmInputResbuf(brace, -1).input(), 4);
    (void)bagDelResbuf(brace);
    (void)bagDelResbuf(first);
    (void)bagDelResbuf(stranger);
}
