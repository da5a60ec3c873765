#include "shared/ipc/raw_request.hpp"

#include <fmt/format.h>

#include "shared/text/utf8.hpp"

namespace fennowick_lib::shared::ipc {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_digit(text[i + 1]);
      int low = hex_digit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(text[i]);
  }
  return decoded;
}

Result<std::string> raw_request_arguments(const platform::ipc::Headers& headers,
                                          const platform::ipc::Payload& payload) {
  if (!std::holds_alternative<platform::ipc::Bytes>(payload)) {
    return fail(fmt::format("expected a raw request body with arguments in the {} header", kArgsHeader));
  }
  auto header = headers.get(kArgsHeader);
  if (!header) return fail(fmt::format("missing {} header", kArgsHeader));
  for (unsigned char byte : *header) {
    if (byte != 9 && (byte < 32 || byte > 126)) {
      return fail(fmt::format("{} header is not valid text", kArgsHeader));
    }
  }
  std::string decoded = percent_decode(*header);
  if (!text::is_valid_utf8(decoded)) return fail(fmt::format("{} header is not valid UTF-8", kArgsHeader));
  return decoded;
}

}  // namespace fennowick_lib::shared::ipc
