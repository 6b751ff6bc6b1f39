// The search walk over a large tree: SearchCounter on (two passes) and EnableFeedback off, as a
// run that nobody watches makes it. The tree is $SEARCH_BENCH_TREE (walk_vs_find.sh makes one).
#include "brcLocator/search.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

void SearchWalk(benchmark::State &state)
{
    const char *tree = std::getenv("SEARCH_BENCH_TREE");
    if (tree == nullptr) {
        state.SkipWithError("set SEARCH_BENCH_TREE to a folder to walk");
        return;
    }
    brcLocator::Search search;
    search.SetProcessInline(true); // also turns EnableFeedback off
    search.SetSearchCounter(true);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string document = search.Start(tree, "");
        bytes = document.size();
        benchmark::DoNotOptimize(document.data());
    }
    state.counters["files"] = search.FileCount();
    state.counters["folders"] = search.FolderCount();
    state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(SearchWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

} // namespace

BENCHMARK_MAIN();
