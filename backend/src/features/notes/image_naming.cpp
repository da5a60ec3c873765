/*
 * Chooses file names for images and writes the files. A name typed by the user is kept nearly as
 * it is, while a generated one is built from a cleaned stem, a time and an extension; both get
 * their extension from the MIME type, or from the content when that type is not known. Every
 * finished name passes through fit_file_name, which shortens the front and keeps the ending. The
 * writer then uses a typed name exactly and tries numbered variants of a generated one.
 */
#include "features/notes/image_naming.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/storage/atomic_write.hpp"
#include "base/storage/file_descriptor.hpp"
#include "base/storage/io_error.hpp"
#include "base/text/utf8.hpp"
#include "shared/storage/image_signature.hpp"

namespace fennowick_lib::features::notes::image_naming {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowercase(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

// One spelling per image type, so "jpeg" and "jpg" name the same one.
std::string canonical_extension(std::string_view extension) {
  std::string lowered = ascii_lowercase(extension);
  if (lowered == "jpeg") return "jpg";
  if (lowered == "tif") return "tiff";
  return lowered;
}

}  // namespace

// Splits the last path component at its last dot: "a/b.tar.gz" gives "b.tar" and "gz". A leading
// dot does not start an extension, so ".env" is all stem, while "a." has an extension that is
// present but empty. An empty name, "." and ".." give neither part.
FileNameParts split_file_name(std::string_view name) {
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  auto slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return {};
  auto dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {last, std::nullopt};
  return {last.substr(0, dot), last.substr(dot + 1)};
}

// Turns each run of other characters into one hyphen and trims hyphens at both ends: "My Photo
// (1)" becomes "my-photo-1-" and then "my-photo-1". Hyphens already in the text are kept as they
// are, so "a--b" is unchanged. The result is never empty, as text with nothing left becomes
// "image".
std::string sanitize_stem(std::string_view text) {
  std::string out;
  for (char c : text) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool kept = (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (letter) {
      out.push_back(ascii_lower(c));
    } else if (kept) {
      out.push_back(c);
    } else if (static_cast<unsigned char>(c) >= 0x80 && (static_cast<unsigned char>(c) & 0xC0) == 0x80) {
      // A continuation byte belongs to the character whose lead byte already counted.
      continue;
    } else if (out.empty() || out.back() != '-') {
      out.push_back('-');
    }
  }
  auto first = out.find_first_not_of('-');
  if (first == std::string::npos) return "image";
  auto last = out.find_last_not_of('-');
  return out.substr(first, last - first + 1);
}

// The comparison ignores case but is otherwise exact, so a type with parameters after it falls
// through to the content's signature, and to "png" when that is not recognised either.
std::string mime_extension(std::string_view mime_type, std::string_view content) {
  std::string mime = ascii_lowercase(mime_type);
  if (mime == "image/png") return "png";
  if (mime == "image/jpeg" || mime == "image/jpg") return "jpg";
  if (mime == "image/gif") return "gif";
  if (mime == "image/webp") return "webp";
  if (mime == "image/svg+xml") return "svg";
  if (mime == "image/bmp") return "bmp";
  if (mime == "image/tiff") return "tiff";
  if (mime == "image/avif") return "avif";
  return std::string(shared::storage::image_signature_extension(content).value_or("png"));
}

// The file's own extension survives only if it names the same type, and then in its own spelling:
// "a.JPEG" sent as image/jpeg gives "jpeg", while "a.png" sent as image/jpeg gives "jpg".
std::string image_extension(std::string_view mime_type, std::optional<std::string_view> file_name,
                            std::string_view content) {
  std::string wanted = mime_extension(mime_type, content);
  if (file_name) {
    auto extension = split_file_name(*file_name).extension;
    if (extension && !extension->empty() && base::text::is_valid_utf8(*extension) &&
        canonical_extension(*extension) == wanted) {
      return ascii_lowercase(*extension);
    }
  }
  return wanted;
}

std::string fit_file_name(std::string_view head, std::string_view tail) {
  if (head.size() + tail.size() <= kMaxFileNameBytes) return std::string(head) + std::string(tail);
  // Past the check above, `keep` is smaller than the head's length unless the tail alone fills the
  // limit, when it is 0; the loop below therefore never reads beyond the head.
  std::size_t keep = tail.size() >= kMaxFileNameBytes ? 0 : kMaxFileNameBytes - tail.size();
  // Back off over continuation bytes so no character is split.
  while (keep > 0 && (static_cast<unsigned char>(head[keep]) & 0xC0) == 0x80) --keep;
  return std::string(head.substr(0, keep)) + std::string(tail);
}

// Attempt 0 is the plain name; attempt 2 of "cat.png" is "cat-2.png". The number sits in the tail,
// which is not cut, so long names still differ from one attempt to the next.
std::string numbered_file_name(std::string_view name, int attempt) {
  if (attempt == 0) return fit_file_name(name, "");
  auto parts = split_file_name(name);
  std::string_view stem = parts.stem.value_or(name);
  std::string tail = "-" + std::to_string(attempt);
  if (parts.extension) tail += "." + std::string(*parts.extension);
  return fit_file_name(stem, tail);
}

base::Result<std::string> custom_image_file_name(std::string_view custom_filename, std::string_view mime_type,
                                                 std::string_view content) {
  std::string name;
  for (char c : custom_filename) {
    if (c != '/' && c != '\\') name.push_back(c);
  }
  // With only dots left the search finds nothing and the whole name is erased, which the next line
  // refuses. "../a.png" has by now become "..a.png" and ends as "a.png".
  name.erase(0, name.find_first_not_of('.'));
  if (name.empty()) return base::fail("invalid custom filename");
  std::string wanted = mime_extension(mime_type, content);
  auto parts = split_file_name(name);
  // A matching extension keeps its typed spelling, as in "Cat.JPEG" for a JPEG. Otherwise the
  // right one is added and nothing is removed: "cat.v2" sent as PNG becomes "cat.v2.png".
  if (parts.extension && canonical_extension(*parts.extension) == wanted) {
    return fit_file_name(*parts.stem, "." + std::string(*parts.extension));
  }
  return fit_file_name(name, "." + wanted);
}

// The stem comes from the image's own name, else from the note's, else it is "image". "Holiday
// Snap.PNG" sent as image/png at time 1700 gives "holiday-snap-1700.png"; a negative time is
// written as 0.
std::string default_image_file_name(std::optional<std::string_view> file_name, std::string_view note_path,
                                    std::string_view mime_type, std::int64_t now_ms, std::string_view content) {
  std::string_view stem = "image";
  std::optional<std::string_view> own = file_name ? split_file_name(*file_name).stem : std::nullopt;
  if (own && base::text::is_valid_utf8(*own)) {
    stem = *own;
  } else if (auto note_stem = split_file_name(note_path).stem) {
    stem = *note_stem;
  }
  return fit_file_name(sanitize_stem(stem), "-" + std::to_string(now_ms < 0 ? 0 : now_ms) + "." +
                                                image_extension(mime_type, file_name, content));
}

base::Result<std::string> image_file_name(const std::optional<std::string>& custom_filename,
                                          const std::optional<std::string>& file_name, std::string_view note_path,
                                          std::string_view mime_type, std::int64_t now_ms, std::string_view content) {
  // A custom name that proves invalid is an error and does not fall back to a generated one.
  if (custom_filename) return custom_image_file_name(*custom_filename, mime_type, content);
  std::optional<std::string_view> own;
  if (file_name) own = *file_name;
  return default_image_file_name(own, note_path, mime_type, now_ms, content);
}

base::Result<std::string> write_image_file(const std::filesystem::path& folder, const std::string& name, bool typed,
                                           std::string_view bytes) {
  // O_PATH is enough here because the descriptor only serves as the base for calls relative to it;
  // it stays open until the write has returned.
  base::storage::FileDescriptor dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return base::fail(base::storage::io_error_text(errno));
  return write_image_file_at(dir.get(), name, typed, bytes);
}

base::Result<std::string> write_image_file_at(int dir, const std::string& name, bool typed, std::string_view bytes) {
  if (typed) {
    if (auto written = base::storage::write_file_atomic_at(dir, name, bytes); !written) {
      return std::move(written).take_error();
    }
    return name;
  }
  // The callback supplies a candidate for each attempt, so the name returned can differ from
  // `name` and callers must use the returned one.
  return base::storage::write_file_under_free_name_at(dir, bytes,
                                                      [&](int attempt) { return numbered_file_name(name, attempt); });
}

}  // namespace fennowick_lib::features::notes::image_naming
