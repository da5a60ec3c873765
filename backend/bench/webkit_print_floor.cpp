// The least one WebKitGTK process per run costs: a bare program that loads one HTML file in an
// off-screen window and prints it to a PDF on the locale's paper, as wkhtmltopdf does, then
// exits. scripts/bench-pdf.sh times it on pandoc's HTML of the notes beside `fennowick pdf`.
// Set up like `fennowick pdf`: no session bus, no accessibility bridge, no GL at all.
//
//   fennowick_webkit_print_floor input.html output.pdf

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char* output_uri = nullptr;

void on_print_finished(WebKitPrintOperation*, gpointer) {
  std::fflush(nullptr);
  std::_Exit(0);
}

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer) {
  std::fprintf(stderr, "print failed: %s\n", error != nullptr ? error->message : "unknown");
  std::_Exit(1);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, output_uri);
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, gtk_page_setup_new());
  g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), nullptr);
  g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), nullptr);
  webkit_print_operation_print(operation);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fennowick_webkit_print_floor input.html output.pdf\n");
    return 2;
  }
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GDK_GL", "disable", 1);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  char* input_uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  output_uri = g_filename_to_uri(argv[2], nullptr, nullptr);
  if (input_uri == nullptr || output_uri == nullptr) {
    std::fprintf(stderr, "both paths must be absolute\n");
    return 2;
  }
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), input_uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 1;
}
