#include "answer_p.h"

#include "general_p.h"

#include <algorithm>
#include <cmath>

namespace qvxTransfer {

AnswerCheck CheckAnswer(const AnswerHead &head, const Asked &asked)
{
    AnswerCheck check;
    // A fresh request has nothing to resume: a whole file (200) is what it asked for, and a server
    // that finds no byte at 0 has an empty file.
    check.emptyFile = !asked.resume && head.status == 416 && head.contentRange == "bytes */0";
    check.hasLength = head.contentLength.has_value() && !check.emptyFile;
    check.length = check.hasLength ? LeadingNumber(*head.contentLength) : 0;
    const auto parsedRange =
        head.status == 206 && head.contentRange ? ParseContentRange(*head.contentRange) : std::nullopt;
    const ContentRange range = parsedRange.value_or(ContentRange{});
    check.rangeEnd = parsedRange ? range.last + 1 : -1;

    check.refusal = ValidHeader(head.status, head.block);
    if (!asked.resume && (head.status == 200 || check.emptyFile))
        check.refusal.clear();
    // A ranged answer for another offset would be written at the wrong place in the file, and one
    // that stops short of the file's end would be taken for the whole file.
    if (check.refusal.empty() && check.rangeEnd > 0 &&
        (range.first != asked.start || (range.complete && check.rangeEnd != *range.complete) ||
         (check.hasLength && check.length != check.rangeEnd - range.first)))
        check.refusal = ValidHeader(200, head.block);
    if (!check.refusal.empty() && asked.resume) {
        check.dropPartial = head.status == 200 || head.status == 416;
        // The file shrank below the partial file: resuming would fail this way for ever.
        if (head.status == 416)
            check.refusal += "\r\n\r\nThe partial download was deleted; the next attempt starts from the beginning.";
    }
    return check;
}

Progress ProgressOf(int64_t start, int64_t received, int64_t total, double elapsed)
{
    if (elapsed <= 0)
        elapsed = 1;
    const double rate = static_cast<double>(received - start) / elapsed;
    // Without a length a resumed body runs past the total (the start offset): nothing remains
    // to be told then, and the percentage stops at 100.
    const double remaining = static_cast<double>(std::max<int64_t>(0, total - received));
    Progress p;
    p.rate = com::Currency::FromDouble(rate);
    p.time = com::Currency::FromDouble(rate > 0 ? remaining / rate : 0);
    p.percentage = static_cast<int16_t>(
        total > 0 ? std::clamp(std::nearbyint(static_cast<double>(received) / static_cast<double>(total) * 100), 0.0,
                               100.0)
                  : 0);
    return p;
}

} // namespace qvxTransfer
