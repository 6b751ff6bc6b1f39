// Serves a folder on 127.0.0.1 with byte ranges and plays the server service, for manual runs, the
// client's main command and the benchmarks:
//   kestrune-testserver [--user NAME:PASSWORD]... [--data FOLDER] <folder> [port]
// --data hands out the application data and patch entries of FOLDER ("applicationdata.xml",
// "patchdata.xml", as kestrune-collection writes them) in place of the samples.
// Prints the base URL, then serves until SIGINT or SIGTERM.
#include "testserver/testserver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <pthread.h>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char **argv)
{
    std::vector<std::pair<std::string, std::string>> users;
    std::vector<std::string> positional;
    std::string data;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--user") == 0 && i + 1 < argc) {
            const std::string user = argv[++i];
            const size_t colon = user.find(':');
            users.emplace_back(user.substr(0, colon), colon == std::string::npos ? "" : user.substr(colon + 1));
        } else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            data = argv[++i];
        } else {
            positional.emplace_back(argv[i]);
        }
    }
    if (positional.empty() || positional.size() > 2) {
        std::fprintf(stderr, "usage: %s [--user NAME:PASSWORD]... [--data FOLDER] <folder> [port]\n", argv[0]);
        return 2;
    }
    // Blocked before the server's threads start, so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        testserver::TestServer server(positional.size() == 2 ? std::atoi(positional[1].c_str()) : 0);
        server.ServeFolder(positional[0]);
        if (!data.empty())
            server.UseDataFolder(data);
        for (const auto &[name, password] : users)
            server.AddUser(name, password);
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
