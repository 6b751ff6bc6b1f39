// A document parsed from text in a test: a failure of the test, with the parser's message, when
// the text is no well-formed XML.
#pragma once

#include "xml/xml.h"

#include <gtest/gtest.h>

#include <string_view>

namespace testsupport {

inline xml::Document LoadedXml(std::string_view text)
{
    xml::Document document;
    EXPECT_TRUE(document.LoadXml(text)) << document.ParseError() << "\n" << text;
    return document;
}

} // namespace testsupport
