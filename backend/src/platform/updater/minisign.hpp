#pragma once
// Minisign signatures: the public key the build trusts, the signature file that comes with an
// update, and the check of a downloaded file against both. Both the legacy form ("Ed", a
// signature over the file itself) and the prehashed form ("ED", over its BLAKE2b-512 hash) are
// accepted; either way the trusted comment's global signature must verify too.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace fennowick_lib::platform::updater::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class Algorithm { Legacy, Prehashed };

struct Signature {
  Algorithm algorithm = Algorithm::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Standard Base64 of a public-key file: a comment line and the key line.
base::Result<PublicKey> parse_public_key(std::string_view base64_file);

// Standard Base64 of a signature file: untrusted comment, signature, trusted comment, global
// signature, one line each.
base::Result<Signature> parse_signature(std::string_view base64_file);

// The value of the trusted comment's "version:" field, if it has one. Fields are separated by
// tabs: "timestamp:1750000000\tfile:fennowick.tar.gz\tversion:0.7.0".
std::optional<std::string> signed_version(const Signature& signature);

// The id as minisign prints it: upper-case hex without leading zeros, the bytes read as a
// little-endian number.
std::string key_id_text(const KeyId& id);

// Checks, in this order, that the signature names the key, that it signs the file, and that the
// global signature covers the signature and its trusted comment. Fails closed on each.
base::Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file);

}  // namespace fennowick_lib::platform::updater::minisign
