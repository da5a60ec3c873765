/*
 * Looks up embedded files by key in a linear scan and unpacks the match into a fresh buffer owned
 * by the caller. The table itself holds only spans, so the arrays behind them must outlive it. An
 * unknown key and a damaged stream both come back as nothing.
 */
#include "app/asset_table.hpp"

#include <brotli/decode.h>

namespace fennowick_lib::app {

std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> compressed) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (decoder == nullptr) return std::nullopt;
  // At least 64 bytes, because doubling a size of zero would never make room.
  std::vector<std::uint8_t> output(std::max<std::size_t>(compressed.size(), 64));
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  std::size_t written = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    // Resizing may move the buffer, so next_out is worked out again from written on each pass.
    if (written == output.size()) output.resize(output.size() * 2);
    std::size_t available_out = output.size() - written;
    std::uint8_t* next_out = output.data() + written;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
    written = output.size() - available_out;
  }
  BrotliDecoderDestroyInstance(decoder);
  // A truncated stream leaves the loop asking for more input and fails here, as do bytes left over
  // after the end of the stream.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  output.resize(written);
  return output;
}

AssetTable::AssetTable(std::span<const asset_data::Entry> entries, std::span<const char* const> script_hashes,
                       std::span<const asset_data::PageHashes> page_hashes)
    : entries_(entries), script_hashes_(script_hashes), page_hashes_(page_hashes) {}

AssetTable AssetTable::embedded() {
  return AssetTable(asset_data::entries(), asset_data::script_hashes(), asset_data::page_hashes());
}

std::optional<std::vector<std::uint8_t>> AssetTable::lookup(std::string_view key) const {
  for (const auto& entry : entries_) {
    if (key == entry.key) return decompress_brotli({entry.data, entry.size});
  }
  return std::nullopt;
}

std::vector<std::string> AssetTable::script_hashes(std::string_view key) const {
  std::vector<std::string> hashes(script_hashes_.begin(), script_hashes_.end());
  for (const auto& page : page_hashes_) {
    if (key == page.key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  }
  return hashes;
}

}  // namespace fennowick_lib::app
