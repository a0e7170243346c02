// Heap allocation of the key-phrase engine. Every block the engine owns comes from here, so a
// test can make the n-th allocation of its own thread fail and check that nothing leaks.
#pragma once

#include <cstddef>

namespace pernoly {

void* KxAlloc(std::size_t size);
void* KxAllocZero(std::size_t count, std::size_t size);
void KxRelease(void* block);
// The failure test of one allocation, for blocks carved from an arena: they fail (and count)
// exactly where a heap block would, so the failure tests reach every block of a document.
bool KxAllocationFails();

// Test hook: the allocation after `count` more successful ones on this thread fails; -1 turns
// the injection off. Answers how many allocations were made since the last call.
long KxFailAllocationAfter(long count);

}  // namespace pernoly
