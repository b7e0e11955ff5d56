/*
 * Derives a key with Argon2id over libsodium's BLAKE2b. deriveArgon2id checks the parameters and
 * hashes every input into h0. It seeds two blocks per lane with variableHash, then fills memory
 * pass by pass, slice by slice and lane by lane through fillSegment. fillSegment picks each
 * reference with referenceIndex and combines blocks with fillBlock. The last blocks of all lanes
 * are xor-ed and stretched to the output, and the working buffers are zeroed.
 */
#include "argon2id.hpp"

#include <sodium.h>

#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "guarded_memory.hpp"

namespace norvex::services {
namespace {

constexpr std::uint32_t kVersion = 0x13;
constexpr std::uint32_t kTypeArgon2id = 2;
constexpr std::uint32_t kSyncPoints = 4;
constexpr std::size_t kBlockWords = 128;
// A block is 128 words of 8 bytes, which is 1024 bytes, so memoryKiB counts blocks directly.
constexpr std::size_t kBlockBytes = kBlockWords * 8;

struct Block {
  std::array<std::uint64_t, kBlockWords> v;
};

void storeLe32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t loadLe64(const std::uint8_t* in) {
  std::uint64_t value = 0;
  // This reads from byte 7 down to byte 0, so byte 0 ends up in the lowest bits (little-endian).
  for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

void storeLe64(std::uint8_t* out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

class Blake2b {
 public:
  explicit Blake2b(std::size_t outputLength) : length_(outputLength) {
    // The output length is fixed here and used again by finish; no key is given.
    crypto_generichash_blake2b_init(&state_, nullptr, 0, outputLength);
  }
  ~Blake2b() { sodium_memzero(&state_, sizeof state_); }
  Blake2b& add(std::span<const std::uint8_t> bytes) {
    crypto_generichash_blake2b_update(&state_, bytes.data(), bytes.size());
    return *this;
  }
  Blake2b& addLe32(std::uint32_t value) {
    std::uint8_t bytes[4];
    storeLe32(bytes, value);
    return add(bytes);
  }
  void finish(std::uint8_t* out) { crypto_generichash_blake2b_final(&state_, out, length_); }

 private:
  crypto_generichash_blake2b_state state_;
  std::size_t length_;
};

// The variable-length hash H' built from BLAKE2b.
void variableHash(std::span<std::uint8_t> out, std::span<const std::uint8_t> first,
                  std::span<const std::uint8_t> second = {}) {
  const auto length = static_cast<std::uint32_t>(out.size());
  // Outputs up to 64 bytes take one BLAKE2b, prefixed by the 32-bit output length.
  if (out.size() <= 64) {
    Blake2b(out.size()).addLe32(length).add(first).add(second).finish(out.data());
    return;
  }
  std::uint8_t v[64];
  Blake2b(64).addLe32(length).add(first).add(second).finish(v);
  // Longer outputs keep the first 32 bytes of each 64-byte hash and rehash all 64 bytes for the
  // next one. The tail is hashed at its exact length. For 1024 bytes this gives 32 bytes, then 29
  // more chunks of 32 up to 960, then a final 64-byte hash.
  std::size_t written = 0;
  std::memcpy(out.data(), v, 32);
  written += 32;
  while (out.size() - written > 64) {
    std::uint8_t next[64];
    Blake2b(64).add(v).finish(next);
    std::memcpy(v, next, 64);
    std::memcpy(out.data() + written, v, 32);
    written += 32;
  }
  Blake2b(out.size() - written).add(v).finish(out.data() + written);
  sodium_memzero(v, sizeof v);
}

inline std::uint64_t rotr(std::uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// This is addition plus twice the product of the low 32-bit halves, wrapping modulo 2^64.
inline std::uint64_t blaMka(std::uint64_t x, std::uint64_t y) {
  const std::uint64_t lowProduct = (x & 0xffffffffu) * (y & 0xffffffffu);
  return x + y + 2 * lowProduct;
}

// A BLAKE2b-style quarter round that uses blaMka in place of plain addition, with rotations of 32,
// 24, 16 and 63 bits.
inline void mix(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, std::uint64_t& d) {
  a = blaMka(a, b);
  d = rotr(d ^ a, 32);
  c = blaMka(c, d);
  b = rotr(b ^ c, 24);
  a = blaMka(a, b);
  d = rotr(d ^ a, 16);
  c = blaMka(c, d);
  b = rotr(b ^ c, 63);
}

// This mixes four columns and then four diagonals of the 16 words that i selects from v.
inline void round16(std::uint64_t* v, const std::size_t (&i)[16]) {
  mix(v[i[0]], v[i[4]], v[i[8]], v[i[12]]);
  mix(v[i[1]], v[i[5]], v[i[9]], v[i[13]]);
  mix(v[i[2]], v[i[6]], v[i[10]], v[i[14]]);
  mix(v[i[3]], v[i[7]], v[i[11]], v[i[15]]);
  mix(v[i[0]], v[i[5]], v[i[10]], v[i[15]]);
  mix(v[i[1]], v[i[6]], v[i[11]], v[i[12]]);
  mix(v[i[2]], v[i[7]], v[i[8]], v[i[13]]);
  mix(v[i[3]], v[i[4]], v[i[9]], v[i[14]]);
}

// The compression function G: next = P(prev ^ ref) ^ prev ^ ref, xor-ed into next on later passes.
void fillBlock(const Block& previous, const Block& reference, Block& next, bool xorIntoNext) {
  Block r;
  for (std::size_t k = 0; k < kBlockWords; ++k) r.v[k] = previous.v[k] ^ reference.v[k];
  // saved keeps prev ^ ref, and also the old next on later passes, for the final xor.
  Block saved = r;
  if (xorIntoNext) {
    for (std::size_t k = 0; k < kBlockWords; ++k) saved.v[k] ^= next.v[k];
  }
  // Row rounds take 16 consecutive words each.
  for (std::size_t row = 0; row < 8; ++row) {
    std::size_t idx[16];
    for (std::size_t k = 0; k < 16; ++k) idx[k] = 16 * row + k;
    round16(r.v.data(), idx);
  }
  for (std::size_t column = 0; column < 8; ++column) {
    std::size_t idx[16];
    // Column rounds take word pairs at a stride of 16. For column 1 that is 2, 3, 18, 19, up to
    // 114, 115.
    for (std::size_t k = 0; k < 8; ++k) {
      idx[2 * k] = 2 * column + 16 * k;
      idx[2 * k + 1] = 2 * column + 16 * k + 1;
    }
    round16(r.v.data(), idx);
  }
  for (std::size_t k = 0; k < kBlockWords; ++k) next.v[k] = saved.v[k] ^ r.v[k];
}

struct Instance {
  std::vector<Block>& memory;
  std::uint32_t passes;
  std::uint32_t lanes;
  std::uint32_t laneLength;
  std::uint32_t segmentLength;
  std::uint32_t memoryBlocks;
};

std::uint32_t referenceIndex(const Instance& in, std::uint32_t pass, std::uint32_t slice, std::uint32_t index,
                             std::uint32_t pseudoRandom, bool sameLane) {
  // areaSize is the count of blocks that may be referenced. In the first pass these are only
  // blocks already written. The own lane adds this segment's earlier blocks, minus the previous
  // block. Other lanes exclude the current segment, and also their last block when index is 0.
  std::uint32_t areaSize;
  if (pass == 0) {
    if (slice == 0) {
      areaSize = index - 1;
    } else if (sameLane) {
      areaSize = slice * in.segmentLength + index - 1;
    } else {
      areaSize = slice * in.segmentLength - (index == 0 ? 1 : 0);
    }
  } else if (sameLane) {
    areaSize = in.laneLength - in.segmentLength + index - 1;
  } else {
    areaSize = in.laneLength - in.segmentLength - (index == 0 ? 1 : 0);
  }
  // The squaring skews the choice toward recent blocks. With areaSize 10, a pseudoRandom of 0
  // gives 9, while 2^32-1 gives x = 2^32-2 and so 0.
  std::uint64_t relative = pseudoRandom;
  relative = (relative * relative) >> 32;
  relative = areaSize - 1 - ((static_cast<std::uint64_t>(areaSize) * relative) >> 32);
  std::uint32_t start = 0;
  // In later passes the window starts just after the current segment and wraps modulo laneLength.
  if (pass != 0) start = (slice == kSyncPoints - 1) ? 0 : (slice + 1) * in.segmentLength;
  return static_cast<std::uint32_t>((start + relative) % in.laneLength);
}

void fillSegment(const Instance& in, std::uint32_t pass, std::uint32_t lane, std::uint32_t slice) {
  // Data-independent addressing covers only the first half of the first pass. Everything else uses
  // the first word of the previous block.
  const bool independent = pass == 0 && slice < kSyncPoints / 2;
  Block zero{}, input{}, addresses{};
  // Each call bumps the counter in word 6 and applies G twice against a zero block, giving 128
  // fresh pseudo-random words.
  auto nextAddresses = [&] {
    input.v[6]++;
    fillBlock(zero, input, addresses, false);
    Block once = addresses;
    fillBlock(zero, once, addresses, false);
  };
  if (independent) {
    input.v[0] = pass;
    input.v[1] = lane;
    input.v[2] = slice;
    input.v[3] = in.memoryBlocks;
    input.v[4] = in.passes;
    input.v[5] = kTypeArgon2id;
  }
  std::uint32_t startIndex = 0;
  // Address generation happens here because i starts at 2, so the i % 128 == 0 refresh never fires
  // for this segment.
  if (pass == 0 && slice == 0) {
    startIndex = 2;  // the first two blocks of each lane come from H'
    if (independent) nextAddresses();
  }
  std::uint32_t current = lane * in.laneLength + slice * in.segmentLength + startIndex;
  // At the start of a lane in later passes, previous wraps to the lane's last block.
  std::uint32_t previous = (current % in.laneLength == 0) ? current + in.laneLength - 1 : current - 1;
  for (std::uint32_t i = startIndex; i < in.segmentLength; ++i, ++current, ++previous) {
    // After that wrap, previous is reset so it stays inside the lane. With laneLength 8 and
    // current 1, previous becomes 0 instead of 8.
    if (current % in.laneLength == 1) previous = current - 1;
    std::uint64_t pseudoRandom;
    if (independent) {
      if (i % kBlockWords == 0) nextAddresses();
      pseudoRandom = addresses.v[i % kBlockWords];
    } else {
      pseudoRandom = in.memory[previous].v[0];
    }
    std::uint32_t referenceLane = static_cast<std::uint32_t>((pseudoRandom >> 32) % in.lanes);
    // The first slice of the first pass always references its own lane.
    if (pass == 0 && slice == 0) referenceLane = lane;
    const std::uint32_t index = referenceIndex(
        in, pass, slice, i, static_cast<std::uint32_t>(pseudoRandom & 0xffffffffu), referenceLane == lane);
    // On later passes the new result is xor-ed into the block already there.
    fillBlock(in.memory[previous], in.memory[referenceLane * in.laneLength + index], in.memory[current], pass != 0);
  }
  sodium_memzero(&addresses, sizeof addresses);
}

void loadBlock(Block& block, const std::uint8_t* bytes) {
  for (std::size_t k = 0; k < kBlockWords; ++k) block.v[k] = loadLe64(bytes + 8 * k);
}

}  // namespace

Result<void> deriveArgon2id(std::span<std::uint8_t> output, std::span<const std::uint8_t> password,
                            std::span<const std::uint8_t> salt, const Argon2idParams& params,
                            std::span<const std::uint8_t> secret, std::span<const std::uint8_t> associatedData) {
  ensureSodiumReady();
  if (output.size() < 4) return makeError("Argon2id output must be at least 4 bytes");
  if (salt.size() < 8) return makeError("Argon2id salt must be at least 8 bytes");
  if (params.passes < 1) return makeError("Argon2id needs at least one pass");
  if (params.lanes < 1 || params.lanes > 0xffffff) return makeError("Argon2id lane count is out of range");
  // This guarantees segmentLength is at least 2. For example, 8 KiB with 1 lane gives a segment of
  // 2 blocks.
  if (params.memoryKiB < 8 * params.lanes) return makeError("Argon2id memory must be at least 8 KiB per lane");

  // The 8 spare bytes hold the column and lane index appended while seeding.
  std::uint8_t h0[64 + 8];
  Blake2b(64)
      .addLe32(params.lanes)
      .addLe32(static_cast<std::uint32_t>(output.size()))
      .addLe32(params.memoryKiB)
      .addLe32(params.passes)
      .addLe32(kVersion)
      .addLe32(kTypeArgon2id)
      .addLe32(static_cast<std::uint32_t>(password.size()))
      .add(password)
      .addLe32(static_cast<std::uint32_t>(salt.size()))
      .add(salt)
      .addLe32(static_cast<std::uint32_t>(secret.size()))
      .add(secret)
      .addLe32(static_cast<std::uint32_t>(associatedData.size()))
      .add(associatedData)
      .finish(h0);

  // Memory is rounded down to a multiple of 4 × lanes blocks. For example, 1000 KiB with 3 lanes
  // gives segments of 83 blocks, lanes of 332 blocks and 996 blocks in all.
  const std::uint32_t segmentLength = params.memoryKiB / (kSyncPoints * params.lanes);
  const std::uint32_t laneLength = segmentLength * kSyncPoints;
  const std::uint32_t memoryBlocks = laneLength * params.lanes;
  std::vector<Block> memory;
  try {
    memory.resize(memoryBlocks);
  } catch (const std::bad_alloc&) {
    return makeError("not enough memory for Argon2id");
  }
  Instance instance{memory, params.passes, params.lanes, laneLength, segmentLength, memoryBlocks};

  std::uint8_t blockBytes[kBlockBytes];
  // Each lane's blocks 0 and 1 are H'(h0 ‖ column ‖ lane), each 1024 bytes long.
  for (std::uint32_t lane = 0; lane < params.lanes; ++lane) {
    for (std::uint32_t column = 0; column < 2; ++column) {
      storeLe32(h0 + 64, column);
      storeLe32(h0 + 68, lane);
      variableHash(blockBytes, h0);
      loadBlock(memory[lane * laneLength + column], blockBytes);
    }
  }
  for (std::uint32_t pass = 0; pass < params.passes; ++pass) {
    for (std::uint32_t slice = 0; slice < kSyncPoints; ++slice) {
      // Every lane finishes a slice before the next slice starts, because references into other
      // lanes may read any finished slice.
      for (std::uint32_t lane = 0; lane < params.lanes; ++lane) {
        fillSegment(instance, pass, lane, slice);
      }
    }
  }

  // The result block is the xor of each lane's last block.
  Block final = memory[laneLength - 1];
  for (std::uint32_t lane = 1; lane < params.lanes; ++lane) {
    const Block& last = memory[lane * laneLength + laneLength - 1];
    for (std::size_t k = 0; k < kBlockWords; ++k) final.v[k] ^= last.v[k];
  }
  for (std::size_t k = 0; k < kBlockWords; ++k) storeLe64(blockBytes + 8 * k, final.v[k]);
  variableHash(output, blockBytes);

  sodium_memzero(memory.data(), memory.size() * sizeof(Block));
  sodium_memzero(&final, sizeof final);
  sodium_memzero(blockBytes, sizeof blockBytes);
  sodium_memzero(h0, sizeof h0);
  return {};
}

}  // namespace norvex::services
