/*
 * Keeps one data file's settings and reads and writes that file through the shared file routines.
 * Private holds the path, the encrypt and compress flags, the root name for a new file and the
 * style-sheet reference. Setting DataFile clears leftovers and takes the reference from the file's
 * header; setting XSLTFile rewrites the file under a new header. With no DataFile set, reads give
 * "", writes give false and deletion gives true.
 */
#include "kstData/store.h"

#include "errors_p.h"
#include "general_p.h"
#include "store_p.h"

#include "codec/keysource.h"

namespace kstData {

namespace {
constexpr std::string_view Module = "Store";
}

std::string BuildHeader(std::string_view xsltFile)
{
    if (xsltFile.empty())
        return {};
    std::string header(HeaderOpening);
    header.append(xsltFile).append(HeaderEndMark);
    return header;
}

std::string_view ExtractHeader(std::string_view text)
{
    if (!text.starts_with("<?"))
        return {};
    const size_t close = text.find("?>");
    // Any leading instruction whose first "?>" follows a double quote counts. A close position
    // below 3 leaves no room for a quote after "<?".
    if (close == std::string_view::npos || close < 3 || text[close - 1] != '"')
        return {};
    return text.substr(0, close + 2);
}

std::string HeaderReference(std::string_view header)
{
    const size_t opening = header.find(HeaderOpening);
    if (opening == std::string_view::npos)
        return {};
    const size_t start = opening + HeaderOpening.size();
    const size_t end = header.find(HeaderEndMark, start);
    // Without an end mark, the reference runs to the end of the header; BuildHeader("s.xsl") reads
    // back as "s.xsl".
    return std::string(header.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

class Store::Private {
public:
    explicit Private(std::shared_ptr<codec::KeySource> keys) : keys(std::move(keys)) {}

    std::shared_ptr<codec::KeySource> keys;
    bool encrypt = false;
    bool compress = false;
    std::string dataFile;
    std::string xmlRoot = "data";
    std::string xsltFile;
};

Store::Store() : Store(codec::RegistryKeySource()) {}

Store::Store(std::shared_ptr<codec::KeySource> keys) : d(std::make_unique<Private>(std::move(keys))) {}

Store::~Store() = default;

bool Store::Encrypt() const { return d->encrypt; }
void Store::SetEncrypt(bool value) { d->encrypt = value; }
bool Store::Compress() const { return d->compress; }
void Store::SetCompress(bool value) { d->compress = value; }
const std::string &Store::XMLRoot() const { return d->xmlRoot; }
void Store::SetXMLRoot(std::string_view root) { d->xmlRoot = root; }
const std::string &Store::DataFile() const { return d->dataFile; }
const std::string &Store::XSLTFile() const { return d->xsltFile; }

void Store::SetDataFile(std::string_view path)
{
    Guarded(Module, com::LetAccessor("DataFile"), [&] {
        // Stored before the read, so the read uses the new path, and a failure leaves the path
        // stored with the old reference.
        d->dataFile = path;
        TakeBackLeftovers(d->dataFile);
        // GetXSLT: the reference of the header the file carries now.
        const std::string reference = Guarded(Module, "GetXSLT", [&] {
            // Reading may create the file; that file's header then carries the reference held
            // before, which is read back here.
            return HeaderReference(ExtractHeader(ReadData()));
        });
        d->xsltFile = reference;
    });
}

void Store::SetXSLTFile(std::string_view reference)
{
    Guarded(Module, com::LetAccessor("XSLTFile"), [&] {
        // Either would end the header early, and HeaderReference would then read back only the
        // part before it.
        if (reference.find('"') != std::string_view::npos || reference.find("?>") != std::string_view::npos)
            throw com::Error(com::UnspecifiedError, {},
                             "A style sheet reference may hold neither a double quote nor \"?>\": "
                                 + std::string(reference));
        d->xsltFile = reference;
        // SetXSLT: the body read back, written with the new header.
        Guarded(Module, "SetXSLT", [&] {
            // WriteData strips the old header from what is read and puts the new one in front.
            if (!d->dataFile.empty())
                WriteData(ReadData());
        });
    });
}

std::string Store::ReadData()
{
    return Guarded(Module, "ReadData", [&] {
        if (d->dataFile.empty())
            return std::string();
        // Only where nothing stands: a link, a pipe or a folder at the name is refused as it is.
        if (!AnythingAt(d->dataFile))
            WriteData("<" + d->xmlRoot + "/>");
        return ReadTextFile(d->dataFile, d->encrypt, d->compress, d->keys);
    });
}

std::string Store::ReadDataFrom(std::string_view path, bool encrypted, bool compressed)
{
    return Guarded(Module, "ReadDataFrom",
                   [&] { return ReadTextFile(std::string(path), encrypted, compressed, d->keys); });
}

bool Store::ReplaceData(std::string_view text, std::optional<std::string_view> packed)
{
    return Guarded(Module, "ReplaceData", [&] {
        if (d->dataFile.empty())
            return false;
        // packed is already in stored form and is written as it stands, with text ignored; neither
        // form gets a new header.
        if (packed)
            return WriteTextFile(d->dataFile, *packed, false, false, d->keys);
        return WriteTextFile(d->dataFile, text, d->encrypt, d->compress, d->keys);
    });
}

bool Store::WriteData(std::string_view data)
{
    return Guarded(Module, "WriteData", [&] {
        if (d->dataFile.empty())
            return false;
        const std::string_view oldHeader = ExtractHeader(data);
        // The data's own header, if any, is dropped and the current one is put in front: with
        // reference b.xsl, a text whose header names a.xsl gets one naming b.xsl. An empty
        // reference writes no header.
        const std::string text = BuildHeader(d->xsltFile).append(data.substr(oldHeader.size()));
        return WriteTextFile(d->dataFile, text, d->encrypt, d->compress, d->keys);
    });
}

bool Store::DeleteDataFile()
{
    return Guarded(Module, "DeleteDataFile", [&] {
        if (d->dataFile.empty())
            return true;
        return DeleteTextFile(d->dataFile);
    });
}

} // namespace kstData
