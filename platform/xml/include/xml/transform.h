// A style sheet applied to a data file, with documents of its own, so that it may run on a thread
// other than the one that owns the program's documents: the data views render off the window's
// thread with it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace xml {

// Takes the output as it is written, a piece at a time; returning false stops the writing.
using OutputSink = std::function<bool(std::string_view piece)>;

// Applies the style sheet file to the data file and writes the output (HTML or XML as the sheet
// says) to `write`, in pieces, never whole in memory beside them. The data's text is UTF-8 whatever
// its declaration says and is read as it is parsed. The sheet follows TransformNode's rules (its includes read beside it, no file written,
// nothing from the network). Returns an empty text when the output was written whole, else why
// not: the file that cannot be read, the data that is not well-formed, the processor's message.
// Transformations of any thread take turns: the processor has one error channel for the process.
std::string TransformFile(const std::string &dataPath, const std::string &sheetPath, const OutputSink &write);

} // namespace xml
