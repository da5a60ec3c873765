/* Start-up to the painted window as a person sees it, from the X server's pixels alone.
 *
 *   paint_watch [--every MS] [--quiet MS] [--timeout MS] [--content CELLS] [--cells FILE]
 *               [--expect FILE] [--picture FILE] -- PROGRAM ARG...
 *
 * Starts PROGRAM in a process group of its own, waits for its first top-level window to be
 * mapped and reads that window's pixels from the server every --every ms (15). Each read becomes a
 * coarse picture: the mean brightness of 64 x 40 cells, leaving out a strip at the right edge where
 * overlay scrollbars come and fade. Once the picture has not changed for --quiet ms (3000), and for
 * at least as long as it took to come (a busy machine can hold a half-drawn window still for
 * seconds), it has settled; the window counts as painted at the first read from which every later
 * read matches the settled picture. --cells writes the settled picture to FILE; --expect reads one
 * so written (from an earlier start of the same program) and takes only a picture that matches it,
 * but for a few more cells (a time of day shown), as settled: on a machine busy enough to hold a
 * blank window still for longer than it took to map it, only that tells a blank from the note.
 * --content asks of a settled picture that at least CELLS of its cells stand out from its median
 * brightness (a blank window has next to none; a page of text has hundreds). Two pictures match when
 * no more than a few cells differ (a blinking caret). Then the whole process group is ended; --picture writes the
 * settled window to FILE first (a binary PPM), to see what was timed.
 *
 * Prints one line, times in ms from just before the exec:
 *   "mapped <ms> painted <ms> settled <ms> reads <n> size <width>x<height>"
 * and exits 1 (with a reason on stderr) when no window came or nothing settled in --timeout ms
 * (60000).
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/select.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { COLUMNS = 64, ROWS = 40, CELLS = COLUMNS * ROWS, SCROLLBAR_STRIP = 24, CARET_CELLS = 4, EXPECTED_CELLS = 24 };
/* A cell's mean brightness may move this much (of 255) without the picture changing. */
static const double CELL_TOLERANCE = 1.5;

typedef struct {
  double at;
  int width, height;
  float cells[CELLS];
} Picture;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* The window may be resized or go away between two calls; that is seen on the next read. */
static int ignore_errors(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

static int option_ms(const char* text, const char* name) {
  char* end = NULL;
  long value = strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 600000) {
    fprintf(stderr, "%s needs a whole number of ms, not %s\n", name, text);
    exit(2);
  }
  return (int)value;
}

/* A whole window read through the server's shared memory takes under a ms where a plain
 * XGetImage of a main window's size takes 100 ms and more on a busy machine. */
static XShmSegmentInfo shared = {.shmid = -1};

static void share_memory(Display* display) {
  if (!XShmQueryExtension(display)) return;
  Screen* screen = DefaultScreenOfDisplay(display);
  shared.shmid =
      shmget(IPC_PRIVATE, (size_t)WidthOfScreen(screen) * (size_t)HeightOfScreen(screen) * 4, IPC_CREAT | 0600);
  if (shared.shmid < 0) return;
  shared.shmaddr = shmat(shared.shmid, NULL, 0);
  shmctl(shared.shmid, IPC_RMID, NULL); /* gone once both sides detach */
  shared.readOnly = False;
  if (shared.shmaddr == (char*)-1 || !XShmAttach(display, &shared)) shared.shmid = -1;
  XSync(display, False);
}

static XImage* read_window(Display* display, Window window, const XWindowAttributes* attributes) {
  unsigned width = (unsigned)attributes->width, height = (unsigned)attributes->height;
  if (shared.shmid < 0) return XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
  XImage* image =
      XShmCreateImage(display, attributes->visual, (unsigned)attributes->depth, ZPixmap, NULL, &shared, width, height);
  if (image == NULL) return NULL;
  image->data = shared.shmaddr;
  if (!XShmGetImage(display, window, image, 0, 0, AllPlanes)) {
    image->data = NULL;
    XDestroyImage(image);
    return NULL;
  }
  return image;
}

static void release_window(XImage* image) {
  if (shared.shmid >= 0) image->data = NULL; /* the shared segment is not the image's own */
  XDestroyImage(image);
}

/* The mean brightness of each cell; pixels are 24-bit TrueColor as Xvfb serves them. */
static int read_picture(Display* display, Window window, Picture* picture) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return 0;
  int width = attributes.width, height = attributes.height;
  XImage* image = read_window(display, window, &attributes);
  if (image == NULL) return 0;
  double sums[CELLS] = {0};
  long counts[CELLS] = {0};
  int used_width = width > 2 * SCROLLBAR_STRIP ? width - SCROLLBAR_STRIP : width;
  int fast = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
             image->blue_mask == 0xff && image->byte_order == LSBFirst;
  for (int y = 0; y < height; y++) {
    int row = y * ROWS / height;
    const unsigned char* line = (const unsigned char*)image->data + (size_t)y * (size_t)image->bytes_per_line;
    for (int x = 0; x < used_width; x++) {
      unsigned long pixel;
      if (fast) {
        const unsigned char* p = line + 4 * x;
        pixel = ((unsigned long)p[2] << 16) | ((unsigned long)p[1] << 8) | p[0];
      } else {
        pixel = XGetPixel(image, x, y);
      }
      int cell = row * COLUMNS + x * COLUMNS / used_width;
      sums[cell] += 0.299 * ((pixel >> 16) & 0xff) + 0.587 * ((pixel >> 8) & 0xff) + 0.114 * (pixel & 0xff);
      counts[cell]++;
    }
  }
  release_window(image);
  picture->width = width;
  picture->height = height;
  for (int i = 0; i < CELLS; i++) picture->cells[i] = counts[i] ? (float)(sums[i] / counts[i]) : 0.0f;
  return 1;
}

static int differing_cells(const Picture* a, const Picture* b) {
  if (a->width != b->width || a->height != b->height) return CELLS;
  int differing = 0;
  for (int i = 0; i < CELLS; i++) {
    double difference = a->cells[i] - b->cells[i];
    if (difference > CELL_TOLERANCE || difference < -CELL_TOLERANCE) differing++;
  }
  return differing;
}

static int same_picture(const Picture* a, const Picture* b) { return differing_cells(a, b) <= CARET_CELLS; }

static int compare_floats(const void* a, const void* b) {
  float x = *(const float*)a, y = *(const float*)b;
  return (x > y) - (x < y);
}

/* The cells more than a few levels off the picture's median brightness. */
static int content_cells(const Picture* picture) {
  static float sorted[CELLS];
  memcpy(sorted, picture->cells, sizeof sorted);
  qsort(sorted, CELLS, sizeof(float), compare_floats);
  float median = sorted[CELLS / 2];
  int count = 0;
  for (int i = 0; i < CELLS; i++) count += picture->cells[i] > median + 4 || picture->cells[i] < median - 4;
  return count;
}

static int write_cells(const Picture* picture, const char* file) {
  FILE* out = fopen(file, "w");
  if (out == NULL) return 0;
  fprintf(out, "%d %d\n", picture->width, picture->height);
  for (int i = 0; i < CELLS; i++) fprintf(out, "%.2f%c", picture->cells[i], i % COLUMNS == COLUMNS - 1 ? '\n' : ' ');
  return fclose(out) == 0;
}

static int read_cells(Picture* picture, const char* file) {
  FILE* in = fopen(file, "r");
  if (in == NULL) return 0;
  int read = fscanf(in, "%d %d", &picture->width, &picture->height) == 2;
  for (int i = 0; read && i < CELLS; i++) read = fscanf(in, "%f", &picture->cells[i]) == 1;
  fclose(in);
  return read;
}

/* The pid in the window's _NET_WM_PID, or 0. */
static long window_pid(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  long pid = 0;
  Atom property = XInternAtom(display, "_NET_WM_PID", False);
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data != NULL && count == 1 && format == 32)
    pid = (long)*(unsigned long*)data;
  if (data != NULL) XFree(data);
  return pid;
}

static int write_picture(Display* display, Window window, const char* file) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 0;
  XImage* image = read_window(display, window, &attributes);
  FILE* out = image != NULL ? fopen(file, "wb") : NULL;
  if (out != NULL) {
    fprintf(out, "P6\n%d %d\n255\n", attributes.width, attributes.height);
    for (int y = 0; y < attributes.height; y++) {
      for (int x = 0; x < attributes.width; x++) {
        unsigned long pixel = XGetPixel(image, x, y);
        fputc((int)((pixel >> 16) & 0xff), out);
        fputc((int)((pixel >> 8) & 0xff), out);
        fputc((int)(pixel & 0xff), out);
      }
    }
    fclose(out);
  }
  if (image != NULL) release_window(image);
  return out != NULL;
}

static void end_group(pid_t child) {
  kill(-child, SIGTERM);
  double until = now_ms() + 5000;
  while (now_ms() < until) {
    if (waitpid(child, NULL, WNOHANG) == child) break;
    usleep(20000);
  }
  kill(-child, SIGKILL);
  waitpid(child, NULL, WNOHANG);
}

static void wait_for(Display* display, double ms) {
  int fd = ConnectionNumber(display);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  struct timeval timeout = {(time_t)(ms / 1000), (suseconds_t)((long)ms % 1000 * 1000)};
  if (XPending(display) == 0) select(fd + 1, &set, NULL, NULL, &timeout);
}

int main(int argc, char** argv) {
  int every = 15, quiet = 3000, timeout = 60000, content = 0, first = 1;
  const char* picture_file = NULL;
  const char* cells_file = NULL;
  const char* expect_file = NULL;
  for (; first < argc; first++) {
    if (strcmp(argv[first], "--") == 0) {
      first++;
      break;
    }
    if (first + 1 >= argc) break;
    if (strcmp(argv[first], "--every") == 0)
      every = option_ms(argv[++first], "--every");
    else if (strcmp(argv[first], "--quiet") == 0)
      quiet = option_ms(argv[++first], "--quiet");
    else if (strcmp(argv[first], "--timeout") == 0)
      timeout = option_ms(argv[++first], "--timeout");
    else if (strcmp(argv[first], "--content") == 0)
      content = option_ms(argv[++first], "--content");
    else if (strcmp(argv[first], "--picture") == 0)
      picture_file = argv[++first];
    else if (strcmp(argv[first], "--cells") == 0)
      cells_file = argv[++first];
    else if (strcmp(argv[first], "--expect") == 0)
      expect_file = argv[++first];
    else
      break;
  }
  if (first >= argc) {
    fprintf(
        stderr,
        "usage: paint_watch [--every MS] [--quiet MS] [--timeout MS] [--content CELLS] [--cells FILE] [--expect FILE] "
        "[--picture FILE] -- PROGRAM ARG...\n");
    return 2;
  }
  static Picture expected;
  if (expect_file != NULL && !read_cells(&expected, expect_file)) {
    fprintf(stderr, "cannot read the picture in %s\n", expect_file);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  share_memory(display);
  XSync(display, False);

  double started = now_ms();
  pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 1;
  }
  if (child == 0) {
    setpgid(0, 0);
    close(ConnectionNumber(display));
    execvp(argv[first], argv + first);
    fprintf(stderr, "cannot run %s: %s\n", argv[first], strerror(errno));
    _exit(127);
  }
  setpgid(child, child);

  /* The first top-level window of the program (or, for a program that names no pid, of anyone:
   * the display is the benchmark's own) that is mapped at a size of a main window. */
  Window shown = 0;
  double mapped = 0;
  while (shown == 0) {
    if (now_ms() - started > timeout) {
      fprintf(stderr, "no window was mapped within %d ms\n", timeout);
      end_group(child);
      return 1;
    }
    if (waitpid(child, NULL, WNOHANG) == child) {
      fprintf(stderr, "%s ended before it showed a window\n", argv[first]);
      return 1;
    }
    wait_for(display, 5);
    while (XPending(display) > 0 && shown == 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify || event.xmap.override_redirect) continue;
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, event.xmap.window, &attributes) || attributes.width < 300 ||
          attributes.height < 200)
        continue;
      long pid = window_pid(display, event.xmap.window);
      if (pid != 0 && pid != child) continue;
      shown = event.xmap.window;
      mapped = now_ms();
    }
  }

  size_t capacity = 256, count = 0;
  Picture* pictures = malloc(capacity * sizeof(Picture));
  size_t stretch = 0; /* the first read of the current run of matching reads */
  int settled = 0;
  double next = mapped;
  while (now_ms() - started < timeout) {
    double wait = next - now_ms();
    if (wait > 0) usleep((useconds_t)(wait * 1000));
    next += every;
    if (count == capacity) {
      capacity *= 2;
      pictures = realloc(pictures, capacity * sizeof(Picture));
    }
    if (pictures == NULL) return 1;
    Picture* picture = &pictures[count];
    picture->at = now_ms();
    if (!read_picture(display, shown, picture)) continue;
    count++;
    if (!same_picture(&pictures[stretch], picture)) stretch = count - 1;
    double still = picture->at - pictures[stretch].at;
    int done = expect_file != NULL
                   ? differing_cells(&pictures[stretch], &expected) <= EXPECTED_CELLS
                   : still >= pictures[stretch].at - started && content_cells(&pictures[stretch]) >= content;
    if (still >= quiet && done) {
      settled = 1;
      break;
    }
  }
  if (settled && picture_file != NULL && !write_picture(display, shown, picture_file))
    fprintf(stderr, "could not write %s\n", picture_file);
  end_group(child);
  XCloseDisplay(display);
  if (!settled) {
    fprintf(stderr, "the window did not settle within %d ms (%zu reads)\n", timeout, count);
    return 1;
  }
  const Picture* last = &pictures[count - 1];
  if (cells_file != NULL && !write_cells(last, cells_file)) fprintf(stderr, "could not write %s\n", cells_file);
  size_t painted = count - 1;
  while (painted > 0 && same_picture(&pictures[painted - 1], last)) painted--;
  printf("mapped %.1f painted %.1f settled %.1f reads %zu size %dx%d\n", mapped - started,
         pictures[painted].at - started, pictures[stretch].at - started, count, last->width, last->height);
  free(pictures);
  return 0;
}
