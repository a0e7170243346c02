#include "extractor/KxHash.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "extractor/KxAlloc.h"
#include "extractor/KxArena.h"
#include "extractor/KxString.h"

namespace pernoly {

namespace {

// Key bytes are taken as signed values (as the tables were laid out), whatever the
// signedness of char on the target.
inline std::uint32_t Widen(char c) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c)));
}
inline std::uint32_t Widen(char16_t c) {
    return static_cast<std::uint32_t>(c);
}

template <typename Unit>
std::size_t KeyLength(const Unit* key) {
    std::size_t n = 0;
    while (key[n]) ++n;
    return n;
}

template <typename Unit>
int Key(const Unit* key, int slotCount, int* slot, int* length = nullptr) {
    if (!key || !*key) return 3;
    if (!slot) return 5;
    std::uint32_t h = 0;
    const Unit* p = key;
    for (; *p; ++p) h = (h ^ Widen(*p)) << 1;
    *slot = slotCount > 0 ? static_cast<int>(h % static_cast<std::uint32_t>(slotCount)) : 0;
    if (length) *length = static_cast<int>(p - key);
    return 0;
}

template <typename Unit>
bool SameKey(const KxHashEntryT<Unit>* e, const Unit* key, int length) {
    return e->Length == length &&
           std::memcmp(e->Key, key, static_cast<std::size_t>(length) * sizeof(Unit)) == 0;
}

// Slot arrays of the per-document candidate tables are kept for the next document of the same
// thread: freeing a table empties every chain, so a kept array is all null already, and the
// pages need not be zeroed and faulted in again for every page of a crawl.
constexpr int kKeptSlotCount = 30001;
struct KeptSlots {
    void* Arrays[4] = {};
    int Count = 0;
    ~KeptSlots() {
        for (int i = 0; i < Count; ++i) std::free(Arrays[i]);
    }
};
thread_local KeptSlots tKept;

template <typename Unit>
int Create(KxHashTableT<Unit>* table, int slotCount) {
    table->EntryCount = 0;
    table->SlotCount = 0;
    table->UsedSlots = nullptr;
    table->UsedCount = 0;
    table->UsedCapacity = 0;
    table->Arena = nullptr;
    table->HeapValues = 0;
    if (slotCount == kKeptSlotCount && tKept.Count > 0) {
        table->Slots = static_cast<KxHashEntryT<Unit>**>(tKept.Arrays[--tKept.Count]);
        table->SlotCount = slotCount;
        return 0;
    }
    table->Slots = static_cast<KxHashEntryT<Unit>**>(
        KxAllocZero(static_cast<std::size_t>(slotCount > 0 ? slotCount : 1), sizeof(void*)));
    if (!table->Slots) return 2;
    table->SlotCount = slotCount > 0 ? slotCount : 1;
    return 0;
}

template <typename Unit>
bool HoldsInline(const KxHashEntryT<Unit>* e) {
    return e->Value == static_cast<const void*>(e->Inline);
}

template <typename Unit>
void ReleaseValue(KxHashTableT<Unit>* table, KxHashEntryT<Unit>* e) {
    if (HoldsInline(e) || e->ValueInArena || !e->Value) return;
    KxRelease(e->Value);
    if (table->Arena) --table->HeapValues;
}

// Empties every chain. Only the slots recorded as used hold chains; without a record (memory
// ran short) every slot is visited. Entries of an arena are not freed one by one: the arena
// gives them back, and only the caller's value blocks are walked to.
template <typename Unit>
void Clear(KxHashTableT<Unit>* table) {
    if (!table || !table->Slots) return;
    const bool recorded = table->UsedCapacity >= 0;
    const bool walk = !table->Arena || table->HeapValues > 0;
    const int visits = recorded ? table->UsedCount : table->SlotCount;
    for (int v = 0; v < visits && table->EntryCount > 0; ++v) {
        const int i = recorded ? table->UsedSlots[v] : v;
        KxHashEntryT<Unit>* e = table->Slots[i];
        table->Slots[i] = nullptr;
        while (walk && e) {
            KxHashEntryT<Unit>* next = e->Next;
            ReleaseValue(table, e);
            if (!table->Arena) KxRelease(e);
            --table->EntryCount;
            e = next;
        }
    }
    table->EntryCount = 0;
    table->HeapValues = 0;
    table->UsedCount = 0;
    if (!recorded) table->UsedCapacity = 0;  // every slot is null again: recording can restart
}

template <typename Unit>
void Free(KxHashTableT<Unit>* table) {
    if (!table || !table->Slots) return;
    Clear(table);
    KxRelease(table->UsedSlots);
    table->UsedSlots = nullptr;
    table->UsedCount = table->UsedCapacity = 0;
    if (table->SlotCount == kKeptSlotCount && tKept.Count < 4)
        tKept.Arrays[tKept.Count++] = table->Slots;
    else
        KxRelease(table->Slots);
    table->Slots = nullptr;
    table->SlotCount = 0;
    table->EntryCount = 0;
}

template <typename Unit>
KxHashEntryT<Unit>* Lookup(const KxHashTableT<Unit>* table, const Unit* key, int* code) {
    int slot = 0, length = 0;
    *code = Key(key, table->SlotCount, &slot, &length);
    if (*code != 0) return nullptr;
    if (!table->Slots) {
        *code = 1;
        return nullptr;
    }
    for (KxHashEntryT<Unit>* e = table->Slots[slot]; e; e = e->Next)
        if (SameKey(e, key, length)) return e;
    *code = 1;
    return nullptr;
}

// Records a slot that receives its first chain entry. When the record cannot grow (memory, or
// a slot emptied and filled again many times) the table stops recording and is freed by a
// walk over every slot.
template <typename Unit>
void NoteUsed(KxHashTableT<Unit>* table, int slot) {
    if (table->UsedCapacity < 0) return;
    if (table->UsedCount == table->UsedCapacity) {
        int capacity = table->UsedCapacity ? table->UsedCapacity * 2 : 64;
        int* grown = table->UsedCapacity >= table->SlotCount
                         ? nullptr
                         : static_cast<int*>(KxAlloc(static_cast<std::size_t>(capacity) * sizeof(int)));
        if (!grown) {
            KxRelease(table->UsedSlots);
            table->UsedSlots = nullptr;
            table->UsedCount = 0;
            table->UsedCapacity = -1;
            return;
        }
        if (table->UsedCount)
            std::memcpy(grown, table->UsedSlots, static_cast<std::size_t>(table->UsedCount) * sizeof(int));
        KxRelease(table->UsedSlots);
        table->UsedSlots = grown;
        table->UsedCapacity = capacity;
    }
    table->UsedSlots[table->UsedCount++] = slot;
}

// The entry of the key, made (with a null value) when the key is absent. Null with *code 3 for
// an empty key, 2 when memory runs out.
template <typename Unit>
KxHashEntryT<Unit>* FindOrMake(KxHashTableT<Unit>* table, const Unit* key, int* code) {
    int slot = 0, length = 0;
    *code = Key(key, table->SlotCount, &slot, &length);
    if (*code != 0) return nullptr;
    if (!table->Slots) {
        *code = 2;
        return nullptr;
    }
    for (KxHashEntryT<Unit>* e = table->Slots[slot]; e; e = e->Next)
        if (SameKey(e, key, length)) return e;
    std::size_t n = static_cast<std::size_t>(length);
    const std::size_t bytes = sizeof(KxHashEntryT<Unit>) + (n + 1) * sizeof(Unit);
    auto* entry = static_cast<KxHashEntryT<Unit>*>(table->Arena ? KxArenaAlloc(table->Arena, bytes) : KxAlloc(bytes));
    if (!entry) {
        *code = 2;
        return nullptr;
    }
    if (!table->Slots[slot]) NoteUsed(table, slot);
    Unit* copy = reinterpret_cast<Unit*>(entry + 1);
    std::memcpy(copy, key, (n + 1) * sizeof(Unit));
    entry->Key = copy;
    entry->Length = length;
    entry->ValueInArena = 0;
    entry->Value = nullptr;
    entry->Next = table->Slots[slot];
    table->Slots[slot] = entry;
    ++table->EntryCount;
    return entry;
}

// Takes ownership of value in every case: on failure the block is freed.
template <typename Unit>
int Insert(KxHashTableT<Unit>* table, const Unit* key, void* value) {
    int code = 0;
    KxHashEntryT<Unit>* e = FindOrMake(table, key, &code);
    if (!e) {
        KxRelease(value);
        return code;
    }
    ReleaseValue(table, e);
    e->Value = value;
    e->ValueInArena = 0;
    if (table->Arena && value) ++table->HeapValues;
    return 0;
}

// An int or pair value, stored in the entry: the old value is replaced, as a new block would
// replace it.
template <typename Unit>
int SetInline(KxHashTableT<Unit>* table, const Unit* key, int first, int second) {
    int code = 0;
    KxHashEntryT<Unit>* e = FindOrMake(table, key, &code);
    if (!e) return code;
    ReleaseValue(table, e);
    e->ValueInArena = 0;
    e->Inline[0] = first;
    e->Inline[1] = second;
    e->Value = e->Inline;
    return 0;
}

template <typename Unit>
int AddWord(KxHashTableT<Unit>* table, const Unit* key, int value) {
    if (!key || !*key) return 3;
    return SetInline(table, key, value, 0);
}

template <typename Unit>
int AddPair(KxHashTableT<Unit>* table, const Unit* key, int first, int second) {
    if (!key || !*key) return 3;
    return SetInline(table, key, first, second);
}

template <typename Unit>
int SetString(KxHashTableT<Unit>* table, const Unit* key, const Unit* value) {
    if (!key || !*key) return 3;
    std::size_t n = value ? KeyLength(value) : 0;
    if (!table->Arena) {
        Unit* block = static_cast<Unit*>(KxAlloc((n + 1) * sizeof(Unit)));
        if (!block) return 2;
        if (n) std::memcpy(block, value, n * sizeof(Unit));
        block[n] = 0;
        return Insert(table, key, block);
    }
    Unit* block = static_cast<Unit*>(KxArenaAlloc(table->Arena, (n + 1) * sizeof(Unit)));
    if (!block) return 2;
    if (n) std::memcpy(block, value, n * sizeof(Unit));
    block[n] = 0;
    int code = 0;
    KxHashEntryT<Unit>* e = FindOrMake(table, key, &code);
    if (!e) return code;
    ReleaseValue(table, e);
    e->Value = block;
    e->ValueInArena = 1;
    return 0;
}

template <typename Unit>
int Find(const KxHashTableT<Unit>* table, const Unit* key, void** value) {
    int code = 0;
    KxHashEntryT<Unit>* e = Lookup(table, key, &code);
    if (!e) return code;
    if (value) *value = e->Value;
    return e->Value ? 0 : 4;
}

template <typename Unit>
int Contains(const KxHashTableT<Unit>* table, const Unit* key) {
    int code = 0;
    return Lookup(table, key, &code) ? 0 : code;
}

template <typename Unit>
int GetInts(const KxHashTableT<Unit>* table, const Unit* key, int* out, int count) {
    if (!out) return 6;
    void* block = nullptr;
    int code = Find(table, key, &block);
    if (code == 0) std::memcpy(out, block, static_cast<std::size_t>(count) * sizeof(int));
    return code;
}

template <typename Unit>
int GetString(const KxHashTableT<Unit>* table, const Unit* key, Unit* buffer, int size) {
    if (!buffer || size <= 0) return 6;
    void* block = nullptr;
    int code = Find(table, key, &block);
    if (code != 0) return code;
    const Unit* value = static_cast<const Unit*>(block);
    int i = 0;
    for (; value[i] && i < size - 1; ++i) buffer[i] = value[i];
    buffer[i] = 0;
    return 0;
}

template <typename Unit>
int Remove(KxHashTableT<Unit>* table, const Unit* key) {
    int slot = 0, length = 0;
    int code = Key(key, table->SlotCount, &slot, &length);
    if (code != 0) return code;
    if (!table->Slots) return 1;
    KxHashEntryT<Unit>** link = &table->Slots[slot];
    for (KxHashEntryT<Unit>* e = *link; e; link = &e->Next, e = e->Next)
        if (SameKey(e, key, length)) {
            *link = e->Next;
            ReleaseValue(table, e);
            if (!table->Arena) KxRelease(e);
            --table->EntryCount;
            return 0;
        }
    return 1;
}

}  // namespace

int KxHashCreate(KxHashTable* t, int n) {
    return Create(t, n);
}
void KxHashFree(KxHashTable* t) {
    Free(t);
}
void KxHashUseArena(KxHashTable* t, KxArena* a) {
    t->Arena = a;
}
void KxHashClear(KxHashTable* t) {
    Clear(t);
}
int KxHashKey(const char* k, int n, int* s) {
    return Key(k, n, s);
}
int KxHashInsert(KxHashTable* t, const char* k, void* v) {
    return Insert(t, k, v);
}
int KxHashAddWord(KxHashTable* t, const char* k, int v) {
    return AddWord(t, k, v);
}
int KxHashAddPair(KxHashTable* t, const char* k, int a, int b) {
    return AddPair(t, k, a, b);
}
int KxHashSetString(KxHashTable* t, const char* k, const char* v) {
    return SetString(t, k, v);
}
int KxHashFind(const KxHashTable* t, const char* k, void** v) {
    return Find(t, k, v);
}
int KxHashContains(const KxHashTable* t, const char* k) {
    return Contains(t, k);
}
int KxHashGetInt(const KxHashTable* t, const char* k, int* v) {
    return GetInts(t, k, v, 1);
}
int KxHashGetPair(const KxHashTable* t, const char* k, int* p) {
    return GetInts(t, k, p, 2);
}
int KxHashGetString(const KxHashTable* t, const char* k, char* b, int n) {
    return GetString(t, k, b, n);
}
int KxHashRemove(KxHashTable* t, const char* k) {
    return Remove(t, k);
}
int KxHashCountWord(KxHashTable* t, const char* k, int** count, bool* added) {
    int code = 0;
    KxHashEntryT<char>* e = FindOrMake(t, k, &code);
    if (!e) return code;
    *added = !e->Value;
    if (*added) {
        e->Inline[0] = 0;
        e->Value = e->Inline;
    }
    *count = static_cast<int*>(e->Value);
    ++**count;
    return 0;
}

int KxHashCreateUcs2(KxHashTableUcs2* t, int n) {
    return Create(t, n);
}
void KxHashFreeUcs2(KxHashTableUcs2* t) {
    Free(t);
}
void KxHashUseArenaUcs2(KxHashTableUcs2* t, KxArena* a) {
    t->Arena = a;
}
void KxHashClearUcs2(KxHashTableUcs2* t) {
    Clear(t);
}
int KxHashKeyUcs2(const char16_t* k, int n, int* s) {
    return Key(k, n, s);
}
int KxHashInsertUcs2(KxHashTableUcs2* t, const char16_t* k, void* v) {
    return Insert(t, k, v);
}
int KxHashAddWordUcs2(KxHashTableUcs2* t, const char16_t* k, int v) {
    return AddWord(t, k, v);
}
int KxHashAddPairUcs2(KxHashTableUcs2* t, const char16_t* k, int a, int b) {
    return AddPair(t, k, a, b);
}
int KxHashSetStringUcs2(KxHashTableUcs2* t, const char16_t* k, const char16_t* v) {
    return SetString(t, k, v);
}
int KxHashFindUcs2(const KxHashTableUcs2* t, const char16_t* k, void** v) {
    return Find(t, k, v);
}
int KxHashContainsUcs2(const KxHashTableUcs2* t, const char16_t* k) {
    return Contains(t, k);
}
int KxHashGetIntUcs2(const KxHashTableUcs2* t, const char16_t* k, int* v) {
    return GetInts(t, k, v, 1);
}
int KxHashGetPairUcs2(const KxHashTableUcs2* t, const char16_t* k, int* p) {
    return GetInts(t, k, p, 2);
}
int KxHashGetStringUcs2(const KxHashTableUcs2* t, const char16_t* k, char16_t* b, int n) {
    return GetString(t, k, b, n);
}
int KxHashRemoveUcs2(KxHashTableUcs2* t, const char16_t* k) {
    return Remove(t, k);
}

}  // namespace pernoly
