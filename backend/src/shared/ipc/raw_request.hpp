#pragma once
// Commands that send a file's bytes as the request body carry their JSON arguments,
// percent-encoded, in the request header "fennowick-args".

#include <string>
#include <string_view>
#include <utility>

#include "base/json/parse.hpp"
#include "base/json/read.hpp"
#include "base/result.hpp"
#include "platform/ipc.hpp"

namespace fennowick_lib::shared::ipc {

inline constexpr std::string_view kArgsHeader = "fennowick-args";

template <class Args>
struct RawRequest {
  Args args;
  platform::ipc::Bytes bytes;
};

// The header's arguments as JSON text: checked to be visible ASCII, percent-decoded and checked
// to be UTF-8. Fails with the header texts ("missing fennowick-args header", ...).
base::Result<std::string> raw_request_arguments(const platform::ipc::Headers& headers,
                                                const platform::ipc::Payload& payload);

template <class Args>
base::Result<RawRequest<Args>> parse_raw_request(const platform::ipc::Headers& headers,
                                                 const platform::ipc::Payload& payload) {
  auto text = raw_request_arguments(headers, payload);
  if (!text) return std::move(text).take_error();
  auto value = base::json::parse(*text);
  if (!value) return base::fail("invalid " + std::string(kArgsHeader) + " header: " + value.error());
  auto args = base::json::read<Args>(*value);
  if (!args) return base::fail("invalid " + std::string(kArgsHeader) + " header: " + args.error());
  return RawRequest<Args>{std::move(args).value(), std::get<platform::ipc::Bytes>(payload)};
}

}  // namespace fennowick_lib::shared::ipc
