// The application types a comparison examines: pairs of application type and entry type, "*" a
// wildcard in either place, from a search options document or from the application data itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brcLocator {

class AppTypeSelection {
public:
    struct Pair {
        std::string type;
        std::string entryType;
        bool operator==(const Pair &) const = default;
    };

    // Automatic: the distinct pairs of the application data's a elements (its text, read without
    // building its tree); else the included s elements (s_include exactly "1") of the search
    // options text.
    void PrepareAppTypes(const std::string &searchOptions, bool automatic, std::string_view appXml);
    int16_t GetAppTypes(const std::string &searchOptions);
    int16_t GetAllAppTypes(std::string_view appXml);

    // Codes as decimal text; an empty or non-numeric code is never included.
    bool IncludeApp(std::string_view type, std::string_view entryType) const;

    const std::vector<Pair> &Pairs() const { return m_pairs; }

private:
    std::vector<Pair> m_pairs;
};

} // namespace brcLocator
