// The compact profile's repeated text blocks: the lines of a block that every
// page shows at the same place (a rich text's seal or original string) are
// recorded once into a form object, Flate-compressed, and each page draws it
// with Do in its graphics, where a picture of the block would stand. The
// form's lines are those the page would have held (absolute text matrices,
// each item with its colour and font), so it is drawn with the page's own
// coordinates and needs no state from the page.
#include <algorithm>

#include "pdf/flate_stream.h"
#include "pdf/pdf_document_filter.h"
#include "pdf/pdf_format.h"

namespace nimbra::pdf {

namespace {

std::string form_name(std::size_t index) { return "Fm" + format_int(static_cast<long long>(index) + 1); }

}  // namespace

bool PdfDocumentFilter::begin_repeated_block(const void* key, long double X, long double Y) {
  require_active();
  if (!compact()) return false;
  if (open_form_) throw PdfError("Internal error: a repeated block inside another");
  if (!made_first_page_files_) OpenPageLists();
  const auto same = [&](const TextForm& form) {
    return form.key == key && form.x == X && form.y == Y && form.page_width == page_width_ &&
           form.page_height == page_height_;
  };
  const auto it = std::find_if(text_forms_.begin(), text_forms_.end(), same);
  if (it != text_forms_.end()) {
    show_text_form(static_cast<std::size_t>(it - text_forms_.begin()));
    return true;
  }
  TextForm form;
  form.key = key;
  form.x = X;
  form.y = Y;
  form.page_width = page_width_;
  form.page_height = page_height_;
  form.page = pdf_.pages.size();
  text_forms_.push_back(std::move(form));
  open_form_ = text_forms_.size() - 1;
  // The block's text items go into the page's (now empty) text lines.
  std::swap(held_text_, pdf_.pagetextfiles.back());
  return false;
}

void PdfDocumentFilter::end_repeated_block() {
  if (!open_form_) return;
  const std::size_t index = *open_form_;
  open_form_.reset();
  TextForm& form = text_forms_[index];
  if (pdf_.pages.size() != form.page) throw PdfError("Internal error: a page began inside a repeated block");
  form.lines = std::move(pdf_.pagetextfiles.back());
  pdf_.pagetextfiles.back() = std::move(held_text_);
  held_text_ = PageLines();
  show_text_form(index);
}

void PdfDocumentFilter::show_text_form(std::size_t index) { AddGraphicsLine("/" + form_name(index) + " Do"); }

void PdfDocumentFilter::note_form_font(std::size_t font_index) {
  if (!open_form_) return;
  std::vector<std::size_t>& fonts = text_forms_[*open_form_].fonts;
  if (std::find(fonts.begin(), fonts.end(), font_index) == fonts.end()) fonts.push_back(font_index);
}

void PdfDocumentFilter::write_text_forms(const std::vector<int>& objects, const std::vector<FontObjects>& fonts,
                                         int procset) {
  for (std::size_t i = 0; i < objects.size(); ++i) {
    TextForm& form = text_forms_[i];
    if (measuring_)
      form.compressed = flate_compress(captured([&] {
        WriteLine(std::string("BT"));
        write_block(form.lines);
        WriteLine(std::string("ET"));
      }));
    std::string resources = "/Resources << /Font << ";
    std::vector<std::size_t> used = form.fonts;
    std::sort(used.begin(), used.end());
    for (const std::size_t font : used)
      resources += "/F" + format_digits(static_cast<long long>(font), 2) + " " + format_int(fonts[font].font) + " 0 R ";
    resources += ">> /ProcSet " + format_int(procset) + " 0 R >>";
    begin_object(objects[i]);
    write_flate_stream("/Type /XObject /Subtype /Form /BBox [0 0 " + format_d(form.page_width) + " " +
                           format_d(form.page_height) + "] " + resources,
                       form.compressed);
    WriteLine(std::string("endobj"));
  }
}

}  // namespace nimbra::pdf
