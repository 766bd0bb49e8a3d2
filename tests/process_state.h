// Waits on what another process is doing, as /proc shows it, so that a test
// acts once the process is there and never after a guessed pause.
#pragma once

#include <sys/types.h>

#include <string>

// Waits until process pid runs the program at path (its exec is done).
bool runs_program(pid_t pid, const std::string& path);
// Waits until process pid is blocked in read(2) of descriptor fd.
bool blocked_in_read(pid_t pid, int fd);
