#include "LogicDecode.h"

#include <iostream>

int main(int argc, char** argv) {
    return RunLogicDecode(argc, argv, std::cout, std::cerr);
}
