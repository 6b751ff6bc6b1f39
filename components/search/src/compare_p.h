// The state and private procedures of a Compare object: the job (compare.cpp) and the matching of
// one application (matching.cpp).
#pragma once

#include "brcLocator/compare.h"

#include "applications_p.h"
#include "apptypes_p.h"
#include "candidates_p.h"
#include "crc_p.h"
#include "eventhandler_p.h"
#include "fileproperties_p.h"
#include "foundfiles_p.h"
#include "jobframe_p.h"

#include "files/filesystem.h"
#include "files/pathresolver.h"
#include "xml/xml.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brcLocator {

// 0 for an exponent below 1, else 2^(exponent - 1) with exponents above 15 counted as 15.
int32_t FileWeight(int32_t exponent);
// 0 for an exponent below 1, else 2^(exponent - 1); exponents above 15 count as 15.
int32_t PropertyWeight(int16_t exponent);

class Compare::Private {
public:
    Private(const files::Environment *environment, CompareEvents *events);

    void Match();    // the job
    void AppMatch(); // the application loop

    bool MatchApplication(const Application &data);
    // `ownCandidates`: no other version's candidate can be this version's (see CandidatesLeave).
    // `departs`: no candidate of the application can stay (see MatchApplication).
    bool MatchVersion(const ApplicationValues &app, const Application &data, Application::Index version,
                      bool ownCandidates, bool departs);
    // CandidatesLeave, and the version's weights add up without overflow.
    bool VersionDeparts(const Application &data, Application::Index version, bool ownCandidates) const;
    // True when every candidate of the version would be removed again by RemoveIncompleteApps (a
    // file of weight that no found file bears the name of), and making none changes nothing else:
    // its candidates are its own, its files are the candidates' (no file nested deeper, every id
    // found again as written). False when in doubt.
    bool CandidatesLeave(const Application &data, Application::Index version,
                         const std::vector<Application::Index> &files, bool ownCandidates) const;
    // A file's property test (a p), read from the data once for every found file of its name.
    // What could not be read is kept, to be reported again at each test as reading it anew would.
    struct PropertyTest {
        int16_t type = 0;
        int32_t weight = 0;
        std::exception_ptr typeFailure, weightFailure;
        std::string expected;           // p_value
        std::string lowered;            // ... lower-cased, for the checksum and version tests
        std::optional<int64_t> size;    // ... as a whole number
        std::optional<std::string> date; // ... as a date
    };
    static std::vector<PropertyTest> PrepareTests(const Application &data, Application::Index file);

    // What one found file gives for a file of the data (its name, relative path and full-path
    // flag), the same for every application that names it: whether its folder fits, whether it
    // exists, and the place it would take. Kept for the job, by the order of the name's found files.
    struct FoundPlace {
        CandidateTree::PlaceId place = 0;
        bool fits = false;
        bool exists = false;
        bool sameName = true; // reached by this name, so its readings are the kept ones
        // Once asked: whether its checksum, its date, was read without a failure (-1: not asked).
        int8_t checksumRead = -1;
        int8_t dateRead = -1;
    };
    // The readings a file's tests take, when the tests themselves can report nothing (every one
    // reads as it should); nothing otherwise.
    struct QuietReadings {
        bool checksum = false;
        bool date = false;
        size_t Kind() const { return (checksum ? 1 : 0) + (date ? 2 : 0); }
    };
    struct FileFinds {
        std::vector<FoundPlace> found;
        // By QuietReadings::Kind: every found file of the name gives its place, with no test and
        // no reading left to take (QuietFind gave each one): what most applications that name it
        // meet.
        std::array<bool, 4> settled{};
    };
    static std::optional<QuietReadings> QuietTests(const std::vector<PropertyTest> &tests);
    // For an application none of whose candidates can stay: the `index`th found file `row` of the
    // name, when testing it could report nothing (it does not fit, does not exist, or the readings
    // `quiet` asks for were taken without a failure); nothing when it must be tested as any other.
    const FoundPlace *QuietFind(FileFinds &finds, size_t index, const FoundFile &row, const std::string &name,
                                const std::string &relativePath, bool fullPath, QuietReadings quiet);
    // False when the found file no longer exists; the weights are the sums over the file's tests.
    bool MatchFile(const FoundFile &found, const std::string &fileName, const std::vector<PropertyTest> &tests,
                   int32_t &possible, int32_t &achieved);

    const files::FileSystem &FileSystem() const;
    void RaiseStatusUpdate();
    void RaiseMatchUpdate(const std::string &appName, int32_t appType, bool matched);

    LoggerScope m_scope; // first: ends after everything that may still report
    CompareEvents *m_events = nullptr;
    std::unique_ptr<files::FileSystem> m_fileSystem;
    CRC m_crc;
    // The search data: as text, with a document holding only its root, when the text is shaped as
    // a search writes it; else (malformed or unusual) as a whole document.
    xml::Document m_searchData;
    std::string m_searchText;
    bool m_searchHasFile = false;
    // The application data as text: read one application at a time, its tree would be the
    // largest thing the job holds. Shared with whoever handed it in, never changed.
    std::shared_ptr<const std::string> m_appText;
    std::string_view AppText() const { return m_appText ? std::string_view(*m_appText) : std::string_view(); }
    xml::Document m_installed;
    xml::Document m_result;
    ApplicationReader m_reader;
    FoundFiles m_found;
    // The name keys of the application data's files, hashed (FoundFiles::NameHash): the only
    // names the matching looks up.
    std::vector<uint64_t> m_lookedUp;
    // What the job learnt of the disk: folders as listed, and each found file's readings.
    std::unique_ptr<files::PathResolver> m_resolver;
    struct KeptReadings {
        std::string name; // the data's name the file was reached by
        std::unique_ptr<FileReadings> readings;
    };
    std::vector<KeptReadings> m_readings; // by FoundFile::row
    std::unordered_map<std::string, FileFinds> m_finds; // by name, relative path and flag
    CandidateTree m_tree;
    AppTypeSelection m_appTypes;
    uint64_t m_appSerial = 0;
    int32_t m_totalApps = 0;
    int32_t m_appCount = 0;
    int32_t m_matchCount = 0;
    std::chrono::system_clock::time_point m_startTime;
    std::chrono::system_clock::time_point m_endTime;

    std::string m_delimiter = "|";
    std::string m_appTypesText;
    bool m_autoAppTypes = false;

    JobFrame m_frame{"Compare"}; // last: its timer goes first
};

} // namespace brcLocator
