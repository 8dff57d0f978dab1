// logic-decode's entry point: the program on the process's standard streams.
#include "LogicDecode.h"
#include "Terminal.h"

#include <iostream>

int main(int argc, char** argv) {
    const unsigned codePage = UseUtf8Console();
    const int status =
        RunLogicDecode(argc, argv, std::cout, std::cerr,
                       Terminals{StandardOutputIsTerminal(), StandardErrorIsTerminal()});
    std::cout.flush();
    RestoreConsole(codePage);
    return status;
}
