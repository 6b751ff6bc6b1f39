// A game tree on a fixture drive for Compare and Filter: files with known content, the search data
// document that lists them, application data built per test, and the events a job raises.
#pragma once

#include "searchfixture.h"

#include "brcLocator/compare.h"
#include "crc_p.h"
#include "general_p.h"
#include "xml/xml.h"

#include "files/filesystem.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace brcLocator::fixture {

class CompareRecorder : public CompareEvents {
public:
    void StatusUpdate(JobStatus status, int32_t totalApps, int32_t appCount, int32_t matchCount,
                      const std::string &matchXml) override
    {
        lines.push_back("StatusUpdate " + std::to_string(static_cast<int>(status)) + " " + std::to_string(totalApps) +
                        " " + std::to_string(appCount) + " " + std::to_string(matchCount));
        documents.push_back(matchXml);
        if (onStatus)
            onStatus(status);
    }
    void MatchUpdate(const std::string &appName, int32_t appTypeId, int32_t appCount, int32_t matchCount,
                     bool matched) override
    {
        lines.push_back("MatchUpdate " + appName + " " + std::to_string(appTypeId) + " " + std::to_string(appCount) +
                        " " + std::to_string(matchCount) + (matched ? " found" : " looking"));
        if (onMatch)
            onMatch(appName, matched);
    }

    std::vector<std::string> lines;
    std::vector<std::string> documents;
    std::function<void(JobStatus)> onStatus;
    std::function<void(const std::string &, bool)> onMatch;
};

class CompareTest : public SearchTest {
protected:
    // Maps drive letter c to the folder "c" and n to the folder "share", so tests can name files
    // by Windows path.
    files::Environment Drives() { return Environment({{'c', "c"}, {'n', "share"}}); }

    // The CRC-32 text the application data gives for a content.
    static std::string Checksum(const std::string &content)
    {
        // CalculateString gives an optional; when it is empty the text is "0". "%x" writes
        // lowercase hex without leading zeros, so 0x0a1b2c3d becomes "a1b2c3d". The 16-byte buffer
        // holds the at most eight digits and the terminator.
        CRC crc;
        char text[16];
        std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(crc.CalculateString(content).value_or(0)));
        return text;
    }

    std::string CreationDate(const std::string &windowsPath)
    {
        // value() throws std::bad_optional_access when no creation date is known, so a missing
        // file fails the calling test.
        files::FileSystem fileSystem(Drives());
        return files::FormatLocalTime(fileSystem.DateCreated(windowsPath).value());
    }

    // A search data document with one folder chain per entry: {d_text, {file names}} on the local C:.
    static std::string SearchData(const std::vector<std::pair<std::string, std::vector<std::string>>> &folders,
                                  const std::string &rootAttributes = R"(search_start="2004-05-24 14:03:09" search_end="2004-05-24 14:05:00" refresh="0")")
    {
        // The local host name fills both c_name and c_text, the computer is marked local, and
        // every folder sits under the single medium C: with m_type 3.
        const std::string host = GetLocalName();
        std::string xml = "<brc_searchdata " + rootAttributes + "><c c_id=\"1\" c_name=\"" + host + "\" c_text=\"" +
                          host + "\" c_local=\"1\"><m m_id=\"1\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\">";
        // Folder ids count from 1 in the order the entries are given.
        int id = 0;
        for (const auto &[folder, names] : folders) {
            // d_name holds the encoded and escaped form of the folder, while d_text holds only the
            // escaped text. File names are lowercased in both f_name and f_text.
            xml += "<d d_id=\"" + std::to_string(++id) + "\" d_name=\"" + Escaped(EncodeAttribute(folder)) +
                   "\" d_text=\"" + Escaped(folder) + "\">";
            for (const auto &name : names)
                xml += "<f f_name=\"" + Escaped(EncodeAttribute(LowerCase(name))) + "\" f_text=\"" +
                       Escaped(LowerCase(name)) + "\"/>";
            xml += "</d>";
        }
        return xml + "</m></c></brc_searchdata>";
    }

    // Escapes only &, " and <, which is all a double-quoted attribute value needs; '>' and
    // apostrophes pass through. For example, a&"b becomes a&amp;&quot;b.
    static std::string Escaped(const std::string &text)
    {
        std::string out;
        for (char c : text) {
            if (c == '&')
                out += "&amp;";
            else if (c == '"')
                out += "&quot;";
            else if (c == '<')
                out += "&lt;";
            else
                out += c;
        }
        return out;
    }

    // "path a_id v_id v_max v_act f_max f_act [f_id:p_max/p_act/exists ...]" for every candidate.
    static std::vector<std::string> Candidates(const std::string &result)
    {
        // A text that does not load fails the test and prints it, but the function goes on with an
        // empty document and so returns no lines.
        xml::Document doc;
        EXPECT_TRUE(doc.LoadXml(result)) << result;
        std::vector<std::string> out;
        // Each v element is taken with its ancestors a, d and m. The path is m_text and d_text
        // joined with no separator between them.
        for (const auto &v : doc.SelectNodes("//a/v")) {
            const auto a = v.ParentNode();
            const auto d = a.ParentNode();
            const auto m = d.ParentNode();
            // A missing attribute shows as "?", so an absent value stays visible in the line
            // rather than shortening it.
            auto attr = [](const xml::Node &n, const char *name) { return n.GetAttribute(name).value_or("?"); };
            std::string line = attr(m, "m_text") + attr(d, "d_text") + " " + attr(a, "a_id") + " " + attr(v, "v_id") +
                               " " + attr(v, "v_max") + " " + attr(v, "v_act") + " " + attr(v, "f_max") + " " +
                               attr(v, "f_act");
            // Only the direct f children of the version are listed, in document order.
            for (const auto &f : v.SelectNodes("f"))
                line += " " + attr(f, "f_id") + ":" + attr(f, "p_max") + "/" + attr(f, "p_act") + "/" +
                        attr(f, "f_exists");
            out.push_back(line);
        }
        return out;
    }

    // Search options with one pair, application type 2 with entry type 1, marked as included.
    static constexpr const char *kGames =
        "<kst_searchoptions><s s_a_type=\"2\" s_e_type=\"1\" s_include=\"1\"/></kst_searchoptions>";
};

} // namespace brcLocator::fixture
