// The record's lines (setup/record.h), shared by its reader and its writers: one table of their
// kinds, each with how a line of it is read and how a run's lines of it are written.
#pragma once

#include "setup/record.h"

#include <optional>
#include <string>
#include <string_view>

namespace installer::recordlines {

enum class Kind { Folder, Mark, Run, Text, Found, LogWrite, Temporary, Made, Link, Shortcut, Wrote, Finished, Uninstalling };

// The line of the kind, ended, with its value after one blank (a kind that frames the record has
// none: "run", "finished", "uninstalling").
std::string Line(Kind kind, std::string_view value = {});

// What the record's text says; nothing for a text that is no record. A last line without its line
// feed was cut short and is not read; a line of a kind not in the table is passed over.
std::optional<Record> Parse(const std::string &text);

// The earlier installers' single record: "folder", the entries as they are, "finished" at the end.
std::optional<Record> ParseEarlier(const std::string &text);

// The lines of a run after its "run" line and its mark, each ended, kind by kind in the table's
// order: what RecordWriter appends of a run is the body of a run holding just that.
std::string RunBody(const RecordRun &run);

// The shortcut's name as one line.
std::string OneLineName(std::string name);

} // namespace installer::recordlines
