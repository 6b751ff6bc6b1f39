#include "data_p.h"

#include "eventhandler_p.h"
#include "general_p.h"

#include "files/filesystem.h"
#include "xml/xml.h"

#include <stdexcept>
#include <string>

namespace brcLocator {

namespace {

constexpr std::string_view Module = "basData";

// The new element, made in the parent's document.
xml::Node Create(xml::Node parent, std::string_view name, std::string_view procedure)
{
    if (!parent)
        throw com::Error(com::UnspecifiedError, com::Source(ProjectName, Module, procedure),
                         "There is no parent element for a new '" + std::string(name) + "' element");
    return parent.OwnerDocument().CreateElement(name);
}

} // namespace

std::string_view LocalFlag(std::string_view text) { return LowerCase(text) == LowerCase(GetLocalName()) ? "1" : "0"; }

int32_t MediaType(std::string_view text, const files::FileSystem *fileSystem)
{
    if (text.empty() || text.back() != ':')
        return 4;
    if (!fileSystem)
        throw com::Error(CreateObjectError, com::Source(ProjectName, Module, "AppendMedia"),
                         "There is no file-system object to tell the type of drive " + std::string(text));
    return fileSystem->DriveType(text);
}

xml::Node AppendComputer(std::string_view text, std::string_view key, xml::Node parent, int32_t &counter)
{
    xml::Node element;
    Procedure proc(Module, "AppendComputer");
    proc.Run([&] { ++counter; }, [&] { element = Create(parent, "c", "AppendComputer"); });
    if (!element)
        return {};
    proc.Run([&] { element.SetAttribute("c_id", std::to_string(counter)); },
             [&] { element.SetAttribute("c_name", key); }, [&] { element.SetAttribute("c_text", text); },
             [&] { element.SetAttribute("c_local", LocalFlag(text)); });
    proc.Run([&] { parent.AppendChild(element); });
    return element;
}

xml::Node AppendMedia(std::string_view text, std::string_view key, xml::Node parent, int32_t &counter,
                      const files::FileSystem *fileSystem, std::unordered_map<std::string, int32_t> *known)
{
    // A type that could not be told is asked again: each element reports its own failure.
    const auto type = [&] {
        if (!known)
            return MediaType(text, fileSystem);
        if (const auto found = known->find(std::string(text)); found != known->end())
            return found->second;
        const int32_t answer = MediaType(text, fileSystem);
        known->emplace(text, answer);
        return answer;
    };
    xml::Node element;
    Procedure proc(Module, "AppendMedia");
    proc.Run([&] { ++counter; }, [&] { element = Create(parent, "m", "AppendMedia"); });
    if (!element)
        return {};
    proc.Run([&] { element.SetAttribute("m_id", std::to_string(counter)); },
             [&] { element.SetAttribute("m_name", key); }, [&] { element.SetAttribute("m_text", text); },
             [&] { element.SetAttribute("m_type", std::to_string(type())); });
    proc.Run([&] { parent.AppendChild(element); });
    return element;
}

xml::Node AppendFolder(std::string_view text, std::string_view key, xml::Node parent, int32_t &counter)
{
    xml::Node element;
    Procedure proc(Module, "AppendFolder");
    proc.Run([&] { ++counter; }, [&] { element = Create(parent, "d", "AppendFolder"); });
    if (!element)
        return {};
    proc.Run([&] { element.SetAttribute("d_id", std::to_string(counter)); },
             [&] { element.SetAttribute("d_name", key); }, [&] { element.SetAttribute("d_text", text); });
    proc.Run([&] { parent.AppendChild(element); });
    return element;
}

xml::Node AppendFile(std::string_view text, std::string_view key, xml::Node parent)
{
    xml::Node element;
    Procedure proc(Module, "AppendFile");
    proc.Run([&] { element = Create(parent, "f", "AppendFile"); });
    if (!element)
        return {};
    proc.Run([&] { element.SetAttribute("f_name", key); }, [&] { element.SetAttribute("f_text", text); });
    proc.Run([&] { parent.AppendChild(element); });
    return element;
}

namespace {

// Text of printable ASCII that an attribute holds as it is. No early exit: the loop is one the
// compiler can run over many bytes at a time, and long folder paths are common.
bool Plain(std::string_view text)
{
    bool escape = false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        escape |= (u < 0x20) | (u > 0x7E) | (u == '<') | (u == '>') | (u == '&') | (u == '"');
    }
    return !escape;
}

} // namespace

bool AppendFileMarkup(std::string &markup, std::string_view text, std::string_view key)
{
    // Most file names need no escape, and most are their own key.
    if (Plain(text) && (key == text || Plain(key))) {
        markup.append("<f f_name=\"").append(key).append("\" f_text=\"").append(text).append("\"/>");
        return true;
    }
    const size_t size = markup.size();
    try {
        markup += "<f f_name=\"";
        xml::AppendAttributeText(markup, key);
        markup += "\" f_text=\"";
        xml::AppendAttributeText(markup, text);
        markup += "\"/>";
        return true;
    } catch (const std::invalid_argument &) {
        markup.resize(size);
        return false;
    }
}

bool AppendFolderMarkup(std::string &markup, std::string_view text, std::string_view key, int32_t &counter)
{
    if (Plain(text) && Plain(key)) {
        markup.append("<d d_id=\"").append(std::to_string(++counter)).append("\" d_name=\"");
        markup.append(key).append("\" d_text=\"").append(text).append("\"");
        return true;
    }
    const size_t size = markup.size();
    try {
        markup += "<d d_id=\"" + std::to_string(counter + 1) + "\" d_name=\"";
        xml::AppendAttributeText(markup, key);
        markup += "\" d_text=\"";
        xml::AppendAttributeText(markup, text);
        markup += '"';
    } catch (const std::invalid_argument &) {
        markup.resize(size);
        return false;
    }
    ++counter;
    return true;
}

} // namespace brcLocator
