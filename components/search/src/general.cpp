/*
 * Name-key helpers and small routines shared by the search. EncodeAttribute and DecodeAttribute
 * swap backslashes and apostrophes for query-safe forms. LowerCase folds ASCII and two-byte
 * Latin-1 letters in place, and the extension, computer-name and event routines wrap small library
 * calls. GetFileExtension, the codecs and AddEventsXML run their work under a Procedure, while
 * ExtensionOf and LowerCase run bare.
 */
#include "general_p.h"

#include "eventhandler_p.h"

#include "com/text.h"
#include "files/paths.h"
#include "logger/eventlogger.h"
#include "sysinfo/sysinfo.h"
#include "xml/xml.h"

namespace brcLocator {

namespace {

constexpr std::string_view Module = "basGeneral";

} // namespace

std::string EncodeAttribute(std::string_view name)
{
    std::string result;
    // One pass does both replacements: a bar never makes an apostrophe.
    Procedure(Module, "EncodeAttribute").Run([&] {
        result.reserve(name.size());
        for (size_t at = 0;;) {
            const size_t hit = name.find_first_of("\\'", at);
            // With no hit, npos - at still reaches past the end and substr clamps it, so the rest
            // of the name is appended before returning.
            result.append(name.substr(at, hit - at));
            if (hit == std::string_view::npos)
                return;
            // For example, a\b'c becomes a|b&apos;c.
            result.append(name[hit] == '\\' ? "|" : "&apos;");
            at = hit + 1;
        }
    });
    return result;
}

std::string DecodeAttribute(std::string_view encoded)
{
    std::string result;
    Procedure(Module, "DecodeAttribute").Run([&] {
        result = com::ReplaceAll(com::ReplaceAll(encoded, "&apos;", "'"), "|", "\\");
    });
    return result;
}

std::string LowerCase(std::string_view text)
{
    std::string lower;
    LowerCase(text, lower);
    return lower;
}

void LowerCase(std::string_view text, std::string &lower)
{
    // Each fold rewrites one byte and never changes the length, so the copy edited in place is the
    // result.
    lower.assign(text);
    for (size_t i = 0; i < lower.size(); ++i) {
        const auto c = static_cast<unsigned char>(lower[i]);
        if (c >= 'A' && c <= 'Z') {
            lower[i] = static_cast<char>(c + 0x20);
        } else if (c == 0xC3 && i + 1 < lower.size()) {
            // U+00C0..U+00DE (but U+00D7, the multiplication sign) to U+00E0..U+00FE.
            const auto next = static_cast<unsigned char>(lower[i + 1]);
            // For example, É is C3 89 and becomes C3 A9, which is é.
            if (next >= 0x80 && next <= 0x9E && next != 0x97)
                lower[i + 1] = static_cast<char>(next + 0x20);
            // The second byte is always skipped, so it is never read as a character of its own.
            ++i;
        }
    }
}

std::string ExtensionOf(std::string_view fileName)
{
    // The last dot wins, so archive.tar.gz gives GZ; a name ending in a dot gives an empty
    // extension.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    // Not by the locale: the extension is a key.
    return files::FoldCase(fileName.substr(dot + 1));
}

std::string GetFileExtension(std::string_view fileName)
{
    std::string result;
    Procedure(Module, "GetFileExtension").Run([&] { result = ExtensionOf(fileName); });
    return result;
}

std::string GetLocalName()
{
    // The computer name without the host's domain, as shares of this computer name it.
    return sysinfo::ComputerName().value_or("My Computer");
}

bool AddEventsXML(xml::Document &result)
{
    logger::EventLogger *log = CurrentLogger();
    if (!log)
        return false;

    bool appended = false;
    xml::Document events;
    Procedure proc(Module, "AddEventsXML");
    proc.Run([&] {
        // Events text that does not parse leaves result unchanged, though the log is still cleared
        // and closed below.
        if (!events.LoadXml(log->Events()))
            return;
        xml::Node root = result.DocumentElement();
        if (!root)
            throw com::Error(com::UnspecifiedError, com::Source(ProjectName, Module, "AddEventsXML"),
                             "The result document has no document element");
        // A deep import copies the whole events tree into result's document, so that it can be
        // appended there.
        root.AppendChild(result.ImportNode(events.DocumentElement(), true));
        appended = true;
    });
    // Closed whether or not the events could be appended.
    proc.Run([&] { log->ClearEvents(); }, [&] { log->CloseLogFile(); });
    return appended;
}

} // namespace brcLocator
