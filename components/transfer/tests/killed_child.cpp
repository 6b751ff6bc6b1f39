// Downloads <url> into <destination> with AutoResume on and kills its own process (SIGKILL, no
// clean-up of any kind) once <bytes> have been received.
#include "qvxTransfer/http.h"

#include <csignal>
#include <cstdlib>

namespace {

class KillAfter : public qvxTransfer::HTTPEvents {
public:
    explicit KillAfter(long long bytes) : m_bytes(bytes) {}
    void Update(qvxTransfer::Currency received, qvxTransfer::Currency, qvxTransfer::Currency, qvxTransfer::Currency,
                int16_t) override
    {
        if (received.Whole() >= m_bytes)
            std::raise(SIGKILL);
    }

private:
    long long m_bytes;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    KillAfter events(std::atoll(argv[3]));
    qvxTransfer::HTTP http(&events);
    http.SetAutoResume(true);
    http.SetChunkSize(4096);
    http.StartTransfer(argv[1], argv[2]);
    return 1; // reaching the end means the kill never came
}
