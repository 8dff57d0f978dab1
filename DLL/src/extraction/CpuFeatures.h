// The processor features the extraction's instruction-set forms need, asked of the processor
// (and of the system, which must save the wider registers) once per query.
#pragma once

struct CpuFeatures {
    bool ssse3;
    bool avx512; // F, BW, VBMI and VBMI2, with the system saving their registers
};

// What the processor running this code offers; nothing off x86.
CpuFeatures QueryCpuFeatures();
