/*
 * Builds the two server documents as strings: the application data, which nests each application's
 * versions, each version's files and each file's properties, and the patch entries with their
 * links and updates. A small Element helper appends one start tag and its attributes; the caller
 * then either opens it and later writes the end tag itself, or closes it as empty. Both documents
 * visit applications in the order of their lower-cased names. Sizes, versions and checksums come
 * from ContentOf, PropertiesOf and the caller's ChecksumOf, so each file entry describes the bytes
 * that revision is made of.
 */
#include "appdata_p.h"

#include "names_p.h"

#include "xml/xml.h"

#include <algorithm>

namespace collection::detail {

namespace {

// One element's start tag, written attribute by attribute.
class Element {
public:
    // Only "<" and the tag are written here; the tag stays unterminated until Open or Close, so
    // exactly one of them must follow the attributes.
    Element(std::string &out, std::string_view tag) : m_out(out) { (m_out += '<') += tag; }
    Element &Attr(std::string_view name, std::string_view value)
    {
        ((m_out += ' ') += name) += "=\"";
        // Only the value goes through xml::AppendAttributeText; the attribute name is appended as
        // given.
        xml::AppendAttributeText(m_out, value);
        m_out += '"';
        return *this;
    }
    // Numbers are written in decimal through std::to_string, so an a_id of 1042 becomes "1042".
    Element &Attr(std::string_view name, int64_t value) { return Attr(name, std::to_string(value)); }
    // Open leaves the element open for children, and the caller must append its end tag; Close
    // makes it empty.
    void Open() { m_out += '>'; }
    void Close() { m_out += "/>"; }

private:
    // The caller's string, held by reference, so an Element must not outlive it.
    std::string &m_out;
};

// A folder of "Data\Maps" gives "Data\Maps\", and a file at the installation's top keeps the empty
// string.
std::string RelativePath(const std::string &folder) { return folder.empty() ? "" : folder + "\\"; }

// The pointers point into `apps`, which must not change while the order is in use.
std::vector<const Application *> ByName(const std::vector<Application> &apps)
{
    std::vector<const Application *> order;
    for (const Application &app : apps)
        order.push_back(&app);
    // Stable, so names that differ only in letter case keep their catalogue order.
    std::stable_sort(order.begin(), order.end(), [](const Application *a, const Application *b) {
        return Lower(a->name) < Lower(b->name);
    });
    return order;
}

} // namespace

std::string ApplicationDataXml(uint64_t seed, const std::vector<Application> &apps, const ChecksumOf &checksum)
{
    std::string out;
    Element(out, "kst_applicationdata").Attr("created", "2026-04-01 12:00:00").Open();
    for (const Application *app : ByName(apps)) {
        Element(out, "a")
            .Attr("a_id", app->id)
            .Attr("a_name", app->name)
            .Attr("a_cat", app->category)
            .Attr("a_type", 2)
            .Attr("a_e_type", app->entryType)
            .Attr("a_parent", app->parent)
            .Open();
        for (const Version &version : app->versions) {
            Element(out, "v")
                .Attr("v_id", version.id)
                .Attr("v_name", version.name)
                .Attr("v_seq", version.seq)
                .Attr("v_cid", version.cid)
                .Open();
            for (const VersionFile &vf : version.files) {
                const AppFile &file = app->files[static_cast<size_t>(vf.file)];
                Element(out, "f")
                    .Attr("f_id", file.id)
                    .Attr("f_name", file.name)
                    .Attr("f_relpath", RelativePath(file.folder))
                    .Attr("f_fullpath", "False")
                    .Attr("f_weight", file.weight)
                    .Open();
                // Content and checksum are those of the revision this version names, so a file
                // shared by several versions can carry different properties in each.
                const FileContent content = ContentOf(seed, *app, vf.file, vf.revision);
                for (const Property &p : PropertiesOf(file, content, checksum(*app, vf.file, vf.revision)))
                    Element(out, "p").Attr("p_type", p.type).Attr("p_weight", p.weight).Attr("p_value", p.value).Close();
                out += "</f>";
            }
            out += "</v>";
        }
        out += "</a>";
    }
    out += "</kst_applicationdata>";
    return out;
}

std::string PatchDataXml(const std::vector<Application> &apps)
{
    std::string out;
    Element(out, "update_data").Open();
    for (const Application *app : ByName(apps)) {
        // An application without a notes link and without updates gets no `a` at all.
        if (!app->notes && app->updates.empty())
            continue;
        Element(out, "a").Attr("a_id", app->id).Open();
        // The link id is the application id with "0" appended as text, 1042 giving "10420"; each
        // update's link appends "2" to the update id.
        if (app->notes)
            Element(out, "l")
                .Attr("l_id", std::to_string(app->id) + "0")
                .Attr("l_name", "Patch notes for " + app->name)
                .Attr("l_link", "/minisite/files.asp")
                .Close();
        for (const Update &u : app->updates) {
            Element update(out, "u");
            update.Attr("u_id", u.id);
            // Only country updates carry u_cid; plain ones leave it out.
            if (u.cid != 0)
                update.Attr("u_cid", u.cid);
            update.Attr("u_start_seq", u.startSeq)
                .Attr("u_end_seq", u.endSeq)
                .Attr("u_filesize", u.size)
                .Attr("u_filename", u.fileName)
                .Open();
            Element(out, "l").Attr("l_id", std::to_string(u.id) + "2").Attr("l_server", "Kestrune Test Server").Close();
            out += "</u>";
        }
        out += "</a>";
    }
    out += "</update_data>";
    return out;
}

} // namespace collection::detail
