// The URL schemes of the web context: the application's own pages ("fennowick"), the command
// channel ("ipc") and the schemes the program handles itself.

#include <fmt/format.h>
#include <libsoup/soup.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/json/parse.hpp"
#include "base/text/percent.hpp"
#include "base/text/utf8.hpp"
#include "platform/asset_serving.hpp"
#include "platform/gtk/file_range_stream.hpp"
#include "platform/gtk/shell.hpp"
#include "platform/log.hpp"
#include "platform/runtime.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

constexpr std::string_view kGtkSchemesLog = "fennowick_lib::platform::gtk";
constexpr const char* kAppScheme = "fennowick";
constexpr const char* kIpcScheme = "ipc";
constexpr std::string_view kAppOrigin = "fennowick://localhost";
constexpr std::string_view kAppPagePrefix = "fennowick://localhost/";

struct SchemeContext {
  GtkShell* shell;
  std::string scheme;
};

GPtr<GInputStream> stream_of(const std::vector<std::uint8_t>& bytes, gint64& length) {
  length = static_cast<gint64>(bytes.size());
  GBytesPtr data(g_bytes_new(bytes.data(), bytes.size()));
  return adopt(g_memory_input_stream_new_from_bytes(data.get()));
}

using HeaderList = std::vector<std::pair<std::string, std::string>>;

void finish_with_stream(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                        const HeaderList& headers, GInputStream* stream, gint64 length) {
  auto response = adopt(webkit_uri_scheme_response_new(stream, length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  if (!content_type.empty()) webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!content_type.empty()) soup_message_headers_append(soup_headers, "Content-Type", content_type.c_str());
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes the headers over
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, const HeaderList& headers,
            const std::vector<std::uint8_t>& body) {
  gint64 length = 0;
  auto stream = stream_of(body, length);
  finish_with_stream(request, status, content_type, headers, stream.get(), length);
}

void finish_error(WebKitURISchemeRequest* request, const std::string& message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

ipc::Headers headers_of(WebKitURISchemeRequest* request) {
  ipc::Headers headers;
  SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
  if (soup_headers == nullptr) return headers;
  soup_message_headers_foreach(
      soup_headers,
      [](const char* name, const char* value, gpointer data) { static_cast<ipc::Headers*>(data)->add(name, value); },
      &headers);
  return headers;
}

// Reads a request body in blocks without holding up the main loop (GLib reads a stream without
// asynchronous reads of its own on a worker), then hands the bytes on, on the main thread.
class BodyReader {
 public:
  static void start(GInputStream* stream, std::function<void(ipc::Bytes)> done) {
    if (stream == nullptr) return done({});
    (new BodyReader(stream, std::move(done)))->read_next();
  }

 private:
  BodyReader(GInputStream* stream, std::function<void(ipc::Bytes)> done)
      : stream_(adopt(stream)), done_(std::move(done)) {}

  // Each block is read into this buffer and only what came is kept: most bodies are a few hundred
  // bytes of JSON, and a MiB zeroed ahead of every read cost each command fresh pages on the main
  // thread.
  static constexpr std::size_t kBlock = 64 * 1024;

  void read_next() {
    g_input_stream_read_async(stream_.get(), block_.get(), kBlock, G_PRIORITY_DEFAULT, nullptr, &BodyReader::on_read,
                              this);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* reader = static_cast<BodyReader*>(data);
    gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    if (count > 0) {
      reader->bytes_.insert(reader->bytes_.end(), reader->block_.get(), reader->block_.get() + count);
      return reader->read_next();
    }
    std::unique_ptr<BodyReader> finished(reader);
    finished->done_(std::move(finished->bytes_));
  }

  GPtr<GInputStream> stream_;
  std::unique_ptr<std::uint8_t[]> block_{new std::uint8_t[kBlock]};
  ipc::Bytes bytes_;
  std::function<void(ipc::Bytes)> done_;
};

// The request's payload: raw bytes, or the JSON value of its body (a body that is no JSON is
// kept as the request's body error, answered once the command is known to exist).
void decode_body(ipc::InvokeRequest& invoke, ipc::Bytes body) {
  auto content_type = invoke.headers.get("Content-Type");
  bool raw = content_type && content_type->rfind("application/octet-stream", 0) == 0;
  if (raw) {
    invoke.payload = std::move(body);
  } else if (body.empty()) {
    invoke.payload = base::json::Json(nullptr);
  } else {
    auto value = base::json::parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (value) {
      invoke.payload = std::move(value).value();
    } else {
      invoke.payload = base::json::Json(nullptr);
      invoke.body_error = "invalid JSON in the request body: " + value.error();
    }
  }
}

// A page of the application's own origin, and a request that says it comes from there: another
// page in a window (about:blank keeps the bridge) gets no command.
bool from_app_page(GtkShell& shell, WebKitURISchemeRequest* request, const ipc::Headers& headers) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (view == nullptr || shell.window_of_view(view) == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || !std::string_view(uri).starts_with(kAppPagePrefix)) return false;
  auto origin = headers.get("Origin");
  return !origin || *origin == kAppOrigin;
}

std::string method_of(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method == nullptr ? "GET" : method;
}

// Answers are for the application's pages; a preflight, or a refusal that says why, any page may
// read (the command channel refuses other pages itself, whatever CORS lets through).
std::vector<std::pair<std::string, std::string>> cors_headers(std::string_view allowed_origin) {
  return {
      {"Access-Control-Allow-Origin", std::string(allowed_origin)},
      {"Access-Control-Allow-Methods", "POST, OPTIONS"},
      {"Access-Control-Allow-Headers", "*"},
      {"Access-Control-Max-Age", "600"},
  };
}

// Answers one command request once, from whatever thread finishes it; the WebKit request is
// completed on the main thread.
class SchemeRequestResponder final : public ipc::Responder {
 public:
  SchemeRequestResponder(GtkShell& shell, WebKitURISchemeRequest* request) : shell_(shell), request_(retain(request)) {}

  // Lets any page read the answer: a page that may not call commands learns why.
  void readable_by_any_page() { any_page_ = true; }

  ~SchemeRequestResponder() override {
    if (!answered_.load()) answer(false, base::json::Json("the command ended without an answer"));
    // The responder may go on a worker thread; WebKit objects are released on the main one.
    shell_.run_on_main([request = request_.release()] { adopt(request); });
  }

 protected:
  void answer(bool success, base::json::Json body) override {
    if (answered_.exchange(true)) return;
    std::string text = body.dump(-1, ' ', false, base::json::Json::error_handler_t::replace);
    auto deliver = [request = retain(request_.get()).release(), success, text = std::move(text),
                    origin = any_page_ ? "*" : kAppOrigin] {
      auto held = adopt(request);
      finish(request, success ? 200 : 400, "application/json", cors_headers(origin),
             ipc::Bytes(text.begin(), text.end()));
    };
    if (shell_.on_main_thread()) {
      deliver();
    } else {
      shell_.run_on_main(std::move(deliver));
    }
  }

 private:
  GtkShell& shell_;
  GPtr<WebKitURISchemeRequest> request_;
  std::atomic<bool> answered_{false};
  bool any_page_ = false;
};

std::string label_of(GtkShell& shell, WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  WindowEntry* window = view ? shell.window_of_view(view) : nullptr;
  return window ? window->label : std::string();
}

void serve_app_page(WebKitURISchemeRequest* request, gpointer data) {
  auto* context = static_cast<SchemeContext*>(data);
  const Context& app = context->shell->context();
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served =
      app.assets ? assets::serve(*app.assets, app.config.content_security_policy, path ? path : "/") : std::nullopt;
  if (!served) {
    finish_error(request, "the application page is missing");
    return;
  }
  std::vector<std::pair<std::string, std::string>> headers;
  if (served->content_security_policy)
    headers.emplace_back("Content-Security-Policy", *served->content_security_policy);
  headers.emplace_back("Cache-Control", served->cache_control);
  finish(request, 200, served->content_type, headers, served->bytes);
}

void serve_command(WebKitURISchemeRequest* request, gpointer data) {
  auto* context = static_cast<SchemeContext*>(data);
  GtkShell& shell = *context->shell;
  std::string method = method_of(request);
  if (method == "OPTIONS") {
    finish(request, 204, "", cors_headers("*"), {});
    return;
  }
  ipc::InvokeRequest invoke;
  auto responder = std::make_shared<SchemeRequestResponder>(shell, request);
  invoke.responder = responder;
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string command = base::text::to_utf8_lossy(base::text::percent_decode(path ? path : ""));
  if (!command.empty() && command.front() == '/') command.erase(0, 1);
  invoke.command = std::move(command);
  invoke.headers = headers_of(request);
  invoke.window_label = label_of(shell, request);
  if (method != "POST") {
    invoke.responder->reject(base::json::Json(fmt::format("commands are sent with POST, not {}", method)));
    return;
  }
  if (!from_app_page(shell, request, invoke.headers)) {
    responder->readable_by_any_page();
    invoke.responder->reject(base::json::Json(fmt::format("{} not allowed for this page", invoke.command)));
    return;
  }
  // The name first: an unknown or refused command is answered without reading its body.
  auto delivery = shell.accept_command(invoke);
  if (!delivery) {
    invoke.responder->reject(base::json::Json(delivery.error()));
    return;
  }
  auto owned = std::make_shared<ipc::InvokeRequest>(std::move(invoke));
  GtkShell* handle = &shell;
  ipc::Delivery where = *delivery;
  BodyReader::start(webkit_uri_scheme_request_get_http_body(request), [handle, owned, where](ipc::Bytes body) {
    if (where == ipc::Delivery::MainThread) {
      decode_body(*owned, std::move(body));
      return handle->dispatch_invoke(*owned);
    }
    // A large body is decoded on a task, never on the main thread.
    runtime::spawn([handle, owned, body = std::move(body)]() mutable {
      decode_body(*owned, std::move(body));
      handle->dispatch_invoke(*owned);
    });
  });
}

void serve_program_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* context = static_cast<SchemeContext*>(data);
  GtkShell& shell = *context->shell;
  auto found = shell.registrations().schemes.find(context->scheme);
  if (found == shell.registrations().schemes.end()) {
    finish_error(request, "no handler for " + context->scheme);
    return;
  }
  SchemeRequest scheme_request;
  scheme_request.method = method_of(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  scheme_request.uri = uri ? uri : "";
  scheme_request.headers = headers_of(request);
  scheme_request.window_label = label_of(shell, request);
  auto* held = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  auto answered = std::make_shared<std::atomic<bool>>(false);
  GtkShell* shell_ptr = &shell;
  SchemeResponder respond = [shell_ptr, held, answered](SchemeResponse response) {
    if (answered->exchange(true)) return;
    auto deliver = [held, response = std::move(response)] {
      std::string content_type;
      std::vector<std::pair<std::string, std::string>> headers;
      for (const auto& [name, value] : response.headers.entries()) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
          content_type = value;
        } else {
          headers.emplace_back(name, value);
        }
      }
      if (response.file) {
        const SchemeFileBody& file = *response.file;
        auto stream = adopt(file_range_stream_new(file.file, file.offset, file.length));
        finish_with_stream(held, response.status, content_type, headers, stream.get(),
                           static_cast<gint64>(file.length));
      } else {
        finish(held, response.status, content_type, headers, response.body);
      }
      g_object_unref(held);
    };
    if (shell_ptr->on_main_thread()) {
      deliver();
    } else {
      shell_ptr->run_on_main(std::move(deliver));
    }
  };
  try {
    found->second(shell, scheme_request, respond);
  } catch (const std::exception& error) {
    log::error(kGtkSchemesLog, "The {} handler failed: {}", context->scheme, error.what());
    respond(SchemeResponse{500, {}, {}});
  }
}

void register_one(GtkShell& shell, WebKitWebContext* context, const std::string& scheme,
                  WebKitURISchemeRequestCallback callback) {
  auto* data = new SchemeContext{&shell, scheme};  // lives as long as the web context
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), callback, data,
                                         [](gpointer pointer) { delete static_cast<SchemeContext*>(pointer); });
}

}  // namespace

void register_schemes(GtkShell& shell, WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
  register_one(shell, context, kAppScheme, serve_app_page);
  register_one(shell, context, kIpcScheme, serve_command);
  for (const auto& [scheme, handler] : shell.registrations().schemes) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    register_one(shell, context, scheme, serve_program_scheme);
  }
}

}  // namespace fennowick_lib::platform::gtk
