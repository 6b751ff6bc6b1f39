// libxml2 opens some files by name itself: a style sheet's includes and imports, and the documents
// a sheet reads with document(). Its own opener waits on a named pipe and follows links; ours opens
// them as document files are opened.
#include "parse_p.h"

#include "files/filedescriptor.h"
#include "files/wholefile.h"

#include <libxml/parser.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlIO.h>

#include <fcntl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace xml::detail {

namespace {

// The local path that a name libxml2 opens stands for: a path, or a file: URL; nothing for
// another scheme.
std::optional<std::string> LocalPath(std::string_view name)
{
    if (name.starts_with("file://localhost/"))
        return std::string(name.substr(16));
    if (name.starts_with("file:///"))
        return std::string(name.substr(7));
    if (name.find("://") != std::string_view::npos)
        return std::nullopt;
    return std::string(name);
}

struct Input {
    files::FileDescriptor fd;
    FileSource source;
};

int MatchLocal(const char *name) { return name && LocalPath(name) ? 1 : 0; }

void *OpenLocal(const char *name)
{
    auto input = std::make_unique<Input>();
    const std::string path = *LocalPath(name);
    std::error_code error = files::OpenPlainFileAt(AT_FDCWD, path, kMaxFileBytes, input->fd);
    // A reference may come escaped as a URL ("My%20Views/common.xsl").
    if (error == std::errc::no_such_file_or_directory && path.find('%') != std::string::npos) {
        if (char *unescaped = xmlURIUnescapeString(path.c_str(), 0, nullptr)) {
            error = files::OpenPlainFileAt(AT_FDCWD, unescaped, kMaxFileBytes, input->fd);
            xmlFree(unescaped);
        }
    }
    // A file refused still gets an input of ours, which fails at its first read: given none,
    // libxml2 would open the file with its own opener. Why goes where the caller collects the
    // processor's messages.
    if (error)
        xmlGenericError(xmlGenericErrorContext, "cannot read \"%s\": %s\n", path.c_str(), error.message().c_str());
    input->source.fd = input->fd ? input->fd.Get() : -1;
    return input.release();
}

int ReadLocal(void *context, char *buffer, int length)
{
    auto &input = *static_cast<Input *>(context);
    return input.fd ? FileSource::Read(&input.source, buffer, length) : -1;
}

int CloseLocal(void *context)
{
    delete static_cast<Input *>(context);
    return 0;
}

} // namespace

void OpenFilesAsDocumentFiles()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // Asked before the library's own openers: the last registered is asked first.
        xmlRegisterInputCallbacks(&MatchLocal, &OpenLocal, &ReadLocal, &CloseLocal);
    });
}

} // namespace xml::detail
