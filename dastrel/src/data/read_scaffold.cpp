#include <iostream>

#include "data/data.h"
#include "run/messages.h"
#include "io/streams.h"

void data::readScaffold(const char* file) {
    std::cout << "Reading scaffolded samples in [" << file << "]" << std::endl;
    ifile fd;
    msg::openInput(fd, file);
    std::string line;
    while (std::getline(fd, line)) scaffold.insert(line);
    msg::checkInputEnd(fd);
    fd.close();
    std::cout << "  * #scaff=" << scaffold.size() << std::endl;
}
