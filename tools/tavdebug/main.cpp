// tavdebug: the line-oriented memory debugger that "TAVDebug.bat" starts. It reads the BIOS segment F000
// and answers search, dump and quit commands on its standard input and output.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "debugger.h"
#include "memory_segment.h"
#include "platform/machine_root.h"

namespace {

constexpr const char* kUsage =
    "usage: tavdebug [--image FILE | --mem DEVICE] [switches]\n"
    "\n"
    "Reads the BIOS segment F000 from FILE (a segment image), from DEVICE at 0xF0000, or by default from\n"
    "the machine's dev/mem, and answers on standard input and output:\n"
    "  s ADDRESS RANGE LIST   search (s f000:0 lffff \"DiaG\")\n"
    "  d [ADDRESS [RANGE]]    dump 128 bytes (d F000:1234)\n"
    "  q                      quit\n"
    "\n"
    "Switches that make it misbehave, for tests:\n"
    "  --no-echo              do not echo the commands\n"
    "  --lf-only              end lines with LF instead of CR LF\n"
    "  --split-writes         write the output a few bytes at a time, with short pauses\n"
    "  --silent               read the commands and answer nothing, not even q\n"
    "  --exit-after N         exit after answering N commands\n"
    "  --stderr TEXT          write TEXT to the standard error at start\n"
    "  --burst BYTES          write at least BYTES of filler lines before the first answer\n"
    "  --grandchild PIDFILE   leave a process that ignores the end signals and keeps the output open;\n"
    "                         its pid goes to PIDFILE\n";

// The result of the command line. An empty string means that the switch was not given; with both
// `image` and `memory` empty, LoadSegment uses the machine's own dev/mem.
struct Options {
    std::string image;
    std::string memory;
    bool echo = true;
    bool lf_only = false;
    bool split_writes = false;
    bool silent = false;
    std::optional<long> exit_after;
    std::string error_text;
    size_t burst = 0;
    std::string grandchild_pid_file;
};

// Accepts a whole decimal number from 0 up. Empty text, trailing characters, a negative number and
// one too large for long all give nullopt.
std::optional<long> ParseCount(std::string_view text) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Parses the command line; nullopt (after a message) for a bad one.
std::optional<Options> ParseOptions(int argc, char** argv, bool& help) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Takes the argument after the current switch and moves `i` past it, so the loop doesn't
        // read it as a switch. Call it once per switch that needs a value. `argument` was set
        // earlier and still names the switch in the message.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) {
                std::cerr << "tavdebug: " << argument << " needs a value\n";
                return std::nullopt;
            }
            return std::string_view(argv[++i]);
        };
        if (argument == "--help") {
            // Returns at once without looking at later arguments, so main has to test `help`
            // before it uses the options.
            help = true;
            return options;
        } else if (argument == "--image" || argument == "--mem" || argument == "--stderr" ||
                   argument == "--grandchild") {
            auto text = value();
            if (!text) {
                return std::nullopt;
            }
            // Picks the field the value belongs to; --grandchild is the case left over. A switch
            // given twice keeps its last value.
            std::string& target = argument == "--image"    ? options.image
                                  : argument == "--mem"    ? options.memory
                                  : argument == "--stderr" ? options.error_text
                                                           : options.grandchild_pid_file;
            target = std::string(*text);
        } else if (argument == "--exit-after" || argument == "--burst") {
            auto text = value();
            auto count = text ? ParseCount(*text) : std::nullopt;
            if (!count) {
                std::cerr << "tavdebug: " << argument << " needs a number\n";
                return std::nullopt;
            }
            if (argument == "--exit-after") {
                options.exit_after = *count;
            } else {
                options.burst = static_cast<size_t>(*count);
            }
        } else if (argument == "--no-echo") {
            options.echo = false;
        } else if (argument == "--lf-only") {
            options.lf_only = true;
        } else if (argument == "--split-writes") {
            options.split_writes = true;
        } else if (argument == "--silent") {
            options.silent = true;
        } else {
            std::cerr << "tavdebug: unknown argument " << argument << "\n" << kUsage;
            return std::nullopt;
        }
    }
    // Checked after the loop, so the order of the two switches doesn't matter.
    if (!options.image.empty() && !options.memory.empty()) {
        std::cerr << "tavdebug: --image and --mem exclude each other\n";
        return std::nullopt;
    }
    return options;
}

// Writes to the standard output; false when the reader went away.
class Output {
public:
    explicit Output(bool split) : split_(split) {}

    // In split mode the text goes out in pieces of 4 bytes with 2 ms between them: the 11 bytes of
    // "F000:1234" with CR LF become 4, 4 and 3. There is no pause after the last piece, and empty
    // text succeeds without writing.
    bool Write(std::string_view text) {
        constexpr size_t kPiece = 4;
        while (!text.empty()) {
            const size_t size = split_ ? std::min(kPiece, text.size()) : text.size();
            if (!WriteAll(text.substr(0, size))) {
                return false;
            }
            text.remove_prefix(size);
            if (split_ && !text.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return true;
    }

private:
    static bool WriteAll(std::string_view text) {
        while (!text.empty()) {
            // write may accept fewer bytes than offered, so the loop sends the remainder. An
            // interrupted call is repeated; other errors end in false. A closed pipe gets here as
            // an error only because main ignores SIGPIPE, which would otherwise end the process.
            const ssize_t count = ::write(STDOUT_FILENO, text.data(), text.size());
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return false;
            }
            text.remove_prefix(static_cast<size_t>(count));
        }
        return true;
    }

    bool split_;
};

// Whole filler lines of at least `bytes` bytes in all.
std::string Filler(size_t bytes, const std::string& line_end) {
    std::string filler;
    // A filler line is 71 characters and its line end. For 100 bytes with CR LF that makes two
    // lines, 146 bytes; for 0 the result is empty.
    while (filler.size() < bytes) {
        filler += "burst burst burst burst burst burst burst burst burst burst burst burst" + line_end;
    }
    return filler;
}

// A process that outlives the debugger, holding its standard streams, deaf to the end signals.
bool LeaveGrandchild(const std::string& pid_file) {
    // The parent returns at once and doesn't wait, so the pid file may appear a little later. The
    // child never returns from this function: it leaves through _exit, which doesn't flush stdio
    // buffers copied from the parent and so can't write their contents twice.
    const pid_t pid = ::fork();
    if (pid < 0) {
        return false;
    }
    if (pid > 0) {
        return true;
    }
    // SIGKILL can't be ignored, so it still ends this process.
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGQUIT}) {
        ::signal(signal_number, SIG_IGN);
    }
    {
        // The inner block closes the file, so the pid is written out before the long sleep and not
        // after it.
        std::ofstream file(pid_file, std::ios::trunc);
        file << ::getpid() << "\n";
    }
    // Bounded, so a runaway never lingers for good.
    std::this_thread::sleep_for(std::chrono::minutes(2));
    ::_exit(0);
}

// Chooses the source of the segment: the image file, then the named device, then the dev/mem of
// the current machine root. ParseOptions has already refused an image together with a device.
std::optional<Segment> LoadSegment(const Options& options) {
    if (!options.image.empty()) {
        return LoadSegmentImage(options.image);
    }
    if (!options.memory.empty()) {
        return LoadSegmentFromMemory(options.memory);
    }
    return LoadSegmentFromMemory(platform::CurrentMachineRoot().Dev() / "mem");
}

}  // namespace

int main(int argc, char** argv) {
    bool help = false;
    // Exit statuses from here on: 2 for a bad command line, 1 when the segment, the grandchild or
    // the output fails, and 0 for help, `q`, end of input or the --exit-after limit.
    const std::optional<Options> options = ParseOptions(argc, argv, help);
    if (help) {
        std::cout << kUsage;
        return 0;
    }
    if (!options) {
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);

    // Held in main for the whole run, because Debugger keeps only a reference to the segment.
    const std::optional<Segment> segment = LoadSegment(*options);
    if (!segment) {
        std::cerr << "tavdebug: cannot read the F000 segment\n";
        return 1;
    }
    if (!options->error_text.empty()) {
        std::cerr << options->error_text << std::flush;
    }
    // Started after the segment has loaded, so a failed load leaves no extra process behind.
    if (!options->grandchild_pid_file.empty() && !LeaveGrandchild(options->grandchild_pid_file)) {
        std::cerr << "tavdebug: cannot start the grandchild\n";
        return 1;
    }

    const std::string line_end = options->lf_only ? "\n" : "\r\n";
    Debugger debugger(*segment, line_end);
    Output output(options->split_writes);
    // Built once, put in front of the first answer that isn't empty, and then cleared.
    std::string burst = Filler(options->burst, line_end);
    long answered = 0;

    for (;;) {
        // Tested before the prompt, so --exit-after 0 ends without printing anything, and after
        // the Nth answer no further prompt appears.
        if (options->exit_after && answered >= *options->exit_after) {
            return 0;
        }
        if (!options->silent && !output.Write("-")) {
            return 1;
        }
        std::string line;
        if (!std::getline(std::cin, line)) {
            return 0;
        }
        // Execute expects the line without its CR; getline has removed just the LF.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The line is dropped before Execute sees it, so `q` has no effect and nothing is counted.
        // A silent run normally goes on until its input ends.
        if (options->silent) {
            continue;
        }
        // Echo and result are joined and sent with one Write, and the echo goes out even when the
        // result is empty.
        std::string answer = options->echo ? line + line_end : std::string();
        const std::string result = debugger.Execute(line);
        if (!result.empty()) {
            answer += burst + result;
            burst.clear();
        }
        if (!output.Write(answer)) {
            return 1;
        }
        // Every line that was read and answered counts, including blank ones and those answered
        // with an error.
        ++answered;
        // Tested after the write, so the echo of `q` still reaches the reader.
        if (debugger.QuitRequested()) {
            return 0;
        }
    }
}
