#pragma once

#include <string>
#include <system_error>

namespace fennowick_lib::base::storage {

// The system's description of an I/O error with its number: "No such file or directory (os
// error 2)".
std::string io_error_text(int error_number);
std::string io_error_text(const std::error_code& error);

}  // namespace fennowick_lib::base::storage
