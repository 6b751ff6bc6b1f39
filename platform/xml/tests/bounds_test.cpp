// What one reader of the XML layer takes, every reader takes, and what one refuses, all refuse:
// the bound on an element's attributes, measured before the parser reads the element, and the
// parser's own bounds, which the check of a kept text refuses as the tree it defers would.
#include "readers.h"

#include "testsupport/encoded.h"
#include "testsupport/memorylimit.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <string>

namespace {

using testsupport::Encoded;
using testsupport::Utf16Le;

double ThreadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The element "c" with `count` more attributes than its "a", or namespace declarations; `inside`
// stands before it in the document element, `after` after it.
std::string Crowded(size_t count, bool namespaces, const std::string &before = "", const std::string &inside = "",
                    const std::string &after = "")
{
    std::string element = before + "<r>" + inside + "<c a=\"x\"";
    for (size_t i = 0; i < count; ++i)
        element += (namespaces ? " xmlns:p" : " b") + std::to_string(i) + (namespaces ? "=\"urn:p\"" : "=\"\"");
    return element + "/>" + after + "</r>";
}

// A comment after "<r>" whose "--" ends at `end`, the ">" after it being the byte at `end`.
std::string CommentEndingAt(size_t end)
{
    const std::string open = "<!-- ";
    return open + std::string(end - std::string_view("<r>").size() - open.size() - 2, 'x') + "-->";
}

// Regression: the data downloaded by the update was parsed whatever its markup, and the XML library
// checks each attribute of an element against all those before it: 100,000 attributes on one element
// took 24 s, 100,000 namespace declarations up to 26 s, with the window's loop still.
TEST(MarkupBound, AnElementOfMoreAttributesThanTakenIsRefusedByEveryReaderBeforeItIsParsed)
{
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!-- Caf\xC3\xA9 -->";
    const struct {
        const char *name;
        std::string bytes;
        bool taken;
    } cases[] = {
        {"256 attributes", Crowded(255, false), true},
        {"257 attributes", Crowded(256, false), false},
        {"256 namespace declarations", Crowded(255, true), true},
        {"100,000 attributes", Crowded(100'000, false), false},
        {"100,000 namespace declarations", Crowded(100'000, true), false},
        {"100,000 attributes in UTF-16", Utf16Le(Crowded(100'000, false)), false},
        {"100,000 namespace declarations in ISO-8859-1, behind 8 KB",
         Encoded(Crowded(100'000, true, latin1 + "<!--" + std::string(8000, 'x') + "-->"), "ISO-8859-1"), false},
        // Regression: what is no start tag was counted as one: every "=" of a comment, a CDATA
        // section or a processing instruction an attribute; and a quote there hid the attributes
        // of the elements after it.
        {"a comment of 300 \"=\"", Crowded(0, false, "", "<!-- " + std::string(300, '=') + " -->"), true},
        {"a CDATA section of 300 \"=\"", Crowded(0, false, "", "<![CDATA[" + std::string(300, '=') + "]]>"), true},
        {"a processing instruction of 300 \"=\"", Crowded(0, false, "", "<?pi " + std::string(300, '=') + "?>"),
         true},
        // Many, so that the pieces the parser is handed end inside some of them.
        {"40 comments, CDATA sections and instructions of 300 \"=\"", Crowded(0, false, "", [] {
             std::string many;
             for (int i = 0; i < 40; ++i)
                 many += "<!-- " + std::string(300, '=') + " --><![CDATA[" + std::string(300, '=') + "]]><?pi " +
                         std::string(300, '=') + "?>";
             return many;
         }()),
         true},
        {"300 \"=\" in a comment before the document element",
         Crowded(0, false, "<!-- " + std::string(300, '=') + " -->"), true},
        {"257 attributes after a comment with an apostrophe",
         Crowded(256, false, "", "<!-- it's -->", "<!-- ' -->"), false},
        {"257 attributes after a comment that holds \"]]>\" and \"?>\"",
         Crowded(256, false, "", "<!-- ]]> ?> ' -->", "<!-- ' -->"), false},
        // Regression guard: the end of a comment is told by the two characters before its ">",
        // which the piece before may hold. The pull parsers are handed 4,000 bytes at a time, the
        // child reader 64 KiB.
        {"257 attributes after a comment whose \"--\" ends a piece of 4,000 bytes",
         Crowded(256, false, "", CommentEndingAt(4000)), false},
        {"257 attributes after a comment whose \"--\" ends a second piece of 4,000 bytes",
         Crowded(256, false, "", CommentEndingAt(8000)), false},
        {"257 attributes after a comment whose \"--\" ends a piece of 64 KiB",
         Crowded(256, false, "", CommentEndingAt(64 * 1024)), false},
    };
    const testsupport::TempDir folder("xml-bounds");
    for (const auto &c : cases) {
        for (const xmltest::Reader &reader : xmltest::kReaders) {
            SCOPED_TRACE(std::string(reader.name) + ", " + c.name);
            const double start = ThreadCpuSeconds();
            const std::string read = reader.read(c.bytes, folder);
            const double spent = ThreadCpuSeconds() - start;
            if (c.taken) {
                EXPECT_EQ(read, reader.readsText ? "x|" : "x");
                continue;
            }
            EXPECT_TRUE(read.starts_with("refused: ") &&
                        read.ends_with("an element has more than 256 attributes (namespace declarations included), "
                                       "more than is taken"))
                << read.substr(0, 200);
            // Measured, not parsed: milliseconds; parsed, seconds.
            EXPECT_LT(spent, 2.0);
        }
    }
}

// Regression: the check of a kept text took a text node past the parser's bound and a UTF-8
// byte-order mark, which the tree's build then refused: the first read of the document threw, and a
// data file stored so loaded at no next start.
TEST(KeptText, EveryReaderTakesWhatTheCheckTakes)
{
    constexpr size_t kBound = 10'000'000; // the XML library's bound on one text
    const auto text = [](size_t bytes) { return "<r><c a=\"x\">" + std::string(bytes, 't') + "</c></r>"; };
    const auto sections = [](size_t bytes) {
        return "<r><c a=\"x\"><![CDATA[" + std::string(bytes / 2, 't') + "]]><![CDATA[" +
               std::string(bytes - bytes / 2, 't') + "]]></c></r>";
    };
    const auto referenced = [](size_t bytes) {
        return "<r><c a=\"x\">" + std::string(bytes - 1, 't') + "&amp;</c></r>";
    };
    const struct {
        const char *name;
        std::string bytes;
        bool taken;
    } cases[] = {
        {"a text at the bound", text(kBound), true},
        {"a text a byte past the bound", text(kBound + 1), false},
        {"CDATA sections that join past the bound", sections(kBound + 1), false},
        {"a text and a reference that join past the bound", referenced(kBound + 1), false},
        {"a text past the bound in UTF-16", Utf16Le(text(kBound + 1)), false},
        {"a UTF-8 byte-order mark", std::string(testsupport::kUtf8Mark) + text(3), true},
        {"a UTF-8 byte-order mark and a declaration",
         std::string(testsupport::kUtf8Mark) + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + text(3), true},
    };
    const testsupport::TempDir folder("xml-kept");
    for (const auto &c : cases) {
        for (const xmltest::Reader &reader : xmltest::kReaders) {
            SCOPED_TRACE(std::string(reader.name) + ", " + c.name);
            std::string read;
            EXPECT_NO_THROW(read = reader.read(c.bytes, folder));
            EXPECT_EQ(read.starts_with("refused"), !c.taken) << read.substr(0, 200);
        }
    }
}

} // namespace

namespace {

// The address space the process takes now, in bytes.
rlim_t AddressSpace()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:"))
            return static_cast<rlim_t>(std::stoull(line.substr(7))) << 10;
    }
    return 0;
}

// The element "c", then `count` texts of `bytes` bytes of TSCII, each the byte of a syllable of four
// characters, twelve bytes of UTF-8.
std::string TsciiTexts(int count, size_t bytes)
{
    std::string document = "<?xml version=\"1.0\" encoding=\"TSCII\"?><r><c a=\"x\"/>";
    for (int i = 0; i < count; ++i)
        document += "<t>" + std::string(bytes, '\x82') + "</t>";
    return document + "</r>";
}

// Regression: memory that ran out while a document was read ended in std::bad_alloc, which the data
// update showed as it was ("frmMain.kstFileTransfer_Stopped: std::bad_alloc"). Every reader refuses
// the document in words, whatever ran out.
TEST(MemoryBound, AReadThatRunsOutOfMemoryIsRefusedInWords)
{
    if (!testsupport::kMemoryFiguresMeanSomething)
        GTEST_SKIP() << "the address sanitizer needs the address space";
    // 960 MiB of text once read (80 MiB of TSCII, a syllable of twelve bytes of UTF-8 a byte), under
    // the layer's bound, with 400 MiB of room.
    const std::string bytes = TsciiTexts(80, size_t{1} << 20);
    const rlim_t limit = AddressSpace() + (rlim_t{400} << 20);
    const testsupport::TempDir folder("xml-memory");
    for (const xmltest::Reader &reader : xmltest::kReaders) {
        SCOPED_TRACE(reader.name);
        const testsupport::BoundedRun run = testsupport::WithMemoryLimit(limit, [&] { return reader.read(bytes, folder); });
        EXPECT_TRUE(run.said.starts_with("refused: ")) << run.said.substr(0, 200);
        EXPECT_EQ(run.said.find("bad_alloc"), std::string::npos) << run.said.substr(0, 200);
    }
}

// Regression: where memory ran out while the tree of a kept text was built, once something looked
// at it, an error nobody caught ended the program ("the document's kept text no longer loads"),
// and the tree loaders said "xmlSAX2Characters". Each says that memory ran out; the kept text's
// document is left empty, as a load that fails is.
TEST(MemoryBound, ATreeThatRunsOutOfMemorySaysSo)
{
    if (!testsupport::kMemoryFiguresMeanSomething)
        GTEST_SKIP() << "the address sanitizer needs the address space";
    // 96 MB of text once read (TSCII, a syllable of twelve bytes of UTF-8 a byte), in texts under
    // the parser's bound on one. Its check takes about 110 MiB, its tree as much again.
    const std::string bytes = TsciiTexts(10, 800'000);
    const std::string noMemory = "there is not enough memory to read the document";
    const auto loadedBy = [&bytes](bool (xml::Document::*load)(std::string_view)) {
        return [&bytes, load] {
            xml::Document doc;
            return (doc.*load)(bytes) ? std::string("loaded") : doc.ParseError();
        };
    };
    const struct {
        const char *name;
        rlim_t room;
        std::function<std::string()> read;
        std::string said;
    } cases[] = {
        {"LoadXml", rlim_t{100} << 20, loadedBy(&xml::Document::LoadXml), noMemory},
        {"LoadCompactXml", rlim_t{100} << 20, loadedBy(&xml::Document::LoadCompactXml), noMemory},
        {"LoadKeepingText, then its tree", rlim_t{180} << 20,
         [&] {
             xml::Document doc;
             if (!doc.LoadKeepingText(bytes))
                 return "not taken: " + doc.ParseError();
             const xml::Node root = doc.DocumentElement();
             return std::string(root ? "a tree" : "no tree") + (doc.LoadedText() ? ", the text kept: " : ": ") +
                    doc.ParseError();
         },
         "no tree: " + noMemory},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const rlim_t limit = AddressSpace() + c.room;
        EXPECT_EQ(testsupport::WithMemoryLimit(limit, c.read).said, c.said);
    }
}

} // namespace
