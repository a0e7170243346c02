// Preloaded into the service: starts a thread while the libraries load, before main() can block
// any signal, as WebKit's allocator does in the Release build of the program.
#include <pthread.h>
#include <unistd.h>

namespace {

void* Idle(void*) {
    for (;;) pause();
    return nullptr;
}

__attribute__((constructor)) void StartEarlyThread() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, Idle, nullptr) == 0) pthread_detach(thread);
}

}  // namespace
