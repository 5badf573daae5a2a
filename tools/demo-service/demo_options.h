#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The command line of patchwell-demo-service.
struct DemoOptions {
    std::filesystem::path data;  // catalogs, client updates, packages
    std::string listen_host = "127.0.0.1";
    std::string listen_port = "0";  // 0: a free port
    bool allow_remote = false;      // listen on an address other than loopback
    std::filesystem::path reports;  // LogInstallationResult reports; data/reports.log when empty
    int report_result = 0;          // LogInstallationResultResult sent back

    // Faults for tests.
    std::string fault_code;      // every SOAP call answered with a Fault of this code
    bool http_500 = false;       // every SOAP call answered with HTTP 500 and no envelope
    bool bad_integer = false;    // integer results sent as a text that is not a number
    bool drop_mid_body = false;  // every answer cut off in the middle of its body
    bool ignore_range = false;   // package requests answered whole despite Range
    int delay_ms = 0;            // wait before every answer
};

struct DemoCommandLine {
    std::optional<DemoOptions> options;  // set when the program should run
    bool help = false;
    std::string error;
};

DemoCommandLine ParseDemoCommandLine(int argc, char** argv);

extern const char kDemoUsage[];
