#include "compare_p.h"

#include "fileproperties_p.h"
#include "general_p.h"
#include "numbers_p.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace brcLocator {

namespace {

constexpr std::string_view Module = "Compare";

// Property types of p_type.
enum PropertyType : int16_t { Checksum = 1, Size = 2, Version = 3, DateCreated = 4 };

} // namespace

int32_t FileWeight(int32_t exponent)
{
    if (exponent < 1)
        return 0;
    return int32_t{1} << (std::min(exponent, 15) - 1);
}

int32_t PropertyWeight(int16_t exponent)
{
    if (exponent < 1)
        return 0;
    return int32_t{1} << (std::min<int16_t>(exponent, 15) - 1);
}

bool Compare::Private::MatchApplication(const Application &data)
{
    Procedure proc(Module, "MatchApplication");
    static const std::string source = com::Source(ProjectName, Module, "MatchApplication");
    ApplicationValues app;
    // Without its id an application cannot be filed; it is logged and left out.
    if (!proc.Run([&] { app.id = ReadLong(data.Attribute(0, "a_id"), "a_id", source); }))
        return false;
    app.name = data.Attribute(0, "a_name");
    app.category = data.Attribute(0, "a_cat");
    app.type = data.Attribute(0, "a_type");
    app.entryType = data.Attribute(0, "a_e_type");
    app.parent = data.Attribute(0, "a_parent");
    app.serial = ++m_appSerial;

    const std::vector<Application::Index> versions = data.Descendants(0, "v");
    // A version's candidates are its own only when no other version of the application (nor an
    // earlier application of the same id) can meet them by their v_id.
    bool ownCandidates = !m_tree.Made(app.id);
    for (size_t i = 0; ownCandidates && i < versions.size(); ++i)
        for (size_t j = 0; ownCandidates && j < i; ++j)
            ownCandidates = data.Attribute(versions[i], "v_id") != data.Attribute(versions[j], "v_id");

    // An application none of whose candidates can stay (not installed: most of the data) leaves
    // nothing but the numbers its candidates' new places would have taken. Its found files are
    // then taken by the places they give, not one by one.
    const bool departs = ownCandidates && m_fileSystem && !versions.empty() &&
                         std::all_of(versions.begin(), versions.end(), [&](Application::Index version) {
                             return VersionDeparts(data, version, ownCandidates);
                         });

    bool found = false;
    for (const Application::Index version : versions) {
        m_frame.Yield();
        bool versionFound = false;
        proc.Run([&] { versionFound = MatchVersion(app, data, version, ownCandidates, departs); });
        found = found || versionFound;
    }
    if (departs)
        proc.Run([&] { m_tree.NumberNotedPlaces(); });
    return found;
}

bool Compare::Private::VersionDeparts(const Application &data, Application::Index version, bool ownCandidates) const
{
    const std::vector<Application::Index> files = data.Descendants(version, "f");
    // The weight sum as MatchVersion makes it, which must not overflow.
    int32_t possibleWeight = 0;
    for (const Application::Index file : files) {
        const auto exponent = ParseWhole(data.Attribute(file, "f_weight"));
        if (!exponent || *exponent < INT32_MIN || *exponent > INT32_MAX)
            continue;
        if (__builtin_add_overflow(possibleWeight, FileWeight(static_cast<int32_t>(*exponent)), &possibleWeight))
            return false;
    }
    return CandidatesLeave(data, version, files, ownCandidates);
}

std::optional<Compare::Private::QuietReadings> Compare::Private::QuietTests(const std::vector<PropertyTest> &tests)
{
    QuietReadings quiet;
    for (const PropertyTest &test : tests) {
        if (test.typeFailure || test.weightFailure || test.type < Checksum || test.type > DateCreated ||
            (test.type == Size && !test.size) || (test.type == DateCreated && !test.date))
            return std::nullopt;
        quiet.checksum = quiet.checksum || test.type == Checksum;
        quiet.date = quiet.date || test.type == DateCreated;
    }
    return quiet;
}

const Compare::Private::FoundPlace *Compare::Private::QuietFind(FileFinds &finds, size_t index, const FoundFile &row,
                                                                const std::string &name,
                                                                const std::string &relativePath, bool fullPath,
                                                                QuietReadings quiet)
{
    // The found files of a name come in the same order for every file of that name.
    if (index == finds.found.size()) {
        FoundPlace &found = finds.found.emplace_back();
        const std::string &installFolder =
            relativePath.empty() ? row.EncodedFolder() : ConvertPath(relativePath, row.EncodedFolder(), fullPath);
        found.fits = !installFolder.empty();
        if (found.fits) {
            if (!m_resolver)
                m_resolver = std::make_unique<files::PathResolver>(FileSystem());
            KeptReadings &kept = m_readings.at(row.row);
            if (!kept.readings) {
                kept.readings = std::make_unique<FileReadings>(
                    *m_resolver,
                    FoundFilePath(row.LocalMachine(), row.Machine(), row.Drive(), row.folder->DiskFolder, name));
                kept.name = name;
            }
            found.sameName = kept.name == name;
            found.exists = found.sameName && kept.readings->Exists();
            if (found.exists)
                found.place = m_tree.InternPlace(row.Machine(), row.EncodedMachine(), row.Drive(), row.EncodedDrive(),
                                                 installFolder);
        }
    }
    FoundPlace &found = finds.found[index];
    if (!found.fits || (found.sameName && !found.exists))
        return &found;
    if (!found.sameName)
        return nullptr;
    const auto read = [&](int8_t &state, bool checksum, bool date) {
        if (state < 0)
            state = m_readings.at(row.row).readings->Prepare(m_crc, checksum, date) ? 1 : 0;
        return state == 1;
    };
    if ((quiet.checksum && !read(found.checksumRead, true, false)) || (quiet.date && !read(found.dateRead, false, true)))
        return nullptr;
    return &found;
}

bool Compare::Private::CandidatesLeave(const Application &data, Application::Index version,
                                       const std::vector<Application::Index> &files, bool ownCandidates) const
{
    if (!ownCandidates || files != data.Children(version, "f"))
        return false;
    bool leave = false;
    for (const Application::Index file : files) {
        // UpdateFileDetails finds each file of the version by its id, and will report none missing.
        const std::string_view idText = data.Attribute(file, "f_id");
        const auto id = ParseWhole(idText);
        if (id && (*id < INT32_MIN || *id > INT32_MAX || std::to_string(*id) != idText))
            return false;
        // A file of weight that no found file bears the name of is missing from every candidate.
        const auto weight = ParseDecimal(data.Attribute(file, "f_weight"));
        if (weight && *weight > 0 &&
            m_found.Filter(EncodeAttribute(LowerCase(data.Attribute(file, "f_name")))).empty())
            leave = true;
    }
    return leave;
}

bool Compare::Private::MatchVersion(const ApplicationValues &app, const Application &data,
                                    Application::Index version, bool ownCandidates, bool departs)
{
    Procedure proc(Module, "MatchVersion");
    static const std::string source = com::Source(ProjectName, Module, "MatchVersion");
    const std::vector<Application::Index> files = data.Descendants(version, "f");

    int32_t possibleWeight = 0;
    bool overflow = false;
    for (const Application::Index file : files)
        proc.Run([&] {
            const int32_t weight = FileWeight(ReadLong(data.Attribute(file, "f_weight"), "f_weight", source));
            if (__builtin_add_overflow(possibleWeight, weight, &possibleWeight)) {
                overflow = true;
                throw com::Error(6, source, "Overflow");
            }
        });
    // Candidates that RemoveIncompleteApps will take again are not made; what they would have
    // left behind (the numbers of the places they made) is.
    const bool leave = !overflow && CandidatesLeave(data, version, files, ownCandidates);

    bool result = false;
    std::shared_ptr<const CandidateTree::Version> copy; // made with the version's first candidate
    for (const Application::Index file : files) {
        m_frame.Yield();
        int32_t fileId = 0;
        int32_t fileWeight = 0;
        // A file without a readable id or weight is outside the data: logged and not looked for.
        if (!proc.Run([&] { fileId = ReadLong(data.Attribute(file, "f_id"), "f_id", source); },
                      [&] { fileWeight = FileWeight(ReadLong(data.Attribute(file, "f_weight"), "f_weight", source)); }))
            continue;
        const std::string name = LowerCase(data.Attribute(file, "f_name"));
        const std::vector<const FoundFile *> rows = m_found.Filter(EncodeAttribute(name));
        if (rows.empty())
            continue;
        const std::string relativePath = LowerCase(data.Attribute(file, "f_relpath"));
        const bool fullPath = data.Attribute(file, "f_fullpath") == "True";
        const std::vector<PropertyTest> tests = PrepareTests(data, file);
        // Of an application none of whose candidates can stay, a found file whose test could
        // report nothing only tells the place it takes; what it gives is kept for every file of
        // the data that names it. The others are tested one by one. Once every found file of the
        // name told its place so, the next applications that name it take the places in a plain
        // pass, yielding around each found file all the same.
        std::optional<QuietReadings> quiet;
        FileFinds *finds = nullptr;
        if (departs && (quiet = QuietTests(tests))) {
            std::string key = name;
            key.append(1, '\x01').append(relativePath).append(fullPath ? "\x01" "1" : "\x01" "0");
            finds = &m_finds[std::move(key)];
        }

        if (finds && finds->settled[quiet->Kind()]) {
            for (const FoundPlace &found : finds->found) {
                m_frame.Yield();
                if (found.exists) {
                    m_tree.NotePlace(found.place);
                    result = true;
                }
                m_frame.Yield();
            }
            continue;
        }

        bool settled = finds != nullptr;
        std::string converted;
        for (size_t index = 0; index < rows.size(); ++index) {
            const FoundFile *row = rows[index];
            m_frame.Yield();
            if (finds) {
                if (const FoundPlace *found = QuietFind(*finds, index, *row, name, relativePath, fullPath, *quiet)) {
                    if (found->exists) {
                        m_tree.NotePlace(found->place);
                        result = true;
                    }
                    m_frame.Yield();
                    continue;
                }
                settled = false;
            }
            // Without a relative path every found file's folder is the installation folder.
            if (!relativePath.empty())
                converted = ConvertPath(relativePath, row->EncodedFolder(), fullPath);
            const std::string &installFolder = relativePath.empty() ? row->EncodedFolder() : converted;
            int32_t possible = 0;
            int32_t achieved = 0;
            bool exists = false;
            if (!installFolder.empty())
                proc.Run([&] { exists = MatchFile(*row, name, tests, possible, achieved); });
            m_frame.Yield();
            if (!exists)
                continue;
            proc.Run([&] {
                if (departs) {
                    m_tree.NotePlace(m_tree.InternPlace(row->Machine(), row->EncodedMachine(), row->Drive(),
                                                        row->EncodedDrive(), installFolder));
                    return;
                }
                if (leave) {
                    m_tree.PlaceInstallation(row->Machine(), row->EncodedMachine(), row->Drive(), row->EncodedDrive(),
                                             installFolder);
                    return;
                }
                CandidateTree::Candidate *candidate =
                    m_tree.GetInstallation(row->Machine(), row->EncodedMachine(), row->Drive(), row->EncodedDrive(),
                                           installFolder, app, data, version, copy, possibleWeight,
                                           static_cast<int32_t>(files.size()));
                if (candidate)
                    m_tree.UpdateFileDetails(candidate, fileId, possible, achieved, fileWeight);
            });
            result = true;
        }
        if (settled)
            finds->settled[quiet->Kind()] = true;
    }
    return result;
}

std::vector<Compare::Private::PropertyTest> Compare::Private::PrepareTests(const Application &data,
                                                                         Application::Index file)
{
    static const std::string source = com::Source(ProjectName, Module, "MatchFile");
    std::vector<PropertyTest> tests;
    for (const Application::Index property : data.Descendants(file, "p")) {
        PropertyTest &test = tests.emplace_back();
        try {
            test.type = ReadInteger(data.Attribute(property, "p_type"), "p_type", source);
        } catch (...) {
            test.typeFailure = std::current_exception();
        }
        try {
            test.weight = PropertyWeight(ReadInteger(data.Attribute(property, "p_weight"), "p_weight", source));
        } catch (...) {
            test.weightFailure = std::current_exception();
        }
        test.expected = data.Attribute(property, "p_value");
        test.lowered = LowerCase(test.expected);
        test.size = ParseWhole(test.expected);
        test.date = NormaliseDate(test.expected);
    }
    return tests;
}

bool Compare::Private::MatchFile(const FoundFile &found, const std::string &fileName,
                                 const std::vector<PropertyTest> &tests, int32_t &possible, int32_t &achieved)
{
    Procedure proc(Module, "MatchFile");
    static const std::string source = com::Source(ProjectName, Module, "MatchFile");
    if (!m_resolver)
        m_resolver = std::make_unique<files::PathResolver>(FileSystem());
    // The file is reached by the folder as the disk spells it and the name as the data gives it.
    // Names that encode alike (an apostrophe and "&apos;") share a row but not a file: only the
    // first name of a row is kept.
    const auto path = [&] {
        return FoundFilePath(found.LocalMachine(), found.Machine(), found.Drive(), found.folder->DiskFolder, fileName);
    };
    KeptReadings &kept = m_readings.at(found.row);
    std::unique_ptr<FileReadings> once;
    if (!kept.readings) {
        kept.readings = std::make_unique<FileReadings>(*m_resolver, path());
        kept.name = fileName;
    } else if (kept.name != fileName) {
        once = std::make_unique<FileReadings>(*m_resolver, path());
    }
    FileReadings &file = once ? *once : *kept.readings;
    if (!file.Exists())
        return false;

    // Each property is taken once, however many tests name it.
    std::optional<std::optional<std::string>> checksum;
    std::optional<std::string> version, date;
    std::optional<std::optional<uint64_t>> size;
    for (const PropertyTest &test : tests) {
        // What could not be read of the test is reported as reading it did.
        if (!proc.Run([&] { if (test.typeFailure) std::rethrow_exception(test.typeFailure); },
                      [&] { if (test.weightFailure) std::rethrow_exception(test.weightFailure); }))
            continue;
        possible += test.weight;
        bool equal = false;
        proc.Run([&] {
            switch (test.type) {
            case Checksum:
                if (!checksum)
                    checksum = file.Checksum(m_crc);
                equal = checksum->has_value() && LowerCase(**checksum) == test.lowered;
                break;
            case Size: {
                if (!size)
                    size = file.Size();
                if (!test.size)
                    throw com::Error(13, source, "Size '" + test.expected + "' is not a whole number");
                // 64-bit on both sides: sizes of 2 GiB and more compare as they are.
                equal = size->has_value() && *test.size >= 0 && **size == static_cast<uint64_t>(*test.size);
                break;
            }
            case Version:
                if (!version)
                    version = file.Version();
                equal = LowerCase(*version) == test.lowered;
                break;
            case DateCreated: {
                if (!date)
                    date = file.Date();
                if (!test.date)
                    throw com::Error(13, source, "Date '" + test.expected + "' is not a date");
                equal = *date == *test.date;
                break;
            }
            default:
                throw com::Error(UnknownPropertyTypeError, source, "Unknown property type: " + std::to_string(test.type));
            }
        });
        if (equal)
            achieved += test.weight;
    }
    return true;
}

} // namespace brcLocator
