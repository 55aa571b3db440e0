/*
 * Signal handlers set a lock-free atomic flag, and renders and the batch poll it through flag().
 */
#include "Interruption.h"

#include <csignal>

namespace
{
std::atomic<bool> interrupted { false };
static_assert (std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onSignal (int signalNumber)
{
    interrupted.store (true);
    // Restores the default action, so a second signal ends the process.
    std::signal (signalNumber, SIG_DFL);
}
} // namespace

namespace Interruption
{
void install()
{
    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
}

const std::atomic<bool>& flag()
{
    return interrupted;
}
} // namespace Interruption
