// The compact profile's pictures: each distinct picture and placement is one
// image object, Flate-compressed (one grey sample per pixel when every pixel
// is grey), which every page that shows it draws with Do.
#include <algorithm>

#include "pdf/flate_stream.h"
#include "pdf/pdf_document_filter.h"
#include "pdf/pdf_format.h"

namespace nimbra::pdf {

namespace {

std::string image_name(std::size_t index) { return "Im" + format_int(static_cast<long long>(index) + 1); }

}  // namespace

void PdfDocumentFilter::encode_image_object(const platform::RgbBitmap& bitmap, PDFItemRec& item, bool& grey) const {
  const std::span<const std::uint8_t> rgb = bitmap.data();
  grey = true;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    if (rgb[i] != rgb[i + 1] || rgb[i] != rgb[i + 2]) {
      grey = false;
      break;
    }
  }
  if (grey) {
    std::string samples(rgb.size() / 3, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(rgb[3 * i]);
    item.imgstr = flate_compress(samples);
  } else {
    item.imgstr = flate_compress(std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size()));
  }
  item.ImageFilter = "/FlateDecode";
}

void PdfDocumentFilter::write_image_use(const PDFItemRec& item, long double y) {
  const auto it = std::find_if(encoded_images_.begin(), encoded_images_.end(),
                               [&](const EncodedImage& image) { return image.data == item.image_data; });
  if (it == encoded_images_.end()) throw PdfError("Internal error: an image without its object");
  AddGraphicsLine("q " + format_d(item.Width * item.xscale) + " 0 0 " + format_d(item.Height * item.yscale) + " " +
                  format_d(item.XPos) + " " + format_d(y) + " cm");
  AddGraphicsLine("/" + image_name(static_cast<std::size_t>(it - encoded_images_.begin())) + " Do");
  AddGraphicsLine("Q");
}

std::string PdfDocumentFilter::xobject_resources(const std::vector<int>& images, const std::vector<int>& forms) const {
  std::string line = "/XObject << ";
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (encoded_images_[i].pixel_width <= 0 || encoded_images_[i].pixel_height <= 0) continue;
    line += "/" + image_name(i) + " " + format_int(images[i]) + " 0 R ";
  }
  for (std::size_t i = 0; i < forms.size(); ++i)
    line += "/Fm" + format_int(static_cast<long long>(i) + 1) + " " + format_int(forms[i]) + " 0 R ";
  return line + ">>";
}

void PdfDocumentFilter::write_image_objects(const std::vector<int>& objects) {
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const EncodedImage& image = encoded_images_[i];
    begin_object(objects[i]);
    if (image.pixel_width <= 0 || image.pixel_height <= 0 || !image.data) {
      WriteLine(std::string("null"));  // an empty box draws nothing
    } else {
      write_flate_stream("/Type /XObject /Subtype /Image /Width " + format_int(image.pixel_width) + " /Height " +
                             format_int(image.pixel_height) + " /ColorSpace " +
                             (image.grey ? "/DeviceGray" : "/DeviceRGB") + " /BitsPerComponent 8",
                         *image.data);
    }
    WriteLine(std::string("endobj"));
  }
}

}  // namespace nimbra::pdf
