// One data file on disk, read and written whole as text.
//
// On its way to and from the disk the text may carry a style-sheet header (an xml-stylesheet
// processing instruction naming the view that renders the file), may be compressed and may be
// encrypted, in that order; reading undoes it in reverse. The store knows nothing of the XML inside.
// A missing file is created on first read as the bare root element "<" + XMLRoot() + "/>".
//
// A file is replaced atomically: a failed or interrupted write leaves the previous file whole, and
// the temporary file of a writer killed before its rename is taken back by the next store that
// sets that file or writes it.
// Every failure throws com::Error with the source of the method or accessor called.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace codec {
class KeySource;
}

namespace kstData {

class Store {
public:
    // A data file larger than this is none of ours: it is refused unread.
    static constexpr uint64_t kMaxDataFileBytes = uint64_t{1} << 30;

    Store(); // the encryption key is the codec layer's registry setting
    explicit Store(std::shared_ptr<codec::KeySource> keys);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    bool Encrypt() const;
    void SetEncrypt(bool value);
    bool Compress() const;
    void SetCompress(bool value);

    // Setting the file reads it at once (creating it when missing, so set XMLRoot, Encrypt and
    // Compress first) and takes XSLTFile from its header. On failure the new path stays set and
    // XSLTFile keeps its old value. What killed writers of the file left beside it goes first.
    const std::string &DataFile() const;
    void SetDataFile(std::string_view path);

    const std::string &XMLRoot() const; // "data" until set
    void SetXMLRoot(std::string_view root);

    // Setting the style sheet rewrites the file with the new header and the body unchanged; an
    // empty reference writes no header. A reference holding a double quote or "?>" would end the
    // header early and is refused.
    const std::string &XSLTFile() const;
    void SetXSLTFile(std::string_view reference);

    // The file's text, header included; empty text when DataFile is empty. Only a regular file is
    // read (never through a link at its name, never waiting on a named pipe there); what else
    // stands at its name is refused and left as it is.
    std::string ReadData();
    // The text of another file, packed as `encrypted` and `compressed` say, read with this store's
    // key, header included: a new file looked at before it takes DataFile's place. A missing file
    // is an error, not created; DataFile and XSLTFile stay as they are.
    std::string ReadDataFrom(std::string_view path, bool encrypted, bool compressed);
    // Replaces the data file with `text` as it is, no header put in front or taken off, packed as
    // the store's flags say; or with `packed`, the bytes of that text already packed so (a file
    // taken as it came). False, with nothing written, when DataFile is empty.
    bool ReplaceData(std::string_view text, std::optional<std::string_view> packed = std::nullopt);
    // Writes the store's header followed by data less the header it carried; false, with
    // nothing written, when DataFile is empty.
    bool WriteData(std::string_view data);
    // True when no file is left (also when there was none).
    bool DeleteDataFile();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace kstData
