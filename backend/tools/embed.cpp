// Build-time generator of compiled-in data.
//
//   embed assets <build-dir> <out.cpp>        the front end's files as Brotli streams, with the
//                                             CSP hashes of every script file and inline script
//   embed text <symbol> <in-file> <out.cpp>   one file as a string constant
//
// The output is rewritten only when its content changes, so unchanged data never recompiles.

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_if_changed(const fs::path& path, const std::string& content) {
  std::error_code error;
  if (fs::exists(path, error)) {
    if (read_file(path) == content) return;
  }
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string brotli(const std::string& bytes) {
  size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string csp_hash(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + encoded + "'";
}

// The texts of the inline script elements (those without a src attribute), in document order.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> scripts;
  std::string lower = html;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  size_t position = 0;
  while ((position = lower.find("<script", position)) != std::string::npos) {
    size_t tag_end = lower.find('>', position);
    if (tag_end == std::string::npos) break;
    std::string tag = lower.substr(position, tag_end - position);
    size_t close = lower.find("</script", tag_end);
    if (close == std::string::npos) break;
    bool has_src = tag.find(" src=") != std::string::npos || tag.find("\tsrc=") != std::string::npos ||
                   tag.find("\nsrc=") != std::string::npos;
    if (!has_src) scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    position = close + 8;
  }
  return scripts;
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127 && c != '?') {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"";
}

std::string byte_array(const std::string& name, const std::string& bytes) {
  std::string out = "alignas(16) const unsigned char " + name + "[] = {";
  char hex[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out += "\n";
    std::snprintf(hex, sizeof hex, "%u,", static_cast<unsigned char>(bytes[i]));
    out += hex;
  }
  if (bytes.empty()) out += "0";
  return out + "\n};\n";
}

int embed_assets(const fs::path& root, const fs::path& output) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());

  std::string body;
  std::string entries;
  std::vector<std::string> script_hashes;
  std::vector<std::pair<std::string, std::vector<std::string>>> page_hashes;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string key = "/" + fs::relative(files[i], root).generic_string();
    std::string bytes = read_file(files[i]);
    std::string name = "asset_" + std::to_string(i);
    std::string compressed = brotli(bytes);
    body += byte_array(name, compressed);
    entries += "  {" + cpp_string(key) + ", " + name + ", " + std::to_string(compressed.size()) + "},\n";
    if (files[i].extension() == ".js") script_hashes.push_back(csp_hash(bytes));
    if (files[i].extension() == ".html") {
      std::vector<std::string> hashes;
      for (const auto& script : inline_scripts(bytes)) hashes.push_back(csp_hash(script));
      page_hashes.emplace_back(key, std::move(hashes));
    }
  }

  std::string out =
      "// Generated from the front end's build output; do not edit.\n"
      "#include \"app/asset_table_data.hpp\"\n\n"
      "namespace fennowick_lib::app::asset_data {\nnamespace {\n";
  out += body;
  out += "}  // namespace\n\nstd::span<const Entry> entries() {\n  static const Entry table[] = {\n";
  out += entries.empty() ? "  {\"\", nullptr, 0},\n" : entries;
  out += "  };\n  return std::span<const Entry>(table, " + std::to_string(files.size()) + ");\n}\n\n";
  out += "std::span<const char* const> script_hashes() {\n  static const char* const hashes[] = {\n";
  for (const auto& hash : script_hashes) out += "    " + cpp_string(hash) + ",\n";
  if (script_hashes.empty()) out += "    nullptr,\n";
  out += "  };\n  return std::span<const char* const>(hashes, " + std::to_string(script_hashes.size()) + ");\n}\n\n";
  out += "std::span<const PageHashes> page_hashes() {\n";
  for (size_t i = 0; i < page_hashes.size(); ++i) {
    out += "  static const char* const page_" + std::to_string(i) + "[] = {";
    for (const auto& hash : page_hashes[i].second) out += cpp_string(hash) + ", ";
    out += "nullptr};\n";
  }
  out += "  static const PageHashes pages[] = {\n";
  for (size_t i = 0; i < page_hashes.size(); ++i) {
    out += "    {" + cpp_string(page_hashes[i].first) + ", std::span<const char* const>(page_" + std::to_string(i) +
           ", " + std::to_string(page_hashes[i].second.size()) + ")},\n";
  }
  if (page_hashes.empty()) out += "    {\"\", {}},\n";
  out += "  };\n  return std::span<const PageHashes>(pages, " + std::to_string(page_hashes.size()) +
         ");\n}\n\n}  // namespace fennowick_lib::app::asset_data\n";
  write_if_changed(output, out);
  return 0;
}

int embed_text(const std::string& symbol, const fs::path& input, const fs::path& output) {
  std::string text = read_file(input);
  std::string out = "// Generated from " + input.filename().string() + "; do not edit.\n#include <string_view>\n\n";
  out += "namespace fennowick_lib::embedded {\n";
  out += byte_array(symbol + "_bytes", text);
  out += "extern const std::string_view " + symbol + ";\n";
  out += "const std::string_view " + symbol + "(reinterpret_cast<const char*>(" + symbol + "_bytes), " +
         std::to_string(text.size()) + ");\n}  // namespace fennowick_lib::embedded\n";
  write_if_changed(output, out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "assets") return embed_assets(args[1], args[2]);
    if (args.size() == 4 && args[0] == "text") return embed_text(args[1], args[2], args[3]);
    std::cerr << "usage: embed assets <dir> <out.cpp> | embed text <symbol> <file> <out.cpp>\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "embed: " << error.what() << "\n";
    return 1;
  }
}
