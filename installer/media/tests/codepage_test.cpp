/*
 * Tests the code page helpers. ShownInCodePage re-encodes UTF-8 into a named code page for
 * display, and Utf8CharLength and Utf8PreviousChar step through UTF-8 one whole character at a
 * time.
 */
#include "installer/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace installer {
namespace {

struct ShownCase {
    const char *utf8;
    const char *codePage;
    std::string shown;
};

// A character the page lacks, or a broken sequence, becomes one question mark, not one per byte;
// in the last CP1252 case each stray continuation byte gets its own.
const ShownCase kShown[] = {
    {"/home/jos\u00e9/Games", "CP1252", "/home/jos\xe9/Games"},
    {"/home/jos\u00e9/Games", "CP1250", "/home/jos\xe9/Games"},
    {"/home/\u0142ukasz", "CP1250", "/home/\xb3ukasz"},
    {"/home/\u0142ukasz", "CP1252", "/home/?ukasz"},      // one "?" for a two-byte character
    {"/home/\u0414\u0438\u043c\u0430", "CP1251", "/home/\xc4\xe8\xec\xe0"},
    {"/home/\u0414\u0438\u043c\u0430", "CP1250", "/home/????"},
    {"/\xf0\x9f\x8e\xae/x", "CP1252", "/?/x"},           // a four-byte character
    {"/bad\xc3/x", "CP1252", "/bad?/x"},                 // a cut character
    {"/bad\xa9\xa9", "CP1252", "/bad??"},                // stray continuation bytes
    {"/home/\u7530\u4e2d", "CP932", "/home/\x93\x63\x92\x86"},
};

TEST(CodePage, ShowsUtf8InTheFontsPage)
{
    for (const ShownCase &c : kShown) {
        SCOPED_TRACE(std::string(c.utf8) + " in " + c.codePage);
        EXPECT_EQ(ShownInCodePage(c.utf8, c.codePage), c.shown);
    }
}

// Walking forward and back meets the same character starts, also over damaged bytes.
TEST(CodePage, StepsOneCharacterAtATime)
{
    // One-, two-, three- and four-byte characters, a lone continuation byte, then z. Each counts
    // as one character, so the starts are 0, 1, 3, 6, 10, 11 and the end is 12.
    const std::string text = "a\u00e9\u20ac\xf0\x9f\x8e\xae\xa9z";
    const std::vector<size_t> starts{0, 1, 3, 6, 10, 11, 12};
    std::vector<size_t> forward{0};
    for (size_t at = 0; at < text.size();)
        forward.push_back(at += Utf8CharLength(text, at));
    EXPECT_EQ(forward, starts);
    std::vector<size_t> backward{text.size()};
    for (size_t at = text.size(); at > 0;)
        backward.insert(backward.begin(), at = Utf8PreviousChar(text, at));
    EXPECT_EQ(backward, starts);
}

} // namespace
} // namespace installer
