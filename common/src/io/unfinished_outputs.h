#ifndef IO_UNFINISHED_OUTPUTS_H
#define IO_UNFINISHED_OUTPUTS_H

#include <string>

// Output files still being written, which must not outlive a run that stops
// before they are complete. removeAll() deletes them when a run fails;
// SIGINT, SIGTERM, SIGHUP and SIGPIPE delete them too and then end the
// process with the usual status 128 + signal number. The handlers are set
// with the first add(), unless the run was started with the signal ignored
// (nohup, a background job), which then stays ignored.
namespace unfinished {

void add(const std::string& name);
void remove(const std::string& name);

// Deletes every file still on the list and empties it.
void removeAll();

}  // namespace unfinished

#endif
