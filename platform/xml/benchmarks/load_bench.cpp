// The XML layer's reads of a large document, timed inside the process: the check of a kept text
// (the client's load of its application data), the compact load (the tree), and the quick scan.
//
//   xml_load_bench generate MEGABYTES FILE   writes application data of about that size
//   xml_load_bench tscii MEGABYTES FILE      writes a document in TSCII whose text, read as UTF-8, is
//                                            that size (a syllable of four characters a byte)
//   xml_load_bench load|tree|scan FILE RUNS  prints the median seconds of RUNS reads of the file
//
// The program uses only calls the layer has long had, so that load_vs_before.sh can run it against
// an earlier build's layer as well as this one's.
#include "xml/reader.h"
#include "xml/xml.h"

#include <algorithm>
#include <chrono>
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
    std::cerr << "usage: xml_load_bench (generate|tscii) MEGABYTES FILE | (load|tree|scan) FILE RUNS\n";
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
    if (argc != 4)
        return Usage();
    const std::string mode = argv[1];
    if (mode == "generate" || mode == "tscii") {
        const size_t bytes = std::stoul(argv[2]) << 20;
        std::ofstream(argv[3], std::ios::binary) << (mode == "tscii" ? Tscii(bytes) : Generate(bytes));
        return 0;
    }
    const std::string text = ReadFile(argv[2]);
    const int runs = std::max(1, std::atoi(argv[3]));
    std::vector<double> seconds;
    size_t seen = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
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
        if (!read) {
            std::cerr << "the document did not read\n";
            return 1;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.6f\n", seconds[seconds.size() / 2]);
    return seen == static_cast<size_t>(-1) ? 1 : 0;
}
