// The key presses the pane takes for a held key's repeats, whatever Qt marked: only a key's first
// press is a keystroke of the user's.
#include "keyrepeats_p.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Two distinct key codes: the cases only need them to differ, so one key's release can meet
// another key's press.
constexpr uint64_t Return = 36;
constexpr uint64_t Tab = 23;

// One step of a case: a press or release goes to Repeat, which must return `repeat`; a
// LostKeyboard step calls LostKeyboard and checks nothing.
struct Key {
    enum What { Press, Release, LostKeyboard } what;
    // Zero stands for no known time, as in the "no times known" case.
    uint64_t time = 0;
    bool marked = false; // by Qt, as a repeat
    uint64_t key = Return;
    bool repeat = false; // expected
};

struct Case {
    const char *name;
    std::vector<Key> keys;
};

// Each case runs on a fresh KeyRepeats. In the held-key case, the release and press at 1660 are
// repeats, the release at 1700 ends the hold, and the press at 1900 is a keystroke again.
const Case kCases[] = {
    {"keystrokes", {{Key::Press, 100}, {Key::Release, 180}, {Key::Press, 400}, {Key::Release, 470}}},
    {"a held key, its repeats marked by Qt",
     {{Key::Press, 1000}, {Key::Release, 1660, true, Return, true}, {Key::Press, 1660, true, Return, true},
      {Key::Release, 1700}, {Key::Press, 1900}}},
    {"a held key, its repeats passed on as keystrokes",
     {{Key::Press, 2000}, {Key::Release, 2660}, {Key::Press, 2660, false, Return, true}, {Key::Release, 2700},
      {Key::Press, 2700, false, Return, true}}},
    {"a key held since another window: its repeats alone",
     {{Key::Release, 3000}, {Key::Press, 3000, false, Return, true}, {Key::Release, 3040},
      {Key::Press, 3040, false, Return, true}}},
    {"a display that repeats with presses alone",
     {{Key::Press, 4000}, {Key::Press, 4040, false, Return, true}, {Key::Press, 4080, false, Return, true},
      {Key::Release, 4100}, {Key::Press, 4500}}},
    {"a release and the next press at one time, of two keys",
     {{Key::Release, 5000, false, Tab}, {Key::Press, 5000}}},
    {"no times known (events a program made)", {{Key::Press}, {Key::Release}, {Key::Press}, {Key::Release}}},
    {"the keyboard lost while a key is down", {{Key::Press, 6000}, {Key::LostKeyboard}, {Key::Press, 7000}}},
};

// gtest shows a failing case by its name rather than its bytes.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class KeyRepeats : public ::testing::TestWithParam<Case> {};

TEST_P(KeyRepeats, OnlyAKeysFirstPressIsAKeystroke)
{
    browser::KeyRepeats repeats;
    int step = 0;
    for (const Key &key : GetParam().keys) {
        // Steps count from 1, so a failure names the step that broke.
        SCOPED_TRACE("step " + std::to_string(++step));
        if (key.what == Key::LostKeyboard)
            repeats.LostKeyboard();
        else
            EXPECT_EQ(repeats.Repeat(key.key, key.what == Key::Press, key.time, key.marked), key.repeat);
    }
}

INSTANTIATE_TEST_SUITE_P(Presses, KeyRepeats, ::testing::ValuesIn(kCases), [](const auto &info) {
    // The case's words run together, each capitalised.
    std::string name;
    bool capital = true;
    for (const char *c = info.param.name; *c != '\0'; ++c) {
        // isalnum and toupper need a value that fits unsigned char, so a negative char is cast
        // first.
        const auto letter = static_cast<unsigned char>(*c);
        // Each other character is dropped and capitalises the next letter, so "no times known
        // (events a program made)" becomes "NoTimesKnownEventsAProgramMade".
        if (!std::isalnum(letter)) {
            capital = true;
            continue;
        }
        name += capital ? static_cast<char>(std::toupper(letter)) : *c;
        capital = false;
    }
    return name;
});

} // namespace
