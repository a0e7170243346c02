#include "extractor/KxList.h"

#include <cstring>

#include "extractor/KxAlloc.h"
#include "extractor/KxString.h"

namespace pernoly {

void KxListInit(KxList* list) {
    list->Head = nullptr;
    list->Cursor = nullptr;
    list->Previous = nullptr;
}

int KxListFirst(KxList* list) {
    list->Cursor = list->Head;
    list->Previous = nullptr;
    return list->Head ? 0 : 1;
}

int KxListNext(KxList* list) {
    if (!list->Cursor) return 2;
    if (!list->Cursor->Next) return 3;
    list->Previous = list->Cursor;
    list->Cursor = list->Cursor->Next;
    return 0;
}

int KxListGet(const KxList* list, void** data) {
    if (!list->Cursor) return 2;
    if (data) *data = list->Cursor->Data;
    return 0;
}

int KxListInsertAfter(KxList* list, void* data) {
    if (list->Head && !list->Cursor) return 2;
    auto* node = static_cast<KxListNode*>(KxAlloc(sizeof(KxListNode)));
    if (!node) return 4;
    node->Data = data;
    if (!list->Head) {
        node->Next = nullptr;
        list->Head = node;
        list->Cursor = node;
        list->Previous = nullptr;
        return 0;
    }
    node->Next = list->Cursor->Next;
    list->Cursor->Next = node;
    list->Previous = list->Cursor;
    list->Cursor = node;
    return 0;
}

int KxListInsertBefore(KxList* list, void* data) {
    if (list->Head && !list->Cursor) return 2;
    auto* node = static_cast<KxListNode*>(KxAlloc(sizeof(KxListNode)));
    if (!node) return 4;
    node->Data = data;
    node->Next = list->Cursor;
    if (!list->Head || list->Cursor == list->Head) {
        list->Head = node;
        list->Previous = nullptr;
    } else {
        list->Previous->Next = node;
    }
    list->Cursor = node;
    return 0;
}

namespace {
// The data block is freed when the node cannot be made, so a failed insert leaks nothing.
template <typename Insert>
int InsertOwned(KxList* list, void* block, Insert insert) {
    if (!block) return 4;
    int code = insert(list, block);
    if (code != 0) KxRelease(block);
    return code;
}

void* PairCopy(const void* block8) {
    void* copy = KxAlloc(8);
    if (copy && block8) std::memcpy(copy, block8, 8);
    return copy;
}
}  // namespace

int KxListAppendString(KxList* l, const char* t) {
    return InsertOwned(l, KxCopyString(t ? t : ""), KxListInsertAfter);
}
int KxListAppendUcs2(KxList* l, const char16_t* t) {
    return InsertOwned(l, KxUcs2Dup(t ? t : u""), KxListInsertAfter);
}
int KxListAppendPair(KxList* l, const void* b) {
    return InsertOwned(l, PairCopy(b), KxListInsertAfter);
}
int KxListInsertStringBefore(KxList* l, const char* t) {
    return InsertOwned(l, KxCopyString(t ? t : ""), KxListInsertBefore);
}
int KxListInsertUcs2Before(KxList* l, const char16_t* t) {
    return InsertOwned(l, KxUcs2Dup(t ? t : u""), KxListInsertBefore);
}
int KxListInsertPairBefore(KxList* l, const void* b) {
    return InsertOwned(l, PairCopy(b), KxListInsertBefore);
}

int KxListRemove(KxList* list) {
    KxListNode* node = list->Cursor;
    if (!node) return 2;
    if (list->Previous)
        list->Previous->Next = node->Next;
    else
        list->Head = node->Next;
    list->Cursor = node->Next;
    KxRelease(node->Data);
    KxRelease(node);
    return 0;
}

int KxListClear(KxList* list) {
    if (!list->Head) {
        list->Cursor = nullptr;
        list->Previous = nullptr;
        return 1;
    }
    KxListNode* node = list->Head;
    while (node) {
        KxListNode* next = node->Next;
        KxRelease(node->Data);
        KxRelease(node);
        node = next;
    }
    KxListInit(list);
    return 0;
}

int KxListGetPair(const KxList* list, void* block8) {
    if (!block8) return 5;
    if (!list->Cursor) return 2;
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
