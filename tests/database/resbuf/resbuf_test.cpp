/*
 * Builds resbuf chains from argument lists and texts, and checks their values, ownership and
 * release. A chain holds its own copies of texts and bytes, while a chain passed with RTRESBUF is
 * linked in as it is. Further tests cut sections out of chains, split long texts, allocate buffers
 * and strings, and look up value types by group code. The host's internal services can claim a
 * chain, and koutRelRb then leaves it alone.
 */
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/lists.h>
#include <kodb/runtime/host/internal_services.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// A null node and a node without text both read as empty, so a wrong chain fails the comparison
// instead of dereferencing null.
std::u16string text(const resbuf* node)
{
    return node && node->resval.rstring ? node->resval.rstring : u"";
}

} // namespace

TEST(Resbuf, BuildsChainsOfEveryValueKind)
{
    kodb::test::TestHost host;
    // Built first because RTRESBUF links this very node to the end of the next chain. From then on
    // it belongs to that chain, and one koutRelRb releases all four nodes.
    resbuf* tail = koutBuildList(70, 9, 0);
    ASSERT_NE(tail, nullptr);
    char16_t source[] = u"line";
    resbuf* chain = koutBuildList(RTSTR, source, RTANG, 1.5, 70, 3, RTRESBUF, tail, 0);
    ASSERT_EQ(ResbufLen(chain), 4);
    source[0] = u'X'; // the chain holds its own copy
    EXPECT_EQ(text(chain), u"line");
    // RTANG is stored under the code RTREAL, with its value unchanged.
    EXPECT_EQ(chain->rbnext->restype, RTREAL);
    EXPECT_EQ(chain->rbnext->resval.rreal, 1.5);
    EXPECT_EQ(chain->rbnext->rbnext->restype, 70);
    EXPECT_EQ(chain->rbnext->rbnext->resval.rint, 3);
    EXPECT_EQ(chain->rbnext->rbnext->rbnext, tail);
    EXPECT_EQ(koutRelRb(chain), RTNORM);

    resbuf* typed = koutBuildList(RTDXF0, u"LINE", 0);
    ASSERT_NE(typed, nullptr);
    // The list has to spell group 0 as RTDXF0, since a literal 0 would end the arguments; the node
    // itself gets the plain code 0.
    EXPECT_EQ(typed->restype, 0);
    EXPECT_EQ(text(typed), u"LINE");
    koutRelRb(typed);

    char bytes[3] = {1, 2, 3};
    const kds_binary chunk{3, bytes};
    // -3 takes no value, so the argument after it is already the next code, 1001. The chunk is
    // passed by address, and its bytes are copied into a buffer of the node.
    resbuf* xdata = koutBuildList(-3, 1001, u"APP", 1004, &chunk, 1071, 70000, 0);
    ASSERT_EQ(ResbufLen(xdata), 4);
    EXPECT_EQ(xdata->restype, -3);
    const resbuf* binary = xdata->rbnext->rbnext;
    ASSERT_EQ(binary->resval.rbinary.clen, 3);
    EXPECT_NE(binary->resval.rbinary.buf, bytes);
    EXPECT_EQ(binary->resval.rbinary.buf[2], 3);
    EXPECT_EQ(binary->rbnext->resval.rlong, 70000);
    koutRelRb(xdata);
}

TEST(Resbuf, AnInvalidCodeBuildsNothing)
{
    kodb::test::TestHost host;
    // 150 is no code the builder accepts. The 70 group before it is fine, yet the whole call gives
    // null and leaves the caller nothing to release.
    EXPECT_EQ(koutBuildList(70, 1, 150, 2.0, 0), nullptr);
}

TEST(Resbuf, SectionsAreFoundAndRemovedByExactName)
{
    resbuf* chain = koutBuildList(1000, u"KEEP", 1000, u"GONE", 1070, 5, 1002, u"}", 1070, 6, 0);
    EXPECT_EQ(kds_find_section(chain, u"gone"), nullptr);
    EXPECT_EQ(kds_find_section(chain, u"GONE"), chain->rbnext);
    // The section runs from its 1000 group to the closing brace, both included: 3 of the 5 nodes
    // go. The chain is passed by address because its head may be among the nodes removed, as
    // happens with KEEP below.
    kds_delete_section(&chain, u"GONE");
    ASSERT_EQ(ResbufLen(chain), 2);
    EXPECT_EQ(text(chain), u"KEEP");
    EXPECT_EQ(chain->rbnext->resval.rint, 6);
    kds_delete_section(&chain, u"KEEP"); // a section at the head: up to the end, as no brace closes it
    EXPECT_EQ(chain, nullptr);

    // A pair of braces with nothing between them is removed, which leaves 1 of 3 nodes; the pair
    // further down holds a 1070 group and stays whole.
    resbuf* empty = koutBuildList(1002, u"{", 1002, u"}", 1070, 1, 0);
    kds_delete_empty_section(&empty);
    ASSERT_EQ(ResbufLen(empty), 1);
    EXPECT_EQ(empty->restype, 1070);
    koutRelRb(empty);
    resbuf* full = koutBuildList(1002, u"{", 1070, 1, 1002, u"}", 0);
    kds_delete_empty_section(&full);
    EXPECT_EQ(ResbufLen(full), 3);
    koutRelRb(full);
}

TEST(Resbuf, ALongTextIsCutIntoPiecesOfOneGroupEach)
{
    std::u16string text(600, u'a');
    // The two marks sit on either side of the first cut: x ends the first piece and y begins the
    // second.
    text[254] = u'x';
    text[255] = u'y';
    // The limit of 256 includes the terminating zero, so a piece holds up to 255 characters: 600 =
    // 255 + 255 + 90.
    resbuf* chain = splitTextIntoResbufs(300, text, 256);
    ASSERT_EQ(ResbufLen(chain), 3);
    std::u16string joined;
    std::vector<std::size_t> lengths;
    for (const resbuf* node = chain; node; node = node->rbnext) {
        EXPECT_EQ(node->restype, 300);
        lengths.push_back(std::u16string_view(node->resval.rstring).size());
        joined += node->resval.rstring;
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{255, 255, 90}));
    EXPECT_EQ(joined, text);
    EXPECT_EQ(chain->resval.rstring[254], u'x');
    EXPECT_EQ(chain->rbnext->resval.rstring[0], u'y');
    EXPECT_EQ(koutRelRb(chain), RTNORM);
    EXPECT_EQ(splitTextIntoResbufs(300, u"", 256), nullptr);
    // A limit of 1 leaves room for the terminator alone, so no piece could take a character.
    EXPECT_EQ(splitTextIntoResbufs(300, u"abc", 1), nullptr);
}

TEST(Resbuf, BuffersRefuseSizesOutsideTheirRange)
{
    // A marker address that the test compares and does not dereference; it shows that a refused
    // size leaves the pointer untouched.
    void* buffer = reinterpret_cast<void*>(1);
    EXPECT_EQ(koutNewBuffer(buffer, 0), Tarn::eInvalidInput);
    EXPECT_EQ(koutNewBuffer(buffer, 0x40000000), Tarn::eInvalidInput);
    EXPECT_EQ(buffer, reinterpret_cast<void*>(1));
    ASSERT_EQ(koutNewBuffer(buffer, 16), Tarn::eOk);
    koutDelBuffer(buffer);
    EXPECT_EQ(buffer, nullptr);

    char16_t* copy = nullptr;
    ASSERT_EQ(koutNewString(u"abc", copy), Tarn::eOk);
    EXPECT_EQ(std::u16string(copy), u"abc");
    // A null source clears the target: copy becomes null and nothing is left to release.
    ASSERT_EQ(koutUpdString(nullptr, copy), Tarn::eOk);
    EXPECT_EQ(copy, nullptr);
}

TEST(GroupCodes, TheThreeTablesDifferWhereTheySay)
{
    struct Case
    {
        std::int16_t code;
        KoDbGroupCodeType stored;
    };
    // Neighbouring codes can differ in type: 1004 is a binary chunk and 1005 a text, 1070 has 16
    // bits and 1071 has 32.
    const Case cases[] = {{-9999, kKoDbTypeNone},          {10, kKoDbTypePoint},   {1004, kKoDbTypeBinaryChunk},
                          {20, kKoDbTypeUnknown},          {-7, kKoDbTypeUnknown}, {1071, kKoDbTypeInt32},
                          {1070, kKoDbTypeInt16},          {290, kKoDbTypeInt8},   {330, kKoDbTypeSoftPointerId},
                          {360, kKoDbTypeHardOwnershipId}, {1005, kKoDbTypeText},  {5009, kKoDbTypePoint}};
    for (const Case& c : cases)
        EXPECT_EQ(kodbGroupCodeToType(c.code), c.stored) << c.code;

    // 20 is unknown to the stored table and real to the builder; 999 folds to 487 and 520 to 8; a negative code
    // is not reduced by 1000.
    struct KindCase
    {
        std::int32_t code;
        KoResbufValueKind kind;
    };
    // Folding takes off 512: 999 - 512 = 487, which has no kind, and 520 - 512 = 8, a text. 465
    // lies below 512 and is a real as it stands.
    const KindCase kinds[] = {{20, kKoValueReal},         {1071, kKoValueLong},        {1070, kKoValueShort},
                              {1000, kKoValueText},       {1002, kKoValueText},        {1010, kKoValuePoint},
                              {315, kKoValueBinaryChunk}, {1004, kKoValueBinaryChunk}, {-1, kKoValueEntityName},
                              {-3, kKoValueNone},         {-10, kKoValuePoint},        {999, kKoValueInvalid},
                              {520, kKoValueText},        {330, kKoValueEntityName},   {62, kKoValueShort},
                              {90, kKoValueLong},         {150, kKoValueInvalid},      {465, kKoValueReal}};
    for (const KindCase& c : kinds)
        EXPECT_EQ(buildlistValueKind(c.code), c.kind) << c.code;
}

namespace {

// Internal services that claim one chain as their own.
class ChainKeeper : public TarnInternalServices
{
public:
    // Compares the address of the head alone, so equal contents in another chain are not claimed.
    bool keepsResultChain(const resbuf* chain) override { return chain == kept; }
    const resbuf* kept = nullptr;
};

} // namespace

TEST(Resbuf, AChainThatTheHostKeepsIsLeftAlone)
{
    kodb::test::TestHost host;
    ChainKeeper keeper;
    host.setInternalServices(&keeper);
    resbuf* mine = koutBuildList(RTSTR, u"host", 0);
    keeper.kept = mine;
    // koutRelRb heeds the claim before it frees anything: the chain gives RTERROR and stays
    // readable. Once kept is null, the same chain can be released.
    EXPECT_EQ(koutRelRb(mine), RTERROR);
    EXPECT_EQ(std::u16string(mine->resval.rstring), u"host"); // still there to be read
    keeper.kept = nullptr;
    EXPECT_EQ(koutRelRb(mine), RTNORM);
    EXPECT_EQ(koutRelRb(koutBuildList(70, 1, 0)), RTNORM);
    // keeper is destroyed before host, so the host must not go on pointing to it.
    host.setInternalServices(nullptr);
}

TEST(Resbuf, NewNodesOfBothMakersHoldOnlyTheirCode)
{
    kodb::test::TestHost host;
    // Both makers share one signature, so the same checks run over each of them.
    for (resbuf* (*make)(std::int32_t) : {&koutNewRb, &bagNewResbuf}) {
        resbuf* node = make(1000);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->restype, 1000);
        EXPECT_EQ(node->rbnext, nullptr);
        EXPECT_EQ(node->resval.rstring, nullptr);
        // The second word of rlname lies beyond the string pointer, so this shows that the value
        // is cleared past its front.
        EXPECT_EQ(node->resval.rlname[1], 0);
        // The same function releases the nodes of either maker.
        EXPECT_EQ(bagDelResbuf(node), 100);
    }
}
