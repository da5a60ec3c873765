/*
 * Reads version text into its parts, orders two versions and writes one back as text. parse cuts
 * off the build metadata first, then the pre-release, and reads the three numbers from what is
 * left. compare depends on the checks made there: the ordering of numeric identifiers by length
 * holds only because parse refuses leading zeros.
 */
#include "platform/semantic_version.hpp"

#include <cstdint>
#include <vector>

namespace fennowick_lib::platform::semantic_version {

namespace {

// Dot-separated, each non-empty and of ASCII letters, digits and "-"; numeric pre-release
// identifiers carry no leading zero.
bool valid_identifiers(std::string_view part, bool pre_release) {
  std::size_t start = 0;
  while (true) {
    auto end = part.find('.', start);
    auto identifier = part.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Catches an empty part as well as doubled, leading or trailing dots: "rc." leaves an empty
    // identifier after its dot.
    if (identifier.empty()) return false;
    bool numeric = true;
    for (char c : identifier) {
      bool digit = c >= '0' && c <= '9';
      bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!digit && !letter && c != '-') return false;
      numeric = numeric && digit;
    }
    // Build metadata is exempt: "1.0.0+01" is accepted, "1.0.0-01" is not.
    if (pre_release && numeric && identifier.size() > 1 && identifier[0] == '0') return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// The returned views point into the given text, which must outlive them.
std::vector<std::string_view> split_identifiers(std::string_view part) {
  std::vector<std::string_view> identifiers;
  std::size_t start = 0;
  while (true) {
    auto end = part.find('.', start);
    identifiers.push_back(part.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return identifiers;
    start = end + 1;
  }
}

bool is_numeric(std::string_view identifier) {
  for (char c : identifier) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Numeric identifiers compare as numbers (they have no leading zeros, so by length first) and
// below alphanumeric ones, which compare by their ASCII bytes; a shorter list that is a prefix
// of a longer one comes first.
std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
  // false orders before true, so the side with a pre-release is the lesser: "1.0.0-rc" comes
  // before "1.0.0".
  if (a.empty() || b.empty()) return a.empty() <=> b.empty();
  auto left = split_identifiers(a);
  auto right = split_identifiers(b);
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    bool left_numeric = is_numeric(left[i]);
    bool right_numeric = is_numeric(right[i]);
    if (left_numeric != right_numeric) return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    // Comparing lengths first puts "9" before "10", which a byte comparison would reverse, and it
    // works for numbers too large for an integer type.
    if (left_numeric && left[i].size() != right[i].size()) return left[i].size() <=> right[i].size();
    if (auto order = left[i].compare(right[i]); order != 0) return order <=> 0;
  }
  // All shared identifiers are equal here, so "rc" comes before "rc.1".
  return left.size() <=> right.size();
}

}  // namespace

base::Result<SemanticVersion> parse(std::string_view text) {
  SemanticVersion version;
  std::string_view core = text;
  // The build part goes first because it may itself contain "-": "1.0.0+a-b" has no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (!valid_identifiers(version.build, false)) return base::fail("invalid version " + std::string(text));
  }
  // Only the first dash separates, so "1.0.0-rc-1" has the pre-release "rc-1".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (!valid_identifiers(version.pre, true)) return base::fail("invalid version " + std::string(text));
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  std::size_t position = 0;
  for (int index = 0; index < 3; ++index) {
    auto end = core.find('.', position);
    if ((index < 2) != (end != std::string_view::npos)) return base::fail("invalid version " + std::string(text));
    auto digits = core.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position);
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0'))
      return base::fail("invalid version " + std::string(text));
    std::uint64_t number = 0;
    for (char c : digits) {
      auto digit = static_cast<std::uint64_t>(c - '0');
      // Tests for overflow before multiplying. After 1844674407370955161 a further 5 still fits,
      // giving the largest 64-bit value, while a 6 is refused.
      if (c < '0' || c > '9' || number > (UINT64_MAX - digit) / 10) {
        return base::fail("invalid version " + std::string(text));
      }
      number = number * 10 + digit;
    }
    *parts[index] = number;
    position = end == std::string_view::npos ? core.size() : end + 1;
  }
  return version;
}

std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  // Build metadata is left out, so two versions can compare as equal and still differ as text.
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  return compare_pre_release(a.pre, b.pre);
}

std::string to_string(const SemanticVersion& version) {
  std::string text =
      std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
  if (!version.pre.empty()) text += "-" + version.pre;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

}  // namespace fennowick_lib::platform::semantic_version
