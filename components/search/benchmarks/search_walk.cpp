// The search walk as a whole process, for timing beside `find`: walks one folder with
// SearchCounter on and EnableFeedback off (a run that nobody watches), prints the counts and, when
// asked, writes the search data document to a file.
//   search_walk <folder> [document file]
#include "brcLocator/search.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <folder> [document file]\n", argv[0]);
        return 2;
    }
    brcLocator::Search search;
    search.SetProcessInline(true); // also turns EnableFeedback off
    search.SetSearchCounter(true);
    const std::string document = search.Start(argv[1], "");
    if (argc == 3) {
        std::ofstream out(argv[2], std::ios::binary);
        out << document;
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
    }
    std::printf("files %d folders %d document %zu bytes\n", search.FileCount(), search.FolderCount(),
                document.size());
    return document.empty() ? 1 : 0;
}
