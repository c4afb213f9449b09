#ifndef IO_UNFINISHED_OUTPUTS_H
#define IO_UNFINISHED_OUTPUTS_H

#include <string>

// Output files that must not outlive a run that stops before all of them
// are complete. removeAll() deletes them when a run fails; SIGINT, SIGTERM,
// SIGHUP and SIGPIPE delete them too (and end the run's claims on its
// outputs, see io/output_lock) and then end the process with the
// usual status 128 + signal number. The handlers are set with the first
// add(), unless the run was started with the signal ignored (nohup, a
// background job), which then stays ignored.
//
// A complete file is marked ready(): it stays on the list, under its
// temporary name, until commitReady() gives every ready file its final
// name at once.
namespace unfinished {

void add(const std::string& name);
// Sets the handlers now, as add() does: the claims of io/output_lock end
// with the run's files on those signals too.
void watchSignals();
// Takes name off the list (and off the ready files).
void remove(const std::string& name);

// Deletes every file still on the list and empties it and the ready files.
void removeAll();

// The listed file temp is complete and is to take the name final; an index
// takes its name after every data file, so that it never looks older than
// its data.
void ready(const std::string& temp, const std::string& final, bool index);

// Renames every ready file to its final name, data files first, then
// indexes, each taken off the list once renamed. A signal that comes
// meanwhile waits until the renaming is over: it cannot leave some outputs
// new and others old. Returns the final name that could not be given (the
// rest then stay listed, for the run's fault to remove), empty when all
// were. With a suffix, each takes its final name followed by it (the part
// of a split run, ".partK").
std::string commitReady(const std::string& suffix = "");

}  // namespace unfinished

#endif
