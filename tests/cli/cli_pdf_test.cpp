#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../invoice/invoice_packets.h"
#include "support/openssl_tool.h"
#include "support/temp_dir.h"

namespace nimbra::test {
namespace {

CommandResult nimbra(std::vector<std::string> args) {
  args.insert(args.begin(), NIMBRA_CLI_PATH);
  return run_command(args);
}

CommandResult nimbra_with(const std::string& setting, std::vector<std::string> args) {
  args.insert(args.begin(), NIMBRA_CLI_PATH);
  return run_command(args, {}, {setting});
}

TEST(CliPdf, WritesTheInvoiceOrItsBase64) {
  TempDir dir;
  const std::string header = dir.write("h.xml", header_packet());
  const std::string detail = dir.write("d.xml", detail_packet(2));
  const CommandResult r = nimbra({"pdf", "--header", header, "--detail", detail, "--importe", "DOS PESOS",
                                  "-o", dir.file("out.pdf")});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::string pdf = read_file(dir.file("out.pdf"));
  EXPECT_EQ(pdf.rfind("%PDF-1.", 0), 0u);

  // The Base64 text is that of the same bytes, one line.
  const CommandResult b = nimbra({"pdf", "--header", header, "--detail", detail, "--importe", "DOS PESOS", "--base64"});
  ASSERT_EQ(b.exit_status, 0) << b.err;
  ASSERT_FALSE(b.out.empty());
  EXPECT_EQ(b.out.back(), '\n');
  EXPECT_EQ(b.out.find('\n'), b.out.size() - 1);
  EXPECT_EQ(openssl({"base64", "-d", "-A"}, b.out.substr(0, b.out.size() - 1)), pdf);

  // Text files with a byte order mark print as those without.
  const std::string importe = dir.write("importe.txt", "DOS PESOS\n"), cadena = dir.write("cadena.txt", "||1.0|A||\n");
  const std::string importe_bom = dir.write("importe-bom.txt", "\xEF\xBB\xBF" "DOS PESOS\n");
  const std::string cadena_bom = dir.write("cadena-bom.txt", "\xEF\xBB\xBF||1.0|A||\n");
  const auto with_texts = [&](const std::string& i, const std::string& c) {
    return nimbra({"pdf", "--header", header, "--detail", detail, "--importe-file", i, "--cadena", c, "--base64"});
  };
  const CommandResult plain = with_texts(importe, cadena);
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  EXPECT_TRUE(with_texts(importe_bom, cadena_bom).out == plain.out);

  const CommandResult bad = nimbra({"pdf", "--header", detail, "--detail", detail, "--base64"});
  EXPECT_EQ(bad.exit_status, 65);
  EXPECT_NE(bad.err.find("cdsFactura: Field 'Emisor_RazonSocial' not found"), std::string::npos) << bad.err;
  EXPECT_EQ(nimbra({"pdf", "--header", header}).exit_status, 64);

  // --verbose names the family the report's font is set in; quiet otherwise.
  EXPECT_EQ(r.err, "");
  const CommandResult v = nimbra({"pdf", "--header", header, "--detail", detail, "--verbose", "--base64"});
  ASSERT_EQ(v.exit_status, 0) << v.err;
  EXPECT_EQ(v.err.rfind("nimbra pdf: font \"Segoe UI\": Nimbus Sans (fallback), ", 0), 0u) << v.err;
}

// compact unless --profile or NIMBRA_PDF_PROFILE says otherwise; --profile
// wins; a value neither knows is a usage error that names it.
TEST(CliPdf, ProfileFromTheOptionElseTheEnvironmentElseCompact) {
  TempDir dir;
  const std::string header = dir.write("h.xml", header_packet());
  const std::string detail = dir.write("d.xml", detail_packet(2));
  struct Case {
    const char* setting;
    std::vector<std::string> option;
    const char* version;  // the PDF's first line; empty for a usage error
    const char* message;
  };
  const Case cases[] = {
      {"NIMBRA_PDF_PROFILE_UNUSED=1", {}, "%PDF-1.6", ""},
      {"NIMBRA_PDF_PROFILE=", {}, "%PDF-1.6", ""},
      {"NIMBRA_PDF_PROFILE=classic", {}, "%PDF-1.3", ""},
      {"NIMBRA_PDF_PROFILE=Compact", {}, "%PDF-1.6", ""},
      {"NIMBRA_PDF_PROFILE=classic", {"--profile", "compact"}, "%PDF-1.6", ""},
      {"NIMBRA_PDF_PROFILE=compact", {"--profile", "classic"}, "%PDF-1.3", ""},
      {"NIMBRA_PDF_PROFILE=small", {"--profile", "classic"}, "%PDF-1.3", ""},
      {"NIMBRA_PDF_PROFILE=small", {}, "",
       "NIMBRA_PDF_PROFILE is \"small\", which is neither \"classic\" nor \"compact\""},
      {"NIMBRA_PDF_PROFILE=classic", {"--profile", "tiny"}, "", "--profile takes classic or compact, not \"tiny\""},
      {"NIMBRA_PDF_PROFILE=classic", {"--profile", ""}, "", "--profile takes classic or compact, not \"\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"pdf", "--header", header, "--detail", detail, "-o", dir.file("out.pdf")};
    args.insert(args.end(), c.option.begin(), c.option.end());
    std::filesystem::remove(dir.file("out.pdf"));
    const CommandResult r = nimbra_with(c.setting, args);
    const std::string where = std::string(c.setting) + (c.option.empty() ? "" : " " + c.option[1]);
    if (*c.version == '\0') {
      EXPECT_EQ(r.exit_status, 64) << where;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << where << ": " << r.err;
      EXPECT_FALSE(std::filesystem::exists(dir.file("out.pdf"))) << where;
      continue;
    }
    ASSERT_EQ(r.exit_status, 0) << where << ": " << r.err;
    EXPECT_EQ(read_file(dir.file("out.pdf")).substr(0, 8), c.version) << where;
  }
}

TEST(CliPdf, BatchWritesWhatItCanAndListsTheFailures) {
  TempDir dir;
  dir.write("h.xml", header_packet());
  dir.write("d.xml", detail_packet(3));
  dir.write("importe.txt", "TRES PESOS\n");
  dir.write("manifest.tsv",
            "# header\tdetail\toutput\timporte\n"
            "h.xml\td.xml\tone.pdf\timporte.txt\n"
            "\n"
            "d.xml\td.xml\tbroken.pdf\n"
            "h.xml\td.xml\ttwo.pdf\t-\t-\t-\n");
  const CommandResult r = nimbra({"pdf", "--batch", dir.file("manifest.tsv"), "--jobs", "2"});
  EXPECT_EQ(r.exit_status, 65);
  EXPECT_TRUE(std::filesystem::exists(dir.file("one.pdf")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("two.pdf")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("broken.pdf")));
  EXPECT_NE(r.err.find("manifest.tsv:4: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 of 3 invoices written, 1 failed"), std::string::npos) << r.err;
}

// The JPEG, GIF, TIFF and WebP decoders' libraries are opened by the first
// logo of their format, not when the tool starts: the dynamic linker's log
// (LD_DEBUG=libs) of an invoice names only the library its logo needed.
// --ansi=CP and --verbose reach the code that lays the invoice out, not only
// the library's exports: a code page 1250 original string prints as 1250 text
// (its 0xBF and 0xB3 are "z" and "l" in the PDF's page, not 1252's "¿" and
// "³"), and the logo's notice of a TIFF is shown in both profiles.
TEST(CliPdf, AnsiPageAndNoticesReachTheInvoice) {
  TempDir dir;
  const std::string header = dir.write("h.xml", header_packet());
  const std::string detail = dir.write("d.xml", detail_packet(1));
  const std::string cadena = dir.write("cadena.txt", "||Za\xBF\xF3\xB3\xE6||");
  const std::string logo = dir.file("logo.tif");
  const CommandResult made = run_command({"convert", "-size", "6x4", "xc:#3366CC", logo});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  for (const char* profile : {"classic", "compact"}) {
    SCOPED_TRACE(profile);
    const CommandResult r = nimbra_with("NIMBRA_ANSI_CODEPAGE=1252",
                                        {"pdf", "--header", header, "--detail", detail, "--cadena", cadena, "--ansi=1250",
                                         "--logo", logo, "--verbose", "--profile", profile, "-o", dir.file("out.pdf")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find("nimbra pdf: Imagen Correcta\n"), std::string::npos) << r.err;
    if (std::string(profile) == "classic") continue;  // its original string is a picture
    const CommandResult text = run_command({"pdftotext", dir.file("out.pdf"), "-"});
    ASSERT_EQ(text.exit_status, 0) << text.err;
    EXPECT_NE(text.out.find("||Zaz\xC3\xB3lc||"), std::string::npos) << text.out;
  }
}

TEST(CliPdf, PictureLibrariesOpenForTheirLogoOnly) {
  TempDir dir;
  const std::string header = dir.write("h.xml", header_packet());
  const std::string detail = dir.write("d.xml", detail_packet(1));
  struct Library {
    const char* format;
    const char* soname;
  };
  const Library libraries[] = {{"jpg", NIMBRA_JPEG_LIBRARY}, {"gif", NIMBRA_GIF_LIBRARY},
                               {"tif", NIMBRA_TIFF_LIBRARY}, {"webp", NIMBRA_WEBP_LIBRARY}};
  // libtiff itself needs libjpeg and libwebp: a TIFF logo may open them too.
  const struct {
    const char* format;
    std::vector<std::string> may_open;
  } cases[] = {{"", {}}, {"png", {}}, {"bmp", {}}, {"jpg", {"jpg"}}, {"gif", {"gif"}},
               {"tif", {"tif", "jpg", "webp"}}, {"webp", {"webp"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.format ? c.format : "no logo");
    std::vector<std::string> args = {NIMBRA_CLI_PATH, "pdf", "--header", header, "--detail", detail,
                                     "--profile", "classic", "-o", dir.file("out.pdf")};
    if (*c.format) {
      const std::string logo = dir.file(std::string("logo.") + c.format);
      const CommandResult made = run_command({"convert", "-size", "6x4", "xc:#3366CC", logo});
      ASSERT_EQ(made.exit_status, 0) << made.err;
      args.insert(args.end(), {"--logo", logo});
    }
    const CommandResult r = run_command(args, {}, {"LD_DEBUG=libs"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    for (const Library& library : libraries) {
      const bool opened = r.err.find(std::string("find library=") + library.soname) != std::string::npos;
      const bool expected = !c.may_open.empty() && c.may_open.front() == library.format;
      const bool allowed = std::find(c.may_open.begin(), c.may_open.end(), library.format) != c.may_open.end();
      if (expected) {
        EXPECT_TRUE(opened) << library.soname;
      } else if (!allowed) {
        EXPECT_FALSE(opened) << library.soname;
      }
    }
  }
}

}  // namespace
}  // namespace nimbra::test
