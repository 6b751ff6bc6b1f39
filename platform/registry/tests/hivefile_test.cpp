/*
 * Checks that Serialise turns a HiveData tree of keys and values into text, and that Parse reads
 * that text back to the same tree, byte for byte. Parse returns a result whose data is empty when
 * it refuses the text. Its error then starts with "line N:" for the line at fault. Key paths and
 * value names are found regardless of case. The cases cover escaping of any byte, the exact
 * written layout, hand edits, damaged and cut files, and headers of earlier forms with or without
 * a byte order mark.
 */
#include "hivefile_p.h"

#include <gtest/gtest.h>

using registry::Hive;
using registry::detail::HiveData;
using registry::detail::Parse;
using registry::detail::Serialise;

TEST(HiveFile, KeepsEveryByteOfNamesAndTextsThroughTheFile)
{
    // Each text is stored both as a value and inside that value's name, so names face the same
    // bytes; the index appended keeps every name distinct.
    const std::string texts[] = {
        "",
        "plain",
        R"(C:\Games\"quoted"\)",
        "two\nlines\r\nand\ttab",
        std::string("nul\0inside", 10),
        "\x01\x1f\x7f controls",
        "caf\xc3\xa9 \xe2\x82\xac",  // UTF-8 passes unchanged
        "\xff latin-1 caf\xe9",      // bytes outside UTF-8 go out as escapes
        "cut \xe2\x82",
        "overlong \xc0\xaf, surrogate \xed\xa0\x80",
        "<kst_searchoptions>\n<s s_a_type=\"2\"/>\n</kst_searchoptions>",
        "\\x41 is not an escape once written",
    };
    HiveData data;
    auto &key = data.Ensure("SOFTWARE\\Brindlecote\\Kestrune");
    for (size_t i = 0; i < std::size(texts); ++i) key.Set("name " + texts[i] + std::to_string(i), texts[i]);
    // The largest DWORD, which must survive with no sign or overflow.
    key.Set("Number", uint32_t{4294967295u});

    const std::string file = Serialise(data, Hive::LocalMachine);
    // No NUL and no 0xff in the output means the NUL and non-UTF-8 bytes of the texts above went
    // out as escapes.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\0'), 0) << "the file must stay text";
    EXPECT_EQ(file.find('\xff'), std::string::npos) << "the file must stay UTF-8";

    auto parsed = Parse(file);
    ASSERT_TRUE(parsed.data) << parsed.error;
    // The lowercase path still finds the key because key paths match regardless of case; the
    // upper-case names below do the same for value names.
    const auto *back = parsed.data->Find("software\\brindlecote\\kestrune");
    ASSERT_NE(back, nullptr);
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(i);
        const auto *v = back->Find("NAME " + texts[i] + std::to_string(i));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(std::get<std::string>(v->value), texts[i]);
    }
    EXPECT_EQ(std::get<uint32_t>(back->Find("number")->value), 4294967295u);
    // Writing the parsed data again gives the same bytes, so nothing was reordered, normalised or
    // lost.
    EXPECT_EQ(Serialise(*parsed.data, Hive::LocalMachine), file);
}

TEST(HiveFile, IsTextAPersonCanRead)
{
    HiveData data;
    data.Ensure("SOFTWARE\\Brindlecote\\Kestrune").Set("DataPath", std::string("/opt/kestrune/Data"));
    data.Ensure("SOFTWARE\\Brindlecote\\Kestrune\\Connection").Set("SOAPTimeout", uint32_t{30000});
    // Each parent key gets its own section even with no values, each section follows a blank line,
    // and a DWORD is written in decimal, so 30000 stays 30000.
    EXPECT_EQ(Serialise(data, Hive::LocalMachine),
              "; Kestrune registry hive HKEY_LOCAL_MACHINE, text in UTF-8, closed by \"; end of hive\"\n"
              "\n[SOFTWARE]\n"
              "\n[SOFTWARE\\Brindlecote]\n"
              "\n[SOFTWARE\\Brindlecote\\Kestrune]\n"
              "\"DataPath\"=\"/opt/kestrune/Data\"\n"
              "\n[SOFTWARE\\Brindlecote\\Kestrune\\Connection]\n"
              "\"SOAPTimeout\"=dword:30000\n"
              "\n; end of hive\n");
}

TEST(HiveFile, AcceptsHandEditsThatKeepTheForm)
{
    // Lines starting with '#' or ';' are comments, and CRLF endings and spaces around a key line
    // are dropped. A second "x" replaces the first, [a\b] reopens A\B because paths ignore case,
    // and "" reads as an empty text.
    auto parsed = Parse("# comment\r\n\n  [A\\B]  \r\n  \"x\"=dword:7\n; note\n\"x\"=\"later wins\"\n[a\\b]\n\"Y\"=\"\"\n");
    ASSERT_TRUE(parsed.data) << parsed.error;
    const auto *key = parsed.data->Find("A\\B");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(std::get<std::string>(key->Find("X")->value), "later wins");
    EXPECT_EQ(std::get<std::string>(key->Find("y")->value), "");
}

TEST(HiveFile, RejectsDamageWithTheLine)
{
    struct Case {
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        {"[A]\n\"x\"=dword:-1\n", "line 2: a DWORD must be"},
        {"[A]\n\"x\"=dword:4294967296\n", "line 2: a DWORD must be"},
        {"[A]\n\"x\"=dword:\n", "line 2: a DWORD must be"},
        {"[A]\n\"x\"=\"open\n", "line 2: the quoted text has no closing quote"},
        {"[A]\n\"x\"=\"a\"b\n", "line 2: unexpected text"},
        {"[A]\n\"x\"=\"\\q\"\n", "line 2: unknown escape \\q"},
        {"[A]\n\"x\"=\"\\x4\"\n", "line 2: \\x must be followed"},
        {"[A]\nx=\"1\"\n", "line 2: expected a quoted text"},
        {"[A]\n\"x\" \"1\"\n", "line 2: expected \"=\""},
        {"[A]\n\"x\"=1\n", "line 2: a value must be"},
        {"[A\n", "line 1: a key line must end"},
        {"[A\\\\B]\n", "line 1: a key path may not have an empty part"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = Parse(c.text);
        EXPECT_FALSE(parsed.data);
        // rfind at position 0 can only match at the start, so this checks that the message begins
        // with the expected text.
        EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << parsed.error;
    }
}

// Regression: four NUL bytes or one 0xff byte inside a value's name made another name; the value
// went back to its default and the file was written over. Bytes no writer puts on a line are
// damage, with the line they are on.
TEST(HiveFile, BytesThatAreNotTextAreDamage)
{
    HiveData data;
    auto &root = data.Ensure("SOFTWARE\\Brindlecote\\Kestrune");
    root.Set("AutoLogin", uint32_t{1});
    root.Set("DataPath", std::string("/home/ann/caf\xc3\xa9"));
    const std::string file = Serialise(data, Hive::LocalMachine);
    const size_t name = file.find("AutoLogin");
    const size_t text = file.find("caf");
    // Overwrites bytes in place, which keeps the file's size and so every line number, as checked
    // below.
    const auto replaced = [&](size_t at, std::string_view bytes) {
        return file.substr(0, at) + std::string(bytes) + file.substr(at + bytes.size());
    };
    struct Case {
        const char *name;
        std::string text;
        const char *error;
    };
    // Line 8 holds AutoLogin, line 9 DataPath.
    const Case cases[] = {
        {"four NULs in a name", replaced(name + 4, std::string(4, '\0')), "line 8: the control byte 0x00 is not text"},
        {"0xff in a name", replaced(name + 4, "\xff"), "line 8: the byte 0xff is not UTF-8 text"},
        {"0xff in a text", replaced(text, "\xff"), "line 9: the byte 0xff is not UTF-8 text"},
        {"a UTF-8 character cut", replaced(text + 4, "a"), "line 9: the byte 0xc3 is not UTF-8 text"},
        {"a carriage return inside a line", replaced(name, "\r"), "line 8: the control byte 0x0d is not text"},
        {"a NUL line", replaced(file.find("\n[") + 1, std::string(1, '\0')), "line 3: the control byte 0x00"},
        {"a NUL in a comment", replaced(2, std::string(1, '\0')), "line 1: the control byte 0x00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.text.size(), file.size());
        const auto parsed = Parse(c.text);
        EXPECT_FALSE(parsed.data);
        EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << parsed.error;
    }
}

// Earlier files wrote bytes outside UTF-8 as they were; they are read as before, and written back
// with escapes and the mark.
TEST(HiveFile, EarlierFilesKeepBytesOutsideUtf8)
{
    // The first header lacks the "text in UTF-8" mark, and the second also lacks the closing note;
    // under both, a raw 0xe9 is read as a plain byte.
    for (const char *header : {"; Kestrune registry hive HKEY_CURRENT_USER, closed by \"; end of hive\"\n",
                               "; Kestrune registry hive HKEY_CURRENT_USER\n"}) {
        SCOPED_TRACE(header);
        const std::string earlier = std::string(header) + "\n[A]\n\"x\"=\"caf\xe9\"\n\n; end of hive\n";
        const auto parsed = Parse(earlier);
        ASSERT_TRUE(parsed.data) << parsed.error;
        EXPECT_EQ(std::get<std::string>(parsed.data->Find("A")->Find("x")->value), "caf\xe9");
        const std::string written = Serialise(*parsed.data, Hive::CurrentUser);
        // When written back, the byte becomes the escape \xe9 and the header gains the mark.
        EXPECT_NE(written.find("\"caf\\xe9\""), std::string::npos) << written;
        EXPECT_TRUE(Parse(written).data);
        // Under the new header, putting the raw byte back in place of the escape is refused.
        EXPECT_FALSE(Parse(std::string(written).replace(written.find("\\xe9"), 4, "\xe9")).data)
            << "the mark makes the same byte damage";
    }
    // A key path is not escaped: one outside UTF-8 keeps the file without the mark, readable.
    const auto parsed = Parse("; Kestrune registry hive HKEY_CURRENT_USER\n[caf\xe9]\n\"x\"=dword:1\n");
    ASSERT_TRUE(parsed.data) << parsed.error;
    const std::string written = Serialise(*parsed.data, Hive::CurrentUser);
    EXPECT_EQ(written.find("text in UTF-8"), std::string::npos);
    const auto again = Parse(written);
    ASSERT_TRUE(again.data) << again.error;
    EXPECT_NE(again.data->Find("caf\xe9"), nullptr);
}

// Regression: a hive cut at a line boundary was read as a smaller whole, and the lost values came
// back as defaults written over the user's settings.
TEST(HiveFile, EveryCutIsReadWholeOrRefused)
{
    HiveData data;
    auto &root = data.Ensure("SOFTWARE\\Brindlecote\\Kestrune");
    root.Set("DataPath", std::string("/home/ann/.local/share/kestrune/Data"));
    root.Set("AutoLogin", uint32_t{1});
    root.Set("SearchOptions", std::string("<kst_searchoptions>\n<s s_a_type=\"2\"/>\n</kst_searchoptions>"));
    auto &connection = data.Ensure("SOFTWARE\\Brindlecote\\Kestrune\\Connection");
    connection.Set("SOAPTimeout", uint32_t{30000});
    connection.Set("ProxyServerName", std::string(""));
    const std::string file = Serialise(data, Hive::LocalMachine);

    size_t whole = 0;
    // Every prefix of the file is parsed, from empty to whole.
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        SCOPED_TRACE(cut);
        const auto parsed = Parse(file.substr(0, cut));
        if (!parsed.data) {
            EXPECT_FALSE(parsed.error.empty());
            continue;
        }
        ++whole;
        // Any prefix that is accepted must hold everything, so writing it again must yield the
        // full file.
        EXPECT_EQ(Serialise(*parsed.data, Hive::LocalMachine), file) << "partially accepted";
    }
    EXPECT_EQ(whole, 2u) << "the whole file, with and without its last line break";
}

TEST(HiveFile, ByteOrderMarkAndFilesOfTheFirstFormAreRead)
{
    HiveData data;
    data.Ensure("A").Set("x", uint32_t{7});
    const std::string current = Serialise(data, Hive::CurrentUser);
    const std::string firstForm = "; Kestrune registry hive HKEY_CURRENT_USER\n\n[A]\n\"x\"=dword:7\n";
    // These are a byte order mark before the current form, the first form alone (no mark, no
    // closing line), and a byte order mark before the first form. Each must read to data that
    // writes as the current form.
    for (const std::string &text : {"\xEF\xBB\xBF" + current, firstForm, "\xEF\xBB\xBF" + firstForm}) {
        SCOPED_TRACE(text);
        const auto parsed = Parse(text);
        ASSERT_TRUE(parsed.data) << parsed.error;
        EXPECT_EQ(Serialise(*parsed.data, Hive::CurrentUser), current);
    }
    // Empty text, a lone byte order mark, a header cut mid-word and a header with no line break
    // are all refused.
    for (const char *damaged : {"", "\xEF\xBB\xBF", "; Kestrune reg", "; Kestrune registry hive HKEY_CURRENT_USER"}) {
        SCOPED_TRACE(damaged);
        EXPECT_FALSE(Parse(damaged).data);
    }
}
