// KxList: a singly linked list with a cursor. Nodes own their data blocks. A list given an arena
// takes its nodes (and copied data) from it; blocks handed in by the caller stay heap blocks.
// Codes: 0 success; 1 empty (First, Clear); 2 no cursor; 3 cursor on the last node (Next);
// 4 memory; 5 null out pointer.
#pragma once

namespace pernoly {

struct KxArena;

struct KxListNode {
    void* Data;
    KxListNode* Next;
};

struct KxList {
    KxListNode* Head = nullptr;
    KxListNode* Cursor = nullptr;
    KxListNode* Previous = nullptr;
    KxArena* Arena = nullptr;  // none: every node is a heap block
    int HeapBlocks = 0;        // with an arena: the caller's data blocks the list holds
};

// Empties the cursor fields; the arena stays.
void KxListInit(KxList* list);
void KxListUseArena(KxList* list, KxArena* arena);
int KxListFirst(KxList* list);
int KxListNext(KxList* list);
int KxListGet(const KxList* list, void** data);
int KxListInsertAfter(KxList* list, void* data);
int KxListAppendString(KxList* list, const char* text);
int KxListAppendUcs2(KxList* list, const char16_t* text);
int KxListAppendPair(KxList* list, const void* block8);
// Appends a copy of `size` bytes (8-aligned in the node).
int KxListAppendBytes(KxList* list, const void* data, int size);
// Appends the first `length` bytes of text, up to a zero byte among them, as a terminated string.
int KxListAppendText(KxList* list, const char* text, int length);
int KxListInsertBefore(KxList* list, void* data);
int KxListInsertStringBefore(KxList* list, const char* text);
int KxListInsertUcs2Before(KxList* list, const char16_t* text);
int KxListInsertPairBefore(KxList* list, const void* block8);
int KxListRemove(KxList* list);
int KxListClear(KxList* list);
int KxListGetPair(const KxList* list, void* block8);
int KxListGetString(const KxList* list, char* buffer, int size);
int KxListGetUcs2(const KxList* list, char16_t* buffer, int size);

}  // namespace pernoly
