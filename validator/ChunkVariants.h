// The damaged chunks a host may hand a plug-in: truncated at headers and at random lengths,
// bytes changed in the head and anywhere, random bytes, trailing noise, the other kind.
#pragma once

#include "validator/CheckContext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::host::validator
{

struct ChunkVariant
{
    std::string what; // "the first 12 bytes of a bank chunk"
    std::vector<uint8_t> bytes;
};

// [main thread] Variants of chunks[bank] (chunks[0] the program chunk, chunks[1] the bank
// chunk), drawn from the check's random sequence.
std::vector<ChunkVariant> chunkVariants(CheckContext& context,
                                        const std::vector<uint8_t> (&chunks)[2], bool bank);

} // namespace vantrel::host::validator
