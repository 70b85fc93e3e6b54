// nimbar-workcenter: the host workbench. Loads the program library, opens its
// form for a login and shows it; with --headless --script FILE a script drives
// the form. Progress on stdout, failures on stderr; see WorkCenterSession.h for
// the exit codes.
#include "peers/workcenter/WorkCenterSession.h"
#include "platform/rtl/Exceptions.h"

#include <iostream>

int main(int argc, char** argv) {
    kvpeer::WorkCenterOptions options;
    try {
        options = kvpeer::ParseWorkCenterOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const kv::Exception& e) {
        std::cerr << "nimbar-workcenter: " << e.Message() << "\n" << kvpeer::WorkCenterUsage();
        return kvpeer::exitCannotStart;
    }
    if (options.help) {
        std::cout << kvpeer::WorkCenterUsage();
        return kvpeer::exitOk;
    }
    kvpeer::WorkCenterSession session(std::move(options), std::cout, std::cerr);
    return session.Run();
}
