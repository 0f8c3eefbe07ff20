// Texts embedded by the build tool: the bytes of the file, and a hash source that pins the digest.
#include <gtest/gtest.h>

#include <string_view>

#include "context_fixtures.hpp"

// Defined by the source that the build tool made of the files in embed_inputs/.
namespace zephrik::embedded {
std::string_view empty_text();
std::string_view empty_text_hash();
std::string_view abc_text();
std::string_view abc_text_hash();
std::string_view script_text();
std::string_view script_text_hash();
}  // namespace zephrik::embedded

namespace zephrik {
namespace {

struct EmbeddedText {
  std::string_view source;
  std::string_view (*text)();
  std::string_view (*hash)();
  std::string_view expected_hash;  // openssl dgst -sha256 -binary < FILE | base64
};

TEST(EmbeddedText, HoldsTheFileAndItsSha256HashSource) {
  const EmbeddedText cases[] = {
      {"empty.txt", embedded::empty_text, embedded::empty_text_hash,
       "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"},
      {"abc.txt", embedded::abc_text, embedded::abc_text_hash, "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"},
      {"script.js", embedded::script_text, embedded::script_text_hash,
       "'sha256-jdYWDW+P64k3pXU3g63foQeb8nCJjsMXM5JILhXk904='"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(c.text(), testing::source_file("tests/unit/context/embed_inputs/" + std::string(c.source)));
    EXPECT_EQ(c.hash(), c.expected_hash);
  }
}

}  // namespace
}  // namespace zephrik
