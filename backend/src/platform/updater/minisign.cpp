/*
 * Reads minisign keys and signatures and checks a file against them, using libsodium functions
 * looked up at run time. Keys and signatures arrive as whole files wrapped in Base64, so parsing
 * decodes the wrapper, splits the text into lines and then decodes the binary lines, which are
 * Base64 themselves. The parsed values go to verify_file, which reads the file in blocks and makes
 * two signature checks. The only shared state is the library handle, loaded once and used by the
 * parsers and the check alike.
 */
#include "platform/updater/minisign.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "base/storage/io_error.hpp"
#include "platform/loaded_library.hpp"

namespace fennowick_lib::platform::updater::minisign {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// The algorithm tag, the key id and the key or signature bytes.
constexpr std::size_t kKeyLineBytes = 2 + 8 + 32;
// 74 bytes: tag at 0, key id at 2, signature at 10. The parsers copy from these offsets after
// comparing the decoded size with this constant.
constexpr std::size_t kSignatureLineBytes = 2 + 8 + 64;

// The functions of libsodium that read keys and check signatures.
struct Sodium {
  // Taking the types from sodium.h lets the compiler check the calls, although the symbols are
  // found by name at run time.
  decltype(&::sodium_init) init = nullptr;
  decltype(&::sodium_base642bin) base642bin = nullptr;
  decltype(&::crypto_generichash_init) generichash_init = nullptr;
  decltype(&::crypto_generichash_update) generichash_update = nullptr;
  decltype(&::crypto_generichash_final) generichash_final = nullptr;
  decltype(&::crypto_sign_verify_detached) sign_verify_detached = nullptr;
};

// libsodium, opened and started on first use.
const base::Result<Sodium>& sodium_library() {
  // A static local is initialised once even when several threads arrive together. A failure is
  // kept as well, so later calls return the same error without another attempt.
  static const base::Result<Sodium> loaded = []() -> base::Result<Sodium> {
    Sodium s;
    auto status =
        load_library(FENNOWICK_LIBSODIUM, {
                                              library_symbol(s.init, "sodium_init"),
                                              library_symbol(s.base642bin, "sodium_base642bin"),
                                              library_symbol(s.generichash_init, "crypto_generichash_init"),
                                              library_symbol(s.generichash_update, "crypto_generichash_update"),
                                              library_symbol(s.generichash_final, "crypto_generichash_final"),
                                              library_symbol(s.sign_verify_detached, "crypto_sign_verify_detached"),
                                          });
    if (!status) return std::move(status).take_error();
    // sodium_init returns 1 when the library was already started, so only a negative result is a
    // failure.
    if (s.init() < 0) return base::fail("libsodium did not start");
    return s;
  }();
  return loaded;
}

// Strict standard Base64: padding as the encoder writes it, no white space, nothing after it.
std::optional<std::vector<std::uint8_t>> decode_base64(const Sodium& sodium, std::string_view text) {
  // Four characters carry three bytes, and the extra three cover the rounding: a key line of 56
  // characters gets 45 bytes of room for its 42. The extra room also keeps the buffer non-empty
  // for empty text.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // The two null pointers make the decoding strict: the first names no characters to skip, the
  // second leaves no place to report an early end, so leftover characters make the call fail.
  if (sodium.base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// The lines of a text file; one final line break is optional, and a line may end in "\r\n".
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which must outlive them. "a\nb\n" gives two lines,
  // "a\n\n" gives "a" and an empty line, and empty text gives none.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Owns the descriptor, so each return from read_blocks closes it. A failed open shows as a
// negative get(), with errno still holding the cause.
class File {
 public:
  explicit File(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Feeds the file to `consume` in blocks.
template <class Consume>
base::Status read_blocks(const std::filesystem::path& path, Consume consume) {
  File file(path);
  if (file.get() < 0) return base::fail("Could not read the downloaded update: " + base::storage::io_error_text(errno));
  // Blocks of 65536 bytes let the prehashed check run in constant memory. The buffer is reused, so
  // `consume` must copy or digest the bytes before it returns.
  std::vector<std::uint8_t> block(1 << 16);
  while (true) {
    ssize_t count = ::read(file.get(), block.data(), block.size());
    if (count < 0) {
      // A signal interrupted the read before it delivered anything, so the same read is simply
      // repeated.
      if (errno == EINTR) continue;
      return base::fail("Could not read the downloaded update: " + base::storage::io_error_text(errno));
    }
    // Zero means the end of the file; for an empty file `consume` is never called.
    if (count == 0) return {};
    consume(block.data(), static_cast<std::size_t>(count));
  }
}

}  // namespace

base::Result<PublicKey> parse_public_key(std::string_view base64_file) {
  auto invalid = [](std::string_view why) {
    return base::fail("The configured update key is not valid: " + std::string(why));
  };
  const auto& sodium = sodium_library();
  if (!sodium) return base::fail("The configured update key could not be read: " + sodium.error());
  auto file = decode_base64(*sodium, base64_file);
  if (!file) return invalid("it is not Base64");
  // This view and the lines cut from it borrow the bytes of `file`, which therefore has to stay
  // alive until the function returns.
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  auto lines = lines_of(text);
  if (lines.size() != 2) return invalid("it is not a comment line and a key line");
  if (!lines[0].starts_with(kUntrustedPrefix)) return invalid("its first line is not an untrusted comment");
  auto key_line = decode_base64(*sodium, lines[1]);
  // The exact size must be settled before the tag is indexed and the fixed-length copies below
  // run, as they check no bounds.
  if (!key_line || key_line->size() != kKeyLineBytes) return invalid("its key line is not a minisign key");
  if ((*key_line)[0] != 'E' || (*key_line)[1] != 'd') return invalid("it is not an Ed25519 key");
  PublicKey key;
  // Bytes 2 to 9 are the key id, and bytes 10 to 41 the key.
  std::memcpy(key.key_id.data(), key_line->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), key_line->data() + 10, key.key.size());
  return key;
}

base::Result<Signature> parse_signature(std::string_view base64_file) {
  auto malformed = [](std::string_view why) {
    return base::fail("The update's signature is malformed: " + std::string(why));
  };
  const auto& sodium = sodium_library();
  if (!sodium) return base::fail("The update's signature could not be read: " + sodium.error());
  auto file = decode_base64(*sodium, base64_file);
  if (!file) return base::fail("The update's signature is not valid Base64");
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  auto lines = lines_of(text);
  // Exactly four: a trailing blank line counts as a fifth and is refused, while a single final
  // line break is not.
  if (lines.size() != 4) return malformed("it does not have four lines");
  if (!lines[0].starts_with(kUntrustedPrefix)) return malformed("it does not start with an untrusted comment");
  auto signature_line = decode_base64(*sodium, lines[1]);
  if (!signature_line || signature_line->size() != kSignatureLineBytes)
    return malformed("its signature line is not a minisign signature");
  if (!lines[2].starts_with(kTrustedPrefix)) return malformed("it has no trusted comment");
  auto global = decode_base64(*sodium, lines[3]);
  if (!global || global->size() != 64) return malformed("its global signature is not a signature");

  Signature signature;
  // The tags differ only in the case of the second letter, and the choice decides whether
  // verify_file checks the file's bytes or their hash.
  std::string_view algorithm(reinterpret_cast<const char*>(signature_line->data()), 2);
  if (algorithm == "Ed") {
    signature.algorithm = Algorithm::Legacy;
  } else if (algorithm == "ED") {
    signature.algorithm = Algorithm::Prehashed;
  } else {
    return base::fail("The update's signature uses an unknown algorithm");
  }
  std::memcpy(signature.key_id.data(), signature_line->data() + 2, signature.key_id.size());
  std::memcpy(signature.signature.data(), signature_line->data() + 10, signature.signature.size());
  // Stored without its prefix because the global signature covers only the text after it.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::memcpy(signature.global_signature.data(), global->data(), signature.global_signature.size());
  return signature;
}

// The first matching field wins: "timestamp:1\tversion:0.7.0" skips the first field and gives
// "0.7.0". A bare "version:" gives an empty string, not nullopt. The text proves nothing until
// verify_file has accepted the signature.
std::optional<std::string> signed_version(const Signature& signature) {
  constexpr std::string_view kField = "version:";
  std::string_view rest = signature.trusted_comment;
  while (true) {
    auto tab = rest.find('\t');
    std::string_view field = rest.substr(0, tab);
    if (field.starts_with(kField)) return std::string(field.substr(kField.size()));
    if (tab == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(tab + 1);
  }
}

std::string key_id_text(const KeyId& id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Walks from the last byte to the first, because the id is little-endian: the bytes 2F 01
  // followed by six zeros become "000000000000012F" and are returned as "12F".
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    text += kDigits[*byte >> 4];
    text += kDigits[*byte & 0x0F];
  }
  // minisign prints the id as a number, without leading zeros: name it the same way.
  auto first = text.find_first_not_of('0');
  // An id of zeros has no other digit to start from, so it is written as a single "0".
  return first == std::string::npos ? "0" : text.substr(first);
}

base::Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file) {
  const auto& loaded = sodium_library();
  if (!loaded) return base::fail("The signature could not be checked: " + loaded.error());
  const Sodium& sodium = *loaded;
  // Comparing the ids first gives an error that names both keys; the proof itself comes from the
  // signature checks below.
  if (signature.key_id != key.key_id) {
    return base::fail("The update is signed with the key " + key_id_text(signature.key_id) +
                      ", not with the key this build trusts (" + key_id_text(key.key_id) + ")");
  }

  bool signed_file = false;
  if (signature.algorithm == Algorithm::Prehashed) {
    crypto_generichash_state state;
    // No key is passed, so this is the plain BLAKE2b hash at its full 64 bytes. The length given
    // here must equal the one given to generichash_final.
    sodium.generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    auto read = read_blocks(
        file, [&](const std::uint8_t* data, std::size_t size) { sodium.generichash_update(&state, data, size); });
    if (!read) return read;
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    sodium.generichash_final(&state, digest.data(), digest.size());
    // sign_verify_detached returns 0 for a valid signature, hence the comparison.
    signed_file =
        sodium.sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) == 0;
  } else {
    // The legacy form signs the bytes themselves, so they are needed whole.
    std::vector<std::uint8_t> content;
    auto read = read_blocks(
        file, [&](const std::uint8_t* data, std::size_t size) { content.insert(content.end(), data, data + size); });
    if (!read) return read;
    signed_file =
        sodium.sign_verify_detached(signature.signature.data(), content.data(), content.size(), key.key.data()) == 0;
  }
  if (!signed_file) return base::fail("The update's signature does not match the downloaded file");

  // The global signature covers the 64 signature bytes followed directly by the comment, so a
  // 20-character comment makes an 84-byte message. This ties the comment to this one signature: a
  // comment taken from another release does not verify.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (sodium.sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                  key.key.data()) != 0) {
    return base::fail("The update's trusted comment does not match its signature");
  }
  return {};
}

}  // namespace fennowick_lib::platform::updater::minisign
