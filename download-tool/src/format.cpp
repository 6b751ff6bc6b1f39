/*
 * Formats the download window's figures. File sizes are scaled from Bytes to TB and written with a
 * digit pattern, times are shown as seconds, minutes or hours, and long text is shortened in the
 * middle to a measured width. The progress and pause texts are built from these. Number formatting
 * parses the pattern on each call, appends digits in place, and uses the current C locale's
 * decimal point.
 */
#include "ksdownload/format.h"
#include "ksdownload/ports.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace ksdownload {
namespace {

// What a pattern asks for. Each '0' before the point is a required integer digit. After the point,
// each '0' or '#' is a decimal place, and the last '0' sets how many decimals are always shown.
struct Pattern {
    int minInteger = 0;
    bool separator = false;
    int minDecimals = 0;
    int maxDecimals = 0;
};

// "###.0" gives no required integer digits, a separator and exactly one decimal. "###.###" gives
// up to three decimals with none required. Any other character is ignored.
Pattern ParsePattern(std::string_view pattern)
{
    Pattern p;
    bool afterSeparator = false;
    for (const char c : pattern) {
        if (c == '.') {
            afterSeparator = true;
            p.separator = true;
        } else if (afterSeparator && (c == '0' || c == '#')) {
            ++p.maxDecimals;
            if (c == '0')
                p.minDecimals = p.maxDecimals;
        } else if (c == '0') {
            ++p.minInteger;
        }
    }
    return p;
}

const char *DecimalSeparator()
{
    const lconv *conventions = std::localeconv();
    // Falls back to "." when the locale gives no separator or an empty one.
    return conventions && conventions->decimal_point && *conventions->decimal_point ? conventions->decimal_point
                                                                                    : ".";
}

double PowerOfTen(int exponent)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
    // Uses the table for exponents 0 to 12 and std::pow above that. Callers pass a count of
    // decimals, which is never negative.
    return exponent < static_cast<int>(std::size(kPowers)) ? kPowers[exponent] : std::pow(10.0, exponent);
}

void AppendNumber(std::string &text, uint64_t value, size_t minDigits)
{
    // 24 bytes hold any uint64_t in decimal, which needs at most 20 digits.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto count = static_cast<size_t>(end - digits);
    if (count < minDigits)
        text.append(minDigits - count, '0');
    text.append(digits, count);
}

// Built in place: the download window formats its sizes after every chunk of a transfer.
void AppendFormatted(std::string &text, double value, std::string_view patternText)
{
    const Pattern p = ParsePattern(patternText);
    const bool negative = value < 0;
    const double scale = PowerOfTen(p.maxDecimals);
    // The value is rounded once at the last decimal, and the whole and fraction parts come from
    // that scaled integer. So 2.9996 with three decimals gives 3 and 000, not 2 and 1000.
    const double scaled = std::round(std::fabs(value) * scale);
    const auto whole = static_cast<uint64_t>(std::floor(scaled / scale));
    const auto fraction = static_cast<uint64_t>(scaled - static_cast<double>(whole) * scale);

    // A value that rounds to zero loses its minus sign: -0.0004 with "###.###" shows no '-'.
    if (negative && (whole != 0 || fraction != 0))
        text += '-';
    // A zero whole part prints only the required digits, which may be none, so 0.5 with "###.0"
    // becomes ".5".
    if (whole != 0)
        AppendNumber(text, whole, static_cast<size_t>(p.minInteger));
    else
        text.append(static_cast<size_t>(p.minInteger), '0');
    if (!p.separator)
        return;
    text += DecimalSeparator();
    if (p.maxDecimals > 0) {
        const size_t decimalsStart = text.size();
        AppendNumber(text, fraction, static_cast<size_t>(p.maxDecimals));
        // Trailing zeros beyond the required decimals are dropped: 1.5 with "###.###" gives
        // "1.500", trimmed to "1.5". A zero fraction can leave only the separator, as in "2.", and
        // FormatFileSize removes that separator.
        while (static_cast<int>(text.size() - decimalsStart) > p.minDecimals && text.back() == '0')
            text.pop_back();
    }
}

// Rounds to the nearest whole number, a half to the even neighbour.
double RoundEven(double value) { return std::nearbyint(value); }

// Truncates toward zero; callers pass values that are already whole.
std::string WholeText(double value) { return std::to_string(static_cast<int64_t>(value)); }

size_t CodePoints(const std::string &text)
{
    size_t n = 0;
    // Counts UTF-8 code points: every byte that is not of the form 10xxxxxx starts one.
    for (const unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Byte offset of code point `index`.
size_t OffsetOf(const std::string &text, size_t index)
{
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == index)
                return i;
            ++seen;
        }
    }
    // An index at or past the last code point gives the text's length.
    return text.size();
}

} // namespace

std::string FormatFileSize(std::optional<double> size, std::string_view pattern)
{
    double value = size.value_or(0.0);
    // A missing or NaN size counts as 0.
    if (std::isnan(value))
        value = 0;
    static constexpr const char *kUnits[] = {"Bytes", "KB", "MB", "GB", "TB"};
    std::string_view unit;
    // A negative size is neither scaled nor given a unit.
    if (value >= 0) {
        // Each band runs up to the next unit's first value, so a fraction never falls between two.
        int step = 0;
        // Sizes up to 1024 stay in Bytes. 1536 becomes 1.5 KB, 1048576 reaches the MB limit and
        // becomes 1 MB, and anything from 1024^4 up stays in TB.
        if (value > 1024) {
            step = 1;
            for (double limit = 1024.0 * 1024.0; step < 4 && value >= limit; limit *= 1024.0)
                ++step;
        }
        unit = kUnits[step];
        for (int i = 0; i < step; ++i)
            value /= 1024.0;
    }
    std::string text;
    AppendFormatted(text, value, pattern);
    // When all decimals were trimmed, the separator is left last and is dropped here. An empty
    // result, such as zero with no required digits, becomes "0".
    if (!text.empty() && !(text.back() >= '0' && text.back() <= '9'))
        text.pop_back();
    if (text.empty())
        text = "0";
    text += ' ';
    text += unit;
    return text;
}

// Surrounding spaces are ignored. Text that is not wholly a number, such as "12kb", counts as 0.
std::string FormatFileSize(std::string_view size, std::string_view pattern)
{
    while (!size.empty() && size.front() == ' ')
        size.remove_prefix(1);
    while (!size.empty() && size.back() == ' ')
        size.remove_suffix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), value);
    if (error != std::errc() || end != size.data() + size.size())
        value = 0;
    return FormatFileSize(std::optional<double>(value), pattern);
}

std::string FormatTime(double seconds)
{
    // Zero, negative and NaN all give "0 sec".
    if (!(seconds > 0))
        return "0 sec";
    // Rounds half to even before choosing a form: 59.5 becomes 60 and gives "1 min 0 sec". From
    // 3600 up, hours come from the seconds rounded again to whole minutes, so 5400 gives "1 hr 30
    // min".
    const double total = RoundEven(seconds);
    if (total < 60)
        return WholeText(total) + " sec";
    if (total < 3600) {
        const double minutes = std::floor(total / 60);
        return WholeText(minutes) + " min " + WholeText(std::fmod(total, 60)) + " sec";
    }
    const double totalMinutes = RoundEven(seconds / 60);
    return WholeText(std::floor(totalMinutes / 60)) + " hr " + WholeText(std::fmod(totalMinutes, 60)) + " min";
}

// Keeps keep code points at each end around "..." and lowers keep by one until the measure fits
// the width. keep starts at half the length minus two, so 40 code points start at 18 per side, and
// the last try keeps 4 per side. Text under 12 code points is never shortened, and the result may
// still be too wide. Cuts fall on code-point boundaries.
std::string FitText(int width, const std::function<int(const std::string &)> &measure, std::string text)
{
    const std::string original = text;
    const size_t length = CodePoints(original);
    int keep = static_cast<int>(length / 2) - 2;
    int measured = measure(text);
    while (measured > width && keep > 3) {
        const size_t n = static_cast<size_t>(keep);
        text = original.substr(0, OffsetOf(original, n)) + "..." + original.substr(OffsetOf(original, length - n));
        measured = measure(text);
        --keep;
    }
    return text;
}

namespace {

// A size the server did not tell (no Content-Length) is no total, nor is a time left counted from
// it: only what was copied is known.
bool Sized(double received, double total) { return total > 0 && received <= total; }

// For example, 1536 of 3072 gives "1.5 KB of 3 KB copied"; with no known total it gives "1.5 KB
// copied".
std::string CopiedText(double received, double total)
{
    const std::string copied = FormatFileSize(received, "###.###");
    return Sized(received, total) ? copied + " of " + FormatFileSize(total, "###.###") + " copied" : copied + " copied";
}

} // namespace

DownloadView::ProgressTexts DownloadView::TextsOf(const ProgressFigures &figures, const std::string &fileName)
{
    std::string time = CopiedText(figures.received, figures.total);
    // The time left leads only when the total is known, as in "2 min 5 sec (1.5 KB of 3 KB
    // copied)". The rate always keeps one decimal, as in "12.0 KB/Sec".
    if (Sized(figures.received, figures.total))
        time = FormatTime(figures.secondsLeft) + " (" + time + ")";
    return {time, FormatFileSize(figures.rate, "###.0") + "/Sec",
            std::to_string(figures.percentage) + "% of " + fileName + " completed"};
}

std::string DownloadView::PausedTimeText(double received, double total)
{
    return "Paused (" + CopiedText(received, total) + ")";
}

void DownloadView::SetProgressFigures(const ProgressFigures &figures, const std::string &fileName)
{
    const ProgressTexts texts = TextsOf(figures, fileName);
    SetLabel(Label::Time, texts.time);
    SetLabel(Label::Rate, texts.rate);
    // The caption is the percentage text, so the window's title shows the progress.
    SetCaption(texts.caption);
}

} // namespace ksdownload
