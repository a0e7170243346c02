#include "extractor/KxArena.h"

#include <cstdint>
#include <cstdlib>

#include "extractor/KxAlloc.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define PERNOLY_KX_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define PERNOLY_KX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define PERNOLY_KX_POISON(p, n) ((void)(p), (void)(n))
#define PERNOLY_KX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace pernoly {

namespace {

// Entries, nodes and the doubles of score lists need no more than this.
constexpr std::size_t kAlign = 8;
static_assert(alignof(void*) <= kAlign && alignof(double) <= kAlign && alignof(long long) <= kAlign);
constexpr std::size_t kFirstChunk = 32 * 1024;
constexpr std::size_t kLargestChunk = 1024 * 1024;
// A document of a very large page may grow the arena far; what a reset keeps is bounded, so a
// kept record costs at most this much besides its slot arrays. Every worker keeps records, so
// the bound is the first chunks a usual page fills, not the largest page's.
constexpr std::size_t kRetained = 512 * 1024;

std::size_t Header() {
    return (sizeof(KxArenaChunk) + kAlign - 1) & ~(kAlign - 1);
}

char* DataOf(KxArenaChunk* chunk) {
    return reinterpret_cast<char*>(chunk) + Header();
}

}  // namespace

void* KxArenaAlloc(KxArena* arena, std::size_t size) {
    if (KxAllocationFails()) return nullptr;
    size = size == 0 ? kAlign : (size + kAlign - 1) & ~(kAlign - 1);
    KxArenaChunk* chunk = arena->Current;
    if (chunk && chunk->Size - chunk->Used < size) {
        // The chunks after the current one are empty (kept by a reset): the first that fits.
        chunk = chunk->Next;
        while (chunk && chunk->Size < size) chunk = chunk->Next;
    }
    if (!chunk) {
        std::size_t last = arena->Current ? arena->Current->Size : 0;
        std::size_t want = last == 0 ? kFirstChunk : last * 2 > kLargestChunk ? kLargestChunk : last * 2;
        if (want < size) want = size;
        void* block = std::malloc(Header() + want);
        if (!block) return nullptr;
        chunk = static_cast<KxArenaChunk*>(block);
        chunk->Size = want;
        chunk->Used = 0;
        PERNOLY_KX_POISON(DataOf(chunk), want);
        // After the current chunk, so that the used ones stay in front of the empty ones.
        if (arena->Current) {
            chunk->Next = arena->Current->Next;
            arena->Current->Next = chunk;
        } else {
            chunk->Next = arena->Head;
            arena->Head = chunk;
        }
    }
    arena->Current = chunk;
    char* at = DataOf(chunk) + chunk->Used;
    chunk->Used += size;
    PERNOLY_KX_UNPOISON(at, size);
    return at;
}

void KxArenaReset(KxArena* arena) {
    std::size_t kept = 0;
    KxArenaChunk** link = &arena->Head;
    while (KxArenaChunk* chunk = *link) {
        if (kept + chunk->Size > kRetained) {
            *link = chunk->Next;
            PERNOLY_KX_UNPOISON(DataOf(chunk), chunk->Size);
            std::free(chunk);
            continue;
        }
        kept += chunk->Size;
        chunk->Used = 0;
        // Under the address sanitizer a pointer kept past its document faults at once.
        PERNOLY_KX_POISON(DataOf(chunk), chunk->Size);
        link = &chunk->Next;
    }
    arena->Current = arena->Head;
}

void KxArenaFree(KxArena* arena) {
    KxArenaChunk* chunk = arena->Head;
    while (chunk) {
        KxArenaChunk* next = chunk->Next;
        PERNOLY_KX_UNPOISON(DataOf(chunk), chunk->Size);
        std::free(chunk);
        chunk = next;
    }
    arena->Head = arena->Current = nullptr;
}

std::size_t KxArenaCapacity(const KxArena* arena) {
    std::size_t total = 0;
    for (const KxArenaChunk* chunk = arena->Head; chunk; chunk = chunk->Next) total += chunk->Size;
    return total;
}

}  // namespace pernoly
