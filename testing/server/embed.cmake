# Writes OUTPUT, a C++ source that holds the files named in FILES (separated by "|") as text, for
# testserver::detail::SampleFile. XML files lose their line breaks and indentation, so that the
# documents keep no white-space nodes; other files stay as they are.
set(_entries "")
string(REPLACE "|" ";" FILES "${FILES}")
foreach(_file IN LISTS FILES)
  file(READ "${_file}" _text)
  get_filename_component(_name "${_file}" NAME)
  if(_name MATCHES "\\.xml$")
    string(REGEX REPLACE "\n[ \t]*" "" _text "${_text}")
  endif()
  string(FIND "${_text}" ")kst\"" _clash)
  if(NOT _clash EQUAL -1)
    message(FATAL_ERROR "${_file} holds the text that ends the literal")
  endif()
  string(APPEND _entries "    {\"${_name}\", R\"kst(${_text})kst\"},\n")
endforeach()
file(WRITE "${OUTPUT}.new"
  "// Made by embed.cmake from testing/server/data; edit the files there.\n"
  "#include \"data_p.h\"\n\n"
  "#include <stdexcept>\n#include <string>\n\n"
  "namespace testserver::detail {\n\n"
  "namespace {\n\n"
  "struct Entry {\n    std::string_view name;\n    std::string_view text;\n};\n\n"
  "constexpr Entry kFiles[] = {\n${_entries}};\n\n"
  "} // namespace\n\n"
  "std::string_view SampleFile(std::string_view name)\n{\n"
  "    for (const Entry &entry : kFiles) {\n"
  "        if (entry.name == name)\n            return entry.text;\n    }\n"
  "    throw std::logic_error(\"The test server has no data file \" + std::string(name));\n}\n\n"
  "} // namespace testserver::detail\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
