#ifndef IO_OUTPUT_LOCK_H
#define IO_OUTPUT_LOCK_H

#include <string>

#include "support/fault.h"

// Claims on the files a run writes, so that two runs never write one
// output at once (their outputs would end up a mix of both). A claim is a
// non-blocking record lock on a hidden lock file beside the output,
// ".NAME.lock", held until the process ends: the kernel drops it however
// the process ends, SIGKILL included, so a run that died never blocks the
// next. The lock file is made new or opened, never through a link
// (O_NOFOLLOW), and removed when the run ends; a lock file left by a run
// that was killed is simply taken over.
//
// Open file description locks (F_OFD_SETLK) where the kernel has them,
// else POSIX record locks (F_SETLK). On NFS both go through the NFS lock
// service (NLM for NFSv3, part of the protocol from NFSv4), so they hold
// between machines as far as that service does: a client that loses its
// lock or its server's lease is not protected.
namespace output_lock {

enum class claim {
    write,  // only this run: the run writes the file
    read,   // runs that read the file together, but none that writes it
};

// The lock file of an output: ".NAME.lock" in the output's folder.
std::string lockName(const std::string& output);

// Claims output for this process until it ends (or releaseAll). Nothing
// for an output written directly (standard output, a device, a pipe),
// which has no folder of its own to lock in, or one already claimed.
// A fault when another live run holds a conflicting claim: "Output file
// [NAME] is being written by another run (process PID): wait for it to end
// or choose other names" ("... is being read by another run ..." for a
// read claim in the way); "Cannot write file [LOCK]" when the lock file
// cannot be made or opened (a link or a folder in its place), "Cannot lock
// file [LOCK]: ..." when the file system gives no locks.
fault acquire(const std::string& output, claim how = claim::write);

// Ends every claim of the process: the lock files are removed (a file
// under a read claim only when no other run holds one), then their
// descriptors closed. Run at exit by itself once a claim is made.
void releaseAll();

// releaseAll for a signal handler: only calls that are safe there.
void releaseAllAtSignal();

}  // namespace output_lock

#endif
