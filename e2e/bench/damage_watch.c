/* What the X server is asked to draw, rectangle by rectangle, until the program is ended.
 *
 *   damage_watch
 *
 * Watches the whole screen through the DAMAGE extension and prints a line for every rectangle
 * drawn: "<ms since the epoch> <x> <y> <width> <height>". The web view draws only what its page
 * repainted, so this tells how much of the window a change made the page paint again. Prints
 * "ready" once it watches, and exits 1 without a display or the extension.
 */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <time.h>

static double now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

int main(void) {
  Display *display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "damage_watch: no display\n");
    return 1;
  }
  int event_base = 0;
  int error_base = 0;
  if (!XDamageQueryExtension(display, &event_base, &error_base)) {
    fprintf(stderr, "damage_watch: the X server has no DAMAGE extension\n");
    return 1;
  }
  XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
  XSync(display, False);
  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("ready\n");
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != event_base + XDamageNotify) continue;
    const XDamageNotifyEvent *damage = (const XDamageNotifyEvent *)&event;
    printf("%.1f %d %d %d %d\n", now_ms(), damage->area.x, damage->area.y, damage->area.width, damage->area.height);
  }
}
