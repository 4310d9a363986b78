/*
 * Checks the linked list, its iterators and the key and value entry. Iterators have a direction,
 * fixed when resetIterator makes them: true starts at the head, false at the tail. Before and
 * after are meant in that direction, so the same call can extend either end of the list. The lists
 * and entries hold pointers to locals of the test and leave their deletion to the caller.
 */
#include <kodb/runtime/classes/rx_linked_list.h>
#include <kodb/runtime/classes/rx_text_string.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(LinkedLists, IteratorsInsertAndRemoveInTheirDirection)
{
    KoRxObject a, b, c;
    KoRxGenLinkedList list;
    list.addNewLastEntry(&a);
    list.addNewLastEntry(&b);
    KoRxGenLinkedListIterator forward = list.resetIterator(true);
    forward.next(); // on b, the tail
    // The list is now a, b, c. The backward iterator made next starts on c and steps over b to
    // reach a.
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
    // From d, a, b, c this takes out a, and the iterator moves on to b by itself; calling next()
    // after a removal would skip an entry.
    EXPECT_TRUE(list.removeAtIterator(&walk));
    EXPECT_EQ(walk.object(), &b);
    EXPECT_EQ(list.count(), 3);
    KoRxGenLinkedListIterator last = list.resetIterator(true);
    last.next();
    last.next(); // on c, the tail
    // There is nothing after the tail to move to, so the iterator is done, and a further removal
    // through it reports false instead of touching the list.
    EXPECT_TRUE(list.removeAtIterator(&last));
    EXPECT_TRUE(last.done());
    EXPECT_FALSE(list.removeAtIterator(&last));

    KoRxGenLinkedList same;
    // After both removals the list holds d and b, in that order.
    same.addNewLastEntry(&d);
    same.addNewLastEntry(&b);
    EXPECT_TRUE(list.isEqualTo(&same));
    std::unique_ptr<KoRxGenLinkedList> made(newKoRxGenLinkedList());
    EXPECT_EQ(made->count(), 0);
}

TEST(LinkedLists, EndsComeOffAndAddsBeforeTheIteratorFollowItsDirection)
{
    KoRxObject a, b, c, d;
    std::unique_ptr<KoRxGenLinkedList> list(newKoRxGenLinkedList());
    EXPECT_EQ(list->getFirstEntry(), nullptr);
    EXPECT_EQ(list->getLastEntry(), nullptr);
    // Removing from an empty list is allowed and reports false.
    EXPECT_FALSE(list->removeLastEntry());
    EXPECT_FALSE(list->removeFirstEntry());

    list->addNewLastEntry(&a);
    list->addNewLastEntry(&b);
    KoRxGenLinkedListIterator forward = list->resetIterator(true); // on a, the head
    list->addBeforeIterator(&forward, &c);                         // before, going forward: the new head
    EXPECT_EQ(list->getFirstEntry(), &c);
    EXPECT_EQ(forward.object(), &a);                                 // the iterator stays where it stood
    KoRxGenLinkedListIterator backward = list->resetIterator(false); // on b, the tail
    list->addBeforeIterator(&backward, &d);                          // before, going backwards: the new tail
    EXPECT_EQ(list->getLastEntry(), &d);
    KoRxGenLinkedListIterator done;
    EXPECT_TRUE(done.done());

    // The list is c, a, b, d at this point; taking one entry off each end leaves a and b.
    EXPECT_TRUE(list->removeLastEntry());
    EXPECT_EQ(list->getLastEntry(), &b);
    EXPECT_TRUE(list->removeFirstEntry());
    EXPECT_EQ(list->getFirstEntry(), &a);
    EXPECT_EQ(list->count(), 2);
    EXPECT_TRUE(list->removeLastEntry());
    EXPECT_TRUE(list->removeLastEntry());
    EXPECT_EQ(list->getFirstEntry(), nullptr);
    EXPECT_EQ(list->count(), 0);
}

TEST(TableEntries, HoldTheirPairAndCompareByTheKeysAndValues)
{
    KoRxTextString key(u"door", 0);
    KoRxTextString value(u"oak", 0);
    KoRxTextString sameKey(u"door", 0);
    KoRxTextString otherValue(u"pine", 0);
    std::unique_ptr<KoRxGenTableEntry> entry(newKoRxGenTableEntry(&key, &value));
    EXPECT_EQ(entry->getKey(), &key);
    EXPECT_EQ(entry->getValue(), &value);
    // The key is a different object with the same text, so equality here rests on the contents of
    // key and value, not on their addresses.
    KoRxGenTableEntry equal(&sameKey, &value);
    KoRxGenTableEntry different(&sameKey, &otherValue);
    EXPECT_TRUE(entry->isEqualTo(&equal));
    EXPECT_FALSE(entry->isEqualTo(&different));
    entry->setValue(&otherValue);
    EXPECT_TRUE(entry->isEqualTo(&different));
    EXPECT_FALSE(entry->isEqualTo(&key)); // not an entry

    // An entry of null pointers compares the pointers.
    KoRxGenTableEntry empty;
    KoRxGenTableEntry alsoEmpty;
    EXPECT_TRUE(empty.isEqualTo(&alsoEmpty));
    // One side holds null and the other does not, so the comparison must answer false without
    // following the null pointers.
    EXPECT_FALSE(empty.isEqualTo(entry.get()));
}

} // namespace
