/*
 * Takes a command's JSON arguments out of a request header when the body holds raw bytes, checking
 * the body's kind, the header's characters and the decoded text in that order.
 */
#include "shared/ipc/raw_request.hpp"

#include <fmt/format.h>

#include "base/text/percent.hpp"
#include "base/text/utf8.hpp"

namespace fennowick_lib::shared::ipc {

base::Result<std::string> raw_request_arguments(const platform::ipc::Headers& headers,
                                                const platform::ipc::Payload& payload) {
  if (!std::holds_alternative<platform::ipc::Bytes>(payload)) {
    return base::fail(fmt::format("expected a raw request body with arguments in the {} header", kArgsHeader));
  }
  auto header = headers.get(kArgsHeader);
  if (!header) return base::fail(fmt::format("missing {} header", kArgsHeader));
  for (unsigned char byte : *header) {
    if (byte != 9 && (byte < 32 || byte > 126)) {
      return base::fail(fmt::format("{} header is not valid text", kArgsHeader));
    }
  }
  std::string decoded = base::text::percent_decode(*header);
  // Percent escapes can yield any byte, so this check follows the decoding: "%FF" passes the loop
  // above and fails here.
  if (!base::text::is_valid_utf8(decoded)) return base::fail(fmt::format("{} header is not valid UTF-8", kArgsHeader));
  return decoded;
}

}  // namespace fennowick_lib::shared::ipc
