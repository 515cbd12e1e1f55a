// haru_invoice: the libharu reference as a program (reference_program.h).
#include "haru_invoice.h"
#include "reference_program.h"

int main(int argc, char** argv) {
  return nimbra::bench::reference_program_main(argc, argv, "haru_invoice", [](const nimbra::bench::ReferenceInput& in) {
    return nimbra::bench::haru_invoice_pdf(in).pdf;
  });
}
