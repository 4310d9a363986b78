/*
 * Exercises the text string used as a key and the dictionary that finds entries by key object, by
 * plain text or by id. Several dictionary tests repeat the same steps on a key-ordered and an
 * id-ordered dictionary, since look-ups must give the same results in both. Values are mostly
 * locals put into non-owning dictionaries; heap values appear where ownership itself is tested.
 * The fixture's TestHost lives for the whole of each dictionary test and records fatal errors.
 */
#include "runtime/classes/imp_dictionary.h"
#include "support/allocations/counting_allocator.h"
#include "support/test_host.h"

#include <kodb/runtime/classes/rx_text_string.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kodb::test::FatalError;
using kodb::test::TestHost;

// The iterator already stands on the first entry when made, so done() is tested before any key is
// read and an empty dictionary gives an empty vector.
std::vector<std::u16string> walk(KoRxDictionary& dictionary, KoRx::DictIterType type)
{
    std::vector<std::u16string> keys;
    std::unique_ptr<KoRxDictionaryIterator> it(dictionary.newIterator(type));
    for (; !it->done(); it->next())
        keys.emplace_back(it->key());
    return keys;
}

TEST(TextString, ComparesWithoutCaseInKeyOrder)
{
    struct Case
    {
        const char16_t* a;
        const char16_t* b;
        std::int32_t order;
    };
    // "B" against "a" gives 1 although B (0x42) lies below a (0x61), so letters are folded before
    // comparing. "a_b" against "aab" gives -1 because _ (0x5F) lies below a (0x61); folding to
    // upper case, where A is 0x41, would turn that into 1.
    const Case cases[] = {
        {u"Layer", u"LAYER", 0}, {u"a_b", u"aab", -1}, {u"B", u"a", 1},       {u"ab", u"abc", -1},
        {u"", u"a", -1},         {u"", u"", 0},        {u"x\u00e9", u"x", 1},
    };
    for (const Case& c : cases) {
        const KoRxTextString a(c.a, 1), b(c.b, 0);
        EXPECT_EQ(a.cmp(&b), c.order) << kodb::test::narrow(c.a) << " / " << kodb::test::narrow(c.b);
        EXPECT_EQ(b.cmp(&a), -c.order);
        EXPECT_EQ(a.isEqualTo(&b), c.order == 0);
    }
}

TEST(TextString, KeepsItsBufferAndCopiesSafely)
{
    KoRxTextString text(0);
    EXPECT_EQ(text.getAsciiPtr(), nullptr);
    EXPECT_EQ(text.cpyToAscii(), nullptr);
    text.cpyFromAscii(u"ninechars");
    // The shorter text reuses the buffer, so the capacity stays at the 9 characters of the first
    // one, terminator not counted.
    text.cpyFromAscii(u"x");
    EXPECT_EQ(text.capacity(), 9u);
    EXPECT_EQ(std::u16string(text.getAsciiPtr()), u"x");
    EXPECT_EQ(text.getChar(text.len()), u'\0');
    text.cpyFromAscii(u"");
    EXPECT_EQ(std::u16string(text.getAsciiPtr()), u"");

    KoRxTextString word(u"ab", 0);
    word.copy(&word);
    EXPECT_EQ(std::u16string(word.getAsciiPtr()), u"ab");
    // Source and destination are the same buffer, so growing must not release the old text before
    // it has been read.
    word.cat(&word);
    EXPECT_EQ(std::u16string(word.getAsciiPtr()), u"abab");
    word.cat(&word); // now within the capacity of nothing: grows again
    EXPECT_EQ(std::u16string(word.getAsciiPtr()), u"abababab");
    word.cpyFromAscii(u"ab");
    // Nothing is reallocated this time, so the append writes over its own source. A copy that ran
    // up to the source's terminator would overwrite that terminator first and not stop; the length
    // has to be taken beforehand.
    word.cat(&word); // within the capacity
    EXPECT_EQ(std::u16string(word.getAsciiPtr()), u"abab");
    EXPECT_EQ(word.len(), 4u);

    std::unique_ptr<KoRxObject> copied(word.clone());
    EXPECT_TRUE(copied->isEqualTo(&word));
    char16_t* out = word.cpyToAscii();
    EXPECT_EQ(std::u16string(out), u"abab");
    delete[] out;
}

class Dictionary : public testing::Test
{
protected:
    TestHost mHost;
};

// The flag changes what matchesCase() reports, not how keys match. A non-owning dictionary returns
// the value that setAt displaced, and the entry keeps its id.
TEST_F(Dictionary, KeysMatchWithoutCaseWhateverTheFlag)
{
    for (bool ignoreCase : {false, true}) {
        KoRxImpDictionary dictionary(0, false, true, ignoreCase);
        KoRxObject first, second;
        std::uint32_t id = 0;
        EXPECT_EQ(dictionary.setAt(u"Alpha", &first, &id), nullptr);
        EXPECT_EQ(id, 1u);
        EXPECT_EQ(dictionary.setAt(u"alpha", &second, &id), &first);
        EXPECT_EQ(id, 1u);
        EXPECT_EQ(dictionary.numEntries(), 1u);
        EXPECT_EQ(dictionary.getAt(u"ALPHA"), &second);
        EXPECT_EQ(dictionary.matchesCase(), !ignoreCase);
    }
}

// A look-up by text finds what a key of that text would find, in either kind of dictionary, and takes no memory.
TEST_F(Dictionary, LooksUpByTextWithoutMakingAKey)
{
    for (bool ordered : {false, true}) {
        SCOPED_TRACE(ordered ? "ordered" : "by id");
        KoRxImpDictionary dictionary(0, false, ordered, false);
        KoRxObject alpha, beta, gamma;
        EXPECT_EQ(dictionary.setAt(u"Alpha", &alpha), nullptr);
        EXPECT_EQ(dictionary.setAt(u"beta", &beta), nullptr);
        EXPECT_EQ(dictionary.setAt(u"Gamma\u00e9", &gamma), nullptr);
        // Folding reaches beyond ASCII: U+00C9 finds the key stored with U+00E9. Alph and Alphas
        // are one character short of and past a stored key, which would expose a prefix match.
        // Null text counts as not found.
        const struct
        {
            const char16_t* text;
            KoRxObject* found;
        } cases[] = {{u"alpha", &alpha},       {u"ALPHA", &alpha}, {u"BeTa", &beta},
                     {u"gamma\u00c9", &gamma}, {u"Alph", nullptr}, {u"Alphas", nullptr},
                     {u"bet", nullptr},        {u"", nullptr},     {nullptr, nullptr}};
        for (const auto& c : cases) {
            const std::u16string shown = c.text ? c.text : u"(null)";
            SCOPED_TRACE(std::string(shown.begin(), shown.end()));
            // The counter is read directly around the three look-ups and the results are checked
            // afterwards, because the checks and the key made further down may allocate memory
            // themselves.
            const std::int64_t before = kodb::test::threadAllocationCount();
            KoRxObject* const found = dictionary.getAt(c.text);
            const bool has = dictionary.has(c.text);
            const std::uint32_t id = dictionary.idOf(c.text);
            const std::int64_t taken = kodb::test::threadAllocationCount() - before;
            EXPECT_EQ(found, c.found);
            EXPECT_EQ(has, c.found != nullptr);
            EXPECT_EQ(id == 0 ? nullptr : dictionary.getAt(id), c.found);
            if (kodb::test::kCountsAllocations) {
                EXPECT_EQ(taken, 0);
            }
            if (c.text) {
                const KoRxTextString key(c.text, 0);
                EXPECT_EQ(dictionary.getAt(&key), c.found);
            }
        }
    }
}

TEST_F(Dictionary, IteratesByKeyOrById)
{
    KoRxObject a, b, c;
    for (bool keyOrdered : {true, false}) {
        KoRxImpDictionary dictionary(0, false, keyOrdered, false);
        (void)dictionary.setAt(u"gamma", &a);
        (void)dictionary.setAt(u"Beta", &b);
        (void)dictionary.setAt(u"alpha", &c);
        // Ids follow insertion: gamma 1, Beta 2, alpha 3. kDictSorted falls back to this order
        // when the dictionary is not key-ordered, while kDictCollated gives it in both kinds.
        const std::vector<std::u16string> byId{u"gamma", u"Beta", u"alpha"};
        const std::vector<std::u16string> byKey{u"alpha", u"Beta", u"gamma"};
        EXPECT_EQ(walk(dictionary, KoRx::kDictSorted), keyOrdered ? byKey : byId);
        EXPECT_EQ(walk(dictionary, KoRx::kDictCollated), byId);
        EXPECT_EQ(dictionary.idOf(u"alpha"), 3u);
        EXPECT_EQ(std::u16string(dictionary.nameAt(2)), u"Beta");
    }
}

// A new entry gets the id above the highest one in use. Removing c frees 3, the top, so d receives
// 3 again; removing 2 leaves a hole, so e receives 4 although just two entries were left.
TEST_F(Dictionary, RemovedIdsComeBackFromTheTop)
{
    KoRxObject a, b, c, d;
    KoRxImpDictionary dictionary(0, false, false, false);
    (void)dictionary.setAt(u"a", &a);
    (void)dictionary.setAt(u"b", &b);
    (void)dictionary.setAt(u"c", &c);
    EXPECT_EQ(dictionary.remove(u"c"), &c);
    std::uint32_t id = 0;
    (void)dictionary.setAt(u"d", &d, &id);
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(dictionary.remove(2), &b);
    EXPECT_FALSE(dictionary.has(2));
    EXPECT_EQ(dictionary.numEntries(), 2u);
    (void)dictionary.setAt(u"e", &b, &id);
    EXPECT_EQ(id, 4u);
    // The suffix selects the id overload; a plain 0 would convert to a null pointer equally well
    // and make the call ambiguous.
    EXPECT_EQ(dictionary.getAt(0u), nullptr);
    EXPECT_EQ(dictionary.nameAt(0), nullptr);
}

TEST_F(Dictionary, GrowsByATenthAndAtLeastFive)
{
    KoRxImpDictionary empty(0, false, false, false);
    KoRxObject value;
    (void)empty.setAt(u"first", &value);
    EXPECT_EQ(empty.capacity(), 5u);

    // The 201st key no longer fits. The new capacity of 221 is the 201 entries needed plus 20, a
    // tenth.
    KoRxImpDictionary large(200, false, false, false);
    for (int i = 0; i < 201; ++i)
        (void)large.setAt(kodb::test::widen("k" + std::to_string(i)).c_str(), &value);
    EXPECT_EQ(large.capacity(), 221u);
}

// Removing the entry under an iterator moves it to the following entry and marks it, so a loop
// that removes the current entry and then calls next() misses nothing. With no following entry the
// iterator is done and its id is 0.
TEST_F(Dictionary, IteratorMovesOnWhenItsEntryGoes)
{
    KoRxObject a, b, c;
    for (bool keyOrdered : {true, false}) {
        KoRxImpDictionary dictionary(0, false, keyOrdered, false);
        (void)dictionary.setAt(u"a", &a);
        (void)dictionary.setAt(u"b", &b);
        (void)dictionary.setAt(u"c", &c);
        std::unique_ptr<KoRxDictionaryIterator> it(dictionary.newIterator());
        EXPECT_TRUE(it->next());
        EXPECT_EQ(it->object(), &b);
        (void)dictionary.remove(u"b");
        EXPECT_EQ(it->object(), &c);
        EXPECT_TRUE(it->next()); // only clears the mark: no entry is skipped
        EXPECT_EQ(it->object(), &c);
        (void)dictionary.remove(u"c");
        EXPECT_TRUE(it->done());
        EXPECT_EQ(it->id(), 0u);
    }
    // An iterator that outlives its dictionary reports done.
    auto* dictionary = new KoRxImpDictionary(0, false, true, false);
    (void)dictionary->setAt(u"a", &a);
    std::unique_ptr<KoRxDictionaryIterator> it(dictionary->newIterator());
    delete dictionary;
    EXPECT_TRUE(it->done());
    EXPECT_EQ(it->object(), nullptr);
}

TEST_F(Dictionary, OwningDictionaryDeletesWhatItDrops)
{
    KoRxImpDictionary dictionary(0, true, true, false);
    (void)dictionary.setAt(u"a", new KoRxTextString(u"one", 0));
    // Null comes back although an entry was replaced: the old value has been deleted, and a
    // pointer to it would dangle. The same goes for remove().
    EXPECT_EQ(dictionary.setAt(u"a", new KoRxTextString(u"two", 0)), nullptr);
    EXPECT_EQ(dictionary.remove(u"a"), nullptr);
    (void)dictionary.setAt(u"b", new KoRxTextString(u"three", 0));
    std::unique_ptr<KoRxObject> copied(dictionary.clone());
    EXPECT_TRUE(copied->isEqualTo(&dictionary));
    // The sanitizers see any value that was not deleted.
}

TEST_F(Dictionary, PutAtInvalidIdIsFatal)
{
    KoRxImpDictionary dictionary(0, false, false, false);
    KoRxObject value;
    // Setting by id replaces an existing entry and does not create one, so id 1 is invalid while
    // the dictionary is empty.
    EXPECT_THROW(dictionary.setAt(1u, &value), FatalError);
    EXPECT_EQ(mHost.fatalErrors().back(), u"Invalid Dictionary Array Index: 1");
    // From here on the fatal error call returns instead of throwing, so setAt carries on after its
    // report and must still leave the dictionary unchanged.
    mHost.returnFromFatalErrors();
    EXPECT_EQ(dictionary.setAt(0u, &value), nullptr);
    EXPECT_EQ(dictionary.numEntries(), 0u);
}

TEST_F(Dictionary, RenamesInEitherKindOfDictionary)
{
    KoRxObject a;
    for (bool keyOrdered : {true, false}) {
        KoRxImpDictionary dictionary(0, false, keyOrdered, false);
        (void)dictionary.setAt(u"old", &a);
        // A key-ordered dictionary must also find the entry under its new place in the order, or
        // the look-up of NEW would miss. The id stays 1 throughout.
        EXPECT_TRUE(dictionary.setName(u"old", u"new"));
        EXPECT_FALSE(dictionary.has(u"old"));
        EXPECT_EQ(dictionary.getAt(u"NEW"), &a);
        EXPECT_TRUE(dictionary.setName(1u, u"newer"));
        EXPECT_EQ(dictionary.idOf(u"newer"), 1u);
        EXPECT_FALSE(dictionary.setName(u"missing", u"x"));
        EXPECT_FALSE(dictionary.setName(0u, u"x"));
    }
}

TEST_F(Dictionary, KeyAndIdPlacesAnEntry)
{
    KoRxObject a, b;
    KoRxImpDictionary dictionary(0, false, true, false);
    // Ids 1 to 6 stay vacant. A taken id is refused, and the next plain setAt continues at 8
    // instead of filling the gap.
    EXPECT_TRUE(dictionary.setAtKeyAndId(u"seven", 7, &a));
    EXPECT_FALSE(dictionary.setAtKeyAndId(u"other", 7, &b));
    EXPECT_EQ(dictionary.getAt(7u), &a);
    EXPECT_EQ(dictionary.idOf(u"seven"), 7u);
    std::uint32_t id = 0;
    (void)dictionary.setAt(u"next", &b, &id);
    EXPECT_EQ(id, 8u);
}

TEST_F(Dictionary, TypedDictionaryRefusesNullOnly)
{
    KoRxGenTypedDictionary typed(KoRxTextString::desc());
    KoRxObject anything;
    std::uint32_t id = 99;
    // A successful first insertion returns null as well, so the refusal shows in the untouched id
    // of 99 and the count of 0.
    EXPECT_EQ(typed.setAt(u"null", nullptr, &id), nullptr);
    EXPECT_EQ(id, 99u);
    EXPECT_EQ(typed.numEntries(), 0u);
    (void)typed.setAt(u"any", &anything);
    EXPECT_EQ(typed.numEntries(), 1u);
    EXPECT_FALSE(typed.isOfType(&anything));
    const KoRxTextString text(u"t", 0);
    EXPECT_TRUE(typed.isOfType(&text));
}

TEST_F(Dictionary, CopyFromNeedsTheSameOwnership)
{
    KoRxObject a;
    KoRxImpDictionary source(0, false, true, true), target(0, false, false, false), owning(0, true, true, false);
    (void)source.setAt(u"a", &a);
    // An owning dictionary would delete values that the non-owning source merely points to, so the
    // copy is refused. Different key order and case flags do not prevent one.
    EXPECT_EQ(owning.copyFrom(&source), Tarn::eInvalidInput);
    EXPECT_EQ(target.copyFrom(&source), Tarn::eOk);
    EXPECT_EQ(target.getAt(u"a"), &a);
    std::unique_ptr<KoRxObject> copied(source.clone());
    // The source was made with ignoreCase set, yet its clone reports that it matches case: the
    // flag is not carried over.
    EXPECT_TRUE(static_cast<KoRxDictionary*>(copied.get())->matchesCase());
}

} // namespace
