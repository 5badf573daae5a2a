#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "demo_options.h"
#include "package_store.h"

// What the SOAP operations of the demo service answer from.
struct ServiceData {
    const DemoOptions* options = nullptr;
    const PackageStore* packages = nullptr;
    std::string base_url;  // "http://127.0.0.1:PORT", for {{BASE_URL}}
    std::mutex* report_mutex = nullptr;
};

struct SoapAnswer {
    std::string xml;
    bool fault = false;  // the answer is a SOAP Fault (HTTP 500)
};

// Runs soap_serve on one request body (plain XML, no HTTP) and returns the answer envelope.
SoapAnswer ServeSoapRequest(const ServiceData& data, std::string_view body);

// A catalog or client-update file with its placeholders filled in: {{BASE_URL}} and {{SIZE:NAME}} (the
// size of package NAME); unknown placeholders are left as they stand.
std::string FillPlaceholders(std::string_view text, const ServiceData& data);
