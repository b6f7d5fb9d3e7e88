// The console: standard output for print and prompts, standard input read one line at a
// time so that a console interrupt cuts a waiting read short.
#pragma once

#include <string>
#include <string_view>

namespace tarnel {

// Installs the SIGINT handler (without SA_RESTART) that sets interrupt_requested and wakes a
// waiting read_line; the process never dies of the signal.
void install_interrupt_handler();
// Makes the calling thread (the interpreter's) the one that receives console interrupts, so
// that its blocking host calls end with EINTR.
void direct_interrupts_here();

// Reads the next line from standard input without its line end ("\n", "\r\n" or a lone
// "\r"). False at the end of the input; a last line without a line end is still given.
// Throws KeyboardInterrupt when a console interrupt arrives while it waits, HostFailure when
// the host cannot read or the line is no valid UTF-8.
bool read_line(std::string& line);

// Writes to standard output; flush makes a prompt visible before a read. A write that fails
// (other than by SIGPIPE, which ends the process as it does the standard tools) ends the
// process through output_failed: lost output never passes for success.
void write_out(std::string_view text);
void flush_out();
// Names the failure on standard error and ends the process with status 1, at once.
[[noreturn]] void output_failed(int err);

}  // namespace tarnel
