#include "io/temporary_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "io/unfinished_outputs.h"

std::string temporary_output::temporaryName(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    // Kept short enough that the added parts still fit a file name.
    const std::string base = name.substr(dir.size(), 200);
    return dir + "." + base + "." + std::to_string(getpid()) + ".tmp";
}

const std::string& temporary_output::begin(const std::string& name) {
    file = name;
    struct stat st;
    const bool direct = lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    temp = direct ? file : temporaryName(file);
    registered = !direct;
    if (registered) unfinished::add(temp);
    return temp;
}

void temporary_output::abandon() {
    if (registered) unfinished::remove(temp);
    registered = false;
}

void temporary_output::discard() {
    if (registered) std::remove(temp.c_str());
    abandon();
}

bool temporary_output::commit() {
    if (!registered) return true;
    if (std::rename(temp.c_str(), file.c_str()) != 0) return false;
    unfinished::remove(temp);
    registered = false;
    return true;
}
