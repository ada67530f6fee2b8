/*
 * Computes SHA-256 through OpenSSL's EVP_Digest and derives short recall keys from it;
 * is_recall_key accepts exactly the form recall_key_of produces.
 */
#include "content_digest.h"

#include <openssl/evp.h>

namespace quarnex_proxy {
namespace {

constexpr std::string_view KEY_PREFIX = "qx";
constexpr size_t KEY_HEX_DIGITS = 20;

}  // namespace

std::string sha256(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // A failed digest returns an empty string. recall_key_of turns that into just "qx", which
  // is_recall_key rejects.
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string recall_key_of(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  const std::string digest = sha256(text);
  std::string key(KEY_PREFIX);
  for (size_t i = 0; i < KEY_HEX_DIGITS / 2 && i < digest.size(); ++i) {
    const auto byte = static_cast<unsigned char>(digest[i]);
    // Each digest byte gives two hex digits, high nibble first, so 0xa3 becomes "a3" and the first
    // 10 bytes give the 20 digits.
    key += HEX[byte >> 4];
    key += HEX[byte & 0xf];
  }
  return key;
}

bool is_recall_key(std::string_view key) {
  if (key.size() != KEY_PREFIX.size() + KEY_HEX_DIGITS || !key.starts_with(KEY_PREFIX)) return false;
  for (char c : key.substr(KEY_PREFIX.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace quarnex_proxy
