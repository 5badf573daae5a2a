#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "demo_options.h"
#include "http_exchange.h"
#include "package_store.h"
#include "soap_operations.h"

// Serves accepted connections, one thread each: SOAP calls at the service path, package files under
// /packages/, with the fault switches of the options.
class DemoServer {
public:
    DemoServer(const DemoOptions& options, const PackageStore& packages, std::string base_url);
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;
    ~DemoServer();

    // Takes the connection and serves it on its own thread.
    void Start(int fd);
    // Ends every connection and waits for its thread.
    void StopAll();

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void ServeConnection(Connection& connection);
    // Answers one request; false when the connection is to be closed.
    bool Answer(int fd, const HttpRequest& request);
    bool AnswerSoap(int fd, const HttpRequest& request);
    bool AnswerPackage(int fd, const HttpRequest& request, std::string_view name);
    bool AnswerText(int fd, int status, std::string_view text, bool keep_alive);
    // Writes head and body, or only half the body with --drop-mid-body; false when the connection ends.
    bool SendWhole(int fd, const std::string& head, std::string_view body, bool keep_alive);
    void Delay();
    void ReapFinished();

    const DemoOptions& options_;
    const PackageStore& packages_;
    std::mutex report_mutex_;
    ServiceData data_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::list<Connection> connections_;
};
