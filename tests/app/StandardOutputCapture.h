// Collects what a call writes to std::cout, the one stream every report writes to.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

template <typename Call> std::string CaptureStandardOutput(Call call) {
    std::ostringstream captured;
    std::streambuf* const previous = std::cout.rdbuf(captured.rdbuf());
    call();
    std::cout.rdbuf(previous);
    return captured.str();
}
