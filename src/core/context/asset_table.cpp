/*
 * Serves page files from a static table of Brotli-compressed entries. A request path is
 * percent-decoded, normalised into a key and looked up with fallbacks; a hit is decompressed on
 * demand, checked against its stored size, and given a content type by its extension. Nothing is
 * cached, so each request decodes its file afresh.
 */
#include "core/context/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

#include "core/hex.hpp"
#include "core/utf8.hpp"

namespace zephrik {

namespace {

constexpr std::size_t k_work_buffer = 4096;

// Unpacks one stored file into a fresh buffer whose first capacity is the stored stream's size,
// reading and writing through working buffers of 4,096 bytes. A stream that does not decode, or
// decodes to another size than the one stored with it, gives nothing.
std::optional<std::vector<std::uint8_t>> unpack(std::span<const std::uint8_t> stream, std::size_t raw_size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::array<std::uint8_t, k_work_buffer> in_buf{};
  std::array<std::uint8_t, k_work_buffer> out_buf{};
  std::size_t pos = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buf.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    // New input is read only when the decoder asks for it; otherwise the unconsumed rest in
    // avail_in and next_in is fed again, so no input byte is skipped.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      if (pos >= stream.size()) break;  // truncated stream
      std::size_t n = std::min(k_work_buffer, stream.size() - pos);
      std::copy_n(stream.data() + pos, n, in_buf.data());
      pos += n;
      avail_in = n;
      next_in = in_buf.data();
    }
    std::size_t avail_out = out_buf.size();
    std::uint8_t* next_out = out_buf.data();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Whatever the decoder wrote this round is kept, including on the final successful round.
    out.insert(out.end(), out_buf.data(), next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS || result == BROTLI_DECODER_RESULT_ERROR) break;
  }
  BrotliDecoderDestroyInstance(state);
  // Running out of input leaves the result at NEEDS_MORE_INPUT, so a truncated stream fails here
  // too; a file stored with raw_size 10 that decodes to 9 bytes also gives nothing.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out.size() != raw_size) return std::nullopt;
  return out;
}

// Decodes percent escapes, then replaces invalid UTF-8 with U+FFFD.
std::string percent_decode(std::string_view in) {
  std::string bytes;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Two characters must follow the '%': "%2" stays as it is, "%2F" becomes "/" (which key_of
    // then treats as a separator), and a non-hex pair is kept literally.
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = hex_digit(in[i + 1]), lo = hex_digit(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += in[i];
  }
  std::string out;
  // Validating after decoding also replaces escapes that spell invalid bytes: "%FF" becomes
  // U+FFFD.
  for (std::size_t i = 0; i < bytes.size();) append_utf8_or_replacement(bytes, i, out);
  return out;
}

// The key of a cleaned path: its non-empty parts joined with "/" behind a leading "/", a backslash
// between parts counting like "/".
std::string key_of(std::string_view path) {
  // Runs of separators collapse and a trailing one is dropped: "a//b\c/" gives "/a/b/c", and an
  // empty path gives "/". Parts such as "." and ".." are copied as they are.
  std::string key = "/";
  key.reserve(path.size() + 1);
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (key.back() != '/') key += '/';
    } else {
      key += c;
    }
  }
  if (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  // Exact comparison over the whole table; the first entry with the key is unpacked, and if it
  // fails, later duplicates are not tried.
  for (const auto& file : files) {
    if (file.key == key) return unpack(file.stored, file.raw_size);
  }
  return std::nullopt;
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> AssetProvider::iterate() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  for (const auto& file : table_.files) out.emplace_back(file.key, file.stored);
  return out;
}

// The page key is ignored: every page gets the table's global script hashes.
std::vector<std::string_view> AssetProvider::script_hashes(std::string_view) const {
  return {table_.global_script_hashes.begin(), table_.global_script_hashes.end()};
}

// Suffixes match case-sensitively, so ".HTML" or any unlisted extension gets
// application/octet-stream.
std::string_view mime_type_for(std::string_view key) {
  auto ends = [&](std::string_view ext) { return key.ends_with(ext); };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".json")) return "application/json";
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const AssetProvider& assets, std::string_view request_path,
                                       const DebugLog& debug) {
  // One trailing slash is dropped, so "/docs/" is tried as "docs", then "docs.html", then
  // "docs/index.html".
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  // An empty path, as from "/", serves index.html directly.
  if (path.empty()) path = "index.html";

  // A key that exists but fails to unpack counts as a miss, so the next fallback is tried.
  auto attempt = [&](std::string key) -> std::optional<ServedAsset> {
    if (auto bytes = assets.get(key)) {
      auto mime = mime_type_for(key);
      return ServedAsset{std::move(key), std::move(*bytes), mime};
    }
    return std::nullopt;
  };
  auto log = [&](const std::string& text) {
    if (debug) debug(text);
  };

  if (auto hit = attempt(key_of(path))) return hit;
  log("Asset `" + path + "` not found; fallback to " + path + ".html");
  if (auto hit = attempt(key_of(path + ".html"))) return hit;
  log("Asset `" + path + "` not found; fallback to " + path + "/index.html");
  if (auto hit = attempt(key_of(path + "/index.html"))) return hit;
  log("Asset `" + path + "` not found; fallback to index.html");
  // This last try ignores the path, so any unmatched route gets the root index.html; the result is
  // nothing only when that file is missing or fails to unpack.
  return attempt(key_of("index.html"));
}

}  // namespace zephrik
