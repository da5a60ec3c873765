#include "base/storage/io_error.hpp"

#include <cstring>

#include <fmt/format.h>

namespace fennowick_lib::base::storage {

std::string io_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may not be the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", text, error_number);
}

std::string io_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return io_error_text(error.value());
  }
  return error.message();
}

}  // namespace fennowick_lib::base::storage
