/* Four things the end-to-end tests need from the X server that xdotool cannot do.
 *
 *   x11_tool close WINDOW
 *     Sends WM_PROTOCOLS / WM_DELETE_WINDOW, as the close button of a window manager does
 *     (Xvfb runs without one).
 *
 *   x11_tool frames DURATION_MS WINDOW...
 *     Waits for one of the windows to become viewable, then reads its pixels from the screen
 *     as fast as it can for DURATION_MS (or until it is sent SIGTERM) and prints a line whenever
 *     what it shows changes: "<ms after it became viewable> <width> <height> <grid> <samples>",
 *     the samples a grid of <grid> pixels apart, row by row, each as six hexadecimal digits
 *     rrggbb with nothing between them.
 *
 *   x11_tool pixels WINDOW X Y WIDTH HEIGHT
 *     Prints the pixels of that area of the window as the screen shows it, one line per row,
 *     each pixel as rrggbb with nothing between them.
 *
 *   x11_tool pings DURATION_MS WINDOW
 *     Sends _NET_WM_PING to the window one after another for DURATION_MS, each once the last
 *     was answered; GDK answers on the application's main thread, so the slowest answer tells
 *     how long that thread was held up. Prints "<pings answered> <slowest ms>".
 *
 * Windows are decimal or 0x-hexadecimal ids.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <sys/select.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { GRID = 16, WAIT_FOR_MAP_MS = 20000 };

static volatile sig_atomic_t stopping = 0;

static void stop_reading(int signal_number) {
  (void)signal_number;
  stopping = 1;
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* The window may go away while it is read; that ends the reading, not the process. */
static int ignore_errors(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

static int parse_window(const char* text, Window* window) {
  char* end = NULL;
  *window = (Window)strtoul(text, &end, 0);
  if (end == text || *end != '\0') {
    fprintf(stderr, "not a window id: %s\n", text);
    return 0;
  }
  return 1;
}

static int close_window(Display* display, Window window) {
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  if (sent == 0) {
    fprintf(stderr, "XSendEvent failed\n");
    return 1;
  }
  return 0;
}

/* The samples as one text, "<width> <height> <grid> rrggbbrrggbb...": the caller owns it. */
static char* describe(XImage* image, int width, int height) {
  int columns = (width + GRID - 1) / GRID, rows = (height + GRID - 1) / GRID;
  char* line = malloc(48 + (size_t)columns * (size_t)rows * 6);
  if (line == NULL) return NULL;
  size_t used = (size_t)sprintf(line, "%d %d %d ", width, height, GRID);
  for (int y = 0; y < height; y += GRID) {
    for (int x = 0; x < width; x += GRID) used += (size_t)sprintf(line + used, "%06lx", XGetPixel(image, x, y) & 0xffffff);
  }
  return line;
}

static int read_frames(Display* display, double duration, Window* windows, int count) {
  double started = now_ms(), viewable_at = -1;
  Window shown = 0;
  char* last = NULL;
  signal(SIGTERM, stop_reading);
  while (!stopping && (viewable_at < 0 || now_ms() - viewable_at < duration)) {
    if (viewable_at < 0) {
      if (now_ms() - started > WAIT_FOR_MAP_MS) {
        fprintf(stderr, "no window became viewable\n");
        return 1;
      }
      for (int i = 0; i < count && shown == 0; i++) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, windows[i], &attributes) && attributes.map_state == IsViewable) shown = windows[i];
      }
      if (shown == 0) continue;
      viewable_at = now_ms();
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, shown, &attributes) || attributes.map_state != IsViewable) break;
    XImage* image = XGetImage(display, shown, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
    if (image == NULL) continue;
    char* line = describe(image, attributes.width, attributes.height);
    XDestroyImage(image);
    if (line == NULL) return 1;
    if (last == NULL || strcmp(line, last) != 0) {
      printf("%.1f %s\n", now_ms() - viewable_at, line);
      fflush(stdout);
      free(last);
      last = line;
    } else {
      free(line);
    }
  }
  free(last);
  return 0;
}

static int print_pixels(Display* display, Window window, int x, int y, int width, int height) {
  XImage* image = XGetImage(display, window, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (image == NULL) {
    fprintf(stderr, "the area cannot be read\n");
    return 1;
  }
  for (int row = 0; row < height; row++) {
    for (int column = 0; column < width; column++) printf("%06lx", XGetPixel(image, column, row) & 0xffffff);
    putchar('\n');
  }
  XDestroyImage(image);
  return 0;
}

/* Waits up to `ms` for the next event from the server. */
static int next_event(Display* display, XEvent* event, double ms) {
  double until = now_ms() + ms;
  while (!XPending(display)) {
    double left = until - now_ms();
    if (left <= 0) return 0;
    int fd = ConnectionNumber(display);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    struct timeval timeout = {(long)(left / 1000), (long)((left - (long)(left / 1000) * 1000) * 1000)};
    select(fd + 1, &readable, NULL, NULL, &timeout);
  }
  XNextEvent(display, event);
  return 1;
}

static int ping_window(Display* display, double duration, Window window) {
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  double start = now_ms(), slowest = 0;
  long answered = 0;
  while (now_ms() - start < duration) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)ping;
    event.xclient.data.l[1] = answered + 1; /* the "timestamp" the answer carries back */
    event.xclient.data.l[2] = (long)window;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    double sent = now_ms();
    int back = 0;
    while (!back) {
      if (!next_event(display, &event, 10000 - (now_ms() - sent))) {
        fprintf(stderr, "a ping went unanswered for 10 s\n");
        return 1;
      }
      back = event.type == ClientMessage && event.xclient.message_type == protocols &&
             (Atom)event.xclient.data.l[0] == ping && event.xclient.data.l[1] == answered + 1;
    }
    double took = now_ms() - sent;
    if (took > slowest) slowest = took;
    answered++;
  }
  printf("%ld %.1f\n", answered, slowest);
  return 0;
}

int main(int argc, char** argv) {
  int closing = argc == 3 && strcmp(argv[1], "close") == 0;
  int framing = argc >= 4 && strcmp(argv[1], "frames") == 0;
  int pinging = argc == 4 && strcmp(argv[1], "pings") == 0;
  int grabbing = argc == 7 && strcmp(argv[1], "pixels") == 0;
  if (!closing && !framing && !pinging && !grabbing) {
    fprintf(stderr,
            "usage: %s close WINDOW | %s frames DURATION_MS WINDOW... | %s pixels WINDOW X Y WIDTH HEIGHT | %s pings "
            "DURATION_MS WINDOW\n",
            argv[0], argv[0], argv[0], argv[0]);
    return 2;
  }
  Window windows[16];
  int count = 0;
  if (grabbing) {
    if (!parse_window(argv[2], &windows[count++])) return 2;
  } else {
    for (int i = closing ? 2 : 3; i < argc && count < 16; i++) {
      if (!parse_window(argv[i], &windows[count++])) return 2;
    }
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  int status = closing    ? close_window(display, windows[0])
               : pinging  ? ping_window(display, atof(argv[2]), windows[0])
               : grabbing ? print_pixels(display, windows[0], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]))
                          : read_frames(display, atof(argv[2]), windows, count);
  XCloseDisplay(display);
  return status;
}
