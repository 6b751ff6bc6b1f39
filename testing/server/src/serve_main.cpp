// Serves a folder on 127.0.0.1 with byte ranges, for manual runs and the transfer benchmark:
//   kestrune-testserver <folder> [port]
// Prints the base URL, then serves until SIGINT or SIGTERM.
#include "testserver/testserver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <pthread.h>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <folder> [port]\n", argv[0]);
        return 2;
    }
    // Blocked before the server's threads start, so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        testserver::TestServer server(argc == 3 ? std::atoi(argv[2]) : 0);
        server.ServeFolder(argv[1]);
        std::printf("%s\n", server.Url("/").c_str());
        std::fflush(stdout);
        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
