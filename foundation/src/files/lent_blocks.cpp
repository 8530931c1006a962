#include "lent_blocks.h"

#include "gathered_output.h"
#include "platform/platform.h"

namespace {

// Retires the reader's current block into block, which is free, and reads on into block's
// bytes: the retired one is free once the borrower has written every byte gathered so far.
void swapInto(LineFile &reader, RetiredBlock &block) {
    block.bytes.resize(reader.buffer.size());
    block.bytes.swap(reader.buffer);
    const GatheredBytes &gathered = reader.lending.borrower->gathering;
    block.freeAt = gathered.gone + gathered.pending;
}

} // namespace

void lendBlocks(LineFile &source, LineFile &output) {
    if (!platform::gatheredWriteIsOneCall || source.state != LineFileState::reading ||
        output.state != LineFileState::writing || !output.gathered)
        return;
    stopLending(source);
    if (output.gathering.lender != nullptr)
        stopLending(*output.gathering.lender);
    source.lending.borrower = &output;
    source.lending.retired.reserve(lentBlocksKept);
    output.gathering.lender = &source;
}

void retireLentBlock(LineFile &reader) {
    LentBlocks &lending = reader.lending;
    if (!lending.currentLent)
        return;
    lending.currentLent = false;
    std::uint64_t gone = lending.borrower->gathering.gone;
    for (RetiredBlock &block : lending.retired) {
        if (block.freeAt <= gone) {
            swapInto(reader, block);
            return;
        }
    }
    if (lending.retired.size() < lentBlocksKept) {
        lending.retired.emplace_back();
        swapInto(reader, lending.retired.back());
        return;
    }
    // The pool is full of blocks that the borrower still needs: it copies what it holds of them
    // (about 1 MiB, and its bytes deferred), and the reader reads into its block again.
    keepGatheredViews(*lending.borrower);
    for (RetiredBlock &block : lending.retired)
        block.freeAt = 0;
}

void stopLending(LineFile &f) {
    LineFile *borrower = f.lending.borrower;
    if (borrower == nullptr)
        return;
    keepGatheredViews(*borrower);
    borrower->gathering.lender = nullptr;
    f.lending = LentBlocks{};
}

void stopBorrowing(LineFile &f) {
    LineFile *lender = f.gathering.lender;
    if (lender == nullptr)
        return;
    lender->lending = LentBlocks{};
    f.gathering.lender = nullptr;
}
