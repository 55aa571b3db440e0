#pragma once

#include "Options.h"
#include "ProcessorSetup.h"

// The batch form: every file of the INPUTs processed into the output folder
// by --jobs workers, each with its own processor. A file that fails is
// reported and the others still run. Returns the exit status: 0 when every
// file is done or up to date, 1 when any failed, 130 when interrupted.
int runBatch (const Options& options, ProcessorSetup& setup, double startTimeMs);
