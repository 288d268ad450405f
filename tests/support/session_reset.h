// Lets one process run many sessions: tests and benchmarks put the
// process-wide session records back as they are at program start.
#pragma once

// Closes the log and starts a session without one (logging off): no file,
// no paths, no notes.
void resetLogForTesting();
// An empty set of logged URIs, as at program start.
void forgetLoggedUrisForTesting();
