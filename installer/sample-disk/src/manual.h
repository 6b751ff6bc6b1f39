// The sample game's manual: a one-page PDF of our own, in the standard fonts that every PDF
// reader has, so that the disk's "Manual" buttons and menu entry open a real document.
#pragma once

#include <string>
#include <vector>

namespace sampledisk {

// The heading, a line under it and the paragraphs, in UTF-8 (characters of CP1252 only).
std::string ManualPdf(const std::string &heading, const std::string &subheading,
                      const std::vector<std::string> &paragraphs);

} // namespace sampledisk
