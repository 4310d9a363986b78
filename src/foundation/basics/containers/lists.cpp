/*
 * Implements several linked and growable containers: a stack of snapshots of two node chains, a
 * doubly linked list of untyped elements, C-style single lists with a variant that holds text, and
 * a byte buffer written at its end and read at a separate position. The single lists take the
 * address of the head pointer, since adding or removing a node may change the head. The text
 * functions build on the llist ones by casting, so both kinds of node must have their link in the
 * same place. The double list frees its nodes but not the elements they point to.
 */
#include <kodb/foundation/basics/allocation.h>
#include <kodb/foundation/basics/lists.h>
#include <kodb/foundation/strings/wide_string.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

// Each record holds both chains whole, so that no chain, however long, runs past it.
struct GenStack::Record
{
    std::vector<GenStackNode*> first;
    std::vector<GenStackNode*> second;
};

GenStack::GenStack(GenStackNode** firstChain, GenStackNode** secondChain) : mFirst(firstChain), mSecond(secondChain) {}

GenStack::~GenStack()
{
    for (Record* record : mRecords)
        delete record;
}

void GenStack::pushList()
{
    // Records outlive a pop and are reused at the same depth, so a new one is made only when the
    // depth passes its former maximum.
    if (mDepth >= mAllocated) {
        mRecords.append(new Record);
        ++mAllocated;
    }
    mCurrent = mRecords[mDepth];
    mCurrent->first.clear();
    mCurrent->second.clear();
    for (GenStackNode* node = *mFirst; node; node = node->next)
        mCurrent->first.push_back(node);
    for (GenStackNode* node = *mSecond; node; node = node->next)
        mCurrent->second.push_back(node);
    ++mDepth;
}

namespace {

// Restores the saved order by rewriting the next links, so the saved nodes must still be alive.
// Nodes added to the chain since the push drop out of it and are not freed. A level above the
// given depth becomes 0: with depth 1, levels 1 and 2 become 1 and 0.
GenStackNode* relink(const std::vector<GenStackNode*>& nodes, std::int16_t depth)
{
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i]->next = i + 1 < nodes.size() ? nodes[i + 1] : nullptr;
        if (nodes[i]->level > depth)
            nodes[i]->level = 0;
    }
    return nodes.empty() ? nullptr : nodes.front();
}

} // namespace

void GenStack::popList()
{
    if (mDepth <= 0)
        return;
    // The depth counts the filled records, so lowering it first makes it the index of the newest
    // one. relink compares the levels with this lowered value.
    --mDepth;
    mCurrent = mRecords[mDepth];
    *mFirst = relink(mCurrent->first, mDepth);
    *mSecond = relink(mCurrent->second, mDepth);
}

void CdlNode::InsertAfter(CdlNode* node)
{
    // Links the nodes only and leaves the list's mHead and mTail alone, so CdlList calls it just
    // for a place between two nodes. node->next is rewritten last because the lines before still
    // read it.
    previous = node;
    next = node->next;
    if (node->next)
        node->next->previous = this;
    node->next = this;
}

void CdlNode::Remove()
{
    if (previous)
        previous->next = next;
    if (next)
        next->previous = previous;
    NullLinks();
}

CdlNode* CdlList::newNode(void* element)
{
    // The node is built by placement new in a kodbAlloc block, so RemoveAt must end it with a
    // destructor call and kodbFree, not delete.
    void* block = kodbAlloc(sizeof(CdlNode));
    if (!block)
        return nullptr;
    auto* node = new (block) CdlNode;
    node->element = element;
    return node;
}

CdlNode* CdlList::AddHead(void* element)
{
    CdlNode* node = newNode(element);
    if (!node)
        return nullptr;
    node->next = mHead;
    if (mHead)
        mHead->previous = node;
    mHead = node;
    if (!mTail)
        mTail = node;
    return node;
}

CdlNode* CdlList::AddTail(void* element)
{
    CdlNode* node = newNode(element);
    if (!node)
        return nullptr;
    node->previous = mTail;
    if (mTail)
        mTail->next = node;
    mTail = node;
    if (!mHead)
        mHead = node;
    return node;
}

CdlNode* CdlList::InsertBefore(CdlNode* node, void* element)
{
    // Null stands for the tail: in A, B the new element lands between them. The head goes to
    // AddHead because it has no previous node to insert after.
    if (!node)
        node = mTail;
    if (!node)
        return AddTail(element);
    if (node == mHead)
        return AddHead(element);
    CdlNode* inserted = newNode(element);
    if (inserted)
        inserted->InsertAfter(node->previous);
    return inserted;
}

CdlNode* CdlList::InsertAfter(CdlNode* node, void* element)
{
    // Null stands for the head. The tail goes to AddTail so that mTail moves to the new node.
    if (!node)
        node = mHead;
    if (!node)
        return AddHead(element);
    if (node == mTail)
        return AddTail(element);
    CdlNode* inserted = newNode(element);
    if (inserted)
        inserted->InsertAfter(node);
    return inserted;
}

CdlNode* CdlList::Find(void* element) const
{
    for (CdlNode* node = mHead; node; node = node->next) {
        if (node->element == element)
            return node;
    }
    return nullptr;
}

void* CdlList::GetNext(CdlNode*& node) const
{
    // node must not be null on entry. It becomes null after the last element, which can end the
    // caller's loop.
    void* element = node->element;
    node = node->next;
    return element;
}

void* CdlList::GetPrev(CdlNode*& node) const
{
    void* element = node->element;
    node = node->previous;
    return element;
}

std::int32_t CdlList::GetCount() const
{
    std::int32_t count = 0;
    for (CdlNode* node = mHead; node; node = node->next)
        ++count;
    return count;
}

void CdlList::RemoveAt(CdlNode* node)
{
    if (!node || !mHead)
        return;
    // Both ends move before Remove clears the node's links. For a single node both become null.
    // The node must belong to this list.
    if (node == mHead)
        mHead = node->next;
    if (node == mTail)
        mTail = node->previous;
    node->Remove();
    node->~CdlNode();
    kodbFree(node);
}

void* CdlList::RemoveHead()
{
    if (!mHead)
        return nullptr;
    // The element is read before its node is freed. Null comes back both for an empty list and for
    // a stored null.
    void* element = mHead->element;
    RemoveAt(mHead);
    return element;
}

void* CdlList::RemoveTail()
{
    if (!mTail)
        return nullptr;
    void* element = mTail->element;
    RemoveAt(mTail);
    return element;
}

void CdlList::Del()
{
    while (mHead)
        RemoveAt(mHead);
}

namespace {

void*& linkOf(void* node)
{
    return static_cast<llist*>(node)->next;
}

} // namespace

std::int32_t llist_length(void* list)
{
    std::int32_t count = 0;
    for (void* node = list; node; node = linkOf(node))
        ++count;
    return count;
}

bool llist_isin(void* list, void* node)
{
    for (void* at = list; at; at = linkOf(at)) {
        if (at == node)
            return true;
    }
    return false;
}

void* llist_byindex(void* list, std::int32_t index)
{
    void* node = list;
    for (std::int32_t i = 0; node && i < index; ++i)
        node = linkOf(node);
    // A negative index skips the loop and would leave the head as the answer, so it is turned into
    // null here.
    return index < 0 ? nullptr : node;
}

void* llist_getlast(void* list)
{
    void* node = list;
    while (node && linkOf(node))
        node = linkOf(node);
    return node;
}

void* llist_unlink(void** head, void* node)
{
    // The result is a neighbour to go on from, not the removed node: in A, B, C unlinking A or C
    // gives B, and unlinking B gives C. Null means that the list is now empty or that nothing was
    // unlinked.
    if (!head || !*head || !node)
        return nullptr;
    if (*head == node) {
        *head = linkOf(node);
        linkOf(node) = nullptr;
        return *head;
    }
    for (void* previous = *head; linkOf(previous); previous = linkOf(previous)) {
        if (linkOf(previous) != node)
            continue;
        void* following = linkOf(node);
        linkOf(previous) = following;
        linkOf(node) = nullptr;
        return following ? following : previous;
    }
    return nullptr;
}

void* llist_free(void** head, void* node)
{
    if (!head || !*head)
        return nullptr;
    // Null selects the head, which is how llist_pop uses it.
    if (!node)
        node = *head;
    void* result = llist_unlink(head, node);
    std::free(node);
    return result;
}

void* llist_insert(void** head, void* after, std::size_t size)
{
    // A size smaller than the link is raised to it. calloc clears the rest, so a longer node
    // starts with its own fields zeroed.
    void* node = std::calloc(1, size < sizeof(llist) ? sizeof(llist) : size);
    if (!node)
        return nullptr;
    if (after) {
        linkOf(node) = linkOf(after);
        linkOf(after) = node;
    } else {
        linkOf(node) = *head;
        *head = node;
    }
    return node;
}

void* llist_add(void** head, std::size_t size)
{
    // For an empty list llist_getlast gives null, which llist_insert takes as the head position.
    // Each call walks the whole list.
    return llist_insert(head, llist_getlast(*head), size);
}

void* llist_push(void** head, std::size_t size)
{
    return llist_insert(head, nullptr, size);
}

void* llist_pop(void** head)
{
    // The popped node is freed and the new head returned, so its contents must be read before the
    // call.
    return llist_free(head, nullptr);
}

void llist_freeall(void** head)
{
    while (*head) {
        void* next = linkOf(*head);
        std::free(*head);
        *head = next;
    }
}

namespace {

constexpr std::size_t kTextNodeSize = sizeof(TextNode);

std::u16string_view viewOf(const char16_t* text)
{
    // A null text counts as an empty one, so text_inlist finds a node without text when asked for
    // an empty string. text_del skips such nodes.
    return text ? std::u16string_view(text) : std::u16string_view();
}

} // namespace

TextNode* text_inlist(TextNode* list, const char16_t* text)
{
    for (TextNode* node = list; node; node = node->next) {
        if (viewOf(node->text) == viewOf(text))
            return node;
    }
    return nullptr;
}

TextNode* text_inlist_nocase(TextNode* list, const char16_t* text)
{
    for (TextNode* node = list; node; node = node->next) {
        if (koStricmp(node->text ? node->text : u"", text ? text : u"") == 0)
            return node;
    }
    return nullptr;
}

TextNode* text_addafter(TextNode** head, TextNode* after, const char16_t* text, std::size_t size)
{
    const std::u16string_view source = viewOf(text);
    // The text is copied before a node is linked, so a failure of either allocation leaves the
    // list unchanged.
    auto* copy = static_cast<char16_t*>(std::malloc((source.size() + 1) * sizeof(char16_t)));
    if (!copy)
        return nullptr;
    std::memcpy(copy, source.data(), source.size() * sizeof(char16_t));
    copy[source.size()] = u'\0';
    auto* node = static_cast<TextNode*>(
        llist_insert(reinterpret_cast<void**>(head), after, size < kTextNodeSize ? kTextNodeSize : size));
    if (!node) {
        std::free(copy);
        return nullptr;
    }
    node->text = copy;
    return node;
}

TextNode* text_insert(TextNode** head, const char16_t* text, int descending, std::size_t size)
{
    const std::u16string_view wanted = viewOf(text);
    TextNode* previous = nullptr;
    // The list must already be in the requested order. The walk stops at the first node that
    // belongs after the new text: in ascending a, c the text b stops at c and goes after a. If
    // previous is still null, the text becomes the new head. An equal text met on the way returns
    // its existing node.
    for (TextNode* node = *head; node; previous = node, node = node->next) {
        const int order = viewOf(node->text).compare(wanted);
        if (order == 0)
            return node;
        if (descending ? order < 0 : order > 0)
            break;
    }
    return text_addafter(head, previous, text, size);
}

TextNode* text_free(TextNode** head, TextNode* node)
{
    if (!node)
        return nullptr;
    std::free(node->text);
    node->text = nullptr;
    return static_cast<TextNode*>(llist_free(reinterpret_cast<void**>(head), node));
}

TextNode* text_del(TextNode** head, const char16_t* name)
{
    // A null name empties the list, texts included; a name removes just its first match. The loop
    // below returns straight after text_free because the freed node cannot be followed.
    if (!name) {
        while (*head)
            (void)text_free(head, *head);
        return nullptr;
    }
    for (TextNode* node = *head; node; node = node->next) {
        if (node->text && viewOf(node->text) == viewOf(name))
            return text_free(head, node);
    }
    return nullptr;
}

namespace {

constexpr std::uint32_t kHeader = sizeof(lstdsc);

unsigned char* bytesOf(lstdsc* list)
{
    return reinterpret_cast<unsigned char*>(list);
}

} // namespace

void newlst(lstdsc** list, std::uint32_t size, std::uint32_t step)
{
    // The old buffer goes first and *list becomes null, so a failed allocation leaves no buffer at
    // all.
    frelst(list);
    auto* block = static_cast<lstdsc*>(std::calloc(1, static_cast<std::size_t>(size) + kHeader));
    if (!block)
        return;
    // Positions and sizes count from the start of the block, header included, so both positions of
    // an empty list stand at kHeader.
    block->readPosition = kHeader;
    block->end = kHeader;
    block->size = size + kHeader;
    // With a step of 0 the growth loop in wrlst would never end.
    block->step = step < 1 ? 1 : step;
    *list = block;
}

bool LstSubs::makeroom(lstdsc** list)
{
    lstdsc* block = *list;
    const std::uint32_t grown = block->size + block->step;
    // realloc may move the block, so *list must be read again afterwards and pointers from
    // lstgetnth no longer hold. On failure the old block stays in place.
    auto* moved = static_cast<lstdsc*>(std::realloc(block, grown));
    if (!moved)
        return false;
    moved->size = grown;
    *list = moved;
    return true;
}

void wrlst(lstdsc** list, const void* data, std::uint32_t n)
{
    if (!list || !*list)
        return;
    // Grows step by step until n bytes fit: with room for 10 data bytes, 6 of them used, a step of
    // 8 and n = 20, two steps bring the room to 26. If growth fails, nothing is written.
    while ((*list)->end + n > (*list)->size) {
        if (!LstSubs::makeroom(list))
            return;
    }
    std::memcpy(bytesOf(*list) + (*list)->end, data, n);
    (*list)->end += n;
}

int rdlst(lstdsc** list, void* out, std::uint32_t n)
{
    // The difference is unsigned and wraps to a large number when lstseek or poplst has left the
    // read position past the end; the last test catches that. A short read copies nothing and
    // returns 1.
    if (!list || !*list || (*list)->end - (*list)->readPosition < n || (*list)->readPosition > (*list)->end)
        return 1;
    std::memcpy(out, bytesOf(*list) + (*list)->readPosition, n);
    (*list)->readPosition += n;
    return 0;
}

int poplst(lstdsc** list, void* out, std::uint32_t n)
{
    // Bytes come off the end, so the last ones written come out first. The header is never given
    // out as data.
    if (!list || !*list || (*list)->end < kHeader + n)
        return 1;
    (*list)->end -= n;
    std::memcpy(out, bytesOf(*list) + (*list)->end, n);
    return 0;
}

void* lstgetnth(lstdsc* list, std::uint32_t elementSize, std::uint32_t index)
{
    if (!list)
        return nullptr;
    // The sum is 64-bit so that a large index cannot wrap past the test. With elements of 8 bytes,
    // index 2 ends at kHeader + 24 and the result points to kHeader + 16. The read position moves
    // to that end, so rdlst goes on with element 3.
    const std::uint64_t elementEnd = kHeader + static_cast<std::uint64_t>(elementSize) * (index + 1ULL);
    if (elementEnd > list->end)
        return nullptr;
    list->readPosition = static_cast<std::uint32_t>(elementEnd);
    return bytesOf(list) + elementEnd - elementSize;
}

void lstseek(lstdsc** list, std::uint32_t position)
{
    if (list && *list)
        (*list)->readPosition = position;
}

std::uint32_t lsttell(lstdsc** list)
{
    return list && *list ? (*list)->readPosition : 0;
}

void rwdlst(lstdsc** list)
{
    lstseek(list, kHeader);
}

void rwdwlst(lstdsc** list)
{
    // Discards the content as well as rewinding, but keeps the block for new writes.
    if (list && *list) {
        (*list)->readPosition = kHeader;
        (*list)->end = kHeader;
    }
}

void frelst(lstdsc** list)
{
    if (list && *list) {
        std::free(*list);
        *list = nullptr;
    }
}
