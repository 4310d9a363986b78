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
    EXPECT_EQ(set.numElements(), 3);
    set.remove(&b);
    set.add(&c);
    EXPECT_EQ(elements(set), (std::vector<KoRxObject*>{&a, &b, &c}));

    KoRxImpSet reversed;
    reversed.add(&c);
    reversed.add(&b);
    reversed.add(&a);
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
    inPlace->~KoRxImpSetIterator();
}

TEST(Sets, TypedSetAdmitsItsClassAndOwnsWhenAsked)
{
    auto* text = new KoRxTextString(u"kept", 0);
    KoRxObject plain;
    {
        KoRxGenTypedSet owning(true, KoRxTextString::desc());
        owning.add(&plain);
        owning.append(&plain);
        owning.add(text);
        EXPECT_EQ(owning.numElements(), 1);
        KoRxGenTypedSet other(true, KoRxTextString::desc());
        other.add(new KoRxTextString(u"copied", 0));
        owning.addAll(&other);
        EXPECT_EQ(owning.numElements(), 2);
        std::unique_ptr<KoRxObject> copied(owning.clone());
        EXPECT_EQ(static_cast<KoRxSet*>(copied.get())->numElements(), 2);
    }
    // The sanitizers see any element that an owning set left behind.
}

TEST(LinkedLists, IteratorsInsertAndRemoveInTheirDirection)
{
    KoRxObject a, b, c;
    KoRxGenLinkedList list;
    list.addNewLastEntry(&a);
    list.addNewLastEntry(&b);
    KoRxGenLinkedListIterator forward = list.resetIterator(true);
    forward.next(); // on b, the tail
    list.addAfterIterator(&forward, &c);
    EXPECT_EQ(list.getLastEntry(), &c);
    KoRxGenLinkedListIterator backward = list.resetIterator(false);
    while (backward.object() != &a)
        backward.next();
    KoRxObject d;
    list.addAfterIterator(&backward, &d); // after, going backwards: the new head
    EXPECT_EQ(list.getFirstEntry(), &d);

    KoRxGenLinkedListIterator walk = list.resetIterator(true);
    walk.next(); // on a
    EXPECT_TRUE(list.removeAtIterator(&walk));
    EXPECT_EQ(walk.object(), &b);
    EXPECT_EQ(list.count(), 3);
    KoRxGenLinkedListIterator last = list.resetIterator(true);
    last.next();
    last.next(); // on c, the tail
    EXPECT_TRUE(list.removeAtIterator(&last));
    EXPECT_TRUE(last.done());
    EXPECT_FALSE(list.removeAtIterator(&last));

    KoRxGenLinkedList same;
    same.addNewLastEntry(&d);
    same.addNewLastEntry(&b);
    EXPECT_TRUE(list.isEqualTo(&same));
    std::unique_ptr<KoRxGenLinkedList> made(newKoRxGenLinkedList());
    EXPECT_EQ(made->count(), 0);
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
    EXPECT_EQ(it->object(), &a);
    it->~KoRxImpDictionaryIterator();
}

} // namespace
