#ifndef DRUMBELEK_MUNKASZAL_H_
#define DRUMBELEK_MUNKASZAL_H_

// The program's worker threads: work done beside the dialogue, or a large scan split over the
// processors the run may use.

#include <cstddef>
#include <functional>
#include <thread>

// Starts `work` on a thread of its own, with every signal held back there but those a fault
// raises: a signal meant for the program (an interrupt, a stop at the password prompt, which
// the dialogue takes as it waits) must reach the main thread, while a fault held back would end
// the program at once. A thread that cannot be had is not joinable: `work` has not run then.
std::thread StartMunkaszal(std::function<void()> work);

// How many processors this process may run on (at least 1).
size_t UsableProcessors();

#endif  // DRUMBELEK_MUNKASZAL_H_
