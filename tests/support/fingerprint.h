// Comparing read-back frames. fnv64 is 64-bit FNV-1a over bytes, the hash
// bench_frame --fingerprint prints for read-back frames, so that tests can
// keep many frames as one number each and compare them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline uint64_t fnv64(const void* p, size_t n, uint64_t h = 1469598103934665603ULL) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; i++)
    h = (h ^ b[i]) * 1099511628211ULL;
  return h;
}

inline uint64_t fnv64(const std::vector<uint8_t>& bytes) {
  return fnv64(bytes.data(), bytes.size());
}

// Pixels (4 bytes each) that differ between two read-back frames of one size.
inline size_t pixels_differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return SIZE_MAX;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); i += 4)
    n += std::memcmp(&a[i], &b[i], 4) != 0;
  return n;
}
