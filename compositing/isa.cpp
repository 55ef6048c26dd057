/*
 * Picks the packed-loop instruction set once: AVX2 when the x86 CPU reports it, unless QUILL_ISA
 * is sse2, and SSE2 otherwise or on other compilers.
 */
#include "compositing/isa.h"

#include <cstdlib>
#include <cstring>

namespace {

Isa Detect() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    const char* limit = std::getenv("QUILL_ISA");
    if (limit != nullptr && std::strcmp(limit, "sse2") == 0)
        return Isa::Sse2;
    if (__builtin_cpu_supports("avx2"))
        return Isa::Avx2;
#endif
    return Isa::Sse2;
}

}  // namespace

Isa ActiveIsa() {
    static const Isa isa = Detect();
    return isa;
}
