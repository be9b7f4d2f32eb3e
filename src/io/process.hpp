#pragma once

#include <optional>
#include <string>

namespace v4 {

// What a front end asks of its own process besides files: the environment, the working
// folder, whether standard error is a terminal, and the signals that ask a run to stop. The
// conversion itself uses none of this.

// The value of an environment variable; nothing when it is unset.
std::optional<std::string> EnvironmentValue(const char* name);

// The user's home folder: $HOME, else the account's entry; empty when neither tells.
std::string HomeDirectory();

// `path` made absolute against the working folder, its "." segments dropped. ".." stays: where
// it leads depends on the symbolic links before it. A path that cannot be made absolute (the
// working folder is gone) is given back as it is.
std::string AbsolutePath(const std::string& path);

// This process's id, as the system numbers it.
long ProcessId();

// True when standard error goes to a terminal.
bool StandardErrorIsTerminal();
// The width of that terminal in columns; 80 when it cannot be told.
int StandardErrorColumns();

// After this, the first SIGINT or SIGTERM is only recorded: the run sees it through
// ReceivedStopSignal and ends after the data set under way. Both signals then take their
// default action again, so a second one ends the process at once. A signal that was ignored
// when the program started (as a shell does for a job it puts in the background) stays so.
void InstallStopSignalHandlers();
// The first stop signal that came (SIGINT or SIGTERM); 0 while none has.
int ReceivedStopSignal();

}  // namespace v4
