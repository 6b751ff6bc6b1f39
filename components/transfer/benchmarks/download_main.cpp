// Downloads one URL with qvxTransfer::HTTP, for the throughput benchmark:
//   qvxTransfer_download <url> <destination> [chunk size]
// Prints the final status, bytes and seconds; exit code 0 only when the file is complete.
#include "qvxTransfer/http.h"

#include "com/error.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Keeps the status and whole byte count of the last Stopped event for main to print. Error events
// are only written to stderr.
class Report : public qvxTransfer::HTTPEvents {
public:
    void Stopped(qvxTransfer::Status status, qvxTransfer::Currency received, qvxTransfer::Currency, qvxTransfer::Currency,
                 qvxTransfer::Currency) override
    {
        m_status = status;
        m_received = received.Whole();
    }
    void Error(int32_t number, const std::string &message, const std::string &) override
    {
        std::fprintf(stderr, "error %d: %s\n", static_cast<int>(number), message.c_str());
    }
    qvxTransfer::Status m_status = qvxTransfer::Status::Idle;
    long long m_received = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // A wrong argument count exits with 2, kept apart from the 1 of a failed or incomplete
    // transfer.
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s <url> <destination> [chunk size]\n", argv[0]);
        return 2;
    }
    Report report;
    qvxTransfer::HTTP http(&report);
    http.SetOverwrite(true);
    // atoi answers 0 for text that is not a number, which the header's rule of at least 1 byte per
    // read still covers.
    if (argc == 4)
        http.SetChunkSize(std::atoi(argv[3]));
    // The clock spans all of StartTransfer, which runs the whole transfer and raises every event
    // before it returns.
    const auto begin = std::chrono::steady_clock::now();
    try {
        http.StartTransfer(argv[1], argv[2]);
    } catch (const com::Error &e) {
        std::fprintf(stderr, "%s: %s\n", e.Source().c_str(), e.Description().c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // MiB/s is bytes divided by seconds divided by 1048576: for example, 10485760 bytes in 2
    // seconds prints 5.0.
    std::printf("status %d bytes %lld seconds %.3f MiB/s %.1f\n", static_cast<int>(report.m_status), report.m_received,
                seconds, static_cast<double>(report.m_received) / seconds / (1024.0 * 1024.0));
    // Stopped with any status other than Complete, or never raised so the status stays Idle, exits
    // with 1.
    return report.m_status == qvxTransfer::Status::Complete ? 0 : 1;
}
