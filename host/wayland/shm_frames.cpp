// Frames handed to the compositor in shared memory we write ourselves.
//
// Where OpenGL draws in software, Mesa's own Wayland buffers are shared
// memory too: a swap copies its back buffer there, and our kept frame had to
// be blitted into that back buffer first, which llvmpipe does as a textured
// draw of every pixel (about 10 ms of CPU a 1920x1080 frame here). Reading
// the kept frame straight into a buffer of ours is one memcpy a row (well
// under 1 ms), so on a software renderer the frame goes that way instead.
//
// Each output has up to kMaxBuffers buffers: one the compositor shows, one we
// fill, and one spare for a compositor that holds on to a buffer past the
// next commit. A buffer of the wrong size is dropped at once: the compositor
// keeps its own mapping of what it still shows.
#include <sys/mman.h>
#include <unistd.h>

#include <climits>

#include "wayland.h"

namespace {

const size_t kMaxBuffers = 3;

void released(void* data, wl_buffer*) {
  ShmBuffer& b = *static_cast<ShmBuffer*>(data);
  b.busy = false;
  // An output waiting for a buffer to fill may be drawn again.
  WaylandOutput& w = wayland_of(*b.owner);
  if (w.waiting_for_buffer) {
    w.waiting_for_buffer = false;
    b.owner->display_ready = true;
  }
}
const wl_buffer_listener buffer_listener = {released};

void destroy(ShmBuffer* b) {
  wl_buffer_destroy(b->buffer);
  munmap(b->data, b->bytes);
  delete b;
}

// A new buffer of width x height, or null where memory for it is refused.
ShmBuffer* make(Output& o, int width, int height) {
  const int stride = width * 4;
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
  int fd = memfd_create("orbitane-frame", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void* data = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
    data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  wl_shm_pool* pool = wl_shm_create_pool(wl.shm, fd, static_cast<int32_t>(bytes));
  auto* b = new ShmBuffer();
  b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory; the pool and our descriptor are not needed again.
  wl_shm_pool_destroy(pool);
  close(fd);
  b->data = data;
  b->bytes = bytes;
  b->width = width;
  b->height = height;
  b->stride = stride;
  b->owner = &o;
  wl_buffer_add_listener(b->buffer, &buffer_listener, b);
  return b;
}

} // namespace

ShmBuffer* shm_free_buffer(Output& o, int width, int height) {
  WaylandOutput& w = wayland_of(o);
  for (size_t i = 0; i < w.buffers.size();) {
    ShmBuffer* b = w.buffers[i];
    if (b->width == width && b->height == height) {
      if (!b->busy) return b;
      ++i;
      continue;
    }
    destroy(b);
    w.buffers.erase(w.buffers.begin() + static_cast<long>(i));
  }
  if (w.buffers.size() >= kMaxBuffers) return nullptr;
  ShmBuffer* b = make(o, width, height);
  if (!b) die("out of memory");
  w.buffers.push_back(b);
  return b;
}

void shm_commit(WaylandOutput& w, ShmBuffer& b) {
  wl_surface_attach(w.surface, b.buffer, 0, 0);
  wl_surface_damage(w.surface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(w.surface);
  b.busy = true;
}

void shm_drop(WaylandOutput& w) {
  for (ShmBuffer* b : w.buffers)
    destroy(b);
  w.buffers.clear();
  w.waiting_for_buffer = false;
}
