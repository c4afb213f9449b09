#ifndef IO_TEMPORARY_OUTPUT_H
#define IO_TEMPORARY_OUTPUT_H

#include <string>

// Where one output file is written until it is complete. A regular file (or
// a new one) is written under a hidden temporary name in its directory,
// ".NAME.PID.tmp", which is on the list of unfinished outputs until commit()
// gives it its final name, so NAME never holds a partial file however the
// run ends. Anything else that is there already (a device, a pipe, a link)
// is written directly and never removed, as it cannot be replaced without
// destroying what it is.
//
// One instance stands for one file; an output made of several files takes
// one instance for each and commits them in the order they must appear.
class temporary_output {
public:
    // Decides how name is written and returns the path to open.
    const std::string& begin(const std::string& name);
    // The path being written: the temporary one, or the final name itself.
    const std::string& path() const { return temp; }
    // For a path that could not be opened: takes it off the list.
    void abandon();
    // For a file that is not to be kept: removes the temporary file and
    // takes it off the list. A direct output is left as it is.
    void discard();
    // Renames a complete file to its final name, replacing any old one at
    // once. False when that fails: the file then stays on the list under its
    // temporary name, so that the run's fault removes it. True, and nothing
    // done, for a direct output or one already committed.
    bool commit();

    // The temporary name of name: in the same directory, so that the final
    // rename stays on one file system, and saying what it is and which run
    // made it.
    static std::string temporaryName(const std::string& name);

private:
    std::string file;
    std::string temp;
    bool registered = false;
};

#endif
