// "log": lines the pages write to the application's log.

#include <fmt/format.h>

#include "platform/gtk/services/service_table.hpp"
#include "platform/log.hpp"
#include "platform/log_service.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

// The numbers 1 to 5 rise with severity. Others, such as 0 or 6, give nullopt, which write turns
// into a rejection.
std::optional<log::Level> level_of(int number) {
  switch (number) {
    case 1:
      return log::Level::Trace;
    case 2:
      return log::Level::Debug;
    case 3:
      return log::Level::Info;
    case 4:
      return log::Level::Warn;
    case 5:
      return log::Level::Error;
    default:
      return std::nullopt;
  }
}

void write(const Call& call) {
  const base::json::Json* level = call.member("level");
  auto message = call.text("message");
  if (level == nullptr || !level->is_number_integer()) return call.missing("level");
  if (!message) return call.missing("message");
  auto record_level = level_of(level->get<int>());
  // The number is quoted as the page sent it: 9 gives "unknown log level 9".
  if (!record_level) return call.reject(fmt::format("unknown log level {}", level->dump()));
  // Only the location may be left out. Absent, or not text, it becomes an empty string, while a
  // level or message of the wrong type has already been rejected above as missing.
  log::write_from_page(*record_level, call.text("location").value_or(""), *message);
  call.resolve();
}

}  // namespace

std::unique_ptr<Service> log_service(GtkShell& shell) {
  return std::make_unique<TableService>(shell, "log",
                                        std::map<std::string, CommandFunction, std::less<>>{{"log", write}});
}

}  // namespace fennowick_lib::platform::gtk
