// The candidate tree written into the result document.
#include "candidates_p.h"
#include "candidates_nodes_p.h"

#include "eventhandler_p.h"

#include "xml/xml.h"

namespace brcLocator {

namespace {

constexpr std::string_view Module = "Compare";

// Writes ` name="value"` with the value escaped by xml::AppendAttributeText; the name is written
// as given.
void Attribute(std::string &markup, std::string_view name, std::string_view value)
{
    markup.append(" ").append(name).append("=\"");
    xml::AppendAttributeText(markup, value);
    markup += '"';
}

} // namespace

// Builds each computer's subtree as text and appends it to root in one call. markup is cleared for
// each computer. When building fails, Run returns false and that computer is left out whole, so
// partial markup never reaches the document.
void CandidateTree::WriteTo(xml::Node root) const
{
    Procedure proc(Module, "WriteTo");
    std::string markup;
    // An element's attributes are written, then its children; one without children closes at once.
    const auto element = [&](std::string_view name, bool empty, const auto &attributes, const auto &children) {
        markup.append("<").append(name);
        attributes();
        if (empty) {
            markup += "/>";
            return;
        }
        markup += '>';
        children();
        markup.append("</").append(name).append(">");
    };
    const auto candidateElement = [&](const Candidate &candidate) {
        const Version &version = *candidate.version;
        // Children are visited by index over version.files and read from candidate.files at the
        // same index, so a candidate needs one file entry for each of its version's files.
        element("v", version.files.empty(), [&] {
            Attribute(markup, "v_id", version.id);
            Attribute(markup, "v_name", version.name);
            Attribute(markup, "v_seq", version.sequence);
            Attribute(markup, "v_max", std::to_string(candidate.possibleWeight));
            Attribute(markup, "v_act", std::to_string(candidate.achievedWeight));
            Attribute(markup, "f_max", std::to_string(candidate.fileCount));
            Attribute(markup, "f_act", std::to_string(candidate.filesFound));
            Attribute(markup, "v_cid", version.cid);
            // Every written version gets the status "current".
            Attribute(markup, "v_status", "current");
        }, [&] {
            for (size_t i = 0; i < version.files.size(); ++i) {
                const Candidate::File &file = candidate.files[i];
                markup += "<f";
                Attribute(markup, "f_id", version.files[i].id);
                Attribute(markup, "p_max", std::to_string(file.possible));
                Attribute(markup, "p_act", std::to_string(file.achieved));
                Attribute(markup, "f_weight", version.files[i].weight);
                Attribute(markup, "f_exists", file.exists ? "1" : "0");
                markup += "/>";
            }
        });
    };
    const auto installationElement = [&](const Installation &installation) {
        const ApplicationValues &app = installation.app;
        element("a", installation.candidates.empty(), [&] {
            Attribute(markup, "a_id", std::to_string(installation.id));
            Attribute(markup, "a_name", app.name);
            Attribute(markup, "a_cat", app.category);
            Attribute(markup, "a_type", app.type);
            Attribute(markup, "a_e_type", app.entryType);
            Attribute(markup, "a_parent", app.parent);
        }, [&] {
            for (const auto &candidate : installation.candidates)
                candidateElement(*candidate);
        });
    };
    const auto folderElement = [&](const Folder &folder) {
        element("d", folder.installations.empty(), [&] {
            Attribute(markup, "d_id", std::to_string(folder.number));
            Attribute(markup, "d_name", folder.key);
            Attribute(markup, "d_text", folder.text);
        }, [&] {
            for (const auto &installation : folder.installations)
                installationElement(*installation);
        });
    };
    const auto mediaElement = [&](const Media &media) {
        element("m", media.folders.empty(), [&] {
            Attribute(markup, "m_id", std::to_string(media.number));
            Attribute(markup, "m_name", media.key);
            Attribute(markup, "m_text", media.text);
            // m_type is written only when the media's type was read.
            if (media.type)
                Attribute(markup, "m_type", std::to_string(*media.type));
        }, [&] {
            for (const auto &folder : media.folders)
                folderElement(*folder);
        });
    };
    for (const auto &computer : m_computers) {
        markup.clear();
        const bool written = proc.Run([&] {
            element("c", computer->media.empty(), [&] {
                Attribute(markup, "c_id", std::to_string(computer->number));
                Attribute(markup, "c_name", computer->key);
                Attribute(markup, "c_text", computer->text);
                Attribute(markup, "c_local", computer->local);
            }, [&] {
                for (const auto &media : computer->media)
                    mediaElement(*media);
            });
        });
        if (written)
            proc.Run([&] { root.AppendMarkup(markup); });
    }
}

} // namespace brcLocator
