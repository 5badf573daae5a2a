/*
 * Turns the command line into a DemoOptions value, a request for help or an error text.
 * ParseDemoCommandLine walks the arguments once from left to right, with small helpers checking
 * integers, addresses and fault codes, and stops at the first problem. Options are gathered in a
 * local and moved into the result only when the whole line has passed, so the caller gets exactly
 * one of the three outcomes. A switch given twice keeps its last value.
 */
#include "demo_options.h"

#include <charconv>
#include <string_view>

// The defaults quoted here repeat those of DemoOptions, so the two have to be changed together.
const char kDemoUsage[] =
    "usage: patchwell-demo-service --data DIR [--listen HOST:PORT] [--allow-remote] [--reports FILE]\n"
    "                              [--report-result N] [--fault-code CODE] [--http-500] [--bad-integer]\n"
    "                              [--drop-mid-body] [--ignore-range] [--delay-ms N]\n"
    "\n"
    "A local update web service: GetContentCatalog from DIR/catalogs/<model>.xml (else default.xml),\n"
    "GetTAVVesion from DIR/client-updates.xml, LogInstallationResult appended to the reports file, and\n"
    "GET /packages/NAME from DIR/packages/NAME or, zipped, from DIR/package-sources/<NAME without .zip>/.\n"
    "Listens on 127.0.0.1:0 (a free port) unless told otherwise; only loopback without --allow-remote.\n"
    "Prints \"listening on http://HOST:PORT\" first and ends on SIGTERM or SIGINT.\n"
    "\n"
    "  --report-result N  the LogInstallationResultResult to answer (default 0)\n"
    "  --fault-code CODE  answer every SOAP call with a Fault of this code (e.g. SOAP-ENV:Server)\n"
    "  --http-500         answer every SOAP call with HTTP 500 and no envelope\n"
    "  --bad-integer      send integer results as a text that is not a number\n"
    "  --drop-mid-body    close every connection in the middle of an answer's body\n"
    "  --ignore-range     answer package requests whole, ignoring Range\n"
    "  --delay-ms N       wait N milliseconds before every answer\n";

namespace {

// The whole text must be a number within min and max: "80x" stops at the x and fails, as do a
// leading space, a plus sign and a value too large for int. `out` is written only on success, so a
// refused text leaves the earlier value in place.
bool ParseInt(std::string_view text, int min, int max, int& out) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        return false;
    }
    out = value;
    return true;
}

// Letters, digits and "-_.:", as in "SOAP-ENV:Server".
bool IsQualifiedName(std::string_view text) {
    // The loop below would let an empty text through.
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.' || c == ':';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Splits "HOST:PORT" or "[V6]:PORT".
bool SplitHostPort(std::string_view text, std::string& host, std::string& port) {
    // The last colon is the separator, so those inside a V6 address stay with the host:
    // "[::1]:8080" gives "::1" and "8080". Neither side may be empty.
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) {
        return false;
    }
    std::string_view h = text.substr(0, colon);
    if (h.front() == '[') {
        // Three characters are the least that leave something between the brackets.
        if (h.size() < 3 || h.back() != ']') {
            return false;
        }
        h = h.substr(1, h.size() - 2);
    }
    int number = 0;
    if (!ParseInt(text.substr(colon + 1), 0, 65535, number)) {
        return false;
    }
    host = std::string(h);
    // The port is written back from the number, so "0080" becomes "80". Port 0 is accepted and
    // asks for a free port.
    port = std::to_string(number);
    return true;
}

}  // namespace

DemoCommandLine ParseDemoCommandLine(int argc, char** argv) {
    DemoCommandLine result;
    DemoOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // Captures `i` by reference, so taking a value also moves the loop past it. The next
        // argument is taken even if it starts with a dash, which "--report-result -1" needs.
        auto value = [&](std::string_view& out) {
            if (i + 1 >= argc) {
                result.error = std::string(argument) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string_view text;
        if (argument == "--help" || argument == "-h") {
            // Returns ahead of the check for --data, so help can be asked for on its own.
            result.help = true;
            return result;
        } else if (argument == "--data") {
            if (!value(text)) {
                return result;
            }
            options.data = std::string(text);
        } else if (argument == "--listen") {
            if (!value(text)) {
                return result;
            }
            if (!SplitHostPort(text, options.listen_host, options.listen_port)) {
                result.error = "--listen wants HOST:PORT, not " + std::string(text);
                return result;
            }
        } else if (argument == "--allow-remote") {
            options.allow_remote = true;
        } else if (argument == "--reports") {
            if (!value(text)) {
                return result;
            }
            options.reports = std::string(text);
        } else if (argument == "--report-result") {
            if (!value(text)) {
                return result;
            }
            // The lowest int is spelled as a subtraction because 2147483648 does not fit an int
            // and the minus sign would apply only afterwards.
            if (!ParseInt(text, -2147483647 - 1, 2147483647, options.report_result)) {
                result.error = "--report-result wants an integer";
                return result;
            }
        } else if (argument == "--fault-code") {
            if (!value(text)) {
                return result;
            }
            if (!IsQualifiedName(text)) {
                result.error = "--fault-code wants a qualified name such as SOAP-ENV:Server";
                return result;
            }
            options.fault_code = std::string(text);
        } else if (argument == "--http-500") {
            options.http_500 = true;
        } else if (argument == "--bad-integer") {
            options.bad_integer = true;
        } else if (argument == "--drop-mid-body") {
            options.drop_mid_body = true;
        } else if (argument == "--ignore-range") {
            options.ignore_range = true;
        } else if (argument == "--delay-ms") {
            if (!value(text)) {
                return result;
            }
            // The upper limit is one hour.
            if (!ParseInt(text, 0, 3600000, options.delay_ms)) {
                result.error = "--delay-ms wants milliseconds";
                return result;
            }
        } else {
            result.error = "unknown argument " + std::string(argument);
            return result;
        }
    }
    if (options.data.empty()) {
        result.error = "--data DIR is required";
        return result;
    }
    // Filled in after the loop so that --data and --reports may come in either order: "--data
    // /srv/demo" alone gives /srv/demo/reports.log.
    if (options.reports.empty()) {
        options.reports = options.data / "reports.log";
    }
    result.options = std::move(options);
    return result;
}
