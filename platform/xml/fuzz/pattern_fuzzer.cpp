// Any text as a pattern: the translator accepts or rejects it with std::invalid_argument, and what
// it accepts (in plain ASCII) libxml2 must compile and evaluate.
#include "xml/xml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace {

const xml::Document &Fixture()
{
    static const xml::Document doc = [] {
        xml::Document fixture;
        fixture.LoadXml("<?xml-stylesheet type=\"text/xsl\" href=\"v.xslt\"?><r a=\"1\"><c c_name=\"x&amp;apos;y\">"
                        "<m m_name=\"c:\"><d d_name=\"c:|a\"><a a_id=\"1\"><v v_id=\"2\"><f f_weight=\"3\"/>"
                        "</v></a></d></m></c><s s_include=\"1\">t<!--c--><![CDATA[z]]></s></r>");
        return fixture;
    }();
    return doc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view pattern(reinterpret_cast<const char *>(data), size);
    try {
        xml::TranslatePattern(pattern);
    } catch (const std::invalid_argument &) {
        return 0;
    }
    bool ascii = true;
    for (unsigned char c : pattern)
        ascii = ascii && c < 0x80;
    const xml::Document &doc = Fixture();
    for (const xml::Node &context : {doc.AsNode(), doc.SelectSingleNode("//v")}) {
        try {
            for (const xml::Node &node : context.SelectNodes(pattern))
                (void)node.NodeName();
        } catch (const std::invalid_argument &) {
            if (ascii)
                std::abort(); // the translator produced XPath that libxml2 refuses
        }
    }
    return 0;
}
