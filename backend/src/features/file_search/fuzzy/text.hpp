#pragma once
// Texts as the matcher reads them: an ASCII text is its bytes; any other text is one character
// per extended grapheme cluster, the first code point of the cluster's composed form, so that an
// "é" typed as e and a combining accent is one character "é". Positions count these characters;
// the UTF-16 offset where each one begins carries them over to the page, which slices UTF-16.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fennowick_lib::features::file_search::fuzzy {

bool is_ascii(std::string_view text);

// The characters of a text that is not ASCII.
struct WideText {
  std::vector<char32_t> chars;
  // One more than there are characters: the last entry is the text's UTF-16 length.
  std::vector<std::uint32_t> utf16_starts;
};
WideText decode_wide(std::string_view utf8);

// The code points of the text, an invalid byte read as a replacement character.
std::u32string code_points(std::string_view utf8);

// The number of UTF-16 units of the text (an invalid byte counts as one replacement character).
std::uint32_t utf16_length(std::string_view utf8);

// One text to match against, without a copy.
struct TextView {
  const std::uint8_t* ascii = nullptr;
  const char32_t* wide = nullptr;
  std::uint32_t size = 0;

  static TextView of_ascii(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), nullptr, static_cast<std::uint32_t>(text.size())};
  }
  static TextView of_wide(const std::vector<char32_t>& chars) {
    return {nullptr, chars.data(), static_cast<std::uint32_t>(chars.size())};
  }
  bool is_ascii() const { return wide == nullptr; }
  char32_t at(std::uint32_t index) const { return wide == nullptr ? ascii[index] : wide[index]; }
};

// A text of either kind, owning its characters: needles and the matcher's tests.
class OwnedText {
 public:
  explicit OwnedText(std::string_view utf8);
  TextView view() const { return ascii_ ? TextView::of_ascii(bytes_) : TextView::of_wide(wide_.chars); }
  const WideText& wide() const { return wide_; }
  bool ascii() const { return ascii_; }

 private:
  std::string bytes_;
  bool ascii_;
  WideText wide_;
};

}  // namespace fennowick_lib::features::file_search::fuzzy
