#pragma once

#include <cstdint>
#include <cstdio>
#include <unistd.h>

// A one-line progress bar on standard error, drawn only on a terminal so
// logs and pipes stay clean.
class ProgressBar
{
public:
    explicit ProgressBar (bool enabled) : active (enabled && isatty (STDERR_FILENO)) {}

    void update (std::int64_t done, std::int64_t total)
    {
        if (! active || total <= 0)
            return;
        const int percent = (int) (100 * done / total);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        constexpr int width = 40;
        const int filled = width * percent / 100;
        std::fprintf (stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", width - filled, "", percent);
        std::fflush (stderr);
    }

    void finish()
    {
        if (active && lastPercent >= 0)
            std::fprintf (stderr, "\n");
        lastPercent = -1;
    }

private:
    bool active;
    int lastPercent = -1;
};
