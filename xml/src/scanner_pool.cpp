// At most five machine instances exist at once in a process; parses on any thread share the pool.

#include <array>
#include <mutex>

#include "scanner.h"

namespace {

constexpr size_t kPoolSize = 5;

struct ScannerPool {
    std::mutex lock;
    std::array<ScanMachine, kPoolSize> machines;
    std::array<bool, kPoolSize> inUse{};
};

ScannerPool& Pool() {
    static ScannerPool pool;
    return pool;
}

}  // namespace

ScanMachine* AcquireScanner() {
    ScannerPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    for (size_t i = 0; i < kPoolSize; ++i) {
        if (!pool.inUse[i]) {
            pool.inUse[i] = true;
            pool.machines[i].SetState(ScanState::Prolog);
            return &pool.machines[i];
        }
    }
    return nullptr;
}

void ReleaseScanner(ScanMachine* machine) {
    ScannerPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    for (size_t i = 0; i < kPoolSize; ++i) {
        if (machine == &pool.machines[i]) {
            pool.inUse[i] = false;
        }
    }
}
