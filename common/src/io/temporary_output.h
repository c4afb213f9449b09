#ifndef IO_TEMPORARY_OUTPUT_H
#define IO_TEMPORARY_OUTPUT_H

#include <string>

#include "support/fault.h"

// Where one output file is written until every output of the run is
// complete. A regular file (or a new one) is written as a new hidden file in
// its directory, ".NAME.XXXXXX.tmp" with a random XXXXXX, which is on the
// list of unfinished outputs until commitAll() gives it its final name
// together with the run's other outputs, so that the names of a run's
// outputs never hold a partial file nor a mix of two runs' files, however
// the run ends before that step. A symbolic link is such a name too: the
// new file takes the link's place, and what the link leads to is never
// written. A device or a pipe that is there already (or a link to one) is
// written directly and never removed, as it cannot be replaced without
// destroying what it is; so is standard output (see standardOutput).
//
// The temporary file is made by this object, never found: it is created
// new (O_EXCL), not through a link (O_NOFOLLOW), under a name nobody can
// tell beforehand, so that no file or link planted in a shared directory
// can redirect the output. Writers are given its descriptor; whatever must
// open it by name is given descriptorPath().
//
// One instance stands for one file; an output made of several files takes
// one instance for each.
class temporary_output {
public:
    // Makes the file written for name: a descriptor open for writing (and
    // reading, for a temporary file), which the caller owns; -1 when it
    // cannot be made. For standard output, a copy of its descriptor. suffix, when given, replaces the random part of the
    // temporary name (for tests: a name taken already is then a failure).
    int begin(const std::string& name, const char* suffix = nullptr);
    // The path being written: the temporary one, or the final name itself.
    const std::string& path() const { return temp; }
    // True for an output written directly under its final name.
    bool direct() const { return isDirect; }
    // For a file that is not to be kept: removes the temporary file and
    // takes it off the list. A direct output is left as it is.
    void discard();
    // The file is complete: it waits under its temporary name, on the list,
    // for commitAll(), and is no longer this object's to discard. An index
    // takes its name after every data file. Nothing for a direct output.
    void ready(bool index = false);

    // Gives every ready output of the process its final name, data files
    // first, then indexes; a signal meanwhile waits until they all have.
    // "Cannot write file [NAME]" when one cannot be renamed: those not yet
    // renamed then stay listed, for the run's fault to remove.
    // With a suffix, each takes its name followed by it (see
    // unfinished::commitReady).
    static fault commitAll(const std::string& suffix = "");

    // True for the names that stand for the process's standard output:
    // "-" (as bcftools takes it), "/dev/stdout", "/dev/fd/1",
    // "/proc/self/fd/1". They are told by name, before any link is looked
    // at, since /dev/stdout is itself a link.
    static bool standardOutput(const std::string& name);
    // True for an output that is written directly under its name (see
    // above): standard output, an existing device, pipe, socket or folder,
    // or a link to one of these. False for a regular file, a link to one,
    // a link that leads nowhere, and a name that is free.
    static bool writtenDirectly(const std::string& name);

    // Whether name can be written where it is to go, told before a run
    // reads anything: "Cannot write file [NAME]: no such folder", "Cannot
    // write file [NAME]: a folder has that name", or "Cannot write file
    // [NAME]" when its folder takes no new file (one is made and removed).
    // Nothing is asked of standard output, nor a folder of what is written
    // directly.
    static fault checkPlace(const std::string& name);

    // A name under which fd's file can be opened again that leads to that
    // very file whatever has been done to its name since:
    // "/proc/self/fd/N". Only where /proc is missing, the file's own path.
    static std::string descriptorPath(int fd, const std::string& path);
    // Creates path as a new file, never through a link nor over an existing
    // file, with the permissions of any new file (0666 less the umask);
    // its descriptor, or -1.
    static int createNew(const std::string& path);
    // The temporary name of name with the given random part: in the same
    // directory, so that the final rename stays on one file system, and
    // saying what it is.
    static std::string temporaryName(const std::string& name, const std::string& suffix);

private:
    std::string file;
    std::string temp;
    bool registered = false;
    bool isDirect = false;
};

#endif
