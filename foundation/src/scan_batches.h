// The loops of the line scanner, compiled once for every machine and, on x86-64 systems
// that allow it, once more for machines with AVX2 (line_scan_avx2.cpp): the same source, built
// with the widest comparisons that its translation unit may use. Everything defined here has
// internal linkage, so that the two builds never stand in for each other; only avx2ScanLoops,
// which line_scan_avx2.cpp defines, is seen from outside.
#pragma once

#include "foundation/line_scan.h"

#include <cstdint>

#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__)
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
// The loops of the AVX2 build.
const ScanLoops &avx2ScanLoops();
#endif

namespace {

// Bit k set: the byte at bytes[k] is taken for q, for the 64 bytes from bytes on.
#if defined(__AVX2__)
std::uint64_t matchBits(const unsigned char *bytes, QuickByte q) {
    const __m256i caseBit = _mm256_set1_epi8(static_cast<char>(q.caseBit));
    const __m256i value = _mm256_set1_epi8(static_cast<char>(q.value));
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < ScanBatch::size; k += 32) {
        __m256i bytes32 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + k));
        __m256i equal = _mm256_cmpeq_epi8(_mm256_or_si256(bytes32, caseBit), value);
        bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(equal)))
                << k;
    }
    return bits;
}
#elif defined(__SSE2__)
std::uint64_t matchBits(const unsigned char *bytes, QuickByte q) {
    const __m128i caseBit = _mm_set1_epi8(static_cast<char>(q.caseBit));
    const __m128i value = _mm_set1_epi8(static_cast<char>(q.value));
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < ScanBatch::size; k += 16) {
        __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + k));
        __m128i equal = _mm_cmpeq_epi8(_mm_or_si128(sixteen, caseBit), value);
        bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(equal)))
                << k;
    }
    return bits;
}
#else
std::uint64_t matchBits(const unsigned char *bytes, QuickByte q) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < ScanBatch::size; ++k)
        bits |= static_cast<std::uint64_t>((bytes[k] | q.caseBit) == q.value) << k;
    return bits;
}
#endif

// Bit k set: the byte at bytes[k] is taken for first and the one at bytes[k + lastAt] for last,
// for the 64 positions from bytes on. The two comparisons are joined before their bits are taken.
#if defined(__AVX2__)
std::uint64_t pairBits(const unsigned char *bytes, QuickByte first, std::size_t lastAt,
                       QuickByte last) {
    const __m256i firstCase = _mm256_set1_epi8(static_cast<char>(first.caseBit));
    const __m256i firstValue = _mm256_set1_epi8(static_cast<char>(first.value));
    const __m256i lastCase = _mm256_set1_epi8(static_cast<char>(last.caseBit));
    const __m256i lastValue = _mm256_set1_epi8(static_cast<char>(last.value));
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < ScanBatch::size; k += 32) {
        __m256i firsts = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + k));
        __m256i lasts = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + k + lastAt));
        __m256i both =
            _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(firsts, firstCase), firstValue),
                             _mm256_cmpeq_epi8(_mm256_or_si256(lasts, lastCase), lastValue));
        bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(both)))
                << k;
    }
    return bits;
}
#elif defined(__SSE2__)
std::uint64_t pairBits(const unsigned char *bytes, QuickByte first, std::size_t lastAt,
                       QuickByte last) {
    const __m128i firstCase = _mm_set1_epi8(static_cast<char>(first.caseBit));
    const __m128i firstValue = _mm_set1_epi8(static_cast<char>(first.value));
    const __m128i lastCase = _mm_set1_epi8(static_cast<char>(last.caseBit));
    const __m128i lastValue = _mm_set1_epi8(static_cast<char>(last.value));
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < ScanBatch::size; k += 16) {
        __m128i firsts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + k));
        __m128i lasts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + k + lastAt));
        __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(firsts, firstCase), firstValue),
                                     _mm_cmpeq_epi8(_mm_or_si128(lasts, lastCase), lastValue));
        bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(both)))
                << k;
    }
    return bits;
}
#else
std::uint64_t pairBits(const unsigned char *bytes, QuickByte first, std::size_t lastAt,
                       QuickByte last) {
    return matchBits(bytes, first) & matchBits(bytes + lastAt, last);
}
#endif

// The flags of the 64 positions from at on for the tests that are on. Each test gives a bit per
// position (64 bytes compared at once), and the line-start rule is applied to those bits shifted
// by one and two positions, so no position is looked at alone. The tests that are off are left
// out when it is compiled. Every position has two bytes before it and hitLastAt bytes after it.
template <bool lines, bool hits>
std::uint64_t batchFlags(const LineScan &scan, const unsigned char *at) {
    std::uint64_t flags = 0;
    if constexpr (lines) {
        constexpr QuickByte cr{'\r', 0}, lf{'\n', 0};
        std::uint64_t returns = matchBits(at, cr), feeds = matchBits(at, lf);
        // The same bits for the byte before each position and for the one two before it.
        std::uint64_t returnBefore = (returns << 1) | (at[-1] == '\r');
        std::uint64_t feedBefore = (feeds << 1) | (at[-1] == '\n');
        std::uint64_t returnTwoBefore = (returnBefore << 1) | (at[-2] == '\r');
        std::uint64_t starts = (returnBefore & ~feeds) | (feedBefore & returnTwoBefore);
        flags = starts & (matchBits(at, scan.lineFirst) | matchBits(at, scan.otherFirst));
    }
    if constexpr (hits)
        flags |= pairBits(at, scan.hitFirst, scan.hitLastAt, scan.hitLast);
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
#if defined(__AVX2__)
template <LoneEnd kind, bool endOfText> bool holdsLoneEnd(const unsigned char *at) {
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
    const __m256i eot = _mm256_set1_epi8(endOfTextByte);
    __m256i lone = _mm256_setzero_si256();
    for (std::size_t k = 0; k < ScanBatch::size; k += 32) {
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + k));
        __m256i feeds = _mm256_cmpeq_epi8(bytes, lf);
        __m256i returnsBefore = _mm256_cmpeq_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + k - 1)), cr);
        lone = _mm256_or_si256(
            lone, kind == LoneEnd::lineFeed         ? _mm256_andnot_si256(returnsBefore, feeds)
                  : kind == LoneEnd::carriageReturn ? _mm256_andnot_si256(feeds, returnsBefore)
                                                    : _mm256_xor_si256(feeds, returnsBefore));
        if constexpr (endOfText)
            lone = _mm256_or_si256(lone, _mm256_cmpeq_epi8(bytes, eot));
    }
    return !_mm256_testz_si256(lone, lone);
}
#elif defined(__SSE2__)
template <LoneEnd kind, bool endOfText> bool holdsLoneEnd(const unsigned char *at) {
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    const __m128i eot = _mm_set1_epi8(endOfTextByte);
    __m128i lone = _mm_setzero_si128();
    for (std::size_t k = 0; k < ScanBatch::size; k += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + k));
        __m128i feeds = _mm_cmpeq_epi8(bytes, lf);
        __m128i returnsBefore =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at + k - 1)), cr);
        lone = _mm_or_si128(lone, kind == LoneEnd::lineFeed ? _mm_andnot_si128(returnsBefore, feeds)
                                  : kind == LoneEnd::carriageReturn
                                      ? _mm_andnot_si128(feeds, returnsBefore)
                                      : _mm_xor_si128(feeds, returnsBefore));
        if constexpr (endOfText)
            lone = _mm_or_si128(lone, _mm_cmpeq_epi8(bytes, eot));
    }
    return _mm_movemask_epi8(lone) != 0;
}
#else
template <LoneEnd kind, bool endOfText> bool holdsLoneEnd(const unsigned char *at) {
    constexpr QuickByte cr{'\r', 0}, lf{'\n', 0}, eot{endOfTextByte, 0};
    std::uint64_t feeds = matchBits(at, lf), returnsBefore = matchBits(at - 1, cr);
    std::uint64_t lone = kind == LoneEnd::lineFeed         ? feeds & ~returnsBefore
                         : kind == LoneEnd::carriageReturn ? returnsBefore & ~feeds
                                                           : feeds ^ returnsBefore;
    if constexpr (endOfText)
        lone |= matchBits(at, eot);
    return lone != 0;
}
#endif

template <LoneEnd kind, bool endOfText>
std::size_t skipToLoneEnd(const unsigned char *bytes, std::size_t p, std::size_t end) {
    for (; p + ScanBatch::size <= end; p += ScanBatch::size)
        if (holdsLoneEnd<kind, endOfText>(bytes + p))
            break;
    return p;
}

// The loops of this build. The batch loops go by the tests that are on: index 2 * lines + hits.
const ScanLoops &scanLoops() {
    static constexpr BatchesTest tests[4] = {
        testBatchesFor<false, false>,
        testBatchesFor<false, true>,
        testBatchesFor<true, false>,
        testBatchesFor<true, true>,
    };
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
    static constexpr ScanLoops loops{tests, skips};
    return loops;
}

} // namespace
