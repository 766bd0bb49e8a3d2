// Waits on what another process is doing, as /proc shows it, so that a test
// acts once the process is there and never after a guessed pause.
#pragma once

#include <sys/types.h>

#include <string>

#include "wait_until.h"

// Waits until process pid is blocked in the system call numbered call, as
// /proc/PID/syscall shows (under qemu-user, the emulator's call for the
// program's). cannot_tell where that file cannot be read.
enum class CallSeen { blocked_in_it, never, cannot_tell };
CallSeen wait_until_blocked_in(int pid, long call, int patience_ms = 20000);

// Waits until process pid runs the program at path (its exec is done).
bool runs_program(pid_t pid, const std::string& path);
// Waits until process pid is blocked in read(2) of descriptor fd, or of any
// descriptor when fd is -1.
bool blocked_in_read(pid_t pid, int fd);
// Waits until process pid is blocked in poll(2) or ppoll(2).
bool blocked_in_poll(pid_t pid);
