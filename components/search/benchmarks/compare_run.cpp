// Compare as a whole process, for timing by compare_scale.sh. Two commands:
//   compare_run make <folder> <scale>
//       writes <folder>/apps.xml, <folder>/search.xml and the real files under <folder>/c:
//       5,000 x scale applications x 2 versions x 10 files against a search data document of
//       100,000 x scale found files, of which 2,000 x scale are real files of the first
//       applications (each in its own folder, so 200 x scale installations are found).
//   compare_run run <folder> [result file]
//       compares them inline (drive C: is <folder>/c) and prints the counts and where the time
//       went: loading the two files, the job, and the teardown (freeing everything at the end).
//   compare_run namesakes <folder> [files] [MiB]
//       an application that is not installed (a file of weight missing) whose other file, with a
//       checksum test, lies in <files> folders (100 by default) with <MiB> MiB each (16): compared
//       with feedback on, as the client runs it, and printed with the longest stretch in which the
//       job did not turn the thread's loop. Files already made are used again.
//   compare_run collection <folder> [result file]
//       a collection that kestrune-collection wrote: its drive C: searched once as the client
//       searches it (the file types of the application data) and the search data kept as
//       <folder>/search.xml, then compared against its application data with feedback on, the games
//       and their demos included, as the client runs it, on a loop that turns as the client's does
//       (a coarse clock read at every yield, the work served at most once a frame). Prints the
//       installations found, the job's time (and its processor time), the loop's turns and the
//       longest stretch without one, before the first application (the job's start) and from there on.
// A folder may be given relative to the working folder. A run that would measure nothing (no drive
// C:, a search that found no file, a compare that found no installation where the data hold some)
// prints why and exits 1, so that no script times an empty compare.
#include "brcLocator/compare.h"
#include "brcLocator/search.h"
#include "files/environment.h"
#include "general_p.h"
#include "loop/loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include <time.h>

namespace {

constexpr int kFiles = 10;

std::string FileName(int app, int file) { return "app" + std::to_string(app) + "_f" + std::to_string(file) + ".dat"; }

bool WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

std::optional<std::string> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int Make(const std::string &root, int scale)
{
    const int apps = 5000 * scale;
    const int installed = apps / 25;
    const int foundFiles = 20 * apps;
    std::filesystem::create_directories(root + "/c");

    std::string appXml = "<kst_applicationdata>";
    for (int a = 0; a < apps; ++a) {
        appXml += "<a a_id=\"" + std::to_string(a + 1) + "\" a_name=\"App " + std::to_string(a) +
                  "\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">";
        for (int v = 0; v < 2; ++v) {
            appXml += "<v v_id=\"" + std::to_string(2 * a + v + 1) + "\" v_name=\"" + std::to_string(v) +
                      "\" v_seq=\"" + std::to_string(v) + "\" v_cid=\"1\">";
            for (int f = 0; f < kFiles; ++f)
                appXml += "<f f_id=\"" + std::to_string(f + 1) + "\" f_name=\"" + FileName(a, f) +
                          "\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"2\"><p p_type=\"2\" p_weight=\"1\" "
                          "p_value=\"" + std::to_string(v == 0 ? 4 : 5) + "\"/></f>";
            appXml += "</v>";
        }
        appXml += "</a>";
    }
    appXml += "</kst_applicationdata>";

    const std::string host = brcLocator::GetLocalName();
    std::string searchXml = "<brc_searchdata search_start=\"\" search_end=\"\" refresh=\"0\"><c c_id=\"1\" c_name=\"" +
                            host + "\" c_text=\"" + host + "\" c_local=\"1\"><m m_id=\"1\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\">";
    int id = 0;
    for (int a = 0; a < installed; ++a) {
        const std::string folder = "\\app" + std::to_string(a) + "\\";
        std::filesystem::create_directories(root + "/c/app" + std::to_string(a));
        searchXml += "<d d_id=\"" + std::to_string(++id) + "\" d_name=\"" + brcLocator::EncodeAttribute(folder) +
                     "\" d_text=\"" + folder + "\">";
        for (int f = 0; f < kFiles; ++f) {
            if (!WriteFile(root + "/c/app" + std::to_string(a) + "/" + FileName(a, f), "1234"))
                return 1;
            searchXml += "<f f_name=\"" + FileName(a, f) + "\" f_text=\"" + FileName(a, f) + "\"/>";
        }
        searchXml += "</d>";
    }
    for (int n = installed * kFiles; n < foundFiles; n += 100) {
        const std::string folder = "\\other\\" + std::to_string(n) + "\\";
        searchXml += "<d d_id=\"" + std::to_string(++id) + "\" d_name=\"" + brcLocator::EncodeAttribute(folder) +
                     "\" d_text=\"" + folder + "\">";
        for (int f = n; f < n + 100 && f < foundFiles; ++f)
            searchXml += "<f f_name=\"other" + std::to_string(f) + ".dat\" f_text=\"other" + std::to_string(f) +
                         ".dat\"/>";
        searchXml += "</d>";
    }
    searchXml += "</m></c></brc_searchdata>";
    return WriteFile(root + "/apps.xml", appXml) && WriteFile(root + "/search.xml", searchXml) ? 0 : 1;
}

size_t Count(const std::string &text, const std::string &what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// The drive table that names <root>/c as C:. The table takes absolute folders only, and drops any
// other entry; a folder that is not there would leave the search and compare nothing to read.
std::optional<files::Environment> DriveC(const std::string &root)
{
    const std::string folder = root + "/c";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::fprintf(stderr, "no drive C: %s is not a folder\n", folder.c_str());
        return std::nullopt;
    }
    files::Environment environment;
    environment.drives = "c:=" + folder;
    return environment;
}

// A compare whose result holds no installation measured nothing worth a time.
bool FoundInstallations(const std::string &result, const std::string &what)
{
    if (Count(result, "<a ") > 0)
        return true;
    std::fprintf(stderr, "the compare found no installation in %s: nothing was measured\n", what.c_str());
    return false;
}

int Run(const std::string &root, const char *resultPath)
{
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const auto start = Clock::now();
    const auto appXml = ReadFile(root + "/apps.xml");
    const auto searchXml = ReadFile(root + "/search.xml");
    if (!appXml || !searchXml) {
        std::fprintf(stderr, "cannot read %s/apps.xml or search.xml\n", root.c_str());
        return 1;
    }
    const auto environment = DriveC(root);
    if (!environment)
        return 1;
    const std::string options = "<o><s s_a_type=\"2\" s_e_type=\"1\" s_include=\"1\"/></o>";
    const auto loaded = Clock::now();
    std::string result;
    auto finished = loaded;
    {
        brcLocator::Compare compare(*environment);
        compare.SetProcessInline(true);
        result = compare.Start(*searchXml, *appXml, "<installed_apps/>", options);
        finished = Clock::now();
    }
    const auto freed = Clock::now();
    if (resultPath && !WriteFile(resultPath, result)) {
        std::fprintf(stderr, "cannot write %s\n", resultPath);
        return 1;
    }
    std::printf("installations %zu candidates %zu result %zu bytes; read %.3f s, job %.3f s, teardown %.3f s\n",
                Count(result, "<a "), Count(result, "<v "), result.size(), seconds(loaded - start),
                seconds(finished - loaded), seconds(freed - finished));
    return FoundInstallations(result, root) ? 0 : 1;
}

// The thread's loop, noting the longest stretch between two of its turns.
class StretchLoop final : public loop::PlainLoop {
public:
    using Clock = std::chrono::steady_clock;
    void ProcessPending() override
    {
        const auto now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        ++turns;
        PlainLoop::ProcessPending();
    }
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    long turns = 0;
};

int Namesakes(const std::string &root, int files, int mebibytes)
{
    const std::string name = "namesake.dat";
    const std::string content(static_cast<size_t>(mebibytes) << 20, 'n');
    const std::string host = brcLocator::GetLocalName();
    std::string searchXml = "<brc_searchdata search_start=\"\" search_end=\"\" refresh=\"0\"><c c_id=\"1\" c_name=\"" +
                            host + "\" c_text=\"" + host + "\" c_local=\"1\"><m m_id=\"1\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\">";
    for (int i = 0; i < files; ++i) {
        const std::string folder = "\\copy" + std::to_string(i) + "\\";
        const std::string path = root + "/c/copy" + std::to_string(i) + "/" + name;
        std::error_code error;
        if (std::filesystem::file_size(path, error) != content.size()) {
            std::filesystem::create_directories(root + "/c/copy" + std::to_string(i));
            if (!WriteFile(path, content))
                return 1;
        }
        searchXml += "<d d_id=\"" + std::to_string(i + 1) + "\" d_name=\"" + brcLocator::EncodeAttribute(folder) +
                     "\" d_text=\"" + folder + "\"><f f_name=\"" + name + "\" f_text=\"" + name + "\"/></d>";
    }
    searchXml += "</m></c></brc_searchdata>";
    const std::string appXml =
        "<kst_applicationdata><a a_id=\"1\" a_name=\"Gone\" a_cat=\"\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">"
        "<v v_id=\"1\" v_name=\"1\" v_seq=\"1\" v_cid=\"1\">"
        "<f f_id=\"1\" f_name=\"" + name + "\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"1\">"
        "<p p_type=\"1\" p_weight=\"1\" p_value=\"0\"/></f>"
        "<f f_id=\"2\" f_name=\"gone.exe\" f_relpath=\"\" f_fullpath=\"False\" f_weight=\"3\"/></v></a>"
        "</kst_applicationdata>";

    const auto environment = DriveC(root);
    if (!environment)
        return 1;
    StretchLoop stretches;
    loop::Install(&stretches);
    const auto start = StretchLoop::Clock::now();
    std::string result;
    {
        brcLocator::Compare compare(*environment);
        compare.SetProcessInline(true);
        compare.SetEnableFeedback(true); // as the client runs it
        stretches.last = StretchLoop::Clock::now();
        result = compare.Start(searchXml, appXml, "<installed_apps/>",
                               "<o><s s_a_type=\"2\" s_e_type=\"1\" s_include=\"1\"/></o>");
    }
    const auto end = StretchLoop::Clock::now();
    loop::Install(nullptr);
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("%d files of %d MiB: installations %zu; job %.1f ms, %ld turns, longest stretch without a turn %.1f ms\n",
                files, mebibytes, Count(result, "<a "), ms(end - start), stretches.turns, ms(stretches.longest));
    return result.empty() ? 1 : 0;
}

// The thread's loop as the client's turns it: every yield reads the coarse clock, and the loop's
// work is served only when a frame has passed since it last was. The stretches between turns are
// timed to the coarse clock's step (a few ms), as the client benchmarks time them.
class FrameLoop final : public loop::PlainLoop {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int64_t Frame = 16'666'667; // ns: 60 Hz

    void ProcessPending() override
    {
        ++turns;
        timespec coarse{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
        const int64_t now = int64_t{coarse.tv_sec} * 1'000'000'000 + coarse.tv_nsec;
        if (now == coarseAtLast)
            return;
        coarseAtLast = now;
        const auto fine = Clock::now();
        longest = std::max(longest, fine - last);
        last = fine;
        if (now < next)
            return;
        next = now + Frame;
        PlainLoop::ProcessPending();
    }
    int64_t coarseAtLast = 0;
    int64_t next = 0;
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    long turns = 0;
};

// Splits the job's longest stretch at its first application: its start (the application data
// checked and counted, the found files read) before, the matching after.
class FirstApplication final : public brcLocator::CompareEvents {
public:
    explicit FirstApplication(FrameLoop &frames) : m_frames(frames) {}
    void MatchUpdate(const std::string &, int32_t, int32_t, int32_t, bool) override
    {
        if (started)
            return;
        started = true;
        beforeMatching = m_frames.longest;
        m_frames.longest = {};
    }
    bool started = false;
    FrameLoop::Clock::duration beforeMatching{};

private:
    FrameLoop &m_frames;
};

int Collection(const std::string &root, const char *resultPath)
{
    using Clock = std::chrono::steady_clock;
    const auto appXml = ReadFile(root + "/server/applicationdata.xml");
    if (!appXml) {
        std::fprintf(stderr, "cannot read %s/server/applicationdata.xml\n", root.c_str());
        return 1;
    }
    const auto environment = DriveC(root);
    if (!environment)
        return 1;
    const std::string kept = root + "/search.xml";
    auto searchXml = ReadFile(kept);
    // Search data that found no file (kept by a run that could not read the drive) are searched anew.
    if (!searchXml || Count(*searchXml, "<f ") == 0) {
        brcLocator::Search search(*environment);
        search.SetProcessInline(true);
        search.SetAutoFileTypes(true);
        searchXml = search.Start("C:\\", *appXml);
        if (Count(*searchXml, "<f ") == 0) {
            std::fprintf(stderr, "the search of C: (%s/c) found no file: nothing to compare\n", root.c_str());
            return 1;
        }
        if (!WriteFile(kept, *searchXml)) {
            std::fprintf(stderr, "cannot write %s\n", kept.c_str());
            return 1;
        }
    }
    const std::string options = "<kst_searchoptions><s s_a_type=\"2\" s_e_type=\"1\" s_include=\"1\"/>"
                                "<s s_a_type=\"2\" s_e_type=\"2\" s_include=\"1\"/></kst_searchoptions>";
    FrameLoop frames;
    FirstApplication first(frames);
    loop::Install(&frames);
    // The processor time too: on a busy machine it drifts less than the time on the clock.
    const auto cpu = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    std::string result;
    Clock::time_point start, end;
    std::chrono::nanoseconds cpuStart{}, cpuEnd{};
    {
        brcLocator::Compare compare(*environment, &first);
        compare.SetProcessInline(true);
        compare.SetEnableFeedback(true); // as the client runs it
        cpuStart = cpu();
        start = frames.last = Clock::now();
        result = compare.Start(*searchXml, *appXml, "<kst_gamedata/>", options);
        end = Clock::now();
        cpuEnd = cpu();
    }
    loop::Install(nullptr);
    if (resultPath && !WriteFile(resultPath, result)) {
        std::fprintf(stderr, "cannot write %s\n", resultPath);
        return 1;
    }
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("installations %zu candidates %zu; job %.1f ms (processor %.1f ms), %ld turns; longest stretch "
                "without a turn %.1f ms before the first application, %.1f ms from there on\n",
                Count(result, "<a "), Count(result, "<v "), ms(end - start), ms(cpuEnd - cpuStart), frames.turns,
                ms(first.beforeMatching), ms(frames.longest));
    return FoundInstallations(result, root) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    // The folder is named in the drive table, which takes absolute folders only.
    std::string folder;
    if (argc > 2) {
        std::error_code error;
        folder = std::filesystem::absolute(argv[2], error).lexically_normal().string();
        if (error) {
            std::fprintf(stderr, "%s: %s\n", argv[2], error.message().c_str());
            return 1;
        }
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
    }
    if (command == "make" && argc == 4)
        return Make(folder, std::stoi(argv[3]));
    if (command == "run" && (argc == 3 || argc == 4))
        return Run(folder, argc == 4 ? argv[3] : nullptr);
    if (command == "namesakes" && argc >= 3 && argc <= 5)
        return Namesakes(folder, argc > 3 ? std::max(1, std::stoi(argv[3])) : 100,
                         argc > 4 ? std::max(1, std::stoi(argv[4])) : 16);
    if (command == "collection" && (argc == 3 || argc == 4))
        return Collection(folder, argc == 4 ? argv[3] : nullptr);
    std::fprintf(stderr,
                 "usage: %s make <folder> <scale> | run <folder> [result file] | namesakes <folder> [files] [MiB] | "
                 "collection <folder> [result file]\n",
                 argv[0]);
    return 2;
}
