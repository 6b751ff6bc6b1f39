#include "shell/stopsignals.h"

#include <cerrno>

#include <unistd.h>

namespace shell {

namespace {

// The one thing a signal handler may reach: the descriptor of the object that lives.
volatile std::sig_atomic_t g_writeEnd = -1;

void OnSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const auto written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(int writeEnd)
{
    g_writeEnd = writeEnd;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_termInstalled = ::sigaction(SIGTERM, &action, &m_formerTerm) == 0;
    m_intInstalled = ::sigaction(SIGINT, &action, &m_formerInt) == 0;
}

StopSignals::~StopSignals()
{
    if (m_termInstalled)
        ::sigaction(SIGTERM, &m_formerTerm, nullptr);
    if (m_intInstalled)
        ::sigaction(SIGINT, &m_formerInt, nullptr);
    g_writeEnd = -1;
}

} // namespace shell
