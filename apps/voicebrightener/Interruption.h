#pragma once

#include <atomic>

// Ctrl-C (SIGINT) and SIGTERM set a flag that every render checks between
// blocks; renders then stop and remove their temporary files. A second
// signal ends the process at once.
namespace Interruption
{
void install();
const std::atomic<bool>& flag();
} // namespace Interruption
