#include "extractor/KxAlloc.h"

#include <cstdlib>

namespace pernoly {

namespace {
// Per thread, so concurrent documents of other tests are never hit by an injected failure.
thread_local long tFailCountdown = -1;
thread_local long tAllocations = 0;

bool ShouldFail() {
    ++tAllocations;
    if (tFailCountdown < 0) return false;
    if (tFailCountdown == 0) return true;
    --tFailCountdown;
    return false;
}
}  // namespace

bool KxAllocationFails() {
    return ShouldFail();
}

void* KxAlloc(std::size_t size) {
    if (ShouldFail()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* KxAllocZero(std::size_t count, std::size_t size) {
    if (ShouldFail()) return nullptr;
    return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

void KxRelease(void* block) {
    std::free(block);
}

long KxFailAllocationAfter(long count) {
    long made = tAllocations;
    tAllocations = 0;
    tFailCountdown = count;
    return made;
}

}  // namespace pernoly
