// The bundled example invoice made with the CLI in a profile, and the texts
// its compact PDF must give back, for the compact profile's tests.
#pragma once

#include <algorithm>
#include <regex>
#include <stdexcept>
#include <string>

#include "pdf/pdf_test_support.h"
#include "support/openssl_tool.h"
#include "support/temp_dir.h"

namespace nimbra::test {

inline const std::string kExamples = NIMBRA_SOURCE_DIR "/examples/";

// The example invoice in a profile, with the detail packet given.
inline std::string make_invoice(const TempDir& dir, const std::string& name, const std::string& profile,
                                const std::string& detail = kExamples + "factura_conceptos.xml") {
  const std::string pdf = dir.file(name);
  const CommandResult made = run_command({NIMBRA_CLI_PATH, "pdf", "--profile", profile, "--header",
                                          kExamples + "factura_encabezado.xml", "--detail", detail, "--importe-file",
                                          kExamples + "importe_con_letra.txt", "--cadena", kExamples + "cadena.txt",
                                          "--logo", kExamples + "logo.png", "-o", pdf});
  if (made.exit_status != 0) throw std::runtime_error("nimbra pdf failed: " + made.err);
  return pdf;
}

inline std::string without(std::string text, const std::string& characters) {
  text.erase(std::remove_if(text.begin(), text.end(),
                            [&](char c) { return characters.find(c) != std::string::npos; }),
             text.end());
  return text;
}

inline std::string header_seal() {
  const std::string header = read_file(kExamples + "factura_encabezado.xml");
  std::smatch m;
  if (!std::regex_search(header, m, std::regex("Seguridad_SelloDigital=\"([^\"]+)\"")))
    throw std::runtime_error("no seal in the example");
  return m[1];
}

inline std::string cadena() {
  std::string text = read_file(kExamples + "cadena.txt");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Whether `nimbra verify` finds `seal` valid for the example's original
// string and certificate; its output when not.
inline std::string seal_problem(const std::string& seal) {
  const CommandResult verified = run_command({NIMBRA_CLI_PATH, "verify", "--cert", kExamples + "issuer.cer",
                                              "--original", kExamples + "cadena.txt", seal});
  if (verified.exit_status == 0 && verified.out.find("valid") != std::string::npos) return {};
  return "exit " + std::to_string(verified.exit_status) + ": " + verified.out + verified.err;
}

}  // namespace nimbra::test
