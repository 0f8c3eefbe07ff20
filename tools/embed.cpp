// Build-time tool: turns files of the tree into a C++ source file of constant data.
//
//   embed OUT.cpp [--asset KEY=PATH]... [--text NAME=PATH]... [--bytes NAME=PATH]...
//
// --asset  stores PATH as one Brotli stream under KEY in the page-file table
// --text   defines zephrik::embedded::NAME() as a std::string_view of the file, and
//          NAME_hash() as its content-security hash source ('sha256-<base64>')
// --bytes  defines zephrik::embedded::NAME() as a std::span<const std::uint8_t>
#include <brotli/encode.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "embed: cannot read " << path << "\n";
    std::exit(1);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& raw) {
  std::size_t out_size = BrotliEncoderMaxCompressedSize(raw.size());
  if (out_size == 0) out_size = 64;
  std::vector<std::uint8_t> out(out_size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             raw.size(), raw.data(), &out_size, out.data())) {
    std::cerr << "embed: brotli failed\n";
    std::exit(1);
  }
  out.resize(out_size);
  return out;
}

// SHA-256, enough for hashing a few build inputs.
std::array<std::uint8_t, 32> sha256(const std::vector<std::uint8_t>& data) {
  static constexpr std::uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::vector<std::uint8_t> msg = data;
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  msg.push_back(0x80);
  while (msg.size() % 64 != 56) msg.push_back(0);
  for (int i = 7; i >= 0; --i) msg.push_back(static_cast<std::uint8_t>(bits >> (i * 8)));
  auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (std::size_t off = 0; off < msg.size(); off += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = (std::uint32_t(msg[off + 4 * i]) << 24) | (std::uint32_t(msg[off + 4 * i + 1]) << 16) |
             (std::uint32_t(msg[off + 4 * i + 2]) << 8) | std::uint32_t(msg[off + 4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
      std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
      std::uint32_t ch = (e & f) ^ (~e & g);
      std::uint32_t t1 = hh + s1 + ch + k[i] + w[i];
      std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
      std::uint32_t mj = (a & b) ^ (a & c) ^ (b & c);
      std::uint32_t t2 = s0 + mj;
      hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
  }
  std::array<std::uint8_t, 32> out{};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * j));
  return out;
}

std::string base64(const std::array<std::uint8_t, 32>& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
  }
  if (i < bytes.size()) {
    std::uint32_t v = bytes[i] << 16;
    if (i + 1 < bytes.size()) v |= bytes[i + 1] << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += (i + 1 < bytes.size()) ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void write_array(std::ostream& out, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  out << "alignas(8) const unsigned char " << name << "[" << (bytes.empty() ? 1 : bytes.size()) << "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out << "\n  ";
    out << static_cast<unsigned>(bytes[i]) << ",";
  }
  if (bytes.empty()) out << "0";
  out << "\n};\n";
}

std::string cxx_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: embed OUT.cpp [--asset KEY=PATH] [--text NAME=PATH] [--bytes NAME=PATH]\n";
    return 2;
  }
  struct Item {
    std::string kind, name, path;
  };
  std::vector<Item> items;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string item_arg = argv[i + 1];
    auto eq = item_arg.find('=');
    if (eq == std::string::npos) {
      std::cerr << "embed: expected NAME=PATH, got " << item_arg << "\n";
      return 2;
    }
    items.push_back({argv[i], item_arg.substr(0, eq), item_arg.substr(eq + 1)});
  }

  std::ostringstream out;
  out << "// Generated by tools/embed at build time. Do not edit.\n"
         "#include <cstdint>\n#include <span>\n#include <string_view>\n"
         "#include \"core/context/stored_asset.hpp\"\n\n"
         "namespace zephrik::embedded {\nnamespace {\n";
  std::ostringstream defs;
  std::vector<std::string> asset_rows;
  int n = 0;
  for (const auto& item : items) {
    auto raw = read_file(item.path);
    std::string sym = "d" + std::to_string(n++);
    if (item.kind == "--asset") {
      auto packed = brotli(raw);
      write_array(out, sym, packed);
      asset_rows.push_back("  {" + cxx_string(item.name) + ", {" + sym + ", " + std::to_string(packed.size()) +
                           "}, " + std::to_string(raw.size()) + "},\n");
    } else if (item.kind == "--text") {
      write_array(out, sym, raw);
      defs << "std::string_view " << item.name << "() { return {reinterpret_cast<const char*>(" << sym << "), "
           << raw.size() << "}; }\n";
      defs << "std::string_view " << item.name << "_hash() { return " << cxx_string("'sha256-" + base64(sha256(raw)) + "'")
           << "; }\n";
    } else if (item.kind == "--bytes") {
      write_array(out, sym, raw);
      defs << "std::span<const std::uint8_t> " << item.name << "() { return {" << sym << ", " << raw.size()
           << "}; }\n";
    } else {
      std::cerr << "embed: unknown option " << item.kind << "\n";
      return 2;
    }
  }
  if (!asset_rows.empty()) {
    out << "const StoredAsset k_assets[] = {\n";
    for (const auto& row : asset_rows) out << row;
    out << "};\n";
  }
  out << "}  // namespace\n\n" << defs.str();
  if (!asset_rows.empty())
    out << "std::span<const StoredAsset> page_files() { return k_assets; }\n";
  out << "}  // namespace zephrik::embedded\n";

  // Write only when the content changed, so unchanged inputs rebuild nothing.
  std::string text = out.str();
  {
    std::ifstream old(argv[1], std::ios::binary);
    std::string prev((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (prev == text) return 0;
  }
  std::ofstream file(argv[1], std::ios::binary);
  file << text;
  return file ? 0 : 1;
}
