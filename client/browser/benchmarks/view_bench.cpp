// The data views' render as a whole process, and the game data it is measured on.
//
//   view_render_bench generate N FILE [TEMPLATE]   game data of N installations, its header naming
//                                                  TEMPLATE (default MyGames.xslt)
//   view_render_bench render FILE OUT              the view of FILE into OUT
//
// The data has the shape a games search stores: installations in their own folders, each with the
// candidate versions it was matched against (with the files of each), its patches with their
// mirrors and its links; some not identified, some not managed, some with a newer version only.
#include "browser/dataview.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A fixed sequence, so that every run measures the same data.
class Numbers {
public:
    uint32_t Next(uint32_t below)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(m_state >> 33) % below;
    }

private:
    uint64_t m_state = 0x4b657374;
};

const char *const Words[] = {"Harbour", "Siege", "Pale",   "Orchard", "Frost",  "Bound",  "Cinder",  "Keep",
                             "Brass",   "Lantern", "Iron", "Tide",    "Hollow", "Crown",  "Ember",   "Vale",
                             "Storm",   "Reach",  "Glass", "Tower",   "Amber",  "Circuit", "Ridge",  "Sky"};

std::string Title(Numbers &numbers, int index)
{
    std::string title;
    for (int i = 0, words = 2 + int(numbers.Next(2)); i < words; ++i)
        title += std::string(i ? " " : "") + Words[numbers.Next(std::size(Words))];
    return title + " " + std::to_string(index);
}

int Generate(int count, const std::string &file, const std::string &sheet)
{
    std::ofstream out(file, std::ios::binary);
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    Numbers numbers;
    out << "<?xml-stylesheet type=\"text/xsl\" href=\"" << sheet << "\"?>"
        << "<kst_gamedata update_q_all=\"1\" search_start=\"2026-03-01 10:00:00\" search_end=\"2026-03-01 10:02:00\" "
           "refresh=\"0\" skin_id=\"0\"><c c_id=\"1\" c_name=\"bench\" c_text=\"BENCH\" c_local=\"1\">"
           "<m m_id=\"1\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\">";
    int64_t nextId = 1000;
    for (int game = 0; game < count; ++game) {
        const std::string title = Title(numbers, game);
        std::string folder = title;
        for (char &c : folder)
            if (c == ' ')
                c = '_';
        const int appId = 100 + game;
        const bool known = numbers.Next(10) != 0;
        const int seq = 1 + int(numbers.Next(4));
        const std::string vId = known ? std::to_string(appId * 10 + seq) : "-1";
        const std::string vName = known ? "1." + std::to_string(seq) : "Unknown Version";
        out << "<d d_id=\"" << game + 1 << "\" d_name=\"|games|" << folder << "|\" d_text=\"\\Games\\" << folder
            << "\\\"><a a_id=\"" << appId << "\" a_name=\"" << title << "\" a_cat=\"3\" a_type=\"2\" a_e_type=\"1\" "
            << "a_parent=\"0\" a_manage=\"" << (numbers.Next(12) ? 1 : 0) << "\" v_id=\"" << vId << "\" v_name=\""
            << vName << "\" v_seq=\"" << (known ? seq : -1) << "\" v_cid=\"0\" a_update_q=\"1\" a_dupes_q=\""
            << (numbers.Next(20) ? 0 : 1) << "\" a_previous_v_id=\"\" a_previous_v_name=\"\" a_previous_v_seq=\"\">";
        // The candidates: the version found, and sometimes the ones beside it that matched in part.
        for (int candidate = 0, candidates = 1 + int(numbers.Next(3) == 0) + int(numbers.Next(6) == 0);
             candidate < candidates; ++candidate) {
            const int files = 2 + int(numbers.Next(8));
            const int candidateSeq = candidate == 0 ? seq : 1 + int(numbers.Next(6));
            out << "<v v_id=\"" << (candidate == 0 ? vId : std::to_string(appId * 10 + candidateSeq)) << "\" v_name=\""
                << (candidate == 0 ? vName : "1." + std::to_string(candidateSeq)) << "\" v_seq=\"" << candidateSeq
                << "\" v_max=\"" << files * 10 << "\" v_act=\"" << (candidate == 0 ? files * 10 : files * 7)
                << "\" f_max=\"" << files << "\" f_act=\"" << files << "\" v_cid=\"0\" v_status=\"current\" v_weight=\""
                << (candidate == 0 && known ? "1" : "0.7") << "\">";
            for (int f = 0; f < files; ++f)
                out << "<f f_id=\"" << nextId++ << "\" p_max=\"16\" p_act=\"16\" f_weight=\"10\" f_exists=\"1\"/>";
            out << "</v>";
        }
        for (int link = 0, links = int(numbers.Next(3)); link < links; ++link)
            out << "<l l_id=\"" << nextId++ << "\" l_name=\"" << title << " community page " << link
                << "\" l_link=\"/minisite/files.asp\" l_server=\"Kestrune\"/>";
        // Patches: before, at and after the installed version.
        for (int patch = 0, patches = int(numbers.Next(4)); patch < patches; ++patch) {
            const char *const statuses[] = {"cur", "any", "new", "old"};
            const char *status = known ? statuses[numbers.Next(4)] : "x";
            const uint32_t size = 100'000 + numbers.Next(90'000'000);
            out << "<u u_id=\"" << nextId++ << "\" u_start_seq=\"" << seq << "\" u_end_seq=\"" << seq + 1
                << "\" u_filesize=\"" << size << "\" u_filename=\"" << folder << "-patch-" << patch
                << ".exe\" u_status=\"" << status << "\" u_filesize_txt=\"" << size / 10'000 / 100.0 << " MB\">";
            for (int mirror = 0, mirrors = 1 + int(numbers.Next(2)); mirror < mirrors; ++mirror)
                out << "<l l_id=\"" << nextId++ << "\" l_server=\"Mirror " << char('A' + mirror) << "\"/>";
            out << "</u>";
        }
        out << "</a></d>";
    }
    out << "</m></c></kst_gamedata>";
    return out.good() ? 0 : 1;
}

// The render writes its page into the file as it is made, as xsltproc writes its output.
int Render(const std::string &file, const std::string &output)
{
    std::ofstream out(output, std::ios::binary);
    const std::string error =
        browser::RenderDataFile(file, std::filesystem::path(file).parent_path().string(), [&](std::string_view piece) {
            out.write(piece.data(), std::streamsize(piece.size()));
            return out.good();
        });
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    out.close();
    return out.good() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc >= 4)
        return Generate(std::atoi(argv[2]), argv[3], argc > 4 ? argv[4] : "MyGames.xslt");
    if (mode == "render" && argc == 4)
        return Render(argv[2], argv[3]);
    std::fprintf(stderr, "usage: view_render_bench generate N FILE [TEMPLATE] | render FILE OUT\n");
    return 2;
}
