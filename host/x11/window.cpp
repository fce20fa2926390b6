// The windows we draw into: our own top-level window(s), or one we borrow.
//
// A borrowed window (-window-id, or the root with -root) belongs to someone
// else: we only watch its size, its visibility and its end, and never select
// its input. Before anything GL touches it, it is checked once: that it
// exists, that it can be drawn into at all (not InputOnly) and that OpenGL can
// draw with its visual; each failure is one line and status 1. Our own window
// is made on a GL visual, black from the moment it appears, with the hints
// and properties window managers and desktop tools read.
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "canvas.h"
#include "events.h"
#include "monitors.h"
#include "quorvelshade.h"

// The geometry's bits are X's own: its parser fills them.
static_assert(kGeometryX == XValue && kGeometryY == YValue && kGeometryWidth == WidthValue &&
                  kGeometryHeight == HeightValue && kGeometryXNegative == XNegative &&
                  kGeometryYNegative == YNegative,
              "geometry bits as X parses them");

Output& add_x11_output(Window w, const std::string& name, bool viewable) {
  // The monitor plan reuses the pool before it asks for a record, so this one is new.
  Output* p = output_for_place(*x11.host, name);
  if (!p || p->backend) die("internal error: no new record for %s", name.c_str());
  Output& o = *p;
  X11Output* x = new X11Output(); // lives until exit, as the module's scenes do
  o.backend = x;
  x->window = w;
  canvas_create(*x, o);
  output_resized(o, o.width, o.height, 1);
  output_viewable(o, viewable);
  return o;
}

namespace {

int gl_config(XVisualInfo* vi, int attribute) {
  int value = 0;
  glXGetConfig(x11.dpy, vi, attribute, &value);
  return value;
}

// What the module needs of a visual the user picks: RGBA and double buffered.
bool gl_can_draw_frames(XVisualInfo* vi) {
  return gl_config(vi, GLX_USE_GL) && gl_config(vi, GLX_RGBA) && gl_config(vi, GLX_DOUBLEBUFFER);
}

// The visual -visual names on `screen`, or null when none was named. Ends the
// program when it names none there or one OpenGL cannot draw frames with.
// For a class: the deepest visual of it that GL can draw with; among equals
// one with a depth buffer, which the module draws with, then the server's
// first (its default visual comes first).
Visual* requested_visual(Screen* screen) {
  const Settings& s = x11.host->settings;
  if (!s.visual_id && s.visual_class < 0) return nullptr;
  const char* named = s.visual_source.c_str();
  int screen_number = XScreenNumberOfScreen(screen);
  XVisualInfo want;
  want.screen = screen_number;
  want.visualid = s.visual_id;
  want.c_class = s.visual_class;
  long mask = VisualScreenMask | (s.visual_id ? VisualIDMask : VisualClassMask);
  int n = 0;
  x_check_connection(); // the driver does not survive a lost server here
  XVisualInfo* all = XGetVisualInfo(x11.dpy, mask, &want, &n);
  if (!all) die("%s: no such visual on screen %d", named, screen_number);
  XVisualInfo* best = nullptr;
  for (int i = 0; i < n; ++i) {
    if (!gl_can_draw_frames(&all[i])) continue;
    if (!best || all[i].depth > best->depth ||
        (all[i].depth == best->depth && !gl_config(best, GLX_DEPTH_SIZE) &&
         gl_config(&all[i], GLX_DEPTH_SIZE)))
      best = &all[i];
  }
  if (!best && s.visual_id) {
    const char* why =
        !gl_config(all, GLX_USE_GL) || !gl_config(all, GLX_RGBA) ? "" : ", single-buffered";
    die("%s: OpenGL cannot draw with this visual (depth %d, %s%s)", named, all[0].depth,
        visual_class_name(all[0].c_class), why);
  }
  if (!best)
    die("%s: no visual of this class on screen %d that OpenGL can draw with", named, screen_number);
  Visual* visual = best->visual;
  XFree(all);
  return visual;
}

// `source` says how the user named the window, as they wrote it, for the messages.
void adopt_window(Window w, const std::string& source) {
  Display* dpy = x11.dpy;
  const char* named = source.c_str();
  XWindowAttributes a;
  {
    ErrorTrap trap;
    Status ok = XGetWindowAttributes(dpy, w, &a);
    if (trap.end() || !ok)
      die("%s: no such window (0x%lx, %lu): %s", named, w, w, trap.text().c_str());
  }
  if (a.c_class == InputOnly) die("%s: an InputOnly window, which OpenGL cannot draw into", named);
  if (!visual_draws_gl(dpy, a.visual)) {
    x_check_connection(); // GLX answers "no" when the server is gone: that is the news then
    die("%s: OpenGL cannot draw into a window of this visual (0x%lx, depth %d)", named,
        XVisualIDFromVisual(a.visual), a.depth);
  }
  Output& o = add_x11_output(w, w == a.root ? source : "the window of " + source,
                             a.map_state == IsViewable);
  // Structure for its size and end, the rest to know when it can be seen.
  {
    ErrorTrap trap;
    XSelectInput(dpy, w, StructureNotifyMask | ExposureMask | VisibilityChangeMask);
    if (trap.end()) window_gone(w);
  }
  // Asked again now that no change can go unseen, its ancestors' included.
  output_viewable(o, follow_ancestors(x11_of(o)));
}

void set_utf8_property(Display* dpy, Window w, const char* name, const std::string& value) {
  XChangeProperty(dpy, w, XInternAtom(dpy, name, False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(value.data()),
                  static_cast<int>(value.size()));
}

// A DirectColor colormap starts out black; GL writes each channel's intensity
// into its bits and needs the map to show it as such: a linear ramp.
void store_ramps(Display* dpy, Colormap map, const XVisualInfo& vi) {
  std::vector<XColor> cells(static_cast<size_t>(vi.colormap_size));
  const unsigned long masks[3] = {vi.red_mask, vi.green_mask, vi.blue_mask};
  for (size_t i = 0; i < cells.size(); ++i) {
    unsigned short* levels[3] = {&cells[i].red, &cells[i].green, &cells[i].blue};
    for (int c = 0; c < 3; ++c) {
      int shift = __builtin_ctzl(masks[c]);
      unsigned long top = masks[c] >> shift; // the channel's largest value
      unsigned long v = i < top ? i : top;
      cells[i].pixel |= v << shift;
      *levels[c] = static_cast<unsigned short>(v * 65535 / top);
    }
    cells[i].flags = DoRed | DoGreen | DoBlue;
  }
  XStoreColors(dpy, map, cells.data(), static_cast<int>(cells.size()));
}

// Our own top-level window on a GL visual.
void create_window(int index) {
  const Settings& s = x11.host->settings;
  Display* dpy = x11.dpy;
  Screen* screen = DefaultScreenOfDisplay(dpy);
  x_check_connection();
  Visual* visual = requested_visual(screen);
  if (!visual) visual = x11.ft->pick_visual_hook(screen);
  if (!visual || !visual_draws_gl(dpy, visual)) {
    x_check_connection(); // GLX answers "no" when the server is gone: that is the news then
    die("no OpenGL visual (RGBA) on screen %d of display %s", XScreenNumberOfScreen(screen),
        shown(DisplayString(dpy)).c_str());
  }
  XVisualInfo want;
  want.visualid = XVisualIDFromVisual(visual);
  int n = 0;
  XVisualInfo* vi = XGetVisualInfo(dpy, VisualIDMask, &want, &n);
  if (!vi) die("visual 0x%lx vanished", want.visualid);
  int depth = vi->depth;

  Window root = RootWindowOfScreen(screen);
  XSetWindowAttributes a;
  if (vi->c_class == DirectColor) {
    a.colormap = XCreateColormap(dpy, root, visual, AllocAll);
    store_ramps(dpy, a.colormap, *vi);
  } else {
    a.colormap = XCreateColormap(dpy, root, visual, AllocNone);
  }
  XFree(vi);
  XColor black = {};
  XAllocColor(dpy, a.colormap, &black);
  a.background_pixel = black.pixel;
  a.border_pixel = black.pixel;
  a.event_mask =
      KeyPressMask | ButtonPressMask | StructureNotifyMask | ExposureMask | VisibilityChangeMask;

  int x = s.x, y = s.y;
  if (s.geometry_flags & kGeometryXNegative) x += WidthOfScreen(screen) - static_cast<int>(s.width);
  if (s.geometry_flags & kGeometryYNegative)
    y += HeightOfScreen(screen) - static_cast<int>(s.height);
  if (index == 1) x += static_cast<int>(s.width); // side by side, so both can be seen
  // Positions travel in 16 bits: beyond them they would wrap to the other side.
  x = std::max(SHRT_MIN, std::min(SHRT_MAX, x));
  y = std::max(SHRT_MIN, std::min(SHRT_MAX, y));
  Window w = XCreateWindow(dpy, root, x, y, s.width, s.height, 0, depth, InputOutput, visual,
                           CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &a);

  // What the user asked for with -geometry is theirs (US*), the rest ours (P*).
  XSizeHints size = {};
  size.flags = (s.geometry_flags & (kGeometryWidth | kGeometryHeight)) ? USSize : PSize;
  if (s.geometry_flags & (kGeometryX | kGeometryY)) size.flags |= USPosition;
  size.x = x;
  size.y = y;
  size.width = static_cast<int>(s.width);
  size.height = static_cast<int>(s.height);
  XClassHint cls;
  std::string instance = s.instance, klass = x11.ft->progclass;
  cls.res_name = &instance[0];
  cls.res_class = &klass[0];
  std::string title = window_title(s, index);
  char* title_p = &title[0];
  XTextProperty name;
  // The title is valid UTF-8 without controls (clean_title); WM_NAME is
  // Latin-1 or compound text, so it is converted, and the bytes go as they
  // are only when the C library cannot convert. _NET_WM_NAME carries it whole.
  if (Xutf8TextListToTextProperty(dpy, &title_p, 1, XStdICCTextStyle, &name) < Success)
    XStringListToTextProperty(&title_p, 1, &name);
  // Also sets WM_CLIENT_MACHINE from the host name.
  XSetWMProperties(dpy, w, &name, &name, s.argv, s.argc, &size, nullptr, &cls);
  XFree(name.value);
  set_utf8_property(dpy, w, "_NET_WM_NAME", title);
  long pid = getpid();
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XSetWMProtocols(dpy, w, &x11.wm_delete_window, 1);
  XMapRaised(dpy, w);
  char label[64];
  snprintf(label, sizeof label, "window 0x%lx", w);
  add_x11_output(w, label, false); // viewable once the server says it is mapped
}

} // namespace

bool visual_draws_gl(Display* dpy, Visual* visual) {
  XVisualInfo want;
  want.visualid = XVisualIDFromVisual(visual);
  int n = 0;
  x_check_connection(); // the driver does not survive a lost server here
  XVisualInfo* vi = XGetVisualInfo(dpy, VisualIDMask, &want, &n);
  int gl = 0, rgba = 0;
  if (vi) {
    glXGetConfig(dpy, vi, GLX_USE_GL, &gl);
    glXGetConfig(dpy, vi, GLX_RGBA, &rgba);
    XFree(vi);
  }
  return gl && rgba;
}

void make_windows(Host& h) {
  const Settings& s = h.settings;
  if (s.window_id)
    adopt_window(s.window_id, s.window_source);
  else if (s.root || s.overlay) { // the saver's windows are canvases on the root, raised
    adopt_window(DefaultRootWindow(x11.dpy), "the root window");
    monitors_start(h.outputs[0]);
  } else
    for (int i = 0; i < (s.dual ? 2 : 1); ++i)
      create_window(i);
}

Output* output_of_window(Window w) {
  for (int i = 0; i < x11.host->noutputs; ++i) {
    X11Output& x = x11_of(x11.host->outputs[i]);
    if (x.window == w || x.canvas == w) return &x11.host->outputs[i];
  }
  return nullptr;
}

X11Output& x11_of(Output& o) {
  return *static_cast<X11Output*>(o.backend);
}
