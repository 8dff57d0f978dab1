#include "run/TestRun.h"

int main() {
    return RunTestSequence();
}
