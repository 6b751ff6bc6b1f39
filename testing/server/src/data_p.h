// The sample data the service hands out, kept as files in testing/server/data and built into the
// library, so the server runs from any folder.
#pragma once

#include <string_view>

namespace testserver::detail {

// The text of the data file `name` ("applicationdata.xml"); XML without line breaks.
std::string_view SampleFile(std::string_view name);

} // namespace testserver::detail
