// "event": the events a page listens for, kept per window.

#include "platform/gtk/services/service_table.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

using base::json::Json;

// The handler number the page sends is also the listener's id: it is stored under the event's name
// and sent back as the answer, and unlisten takes the same number as "eventId".
void listen(const Call& call, WindowEntry& window) {
  auto event = call.text("event");
  if (!event) return call.missing("event");
  const Json* handler = call.member("handler");
  if (handler == nullptr || !handler->is_number_integer()) return call.missing("handler");
  window.listeners[*event].insert(handler->get<long long>());
  call.resolve(*handler);
}

void unlisten(const Call& call, WindowEntry& window) {
  auto event = call.text("event");
  if (!event) return call.missing("event");
  const Json* id = call.member("eventId");
  if (id == nullptr || !id->is_number_integer()) return call.missing("eventId");
  auto found = window.listeners.find(*event);
  if (found != window.listeners.end()) {
    found->second.erase(id->get<long long>());
    // Removing an emptied entry keeps the map to events that still have a listener.
    // GtkShell::deliver_event looks here first and runs no script in a page without one.
    if (found->second.empty()) window.listeners.erase(found);
  }
  // An event or id that is not registered counts as success too, so a page may unlisten twice.
  call.resolve();
}

}  // namespace

std::unique_ptr<Service> event_service(GtkShell& shell) {
  return std::make_unique<TableService>(shell, "event",
                                        std::map<std::string, CommandFunction, std::less<>>{
                                            {"listen", on_calling_window<listen>},
                                            {"unlisten", on_calling_window<unlisten>},
                                        });
}

}  // namespace fennowick_lib::platform::gtk
