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

StopSignals::StopSignals(int writeEnd, HangUp hangUp)
{
    g_writeEnd = writeEnd;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_former[0].signal = SIGTERM;
    m_former[1].signal = SIGINT;
    if (hangUp == HangUp::Stops) {
        // Started under nohup, the program is meant to outlive its terminal.
        struct sigaction current {};
        if (::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            m_former[2].signal = SIGHUP;
    }
    for (Former &former : m_former) {
        if (former.signal != 0)
            former.installed = ::sigaction(former.signal, &action, &former.action) == 0;
    }
}

StopSignals::~StopSignals()
{
    for (const Former &former : m_former) {
        if (former.installed)
            ::sigaction(former.signal, &former.action, nullptr);
    }
    g_writeEnd = -1;
}

} // namespace shell
