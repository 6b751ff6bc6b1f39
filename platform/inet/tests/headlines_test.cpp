// Heads through the HTTP library's own view and through ours, side by side: which line is a status
// line, where a head ends, and so which fields are the answer's and where its body starts. The
// library is the baseline: every answer it reads, our reader reads the same way.
#include "com/text.h"
#include "inet/curlinit.h"
#include "inet/get.h"

#include "testsupport/rawpeer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// What a reader makes of an answer: the code of its status line, its body; or that it refused the
// answer. The library's also holds the fields it files under the answer's head (not an interim
// answer's, nor the trailer's).
struct View {
    bool refused = false;
    long status = 0;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;
};

size_t AppendBody(char *data, size_t size, size_t count, void *body)
{
    static_cast<std::string *>(body)->append(data, size * count);
    return size * count;
}

// The library on its own: the code and the fields it files under the answer's head.
View LibraryView(const std::string &url)
{
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    View view;
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &view.body);
    view.refused = curl_easy_perform(easy.get()) != CURLE_OK;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &view.status);
    for (curl_header *field = nullptr; (field = curl_easy_nextheader(easy.get(), CURLH_HEADER, -1, field));)
        view.fields.emplace_back(field->name, field->value);
    return view;
}

std::string_view Trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Ours: what our reader reads of the answer, through `get`.
View ReaderView(inet::Get &get, std::optional<std::string> &failure)
{
    while (get.StillExecuting()) {
    }
    View view;
    view.status = get.Status();
    std::vector<std::byte> chunk(4096);
    while (const size_t n = get.ReadChunk(chunk))
        view.body.append(reinterpret_cast<const char *>(chunk.data()), n);
    failure = get.Failure();
    view.refused = failure.has_value();
    return view;
}

// Every name a field could be filed under: the library's, and the name before a colon on any line
// of our head, without the blanks and line breaks around it.
std::vector<std::string> NamesOf(const std::vector<std::pair<std::string, std::string>> &fields,
                                 std::string_view head)
{
    std::vector<std::string> names;
    const auto add = [&names](std::string_view name) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.emplace_back(name);
    };
    for (const auto &field : fields)
        add(field.first);
    while (!head.empty()) {
        const auto end = head.find('\n');
        const std::string_view line = head.substr(0, end);
        head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
        if (const auto colon = line.find(':'); colon != std::string_view::npos)
            add(Trimmed(line.substr(0, colon)));
    }
    return names;
}

using Values = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The library's values of each name (whatever its case), each without the white space it begins
// with, joined as one list as Get::Header joins them; nothing for a name it files no field under.
Values LibraryValues(const std::vector<std::string> &names, const std::vector<std::pair<std::string, std::string>> &fields)
{
    Values values;
    for (const std::string &name : names) {
        std::optional<std::string> joined;
        for (const auto &[fieldName, value] : fields) {
            if (!com::EqualsNoCase(fieldName, name))
                continue;
            const std::string text(value.substr(std::min(value.find_first_not_of(" \t\r\n\v\f"), value.size())));
            joined = joined ? *joined + ", " + text : text;
        }
        values.emplace_back(name, joined);
    }
    return values;
}

Values ReaderValues(const std::vector<std::string> &names, const inet::Get &get)
{
    Values values;
    for (const std::string &name : names)
        values.emplace_back(name, get.Header(name));
    return values;
}

struct HeadCase {
    const char *name;
    std::string answer;
    // What the library makes of it (checked too, so that a row shows what it is about): the code;
    // 0 for an answer it refuses.
    long status;
    // Why ours refuses it, for an answer the library refuses for one of its bounds.
    const char *refusal = nullptr;
};
void PrintTo(const HeadCase &c, std::ostream *os) { *os << c.name; }

class Heads : public ::testing::TestWithParam<HeadCase> {};

TEST_P(Heads, AreReadAsTheLibraryReadsThem)
{
    const HeadCase &c = GetParam();
    ASSERT_TRUE(inet::InitialiseCurl());
    const testsupport::RawPeer peer(c.answer);
    const View library = LibraryView(peer.Url("/a.bin"));
    inet::Get get(peer.Url("/a.bin"), {});
    std::optional<std::string> failure;
    const View ours = ReaderView(get, failure);
    const std::vector<std::string> names = NamesOf(library.fields, get.HeaderBlock());

    ASSERT_EQ(library.refused, c.status == 0) << library.status;
    EXPECT_EQ(ours.refused, library.refused) << failure.value_or("");
    if (library.refused) {
        EXPECT_EQ(ours.status, 0);
        EXPECT_EQ(get.HeaderBlock(), "");
        EXPECT_EQ(ReaderValues(names, get), LibraryValues(names, {}));
        if (c.refusal) {
            EXPECT_EQ(failure, c.refusal);
        }
        return;
    }
    EXPECT_EQ(library.status, c.status);
    EXPECT_EQ(ours.status, library.status);
    EXPECT_EQ(ReaderValues(names, get), LibraryValues(names, library.fields));
    EXPECT_EQ(ours.body, library.body);
    EXPECT_EQ(library.body, "abc");
}

// The answer "abc" after a head whose status line is `status` and whose other lines are `lines`.
std::string Answer(std::string status, std::string lines = "Content-Length: 3\r\n\r\n")
{
    return status + lines + "abc";
}

constexpr const char *kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr const char *kPartial = "HTTP/1.1 206 Partial Content\r\n";

// A head with one line of `size` bytes, its line break included, besides its length.
std::string HeadWithALineOf(size_t size)
{
    const std::string name = "X-Long: ";
    return Answer(kPartial, name + std::string(size - name.size() - 2, 'a') + "\r\nContent-Length: 3\r\n\r\n");
}

const HeadCase kHeadCases[] = {
    {"Plain", Answer(kPartial), 206},
    {"WithoutReason", Answer("HTTP/1.1 206\r\n"), 206},
    {"OlderVersion", Answer("HTTP/1.0 206 Partial Content\r\n"), 206},
    // Regression: taken for an interim answer's status line, which dropped the fields before it and
    // left the head without its status line.
    {"FieldNamedLikeAVersion", Answer(kPartial, "HTTP/x 1: y\r\nContent-Length: 3\r\n\r\n"), 206},
    {"FieldNamedLikeAStatusLine", Answer(kPartial, "HTTP/1.1 100 Continue: y\r\nContent-Length: 3\r\n\r\n"), 206},
    // Regression: the head was taken to end at the interim answer's blank line.
    {"FieldNamedLikeAVersionAfterAnInterimAnswer",
     Answer(std::string(kContinue) + kPartial, "HTTP/x 2: y\r\nContent-Length: 3\r\n\r\n"), 206},
    {"InterimAnswersWithFields",
     Answer(std::string("HTTP/1.1 100 Continue\r\nX-A: 1\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\n") +
            kPartial),
     206},
    // Regression (the fields were once filed by a reader of our own): an interim answer's fields are
    // not the answer's.
    {"InterimAnswerWithALength",
     Answer(std::string("HTTP/1.1 100 Continue\r\nContent-Length: 0\r\n\r\n") + kPartial), 206},
    {"InterimAnswerWithoutReason", Answer(std::string("HTTP/1.1 100\r\n\r\n") + kPartial), 206},
    // Regression: the code was looked for right after the first blank only.
    {"InterimAnswerWithTwoBlanksBeforeItsCode", Answer(std::string("HTTP/1.1  100 Continue\r\n\r\n") + kPartial), 206},
    {"InterimAnswerOfAnOlderVersion", Answer(std::string("HTTP/1.0 199 Odd\r\n\r\n") + kPartial), 206},
    // The library reads the version whatever its case, and such a line as a 200. Regression: a
    // transfer threw "The answer has no status line" for it.
    {"VersionInSmallLetters", Answer("http/1.1 206 Partial Content\r\n"), 200},
    {"LineFeedsOnly", Answer("HTTP/1.1 206 Partial Content\n", "Content-Length: 3\n\n"), 206},
    {"EndedByALineFeed", Answer(kPartial, "Content-Length: 3\r\n\n"), 206},
    // Regression: a line that begins with CR ends the head, whatever follows it on the line.
    {"EndedByCRAndMore", Answer(kPartial, "Content-Length: 3\r\n\rX\r\n"), 206},
    {"EndedByTwoCRs", Answer(kPartial, "Content-Length: 3\r\n\r\r\n"), 206},
    // Regression: the line that ends the head was read as a field of it: an encoding that refused a
    // good answer, a second length, a range the answer never named.
    {"EndedByALineNamingAnEncoding", Answer(kPartial, "Content-Length: 3\r\n\rContent-Encoding: gzip\r\n"), 206},
    {"EndedByALineNamingALength", Answer(kPartial, "Content-Length: 3\r\n\rContent-Length: 5\r\n"), 206},
    {"EndedByALineNamingARange", Answer(kPartial, "Content-Length: 3\r\n\rContent-Range: bytes 0-2/3\r\n"), 206},
    // A line that begins with a blank goes on with the field before it, after the last blank before
    // its text; what it holds is no field of its own.
    {"FieldGoesOnOnTheNextLine", Answer(kPartial, "X-A: 1 \r\n \tContent-Encoding: gzip \r\nContent-Length: 3\r\n\r\n"),
     206},
    // The library keeps a blank before a value that goes on from a line of its own, and the CR of an
    // empty first line; a value is read from its text all the same. Regression: a range read so
    // was refused.
    {"FieldGoesOnFromAnEmptyLine", Answer(kPartial, "Content-Range:\r\n bytes 0-2/3\r\nContent-Length: 3\r\n\r\n"),
     206},
    {"FieldGoesOnAfterBlanks",
     Answer(kPartial, "Content-Range: \r\n\t \t bytes 0-2/3 \r\nContent-Length:  \t3\r\nETag: \"v\"\r\n\r\n"), 206},
    // A length the library reads from the field's first line only: none there, it refuses the answer.
    {"LengthGoesOnFromAnEmptyLine", Answer(kPartial, "Content-Length:\r\n 3\r\n\r\n"), 0},
    {"EmptyFields", Answer(kPartial, "ETag:\r\nX-A: \r\nX-A:\r\n \r\nContent-Length: 3\r\n\r\n"), 206},
    // A name is what comes before the colon, blanks included; a value ends at its line's first CR.
    {"BlankBeforeTheColon", Answer(kPartial, "Content-Length : 3\r\nContent-Length: 3\r\n\r\n"), 206},
    {"CRInsideAValue", Answer(kPartial, "X-A: a\rContent-Encoding: gzip\r\nContent-Length: 3\r\n\r\n"), 206},
    {"InterimAnswerEndedByCRAndMore", Answer(std::string("HTTP/1.1 100 Continue\r\n\rX\r\n") + kPartial), 206},
    {"InterimAnswerEndedByALineFeed",
     Answer("HTTP/1.1 100 Continue\n\nHTTP/1.1 206 Partial Content\n", "Content-Length: 3\n\n"), 206},
    {"TrailerNamedLikeAStatusLine",
     std::string(kPartial) + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nHTTP/1.1 200 OK: y\r\n\r\n", 206},
    {"LongestLine", HeadWithALineOf(CURL_MAX_HTTP_HEADER - 1), 206},
    // Regression: said to be longer than the bound it is.
    {"LineOfTheBound", HeadWithALineOf(CURL_MAX_HTTP_HEADER), 0, "The server sent a header line of 100 KB or longer"},
    {"NoStatusLineAfterAnInterimAnswer", Answer(kContinue, "X-A: 1\r\n\r\n"), 0},
    {"CodeOfFourDigits", Answer("HTTP/1.1 2060 Odd\r\n"), 0},
};
INSTANTIATE_TEST_SUITE_P(Get, Heads, ::testing::ValuesIn(kHeadCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
