// Compare over generated data: A applications x 2 versions x 10 files against a search data
// document of 20 x A files, of which 0.4 x A match real files on disk (the first A / 25
// applications installed, each in its own folder). Scale 1 is 5,000 applications and 100,000
// found files; scale 2 doubles both, so the two times show whether the cost stays linear.
//
// The files are made under $TMPDIR (or /tmp) and removed at the end.
#include "brcLocator/compare.h"
#include "files/environment.h"
#include "general_p.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// The number of files in each version, and also the number of real files written for each
// installed application.
constexpr int kFiles = 10;

// Holds everything one scale needs. The root is removed by Generated, the environment maps C: to
// root/c, and the two documents go to Compare.
struct Data {
    std::string root;
    files::Environment environment;
    std::string appXml;
    std::string searchXml;
};

std::string FileName(int app, int file) { return "app" + std::to_string(app) + "_f" + std::to_string(file) + ".dat"; }

Data Generate(int scale)
{
    const int apps = 5000 * scale;
    // At scale 2 there are 10,000 applications, 400 installed and 200,000 found files.
    const int installed = apps / 25;  // 200 applications x 10 files = 2,000 matching files
    const int foundFiles = 20 * apps; // 100,000 found files
    Data data;
    const char *tmp = std::getenv("TMPDIR");
    // The process id and the scale in the name keep runs and scales from sharing a folder.
    data.root = std::string(tmp ? tmp : "/tmp") + "/compare_bench_" + std::to_string(::getpid()) + "_" +
                std::to_string(scale);
    std::filesystem::create_directories(data.root + "/c");
    data.environment.drives = "c:=" + data.root + "/c";

    data.appXml = "<kst_applicationdata>";
    for (int a = 0; a < apps; ++a) {
        data.appXml += "<a a_id=\"" + std::to_string(a + 1) + "\" a_name=\"App " + std::to_string(a) +
                       "\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">";
        for (int v = 0; v < 2; ++v) {
            // The version ids are unique across applications: application 3, version 1 gets 2 × 3
            // + 1 + 1 = 8.
            data.appXml += "<v v_id=\"" + std::to_string(2 * a + v + 1) + "\" v_name=\"" + std::to_string(v) +
                           "\" v_seq=\"" + std::to_string(v) + "\" v_cid=\"1\">";
            for (int f = 0; f < kFiles; ++f)
                data.appXml += "<f f_id=\"" + std::to_string(f + 1) + "\" f_name=\"" + FileName(a, f) +
                               "\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"2\"><p p_type=\"2\" p_weight=\"1\" "
                               "p_value=\"" + std::to_string(v == 0 ? 4 : 5) + "\"/></f>";
            data.appXml += "</v>";
        }
        data.appXml += "</a>";
    }
    data.appXml += "</kst_applicationdata>";

    // The host's own name is used for the computer, which is marked local (c_local="1").
    const std::string host = brcLocator::GetLocalName();
    data.searchXml = "<brc_searchdata search_start=\"\" search_end=\"\" refresh=\"0\"><c c_id=\"1\" c_name=\"" + host +
                     "\" c_text=\"" + host + "\" c_local=\"1\"><m m_id=\"1\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\">";
    int id = 0;
    for (int a = 0; a < installed; ++a) {
        // The search data use backslash folders relative to the drive, and d_name carries the
        // encoded form.
        const std::string folder = "\\app" + std::to_string(a) + "\\";
        std::filesystem::create_directories(data.root + "/c/app" + std::to_string(a));
        data.searchXml += "<d d_id=\"" + std::to_string(++id) + "\" d_name=\"" + brcLocator::EncodeAttribute(folder) +
                          "\" d_text=\"" + folder + "\">";
        for (int f = 0; f < kFiles; ++f) {
            // Each file listed for an installed application is also written under root/c, so the
            // compare can find it on disk.
            std::ofstream(data.root + "/c/app" + std::to_string(a) + "/" + FileName(a, f)) << "1234";
            data.searchXml += "<f f_name=\"" + FileName(a, f) + "\" f_text=\"" + FileName(a, f) + "\"/>";
        }
        data.searchXml += "</d>";
    }
    // The filler starts where the real files end, so the total is foundFiles. At scale 1, n runs
    // from 2,000 to 99,900: 980 folders of 100 files plus 2,000 real files make 100,000.
    for (int n = installed * kFiles; n < foundFiles; n += 100) {
        const std::string folder = "\\other\\" + std::to_string(n) + "\\";
        data.searchXml += "<d d_id=\"" + std::to_string(++id) + "\" d_name=\"" + brcLocator::EncodeAttribute(folder) +
                          "\" d_text=\"" + folder + "\">";
        // The f < foundFiles bound cuts the last folder short when the remaining count is not a
        // multiple of 100.
        for (int f = n; f < n + 100 && f < foundFiles; ++f)
            data.searchXml += "<f f_name=\"other" + std::to_string(f) + ".dat\" f_text=\"other" + std::to_string(f) +
                              ".dat\"/>";
        data.searchXml += "</d>";
    }
    data.searchXml += "</m></c></brc_searchdata>";
    return data;
}

// Builds each scale's data once, on its first At call, before the timed loop starts, so generation
// is never timed.
class Generated {
public:
    // Runs at program exit, after all benchmarks, and removes every generated folder.
    ~Generated()
    {
        for (const auto &[scale, data] : m_data)
            std::filesystem::remove_all(data.root);
    }
    const Data &At(int scale)
    {
        auto it = m_data.find(scale);
        if (it == m_data.end())
            it = m_data.emplace(scale, Generate(scale)).first;
        return it->second;
    }

private:
    std::map<int, Data> m_data;
};

Generated &Datasets()
{
    static Generated datasets;
    return datasets;
}

void BM_CompareInline(benchmark::State &state)
{
    // The benchmark argument is the scale.
    const Data &data = Datasets().At(static_cast<int>(state.range(0)));
    const std::string options = "<o><s s_a_type=\"2\" s_e_type=\"1\" s_include=\"1\"/></o>";
    size_t resultSize = 0;
    for (auto _ : state) {
        // The Compare is constructed inside the loop, so each iteration times its construction and
        // teardown too.
        brcLocator::Compare compare(data.environment);
        compare.SetProcessInline(true);
        const std::string result = compare.Start(data.searchXml, data.appXml, "<installed_apps/>", options);
        resultSize = result.size();
        // Keeps the result from being optimised away.
        benchmark::DoNotOptimize(result);
    }
    state.counters["apps"] = 5000.0 * static_cast<double>(state.range(0));
    state.counters["result_bytes"] = static_cast<double>(resultSize);
}
// Scales 1 and 2 run three iterations each, reported in milliseconds.
BENCHMARK(BM_CompareInline)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
