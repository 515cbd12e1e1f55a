// cairo_invoice: the cairo reference as a program (reference_program.h).
#include "cairo_invoice.h"
#include "reference_program.h"

int main(int argc, char** argv) {
  return nimbra::bench::reference_program_main(argc, argv, "cairo_invoice", [](const nimbra::bench::ReferenceInput& in) {
    return nimbra::bench::cairo_invoice_pdf(in).pdf;
  });
}
