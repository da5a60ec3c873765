#pragma once
// How a pasted image is named, for a vault note and for a single file alike: a stem made safe
// for any file system, the extension from the image's own name or its MIME type, and the name a
// user typed, which always ends in an image extension so it can never replace a note.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/result.hpp"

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

// The extension the MIME type maps to (ASCII case ignored): png, jpg, gif, webp, svg or bmp;
// "png" for anything else.
std::string mime_extension(std::string_view mime_type);

// The file name's own non-empty UTF-8 extension, lower-cased; else `mime_extension`.
std::string image_extension(std::string_view mime_type, std::optional<std::string_view> file_name);

// A typed name without "/", backslashes or leading "."; "invalid custom filename" when nothing
// is left. It keeps its extension only when that names the image's own type (jpeg and jpg
// alike, case kept); otherwise "." and `mime_extension` are appended.
shared::Result<std::string> custom_image_file_name(std::string_view custom_filename, std::string_view mime_type);

// `sanitize_stem` of the pasted file's stem, else of the note's stem, else "image"; "-", the
// milliseconds and "." `image_extension`.
std::string default_image_file_name(std::optional<std::string_view> file_name, std::string_view note_path,
                                    std::string_view mime_type, std::int64_t now_ms);

// The typed name when there is one, else the default name.
shared::Result<std::string> image_file_name(const std::optional<std::string>& custom_filename,
                                            const std::optional<std::string>& file_name, std::string_view note_path,
                                            std::string_view mime_type, std::int64_t now_ms);

}  // namespace fennowick_lib::features::notes::image_naming
