// The cost of one DebugLog and DebugTrace call while logging is off, against the same calls written to
// /dev/null and against one snprintf of the same message into a buffer (the peer). The ratios are each
// figure over the snprintf's.
//
//   debug_log_bench [CALLS]   (default 2000000)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/common/debug_log.h"
#include "platform/log_sink.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kId[] = "KB-000123-ITEM";

template <typename Call>
double NanosecondsPerCall(long calls, const Call& call) {
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < calls; ++i) {
        call(i);
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
           static_cast<double>(calls);
}

}  // namespace

int main(int argc, char** argv) {
    const long calls = argc > 1 ? std::atol(argv[1]) : 2000000;
    if (calls <= 0) {
        std::fprintf(stderr, "usage: debug_log_bench [CALLS]\n");
        return 2;
    }
    char buffer[256];
    volatile char sink = 0;
    const double peer = NanosecondsPerCall(calls, [&](long i) {
        std::snprintf(buffer, sizeof buffer, "[Check] ID(%s) CODE(%ld) STATUS(%d)", kId, i, 1);
        sink = buffer[0];
    });
    platform::LogSink::Configure("off");
    const double log_off =
        NanosecondsPerCall(calls, [](long i) { DebugLog("[Check] ID(%s) CODE(%ld) STATUS(%d)", kId, i, 1); });
    const double trace_off = NanosecondsPerCall(
        calls, [](long i) { DebugTrace("[Check] ID(%s) CODE(%ld) STATUS(%d)", kId, i, 1); });
    platform::LogSink::Configure("file:/dev/null");
    const double log_on =
        NanosecondsPerCall(calls, [](long i) { DebugLog("[Check] ID(%s) CODE(%ld) STATUS(%d)", kId, i, 1); });
    const double trace_on = NanosecondsPerCall(
        calls, [](long i) { DebugTrace("[Check] ID(%s) CODE(%ld) STATUS(%d)", kId, i, 1); });
    platform::LogSink::Reset();
    (void)sink;

    std::printf("%ld calls each; ns per call (ratio to one snprintf of the message)\n", calls);
    std::printf("  snprintf (peer)          %8.1f ns\n", peer);
    std::printf("  DebugLog,   log off      %8.1f ns  %6.3fx\n", log_off, log_off / peer);
    std::printf("  DebugTrace, log off      %8.1f ns  %6.3fx\n", trace_off, trace_off / peer);
    std::printf("  DebugLog,   to /dev/null %8.1f ns  %6.3fx\n", log_on, log_on / peer);
    std::printf("  DebugTrace, to /dev/null %8.1f ns  %6.3fx\n", trace_on, trace_on / peer);
    return 0;
}
