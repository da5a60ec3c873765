#pragma once
// How a pasted image is named, for a vault note and for a single file alike: a stem made safe
// for any file system, an extension that always names the image's own type (its MIME type, else
// what its first bytes show), and
// the name a user typed, which therefore can never replace a note. Every name fits the 255 bytes
// a file name may hold.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace fennowick_lib::features::notes::image_naming {

// The last component of a "/"-separated name split at its last ".": no stem for a root, "." or
// ".."; no extension without a "." or when the only "." is the first character; an empty
// extension after a trailing ".".
struct FileNameParts {
  std::optional<std::string_view> stem;
  std::optional<std::string_view> extension;
};
FileNameParts split_file_name(std::string_view name);

// ASCII letters lower-cased, digits, "-" and "_" kept, every run of anything else one "-", no
// "-" at either end; "image" when nothing is left.
std::string sanitize_stem(std::string_view text);

// The extension of the image's type: the MIME type's (ASCII case ignored: png, jpg, gif, webp,
// svg, bmp, tiff, avif), else the type its first bytes show (a clipboard or a browser often
// sends "application/octet-stream"), else "png".
std::string mime_extension(std::string_view mime_type, std::string_view content = {});

// The file name's own non-empty UTF-8 extension, lower-cased, when it names the image's type
// (jpeg and jpg alike, tif and tiff alike); else `mime_extension`. A clipboard name such as
// "notes.md" never lends its extension.
std::string image_extension(std::string_view mime_type, std::optional<std::string_view> file_name,
                            std::string_view content = {});

// A typed name without "/", backslashes or leading "."; "invalid custom filename" when nothing
// is left. It keeps its extension only when that names the image's own type (jpeg and jpg
// alike, case kept); otherwise "." and `mime_extension` are appended.
base::Result<std::string> custom_image_file_name(std::string_view custom_filename, std::string_view mime_type,
                                                 std::string_view content = {});

// `sanitize_stem` of the pasted file's stem, else of the note's stem, else "image"; "-", the
// milliseconds and "." `image_extension`.
std::string default_image_file_name(std::optional<std::string_view> file_name, std::string_view note_path,
                                    std::string_view mime_type, std::int64_t now_ms, std::string_view content = {});

// The longest file name of at most 255 bytes: `head` cut at a UTF-8 character boundary, then
// `tail` whole.
inline constexpr std::size_t kMaxFileNameBytes = 255;
std::string fit_file_name(std::string_view head, std::string_view tail);

// The `attempt`-th choice for a generated name: the name itself first, then "-1", "-2", ...
// before its extension, still within 255 bytes.
std::string numbered_file_name(std::string_view name, int attempt);

// The typed name when there is one, else the default name.
base::Result<std::string> image_file_name(const std::optional<std::string>& custom_filename,
                                          const std::optional<std::string>& file_name, std::string_view note_path,
                                          std::string_view mime_type, std::int64_t now_ms,
                                          std::string_view content = {});

// Writes the image into `folder` under `name`. A typed name replaces an earlier file of that name
// in one step; a generated name never replaces anything: when it is taken, the next free
// numbered name is used. Returns the name written.
base::Result<std::string> write_image_file(const std::filesystem::path& folder, const std::string& name, bool typed,
                                           std::string_view bytes);
// The same in the folder open on `dir`.
base::Result<std::string> write_image_file_at(int dir, const std::string& name, bool typed, std::string_view bytes);

}  // namespace fennowick_lib::features::notes::image_naming
