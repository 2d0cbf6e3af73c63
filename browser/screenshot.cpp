/*
 * Builds one PNG of a window by stacking a picture of its rebar above the page picture taken from
 * the Chromium engine. The rebar picture goes through a temporary file, while the page is decoded
 * from memory through a cairo read callback. Both are then painted onto a white canvas.
 */
#include "browser/screenshot.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "browser/chromium/chromium_engine.h"
#include "platform/ui/window_picture.h"

namespace {

// Reads a PNG held in memory.
struct PngSource {
  const std::string* bytes;
  std::size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* source = static_cast<PngSource*>(closure);
  // at never exceeds the size, because it advances only after this check, so the subtraction
  // cannot wrap. A short read makes decoding fail.
  if (source->bytes->size() - source->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, source->bytes->data() + source->at, length);
  source->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool WriteScreenshot(const BrowserWindow& window, const std::string& path, std::string* error) {
  if (window.Chromium() == nullptr) {
    *error = "only the chromium engine draws pages";
    return false;
  }
  std::string page_png;
  if (!window.Chromium()->Screenshot(&page_png, error)) return false;

  // The toolbars, drawn by the window system into a file of their own.
  const std::string toolbar_path = path + ".toolbar.png";
  if (!quorvia::ui::WriteWindowPicture(window.Rebar(), toolbar_path, nullptr, error)) return false;
  cairo_surface_t* toolbar = cairo_image_surface_create_from_png(toolbar_path.c_str());
  // The decoded surface holds its own pixels, so the temporary file is removed right away, whether
  // decoding worked or not.
  unlink(toolbar_path.c_str());
  PngSource source{&page_png};
  cairo_surface_t* page = cairo_image_surface_create_from_png_stream(&ReadPng, &source);

  // Cairo returns an error surface rather than null on failure, so checking the status here and
  // destroying both surfaces below is valid on every path.
  bool ok = cairo_surface_status(toolbar) == CAIRO_STATUS_SUCCESS && cairo_surface_status(page) == CAIRO_STATUS_SUCCESS;
  if (!ok) {
    *error = "cannot read the pictures of the toolbars and the page";
  } else {
    const int toolbar_height = cairo_image_surface_get_height(toolbar);
    // A toolbar of 800×60 over a page of 784×600 gives a canvas of 800×660; the white fill shows
    // to the right of the narrower page.
    const int width = std::max(cairo_image_surface_get_width(toolbar), cairo_image_surface_get_width(page));
    const int height = toolbar_height + cairo_image_surface_get_height(page);
    cairo_surface_t* both = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(both);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, toolbar, 0, 0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, page, 0, toolbar_height);
    cairo_paint(cr);
    cairo_destroy(cr);
    ok = cairo_surface_write_to_png(both, path.c_str()) == CAIRO_STATUS_SUCCESS;
    if (!ok) *error = "cannot write " + path;
    cairo_surface_destroy(both);
  }
  cairo_surface_destroy(toolbar);
  cairo_surface_destroy(page);
  return ok;
}
