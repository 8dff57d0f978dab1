#include "DecoderLibrary.h"

#include <iostream>

int main() {
    std::cout << " - Verwendete DLL-Version: " << QUOR_EXP_GetDLLVersion() << "\n";
    return 0;
}
