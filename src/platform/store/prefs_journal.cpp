#include "platform/store/prefs_journal.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace plat {
namespace {

constexpr uint32_t kMagic = 0x377f0682;  // the low bit gives the checksums' byte order
constexpr size_t kHeaderBytes = 32;
constexpr size_t kFrameHeaderBytes = 24;
// A journal is read whole only up to this size; the game's own stay far below it.
constexpr std::streamoff kMaxJournalBytes = 256 << 20;

uint32_t Be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
}

// SQLite's running checksum over `n` bytes (a multiple of 8), continued from `s`.
void Checksum(const unsigned char* p, size_t n, bool big_endian, uint32_t s[2]) {
  for (size_t i = 0; i + 8 <= n; i += 8) {
    const uint32_t a = big_endian ? Be32(p + i) : Le32(p + i);
    const uint32_t b = big_endian ? Be32(p + i + 4) : Le32(p + i + 4);
    s[0] += a + s[1];
    s[1] += b + s[0];
  }
}

}  // namespace

std::string FindJournalDamage(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  const std::streamoff size = in.tellg();
  if (size <= 0) return "";
  if (size > kMaxJournalBytes) return "";  // not judged; SQLite reads it as it can
  std::vector<unsigned char> w(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(w.data()), size)) return "it cannot be read";
  if (w.size() < kHeaderBytes) return "it is cut short inside its header";

  const uint32_t magic = Be32(&w[0]);
  if ((magic & ~1u) != kMagic) return "its header is not that of an SQLite journal";
  const bool big_endian = magic & 1u;
  const uint32_t page = Be32(&w[8]);
  if (page < 512 || page > 65536 || (page & (page - 1)) != 0) return "its header gives no valid page size";
  uint32_t sum[2] = {0, 0};
  Checksum(w.data(), 24, big_endian, sum);
  if (sum[0] != Be32(&w[24]) || sum[1] != Be32(&w[28])) return "its header fails its checksum";
  const uint32_t salt1 = Be32(&w[16]), salt2 = Be32(&w[20]);

  const size_t frame = kFrameHeaderBytes + page;
  const size_t frames = (w.size() - kHeaderBytes) / frame;
  // Whether frame `i` (from 0) belongs to this journal and checks out when its running checksum
  // is continued from `s`.
  auto valid = [&](size_t i, const uint32_t s_in[2]) {
    const unsigned char* f = &w[kHeaderBytes + i * frame];
    if (Be32(f + 8) != salt1 || Be32(f + 12) != salt2 || Be32(f) == 0) return false;
    uint32_t s[2] = {s_in[0], s_in[1]};
    Checksum(f, 8, big_endian, s);
    Checksum(f + kFrameHeaderBytes, page, big_endian, s);
    return s[0] == Be32(f + 16) && s[1] == Be32(f + 20);
  };
  for (size_t i = 0; i < frames; ++i) {
    const unsigned char* f = &w[kHeaderBytes + i * frame];
    if (valid(i, sum)) {
      sum[0] = Be32(f + 16);
      sum[1] = Be32(f + 20);
      continue;
    }
    const std::string which = "frame " + std::to_string(i + 1) + " of " + std::to_string(frames);
    // A frame of this journal's own (its salts match) that fails its checksum is damage.
    if (Be32(f + 8) == salt1 && Be32(f + 12) == salt2) return which + " fails its checksum";
    // Otherwise it may be left over from an earlier round of the journal; unless a later frame
    // of this round follows, which shows the break is damage.
    for (size_t j = i + 1; j < frames; ++j) {
      const unsigned char* prev = &w[kHeaderBytes + (j - 1) * frame];
      const uint32_t seed[2] = {Be32(prev + 16), Be32(prev + 20)};
      if (valid(j, seed)) return which + " is broken, and later frames follow it";
    }
    return "";
  }
  return "";
}

}  // namespace plat
