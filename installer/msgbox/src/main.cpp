// MsgBox COUNT TITLE (x,y,w,h) MESSAGE (x,y,w,h) FIRST (x,y,w,h) SECOND (x,y,w,h)
// Shows the box and exits with 1 for the first button, 0 for the second (or a closed box).
#include "msgboxargs.h"
#include "showbox.h"

#include <cstdio>

int main(int argc, char **argv)
{
    std::string error;
    const auto box = msgbox::ParseArguments(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!box) {
        std::fprintf(stderr, "MsgBox: %s\n", error.c_str());
        return msgbox::kUsage;
    }
    const std::optional<int> answer = msgbox::ShowBox(*box);
    if (!answer) {
        std::fprintf(stderr, "MsgBox: no box can be shown: no display answers\n");
        return msgbox::kUsage;
    }
    return *answer;
}
