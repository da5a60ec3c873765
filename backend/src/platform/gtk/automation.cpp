// Lets WebKitWebDriver drive the application's windows in end-to-end tests (--automation).

#include "platform/gtk/shell.hpp"

namespace fennowick_lib::platform::gtk {

namespace {

// Hands the driver a view the shell chooses; WebKit asks through this signal when the session
// needs a window.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkShell*>(data)->view_for_automation_session();
}

// Runs once WebKit has a session, the earliest point at which its "create-web-view" signal can be
// connected. The info is described from the package version, and the local reference is dropped on
// return.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  GPtr<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), shell->automation_name().c_str());
  const auto& version = shell->context().package.version;
  webkit_application_info_set_version(info.get(), static_cast<guint64>(version.major),
                                      static_cast<guint64>(version.minor), static_cast<guint64>(version.patch));
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), shell);
}

}  // namespace

// The shell is passed as a bare pointer, so it must outlive the context's signals.
void register_automation(GtkShell& shell, WebKitWebContext* context) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
}

}  // namespace fennowick_lib::platform::gtk
