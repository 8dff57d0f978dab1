// logic-decode's entry point: the run (Run.cpp) over the process's standard streams.
#include "LogicDecode.h"

#include <iostream>

int main(int argc, char** argv) {
    return RunLogicDecode(argc, argv, std::cout, std::cerr);
}
