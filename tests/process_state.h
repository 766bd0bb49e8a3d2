// Waits on what another process is doing, as /proc shows it, so that a test
// acts once the process is there and never after a guessed pause.
#pragma once

#include <sys/types.h>

#include <string>

// Waits until process pid runs the program at path (its exec is done).
bool runs_program(pid_t pid, const std::string& path);
// Waits until process pid is blocked in read(2) of descriptor fd, or of any
// descriptor when fd is -1.
bool blocked_in_read(pid_t pid, int fd);
// Waits until process pid is blocked in poll(2) or ppoll(2); looks often, as
// a poll with a short timeout is over soon.
bool blocked_in_poll(pid_t pid);
