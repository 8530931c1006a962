// The loops of the line scanner, compiled once for every machine and, on x86-64 systems that
// allow it, twice more: for machines with AVX2 (line_scan_avx2.cpp) and for those with AVX-512
// (line_scan_avx512.cpp). It is the same source each time, built with the widest comparisons that
// its translation unit may use. Everything defined here has internal linkage, so that the builds
// never stand in for each other; only avx2ScanLoops and avx512ScanLoops, which those two files
// define, are seen from outside.
#pragma once

#include "foundation/line_scan.h"

#include <cstdint>
#include <cstring>

// The vectors of a build: as wide as its instructions allow, or with LINE_SCAN_PORTABLE the
// 8-byte vectors that need no vector instructions at all, which machines without SSE2 (such as
// ARM) take, and which a test build can so check on any machine.
#if defined(LINE_SCAN_PORTABLE)
#define LINE_SCAN_VECTOR_BYTES 8
#elif defined(__AVX512BW__)
#define LINE_SCAN_VECTOR_BYTES 64
#elif defined(__AVX2__)
#define LINE_SCAN_VECTOR_BYTES 32
#elif defined(__SSE2__)
#define LINE_SCAN_VECTOR_BYTES 16
#else
#define LINE_SCAN_VECTOR_BYTES 8
#endif

#if LINE_SCAN_VECTOR_BYTES >= 32
#include <immintrin.h>
#elif LINE_SCAN_VECTOR_BYTES == 16
#include <emmintrin.h>
#endif

// The batch loop for a set of tests: tests the batches from position p on while a whole batch
// lies before end; the first that holds a flag is left in batch. Returns that batch's start, or
// the position after the last batch tested.
using BatchesTest = std::size_t (*)(const LineScan &, const unsigned char *, std::size_t,
                                    std::size_t, ScanBatch &);

// Line ends that stand alone: an LF that no CR comes right before, a CR that no LF follows.
enum class LoneEnd { lineFeed, carriageReturn, either };

// The first batch of 64 positions from position p on (while a whole batch lies before end) that
// holds a lone line end of the kind asked for, or with endOfText a ^Z: its start, or the position
// after the last batch tested. Position i stands for the LF at i, the ^Z at i and the CR at i - 1,
// so p has a byte before it.
using LoneEndSkip = std::size_t (*)(const unsigned char *, std::size_t, std::size_t);

// The loops of one build.
struct ScanLoops {
    const BatchesTest *batchesTests; // by the tests that are on (see scanLoops)
    // By endOfText (1: a ^Z stops the skip too), then by LoneEnd.
    const LoneEndSkip (*skipsToLoneEnd)[3];
};

#if defined(LINE_SCAN_AVX2)
// The loops of the AVX2 build, and those for machines with AVX-512 as well (the AVX2 batch tests
// with AVX-512 skips to a lone line end).
const ScanLoops &avx2ScanLoops();
const ScanLoops &avx512ScanLoops();
#endif

namespace {

// The vectors of the build, as wide as its instructions allow, and the few operations that the
// batch tests need on them. Comparisons give Flags: one bit a byte, or a vector whose bytes are
// all ones where the bytes are equal; either, both and the others apply to both kinds.
#if LINE_SCAN_VECTOR_BYTES == 64
using Bytes = __m512i;
using Flags = __mmask64;
constexpr std::size_t bytesWidth = 64;
inline Bytes loadBytes(const unsigned char *at) {
    return _mm512_loadu_si512(at);
}
inline Bytes splat(unsigned char byte) {
    return _mm512_set1_epi8(static_cast<char>(byte));
}
inline Flags equal(Bytes a, Bytes b) {
    return _mm512_cmpeq_epi8_mask(a, b);
}
inline Bytes either(Bytes a, Bytes b) {
    return _mm512_or_si512(a, b);
}
inline Flags either(Flags a, Flags b) {
    return a | b;
}
inline Flags both(Flags a, Flags b) {
    return a & b;
}
inline Flags firstNotSecond(Flags a, Flags b) {
    return a & ~b;
}
inline Flags eitherNotBoth(Flags a, Flags b) {
    return a ^ b;
}
inline std::uint64_t bitsOf(Flags a) {
    return a;
}
#elif LINE_SCAN_VECTOR_BYTES == 32
using Bytes = __m256i;
using Flags = Bytes;
constexpr std::size_t bytesWidth = 32;
inline Bytes loadBytes(const unsigned char *at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}
inline Bytes splat(unsigned char byte) {
    return _mm256_set1_epi8(static_cast<char>(byte));
}
inline Bytes equal(Bytes a, Bytes b) {
    return _mm256_cmpeq_epi8(a, b);
}
inline Bytes either(Bytes a, Bytes b) {
    return _mm256_or_si256(a, b);
}
inline Bytes both(Bytes a, Bytes b) {
    return _mm256_and_si256(a, b);
}
inline Bytes firstNotSecond(Bytes a, Bytes b) {
    return _mm256_andnot_si256(b, a);
}
inline Bytes eitherNotBoth(Bytes a, Bytes b) {
    return _mm256_xor_si256(a, b);
}
inline std::uint64_t bitsOf(Bytes a) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(a));
}
#elif LINE_SCAN_VECTOR_BYTES == 16
using Bytes = __m128i;
using Flags = Bytes;
constexpr std::size_t bytesWidth = 16;
inline Bytes loadBytes(const unsigned char *at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}
inline Bytes splat(unsigned char byte) {
    return _mm_set1_epi8(static_cast<char>(byte));
}
inline Bytes equal(Bytes a, Bytes b) {
    return _mm_cmpeq_epi8(a, b);
}
inline Bytes either(Bytes a, Bytes b) {
    return _mm_or_si128(a, b);
}
inline Bytes both(Bytes a, Bytes b) {
    return _mm_and_si128(a, b);
}
inline Bytes firstNotSecond(Bytes a, Bytes b) {
    return _mm_andnot_si128(b, a);
}
inline Bytes eitherNotBoth(Bytes a, Bytes b) {
    return _mm_xor_si128(a, b);
}
inline std::uint64_t bitsOf(Bytes a) {
    return static_cast<std::uint16_t>(_mm_movemask_epi8(a));
}
#else
// Without vector instructions: vectors of 8 bytes, each operation taken a byte at a time.
struct Bytes {
    unsigned char byte[8];
};
using Flags = Bytes;
constexpr std::size_t bytesWidth = 8;
inline Bytes loadBytes(const unsigned char *at) {
    Bytes bytes;
    std::memcpy(bytes.byte, at, bytesWidth);
    return bytes;
}
inline Bytes splat(unsigned char byte) {
    Bytes bytes;
    std::memset(bytes.byte, byte, bytesWidth);
    return bytes;
}
template <typename Operation> Bytes eachByte(Bytes a, Bytes b, Operation operation) {
    Bytes result;
    for (std::size_t k = 0; k < bytesWidth; ++k)
        result.byte[k] = static_cast<unsigned char>(operation(a.byte[k], b.byte[k]));
    return result;
}
inline Bytes equal(Bytes a, Bytes b) {
    return eachByte(a, b, [](unsigned x, unsigned y) { return x == y ? 0xFF : 0; });
}
inline Bytes either(Bytes a, Bytes b) {
    return eachByte(a, b, [](unsigned x, unsigned y) { return x | y; });
}
inline Bytes both(Bytes a, Bytes b) {
    return eachByte(a, b, [](unsigned x, unsigned y) { return x & y; });
}
inline Bytes firstNotSecond(Bytes a, Bytes b) {
    return eachByte(a, b, [](unsigned x, unsigned y) { return x & ~y; });
}
inline Bytes eitherNotBoth(Bytes a, Bytes b) {
    return eachByte(a, b, [](unsigned x, unsigned y) { return x ^ y; });
}
inline std::uint64_t bitsOf(Bytes a) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < bytesWidth; ++k)
        bits |= static_cast<std::uint64_t>(a.byte[k] >> 7) << k;
    return bits;
}
#endif

// Vectors of bytes as the line-start rule (startsLineWhere) takes them: compared with a byte they
// give flags, which & and | join, so that the scan applies the very rule that single bytes get.
struct Lanes {
    Bytes bytes;
};
struct LaneFlags {
    Flags flags;
};
struct LaneFlagsNot { // the flags of the bytes that differ: only ever taken away from others
    Flags equalFlags;
};
inline LaneFlags operator==(Lanes lanes, char byte) {
    return {equal(lanes.bytes, splat(static_cast<unsigned char>(byte)))};
}
inline LaneFlagsNot operator!=(Lanes lanes, char byte) {
    return {equal(lanes.bytes, splat(static_cast<unsigned char>(byte)))};
}
inline LaneFlags operator&(LaneFlags a, LaneFlags b) {
    return {both(a.flags, b.flags)};
}
inline LaneFlags operator&(LaneFlags a, LaneFlagsNot b) {
    return {firstNotSecond(a.flags, b.equalFlags)};
}
inline LaneFlags operator|(LaneFlags a, LaneFlags b) {
    return {either(a.flags, b.flags)};
}

// The flags of the 64 positions from at on for the tests that are on. Each vector of positions
// is tested whole: the line-start rule on the bytes one and two before them (loaded from there),
// the first bytes and the hit's bytes on the bytes at and after them, joined into one result,
// so a batch costs one bit mask per vector. The tests that are off are left out when it is
// compiled. Every position has two bytes before it and hitLastAt bytes after it.
template <bool lines, bool hits>
std::uint64_t batchFlags(const LineScan &scan, const unsigned char *at) {
    const Bytes lineCase = splat(scan.lineFirst.caseBit), lineValue = splat(scan.lineFirst.value);
    // Without a second first byte the first is tested twice: the same loop serves both kinds.
    const QuickByte other = scan.otherFirst.value_or(scan.lineFirst);
    const Bytes otherCase = splat(other.caseBit), otherValue = splat(other.value);
    const Bytes hitCase = splat(scan.hitFirst.caseBit), hitValue = splat(scan.hitFirst.value);
    const Bytes lastCase = splat(scan.hitLast.caseBit), lastValue = splat(scan.hitLast.value);
    std::uint64_t flags = 0;
    for (std::size_t k = 0; k < ScanBatch::size; k += bytesWidth) {
        const unsigned char *position = at + k;
        Bytes here = loadBytes(position);
        Flags flagged{};
        if constexpr (lines) {
            Flags starts = startsLineWhere(Lanes{loadBytes(position - 2)},
                                           Lanes{loadBytes(position - 1)}, Lanes{here})
                               .flags;
            Flags first = either(equal(either(here, lineCase), lineValue),
                                 equal(either(here, otherCase), otherValue));
            flagged = both(starts, first);
        }
        if constexpr (hits) {
            Flags hit =
                both(equal(either(here, hitCase), hitValue),
                     equal(either(loadBytes(position + scan.hitLastAt), lastCase), lastValue));
            flagged = lines ? either(flagged, hit) : hit;
        }
        flags |= bitsOf(flagged) << k;
    }
    return flags;
}

// Tests the batches from position p on while a whole batch lies before end; the first that holds
// a flag is left in batch. Returns that batch's start, or the position after the last batch
// tested. The loop is compiled for each set of tests, with nothing called per batch.
template <bool lines, bool hits>
std::size_t testBatchesFor(const LineScan &scan, const unsigned char *bytes, std::size_t p,
                           std::size_t end, ScanBatch &batch) {
    const LineScan copy = scan; // a copy, which no store through batch can change
    for (; p + ScanBatch::size <= end; p += ScanBatch::size) {
        std::uint64_t flags = batchFlags<lines, hits>(copy, bytes + p);
        if (flags != 0) { // most batches hold none
            batch.start = p;
            batch.flags = flags;
            return p;
        }
    }
    return p;
}

// True when one of the 64 positions from at on holds a lone line end of the kind asked for, or
// with endOfText a ^Z: position i stands for the LF at i, the ^Z at i and the CR at i - 1. The
// bytes at each position and those one before it are compared as whole vectors and the results
// joined before a single test, for this runs over every byte that is read.
template <LoneEnd kind, bool endOfText> bool holdsLoneEnd(const unsigned char *at) {
    const Bytes cr = splat('\r'), lf = splat('\n'), eot = splat(endOfTextByte);
    Flags lone{};
    for (std::size_t k = 0; k < ScanBatch::size; k += bytesWidth) {
        Bytes here = loadBytes(at + k);
        Flags feeds = equal(here, lf), returnsBefore = equal(loadBytes(at + k - 1), cr);
        lone =
            either(lone, kind == LoneEnd::lineFeed         ? firstNotSecond(feeds, returnsBefore)
                         : kind == LoneEnd::carriageReturn ? firstNotSecond(returnsBefore, feeds)
                                                           : eitherNotBoth(feeds, returnsBefore));
        if constexpr (endOfText)
            lone = either(lone, equal(here, eot));
    }
    return bitsOf(lone) != 0;
}

template <LoneEnd kind, bool endOfText>
std::size_t skipToLoneEnd(const unsigned char *bytes, std::size_t p, std::size_t end) {
    for (; p + ScanBatch::size <= end; p += ScanBatch::size)
        if (holdsLoneEnd<kind, endOfText>(bytes + p))
            break;
    return p;
}

// The batch loops of this build, by the tests that are on: index 2 * lines + hits.
inline const BatchesTest *batchesTests() {
    static constexpr BatchesTest tests[4] = {
        testBatchesFor<false, false>,
        testBatchesFor<false, true>,
        testBatchesFor<true, false>,
        testBatchesFor<true, true>,
    };
    return tests;
}

// The skips to a lone line end of this build, as ScanLoops holds them.
inline const LoneEndSkip (*skipsToLoneEnd())[3] {
    static constexpr LoneEndSkip skips[2][3] = {
        {
            skipToLoneEnd<LoneEnd::lineFeed, false>,
            skipToLoneEnd<LoneEnd::carriageReturn, false>,
            skipToLoneEnd<LoneEnd::either, false>,
        },
        {
            skipToLoneEnd<LoneEnd::lineFeed, true>,
            skipToLoneEnd<LoneEnd::carriageReturn, true>,
            skipToLoneEnd<LoneEnd::either, true>,
        },
    };
    return skips;
}

// The loops of this build.
inline const ScanLoops &scanLoops() {
    static const ScanLoops loops{batchesTests(), skipsToLoneEnd()};
    return loops;
}

} // namespace
