// The instruction set the packed pixel loops use, chosen once at run time: SSE2 on every
// x86-64 processor, AVX2 where the processor has it. QUILL_ISA=sse2 in the environment
// holds the loops to SSE2, so the tests can check every variant on one machine.
#pragma once

enum class Isa { Sse2 = 0, Avx2 = 1 };

Isa ActiveIsa();
