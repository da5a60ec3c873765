/*
 * Signs a temporary file with generated minisign keys and puts the resulting text through the same
 * two steps each time: parse_signature decodes the Base64 field and its four lines, then
 * verify_file compares the result with the configured key and the file. Parsing problems, a
 * foreign key, a changed file and a changed trusted comment each have their own message, and the
 * tests pin which one appears. The fixture builds a fresh folder, keys and file for each test, so
 * changes to the file do not leak between tests. Public keys are parsed by a separate function
 * with its own error prefix.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/updater/minisign.hpp"
#include "support/minisign_tool.hpp"
#include "support/temp_folder.hpp"

namespace minisign = fennowick_lib::platform::updater::minisign;
using fennowick_lib::test_support::base64;
using fennowick_lib::test_support::MinisignKey;
using fennowick_lib::test_support::TempFolder;
using fennowick_lib::test_support::write_text;
using testing::HasSubstr;

namespace {

// Replaces the first occurrence of `from` in `text`.
std::string with_replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  // A fatal assertion cannot be used in a function that returns a value, so the failure is
  // recorded here and the next line keeps replace from throwing on npos.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Holds one file to be signed and two key pairs. Only key_ is ever the configured key; other_
// exists to produce signatures that are sound but come from the wrong signer.
class UpdateSignature : public testing::Test {
 protected:
  UpdateSignature() : key_(folder_.path(), "release"), other_(folder_.path(), "other") {
    update_ = folder_ / "update.tar.gz";
    // The readable text sits in the last 15 of 200015 bytes, so a check that read only the start
    // of the file would miss a change to it.
    write_text(update_, std::string(200000, 'u') + "the new program");
  }

  minisign::PublicKey configured() const { return minisign::parse_public_key(key_.public_key()).value(); }

  // The whole check, from the manifest's text of the signature.
  fennowick_lib::base::Status check(const std::string& minisig_text) const {
    // The manifest carries the whole signature text in Base64, although its second and fourth
    // lines are Base64 already. A parse error is handed back unchanged, so tests can compare its
    // message directly.
    auto signature = minisign::parse_signature(base64(minisig_text));
    if (!signature) return std::move(signature).take_error();
    return minisign::verify_file(configured(), *signature, update_);
  }

  // Must stay declared before the keys: members are built in declaration order, and both keys are
  // given this folder's path in the initializer list.
  TempFolder folder_;
  MinisignKey key_;
  MinisignKey other_;
  std::filesystem::path update_;
};

TEST_F(UpdateSignature, AcceptsBothFormsFromTheConfiguredKey) {
  auto prehashed = minisign::parse_signature(base64(key_.sign(update_)));
  ASSERT_TRUE(prehashed.ok()) << prehashed.error();
  EXPECT_EQ(prehashed->algorithm, minisign::Algorithm::Prehashed);
  // The stored comment lacks its "trusted comment: " label, and a tab separates its two parts.
  EXPECT_EQ(prehashed->trusted_comment, "timestamp:1750000000\tfile:update.tar.gz");
  EXPECT_TRUE(minisign::verify_file(configured(), *prehashed, update_).ok());

  // The second argument of sign selects the legacy form, in which the signature covers the file
  // itself rather than a hash of it.
  auto legacy = minisign::parse_signature(base64(key_.sign(update_, true)));
  ASSERT_TRUE(legacy.ok()) << legacy.error();
  EXPECT_EQ(legacy->algorithm, minisign::Algorithm::Legacy);
  auto verified = minisign::verify_file(configured(), *legacy, update_);
  EXPECT_TRUE(verified.ok()) << verified.error();
}

TEST_F(UpdateSignature, RefusesASignatureOfAnotherKey) {
  std::string text = other_.sign(update_);
  auto status = check(text);
  ASSERT_FALSE(status.ok());
  auto other_id = minisign::parse_public_key(other_.public_key())->key_id;
  // The file is intact, so only the key differs. The ids are compared first, which lets the error
  // name both keys instead of reporting a mismatch with the file.
  EXPECT_EQ(status.error(), "The update is signed with the key " + minisign::key_id_text(other_id) +
                                ", not with the key this build trusts (" + minisign::key_id_text(configured().key_id) +
                                ")");
  // The public-key comment names the id the way the error does.
  EXPECT_THAT(fennowick_lib::test_support::read_text(folder_ / "release.pub"),
              HasSubstr(minisign::key_id_text(configured().key_id)));
}

TEST_F(UpdateSignature, RefusesAChangedFileInEitherForm) {
  for (bool legacy : {false, true}) {
    std::string text = key_.sign(update_, legacy);
    // Changed after signing and with the length kept, so the size cannot give it away.
    write_text(update_, std::string(200000, 'u') + "the NEW program");
    auto status = check(text);
    ASSERT_FALSE(status.ok()) << legacy;
    EXPECT_EQ(status.error(), "The update's signature does not match the downloaded file");
    // Restores the signed contents for the second round. Without this, that round would sign "the
    // NEW program", write the same text again and find a matching signature.
    write_text(update_, std::string(200000, 'u') + "the new program");
  }
}

TEST_F(UpdateSignature, RefusesAChangedTrustedComment) {
  for (bool legacy : {false, true}) {
    // The search text runs on into the timestamp because "trusted comment: " also occurs inside
    // "untrusted comment: " on the first line. The file and its own signature stay valid, so the
    // refusal comes from the global signature, which covers the comment.
    std::string text = with_replaced(key_.sign(update_, legacy), "trusted comment: timestamp:1750000000",
                                     "trusted comment: timestamp:1750000001");
    auto status = check(text);
    ASSERT_FALSE(status.ok()) << legacy;
    EXPECT_EQ(status.error(), "The update's trusted comment does not match its signature");
  }
}

TEST_F(UpdateSignature, RefusesSignaturesThatDoNotParse) {
  std::string good = key_.sign(update_);
  // Splits at line feeds. The final line feed leaves an empty rest, which ends the loop, so a
  // complete signature gives four parts and not five.
  auto lines = [&] {
    std::vector<std::string> parts;
    std::string rest = good;
    while (!rest.empty()) {
      auto end = rest.find('\n');
      parts.push_back(rest.substr(0, end));
      rest = end == std::string::npos ? "" : rest.substr(end + 1);
    }
    return parts;
  }();
  ASSERT_EQ(lines.size(), 4u);
  auto join = [](std::vector<std::string> parts) {
    std::string text;
    for (const auto& part : parts) text += part + "\n";
    return text;
  };
  // Works on a copy of the good lines, so each case differs from a valid signature in one line.
  auto with_line = [&](std::size_t index, std::string line) {
    auto parts = lines;
    parts[index] = std::move(line);
    return base64(join(parts));
  };
  // "Ed"/"ED" become "EX": a tag nobody signs with.
  std::string unknown_tag = base64(std::string("EX") + std::string(72, '\1'));

  struct Case {
    std::string name;
    std::string manifest_field;
    std::string error;
  };
  // The lengths matter. Cutting at 41 characters leaves one over after groups of four, which no
  // Base64 text can have. A signature line of 40 characters is valid Base64 but holds only 30
  // bytes. The unknown tag is followed by 72 bytes, making the 74 of a real line (2 tag, 8 key id,
  // 64 signature), so that case reaches the algorithm check.
  const std::vector<Case> cases = {
      {"not Base64", "not base64!", "The update's signature is not valid Base64"},
      {"Base64 with a stray blank", " " + base64(good), "The update's signature is not valid Base64"},
      {"cut Base64", base64(good).substr(0, 41), "The update's signature is not valid Base64"},
      {"empty", "", "malformed: it does not have four lines"},
      {"three lines", base64(join({lines[0], lines[1], lines[2]})), "malformed: it does not have four lines"},
      {"no untrusted comment", with_line(0, "comment: x"), "malformed: it does not start with an untrusted comment"},
      {"signature line not Base64", with_line(1, lines[1] + "*"),
       "malformed: its signature line is not a minisign signature"},
      {"signature line too short", with_line(1, lines[1].substr(0, 40)),
       "malformed: its signature line is not a minisign signature"},
      {"no trusted comment", with_line(2, "comment: x"), "malformed: it has no trusted comment"},
      {"global signature not Base64", with_line(3, "%%%%"), "malformed: its global signature is not a signature"},
      {"unknown algorithm", with_line(1, unknown_tag), "The update's signature uses an unknown algorithm"},
  };
  for (const auto& c : cases) {
    auto parsed = minisign::parse_signature(c.manifest_field);
    ASSERT_FALSE(parsed.ok()) << c.name;
    EXPECT_THAT(parsed.error(), HasSubstr(c.error)) << c.name;
  }
  // Windows line ends and a missing final line break are the same file.
  std::string crlf;
  for (const auto& line : lines) crlf += line + "\r\n";
  // Dropping the last two characters removes the final line break. The full check runs, so a
  // carriage return left on the trusted comment would break the global signature.
  EXPECT_TRUE(check(crlf.substr(0, crlf.size() - 2)).ok());
}

TEST(UpdatePublicKey, ReadsTheConfiguredFormAndRefusesOthers) {
  TempFolder folder;
  MinisignKey key(folder.path(), "k");
  auto parsed = minisign::parse_public_key(key.public_key());
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  // The product's own key, as the build configures it by default.
  auto product = minisign::parse_public_key(
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzkwQjYwMEIwNzRBOTkzNgpSV1EybVVvSEMyQUx5Zm9Ra0Nwa3VuWHZj"
      "emxwbHBhQXVRRTFiUHlNK0ZWYUMvMkxVYmEyallXNAo=");
  ASSERT_TRUE(product.ok()) << product.error();
  EXPECT_EQ(minisign::key_id_text(product->key_id), "C90B600B074A9936");

  // In order: text that is not Base64, a missing key line, a key line of 3 bytes where a minisign
  // key needs 42, and a first line without the untrusted comment label. They share one prefix,
  // which marks the fault as the build's configuration and not the update's.
  for (const std::string& bad : {std::string("%%"), base64("just one line\n"), base64("untrusted comment: k\nRWQ2\n"),
                                 base64("comment: k\n" + std::string(56, 'A') + "\n")}) {
    auto refused = minisign::parse_public_key(bad);
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_THAT(refused.error(), HasSubstr("The configured update key is not valid: ")) << bad;
  }
}

}  // namespace
