#ifndef SUPPORT_LOG_FILE_H
#define SUPPORT_LOG_FILE_H

#include <fstream>
#include <string>

// Message channel of a run that keeps a log: each message goes to the
// console (standard error), to a plain-text log file, or to both, and each
// side can be muted on its own. Writing to the log while it is closed does
// nothing; the console side is unaffected.
//
// The print and println families write the log first, then the console;
// warning and error write the console first and always reach it, muted or
// not. Console prefixes are coloured, log prefixes plain.
class lfile {
public:
    std::string file;
    std::ofstream fd;
    bool verboseC;
    bool verboseL;

    lfile();
    ~lfile();
    lfile(const lfile&) = delete;
    lfile& operator=(const lfile&) = delete;

    std::string name();
    // Opens filename for writing, replacing an existing file; ".log" is
    // appended unless the name's extension is exactly "log". Returns true
    // when the log is open; prints nothing either way. On an lfile whose log
    // is already open, that log is closed first (all it holds stays on disk)
    // and the new one takes its place.
    bool open(std::string filename);
    void close();
    // The log's name up to, not including, its last "."; all of it without one.
    std::string getPrefix();

    void muteL();
    void unmuteL();
    void muteC();
    void unmuteC();

    void print(std::string s);
    void printC(std::string s);
    void printL(std::string s);
    void println(std::string s);
    void printlnC(std::string s);
    void printlnL(std::string s);
    void warning(std::string s);
    // Writes the error, closes the log and ends the process with status 1,
    // without unwinding the caller's objects.
    [[noreturn]] void error(std::string s);
};

#endif
