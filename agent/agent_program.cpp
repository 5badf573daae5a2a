/*
 * Brings the agent up, runs one pass chain and takes everything down again. AgentMain takes the
 * instance lock, builds the hidden window with its two outside sources of quit requests (the
 * titled window and the signal thread), settles test mode and calls RunWorkers. There two worker
 * threads start, and the calling thread itself serves as the window thread until a quit message
 * arrives. The end-of-session flag ties them together: the window loop sets it, and the chain sees
 * it through the waiter. Objects are declared in an order that destroys those using the window
 * before the window.
 */
#include "agent/agent_program.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "agent/agent_log.h"
#include "agent/agent_send_message_thread.h"
#include "agent/command_line.h"
#include "agent/end_session.h"
#include "agent/hidden_window.h"
#include "agent/main_thread.h"
#include "agent/pass_chain.h"
#include "engine/common/debug_log.h"
#include "engine/common/product_locks.h"
#include "engine/common/product_paths.h"
#include "engine/common/save_temporaries.h"
#include "engine/common/test_mode.h"
#include "engine/common/win32_error.h"
#include "platform/end_session_signals.h"
#include "platform/instance_lock.h"
#include "platform/machine_root.h"
#include "platform/window_directory.h"

namespace {

constexpr char kAgentTitle[] = "TAVBackGround";
// What a thread that cannot be created reports.
constexpr std::uint32_t kNotEnoughMemory = 8;

std::string LocalDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 prints as 2024-01.
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void WriteStartBanner(bool test_mode, const AgentCommandLine& options) {
    const std::string now = LocalDateTime();
    const std::string_view separator = BannerSeparator();
    // A string_view need not end in a null, so the length bounds the print; the precision argument
    // has to be an int.
    DebugLogW("%.*s", static_cast<int>(separator.size()), separator.data());
    if (test_mode) {
        DebugLogW("=\tStart TAVBackGround Service [Ver 2.0][%s][TEST_MODE]", now.c_str());
    } else {
        DebugLogW("=\tStart TAVBackGround Service [Ver 2.0][%s][REAL_MODE]", now.c_str());
    }
    DebugLogW("%.*s", static_cast<int>(separator.size()), separator.data());
    if (test_mode) {
        const std::string model = ProcessTestMode().ModelName();
        const std::string serial = ProcessTestMode().SerialNumber();
        DebugLog("[TEST_MODE] ModelName(%s) SerialNumber(%s)", model.c_str(), serial.c_str());
        DebugLogW("[TEST_MODE] WaitTime(%d) Mode(%s) URL(%s)", options.wait, "test", options.url.c_str());
        DebugLogW("[TEST_MODE][TAVBackGround_Start] Service Start.");
    } else {
        DebugLogW("[REAL_MODE][TAVBackGround_Start] Service Start.");
    }
}

void WriteStopBanner() {
    const std::string_view separator = BannerSeparator();
    DebugLogW("%.*s", static_cast<int>(separator.size()), separator.data());
    DebugLogW("=\tStop TAVBackGround Service");
    DebugLogW("%.*s", static_cast<int>(separator.size()), separator.data());
    DebugLog("%s", "");
}

// Runs the two worker threads: start message, window loop, then their ordered end.
void RunWorkers(bool test_mode, const AgentCommandLine& options, HiddenWindow& window, RoundWaiter& waiter) {
    auto send_thread = std::make_unique<CAgentSendMessageThread>();
    if (send_thread->Start() == 0) {
        DebugLogW("Fail to CreateThread(SendMessageThread).  %s", FormatWin32Error(kNotEnoughMemory).c_str());
        return;
    }
    // The callback holds a reference to `window` and runs on the main thread, so the window must
    // outlive that thread; AgentMain owns it and returns only after the threads are gone.
    const CTAVMainThread::Context context{&waiter, [&window] { window.PostQuitMessage(); }};
    auto main_thread = test_mode ? std::make_unique<CTAVPassChainThread>(context, PassChainSteps{}, "1",
                                                                         options.wait, options.url)
                                 : std::make_unique<CTAVPassChainThread>(context, PassChainSteps{});
    if (main_thread->Start() == 0) {
        DebugLogW("Fail to CreateThread(MainThread).  %s", FormatWin32Error(kNotEnoughMemory).c_str());
        // The main thread object goes before the send thread is stopped, the same order as in the
        // normal end below.
        main_thread.reset();
        send_thread->Stop(1000);
        return;
    }
    main_thread->PostQueuedMessage(kKeyStartPassChain, nullptr);
    // The chain may end before this loop is entered. Its quit message then waits in the window's
    // queue, so the end is not lost.
    window.WaitForEndSession(EndSessionFlag());
    // A signal can end the loop while the chain is still running. The flag is set by then, which
    // cuts the chain's round waits short, but this wait itself has no limit: the pass in progress
    // has to return first.
    main_thread->Wait(kWaitInfinite);
    send_thread->Stop(1000);
    main_thread.reset();
    send_thread.reset();
}

}  // namespace

std::chrono::milliseconds AgentWaitRound(bool test_mode) {
    constexpr std::chrono::milliseconds kRound{1000};
    // Real mode does not read the variable at all. secure_getenv also gives null when the process
    // runs with raised privileges, and the full second applies.
    const char* setting = test_mode ? ::secure_getenv("PATCHWELL_AGENT_ROUND_MS") : nullptr;
    if (setting == nullptr) {
        return kRound;
    }
    char* end = nullptr;
    const long value = std::strtol(setting, &end, 10);
    // The whole text must be a number in range: "250" gives 250 ms, while "", "250ms", "0" and
    // "5000" give the full second. A number too large for long comes back as its limit and fails
    // the range test.
    if (end == setting || *end != '\0' || value < 1 || value > kRound.count()) {
        return kRound;
    }
    return std::chrono::milliseconds(value);
}

int AgentMain(std::string_view command_line) {
    // Declared first and so destroyed last: the lock covers the whole life of the window, the
    // signal thread and the workers.
    platform::InstanceLock instance;
    switch (instance.Acquire(AgentLockFile())) {
        case platform::InstanceLock::Result::kAcquired:
            break;
        case platform::InstanceLock::Result::kAlreadyRunning:
            DebugLog("%s", "[START] 백그라운드 프로그램이 이미 실행중입니다.");
            return -1;
        case platform::InstanceLock::Result::kRefused:
            // Another account could hold or swap the lock: no run without a lock of our own.
            DebugLogW("[START] The lock is refused: %s", instance.Failure().c_str());
            return -1;
        // Unlike a refusal, this does not stop the run: the agent goes on without a guard against
        // a second one.
        case platform::InstanceLock::Result::kUnavailable:
            DebugLogW("[START] The lock cannot be taken: %s", instance.Failure().c_str());
            break;
    }

    HiddenWindow window;
    const platform::WindowDirectory directory(platform::CurrentMachineRoot());
    const std::unique_ptr<platform::WindowDirectory::Window> titled_window =
        directory.CreateWindow(kAgentTitle, [&window] { window.PostQuitMessage(); });
    if (!titled_window) {
        // Signals still reach the window thread; only quit requests of other programs cannot.
        DebugLogW("[START] The window(%s) could not be created.", kAgentTitle);
    }
    const platform::EndSessionSignalThread signals([&window](int) { window.SendEndSession(); });
    if (!signals.IsListening()) {
        // Without the signal thread the signals would stay blocked for good: let them end the process.
        DebugLogW("[START] The end-of-session signals cannot be received.");
        platform::UnblockEndSessionSignals();
    }

    const AgentCommandLine options = ParseAgentCommandLine(command_line);
    ProcessTestMode().Reset();
    // Only a result of 1 switches test mode on. This comes before the banner and the waiter, which
    // both depend on the mode.
    const bool test_mode = ProcessTestMode().ReadTestModeFile() == 1;
    ProcessTestMode().SetTestFlag(test_mode);

    WriteStartBanner(test_mode, options);
    // Temporaries of saves a killed run left behind.
    SweepSaveTemporaries(ProductFolder());
    // The main thread uses this waiter through a plain pointer; RunWorkers ends that thread before
    // it returns, so a local object is enough.
    EndSessionWaiter waiter(EndSessionFlag(), AgentWaitRound(test_mode));
    RunWorkers(test_mode, options, window, waiter);
    WriteStopBanner();
    return 0;
}
