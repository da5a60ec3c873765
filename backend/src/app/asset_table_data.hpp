#pragma once
// The front end's build output as compiled into the executable (generated at build time).

#include <cstddef>
#include <span>

namespace fennowick_lib::app::asset_data {

struct Entry {
  const char* key;
  const unsigned char* data;  // one Brotli stream
  std::size_t size;
};

struct PageHashes {
  const char* key;
  std::span<const char* const> hashes;
};

std::span<const Entry> entries();
std::span<const char* const> script_hashes();
std::span<const PageHashes> page_hashes();

}  // namespace fennowick_lib::app::asset_data
