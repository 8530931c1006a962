// Blocks that a reading file lends to the gathered output of its lines (see lendBlocks): a text
// that lies in the block read last is gathered where it lies, and the block is kept, in a small
// pool, until the output has written it.
#pragma once

#include "foundation/line_file.h"

// Before reader reads into its buffer anew, when a piece of the block went to its borrower: the
// block retires into the pool and the buffer takes one that no gathered piece lies in any more.
// When none is free and the pool is full, the borrower copies its pieces, and every block is
// free again. Every offset into the buffer stays as it was.
void retireLentBlock(LineFile &reader);

// Ends what f lends, before its blocks change or go: its borrower copies the pieces it holds of
// them first. The pool is freed.
void stopLending(LineFile &f);

// Ends what f borrows, when f gathers no more: its pieces of lent blocks are written or dropped.
// The lender's pool is freed.
void stopBorrowing(LineFile &f);
