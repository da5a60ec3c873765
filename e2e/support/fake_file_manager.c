// A file manager on the session bus for the tests: it owns org.freedesktop.FileManager1, prints
// "ready" once it does, and prints each item it is asked to show as "ShowItems <uri>".

#include <gio/gio.h>
#include <stdio.h>

// The main loop in main drives everything: on_bus registers the object this XML describes, on_name
// then announces it, and on_call serves both methods, printing the name of whichever was called.
static const char kIntrospection[] =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startup_id' direction='in'/></method>"
    "<method name='ShowFolders'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startup_id' direction='in'/></method>"
    "</interface></node>";

static void on_call(GDBusConnection *connection, const char *sender, const char *path, const char *interface,
                    const char *method, GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)data;
  GVariantIter *uris = NULL;
  const char *startup = NULL;
  // Both methods take (ass), so one format fits. The iterator is allocated and must be freed; the
  // & strings point into parameters and must not be.
  g_variant_get(parameters, "(as&s)", &uris, &startup);
  const char *uri = NULL;
  while (g_variant_iter_next(uris, "&s", &uri)) printf("%s %s\n", method, uri);
  // Flushed before the reply, so a test reading through a pipe has the lines by the time its
  // caller is answered.
  fflush(stdout);
  g_variant_iter_free(uris);
  // NULL returns an empty tuple, matching methods with no out arguments.
  g_dbus_method_invocation_return_value(invocation, NULL);
}

static const GDBusInterfaceVTable kVtable = {on_call, NULL, NULL, {0}};

static void on_bus(GDBusConnection *connection, const char *name, gpointer data) {
  (void)name;
  GDBusNodeInfo *info = data;
  // GLib runs this before requesting the name, so the object already exists when callers see the
  // name owned.
  g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", info->interfaces[0], &kVtable, NULL,
                                    NULL, NULL);
}

static void on_name(GDBusConnection *connection, const char *name, gpointer data) {
  (void)connection, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

// Also runs, with a NULL connection, when the bus cannot be reached.
static void on_lost(GDBusConnection *connection, const char *name, gpointer data) {
  (void)connection, (void)name, (void)data;
  fprintf(stderr, "could not own the name\n");
  exit(1);
}

int main(void) {
  GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(kIntrospection, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                 on_lost, info, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
