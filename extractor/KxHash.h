// KxHashTable: a chained hash table with a slot count fixed at creation and new entries at the
// head of their chain. The 8-bit and the UCS-2 tables are twins that differ only in the key.
// Codes: 0 success, 1 absent, 2 memory, 3 empty key, 4 null value block, 5/6 null out pointer.
#pragma once

#include <cstddef>

namespace pernoly {

struct KxArena;

// An entry and its key are one block (the key follows the entry). An int or pair value is held
// in the entry itself (Value then points at Inline); any other value is a block of its own. In a
// table given an arena, entries and string values come from the arena and are given back with
// it; only values handed in by the caller (KxHashInsert) stay heap blocks of their own.
// One unit into a key's hash. Key bytes are taken as signed values (as the tables were laid
// out), whatever the signedness of char on the target.
inline unsigned KxHashStep(unsigned hash, char unit) {
    return (hash ^ static_cast<unsigned>(static_cast<int>(static_cast<signed char>(unit)))) << 1;
}
inline unsigned KxHashStep(unsigned hash, char16_t unit) {
    return (hash ^ static_cast<unsigned>(unit)) << 1;
}

template <typename Unit>
struct KxHashEntryT {
    Unit* Key;
    int Length;  // units of the key; the hash and the length are compared before the key itself
    unsigned Hash;
    void* Value;
    KxHashEntryT* Next;
    int Inline[2];
    int ValueInArena;
};

// A key with its hash worked out once, for a word looked up in several tables (the slot is the
// hash modulo each table's own slot count). Text must stay valid while the key is used.
template <typename Unit>
struct KxHashedKeyT {
    const Unit* Text;
    int Length;
    unsigned Hash;
    int SlotCount = 0;  // tables of this slot count take Slot without a division
    int Slot = 0;
};
using KxHashedKey = KxHashedKeyT<char>;

template <typename Unit>
struct KxHashTableT {
    int SlotCount = 0;
    int EntryCount = 0;
    KxHashEntryT<Unit>** Slots = nullptr;
    // The slots whose chain has held an entry, so that freeing a large, sparsely used table
    // visits only those.
    int* UsedSlots = nullptr;
    int UsedCount = 0;
    int UsedCapacity = 0;
    KxArena* Arena = nullptr;  // none: every entry is a heap block
    int HeapValues = 0;        // with an arena: the caller's value blocks the table holds
    int Stride = 1;            // a slot's chain is Slots[slot * Stride]
    bool Grouped = false;      // Slots is a group's array (KxHashCreateGroup)
};

using KxHashTable = KxHashTableT<char>;
using KxHashTableUcs2 = KxHashTableT<char16_t>;

int KxHashCreate(KxHashTable* table, int slotCount);
void KxHashFree(KxHashTable* table);
// Tables that are always asked the same keys, each with slotCount slots: one array holds their
// chains slot by slot, so a key looked up in all of them touches one cache line, not one line
// in each of several arrays too large for the cache. The array goes with KxHashFreeGroup.
int KxHashCreateGroup(KxHashTable* const* tables, int count, int slotCount);
void KxHashFreeGroup(KxHashTable* const* tables, int count);
// Entries made from now on come from the arena, which must outlive the table's use of them.
void KxHashUseArena(KxHashTable* table, KxArena* arena);
// Empties the table and keeps its slot array, for the next document.
void KxHashClear(KxHashTable* table);
int KxHashKey(const char* key, int slotCount, int* slot);
int KxHashInsert(KxHashTable* table, const char* key, void* value);
int KxHashAddWord(KxHashTable* table, const char* key, int value);
int KxHashAddPair(KxHashTable* table, const char* key, int first, int second);
int KxHashSetString(KxHashTable* table, const char* key, const char* value);
int KxHashFind(const KxHashTable* table, const char* key, void** value);
int KxHashContains(const KxHashTable* table, const char* key);
int KxHashGetInt(const KxHashTable* table, const char* key, int* value);
int KxHashGetPair(const KxHashTable* table, const char* key, int* pair);
// Copies the string value into a buffer of `size` bytes, cut to fit.
int KxHashGetString(const KxHashTable* table, const char* key, char* buffer, int size);
int KxHashRemove(KxHashTable* table, const char* key);
// Counting in one look-up: a present key's int grows by one, an absent key is added with 1.
// *count points at the key's int afterwards; *added tells whether the key was new.
int KxHashCountWord(KxHashTable* table, const char* key, int** count, bool* added);

// The same operations on a prepared key (3 from KxHashPrepareKey for an empty key).
int KxHashPrepareKey(const char* key, KxHashedKey* out);
// The same, with the slot in tables of slotCount slots worked out now.
int KxHashPrepareKeyFor(const char* key, int slotCount, KxHashedKey* out);
// The hash of left, a blank and right, from the hashes of the two parts (right has rightLength
// units), so that a pair or triple of words is keyed without hashing its text again.
unsigned KxHashJoin(unsigned left, unsigned right, int rightLength);
// The key of text (length bytes) whose hash is known, with its slot in tables of slotCount slots.
void KxHashKeyWithHash(const char* text, int length, unsigned hash, int slotCount, KxHashedKey* out);
int KxHashContainsKey(const KxHashTable* table, const KxHashedKey& key);
int KxHashFindKey(const KxHashTable* table, const KxHashedKey& key, void** value);
int KxHashGetIntKey(const KxHashTable* table, const KxHashedKey& key, int* value);
int KxHashAddWordKey(KxHashTable* table, const KxHashedKey& key, int value);
int KxHashSetStringKey(KxHashTable* table, const KxHashedKey& key, const char* value);
int KxHashCountWordKey(KxHashTable* table, const KxHashedKey& key, int** count, bool* added);
// Starts loading the key's slot (and, in a group, the slot of every table of the group).
void KxHashPrefetch(const KxHashTable* table, const KxHashedKey& key);

int KxHashCreateUcs2(KxHashTableUcs2* table, int slotCount);
void KxHashFreeUcs2(KxHashTableUcs2* table);
void KxHashUseArenaUcs2(KxHashTableUcs2* table, KxArena* arena);
void KxHashClearUcs2(KxHashTableUcs2* table);
int KxHashKeyUcs2(const char16_t* key, int slotCount, int* slot);
int KxHashInsertUcs2(KxHashTableUcs2* table, const char16_t* key, void* value);
int KxHashAddWordUcs2(KxHashTableUcs2* table, const char16_t* key, int value);
int KxHashAddPairUcs2(KxHashTableUcs2* table, const char16_t* key, int first, int second);
int KxHashSetStringUcs2(KxHashTableUcs2* table, const char16_t* key, const char16_t* value);
int KxHashFindUcs2(const KxHashTableUcs2* table, const char16_t* key, void** value);
int KxHashContainsUcs2(const KxHashTableUcs2* table, const char16_t* key);
int KxHashGetIntUcs2(const KxHashTableUcs2* table, const char16_t* key, int* value);
int KxHashGetPairUcs2(const KxHashTableUcs2* table, const char16_t* key, int* pair);
int KxHashGetStringUcs2(const KxHashTableUcs2* table, const char16_t* key, char16_t* buffer, int size);
int KxHashRemoveUcs2(KxHashTableUcs2* table, const char16_t* key);

}  // namespace pernoly
