/*
 * Builds a one-page PDF by hand. The paragraphs are wrapped by character count and become a
 * content stream of text operators in two standard Helvetica fonts. That stream is the sixth of
 * six numbered objects, and their byte offsets fill the cross-reference table that the trailer
 * points at.
 */
#include "manual.h"

#include "installer/codepage.h"

#include <cstdio>
#include <sstream>

namespace sampledisk {

namespace {

// Helvetica at 11 points is about 5.7 points a character: an A4 page's text width holds this many.
constexpr size_t kLineCharacters = 76;
// Body text size in points; kLeading is the baseline-to-baseline step that TL sets and each T*
// moves down by.
constexpr int kTextSize = 11;
constexpr int kLeading = 15;

// A PDF string in the fonts' encoding (WinAnsi, which is CP1252), with its delimiters escaped.
std::string PdfString(const std::string &utf8)
{
    // A string that fails either conversion becomes the empty PDF string "()".
    const auto wide = installer::Utf8ToUtf16(utf8).value_or(std::u16string());
    const std::string bytes = installer::EncodeCodePage(wide, "CP1252").value_or(std::string());
    std::string out = "(";
    // The escaping works on the CP1252 bytes, so only the two parentheses and the backslash need a
    // backslash in front.
    for (const char c : bytes) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

std::vector<std::string> Wrap(const std::string &paragraph)
{
    std::vector<std::string> lines;
    std::istringstream words(paragraph);
    std::string line;
    for (std::string word; words >> word;) {
        // Characters, not bytes: a UTF-8 letter outside ASCII is one character of the page.
        const auto length = [](const std::string &text) {
            size_t n = 0;
            for (const char c : text)
                n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            return n;
        };
        // A break comes before a word only when the line already has text, so a word longer than
        // the limit still gets a line of its own.
        if (!line.empty() && length(line) + 1 + length(word) > kLineCharacters) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

std::string ManualPdf(const std::string &heading, const std::string &subheading,
                      const std::vector<std::string> &paragraphs)
{
    // The heading is 26-point bold at (72, 760) and the line under it 14-point at (72, 734). The
    // body block then opens at (72, 690) and stays open for the wrapped lines.
    std::string page = "BT /F2 26 Tf 72 760 Td " + PdfString(heading) + " Tj ET\n" + "BT /F1 14 Tf 72 734 Td " +
                       PdfString(subheading) + " Tj ET\n" + "BT /F1 " + std::to_string(kTextSize) + " Tf " +
                       std::to_string(kLeading) + " TL 72 690 Td\n";
    for (const std::string &paragraph : paragraphs) {
        for (const std::string &line : Wrap(paragraph))
            page += PdfString(line) + " Tj T*\n";
        // An extra T* after each paragraph leaves one blank line between paragraphs; an empty
        // paragraph adds only that gap.
        page += "T*\n";
    }
    page += "ET\n";

    // Object n + 1 is objects[n], so the references 2 0 R to 6 0 R reach the pages node, the page,
    // the two fonts and the content stream in this order.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> "
        "/Contents 6 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "endstream",
    };
    // The bytes above 127 in the comment tell readers that the file holds 8-bit text.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t n = 0; n < objects.size(); ++n) {
        // Each offset is where that object's header begins, counted from the file's first byte, as
        // the xref table needs.
        offsets.push_back(pdf.size());
        pdf += std::to_string(n + 1) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Entry 0 is the head of the free list, so the count is six objects plus one: 7.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char entry[24];
        // Each entry is exactly 20 bytes: a ten-digit offset, a space, the five-digit generation,
        // a space, n, a space and a newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace sampledisk
