// The CPU time of another process, for the benchmarks' server counters.
#pragma once

#include <sys/types.h>

namespace orvo::test {

// CPU seconds (user and system) that process PID has used so far, from
// /proc/PID/stat; 0 when it cannot be read.
double cpuSeconds(pid_t pid);

}  // namespace orvo::test
