#include "core/context/asset_table.hpp"

#include <brotli/decode.h>

#include "core/hex.hpp"
#include "core/utf8.hpp"

namespace zephrik {

namespace {

// Unpacks one stored file in a single decoder call, into a buffer of the size it is stored with;
// a stream that does not decode, or decodes to another size, gives nothing.
std::optional<std::vector<std::uint8_t>> unpack(std::span<const std::uint8_t> stream, std::size_t raw_size) {
  std::vector<std::uint8_t> out(raw_size);
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(stream.size(), stream.data(), &size, out.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != raw_size)
    return std::nullopt;
  return out;
}

// Decodes percent escapes, then replaces invalid UTF-8 with U+FFFD.
std::string percent_decode(std::string_view in) {
  std::string bytes;
  for (std::size_t i = 0; i < in.size(); ++i) {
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
  for (std::size_t i = 0; i < bytes.size();) append_utf8_or_replacement(bytes, i, out);
  return out;
}

// The key of a cleaned path: its non-empty parts joined with "/" behind a leading "/", a backslash
// between parts counting like "/".
std::string key_of(std::string_view path) {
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

std::vector<std::string_view> AssetProvider::script_hashes(std::string_view) const {
  return {table_.global_script_hashes.begin(), table_.global_script_hashes.end()};
}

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
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";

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
  return attempt(key_of("index.html"));
}

}  // namespace zephrik
