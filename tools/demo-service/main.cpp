// patchwell-demo-service: a local update web service for the demo and the end-to-end tests.

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "demo_options.h"
#include "demo_server.h"
#include "package_store.h"

namespace {

bool IsLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
    return false;
}

// The listening socket, and the base URL it answers on; -1 (with `error`) on failure.
int Listen(const DemoOptions& options, std::string& base_url, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV makes a port that is not a number fail here instead of being looked up as a
    // service name.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int resolved = getaddrinfo(options.listen_host.c_str(), options.listen_port.c_str(), &hints, &found);
    if (resolved != 0) {
        error = "cannot resolve " + options.listen_host + ": " + gai_strerror(resolved);
        return -1;
    }
    int fd = -1;
    // The first address that binds and listens ends the loop. `error` may still hold text from a
    // failed earlier candidate, so it means something only when fd is -1 at the end.
    for (addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
        if (!options.allow_remote && !IsLoopback(at->ai_addr)) {
            error = options.listen_host + " is not a loopback address (use --allow-remote)";
            continue;
        }
        fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) {
            error = std::string("socket: ") + strerror(errno);
            continue;
        }
        int on = 1;
        // Lets a restarted service bind its port while connections of the previous run are still
        // in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, at->ai_addr, at->ai_addrlen) != 0 || listen(fd, 64) != 0) {
            // The text is made before close(), which can change errno.
            error = "cannot listen on " + options.listen_host + ":" + options.listen_port + ": " +
                    strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        return -1;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, host, sizeof host, port, sizeof port,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        error = "cannot read the bound address";
        close(fd);
        return -1;
    }
    bool v6 = bound.ss_family == AF_INET6;
    base_url = std::string("http://") + (v6 ? "[" : "") + host + (v6 ? "]" : "") + ":" + port;
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    DemoCommandLine command_line = ParseDemoCommandLine(argc, argv);
    if (command_line.help) {
        fputs(kDemoUsage, stdout);
        return 0;
    }
    if (!command_line.options) {
        fprintf(stderr, "patchwell-demo-service: %s\n\n%s", command_line.error.c_str(), kDemoUsage);
        return 2;
    }
    const DemoOptions& options = *command_line.options;

    // The signals that end the service are read from a descriptor; every thread inherits the mask.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    // Must come before the server starts threads. Blocked signals stay pending for the signalfd;
    // unblocked, they would end the process without StopAll.
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // Writing to a peer that has gone then fails with EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    int signals = signalfd(-1, &ending, SFD_CLOEXEC);

    std::error_code not_there;
    if (!std::filesystem::is_directory(options.data, not_there)) {
        fprintf(stderr, "patchwell-demo-service: %s is not a data folder\n", options.data.c_str());
        return 1;
    }
    PackageStore packages;
    std::string error;
    if (!packages.Load(options.data, error)) {
        fprintf(stderr, "patchwell-demo-service: %s\n", error.c_str());
        return 1;
    }
    std::string base_url;
    int listener = Listen(options, base_url, error);
    if (listener < 0 || signals < 0) {
        fprintf(stderr, "patchwell-demo-service: %s\n", error.c_str());
        return 1;
    }
    printf("listening on %s\n", base_url.c_str());
    // Stdout is fully buffered when it is a pipe, so a program waiting for this line would not see
    // it without the flush.
    fflush(stdout);

    // Declared after the options, packages and URL it is given, so it is destroyed before them.
    DemoServer server(options, packages, base_url);
    for (;;) {
        pollfd waits[2] = {{listener, POLLIN, 0}, {signals, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Checked before the listener, so a stop wins over a waiting connection. The signal need
        // not be read, as the loop ends here.
        if (waits[1].revents != 0) {
            break;
        }
        if (waits[0].revents != 0) {
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept, such as for a client that has already left, is dropped and the loop
            // polls again.
            if (fd >= 0) {
                server.Start(fd);
            }
        }
    }
    server.StopAll();
    close(listener);
    return 0;
}
