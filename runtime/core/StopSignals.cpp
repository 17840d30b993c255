#include "StopSignals.h"

#include <csignal>

#include <pthread.h>

namespace {

volatile std::sig_atomic_t receivedSignal = 0;

extern "C" void recordStopSignal(int signal)
{
    // Only the first one counts: a second Ctrl-C during shutdown changes nothing.
    if (receivedSignal == 0)
        receivedSignal = signal;
}

}  // namespace

void installStopSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = recordStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted system calls: a signal must not turn a file read into an error.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal ends the run the same way.
    sigaction(SIGHUP, &action, nullptr);
    // A write to a connection whose far end is gone (the X server, a closed
    // pipe) reports EPIPE to its caller instead of killing the process, so a
    // lost display ends the run through the usual shutdown.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // A stop sent while the signals were blocked (a mask inherited from the
    // parent) is pending: unblocked, it reaches the handler now.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

int receivedStopSignal()
{
    return receivedSignal;
}

void clearReceivedStopSignal()
{
    receivedSignal = 0;
}
