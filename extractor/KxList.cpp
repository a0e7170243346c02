/*
 * Keeps a sequence of data blocks that is read, extended and cut at one cursor position. Inserts
 * build a node with its data, then link it beside the cursor and move the cursor onto it; the
 * getters read from the cursor's node. Previous trails the cursor by one node and is null at the
 * head, which lets a singly linked list insert before the cursor or unlink it without a walk. No
 * node records the size or kind of its data, so the reader must use the getter that matches the
 * insert.
 */
#include "extractor/KxList.h"

#include <cstring>

#include "extractor/KxAlloc.h"
#include "extractor/KxArena.h"
#include "extractor/KxString.h"

namespace pernoly {

void KxListInit(KxList* list) {
    list->Head = nullptr;
    list->Cursor = nullptr;
    list->Previous = nullptr;
    list->HeapBlocks = 0;
}

// Belongs before the first insert: allocation and release both go by the current Arena, so nodes
// taken under one setting must not be released under another.
void KxListUseArena(KxList* list, KxArena* arena) {
    list->Arena = arena;
}

int KxListFirst(KxList* list) {
    list->Cursor = list->Head;
    list->Previous = nullptr;
    return list->Head ? 0 : 1;
}

// On the last node the cursor stays put, so that node can still be read or appended to after code
// 3.
int KxListNext(KxList* list) {
    if (!list->Cursor) return 2;
    if (!list->Cursor->Next) return 3;
    list->Previous = list->Cursor;
    list->Cursor = list->Cursor->Next;
    return 0;
}

// Hands out the node's own pointer, not a copy; for copied data it points into the node and ends
// with it.
int KxListGet(const KxList* list, void** data) {
    if (!list->Cursor) return 2;
    if (data) *data = list->Cursor->Data;
    return 0;
}

namespace {

// A node and a copied data block are one heap block (the data follows the node); a block given
// by the caller stays a block of its own.
bool HoldsCopy(const KxListNode* node) {
    // Tells the two kinds apart by address alone, so no flag is stored in the node.
    return node->Data == static_cast<const void*>(node + 1);
}

KxListNode* NewNode(KxList* list, std::size_t dataSize) {
    const std::size_t bytes = sizeof(KxListNode) + dataSize;
    return static_cast<KxListNode*>(list->Arena ? KxArenaAlloc(list->Arena, bytes) : KxAlloc(bytes));
}

void ReleaseNode(KxList* list, KxListNode* node) {
    // A copy has no block of its own to release. The test reads the node, so it has to come before
    // the node is released.
    if (!HoldsCopy(node)) {
        KxRelease(node->Data);
        if (list->Arena) --list->HeapBlocks;
    }
    if (!list->Arena) KxRelease(node);
}

// A caller's block taken into a node.
void NoteHeapBlock(KxList* list) {
    if (list->Arena) ++list->HeapBlocks;
}

// Links behind the cursor, not at the tail: with A, B, C and the cursor on A, adding X gives A, X,
// B, C. Successive calls keep their order because the cursor follows each new node.
void LinkAfter(KxList* list, KxListNode* node) {
    if (!list->Head) {
        node->Next = nullptr;
        list->Head = node;
        list->Cursor = node;
        list->Previous = nullptr;
        return;
    }
    node->Next = list->Cursor->Next;
    list->Cursor->Next = node;
    list->Previous = list->Cursor;
    list->Cursor = node;
}

// Previous stays valid here, since the new node takes the cursor's old place. Successive calls
// come out reversed: A, then B, then C gives C, B, A.
void LinkBefore(KxList* list, KxListNode* node) {
    node->Next = list->Cursor;
    if (!list->Head || list->Cursor == list->Head) {
        list->Head = node;
        list->Previous = nullptr;
    } else {
        list->Previous->Next = node;
    }
    list->Cursor = node;
}

// Inserts a copy of `size` bytes of data.
int InsertCopy(KxList* list, const void* data, std::size_t size, void (*link)(KxList*, KxListNode*)) {
    // A non-empty list without a cursor, as after removing its last node, has no place to link to;
    // KxListFirst restores one.
    if (list->Head && !list->Cursor) return 2;
    KxListNode* node = NewNode(list, size);
    if (!node) return 4;
    node->Data = node + 1;
    std::memcpy(node->Data, data, size);
    link(list, node);
    return 0;
}

const char kNoText[1] = {0};
const char16_t kNoUnits[1] = {0};
const unsigned char kNoPair[8] = {};

std::size_t UnitsWithTerminator(const char16_t* t) {
    return (static_cast<std::size_t>(KxUcs2Length(t)) + 1) * sizeof(char16_t);
}

}  // namespace

// On success the list owns data and releases it with the node; on code 2 or 4 it still belongs to
// the caller.
int KxListInsertAfter(KxList* list, void* data) {
    if (list->Head && !list->Cursor) return 2;
    KxListNode* node = NewNode(list, 0);
    if (!node) return 4;
    node->Data = data;
    NoteHeapBlock(list);
    LinkAfter(list, node);
    return 0;
}

int KxListInsertBefore(KxList* list, void* data) {
    if (list->Head && !list->Cursor) return 2;
    KxListNode* node = NewNode(list, 0);
    if (!node) return 4;
    node->Data = data;
    NoteHeapBlock(list);
    LinkBefore(list, node);
    return 0;
}

int KxListAppendString(KxList* l, const char* t) {
    if (!t) t = kNoText;
    return InsertCopy(l, t, std::strlen(t) + 1, LinkAfter);
}
int KxListAppendUcs2(KxList* l, const char16_t* t) {
    if (!t) t = kNoUnits;
    return InsertCopy(l, t, UnitsWithTerminator(t), LinkAfter);
}
int KxListAppendPair(KxList* l, const void* b) {
    return InsertCopy(l, b ? b : kNoPair, 8, LinkAfter);
}
int KxListAppendBytes(KxList* l, const void* b, int n) {
    if (!b || n <= 0) return 5;
    return InsertCopy(l, b, static_cast<std::size_t>(n), LinkAfter);
}
int KxListAppendText(KxList* l, const char* t, int n) {
    if (l->Head && !l->Cursor) return 2;
    // The source may lack a terminator, so the scan stops at n; "ab" followed by a zero byte with
    // n = 5 gives length 2 and a 3-byte copy.
    const std::size_t length = t && n > 0 ? strnlen(t, static_cast<std::size_t>(n)) : 0;
    KxListNode* node = NewNode(l, length + 1);
    if (!node) return 4;
    node->Data = node + 1;
    char* copy = static_cast<char*>(node->Data);
    if (length) std::memcpy(copy, t, length);
    copy[length] = 0;
    LinkAfter(l, node);
    return 0;
}
int KxListInsertStringBefore(KxList* l, const char* t) {
    if (!t) t = kNoText;
    return InsertCopy(l, t, std::strlen(t) + 1, LinkBefore);
}
int KxListInsertUcs2Before(KxList* l, const char16_t* t) {
    if (!t) t = kNoUnits;
    return InsertCopy(l, t, UnitsWithTerminator(t), LinkBefore);
}
int KxListInsertPairBefore(KxList* l, const void* b) {
    return InsertCopy(l, b ? b : kNoPair, 8, LinkBefore);
}

int KxListRemove(KxList* list) {
    KxListNode* node = list->Cursor;
    if (!node) return 2;
    if (list->Previous)
        list->Previous->Next = node->Next;
    else
        list->Head = node->Next;
    // The cursor moves on by itself, so a loop that removes must not also call KxListNext.
    // Removing the last node leaves it null.
    list->Cursor = node->Next;
    ReleaseNode(list, node);
    return 0;
}

int KxListClear(KxList* list) {
    if (!list->Head) {
        list->Cursor = nullptr;
        list->Previous = nullptr;
        return 1;
    }
    // Nodes of an arena go back with it: only the caller's blocks need the walk.
    KxListNode* node = list->Arena && list->HeapBlocks == 0 ? nullptr : list->Head;
    while (node) {
        KxListNode* next = node->Next;
        ReleaseNode(list, node);
        node = next;
    }
    // Resets HeapBlocks as well, which matters when the walk was skipped or has just released the
    // nodes; the list can be filled again from the same arena.
    KxListInit(list);
    return 0;
}

int KxListGetPair(const KxList* list, void* block8) {
    if (!block8) return 5;
    if (!list->Cursor) return 2;
    // Copies 8 bytes whatever the node holds, so the data must be at least that long.
    std::memcpy(block8, list->Cursor->Data, 8);
    return 0;
}

int KxListGetString(const KxList* list, char* buffer, int size) {
    if (!buffer) return 5;
    if (!list->Cursor) return 2;
    KxCopyBounded(buffer, size, static_cast<const char*>(list->Cursor->Data));
    return 0;
}

int KxListGetUcs2(const KxList* list, char16_t* buffer, int size) {
    if (!buffer) return 5;
    if (!list->Cursor) return 2;
    KxUcs2Copy(buffer, size, static_cast<const char16_t*>(list->Cursor->Data));
    return 0;
}

}  // namespace pernoly
