// The data views' renders as the pane's scheme sees them: the page kept of each data file, the
// renders under way with the requests that wait for each, and whether a page that comes still
// stands for its file (a file whose page was dropped while it rendered may have changed since).
// Plain code over any kind of request, so a test drives it without the engine.
#pragma once

#include "browser/dataview.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace browser {

template <typename Job>
class ViewRenders {
public:
    struct Requested {
        std::shared_ptr<const PageText> page; // the page kept of the file: answer at once
        int start = 0;                        // else the render to start; 0 when one already runs
    };

    Requested Request(const std::string &file, Job job)
    {
        if (const auto kept = m_kept.find(file); kept != m_kept.end())
            return {kept->second, 0};
        const int generation = m_generation[file];
        for (auto &[id, render] : m_renders)
            if (render.file == file && render.generation == generation) {
                render.jobs.push_back(std::move(job));
                return {};
            }
        const int id = m_next++;
        m_renders[id] = Render{file, generation, {std::move(job)}};
        return {nullptr, id};
    }

    // The render's end: its page (null when it failed) is kept when the file was not dropped
    // meanwhile; returns the requests that waited for it.
    std::vector<Job> Done(int id, const std::shared_ptr<const PageText> &page)
    {
        const auto it = m_renders.find(id);
        if (it == m_renders.end())
            return {};
        Render render = std::move(it->second);
        m_renders.erase(it);
        if (page && render.generation == m_generation[render.file])
            m_kept[render.file] = page;
        return std::move(render.jobs);
    }

    // Forgets the file's page; a render under way no longer stands for the file.
    void Drop(const std::string &file)
    {
        m_kept.erase(file);
        ++m_generation[file];
    }

private:
    struct Render {
        std::string file;
        int generation;
        std::vector<Job> jobs;
    };

    std::map<std::string, std::shared_ptr<const PageText>> m_kept;
    std::map<std::string, int> m_generation;
    std::map<int, Render> m_renders;
    int m_next = 1;
};

} // namespace browser
