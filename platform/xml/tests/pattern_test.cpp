/*
 * Tests xml::TranslatePattern, which turns the layer's pattern syntax into XPath text. Each table
 * row pairs a pattern with the exact XPath it must produce, and each rejected pattern must throw
 * std::invalid_argument. The translation is called on its string alone, so the tests share no
 * state and need no order. The rows show its rules: each comparison and each and/or is wrapped in
 * parentheses, 0-based indexes become XPath's 1-based positions, prefixed names are matched
 * through name(), and word operators such as $eq$ are spelled out.
 */
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// One row: the pattern given and the XPath expected from it, compared as whole strings, so spacing
// and every parenthesis must match.
struct TranslationCase {
    const char *pattern;
    const char *xpath;
};

// Every form the components build, with keys as the name encoding writes them, plus the rest of
// the grammar.
constexpr TranslationCase kTranslations[] = {
    {"//event", "//event"},
    {"//a/l", "//a/l"},
    {"//kst_gamedata/c", "//kst_gamedata/c"},
    {".//s", ".//s"},
    {"./m", "./m"},
    {"a", "a"},
    {".//c[@c_local='1']", ".//c[(@c_local = '1')]"},
    {"./a[@a_id='12']", "./a[(@a_id = '12')]"},
    {"//c[@c_name='pc1']/m[@m_name='c:']/d[@d_name='c:|games|it&apos;s']/f[@f_name='x.exe']",
     "//c[(@c_name = 'pc1')]/m[(@m_name = 'c:')]/d[(@d_name = 'c:|games|it&apos;s')]/f[(@f_name = 'x.exe')]"},
    {"./f[@f_exists='0' && @f_weight>'0']", "./f[((@f_exists = '0') and (@f_weight > '0'))]"},
    {"./v[@v_id='3' && @v_status='current']", "./v[((@v_id = '3') and (@v_status = 'current'))]"},
    {"//s[@s_soap='True' && @s_online='True']", "//s[((@s_soap = 'True') and (@s_online = 'True'))]"},
    {".//a[@a_id='12' && @a_dupes_q='1']", ".//a[((@a_id = '12') and (@a_dupes_q = '1'))]"},
    {"//a[@a_manage='1']/u[@u_status='any' or @u_status='cur']",
     "//a[(@a_manage = '1')]/u[((@u_status = 'any') or (@u_status = 'cur'))]"},
    {"//u[@u_id='200']/l", "//u[(@u_id = '200')]/l"},
    {".//c[@c_id='7']//a", ".//c[(@c_id = '7')]//a"},
    {".//c[@c_name='pc1']//d[@d_name='c:|x']/a[@a_id='1']",
     ".//c[(@c_name = 'pc1')]//d[(@d_name = 'c:|x')]/a[(@a_id = '1')]"},
    // Literals hold any character but their own quote.
    {"//c[@c_name='a&&b|c\"d']", "//c[(@c_name = 'a&&b|c\"d')]"},
    {"//c[@c_name=\"it's\"]", "//c[(@c_name = \"it's\")]"},
    {"//c[@c_name='a and b or c']", "//c[(@c_name = 'a and b or c')]"},
    {"//c[@c_name='$and$ [x] (y)']", "//c[(@c_name = '$and$ [x] (y)')]"},
    {"//c[@c_name='']", "//c[(@c_name = '')]"},
    // The rest of the grammar.
    {"/", "/"},
    {"/kst_gamedata", "/kst_gamedata"},
    {"..", ".."},
    {"../a", "../a"},
    {".[@a='1']", "self::node()[(@a = '1')]"},
    {"..[@a='1']/b", "parent::node()[(@a = '1')]/b"},
    {"*", "*"},
    {"a/@*", "a/@*"},
    {"a/text()", "a/text()"},
    {"a/node() | a/comment() | pi()", "a/node() | a/comment() | processing-instruction()"},
    {"a[0]", "a[1]"},
    {"a[ 2 ]/b[end()]", "a[3]/b[(position() = last())]"},
    {"a[index() $lt$ 2]", "a[((position() - 1) < 2)]"},
    {"a[@x $eq$ 'y' $and$ @z $ne$ 'w' $or$ $not$ @q]",
     "a[(((@x = 'y') and (@z != 'w')) or not(@q))]"},
    {"a[not(@x) || @y >= 3 && @z <= 4.5]", "a[(not(@x) or ((@y >= 3) and (@z <= 4.5)))]"},
    {"a[@x $gt$ 1 and @x $ge$ 1 and @x $le$ 9 and @x < 9]",
     "a[((((@x > 1) and (@x >= 1)) and (@x <= 9)) and (@x < 9))]"},
    {"a[(@x = '1' or @y = '2') and b]", "a[(((@x = '1') or (@y = '2')) and b)]"},
    {"a $union$ b", "a | b"},
    {"(a | b)", "(a | b)"},
    {"and/or[or]", "and/or[or]"}, // operator words are names where a step stands
    {"p:x/@p:y", "*[name()='p:x']/@*[name()='p:y']"},
    {"  //a [ @b = 'c' ]  ", "//a[(@b = 'c')]"},
};

TEST(TranslatePattern, TranslatesEveryForm)
{
    for (const auto &c : kTranslations) {
        SCOPED_TRACE(c.pattern);
        // Exact equality: "a[0]" must give "a[1]", not just an XPath that selects the same nodes.
        EXPECT_EQ(xml::TranslatePattern(c.pattern), c.xpath);
    }
}

TEST(TranslatePattern, RejectsWhatItCannotParse)
{
    // Unbalanced brackets or quotes, empty predicates, dangling slashes, fractional or negative
    // indexes, bare literals or numbers, and XPath's own axis syntax are all outside the grammar.
    const char *bad[] = {
        "",           "   ",         "//",           "a/",     "a[",      "a[@x='1'", "a]",         "@",
        "a[@x='1]",   "a & b",       "$foo$ a",      "a b",    "foo()",   "a[1.5]",   "a[-1]",      "'lit'",
        "@a = 'x'",   "a | 'x'",     "3",            "a[]",    "a/(b)",   "a)",       "a[@x=]",     "!a",
        "a[@x = 'y'", "a[end(1)]",   "a/pi(",        "a $eq$", "[a]",     "a//",      "a/[0]",      "a,b",
        "self::node()", "a/following::b", "p:", ":x", "a:b:c", "@a/b/", "a[@b=\"c]",
    };
    for (const char *pattern : bad) {
        SCOPED_TRACE(pattern);
        // Only std::invalid_argument passes; another exception type, or none, fails the row.
        EXPECT_THROW(xml::TranslatePattern(pattern), std::invalid_argument);
    }
    // Control characters: a NUL would cut the XPath text short, the others libxml2 refuses (both
    // found by fuzzing).
    EXPECT_THROW(xml::TranslatePattern(std::string_view("a[@x='\0']", 9)), std::invalid_argument);
    // Other control characters are refused as well.
    EXPECT_THROW(xml::TranslatePattern("a[@x='\x1f']"), std::invalid_argument);
    // A tab is not refused and passes into the literal unchanged.
    EXPECT_EQ(xml::TranslatePattern("a[@x='\t']"), "a[(@x = '\t')]");
}

TEST(TranslatePattern, ErrorNamesThePosition)
{
    try {
        // Counted from 1, the lone '&' is character 12: "//a[@b='c'" takes 10 characters, a space
        // is 11, then '&'.
        xml::TranslatePattern("//a[@b='c' & @d='e']");
        // Reached only if no exception was thrown.
        FAIL() << "no error";
    } catch (const std::invalid_argument &error) {
        // Checks only that the position appears in the message, not the rest of its wording.
        EXPECT_NE(std::string(error.what()).find("character 12"), std::string::npos) << error.what();
    }
}

TEST(TranslatePattern, DeepNestingIsAnErrorNotACrash)
{
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "a[";
    // 10,000 nested predicates, "a[a[...a]...]", must be refused with an exception, so any depth
    // limit lies below 10,000.
    deep += "a" + std::string(10000, ']');
    EXPECT_THROW(xml::TranslatePattern(deep), std::invalid_argument);
    // The same holds for 10,000 nested parentheses around a single step.
    EXPECT_THROW(xml::TranslatePattern(std::string(10000, '(') + "a" + std::string(10000, ')')),
                 std::invalid_argument);
}

} // namespace
