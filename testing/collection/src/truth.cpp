/*
 * Converts installations to and from the truth file, a tab-separated text. TruthText writes a
 * heading that starts with '#' and then one line per installation; ReadTruth reads such lines back
 * in the same field order and skips blank lines and lines starting with '#'.
 */
#include "collection/collection.h"

#include "truth_p.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace collection {

namespace detail {

std::string TruthText(const std::vector<Installation> &installations)
{
    std::string text = "# folder\tapplication id\tversion id\tversion\tapplication\n";
    for (const Installation &i : installations)
        text += i.folder + "\t" + std::to_string(i.appId) + "\t" + std::to_string(i.versionId) + "\t" + i.versionName +
                "\t" + i.appName + "\n";
    return text;
}

} // namespace detail

std::vector<Installation> ReadTruth(const std::filesystem::path &file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("Cannot read the truth file " + file.string());
    std::vector<Installation> installations;
    std::string line;
    // number also counts the lines that are skipped, so an error names the line as it stands in
    // the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line.starts_with("#"))
            continue;
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        Installation i;
        try {
            // A wrong field count is thrown as invalid_argument, a logic_error, so it lands in the
            // same catch as a failed stoi and ends as the same runtime_error.
            if (fields.size() != 5)
                throw std::invalid_argument("fields");
            i.folder = fields[0];
            // stoi reads a leading number and ignores whatever follows, so "12x" gives 12; only a
            // field with no leading digits fails.
            i.appId = std::stoi(fields[1]);
            i.versionId = std::stoi(fields[2]);
        } catch (const std::logic_error &) {
            throw std::runtime_error(file.string() + ":" + std::to_string(number) + " is not an installation");
        }
        i.versionName = fields[3];
        i.appName = fields[4];
        installations.push_back(std::move(i));
    }
    return installations;
}

} // namespace collection
