// The program's one exported function, found by its undecorated name.
#pragma once

#if defined(_WIN32)
#define TEST_APP_EXPORT __declspec(dllexport)
#else
#define TEST_APP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// base raised to exponent in 32-bit integers, wrapping on overflow. An exponent of 0
// answers 1.
TEST_APP_EXPORT int potentiate(int base, unsigned int exponent);

} // extern "C"
