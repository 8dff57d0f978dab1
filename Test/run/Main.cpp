// The program's entry point: the test run, whose status is the process's.
#include "run/TestRun.h"

int main() {
    return RunTestSequence();
}
