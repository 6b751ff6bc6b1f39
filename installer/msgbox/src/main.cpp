// MsgBox COUNT TITLE (x,y,w,h) MESSAGE (x,y,w,h) FIRST (x,y,w,h) SECOND (x,y,w,h) [RETURN]
// Shows the box and exits with 1 for the first button, 0 for the second (or a closed box); a
// question opens on its first button, or on its second when RETURN is "2". A box that no display
// shows says its text on the standard error instead: exit code 3 when the display did not show it
// within its limit, 2 when there is no display at all.
#include "msgboxargs.h"
#include "showbox.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Duration(std::chrono::milliseconds limit)
{
    const bool seconds = limit.count() % 1000 == 0;
    const auto count = seconds ? limit.count() / 1000 : limit.count();
    return std::to_string(count) + (seconds ? " second" : " millisecond") + (count == 1 ? "" : "s");
}

} // namespace

int main(int argc, char **argv)
{
    std::string error;
    const auto box = msgbox::ParseArguments(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!box) {
        std::fprintf(stderr, "MsgBox: %s\n", error.c_str());
        return msgbox::kUsage;
    }
    const std::chrono::milliseconds limit = msgbox::ShowLimit(std::getenv(msgbox::kShowLimitVariable));
    const std::optional<int> answer = msgbox::ShowBox(*box, limit);
    if (answer && *answer != msgbox::kUnshown)
        return *answer;
    const std::string why =
        answer ? "the display did not show the box within " + Duration(limit) : "no display answers";
    std::fprintf(stderr, "MsgBox: no box was shown (%s): %s: %s\n", why.c_str(), box->texts[0].c_str(),
                 box->texts[1].c_str());
    return answer ? msgbox::kUnshown : msgbox::kUsage;
}
