// Media fitting: decide from the header alone whether an image exceeds its cap, and
// only then decode, resize and re-encode it, keeping the result only when it is
// smaller than what came in. Decoding, resizing and encoding are chained row by row
// (decoder → LanczosResizer → encoder), so memory stays at a few rows of the image.
// What a decode may cost is bounded twice: per image by the side, pixel and raster
// limits (a row of a 2^26 × 1 image alone would take gigabytes in the resizer), and
// per request by the caller's FitBudget, so that thousands of small images that each
// need fitting cannot add up to minutes.
#include <exception>

#include "media/base64.h"
#include "media/fit_size.h"
#include "media/image_header.h"
#include "media/jpeg_codec.h"
#include "media/lanczos.h"
#include "media/media.h"
#include "media/png_codec.h"

namespace quarnex_core::media {
namespace {

// Interlaced PNGs must be decoded whole before they can be resized.
constexpr uint64_t MAX_FULL_FRAME_BYTES = uint64_t{128} << 20;
constexpr int JPEG_QUALITY = 90;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::string> resize(std::string_view bytes, ImageFormat format, Size size) {
  if (format == ImageFormat::Png) {
    PngEncoder encoder;
    LanczosResizer resizer(size.width, size.height, encoder);
    if (!decode_png(bytes, resizer, MAX_FULL_FRAME_BYTES)) return std::nullopt;
    return encoder.finish();
  }
  JpegEncoder encoder(JPEG_QUALITY);
  LanczosResizer resizer(size.width, size.height, encoder);
  if (!decode_jpeg(bytes, resizer)) return std::nullopt;
  return encoder.finish();
}

// Whether the image's header, read from the first few kilobytes only, already shows
// that it is under the cap (or not an image we fit). Most images are, and then the
// rest of the Base64 text is never decoded.
// Prefixes tried in turn (multiples of 4): most headers fit in the first; EXIF and
// colour profiles can push a JPEG's frame header further.
constexpr size_t HEADER_PREFIX_CHARS[] = {1024, 16384};

bool header_says_leave_alone(std::string_view base64, const Cap& cap) {
  for (size_t chars : HEADER_PREFIX_CHARS) {
    if (base64.size() <= chars) return false;
    // Padding or a bad character in the prefix makes the whole text invalid too.
    const std::optional<std::string> prefix = base64_decode(base64.substr(0, chars));
    if (!prefix || !sniff_format(*prefix)) return true;
    // A header longer than the prefix is read again from a longer one.
    if (const std::optional<ImageHeader> header = read_image_header(*prefix)) {
      return !target_size(header->width, header->height, cap);
    }
  }
  return false;
}

std::optional<std::string> fit_bytes(std::string_view base64, const Cap& cap, FitBudget& budget) {
  base64 = trim(base64);
  if (header_says_leave_alone(base64, cap)) return std::nullopt;
  const std::optional<std::string> bytes = base64_decode(base64);
  if (!bytes) return std::nullopt;
  const std::optional<ImageHeader> header = read_image_header(*bytes);
  if (!header) return std::nullopt;
  const std::optional<Size> target = target_size(header->width, header->height, cap);
  if (!target) return std::nullopt;
  if (!decode_within_limits(*header)) return std::nullopt;
  if (!budget.take(uint64_t{header->width} * header->height)) return std::nullopt;
  const Size written = aspect_fit(header->width, header->height, *target);
  const std::optional<std::string> encoded = resize(*bytes, header->format, written);
  if (!encoded || encoded->size() >= bytes->size()) return std::nullopt;
  return base64_encode(*encoded);
}

}  // namespace

std::optional<std::string> fit_to_cap(std::string_view base64, const Cap& cap) {
  FitBudget budget;
  return fit_to_cap(base64, cap, budget);
}

std::optional<std::string> fit_to_cap(std::string_view base64, const Cap& cap, FitBudget& budget) {
  try {
    return fit_bytes(base64, cap, budget);
  } catch (const std::exception&) {  // allocation failure: keep the image as it was
    return std::nullopt;
  }
}

std::optional<std::string> fit_data_uri(std::string_view data_uri) {
  FitBudget budget;
  return fit_data_uri(data_uri, budget);
}

std::optional<std::string> fit_data_uri(std::string_view data_uri, FitBudget& budget) {
  const size_t comma = data_uri.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view header = data_uri.substr(0, comma);
  if (header.find("base64") == std::string_view::npos) return std::nullopt;
  std::optional<std::string> fitted = fit_to_cap(data_uri.substr(comma + 1), OPENAI_CAP, budget);
  if (!fitted) return std::nullopt;
  std::string out;
  out.reserve(comma + 1 + fitted->size());
  out.append(header);
  out.push_back(',');
  out += *fitted;
  return out;
}

}  // namespace quarnex_core::media
