/*
 * Checks the order, uniqueness, class test and ownership of sets, and iterators built in storage
 * that the caller provides. Most sets here hold pointers to locals; the owning typed sets get heap
 * objects and delete them at the end of their scope.
 */
#include "runtime/classes/imp_dictionary.h"
#include "runtime/classes/imp_set.h"
#include "support/test_host.h"

#include <kodb/runtime/classes/rx_text_string.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::vector<KoRxObject*> elements(const KoRxSet& set)
{
    std::vector<KoRxObject*> out;
    std::unique_ptr<KoRxIterator> it(set.newIterator());
    for (; !it->done(); it->next())
        out.push_back(it->object());
    return out;
}

TEST(Sets, KeepElementsUniqueInTheirOrder)
{
    KoRxObject a, b, c;
    KoRxImpSet set;
    set.add(&a);
    set.add(&a);
    set.add(nullptr);
    set.append(&b);
    set.append(&b);
    // The three elements are a, b and b: add() skips duplicates and null, but append() lets a
    // second b in. The remove() that follows takes out just one of them.
    EXPECT_EQ(set.numElements(), 3);
    set.remove(&b);
    set.add(&c);
    EXPECT_EQ(elements(set), (std::vector<KoRxObject*>{&a, &b, &c}));

    KoRxImpSet reversed;
    reversed.add(&c);
    reversed.add(&b);
    reversed.add(&a);
    // Equality ignores order: a, b, c equals c, b, a.
    EXPECT_TRUE(set.isEqualTo(&reversed));

    // Keeping only what another set holds removes neighbours of removed elements too.
    KoRxImpSet none;
    set.keepOnly(&none);
    EXPECT_EQ(set.numElements(), 0);
    set.addAll(&reversed);
    EXPECT_EQ(elements(set), (std::vector<KoRxObject*>{&c, &b, &a}));

    alignas(KoRxImpSetIterator) unsigned char storage[sizeof(KoRxImpSetIterator)];
    KoRxImpSetIterator* inPlace = set.initIterator(storage);
    EXPECT_EQ(inPlace->object(), &c);
    // The iterator was built in the local buffer, so its destructor is called directly; delete
    // would try to free stack memory.
    inPlace->~KoRxImpSetIterator();
}

TEST(Sets, TypedSetAdmitsItsClassAndOwnsWhenAsked)
{
    auto* text = new KoRxTextString(u"kept", 0);
    KoRxObject plain;
    {
        KoRxGenTypedSet owning(true, KoRxTextString::desc());
        // Both calls must refuse the object, as an owning set would later delete this local.
        owning.add(&plain);
        owning.append(&plain);
        owning.add(text);
        EXPECT_EQ(owning.numElements(), 1);
        KoRxGenTypedSet other(true, KoRxTextString::desc());
        other.add(new KoRxTextString(u"copied", 0));
        // Both sets own their elements and end in the same scope, so sharing the pointer would
        // delete it twice.
        owning.addAll(&other);
        EXPECT_EQ(owning.numElements(), 2);
        std::unique_ptr<KoRxObject> copied(owning.clone());
        EXPECT_EQ(static_cast<KoRxSet*>(copied.get())->numElements(), 2);
    }
    // The sanitizers see any element that an owning set left behind.
}

TEST(DictionaryInPlace, IteratorInCallerStorageIsNotMovedByRemovals)
{
    KoRxObject a, b;
    KoRxImpDictionary dictionary(0, false, false, false);
    (void)dictionary.setAt(u"a", &a);
    (void)dictionary.setAt(u"b", &b);
    alignas(KoRxImpDictionaryIterator) unsigned char storage[sizeof(KoRxImpDictionaryIterator)];
    KoRxImpDictionaryIterator* it = dictionary.newIteratorIn(storage, KoRx::kDictCollated);
    EXPECT_EQ(it->id(), 1u);
    EXPECT_EQ(dictionary.remove(u"b"), &b);
    // The removed entry is not the one the iterator stands on, so it still yields a.
    EXPECT_EQ(it->object(), &a);
    it->~KoRxImpDictionaryIterator();
}

} // namespace
