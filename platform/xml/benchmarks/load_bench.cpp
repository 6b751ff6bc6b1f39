// The XML layer's reads of a large document, timed inside the process: the check of a kept text
// (the client's load of its application data), the compact load (the tree), and the quick scan.
//
//   xml_load_bench generate MEGABYTES FILE [ENCODING]
//                                            writes application data of about that size, in UTF-8
//                                            or, declared, in ENCODING (ISO-8859-1, UTF-16 ...)
//   xml_load_bench tscii MEGABYTES FILE      writes a document in TSCII whose text, read as UTF-8, is
//                                            that size (a syllable of four characters a byte)
//   xml_load_bench load|tree|scan FILE RUNS  prints the median wall and processor seconds of RUNS
//                                            reads of the file, in the one process
//
// The program uses only calls the layer has long had, so that load_vs_before.sh can run it against
// an earlier build's layer as well as this one's.
#include "xml/reader.h"
#include "xml/xml.h"

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::cerr << "usage: xml_load_bench generate MEGABYTES FILE [ENCODING] | tscii MEGABYTES FILE | "
                 "(load|tree|scan) FILE RUNS\n";
    return 2;
}

// Applications with versions, files and their properties, as the server's data holds them, with a
// comment now and then.
std::string Generate(size_t bytes)
{
    std::string text = "<kst_applicationdata created=\"2026-03-01 10:00:00\">";
    for (size_t a = 1; text.size() < bytes; ++a) {
        const std::string id = std::to_string(a);
        text += "<a a_id=\"" + id + "\" a_name=\"Game " + id + " &amp; Co\" a_type=\"1\" a_publisher=\"Studio " +
                std::to_string(a % 97) + "\">";
        if (a % 16 == 0)
            text += "<!-- checked " + id + " -->";
        for (int v = 1; v <= 3; ++v) {
            text += "<v v_id=\"" + id + std::to_string(v) + "\" v_name=\"1." + std::to_string(v) +
                    "\" v_weight=\"0.5\" v_country=\"\" v_superceded=\"2025-01-0" + std::to_string(v) + "\">";
            for (int f = 1; f <= 4; ++f)
                text += "<f f_name=\"file" + std::to_string(f) + ".exe\" f_size=\"" + std::to_string(4096 * f + a) +
                        "\" f_crc=\"" + std::to_string(a * 31 + f) + "\" f_version=\"1.0." + std::to_string(f) +
                        "\" f_path=\"Game " + id + "\\bin\"/>";
            text += "</v>";
        }
        text += "</a>";
    }
    return text + "</kst_applicationdata>";
}

// In TSCII, the byte 0x82 reads as four Tamil characters, twelve bytes of UTF-8.
std::string Tscii(size_t textBytes)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"TSCII\"?><kst_applicationdata><p>";
    const std::string tail = "</p></kst_applicationdata>";
    std::string text = head;
    size_t size = head.size() + tail.size();
    // Texts of at most a million characters: the parser takes no longer one.
    while (size + 12 <= textBytes) {
        if ((size - head.size()) % 8'000'000 < 12) {
            text += "</p><p>";
            size += 7;
        }
        text += '\x82';
        size += 12;
    }
    text.append(textBytes - std::min(textBytes, size), ' ');
    return text + tail;
}

// The UTF-8 text in `encoding`, declared (UTF-16 with its byte-order mark); empty where iconv cannot
// write it.
std::string Encoded(const std::string &utf8, const std::string &encoding)
{
    const bool utf16 = encoding == "UTF-16";
    const std::string text = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>" + utf8;
    const iconv_t cd = ::iconv_open(utf16 ? "UTF-16LE" : encoding.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out(4 * text.size() + 2, '\0');
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    char *to = out.data() + (utf16 ? 2 : 0);
    size_t toLeft = out.size() - (utf16 ? 2 : 0);
    const bool converted = ::iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1);
    ::iconv_close(cd);
    if (!converted)
        return {};
    if (utf16)
        out.replace(0, 2, "\xFF\xFE");
    out.resize(out.size() - toLeft);
    return out;
}

double CpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return Usage();
    const std::string mode = argv[1];
    if (mode == "generate" || mode == "tscii") {
        const size_t bytes = std::stoul(argv[2]) << 20;
        const std::string encoding = argc > 4 ? argv[4] : "UTF-8";
        std::string text = mode == "tscii" ? Tscii(bytes) : Generate(bytes);
        if (mode == "generate" && encoding != "UTF-8" && (text = Encoded(text, encoding)).empty()) {
            std::cerr << "the data cannot be written in " << encoding << "\n";
            return 1;
        }
        std::ofstream(argv[3], std::ios::binary) << text;
        return 0;
    }
    if (argc != 4)
        return Usage();
    const std::string text = ReadFile(argv[2]);
    const int runs = std::max(1, std::atoi(argv[3]));
    std::vector<double> seconds;
    std::vector<double> cpu;
    size_t seen = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds();
        bool read = false;
        if (mode == "load") {
            xml::Document doc;
            read = doc.LoadKeepingText(text);
        } else if (mode == "tree") {
            xml::Document doc;
            read = doc.LoadCompactXml(text);
        } else if (mode == "scan") {
            std::string error;
            read = xml::ScanElements(text, [&](const xml::ElementStart &start) { seen += start.Depth() == 2; }, error);
        } else {
            return Usage();
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(CpuSeconds() - cpuStart);
        if (!read) {
            std::cerr << "the document did not read\n";
            return 1;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%.6f %.6f\n", seconds[seconds.size() / 2], cpu[cpu.size() / 2]);
    return seen == static_cast<size_t>(-1) ? 1 : 0;
}
