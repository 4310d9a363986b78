#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>

#include <cstddef>
#include <cstdint>

/// A node of the chains whose state GenStack saves: a link and a nesting level. The chains' own records begin
/// with these fields.
struct GenStackNode
{
    GenStackNode* next;
    std::int16_t level;
};

/// Saves and restores the membership and order of two chains, level by level. Each push records both chains
/// whole; a pop relinks the recorded nodes in their recorded order, and nodes nested deeper than the level
/// returned to get level 0. The chains belong to their holder, which must outlive the stack.
class KODB_API GenStack
{
public:
    GenStack(GenStackNode** firstChain, GenStackNode** secondChain);
    GenStack(const GenStack&) = delete;
    GenStack& operator=(const GenStack&) = delete;
    ~GenStack();

    void pushList();
    /// Only after a matching pushList; without one it does nothing.
    void popList();
    std::int16_t depth() const { return mDepth; }

private:
    struct Record;

    GenStackNode** mFirst;
    GenStackNode** mSecond;
    KoArray<Record*> mRecords{0, 8};
    Record* mCurrent = nullptr;
    std::int32_t mAllocated = 0;
    std::int16_t mDepth = 0;
};

/// A node of a CdlList; nodes come from the library's allocator.
class KODB_API CdlNode
{
public:
    CdlNode* next = nullptr;
    CdlNode* previous = nullptr;
    void* element = nullptr;

    /// Links this node between node and its successor.
    void InsertAfter(CdlNode* node);
    /// Joins the neighbours and clears both links.
    void Remove();
    void NullLinks() { next = previous = nullptr; }
};

/// A doubly linked list of element pointers; it owns its nodes, not the elements.
class KODB_API CdlList
{
public:
    CdlList() = default;
    CdlList(const CdlList&) = delete;
    CdlList& operator=(const CdlList&) = delete;
    ~CdlList() { Del(); }

    /// The new node, or null when memory runs out.
    CdlNode* AddHead(void* element);
    CdlNode* AddTail(void* element);
    /// Before node; a null node means before the tail.
    CdlNode* InsertBefore(CdlNode* node, void* element);
    /// After node; a null node means after the head.
    CdlNode* InsertAfter(CdlNode* node, void* element);
    CdlNode* Find(void* element) const;
    void* GetAt(CdlNode* node) const { return node ? node->element : nullptr; }
    /// The node's element; the reference moves on to the next (or previous) node. The node must not be null.
    void* GetNext(CdlNode*& node) const;
    void* GetPrev(CdlNode*& node) const;
    std::int32_t GetCount() const;
    void RemoveAt(CdlNode* node);
    /// The element removed, or null for an empty list.
    void* RemoveHead();
    void* RemoveTail();
    /// Frees every node.
    void Del();

    CdlNode* head() const { return mHead; }
    CdlNode* tail() const { return mTail; }

private:
    CdlNode* newNode(void* element);

    CdlNode* mHead = nullptr;
    CdlNode* mTail = nullptr;
};

/// Singly linked lists of blocks of the runtime heap whose first field is the link to the next; a list is the
/// pointer to its first node. Every node starts with this link; the caller's fields follow it.
struct llist
{
    void* next;
};

KODB_API std::int32_t llist_length(void* list);
KODB_API bool llist_isin(void* list, void* node);
/// The node at index, or null past the end.
KODB_API void* llist_byindex(void* list, std::int32_t index);
KODB_API void* llist_getlast(void* list);
/// Unlinks node. Gives the new head after unlinking the first node, else the node that followed, or the one
/// before when it was the last; null when the list or node is null or the node is not in the list.
KODB_API void* llist_unlink(void** head, void* node);
/// Unlinks and frees node (the head when node is null) and gives what llist_unlink gave; null for an empty list.
/// The node must belong to the list.
KODB_API void* llist_free(void** head, void* node);
/// A new zeroed node of size bytes after the given node, or in front of the head for null; null when memory
/// runs out.
KODB_API void* llist_insert(void** head, void* after, std::size_t size);
KODB_API void* llist_add(void** head, std::size_t size);
KODB_API void* llist_push(void** head, std::size_t size);
KODB_API void* llist_pop(void** head);
KODB_API void llist_freeall(void** head);

/// Lists of texts: nodes with the link, a heap copy of a text, and the caller's further fields (16 bytes in all
/// unless the caller asks for more).
struct TextNode
{
    TextNode* next;
    char16_t* text;
};

KODB_API TextNode* text_inlist(TextNode* list, const char16_t* text);
KODB_API TextNode* text_inlist_nocase(TextNode* list, const char16_t* text);
KODB_API TextNode* text_addafter(TextNode** head, TextNode* after, const char16_t* text, std::size_t size);
/// Keeps the list sorted (descending when asked): an equal text gives its node and adds nothing.
KODB_API TextNode* text_insert(TextNode** head, const char16_t* text, int descending, std::size_t size);
/// Frees a node and its text; gives what llist_free gives.
KODB_API TextNode* text_free(TextNode** head, TextNode* node);
/// Frees the first node whose text equals name (case counts) and gives what text_free gives; null, changing
/// nothing, when none does. A null name frees the whole list and gives null.
KODB_API TextNode* text_del(TextNode** head, const char16_t* name);

/// A growable byte list with a read position, in one heap block behind a 16-byte header. It is handled through
/// the pointer to its block; a null block is an absent list.
struct lstdsc
{
    std::uint32_t readPosition; ///< from the start of the block; 16 when rewound
    std::uint32_t end;          ///< one past the last byte written; 16 when empty
    std::uint32_t size;         ///< of the block, header included
    std::uint32_t step;         ///< bytes added each time the block grows; at least 1
};

/// Makes an empty list with room for size bytes, freeing one that was there.
KODB_API void newlst(lstdsc** list, std::uint32_t size, std::uint32_t step);
/// Appends n bytes; nothing without a list, or when the heap refuses to grow it.
KODB_API void wrlst(lstdsc** list, const void* data, std::uint32_t n);
/// Read n bytes at the read position, or take the last n (a stack): 0 on success, 1 when the list is absent
/// or short.
KODB_API int rdlst(lstdsc** list, void* out, std::uint32_t n);
KODB_API int poplst(lstdsc** list, void* out, std::uint32_t n);
/// The element at index, moving the read position past it; null past the end.
KODB_API void* lstgetnth(lstdsc* list, std::uint32_t elementSize, std::uint32_t index);
KODB_API void lstseek(lstdsc** list, std::uint32_t position);
KODB_API std::uint32_t lsttell(lstdsc** list);
KODB_API void rwdlst(lstdsc** list);
/// Rewinds and empties the list.
KODB_API void rwdwlst(lstdsc** list);
KODB_API void frelst(lstdsc** list);

struct resbuf;

/// Frees a chain of result buffers with what each node owns, judged by its group code; a null chain is fine.
/// Always 100. Defined with the result buffers.
KODB_API int bagDelResbuf(resbuf* chain);

struct KODB_API LstSubs
{
    /// Grows the block by one step; false when the heap refuses.
    static bool makeroom(lstdsc** list);
};
