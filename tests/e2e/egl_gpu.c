// Preloaded into orbitane by wayland.sh: EGL's display can no longer tell
// which device it draws with, so the program takes the way frames go on a
// GPU (an EGL window surface, a blit from the kept frame and a swap) even on
// Mesa's software renderer, where it would otherwise read each frame into
// shared memory of its own. Only eglQueryDisplayAttribEXT, reached through
// eglGetProcAddress as extensions are, is taken away.
#define _GNU_SOURCE
#include <EGL/egl.h>
#include <dlfcn.h>
#include <string.h>

typedef __eglMustCastToProperFunctionPointerType (*proc_getter)(const char*);

static EGLBoolean no_device(EGLDisplay display, EGLint attribute, EGLAttrib* value) {
  (void)display;
  (void)attribute;
  (void)value;
  return EGL_FALSE;
}

__eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name) {
  static proc_getter real;
  if (!real) real = (proc_getter)dlsym(RTLD_NEXT, "eglGetProcAddress");
  if (strcmp(name, "eglQueryDisplayAttribEXT") == 0)
    return (__eglMustCastToProperFunctionPointerType)no_device;
  return real(name);
}
