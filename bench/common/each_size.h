#pragma once

// The sizes a benchmark runs (its arguments, else its defaults), each run in a process of its own so that
// one size's peak memory and heap do not carry over into the next.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

inline std::vector<int> SizesFromArguments(int argc, char** argv, std::vector<int> defaults) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atoi(argv[i]));
    }
    return sizes.empty() ? defaults : sizes;
}

// Runs `run_one(size)` for each size in a forked child; 1 as soon as one fails, else 0.
template <typename RunOne>
int RunEachSizeInAChild(const std::vector<int>& sizes, RunOne run_one) {
    for (const int size : sizes) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            const int result = run_one(size);
            std::fflush(stdout);
            _exit(result);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return 1;
        }
    }
    return 0;
}

}  // namespace bench
