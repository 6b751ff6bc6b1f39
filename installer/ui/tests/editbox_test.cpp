#include "installer/bitmapfont.h"
#include "installer/codepage.h"
#include "ui/controls.h"
#include "uitest.h"

#include <gtest/gtest.h>

#include <ostream>

namespace installer {
namespace {

using test::TestContext;

struct KeyCase {
    const char *name;
    const char *text;
    size_t caret;
    int code;
    const char *expectedText;
    size_t expectedCaret;
    bool expectedResult;
};

constexpr KeyCase kKeyCases[] = {
    {"BackspaceRemovesBeforeTheCaret", "abc", 2, 8, "ac", 1, true},
    {"BackspaceAtTheStart", "abc", 0, 8, "abc", 0, true},
    {"DeleteRemovesAtTheCaret", "abc", 1, 46, "ac", 1, true},
    {"DeleteAtTheEndIsRefused", "abc", 3, 46, "abc", 3, false},
    {"DotActsAsDelete", "a.c", 1, '.', "ac", 1, true},
    {"DotAtTheEndDoesNothing", "abc", 3, '.', "abc", 3, false},
    {"Left", "abc", 2, 37, "abc", 1, true},
    {"LeftAtTheStart", "abc", 0, 37, "abc", 0, true},
    {"PercentActsAsLeft", "abc", 2, '%', "abc", 1, true},
    {"Right", "abc", 1, 39, "abc", 2, true},
    {"RightAtTheEnd", "abc", 3, 39, "abc", 3, true},
    {"ApostropheActsAsRight", "abc", 1, '\'', "abc", 2, true},
    {"Home", "abc", 2, 36, "abc", 0, true},
    {"DollarActsAsHome", "abc", 2, '$', "abc", 0, true},
    {"End", "abc", 0, 35, "abc", 3, true},
    {"HashActsAsEnd", "abc", 0, '#', "abc", 3, true},
    {"LetterInsertedAtTheCaret", "ac", 1, 'b', "abc", 2, true},
    {"Digit", "", 0, '7', "7", 1, true},
    {"Blank", "ab", 1, ' ', "a b", 2, true},
    {"Backslash", "C:", 2, '\\', "C:\\", 3, true},
    {"Colon", "C", 1, ':', "C:", 2, true},
    {"Slash", "a", 1, '/', "a/", 2, true},
    {"Minus", "a", 1, '-', "a-", 2, true},
    {"Underscore", "a", 1, '_', "a_", 2, true},
    {"ExclamationRefused", "a", 1, '!', "a", 1, false},
    {"NonAsciiRefused", "a", 1, 0xE9, "a", 1, false},
    {"OnlyTheLowByteCounts", "abc", 0, 0x100 + 35, "abc", 3, true},
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class EditBoxKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditBoxKeys, FollowTheKeyTable)
{
    const KeyCase &c = GetParam();
    TestContext context;
    Screen root(context);
    EditBox &box = root.AddChild(std::make_unique<EditBox>());
    box.SetReadOnly(false);
    box.SetText(c.text);
    for (size_t i = box.Caret(); i > c.caret; --i)
        box.OnKey(EditBox::kKeyLeft);
    ASSERT_EQ(box.Caret(), c.caret);
    EXPECT_EQ(box.OnKey(c.code), c.expectedResult);
    EXPECT_EQ(box.GetText(), c.expectedText);
    EXPECT_EQ(box.Caret(), c.expectedCaret);
}

INSTANTIATE_TEST_SUITE_P(Codes, EditBoxKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct EditBoxTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(font.Build("MS Sans Serif", 7, ColorRGBA::FromBytes(230, 215, 189, 255), false));
        box = &root.AddChild(std::make_unique<EditBox>());
        box->SetBounds({75, 311, 405, 20});
        box->SetFont(font);
        box->SetAlignment(kAlignCentre);
        box->SetReadOnly(false);
        box->Create();
        root.AddCallback(*box, [this](Control &) {
            ++actions;
            return 0;
        });
    }

    TestContext context;
    Screen root{context};
    BitmapFont font;
    EditBox *box = nullptr;
    int actions = 0;
};

TEST_F(EditBoxTest, ReadOnlyRefusesEveryKey)
{
    box->SetReadOnly(true);
    box->SetText("abc");
    EXPECT_FALSE(box->OnKey('x'));
    EXPECT_FALSE(box->OnKey(EditBox::kKeyHome));
    EXPECT_EQ(box->GetText(), "abc");
    EXPECT_EQ(box->Caret(), 3u);
}

TEST_F(EditBoxTest, AClickPlacesTheCaretAndBeyondTheEndPutsItThere)
{
    box->SetText("C:\\Games\\Tesselund");
    const int32_t start = box->TextStart();
    context.MoveMouse(start + font.TextWidth("C:\\Ga") - 1, 320);
    root.OnMouse(EventLeftDown);
    EXPECT_EQ(box->Caret(), 5u);
    EXPECT_EQ(actions, 1) << "every mouse event inside runs the box's action";
    EXPECT_EQ(context.textCursorShown, 1);

    context.MoveMouse(470, 320);
    root.OnMouse(EventLeftDown);
    EXPECT_EQ(box->Caret(), box->GetText().size());
    root.OnKey('x');
    EXPECT_EQ(box->GetText(), "C:\\Games\\Tesselundx");
    EXPECT_EQ(actions, 3);
}

TEST_F(EditBoxTest, CentredTextWiderThanTheBoxEndsThreePixelsFromTheRightEdge)
{
    box->SetText("short");
    EXPECT_EQ(box->TextStart(), 77 + (401 - font.TextWidth("short")) / 2);
    std::string wide;
    while (font.TextWidth(wide) <= 401)
        wide += "W\\";
    box->SetText(wide);
    EXPECT_EQ(box->TextStart() + font.TextWidth(wide), 77 + 401 - 3);
    EXPECT_EQ(box->TextStart(false) + font.TextWidth(wide), 77 + 401);
}

TEST_F(EditBoxTest, CaretBlinksEveryHalfSecondAndStaysWhileAKeyIsHeld)
{
    box->Update(); // the first update starts the phases
    const bool first = box->CaretShown();
    (void)context.TakeRedrawRequest();
    context.now += 400;
    box->Update();
    EXPECT_EQ(box->CaretShown(), first);
    EXPECT_FALSE(context.TakeRedrawRequest()) << "no frame while the caret stays";
    context.now += 101;
    box->Update();
    EXPECT_NE(box->CaretShown(), first);
    EXPECT_TRUE(context.TakeRedrawRequest()) << "a blink is a frame";

    context.keyHeld = true;
    for (int i = 0; i < 4; ++i) {
        context.now += 501;
        box->Update();
        EXPECT_TRUE(box->CaretShown());
    }
}

// A folder below a home named in UTF-8: the font draws one byte a character of its code page.
struct Utf8Case {
    int charset;
    const char *text;
    std::string shown;
};

const Utf8Case kUtf8Cases[] = {
    {kAnsiCharset, "/home/jos\u00e9/Games", "/home/jos\xe9/Games"},
    {kEastEuropeCharset, "/home/\u0142ukasz/Gry", "/home/\xb3ukasz/Gry"},
    {kAnsiCharset, "/home/\u0142ukasz/Gry", "/home/?ukasz/Gry"},
    {204, "/home/\u0434\u0438\u043c\u0430/\u00e9", "/home/\xe4\xe8\xec\xe0/?"},
};

TEST_F(EditBoxTest, Utf8TextIsShownInTheFontsPageAndEditedByCharacter)
{
    const int charset = FontCharset();
    for (const Utf8Case &c : kUtf8Cases) {
        SCOPED_TRACE(c.text);
        SetFontCharset(c.charset);
        const std::string text = c.text;
        box->SetText(text);
        EXPECT_EQ(box->Shown(), c.shown);
        EXPECT_EQ(box->TextStart(), 77 + (401 - font.TextWidth(c.shown)) / 2);

        // Left from the end to the last slash, one character a press.
        const size_t slash = text.rfind('/');
        box->OnKey(EditBox::kKeyEnd);
        while (box->Caret() > slash)
            ASSERT_TRUE(box->OnKey(EditBox::kKeyLeft));
        ASSERT_EQ(box->Caret(), slash);
        // The character before the slash goes whole, however many bytes it has.
        box->OnKey(EditBox::kKeyBackspace);
        EXPECT_EQ(box->GetText().substr(box->Caret()), text.substr(slash));
        EXPECT_EQ(box->Shown(), c.shown.substr(0, c.shown.rfind('/') - 1) + c.shown.substr(c.shown.rfind('/')));
        EXPECT_TRUE(box->GetText().size() < text.size());
        // Left and Right land on character starts: a click in the drawn text maps back to one.
        box->OnKey(EditBox::kKeyLeft);
        box->OnKey(EditBox::kKeyRight);
        EXPECT_EQ(box->GetText().substr(box->Caret()), text.substr(slash));
    }
    SetFontCharset(charset);
}

TEST_F(EditBoxTest, AClickInUtf8TextPlacesTheCaretAtACharacterStart)
{
    const int charset = FontCharset();
    SetFontCharset(kAnsiCharset);
    box->SetText("/home/jos\u00e9\u00e9/x");
    const std::string shown = box->Shown();
    ASSERT_EQ(shown, "/home/jos\xe9\xe9/x");
    // On the first "é"'s last pixel: the caret stands after it, between the two two-byte characters.
    context.MoveMouse(box->TextStart(false) + font.TextWidth(shown, 10) - 1, 320);
    root.OnMouse(EventLeftDown);
    EXPECT_EQ(box->Caret(), std::string("/home/jos\u00e9").size());
    box->OnKey(EditBox::kKeyDelete);
    EXPECT_EQ(box->GetText(), "/home/jos\u00e9/x");
    SetFontCharset(charset);
}

} // namespace
} // namespace installer
