#pragma once
// Key pairs and signatures made by the real `minisign` tool, in a test's temporary folder, in the
// forms the updater reads: standard Base64 of the public-key file and of the .minisig file.

#include <sodium.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace fennowick_lib::test_support {

inline std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

inline void run_tool(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("failed: " + command);
  }
}

inline std::string base64(const std::string& bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

// One key pair without a password, made with `minisign -G -W`.
class MinisignKey {
 public:
  MinisignKey(const std::filesystem::path& folder, const std::string& name)
      : public_file_(folder / (name + ".pub")), secret_file_(folder / (name + ".key")) {
    run_tool("minisign -G -W -p " + shell_quote(public_file_) + " -s " + shell_quote(secret_file_));
  }

  // The configured form of the public key.
  std::string public_key() const { return base64(read_text(public_file_)); }

  // Signs the file (prehashed unless `legacy`) and returns the .minisig file's text.
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted_comment = "timestamp:1750000000\tfile:update.tar.gz") const {
    std::filesystem::path signature = file.string() + ".minisig";
    std::filesystem::remove(signature);
    run_tool("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + shell_quote(secret_file_) + " -m " +
             shell_quote(file) + " -x " + shell_quote(signature) + " -t " + shell_quote(trusted_comment));
    return read_text(signature);
  }

 private:
  std::filesystem::path public_file_;
  std::filesystem::path secret_file_;
};

}  // namespace fennowick_lib::test_support
