/*
 * Implements a chained hash table once as templates and exposes it for char and char16_t keys. A
 * key is first prepared into text, length and hash; the slot follows from the hash, and the chain
 * of that slot is searched. An entry and its copied key share one block, and its value is either
 * two ints inside the entry, a heap block the table owns, or a string in an arena. Calls return 0
 * on success, 1 for an absent key, 2 for lack of memory, 3 for an empty key, 4 for a null value,
 * and 5 or 6 for bad output arguments. A table must be created before it is filled, and given its
 * arena before the first insertion.
 */
#include "extractor/KxHash.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "extractor/KxAlloc.h"
#include "extractor/KxArena.h"
#include "extractor/KxString.h"

namespace pernoly {

namespace {

template <typename Unit>
std::size_t KeyLength(const Unit* key) {
    std::size_t n = 0;
    while (key[n]) ++n;
    return n;
}

template <typename Unit>
using Prepared = KxHashedKeyT<Unit>;

// 3 for an empty key.
template <typename Unit>
int Prepare(const Unit* key, Prepared<Unit>* out) {
    // A null key is treated like an empty one. The prepared key borrows the text, and its
    // SlotCount of 0 says that no slot has been worked out yet.
    if (!key || !*key) return 3;
    std::uint32_t h = 0;
    const Unit* p = key;
    for (; *p; ++p) h = KxHashStep(h, *p);
    *out = {key, static_cast<int>(p - key), h, 0, 0};
    return 0;
}

template <typename Unit>
int SlotOf(const Prepared<Unit>& key, int slotCount) {
    // A slot worked out in advance is used only if it was meant for a table of this size;
    // otherwise it is derived from the hash, so a prepared key works with any table. A hash of 70
    // in 30 slots gives slot 10.
    if (key.SlotCount == slotCount && slotCount > 0) return key.Slot;
    return slotCount > 0 ? static_cast<int>(key.Hash % static_cast<std::uint32_t>(slotCount)) : 0;
}

template <typename Unit>
int Key(const Unit* key, int slotCount, int* slot) {
    Prepared<Unit> p;
    if (int code = Prepare(key, &p)) return code;
    if (!slot) return 5;
    *slot = SlotOf(p, slotCount);
    return 0;
}

template <typename Unit>
bool SameKey(const KxHashEntryT<Unit>* e, const Prepared<Unit>& key) {
    // Hash and length are compared first, so the bytes are read only for a likely match and memcmp
    // never runs past the shorter key. Length counts units, hence the factor sizeof(Unit).
    return e->Hash == key.Hash && e->Length == key.Length &&
           std::memcmp(e->Key, key.Text, static_cast<std::size_t>(key.Length) * sizeof(Unit)) == 0;
}

// The chain of a slot: the tables of a group hold theirs side by side, slot by slot.
template <typename Unit>
KxHashEntryT<Unit>*& Head(KxHashTableT<Unit>* table, int slot) {
    return table->Slots[static_cast<std::size_t>(slot) * static_cast<std::size_t>(table->Stride)];
}
template <typename Unit>
KxHashEntryT<Unit>* Head(const KxHashTableT<Unit>* table, int slot) {
    return table->Slots[static_cast<std::size_t>(slot) * static_cast<std::size_t>(table->Stride)];
}

// Slot arrays of the per-document candidate tables are kept for the next document of the same
// thread: freeing a table empties every chain, so a kept array is all null already, and the
// pages need not be zeroed and faulted in again for every page of a crawl.
constexpr int kKeptSlotCount = 30001;
// Each thread keeps up to four arrays and frees them when it ends. They go through std::free, so
// KxAllocZero must hand out blocks that std::free accepts.
struct KeptSlots {
    void* Arrays[4] = {};
    int Count = 0;
    ~KeptSlots() {
        for (int i = 0; i < Count; ++i) std::free(Arrays[i]);
    }
};
thread_local KeptSlots tKept;

// A table without slots, entries or arena.
template <typename Unit>
void Empty(KxHashTableT<Unit>* table) {
    // Overwrites the fields without releasing anything, so a table in use must be freed before it
    // is created again.
    table->EntryCount = 0;
    table->SlotCount = 0;
    table->Slots = nullptr;
    table->UsedSlots = nullptr;
    table->UsedCount = 0;
    table->UsedCapacity = 0;
    table->Arena = nullptr;
    table->HeapValues = 0;
    table->Stride = 1;
    table->Grouped = false;
}

template <typename Unit>
int Create(KxHashTableT<Unit>* table, int slotCount) {
    Empty(table);
    // Only arrays of exactly this size are kept, and they are already all null, so no clearing is
    // needed. Tables of both key types share them, since they hold nothing but null pointers.
    if (slotCount == kKeptSlotCount && tKept.Count > 0) {
        table->Slots = static_cast<KxHashEntryT<Unit>**>(tKept.Arrays[--tKept.Count]);
        table->SlotCount = slotCount;
        return 0;
    }
    table->Slots = static_cast<KxHashEntryT<Unit>**>(
        KxAllocZero(static_cast<std::size_t>(slotCount > 0 ? slotCount : 1), sizeof(void*)));
    if (!table->Slots) return 2;
    // At least one slot is made even for a count of 0 or less, so the modulo in SlotOf has a valid
    // divisor.
    table->SlotCount = slotCount > 0 ? slotCount : 1;
    return 0;
}

template <typename Unit>
bool HoldsInline(const KxHashEntryT<Unit>* e) {
    // An inline value is recognised by its address, so an entry must never be copied or moved:
    // Value would still point into the old one.
    return e->Value == static_cast<const void*>(e->Inline);
}

template <typename Unit>
void ReleaseValue(KxHashTableT<Unit>* table, KxHashEntryT<Unit>* e) {
    // Only separate heap blocks are freed; inline ints live in the entry and arena strings go with
    // the arena. Value is left as it was, so the caller must overwrite it or drop the entry.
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
    // HeapValues counts the heap blocks held by a table with an arena. When it is 0, nothing needs
    // freeing one by one, and setting the chain heads to null is enough.
    const bool walk = !table->Arena || table->HeapValues > 0;
    const int visits = recorded ? table->UsedCount : table->SlotCount;
    // While chains are walked, EntryCount falls and ends the loop once the last entry is gone,
    // since the remaining heads are null by then. Without a walk it does not change, so each
    // recorded slot is visited. A slot recorded twice does no harm: its head is null the second
    // time.
    for (int v = 0; v < visits && table->EntryCount > 0; ++v) {
        const int i = recorded ? table->UsedSlots[v] : v;
        KxHashEntryT<Unit>*& head = Head(table, i);
        KxHashEntryT<Unit>* e = head;
        head = nullptr;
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
    // Must come before the array is put aside, because Create relies on kept arrays being all
    // null. It also needs UsedSlots, which is released right after.
    Clear(table);
    KxRelease(table->UsedSlots);
    table->UsedSlots = nullptr;
    table->UsedCount = table->UsedCapacity = 0;
    if (table->Grouped)
        ;  // the group's array, released by KxHashFreeGroup
    else if (table->SlotCount == kKeptSlotCount && tKept.Count < 4)
        tKept.Arrays[tKept.Count++] = table->Slots;
    else
        KxRelease(table->Slots);
    table->Slots = nullptr;
    table->SlotCount = 0;
    table->EntryCount = 0;
    table->Stride = 1;
    table->Grouped = false;
}

template <typename Unit>
KxHashEntryT<Unit>* Lookup(const KxHashTableT<Unit>* table, const Prepared<Unit>& key, int* code) {
    *code = 0;
    if (!table->Slots) {
        *code = 1;
        return nullptr;
    }
    for (KxHashEntryT<Unit>* e = Head(table, SlotOf(key, table->SlotCount)); e; e = e->Next)
        if (SameKey(e, key)) return e;
    *code = 1;
    return nullptr;
}

// Records a slot that receives its first chain entry. When the record cannot grow (memory, or
// a slot emptied and filled again many times) the table stops recording and is freed by a
// walk over every slot.
template <typename Unit>
void NoteUsed(KxHashTableT<Unit>* table, int slot) {
    if (table->UsedCapacity < 0) return;
    // The record grows from 64 places by doubling. Once it is full with at least as many places as
    // the table has slots, it is given up: with 30001 slots that happens at 32768. A capacity of
    // -1 marks this, and Clear then visits every slot, so dropping the record loses no entry.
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
KxHashEntryT<Unit>* FindOrMake(KxHashTableT<Unit>* table, const Prepared<Unit>& key, int* code) {
    *code = 0;
    if (!table->Slots) {
        *code = 2;
        return nullptr;
    }
    // Looks for the key first and adds an entry only when it is absent. A new entry has a null
    // value, which the calling function is expected to fill in.
    const int slot = SlotOf(key, table->SlotCount);
    KxHashEntryT<Unit>*& head = Head(table, slot);
    for (KxHashEntryT<Unit>* e = head; e; e = e->Next)
        if (SameKey(e, key)) return e;
    std::size_t n = static_cast<std::size_t>(key.Length);
    // Entry, key and closing zero share one allocation: a char16_t key of 5 units takes 12 bytes
    // behind the entry. As the key is copied, the caller's text need not outlive the call.
    const std::size_t bytes = sizeof(KxHashEntryT<Unit>) + (n + 1) * sizeof(Unit);
    auto* entry = static_cast<KxHashEntryT<Unit>*>(table->Arena ? KxArenaAlloc(table->Arena, bytes) : KxAlloc(bytes));
    if (!entry) {
        *code = 2;
        return nullptr;
    }
    // Has to run while the head is still null, since that is how a slot's first entry is told
    // apart. It cannot make the insertion fail.
    if (!head) NoteUsed(table, slot);
    Unit* copy = reinterpret_cast<Unit*>(entry + 1);
    std::memcpy(copy, key.Text, n * sizeof(Unit));
    copy[n] = 0;
    entry->Key = copy;
    entry->Length = key.Length;
    entry->Hash = key.Hash;
    entry->ValueInArena = 0;
    entry->Value = nullptr;
    entry->Next = head;
    head = entry;
    ++table->EntryCount;
    return entry;
}

// Takes ownership of value in every case: on failure the block is freed.
template <typename Unit>
int Insert(KxHashTableT<Unit>* table, const Prepared<Unit>& key, void* value) {
    int code = 0;
    KxHashEntryT<Unit>* e = FindOrMake(table, key, &code);
    if (!e) {
        KxRelease(value);
        return code;
    }
    // The old value is freed before the new one is stored, so value must not be the block already
    // held under this key.
    ReleaseValue(table, e);
    e->Value = value;
    e->ValueInArena = 0;
    if (table->Arena && value) ++table->HeapValues;
    return 0;
}

// An int or pair value, stored in the entry: the old value is replaced, as a new block would
// replace it.
template <typename Unit>
int SetInline(KxHashTableT<Unit>* table, const Prepared<Unit>& key, int first, int second) {
    int code = 0;
    KxHashEntryT<Unit>* e = FindOrMake(table, key, &code);
    if (!e) return code;
    // Two ints fit in the entry itself, so replacing a value allocates nothing. Any heap block
    // held before is freed first.
    ReleaseValue(table, e);
    e->ValueInArena = 0;
    e->Inline[0] = first;
    e->Inline[1] = second;
    e->Value = e->Inline;
    return 0;
}

template <typename Unit>
int SetString(KxHashTableT<Unit>* table, const Prepared<Unit>& key, const Unit* value) {
    std::size_t n = value ? KeyLength(value) : 0;
    // The text is copied before the old value is released in both branches, so value may point at
    // the string currently stored under the key. A null value is stored as an empty string.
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
    // If the entry cannot be made, the copied string simply stays in the arena, which has no
    // release for single blocks here; the same holds for strings replaced later.
    if (!e) return code;
    ReleaseValue(table, e);
    e->Value = block;
    e->ValueInArena = 1;
    return 0;
}

template <typename Unit>
int Find(const KxHashTableT<Unit>* table, const Prepared<Unit>& key, void** value) {
    int code = 0;
    KxHashEntryT<Unit>* e = Lookup(table, key, &code);
    if (!e) return code;
    // The pointer still belongs to the table and is good only until the entry is changed, removed
    // or cleared. It is written even when it is null, in which case the result is 4.
    if (value) *value = e->Value;
    return e->Value ? 0 : 4;
}

template <typename Unit>
int Contains(const KxHashTableT<Unit>* table, const Prepared<Unit>& key) {
    int code = 0;
    // Presence alone counts: an entry with a null value answers 0 here but 4 in Find.
    return Lookup(table, key, &code) ? 0 : code;
}

template <typename Unit>
int GetInts(const KxHashTableT<Unit>* table, const Prepared<Unit>& key, int* out, int count) {
    if (!out) return 6;
    void* block = nullptr;
    int code = Find(table, key, &block);
    // The table does not record what kind of value it holds, so the caller must ask for no more
    // ints than were stored. KxHashAddWord sets the second int to 0, so reading such an entry as a
    // pair gives the number and 0.
    if (code == 0) std::memcpy(out, block, static_cast<std::size_t>(count) * sizeof(int));
    return code;
}

template <typename Unit>
int GetString(const KxHashTableT<Unit>* table, const Prepared<Unit>& key, Unit* buffer, int size) {
    if (!buffer || size <= 0) return 6;
    void* block = nullptr;
    int code = Find(table, key, &block);
    if (code != 0) return code;
    const Unit* value = static_cast<const Unit*>(block);
    int i = 0;
    // One place is kept for the closing zero, so a longer string is cut and the result is still 0:
    // "hello" into a buffer of 4 gives "hel". Size counts units, not bytes.
    for (; value[i] && i < size - 1; ++i) buffer[i] = value[i];
    buffer[i] = 0;
    return 0;
}

template <typename Unit>
int Remove(KxHashTableT<Unit>* table, const Prepared<Unit>& key) {
    if (!table->Slots) return 1;
    // link points at the pointer that leads to e, so the head and the middle of a chain are
    // unlinked the same way. In the loop step, link must move before e does. The slot stays in the
    // used record.
    KxHashEntryT<Unit>** link = &Head(table, SlotOf(key, table->SlotCount));
    for (KxHashEntryT<Unit>* e = *link; e; link = &e->Next, e = e->Next)
        if (SameKey(e, key)) {
            *link = e->Next;
            ReleaseValue(table, e);
            if (!table->Arena) KxRelease(e);
            --table->EntryCount;
            return 0;
        }
    return 1;
}

// Counting in one look-up: the int of a present key grows by one, an absent key gets 1.
template <typename Unit>
int CountWord(KxHashTableT<Unit>* table, const Prepared<Unit>& key, int** count, bool* added) {
    int code = 0;
    KxHashEntryT<Unit>* e = FindOrMake(table, key, &code);
    if (!e) return code;
    *added = !e->Value;
    // An entry whose value is null counts as new as well. Only the first int is set, so counts are
    // to be read as single ints.
    if (*added) {
        e->Inline[0] = 0;
        e->Value = e->Inline;
    }
    *count = static_cast<int*>(e->Value);
    // The caller receives a pointer to the live counter inside the table; it must not be used
    // after the entry is removed or its value is replaced.
    ++**count;
    return 0;
}

// The entry points on a plain key: an empty key answers 3 (after the checks of the out
// pointers, as before), and a value handed to Insert is freed then.
template <typename Unit>
struct Api {
    using Table = KxHashTableT<Unit>;
    static int InsertRaw(Table* t, const Unit* k, void* v) {
        Prepared<Unit> p;
        if (int code = Prepare(k, &p)) {
            // The table takes over v even when the key is refused, so callers must not free it
            // after a failure.
            KxRelease(v);
            return code;
        }
        return Insert(t, p, v);
    }
    static int Pair(Table* t, const Unit* k, int a, int b) {
        Prepared<Unit> p;
        if (int code = Prepare(k, &p)) return code;
        return SetInline(t, p, a, b);
    }
    static int String(Table* t, const Unit* k, const Unit* v) {
        Prepared<Unit> p;
        if (int code = Prepare(k, &p)) return code;
        return SetString(t, p, v);
    }
    static int FindRaw(const Table* t, const Unit* k, void** v) {
        Prepared<Unit> p;
        if (int code = Prepare(k, &p)) return code;
        return Find(t, p, v);
    }
    static int ContainsRaw(const Table* t, const Unit* k) {
        Prepared<Unit> p;
        if (int code = Prepare(k, &p)) return code;
        return Contains(t, p);
    }
    static int Ints(const Table* t, const Unit* k, int* out, int count) {
        if (!out) return 6;
        Prepared<Unit> p;
        if (int code = Prepare(k, &p)) return code;
        return GetInts(t, p, out, count);
    }
    static int StringOf(const Table* t, const Unit* k, Unit* buffer, int size) {
        if (!buffer || size <= 0) return 6;
        Prepared<Unit> p;
        if (int code = Prepare(k, &p)) return code;
        return GetString(t, p, buffer, size);
    }
    static int RemoveRaw(Table* t, const Unit* k) {
        Prepared<Unit> p;
        if (int code = Prepare(k, &p)) return code;
        return Remove(t, p);
    }
};
using Api8 = Api<char>;
using Api16 = Api<char16_t>;

}  // namespace

int KxHashCreate(KxHashTable* t, int n) {
    return Create(t, n);
}
void KxHashFree(KxHashTable* t) {
    Free(t);
}
// The tables share one array in which the heads for a given slot lie next to each other, so
// looking up one key in several tables touches neighbouring memory. If the allocation fails, every
// table is left empty and without slots.
int KxHashCreateGroup(KxHashTable* const* tables, int count, int slotCount) {
    for (int k = 0; k < count; ++k) Empty(tables[k]);
    const int slots = slotCount > 0 ? slotCount : 1;
    auto** array = static_cast<KxHashEntryT<char>**>(
        KxAllocZero(static_cast<std::size_t>(slots) * static_cast<std::size_t>(count), sizeof(void*)));
    if (!array) return 2;
    for (int k = 0; k < count; ++k) {
        // With three tables, table 1 starts at array + 1, and its slot 2 is array[1 + 2 * 3],
        // which is array[7].
        tables[k]->Slots = array + k;
        tables[k]->SlotCount = slots;
        tables[k]->Stride = count;
        tables[k]->Grouped = true;
    }
    return 0;
}
void KxHashFreeGroup(KxHashTable* const* tables, int count) {
    if (count <= 0) return;
    // The first table's Slots is the start of the shared array and has to be saved before Free
    // sets it to null. The tables must therefore come in the order used at creation, and the first
    // must not have been freed on its own.
    KxHashEntryT<char>** array = tables[0]->Grouped ? tables[0]->Slots : nullptr;
    for (int k = 0; k < count; ++k) Free(tables[k]);
    KxRelease(array);
}
void KxHashUseArena(KxHashTable* t, KxArena* a) {
    // Call this after creation, which resets the arena, and before the first insertion: with an
    // arena set, entries are no longer freed one by one, so earlier heap entries would leak. Clear
    // or free the table before the arena gives up its memory if it holds heap values, because
    // their entries are still walked.
    t->Arena = a;
}
void KxHashClear(KxHashTable* t) {
    Clear(t);
}
int KxHashKey(const char* k, int n, int* s) {
    return Key(k, n, s);
}
int KxHashInsert(KxHashTable* t, const char* k, void* v) {
    return Api8::InsertRaw(t, k, v);
}
int KxHashAddWord(KxHashTable* t, const char* k, int v) {
    return Api8::Pair(t, k, v, 0);
}
int KxHashAddPair(KxHashTable* t, const char* k, int a, int b) {
    return Api8::Pair(t, k, a, b);
}
int KxHashSetString(KxHashTable* t, const char* k, const char* v) {
    return Api8::String(t, k, v);
}
int KxHashFind(const KxHashTable* t, const char* k, void** v) {
    return Api8::FindRaw(t, k, v);
}
int KxHashContains(const KxHashTable* t, const char* k) {
    return Api8::ContainsRaw(t, k);
}
int KxHashGetInt(const KxHashTable* t, const char* k, int* v) {
    return Api8::Ints(t, k, v, 1);
}
int KxHashGetPair(const KxHashTable* t, const char* k, int* p) {
    return Api8::Ints(t, k, p, 2);
}
int KxHashGetString(const KxHashTable* t, const char* k, char* b, int n) {
    return Api8::StringOf(t, k, b, n);
}
int KxHashRemove(KxHashTable* t, const char* k) {
    return Api8::RemoveRaw(t, k);
}
int KxHashCountWord(KxHashTable* t, const char* k, int** count, bool* added) {
    Prepared<char> p;
    if (int code = Prepare(k, &p)) return code;
    return CountWord(t, p, count, added);
}

int KxHashPrepareKey(const char* k, KxHashedKey* out) {
    return Prepare(k, out);
}
int KxHashPrepareKeyFor(const char* k, int slotCount, KxHashedKey* out) {
    if (int code = Prepare(k, out)) return code;
    // Prepare has just set SlotCount to 0, so SlotOf works the slot out from the hash. The count
    // is stored afterwards, as the mark that the slot is valid for tables of this size.
    out->Slot = SlotOf(*out, slotCount);
    out->SlotCount = slotCount;
    return 0;
}
unsigned KxHashJoin(unsigned left, unsigned right, int rightLength) {
    // Each unit shifts the hash before it one bit further, so a prefix's hash moves up by the
    // length that follows it and meets the rest with an exclusive or.
    const std::uint32_t blank = KxHashStep(left, ' ');
    // Gives the hash of both texts joined by a blank without reading them: the hashes of "new" and
    // "york" with a right length of 4 yield that of "new york". From 32 units on, the left part
    // has been shifted out entirely, and the explicit 0 avoids a shift by the full width, which
    // C++ leaves undefined.
    return (rightLength >= 32 ? 0u : blank << rightLength) ^ right;
}
// Nothing is checked here: the hash must be the one KxHashStep gives for exactly this text, or
// look-ups will miss, and the length must not be 0. The text is borrowed, as in Prepare.
void KxHashKeyWithHash(const char* text, int length, unsigned hash, int slotCount, KxHashedKey* out) {
    *out = {text, length, hash, 0, 0};
    out->Slot = SlotOf(*out, slotCount);
    out->SlotCount = slotCount;
}
int KxHashContainsKey(const KxHashTable* t, const KxHashedKey& k) {
    return Contains(t, k);
}
int KxHashFindKey(const KxHashTable* t, const KxHashedKey& k, void** v) {
    return Find(t, k, v);
}
int KxHashGetIntKey(const KxHashTable* t, const KxHashedKey& k, int* v) {
    return v ? GetInts(t, k, v, 1) : 6;
}
int KxHashAddWordKey(KxHashTable* t, const KxHashedKey& k, int v) {
    return SetInline(t, k, v, 0);
}
int KxHashSetStringKey(KxHashTable* t, const KxHashedKey& k, const char* v) {
    return SetString(t, k, v);
}
int KxHashCountWordKey(KxHashTable* t, const KxHashedKey& k, int** count, bool* added) {
    return CountWord(t, k, count, added);
}
void KxHashPrefetch(const KxHashTable* t, const KxHashedKey& k) {
    // Works out the address of the chain head without reading it, so a look-up soon afterwards may
    // find it in the cache. It is a hint only and changes no result.
    if (t->Slots) __builtin_prefetch(t->Slots + static_cast<std::size_t>(SlotOf(k, t->SlotCount)) * t->Stride);
}

// The 16-bit functions run through the same templates, so result codes and ownership match those
// above. Lengths and buffer sizes count char16_t units.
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
    return Api16::InsertRaw(t, k, v);
}
int KxHashAddWordUcs2(KxHashTableUcs2* t, const char16_t* k, int v) {
    return Api16::Pair(t, k, v, 0);
}
int KxHashAddPairUcs2(KxHashTableUcs2* t, const char16_t* k, int a, int b) {
    return Api16::Pair(t, k, a, b);
}
int KxHashSetStringUcs2(KxHashTableUcs2* t, const char16_t* k, const char16_t* v) {
    return Api16::String(t, k, v);
}
int KxHashFindUcs2(const KxHashTableUcs2* t, const char16_t* k, void** v) {
    return Api16::FindRaw(t, k, v);
}
int KxHashContainsUcs2(const KxHashTableUcs2* t, const char16_t* k) {
    return Api16::ContainsRaw(t, k);
}
int KxHashGetIntUcs2(const KxHashTableUcs2* t, const char16_t* k, int* v) {
    return Api16::Ints(t, k, v, 1);
}
int KxHashGetPairUcs2(const KxHashTableUcs2* t, const char16_t* k, int* p) {
    return Api16::Ints(t, k, p, 2);
}
int KxHashGetStringUcs2(const KxHashTableUcs2* t, const char16_t* k, char16_t* b, int n) {
    return Api16::StringOf(t, k, b, n);
}
int KxHashRemoveUcs2(KxHashTableUcs2* t, const char16_t* k) {
    return Api16::RemoveRaw(t, k);
}

}  // namespace pernoly
