/* The peer of the editor benchmark: a bare GTK 3 window holding one WebKitGTK view that loads a
 * one-line page, nothing else.
 *
 *   bare_window [--stay] [--page FILE]
 *
 * When the page's load has finished it prints the wall-clock time in ms since the epoch
 * ("loaded <ms>") and, without --stay, quits. With --stay it keeps running until it is ended, so
 * that its processes can be measured with the page shown. --page loads the HTML of FILE instead
 * of the one line (the memory floor of a page holding a whole note). The window has the size of
 * Fennowick's main window.
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean stay = FALSE;

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("loaded %.3f\n", g_get_real_time() / 1000.0);
  fflush(stdout);
  if (!stay) gtk_main_quit();
}

int main(int argc, char** argv) {
  const char* page = NULL;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--stay") == 0) stay = TRUE;
    if (strcmp(argv[i], "--page") == 0 && i + 1 < argc) page = argv[++i];
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gchar* html = NULL;
  if (page != NULL && !g_file_get_contents(page, &html, NULL, NULL)) {
    fprintf(stderr, "cannot read %s\n", page);
    return 1;
  }
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html != NULL ? html : "<!doctype html><p>One line of text.</p>",
                            "about:blank");
  g_free(html);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
