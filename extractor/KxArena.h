// KxArena: the blocks of one document (candidate entries, list nodes, written forms) carved out
// of a few large chunks and given back all at once. A page makes thousands of small blocks and
// frees them together; the chunks are kept for the next document that reuses the record.
#pragma once

#include <cstddef>

namespace pernoly {

struct KxArenaChunk {
    KxArenaChunk* Next;
    std::size_t Size;  // bytes usable after the header
    std::size_t Used;
};

struct KxArena {
    KxArenaChunk* Head = nullptr;     // every chunk, in the order they were made
    KxArenaChunk* Current = nullptr;  // the chunk blocks are taken from; the later ones are empty
};

// A block of `size` bytes aligned for the engine's records (pointers, ints, doubles); null when memory runs out. Valid until
// the next reset or free of the arena.
void* KxArenaAlloc(KxArena* arena, std::size_t size);
// Every block is given back; the chunks stay for the next document, up to a retained total.
void KxArenaReset(KxArena* arena);
void KxArenaFree(KxArena* arena);
// Bytes held in chunks (tests and benchmarks).
std::size_t KxArenaCapacity(const KxArena* arena);

}  // namespace pernoly
