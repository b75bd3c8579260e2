#pragma once

namespace velloran::testing {

// The voluntary context switches of every thread of this process but the
// calling one, summed: how often the others went to sleep, so how often
// something woke them. Read from /proc/self/task.
long voluntary_switches_of_other_threads();

}  // namespace velloran::testing
