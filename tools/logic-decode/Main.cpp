// logic-decode's entry point: the program on the process's standard streams.
#include "LogicDecode.h"
#include "Terminal.h"

#include <iostream>

int main(int argc, char** argv) {
    UseUtf8Console();
    return RunLogicDecode(argc, argv, std::cout, std::cerr,
                          Terminals{StandardOutputIsTerminal(), StandardErrorIsTerminal()});
}
