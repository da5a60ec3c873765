// The URL schemes of the web context: the application's own pages ("fennowick"), the command
// channel ("ipc") and the schemes the program handles itself.

#include <fmt/format.h>
#include <libsoup/soup.h>

#include <atomic>

#include "platform/asset_serving.hpp"
#include "platform/gtk/shell.hpp"
#include "platform/log.hpp"
#include "shared/json/parse.hpp"
#include "shared/text/percent.hpp"
#include "shared/text/utf8.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

constexpr std::string_view kLogTarget = "fennowick_lib::platform::gtk";
constexpr const char* kAppScheme = "fennowick";
constexpr const char* kIpcScheme = "ipc";

struct SchemeContext {
  GtkShell* shell;
  std::string scheme;
};

GPtr<GInputStream> stream_of(const std::vector<std::uint8_t>& bytes, gint64& length) {
  length = static_cast<gint64>(bytes.size());
  GBytesPtr data(g_bytes_new(bytes.data(), bytes.size()));
  return adopt(g_memory_input_stream_new_from_bytes(data.get()));
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type,
            const std::vector<std::pair<std::string, std::string>>& headers, const std::vector<std::uint8_t>& body) {
  gint64 length = 0;
  auto stream = stream_of(body, length);
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  if (!content_type.empty()) webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!content_type.empty()) soup_message_headers_append(soup_headers, "Content-Type", content_type.c_str());
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes the headers over
  webkit_uri_scheme_request_finish_with_response(request, response.get());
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

ipc::Bytes body_of(WebKitURISchemeRequest* request) {
  ipc::Bytes body;
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  std::uint8_t buffer[65536];
  while (true) {
    gssize read = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
    if (read <= 0) break;
    body.insert(body.end(), buffer, buffer + read);
  }
  return body;
}

std::string method_of(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method == nullptr ? "GET" : method;
}

const std::vector<std::pair<std::string, std::string>> kCorsHeaders = {
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Methods", "POST, OPTIONS"},
    {"Access-Control-Allow-Headers", "*"},
    {"Access-Control-Max-Age", "600"},
};

// Answers one command request once, from whatever thread finishes it; the WebKit request is
// completed on the main thread.
class SchemeRequestResponder final : public ipc::Responder {
 public:
  SchemeRequestResponder(GtkShell& shell, WebKitURISchemeRequest* request) : shell_(shell), request_(retain(request)) {}

  ~SchemeRequestResponder() override {
    if (!answered_.load()) answer(false, shared::json::Json("the command ended without an answer"));
    // The responder may go on a worker thread; WebKit objects are released on the main one.
    shell_.run_on_main([request = request_.release()] { adopt(request); });
  }

 protected:
  void answer(bool success, shared::json::Json body) override {
    if (answered_.exchange(true)) return;
    std::string text = body.dump(-1, ' ', false, shared::json::Json::error_handler_t::replace);
    auto deliver = [request = retain(request_.get()).release(), success, text = std::move(text)] {
      auto held = adopt(request);
      finish(request, success ? 200 : 400, "application/json", kCorsHeaders, ipc::Bytes(text.begin(), text.end()));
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
  finish(request, 200, served->content_type, headers, served->bytes);
}

void serve_command(WebKitURISchemeRequest* request, gpointer data) {
  auto* context = static_cast<SchemeContext*>(data);
  GtkShell& shell = *context->shell;
  std::string method = method_of(request);
  if (method == "OPTIONS") {
    finish(request, 204, "", kCorsHeaders, {});
    return;
  }
  ipc::InvokeRequest invoke;
  invoke.responder = std::make_shared<SchemeRequestResponder>(shell, request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string command = shared::text::to_utf8_lossy(shared::text::percent_decode(path ? path : ""));
  if (!command.empty() && command.front() == '/') command.erase(0, 1);
  invoke.command = std::move(command);
  invoke.headers = headers_of(request);
  invoke.window_label = label_of(shell, request);
  if (method != "POST") {
    invoke.responder->reject(shared::json::Json(fmt::format("commands are sent with POST, not {}", method)));
    return;
  }
  ipc::Bytes body = body_of(request);
  auto content_type = invoke.headers.get("Content-Type");
  bool raw = content_type && content_type->rfind("application/octet-stream", 0) == 0;
  if (raw) {
    invoke.payload = std::move(body);
  } else if (body.empty()) {
    invoke.payload = shared::json::Json(nullptr);
  } else {
    auto value = shared::json::parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (value) {
      invoke.payload = std::move(value).value();
    } else {
      invoke.payload = shared::json::Json(nullptr);
      invoke.body_error = "invalid JSON in the request body: " + value.error();
    }
  }
  shell.dispatch_invoke(invoke);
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
      finish(held, response.status, content_type, headers, response.body);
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
    log::error(kLogTarget, "The {} handler failed: {}", context->scheme, error.what());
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
