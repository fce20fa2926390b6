// The process: its name, its signals and every way it ends.
//
// orbitane keeps nothing: no file, no state between runs. So every end is
// immediate (_exit), from wherever the program is, including inside a frame
// the GL driver takes seconds to render or inside the driver's own set-up.
// Why the program ends decides its status and its one line on standard
// error; the table is `end_status`, and `end_program` carries it out.
#pragma once

#include <string>
#include <sys/types.h>

// The program's name, for messages (the file name it was started under).
extern const char* progname;

enum class End {
  quit,            // a quit key, a close from the window manager, a signal to stop
  output_gone,     // the place drawn into was destroyed by its owner
  connection_lost, // the X server went away
  display_closed,  // a Wayland compositor closed the connection: how it (or a lock screen) ends us
  out_of_memory,   // also inside the GL driver
  error,           // anything else fatal: bad options, a refused window, ...
};

// The exit status for each way of ending.
int end_status(End why);

// Ends the program for `why`; `line` (without "progname: ", may be empty) is
// said on standard error first.
[[noreturn]] void end_program(End why, const std::string& line);
// end_program(End::error, ...) with a printf format.
[[noreturn]] void die(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the program at once with `status`, nothing said.
[[noreturn]] void quit(int status);

// From the first line of main: the signals that ask a program to stop
// (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, a SIGALRM not our
// own, ...) end it at once with status 0; SIGPIPE is ignored; a crash in the
// driver on a dead connection and an allocation failure anywhere end it
// with a message and status 1.
void install_process_handlers();
// The connection to the display, for the crash handler: when a crash comes
// with this descriptor hung up, `lost_line` is said instead of a core.
void watch_connection(int fd, const char* lost_line);
// Whether the watched connection has been closed by the other end.
bool connection_dead();
// Bounds a call that cannot be interrupted otherwise (connecting to a
// server that never answers): after `seconds` the program ends with
// `line`, status 1. time_limit_off() disarms it. Only the alarm it sets
// counts: a SIGALRM from another process is a stop signal.
void time_limit(unsigned seconds, const std::string& line);
void time_limit_off();
// With SIGTERM when the parent process ends; `parent` is the parent's pid
// read at start-up: if it has already gone, the program ends here (status 0).
void follow_parent(pid_t parent);
