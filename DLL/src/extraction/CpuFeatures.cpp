// Asking the processor for the features of the extraction's forms: through the compilers'
// builtins where they have them, else through CPUID and XGETBV with the bits named below.
#include "CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define CPU_FEATURES_X86 1
#else
#define CPU_FEATURES_X86 0
#endif

#if CPU_FEATURES_X86 && defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>

namespace {

// CPUID leaf 1, ECX.
constexpr int kLeaf1EcxSsse3 = 1 << 9;
constexpr int kLeaf1EcxOsXsave = 1 << 27; // XGETBV tells which register states the system saves
// CPUID leaf 7, sub-leaf 0: EBX and ECX.
constexpr int kLeaf7EbxAvx512F = 1 << 16;
constexpr int kLeaf7EbxAvx512Bw = 1 << 30;
constexpr int kLeaf7EcxAvx512Vbmi = 1 << 1;
constexpr int kLeaf7EcxAvx512Vbmi2 = 1 << 6;
// XCR0: the register states the system saves on a switch.
constexpr unsigned long long kXcr0Sse = 1ull << 1;
constexpr unsigned long long kXcr0Avx = 1ull << 2;
constexpr unsigned long long kXcr0Opmask = 1ull << 5;
constexpr unsigned long long kXcr0ZmmHigh256 = 1ull << 6; // upper halves of ZMM0 ... ZMM15
constexpr unsigned long long kXcr0HighZmm = 1ull << 7;    // ZMM16 ... ZMM31
constexpr unsigned long long kXcr0Avx512States =
    kXcr0Sse | kXcr0Avx | kXcr0Opmask | kXcr0ZmmHigh256 | kXcr0HighZmm;

constexpr int kEax = 0;
constexpr int kEbx = 1;
constexpr int kEcx = 2;

bool Has(int registerValue, int bits) {
    return (registerValue & bits) == bits;
}

} // namespace

CpuFeatures QueryCpuFeatures() {
    CpuFeatures features{false, false};
    int registers[4];
    __cpuid(registers, 0);
    const int highestLeaf = registers[kEax];
    __cpuid(registers, 1);
    features.ssse3 = Has(registers[kEcx], kLeaf1EcxSsse3);
    const bool savedBySystem = Has(registers[kEcx], kLeaf1EcxOsXsave);
    if (highestLeaf >= 7 && savedBySystem &&
        (_xgetbv(0) & kXcr0Avx512States) == kXcr0Avx512States) {
        __cpuidex(registers, 7, 0);
        features.avx512 = Has(registers[kEbx], kLeaf7EbxAvx512F | kLeaf7EbxAvx512Bw) &&
                          Has(registers[kEcx], kLeaf7EcxAvx512Vbmi | kLeaf7EcxAvx512Vbmi2);
    }
    return features;
}

#elif CPU_FEATURES_X86 && (defined(__GNUC__) || defined(__clang__))

// The builtins check the system's register states as well.
CpuFeatures QueryCpuFeatures() {
    __builtin_cpu_init();
    CpuFeatures features{false, false};
    features.ssse3 = __builtin_cpu_supports("ssse3") != 0;
    features.avx512 =
        __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
        __builtin_cpu_supports("avx512vbmi") != 0 && __builtin_cpu_supports("avx512vbmi2") != 0;
    return features;
}

#else

CpuFeatures QueryCpuFeatures() {
    return CpuFeatures{false, false};
}

#endif
