#pragma once
// The embedded front end: every file of the front end's build as one Brotli stream, with the
// CSP hashes of the scripts its pages may run.

#include <span>

#include "app/asset_table_data.hpp"
#include "platform/context.hpp"

namespace fennowick_lib::app {

class AssetTable final : public platform::AssetSource {
 public:
  AssetTable(std::span<const asset_data::Entry> entries, std::span<const char* const> script_hashes,
             std::span<const asset_data::PageHashes> page_hashes);

  // The generated table compiled into this executable.
  static AssetTable embedded();

  // Decompressed anew on every call; nothing is cached.
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const override;
  // The hashes of every script file, then those of the page's own inline scripts.
  std::vector<std::string> script_hashes(std::string_view key) const override;
  std::size_t size() const { return entries_.size(); }

 private:
  std::span<const asset_data::Entry> entries_;
  std::span<const char* const> script_hashes_;
  std::span<const asset_data::PageHashes> page_hashes_;
};

// Decodes one Brotli stream; nothing when it is damaged.
std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> compressed);

}  // namespace fennowick_lib::app
