/*
 * Checks the basic containers: pointer arrays, a stack of saved chains, a doubly linked list,
 * singly linked lists and byte lists. Most tests are one long sequence in which each step works on
 * what the last one left, so a step added in the middle changes the numbers expected after it. The
 * pointer containers hold addresses from one static array, which are compared and never read
 * through. The singly linked nodes are allocated by the list functions and have to be freed.
 */
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/basics/lists.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

int gItems[20];

void* item(int i)
{
    return &gItems[i];
}

} // namespace

TEST(Darray, StorageMovesBetweenItsOwnSlotsAndTheHeap)
{
    Darray array;
    EXPECT_EQ(array.capacity(), 10);
    EXPECT_FALSE(array.usesBuiltIn());
    // A new array reports room for 10 outside its own slots. Asking for three moves it into the
    // four built-in ones.
    array.resize(3);
    EXPECT_TRUE(array.usesBuiltIn());
    EXPECT_EQ(array.capacity(), 4);

    array.resize(10);
    for (int i = 0; i < 10; ++i)
        array[i] = item(i);
    // Shrinking from ten to two moves the items back from the heap and must keep the first two.
    // Reading past the end gives null.
    array.resize(2);
    EXPECT_TRUE(array.usesBuiltIn());
    EXPECT_EQ(array.length(), 2);
    EXPECT_EQ(array.at(1), item(1));
    EXPECT_EQ(array.at(2), nullptr);

    Darray grow;
    grow.resize(4);
    // Growing takes more room than was asked for: 5 gives 8, and 9 gives 13.
    grow.extendArray(5);
    EXPECT_EQ(grow.capacity(), 8);
    grow.extendArray(9);
    EXPECT_EQ(grow.capacity(), 13);
    grow.resize(0);
    EXPECT_EQ(grow.capacity(), 0);
    // An array shrunk to nothing can still be added to and gets four slots again.
    EXPECT_EQ(grow.add(item(0)), 0);
    EXPECT_EQ(grow.capacity(), 4);
}

TEST(Darray, ElementsAndTrailingNulls)
{
    Darray array;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(array.add(item(i)), i);
    array.add(1, item(9));
    // An index past the end appends instead of leaving a gap, so item(8) lands at 6.
    array.add(99, item(8));
    const std::vector<void*> expected{item(0), item(9), item(1), item(2), item(3), item(4), item(8)};
    ASSERT_EQ(array.length(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(array.at(i), expected[i]);
    // Nulls at the end do not count towards the length, so clearing the last two slots takes it
    // from 7 to 5.
    array[5] = nullptr;
    array[6] = nullptr;
    EXPECT_EQ(array.length(), 5);
    EXPECT_EQ(array.del(item(9)), 1);
    EXPECT_EQ(array.del(item(9)), -1);
    // The second argument is where the search starts: item(3) is found at 3 itself, while item(0)
    // lies before 1 and is missed.
    EXPECT_EQ(array.find(item(3), 3), 3);
    EXPECT_EQ(array.find(item(0), 1), -1);
    array.del(50);
    EXPECT_EQ(array.length(), 4);

    Darray other;
    other.add(item(0));
    other.add(item(12));
    // Only item(12) is new, so one is added. Deleting by the other array then removes both its
    // items, leaving item(1), item(2) and item(3).
    EXPECT_EQ(array.merge(other), 1);
    EXPECT_EQ(array.merge(nullptr), 0);
    EXPECT_EQ(array.length(), 5);
    array.del(other);
    EXPECT_EQ(array.length(), 3);
    EXPECT_EQ(array.at(0), item(1));
    // Writing through an index past the end lengthens the array to reach it, here from 3 to 16.
    array[15] = item(15);
    EXPECT_EQ(array.length(), 16);
    Darray copy(array);
    EXPECT_EQ(copy.at(15), item(15));
    copy.init();
    EXPECT_EQ(copy.length(), 0);
}

TEST(GenStack, RestoresBothChains)
{
    GenStackNode nodes[200] = {};
    GenStackNode* first = nullptr;
    GenStackNode* second = nullptr;
    // 100 nodes in each chain: far more than a fixed record of 65 slots would hold.
    for (int i = 99; i >= 0; --i) {
        // Linking from the last node to the first makes each chain run in the order of the array,
        // which the count below relies on.
        nodes[i].next = first;
        nodes[i].level = 1;
        first = &nodes[i];
        nodes[100 + i].next = second;
        nodes[100 + i].level = static_cast<std::int16_t>(i % 3);
        second = &nodes[100 + i];
    }
    GenStack stack(&first, &second);
    stack.pushList();
    EXPECT_EQ(stack.depth(), 1);
    // This cuts the first chain in the node itself. Finding all 100 nodes after the second pop
    // proves that the stack recorded the links and not just the two heads.
    first = &nodes[50];
    nodes[50].next = nullptr;
    second = nullptr;
    stack.pushList();
    first = nullptr;
    stack.popList();
    EXPECT_EQ(first, &nodes[50]);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(second, nullptr);
    stack.popList();
    EXPECT_EQ(stack.depth(), 0);
    int count = 0;
    for (GenStackNode* node = first; node; node = node->next, ++count)
        EXPECT_EQ(node, &nodes[count]);
    EXPECT_EQ(count, 100);
    count = 0;
    for (GenStackNode* node = second; node; node = node->next, ++count)
        EXPECT_EQ(node->level, 0);
    EXPECT_EQ(count, 100);
    stack.popList(); // nothing pushed: nothing happens
    EXPECT_EQ(stack.depth(), 0);
}

TEST(CdlList, LinksBothWays)
{
    CdlList list;
    EXPECT_EQ(list.RemoveHead(), nullptr);
    // The list grows as 1, then 0 1, then 0 1 3, then 0 1 2 3, and item(5) finally goes in behind
    // the head.
    CdlNode* b = list.AddTail(item(1));
    list.AddHead(item(0));
    list.InsertAfter(b, item(3));
    list.InsertBefore(list.tail(), item(2));
    list.InsertAfter(nullptr, item(5)); // after the head
    std::vector<void*> forward;
    // GetNext returns the node's item and moves the node on, so the loop has no step of its own.
    // GetPrev does the same towards the head.
    for (CdlNode* node = list.head(); node;)
        forward.push_back(list.GetNext(node));
    EXPECT_EQ(forward, (std::vector<void*>{item(0), item(5), item(1), item(2), item(3)}));
    std::vector<void*> backward;
    for (CdlNode* node = list.tail(); node;)
        backward.push_back(list.GetPrev(node));
    EXPECT_EQ(backward.size(), 5u);
    EXPECT_EQ(backward.front(), item(3));
    EXPECT_EQ(list.GetCount(), 5);
    list.RemoveAt(list.Find(item(5)));
    EXPECT_EQ(list.Find(item(5)), nullptr);
    EXPECT_EQ(list.RemoveTail(), item(3));
    EXPECT_EQ(list.RemoveHead(), item(0));
    EXPECT_EQ(list.GetAt(list.head()), item(1));
    EXPECT_EQ(list.GetAt(nullptr), nullptr);
    list.Del();
    EXPECT_EQ(list.GetCount(), 0);
    // In an empty list a null position is accepted, and the new node becomes both head and tail.
    CdlNode* only = list.InsertBefore(nullptr, item(7));
    EXPECT_EQ(only, list.tail());
    EXPECT_EQ(only, list.head());
}

TEST(LinkedLists, UnlinkingAnswers)
{
    void* head = nullptr;
    // Each node goes to the end of the list, so the order is a, b, c.
    void* a = llist_add(&head, 24);
    void* b = llist_add(&head, 24);
    void* c = llist_add(&head, 24);
    EXPECT_EQ(llist_length(head), 3);
    EXPECT_EQ(llist_byindex(head, 2), c);
    EXPECT_EQ(llist_byindex(head, 3), nullptr);
    EXPECT_EQ(llist_getlast(head), c);
    // Unlinking answers with the node before, here b, and null if the node is not in the list. It
    // does not free the node, so the test frees c itself.
    EXPECT_EQ(llist_unlink(&head, c), b);
    EXPECT_FALSE(llist_isin(head, c));
    EXPECT_EQ(llist_unlink(&head, c), nullptr);
    std::free(c);
    void* d = llist_add(&head, 16);
    // Freeing answers with the node that followed: d after b, and then d again after the head a.
    EXPECT_EQ(llist_free(&head, b), d);
    EXPECT_EQ(llist_free(&head, nullptr), d); // the head goes
    EXPECT_EQ(head, d);
    EXPECT_NE(llist_push(&head, 16), nullptr);
    EXPECT_EQ(llist_length(head), 2);
    (void)a;
    EXPECT_EQ(llist_pop(&head), d);
    llist_freeall(&head);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(llist_free(&head, nullptr), nullptr);
}

TEST(LinkedLists, SortedTexts)
{
    TextNode* head = nullptr;
    TextNode* pear = text_insert(&head, u"pear", 0, 0);
    text_insert(&head, u"apple", 0, 0);
    text_insert(&head, u"quince", 0, 32);
    // A text already in the list is not added twice; the node that holds it is returned.
    EXPECT_EQ(text_insert(&head, u"pear", 0, 0), pear);
    std::vector<std::u16string> order;
    for (TextNode* node = head; node; node = node->next)
        order.push_back(node->text);
    EXPECT_EQ(order, (std::vector<std::u16string>{u"apple", u"pear", u"quince"}));
    EXPECT_EQ(text_inlist(head, u"PEAR"), nullptr);
    EXPECT_EQ(text_inlist_nocase(head, u"PEAR"), pear);
    text_free(&head, pear);
    EXPECT_EQ(text_inlist(head, u"pear"), nullptr);
    // Freeing the head moves head to the next node, so the loop ends with an empty list.
    while (head)
        text_free(&head, head);

    // With 1 the order is descending, giving c, b, a whatever the order of insertion.
    text_insert(&head, u"b", 1, 0);
    text_insert(&head, u"c", 1, 0);
    text_insert(&head, u"a", 1, 0);
    EXPECT_EQ(std::u16string(head->text), u"c");
    EXPECT_EQ(std::u16string(head->next->next->text), u"a");
    while (head)
        text_free(&head, head);
}

TEST(LinkedLists, DeletingTextsByName)
{
    TextNode* head = nullptr;
    EXPECT_EQ(text_del(&head, u"a"), nullptr);
    EXPECT_EQ(text_del(&head, nullptr), nullptr);
    TextNode* a = text_addafter(&head, nullptr, u"a", 0);
    TextNode* b = text_addafter(&head, a, u"b", 0);
    TextNode* b2 = text_addafter(&head, b, u"b", 0);
    TextNode* c = text_addafter(&head, b2, u"c", 0);
    // Case counts here, so "B" matches nothing and both nodes with "b" stay.
    EXPECT_EQ(text_del(&head, u"B"), nullptr);
    // The answer is the node that followed the deleted one, which here holds the same text.
    EXPECT_EQ(text_del(&head, u"b"), b2); // only the first b goes
    EXPECT_EQ(text_inlist(head, u"b"), b2);
    EXPECT_EQ(text_del(&head, u"c"), b2); // the last: the one before it
    // A null text clears the whole list. On the empty list above it did nothing.
    EXPECT_EQ(text_del(&head, nullptr), nullptr);
    EXPECT_EQ(head, nullptr);
    (void)c;
}

TEST(ByteLists, ReadWriteAndPop)
{
    lstdsc* list = nullptr;
    EXPECT_EQ(lsttell(&list), 0u);
    wrlst(&list, "x", 1); // no list: nothing
    newlst(&list, 4, 3);
    ASSERT_NE(list, nullptr);
    wrlst(&list, "0123456789", 10);
    // Positions count from the start of the descriptor and the data begins at 16, so ten bytes end
    // at 26.
    EXPECT_EQ(list->end, 26u);
    EXPECT_GE(list->size, 26u);
    char out[16] = {};
    EXPECT_EQ(rdlst(&list, out, 4), 0);
    EXPECT_EQ(std::string(out, 4), "0123");
    EXPECT_EQ(lsttell(&list), 20u);
    // Six bytes are left after the first four, so a request for seven fails with 1.
    EXPECT_EQ(rdlst(&list, out, 7), 1);
    // Item 3 of size 2 starts at byte 6, and the position moves behind it: 16 + 8 = 24. Item 5
    // would need bytes 10 and 11, past the ten written, and gives null.
    EXPECT_EQ(static_cast<char*>(lstgetnth(list, 2, 3))[0], '6');
    EXPECT_EQ(lsttell(&list), 24u);
    EXPECT_EQ(lstgetnth(list, 2, 5), nullptr);
    rwdlst(&list);
    EXPECT_EQ(lsttell(&list), 16u);
    // Asking for more than the list holds fails and takes nothing, as the next pop still gets all
    // ten bytes, in the order they were written.
    EXPECT_EQ(poplst(&list, out, 11), 1);
    EXPECT_EQ(poplst(&list, out, 10), 0);
    EXPECT_EQ(std::string(out, 10), "0123456789");
    EXPECT_EQ(list->end, 16u);
    wrlst(&list, "ab", 2);
    // This rewinds writing as well as reading: the two bytes just written are gone, and reading
    // one fails.
    rwdwlst(&list);
    EXPECT_EQ(rdlst(&list, out, 1), 1);
    frelst(&list);
    EXPECT_EQ(list, nullptr);
}
