#!/usr/bin/env bash
# Plants known faults one at a time in a copy of the work tree and checks that
# the tests catch each one: a fault that the named tests let pass is a gap in
# the tests.
#   scripts/plant-faults.sh              faults of the Linux build (build-faults/)
#   scripts/plant-faults.sh --windows    faults of nimbra.dll, tested under Wine
#                                        (build-faults-windows/)
#   scripts/plant-faults.sh [--windows] NAME...   only the named faults
#   scripts/plant-faults.sh --whole-suite [NAME...]  each fault against every
#                                        test, not only the ones it names
#   scripts/plant-faults.sh --tsan       faults only ThreadSanitizer sees (an
#                                        unlocked or unsynchronised shared cache),
#                                        built with it (build-faults-tsan/); each
#                                        must be caught in every one of 5 runs
# NIMBRA_JOBS limits the parallel build and test jobs (default: every core).
# Exits 1 when a fault went unnoticed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

windows=0
tsan=0
whole_suite=0
while [ $# -gt 0 ]; do
  case $1 in
    --windows) windows=1 ;;
    --tsan) tsan=1 ;;
    --whole-suite) whole_suite=1 ;;
    *) break ;;
  esac
  shift
done

# name | file | Perl substitution (must change the file) | tests that must fail (ctest -R)
linux_faults=(
  "cli-ansi-page-library-only|cli/cli_io.cpp|s/  platform::set_ansi_code_page\(static_cast<int>\(\*number\)\);\n//|^CliPdf\\.AnsiPage"
  "cli-notices-library-only|cli/command_pdf.cpp|s/    platform::set_notice_handler\(print_notice\);\n//|^CliPdf\\.AnsiPage"
  "shared-result-slots|src/platform/thread_storage_posix.cpp|s/thread_local ThreadObjects/static ThreadObjects/|^Threads\\."
  "points-per-millimetre|src/pdf/pdf_document_filter.cpp|s/360\\.0L \\/ 127\\.0L/72.0L \\/ 25.4L/|^PositionArithmetic\\."
  "pdf-number-format-rounding|src/pdf/pdf_format.cpp|s/\\(rounded & 1\\) != 0/true/|^FixedFormat\\."
  "xref-offset-off-by-one|src/pdf/pdf_document_filter.cpp|s/  offset = document_position_;/  offset = document_position_ + 1;/|^PdfStructure\\.CrossReferencesAndLengthsMatchTheBytes\$"
  "stream-length-short|src/pdf/pdf_document_filter.cpp|s/- stream_data_start_ - line_break;/- stream_data_start_ - line_break - 1;/|^PdfStructure\\.CrossReferencesAndLengthsMatchTheBytes\$"
  "host-float-precision|src/invoice/invoice_pdf.cpp|s/^  const platform::ExtendedPrecisionScope extended_precision;\$//m|^GenerarFacturaPDF\\.HostFloatingPoint"
  "format-month-names|src/platform/regional_settings_icu.cpp|s/icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED/icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED/|^RegionalSettings\\.AbbreviatedMonth"
  "prefix-on-reader-messages|src/data/data_set.cpp|s/catch \\(const FieldValueError& error\\)/catch (const DataSetError\\& error)/|^GenerarFacturaPDF\\.Failures|^DataPacketReader\\.|^DetailDataSet\\."
  "utf8-as-single-byte|src/platform/code_page_table.cpp|s/if \\(!page_\\.single_byte\\(\\)\\) return;//|^Utf8Host|^Utf8HostExports\\."
  "cp932-bytes-as-icu|src/platform/windows_code_page_corrections.cpp|s/\\{0xFD, u'\\\\uF8F1'\\}, //|^DoubleByte"
  "out-of-memory-as-message|src/interface/invoice_exports.cpp|s/    \\} catch \\(const std::bad_alloc&\\) \\{\\n      throw;[^\\n]*\\n//|^OutOfMemory\\.GenerarFacturaPdf"
  "page-lines-narrow-limit|src/pdf/page_lines.cpp|s/return c > 0xFF; \\}\\)\\) widen/return c > 0x7FFF; })) widen/|^PageLines\\."
  "locale-order|src/platform/settings.cpp|s/&environment.lc_all, &environment.lc_monetary/&environment.lc_monetary, &environment.lc_all/|^RegionalSettings\\."
  "picture-work-limit|src/picture/picture_decoder.cpp|s/if \\(bytes > kMaxPictureWorkBytes\\)/if (bytes < 0)/|^PictureBombs\\."
  "nfd-normaliser-lost|src/platform/code_page_icu.cpp|s/return U_SUCCESS\\(status\\) \\? instance : nullptr;/return U_FAILURE(status) ? instance : nullptr;/|^CodePage\\.Unrepresentable|^UsAscii\\."
  "replay-without-setup|fuzz/replay_main.cpp|s/^  if \\(LLVMFuzzerInitialize != nullptr\\) LLVMFuzzerInitialize\\(&argc, &argv\\);\\n//m|^FuzzReplay\\.decrypt"
  "wrap-cut-between-pair-halves|src/report/text_layout.cpp|s/if \\(n == 2 && fits/if (n == 3 \\&\\& fits/|^TextLayout\\.WrapMatchesTheReference"
  "wrap-block-splits-a-pair|src/report/text_layout.cpp|s/is_low_surrogate\\(word\\[end\\]\\)\\) \\+\\+end;/is_low_surrogate(word[end])) {}/|^TextLayout\\.WrapMatchesTheReference"
  "key-file-size-bound|src/platform/small_regular_file_posix.cpp|s/static_cast<std::uintmax_t>\\(info.st_size\\) > max_size/static_cast<std::uintmax_t>(info.st_size) >= max_size/|^DecodePrimaryKeyFromDERToPEM\\.KeyFiles"
  "key-file-not-regular|src/platform/small_regular_file_posix.cpp|s/!S_ISREG\\(info.st_mode\\)/false/g|^DecodePrimaryKeyFromDERToPEM\\.AnythingButARegularFile"
  "cli-input-limit|cli/cli_io.cpp|s/> limit.bytes - data.size\\(\\)/>= limit.bytes - data.size()/|^CliInputLimits\\."
  "cli-password-limit|cli/cli_io.cpp|s/^  if \\(secret.size\\(\\) > kPasswordLimit.bytes\\) throw too_large\\(name, kPasswordLimit\\);\\n//m|^CliInputLimits\\.InputsWithoutAnEnd"
  "output-through-symlink|cli/output_file.cpp|s/ \\x7c\\x7c S_ISLNK\\(info.st_mode\\)//|^CliOutputFiles\\.ASymlink"
  "lzw-code-width-late|src/codec/lzw.cpp|s/next_code == 512 \x7c\x7c/next_code == 513 \x7c\x7c/|^Lzw|^PdfGraphics\\.|^LogoPdf"
  "lzw-run-walk-off-by-one|src/codec/lzw.cpp|s/        i \\+= run;/        i += run - 1;/|^LzwEncode\\."
  "base64-padding-dropped|src/codec/base64.cpp|s/out\\[2\\] = kAlphabet\\[\\(v >> 6\\) & 63\\];\\n    out\\[3\\] = '=';/out[2] = kAlphabet[(v >> 6) \\& 63];\\n    out[3] = 'A';/|^Base64"
  "best-fit-takes-the-mark|src/platform/code_page_icu.cpp|s/UChar32 base = decomposition.char32At\\(0\\);/UChar32 base = decomposition.char32At(decomposition.length() - 1);/|^CodePage|^UsAscii|^DoubleByte"
  "output-temporary-left|cli/output_file.cpp|s/^    if \\(!path_.empty\\(\\)\\) ::unlink\\(path_.c_str\\(\\)\\);\\n//m|^CliOutputFiles\\.AFailedReplacement"
  "band-fits-exactly|src/report/band_renderer.cpp|s/available < need/available <= need/|^BandLayout\\.ABandEndingOnTheFooterStaysOnItsPage"
  "band-top-moved|src/report/band_renderer.cpp|s/current_y_ \\+= need;/current_y_ += need + 18;/|^BandLayout\\.TopsAdvance|^BandRenderer\\.BandTopsAndBackgrounds"
  "device-rounding-half-away|src/platform/extended_rounding.h|s/fraction == 0\\.5L && odd/fraction == 0.5L/|^ReportDevice\\.HalfPixelsRoundToEven|^ExtendedRounding\\."
  "truncation-not-corrected|src/platform/extended_rounding.h|s/if \\(static_cast<long double>\\(t\\) > v\\) --t;//|^ExtendedRounding\\.|^PositionArithmetic\\.|^FixedFormat\\."
  "currency-rounding-boundary|src/data/value_format.cpp|s/if \\(rest > divisor \\/ 2 /if (rest + 1 > divisor \\/ 2 /|^ValueFormat\\.Currency"
  "currency-ties-not-to-even|src/data/value_format.cpp|s/rest == divisor \\/ 2 && \\(units & 1\\) != 0/rest == divisor \\/ 2/|^ValueFormat\\.Currency"
  "reused-buffer-too-small|src/platform/large_buffer.h|s/size <= size_ && size_ \\/ 4 <= size/size_ \\/ 4 <= size/|^OutputReuse\\."
  "reused-buffer-is-the-current-text|src/interface/result_slot.h|s/return &spare_; \\}/return \\&text_; }/|^OutOfMemory\\.GenerarFacturaPdf|^OutputReuse\\."
  "wrap-skipped-for-a-text-too-wide|src/report/band_renderer.cpp|s/measurer\\.text_width\\(font, piece\\) <= width_px/true/|^BandRenderer\\.|^GenerarFacturaPDF\\."
  "face-measurer-ignores-bold|src/report/band_renderer.h|s/font\\.bold == bold_ && //|^TextLayout\\.FaceMeasurer"
  "currency-floor-not-corrected|src/data/currency.cpp|s/if \\(static_cast<long double>\\(whole\\) > product\\) --whole;//|^ValueFormat\\.CurrencyFromDouble|^DataSet\\."
  "utf8-overlong-accepted|src/platform/utf8_decode.h|s/c < 0x800 \x7c\x7c //|^Utf8Decode\\."
  "layout-glyphs-rendered|src/platform/font_provider.cpp|s/render_glyphs\\(\\*table, characters, bitmaps\\);/render_glyphs(*table, characters, true);/|^FontAdvances\\."
  "rounding-mode-not-set|src/platform/extended_precision.h|s/& ~kRoundingControl\\)/\\& ~(kRoundingControl \\& 0))/|^GenerarFacturaPDF\\.HostFloatingPoint"
  "last-resort-fonts-skipped|src/platform/font_provider.cpp|s/if \\(!result.face && last_resort_\\)/if (false)/|^FontLastResort\\."
  "metafile-fill-modes-swapped|src/picture/metafile_rasteriser.cpp|s/mode == FillMode::winding/mode == FillMode::alternate/|^MetafileRasteriser\\.FillModes"
  "memory-reader-overrun|src/picture/byte_reader.h|s/std::min\\(out\\.size\\(\\), data_\\.size\\(\\) - position_\\)/out.size()/|^MemoryReader\\."
  "settings-wrong-default|src/platform/settings.cpp|s/kDefaultRichTextScale = 1;/kDefaultRichTextScale = 2;/|^Settings\\.RichTextScale"
  "settings-integer-parse|src/platform/settings.cpp|s/ \\x7c\\x7c stop != end\\)/)/|^Settings\\."
  "ascii-compare-folds-high-bytes|src/platform/ascii.h|s/return c >= 'A' && c <= 'Z' \\? /return (c >= 'A' \\&\\& c <= 'Z') \\x7c\\x7c (static_cast<unsigned char>(c) \\& 0xE0) == 0xC0 ? /|^Ascii\\."
  "batch-starts-invoices-after-interrupt|cli/pdf_batch.cpp|s/while \\(!interrupt_requested\\(\\)\\) \\{/while (true) {/|^CliBatch\\.InterruptedRuns|^CliBatchSignals\\."
  "batch-ignores-interrupt|cli/interrupt.cpp|s/g_interrupted\\.store\\(true,/g_interrupted.store(false,/|^CliBatch\\.InterruptedRuns"
  "batch-partial-file-on-interrupt|cli/output_file.cpp|s/  write_all\\(file\\.fd\\(\\), data, path\\);/  write_all(file.fd(), interrupt_requested() ? data.substr(0, data.size() \\/ 2) : data, path);/|^CliBatch\\.InterruptedRuns"
  "cli-output-equals-input-allowed|cli/output_file.cpp|s/in.st_ino != out.st_ino\\) continue;/in.st_ino != out.st_ino \x7c\x7c true) continue;/|^CliOutputFiles\\.AnOutputThatIsAnInput"
  "field-kind-row-swapped|src/data/field_kind.cpp|s/(\\{F::FixedChar,.*?)\"FixedChar\"\\},(.*?\\{F::Guid,.*?)\"Guid\"\\},/\$1\"Guid\"},\$2\"FixedChar\"},/s|^FieldKind\\.|^DataPacketReader\\.EveryFieldType"
  "memo-pitch-not-tightened|src/report/band_renderer.cpp|s/if \\(c\\.kind == ControlKind::Memo\\) \\{/if (false) {/|^BandRenderer\\.MemoLinesCloseUp|^GenerarFacturaPDF\\.AddressBlocksPrintEveryLine|^GenerarFacturaPDF\\.AmountInWordsPrintsBoth"
  "bare-line-feed-dropped|src/report/text_layout.cpp|s/if \\(c == u'.n' && line_feeds == LineFeeds::removed\\) continue;/if (c == 10) continue;/|^TextLayout\\.PiecesSplit|^GenerarFacturaPDF\\.AmountInWordsPrintsBoth|^BandRenderer\\.MemoLinesCloseUp|^BandRenderer\\.LineBreaks"
  "lf-dropped-in-memos|src/report/band_renderer.cpp|s/c\\.kind == ControlKind::Memo \\? LineFeeds::break_lines : LineFeeds::removed/LineFeeds::removed/|^BandRenderer\\.LineBreaks|^GenerarFacturaPDF\\.AmountInWordsPrintsBoth"
  "lf-kept-in-one-line-control|src/report/band_renderer.cpp|s/c\\.kind == ControlKind::Memo \\?/c.kind != ControlKind::Shape ?/|^BandRenderer\\.LineBreaks"
  "lf-cr-two-breaks|src/report/text_layout.cpp|s/(\\? u'.n' : )u'.r';/\$1char16_t{};/|^TextLayout\\.PiecesSplit|^BandRenderer\\.LineBreaks"
  "octal-escapes-back|src/pdf/pdf_fonts.cpp|s/b < 0x20 \x7c\x7c b == 0x7F \x7c\x7c/b < 0x20 \x7c\x7c b >= 0x7F \x7c\x7c/|^PdfText\\.FontCodePage|^ExampleInvoice\\.PdfTextSetting|^PdfStructure\\.TextEncodings"
  "currency-display-unrounded|src/data/data_set.cpp|s/^      if \\(const std::optional<Currency> amount = currency_from_double\\(\\*number\\)\\) return format_currency\\(\\*amount, settings\\);\\n//m|^DetailDataSet\\.AmountsRound"
  "amount-not-shrunk|src/report/band_renderer.cpp|s/if \\(c\\.numeric && widest_line\\(font, lines\\) > width_px\\) \\{/if (false) {/|^GenerarFacturaPDF\\.LongAmounts|^BandRenderer\\.AmountsTooWide"
  "shrink-size-by-hinted-widths|src/report/band_renderer.cpp|s/const std::optional<double> shown = filter_\\.shown_text_width\\(font, line\\);/const std::optional<double> shown = measurer_.text_width(font, line);/|^BandRenderer\\.AmountsTooWide|^GenerarFacturaPDF\\.LongAmounts"
  "shrink-placed-by-hinted-widths|src/report/band_renderer.cpp|s/placed_as_shown && c\\.alignment != Alignment::taLeftJustify/placed_as_shown \\&\\& false/|^BandRenderer\\.AmountsTooWide|^GenerarFacturaPDF\\.LongAmounts"
  "richtext-no-shrink|src/report/rich_text_renderer.cpp|s/half_points >= kSmallestRichTextHalfPoints; --half_points/half_points > own; --half_points/|^RichTextLayout\\.|^GenerarFacturaPDF\\.A2048BitSealAndTheExampleOriginalStringPrintWhole\$"
  "richtext-cut-without-ellipsis|src/report/rich_text_renderer.cpp|s/^  last\\.push_back\\(\\{kRichTextCutMark, mark\\}\\);\\n//m|^RichTextLayout\\.TooLongEvenAtFivePoints"
  "cert-number-as-hex|src/keys/certificate.cpp|s/info\\.number = certificate_number\\(serial\\);/info.number = certificate_number(serial) ? std::optional(info.serial_hex) : std::nullopt;/|^CliCert\\."
  "verify-ignores-digest|src/keys/seal_verification.cpp|s/= named_digest\\(digest_info\\);/= named_digest(digest_info) ? std::optional(SealDigest::md5) : std::nullopt;/|^CliVerify\\."
  "code-page-choice-ignored|src/platform/ansi_code_page.cpp|s/^  if \\(const CodePage\\* chosen = ansi_code_page_override\\(\\)\\) return \\*chosen;\\n//m|^SetAnsiCodePage\\."
  "code-page-cache-kept-across-switch|src/platform/per_code_page.h|s/latest != nullptr && latest->number == page.number\\(\\)/latest != nullptr/|^SetAnsiCodePage\\."
  "installed-tool-without-run-path|cmake/NimbraInstall.cmake|s/^    set_target_properties\\(nimbra_cli PROPERTIES INSTALL_RPATH[^\\n]*\\n//m|^Install\\."
  "consumer-against-tree-headers|cmake/nimbra.pc.in|s/^Cflags: -I\\\$\\{includedir\\}/Cflags: -I\\@PROJECT_SOURCE_DIR\\@\\/include -I\\@PROJECT_BINARY_DIR\\@\\/include -I\\\${includedir}/m|^Install\\."
  "package-version-file-missing|cmake/NimbraInstall.cmake|s/ \\\$\\{PROJECT_BINARY_DIR\\}\\/nimbraConfigVersion.cmake\\n/\\n/|^Install\\."
  "man-page-option-missing|man/nimbra.1.in|s/^\\.B \\\\-\\\\-normalized\\n//m|^ManPages\\.NameEvery"
  "readme-option-renamed|README.md|s{key2pem examples/issuer.key --password-file}{key2pem examples/issuer.key --passwd-file}|^Readme\\.EveryCommandRuns\$"
  "readme-example-base64-digits-swapped|README.md|s/0123456789\\+\\/\";/0123456789\\/+\";/|^Readme\\.TheCExample"
  "data-packets-doc-column-missing|docs/data-packets.md|s/^\x7c \x60Emisor_Pais\x60 [^\\n]*\\n//m|^DataPacketsDocument\\."
  "data-packets-doc-item-dropped|docs/data-packets.md|s/^<ROW Concepto_Cantidad=\"1\"[^\\n]*\\n[^\\n]*\\n//m|^DataPacketsDocument\\.|^Readme\\.TheCExample"
  "header-columns-out-of-order|src/invoice/invoice_data_sets.h|s/Factura_Serie, Factura_Folio,/Factura_Folio, Factura_Serie,/|^DataPacketsDocument\\.|^GenerarFacturaPDF\\."
  "pkg-config-private-requirements|cmake/nimbra.pc.in|s/^Libs:/Requires.private: libpng\\nLibs:/m|^Install\\."
  "completion-option-missing|completion/nimbra.bash|s/ --normalized//|^Completion\\."
  "install-deps-does-not-wait|scripts/install-deps.sh|s/\\[ -z \"\\\$held\" \\] && return 0/return 0/|^InstallDeps\\."
  "pdf-text-not-code-page|src/invoice/invoice_pdf.cpp|s/: pdf::TextEncoding::FontCodePageEncoding\\);/: pdf::TextEncoding::ASCIIEncoding);/|^GenerarFacturaPDF\\.NamesPrintWithTheirAccents\$|^ExampleInvoice\\.PdfTextSettingChoosesTheBytesOfTheText\$"
  "fontconfig-minimal-wrong-family|src/platform/font_provider.cpp|s/if \\(!result\\.face && config_->load_fallback\\)/if (false \\&\\& config_->load_fallback)/|^FontConfigurations\\."
  "fontconfig-minimal-missing-folder|src/platform/font_configuration_posix.cpp|s{^    \"  <dir>/usr/share/fonts</dir>\\\\n\"\\n(?:.*\\n)*?    \"  <dir prefix=\\\\\"xdg\\\\\">fonts</dir>\\\\n\"\\n}{}m|^FontConfigurations\\.TheInvoiceFontsNeedNoSecondConfiguration\$"
  "advance-table-lazy-wrong|src/platform/font_provider.cpp|s/(table\\.advance\\[c\\]\\.store\\(static_cast<int>\\(\\(face->glyph->advance\\.x \\+ 32\\) >> 6\\))/\$1 + 1/|^FontAdvances\\."
  "seal-key-cache-stale|src/keys/seal_key_cache.cpp|s/std::string_view\\(pem_\\.data\\(\\), pem_\\.size\\(\\)\\) != pem/pem.data() == nullptr/|^SealKeyReuse\\.|^Threads\\.EachThreadSealsWithItsOwnKey\$"
  "glyph-cache-wrong-size-key|src/platform/font_provider.cpp|s/&GlyphTable::em, em_26_6\\)/\\&GlyphTable::em, FT_F26Dot6{em_26_6 * 0})/|^RichTextCache\\.|^RichTextThreads\\."
  "base64-appender-phase-wrong|src/codec/base64_appender.cpp|s/carried_ == 0 \\? 0 : 3 - carried_/carried_ == 0 ? 0 : carried_/|^Base64Appender\\.|^PdfBase64Output\\.|^ExampleInvoice\\."
  "large-buffer-tail-unmapped|src/platform/large_buffer_posix.cpp|s/const std::size_t length = round_up\\(size, kHugePage\\);/const std::size_t length = size \\/ kHugePage * kHugePage;/|^LargeBuffer\\."
  "text-font-cache-ignores-bold|src/pdf/pdf_fonts.cpp|s/last\\.bold == item\\.fbold && //|^PdfStructure\\.TwoPagesAndTwoFonts|^PdfText\\.EmbeddedFontProgram"
  "colour-table-channels-mixed|src/pdf/pdf_format.cpp|s/append_component\\(out, green\\)/append_component(out, green ^ red ^ green)/|^PdfText\\.|^PdfGraphics\\."
  "is-ascii-word-skips-a-byte|src/platform/ascii.h|s/0x8080808080808080ull/0x8080808080808000ull/|^Ascii\\.|^GenerarFacturaPDF\\.NamesPrintWithTheirAccents\$"
  "bitmap-grey-fill-black|src/platform/rgb_bitmap.cpp|s/\\* 3, fill_color\\.red\\);/* 3, 0);/|^RgbBitmap\\."
  "ascii85-short-group-break-lost|src/codec/ascii85.cpp|s/    count\\(rest \\+ 1\\);\\n//|^Ascii85\\."
  "compact-grey-test-inverted|src/pdf/pdf_image_objects.cpp|s/if \\(rgb\\[i\\] != rgb\\[i \\+ 1\\] \x7c\x7c rgb\\[i\\] != rgb\\[i \\+ 2\\]\\)/if (rgb[i] == rgb[i + 1] \\&\\& rgb[i] == rgb[i + 2])/|^PdfCompactProfile\\.EachPicture"
  "compact-to-unicode-code-shifted|src/pdf/pdf_compact_fonts.cpp|s/append_hex\\(pair, code, 2\\);/append_hex(pair, code + 1, 2);/|^CompactProfile\\.SealAndOriginalString"
  "compact-capture-moves-position|src/pdf/pdf_compact_contents.cpp|s/  document_position_ = position;/  document_position_ = position + 1;/|^PdfCompactProfile\\.|^CompactProfile\\."
  "compact-form-on-first-page-only|src/pdf/pdf_text_forms.cpp|s/    show_text_form\\(static_cast<std::size_t>\\(it - text_forms_\\.begin\\(\\)\\)\\);\\n//|^CompactProfile\\.RichTextsAreForms|^CompactReadersText\\.PdfJsCopies"
  "compact-form-resource-missing-font|src/pdf/pdf_text_forms.cpp|s/resources \\+= \"\\/F\"/resources += \"\\/G\"/|^CompactProfile\\.RichTextsAreForms|^Readers\\/CompactReaders\\."
  "compact-text-state-kept-across-pages|src/pdf/pdf_compact_contents.cpp|s/text_state_page_ != pdf_\\.pages\\.size\\(\\) \\x7c\\x7c //|^PdfCompactProfile\\.TextLines"
  "compact-text-state-kept-into-forms|src/pdf/pdf_compact_contents.cpp|s/ \\x7c\\x7c text_state_form_ != open_form_\\)/)/|^PdfCompactProfile\\.TextLines"
  "compact-logo-moved-a-point|src/pdf/pdf_image_objects.cpp|s/format_d\\(item\\.XPos\\)/format_d(item.XPos + 1)/|^CompactRendering\\."
  "rendering-compared-nowhere|tests/invoice/compact_readers_test.cpp|s/if \\(in_block\\) continue;/if (in_block \\x7c\\x7c true) continue;/|^CompactRendering\\."
  "rich-text-lines-on-one-line|src/report/rich_text_lines.cpp|s/static_cast<long double>\\(i\\) \\* line_pixels/line_pixels/|^CompactProfile\\.SealAndOriginalString"
  "rich-text-as-text-skips-a-line|src/report/rich_text_lines.cpp|s/for \(std::size_t i = 0; i < layout.lines.size\(\); \+\+i\)/for (std::size_t i = 1; i < layout.lines.size(); ++i)/|^BandRenderer\.RichTextsAsText"
  "cli-profile-default-classic|cli/command_pdf.cpp|s/value.empty\\(\\)\\) return platform::PdfProfile::Compact;/value.empty()) return platform::PdfProfile::Classic;/|^CliPdf\\.Profile"
  "font-licence-bitmap-only-ignored|src/pdf/font_subset.cpp|s/if \\(\\(fs_type & 0x0200\\) != 0\\) return false;//|^FontSubset\\.Licence"
  "batch-reads-restart|cli/pdf_batch.cpp|s/const InterruptScope interrupts\\(false\\);/const InterruptScope interrupts(true);/|^CliBatchSignals\\."
  "batch-pool-unjoined|cli/pdf_batch.cpp|s/\\} catch \\(const std::exception& e\\) \\{\\n        failure_ = e\\.what\\(\\);/} catch (const std::bad_alloc\\& e) {\\n        failure_ = e.what();/|^CliBatchThreads\\."
  "cert-cn-printed-raw|cli/command_cert.cpp|s/append\\(printable_text\\(value\\)\\)/append(value)/|^CliCert\\.ControlCharacters"
  "manifest-zero-byte-kept|cli/batch_manifest.cpp|s/if \\(line\\.find\\('\\\\0'\\) != std::string_view::npos\\) \\{/if (false) {/|^CliBatchManifest\\.Edges"
  "json-bytes-as-replacement|cli/json_text.cpp|s/out \\+= \"\\\\\\\\udc\";/out += \"\\\\\\\\ufffd\"; continue;/|^CliBatchManifest\\.Json"
  "output-not-flushed|cli/output_file.cpp|s/^    if \\(::fsync\\(fd_\\) != 0\\) throw[^\\n]*\\n//m|^CliOutputDurability\\.DataFlushed"
  "stale-temporaries-kept|cli/output_file.cpp|s/info\\.st_mtime < day_ago/info.st_mtime < day_ago - 2 * 24 * 60 * 60/|^CliOutputDurability\\.Stale"
  "release-secrets-noop|src/interface/key_exports.cpp|s/^    nimbra::keys::this_thread_seal_key_cache\\(\\)\\.release\\(\\);\\n//m|^ReleaseThreadSecrets\\."
  "rich-text-closing-breaks-cut|src/report/rich_text_renderer.cpp|s/find_first_not_of\\(u\"\\\\r\\\\n\", i\\)/find_first_not_of(u\"\\\\r\", i)/|^RichTextLayout\\.ALongText"
  "decrypt-in-encrypt-slot|src/interface/cipher_exports.cpp|s/return slots\\(\\)\\.decrypt\\.store/return slots().encrypt.store/|^ResultSlots\\.|^Threads\\.ResultSlots"
  "exception-message-not-copied|src/interface/key_exports.cpp|s/slots\\(\\)\\.exception\\.store\\(\\*message\\)/const_cast<char*>(message->c_str())/|^ResultSlots\\."
  "error-message-in-exception-slot|src/interface/key_exports.cpp|s/\\*Message = slots\\(\\)\\.error\\.store/*Message = slots().exception.store/|^ResultSlots\\."
  "invoice-slots-process-wide|src/interface/invoice_exports.cpp|s/return nimbra::platform::per_thread<InvoiceSlots>\\(\\);/static InvoiceSlots shared;\\n  return shared;/|^Threads\\.ResultSlots"
  "png-16-bit-samples-truncated|src/picture/png_decoder.cpp|s/png_set_scale_16\\(job\\.png\\);/png_set_strip_16(job.png);/|^Png/PictureVariant\\."
  "png-grey-alpha-not-widened|src/picture/png_decoder.cpp|s/ \\x7c\\x7c color_type == PNG_COLOR_TYPE_GRAY_ALPHA\\)/)/|^Png/PictureVariant\\."
  "jpeg-chroma-not-smoothed|src/picture/jpeg_decoder.cpp|s/(    cinfo->out_color_space = job\\.cmyk \\? JCS_CMYK : JCS_RGB;\\n)/\$1    cinfo->do_fancy_upsampling = FALSE;\\n/|^Jpeg/PictureVariant\\."
  "gif-frame-offset-ignored|src/picture/gif_decoder.cpp|s/set_pixel\\(static_cast<int>\\(left \\+ x\\), static_cast<int>\\(top \\+ row\\), c\\)/set_pixel(static_cast<int>(x), static_cast<int>(row), c)/|^Gif/PictureVariant\\."
  "tiff-turned-only-in-the-window|src/picture/system_decoder.cpp|s/const bool top_left = image\\.orientation == ORIENTATION_TOPLEFT;/const bool top_left = true;/|^Tiff/PictureVariant\\."
  "webp-chroma-not-smoothed|src/picture/system_decoder.cpp|s/(const std::unique_ptr<WebPDecBuffer, WebpBufferFree> output\\(&config\\.output\\);)/config.options.no_fancy_upsampling = 1;\\n  \$1/|^Webp/PictureVariant\\."
  "bmp-os2-palette-entries-wide|src/picture/dib_reader.cpp|s/const std::size_t entry = core \\? 3 : 4;/const std::size_t entry = 4;/|^Bmp/PictureVariant\\."
  "icon-grey-alpha-png-entry-refused|src/picture/icon_decoder.cpp|s/std::equal\\(image\\.begin\\(\\), image\\.begin\\(\\) \\+ 8, kPngSignature\\)\\)/std::equal(image.begin(), image.begin() + 8, kPngSignature) \\&\\& image[25] != 4)/|^PictureVariantIcons\\."
  "certificate-limit-one-short|cli/input_limits.h|s/kCertificateLimit\\{64 \\* kKiB,/kCertificateLimit{64 * kKiB - 1,/|^CliInputLimits\\.EachInput"
  "jobs-limit-one-short|cli/command_pdf.cpp|s/n < 1 \\x7c\\x7c n > 1024\\)/n < 1 \\x7c\\x7c n >= 1024)/|^CliInputLimits\\.OptionsAndManifest"
  "manifest-seven-fields-taken|cli/batch_manifest.cpp|s/fields\\.size\\(\\) > 6\\)/fields.size() > 7)/|^CliInputLimits\\.OptionsAndManifest"
  "private-output-mode-left-to-umask|cli/output_file.cpp|s/if \\(private_file && ::fchmod/if (false \\&\\& private_file \\&\\& ::fchmod/|^CliOutputFiles\\.Modes"
  "pdf-output-mode-narrowed|cli/output_file.cpp|s/private_file \\? 0600 : 0666;/private_file ? 0600 : 0644;/|^CliOutputFiles\\.Modes"
  "seal-key-cache-process-wide|src/keys/seal_key_cache.cpp|s/\\{ return platform::per_thread<SealKeyCache>\\(\\); \\}/{\\n  static SealKeyCache shared;\\n  return shared;\\n}/|^SealKeyCacheThreads\\.AKeyKept"
  "decoder-library-never-opened|src/picture/decoder_library.h|s/ready_ = library_\.loaded\(\) && /ready_ = false \&\& library_.loaded() \&\& /|/JpegFormat\\.|/PictureFormat\\.|^CliPdf\\.PictureLibrariesOpenForTheirLogoOnly\$"
  "jpeg-library-opened-before-its-format-check|src/picture/jpeg_decoder.cpp|s/  if \\(bytes.empty\\(\\)\\) return \\{\\};\\n/  libjpeg();\\n  if (bytes.empty()) return {};\\n/|^CliPdf\\.PictureLibrariesOpenForTheirLogoOnly\$"
  "batch-hands-memory-back|cli/pdf_batch.cpp|s/^#if defined\\(__GLIBC__\\)\n  mallopt/#if !defined(__GLIBC__)\n  mallopt/m|^CliBatch\\.InvoicesReuseTheMemoryOfTheOneBefore\$"
  "single-byte-tables-unused|src/platform/code_page_icu.cpp|s/table = single_byte_table\\(number\\)\\)/table = nullptr)/|^CodePage\\."
  "single-byte-base-letter-dropped|src/platform/code_page_icu.cpp|s/if \\(base >= 0 && base <= 0xFFFF\\) byte =/if (false) byte =/|^CodePage\\."
  "single-byte-table-entry-wrong|src/platform/single_byte_tables.cpp|s/\\{0x0142, 0x6C\\}/{0x0142, 0x4C}/|^CodePage\\."
  "linux-default-code-page-1252|src/platform/code_page_icu.cpp|s/return 65001; \\}/return 1252; }/|^LinuxDefault\\.|^CliCodePageSetting\\."
  "original-keeps-its-bom|cli/seal_inputs.cpp|s/^  drop_byte_order_mark\\(original\\);\\n//m|^CliSign\\.UnsetCodePage"
  "password-keeps-its-bom|cli/cli_io.cpp|s/secret.begin\\(\\) \\+ static_cast<std::ptrdiff_t>\\(kByteOrderMark.size\\(\\)\\)/secret.begin()/|^CliMessages\\.SignConverts"
  "ansi-option-code-page-ignored|cli/cli_io.cpp|s/SetAnsiCodePage\\(static_cast<int32_t>\\(\\*number\\)\\) != 0/false/|^CliSign\\.UnsetCodePage"
  "csd-of-any-usage|src/keys/certificate.cpp|s/has_branch && usage == kSigning/has_branch \&\& (usage \& kSigning) != 0/|^CliCert\\.KindAndValidity"
  "validity-end-exclusive|src/keys/certificate.cpp|s/X509_get0_notAfter\\(x509_.get\\(\\)\\), moment\\) < 0/X509_get0_notAfter(x509_.get()), moment) <= 0/|^CliCert\\.KindAndValidity"
  "sign-cert-takes-a-fiel|cli/command_sign.cpp|s/certificate->kind\\(\\) == keys::CredentialKind::fiel/false/|^CliSign\\.CertRefuses"
  "sign-cert-takes-another-key|cli/command_sign.cpp|s/!match.matches/false/|^CliSign\\.CertRefuses|^CliExitStatus\\."
  "seal-form-double-encoding-lost|src/keys/seal_forms.cpp|s/utf8_of\\(windows.to_utf16\\(utf8\\)\\)/utf8_of(text)/|^CliVerify\\.NamesTheForm"
  "seal-form-trailing-newline-lost|src/keys/seal_forms.cpp|s/\\(not normalised\\)\", utf8 \\+ \"\\\\n\"\\}/(not normalised)\", utf8}/|^CliVerify\\.NamesTheForm"
  "seal-file-hint-lost|cli/command_verify.cpp|s/!seal_file && check.verdict/seal_file \&\& check.verdict/|^CliVerify\\.TheSealFromAFile"
  "key-failure-path-unquoted|cli/key_files.cpp|s/key_hint\\(use, shown_path\\(key\\)/key_hint(use, key/|^CliMessages\\.NameTheFile"
  "pdf-blames-the-wrong-packet|cli/invoice_job.cpp|s/if \\(!looks_like_packet\\(\\*bytes\\)\\)/if (looks_like_packet(*bytes))/|^CliMessages\\.NameTheFile"
  "batch-failures-not-grouped|cli/pdf_batch.cpp|s/if \\(same.size\\(\\) > 1\\) \\{/if (same.size() > 99) {/|^CliBatch\\.IdenticalFailures"
  "invoice-failure-status-1|cli/commands.h|s/kInvoiceFailed = kDataError;/kInvoiceFailed = 1;/|^CliExitStatus\\.|^CliPdf\\."
  "windows-cipher-bytes-as-utf8|src/cipher/string_cipher.cpp|s/if \\(platform::ansi_code_page_is_system_utf8\\(\\) && /if (false \&\& /|^LinuxDefault\\.Utf8Host\\.CipherTexts"
  "windows-cipher-enciphers-utf8|src/cipher/string_cipher.cpp|s/    if \\(windows_table\\(\\).to_utf16\\(bytes\\) == text\\) return bytes;\\n//|^LinuxDefault\\.|^CliCodePageSetting\\."
  "key2pem-leaves-missing-key-to-the-library|cli/command_key2pem.cpp|s/if \\(!key_from_stdin\\) check_input_file\\(\\*key_file\\);//|^CliExitStatus\\.|^CliKey2pem\\."
  "stamp-band-always|src/invoice/invoice_report.h|s/return stamped_; \\}/return true; }/|^StampBlock\\.AHeaderWithoutTheStamp"
  "qr-modules-off-their-points|src/report/band_renderer.cpp|s/constexpr long double kHair = 0\\.001L;/constexpr long double kHair = 0.4L;/|^StampBlock\\.QrCode"
  "seal-text-not-shrunk|src/report/band_renderer.cpp|s/font\\.size <= kSmallest\\) break;/font.size <= kSmallest + 10) break;/|^StampBlock\\.TextsPrintWhole"
  "stamp-string-drops-the-legend|src/invoice/invoice_stamp.cpp|s/if \\(!s\\.legend\\.empty\\(\\)\\) text \\+= s\\.legend \\+ \"\x7c\";//|^StampBlock\\.TextsPrintWhole"
  "expression-keeps-zeros|src/invoice/invoice_stamp.cpp|s/while \\(total\\.back\\(\\) == '0'/while (false \\&\\& total.back() == '0'/|^StampExpression\\.|^CliCfdi\\."
  "uuid-dashes-unchecked|src/invoice/invoice_stamp.cpp|s/if \\(dash \\? t\\[i\\] != '-' : !is_hex\\(t\\[i\\]\\)\\) return false;/if (!dash \\&\\& !is_hex(t[i])) return false;/|^StampBlock\\.BadValues"
  "words-veintiun-in-full|src/cfdi/amount_in_words.cpp|s/if \\(before_noun \\&\\& rest == 21\\)/if (false)/|^AmountInWords\\."
  "words-million-without-de|src/cfdi/amount_in_words.cpp|s/out \\+= \" DE\";/out += \"\";/|^AmountInWords\\."
  "cfdi-vat-as-a-line|src/cfdi/cfdi_invoice.cpp|s/if \\(code == \"002\"\\) \\{/if (code == \"999\") {/|^CfdiInvoice\\."
  "cfdi-date-range-unchecked|src/cfdi/cfdi_invoice.cpp|s/month > 12 \x7c\x7c/month > 99 \x7c\x7c/|^CfdiInvoice\\.ClearMessages|^FuzzReplay\\.cfdi_reader"
  "cfdi-missing-stamp-unsaid|src/cfdi/cfdi_invoice.cpp|s/    out\\.notices\\.push_back\\(\"the CFDI has no stamp[^\\n]*\\n//|^CfdiInvoice\\.Says|^CliCfdi\\.Says"
)
# Run under ThreadSanitizer: the tests hand a filled cache to a second thread
# without a happens-before edge of their own, so the race shows in every run.
tsan_faults=(
  "seal-key-caches-listed-unlocked|src/keys/seal_key_cache.cpp|s/(SealKeyCache::SealKeyCache\\(\\) \\{\\n  Caches& c = caches\\(\\);\\n)  const std::lock_guard lock\\(c\\.mutex\\);\\n/\$1/|^SealKeyCacheThreads\\."
  "per-code-page-latest-read-relaxed|src/platform/per_code_page.h|s/latest_\\.load\\(std::memory_order_acquire\\)/latest_.load(std::memory_order_relaxed)/|^Caches/SharedCacheThreads\\..*/per_code_page_values[ ]"
  "code-page-tables-unlocked|src/platform/code_page_table.cpp|s/  std::lock_guard lock\\(mutex\\);\\n//|^Caches/SharedCacheThreads\\..*/code_page_tables[ ]"
  "code-page-facts-unlocked|src/platform/code_page_icu.cpp|s/(static std::map<int, CodePageFacts> cache;\\n)  std::lock_guard lock\\(mutex\\);\\n/\$1/|^Caches/SharedCacheThreads\\..*/code_page_facts[ ]"
  "font-tables-found-relaxed|src/platform/font_provider.h|s/      Table\\* table = slot\\.load\\(std::memory_order_acquire\\);\\n      if \\(table == nullptr\\) break;/      Table* table = slot.load(std::memory_order_relaxed);\\n      if (table == nullptr) break;/|^Caches/SharedCacheThreads\\..*/font_advance_tables[ ]"
  "glyphs-found-relaxed|src/platform/font_provider.cpp|s/page->glyph\\[character & 0xFF\\]\\.load\\(std::memory_order_acquire\\)/page->glyph[character \\& 0xFF].load(std::memory_order_relaxed)/|^Caches/SharedCacheThreads\\..*/font_glyph_tables[ ]"
  "font-resolutions-found-relaxed|src/platform/font_provider.cpp|s/(for \\(const auto& slot : published_\\) \\{\\n    const Published\\* entry = slot\\.load\\(std::memory_order_)acquire/\${1}relaxed/|^Caches/SharedCacheThreads\\..*/font_resolutions[ ]"
  "chosen-code-page-read-relaxed|src/platform/ansi_code_page_override.cpp|s/return chosen_page\\.load\\(std::memory_order_acquire\\);/return chosen_page.load(std::memory_order_relaxed);/|^Caches/SharedCacheThreads\\..*/chosen_ansi_code_page[ ]"
)
windows_faults=(
  "slots-in-emulated-tls|src/platform/CMakeLists.txt|s/thread_storage_\\\$\\{system_suffix\\}\\.cpp/thread_storage_posix.cpp/|^WindowsHost\\.FiftyThreads"
  "stack-alignment|cmake/NimbraWindows.cmake|s/^add_compile_options\\(-mincoming-stack-boundary=2\\)\$//m|^WindowsHost\\.FiftyThreads|^CipherExports\\.|^Threads\\."
  "cold-function-parts|cmake/NimbraWindows.cmake|s/^add_compile_options\\(-fno-reorder-blocks-and-partition\\)\$//m|^GenerarFacturaPDF\\.Failures"
  "export-missing|src/interface/nimbra.def|s/^  SetNoticeHandler\\@4\\n//m|^WindowsDll\\."
  "decorated-exports|src/CMakeLists.txt|s/-Wl,--kill-at//|^WindowsDll\\."
  "stdcall-size-wrong|src/interface/nimbra.def|s/SetAnsiCodePage\\@4/SetAnsiCodePage\\@8/|^SetAnsiCodePage\\."
  "thread-stop-removed|src/keys/crypto_scope.cpp|s/noexcept \\{ OPENSSL_thread_stop\\(\\); \\}/noexcept {}/|^WindowsHost\\.ThreadRounds"
  "thread-layer-kept|src/interface/dll_entry_win.cpp|s/__winpthreads_release_module\\(\\);//|^WindowsHost\\.LoadUnload"
  "single-byte-table-entry-wrong|src/platform/single_byte_tables.cpp|s/\\{0x0142, 0x6C\\}/{0x0142, 0x4C}/|^CodePage\\."
  "rounding-mode-not-set|src/platform/extended_precision.h|s/& ~kRoundingControl\\)/\\& ~(kRoundingControl \\& 0))/|^GenerarFacturaPDF\\.HostFloatingPoint"
)

repeat=()
if [ $windows = 1 ]; then
  faults=("${windows_faults[@]}")
  build=build-faults-windows
elif [ $tsan = 1 ]; then
  faults=("${tsan_faults[@]}")
  build=build-faults-tsan
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  # A test that passes in any of the runs lets the fault through.
  repeat=(--repeat until-pass:5)
else
  faults=("${linux_faults[@]}")
  build=build-faults
fi

# The work tree as it is, uncommitted changes included, without build folders.
copy="$root/$build/tree"
rm -rf "$copy"
mkdir -p "$copy"
# Extracted with fresh times: kept ones older than the last build would let
# the build keep objects of an earlier tree.
git ls-files -co --exclude-standard -z | tar --null -T - -cf - | tar -xmf - -C "$copy"

jobs=${NIMBRA_JOBS:-$(nproc)}
configure() {
  if [ $windows = 1 ]; then
    local deps
    deps=$(bash scripts/build-windows-deps.sh | tail -n 1)
    cmake -S "$copy" -B "$root/$build/out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBRA_WERROR=ON \
      -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/toolchain-i686-w64-mingw32.cmake" -DNIMBRA_WINDOWS_DEPS="$deps" >/dev/null
  else
    bash scripts/install-deps.sh
    cmake -S "$copy" -B "$root/$build/out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBRA_WERROR=ON \
      -DNIMBRA_BUILD_BENCH=OFF -DNIMBRA_SANITIZE_THREAD=$([ $tsan = 1 ] && echo ON || echo OFF) >/dev/null
  fi
}
configure
# The test-only npm packages that install-deps.sh put in the work tree.
if [ -d "$root/tests/pdfjs/node_modules" ]; then ln -sfn "$root/tests/pdfjs/node_modules" "$copy/tests/pdfjs/node_modules"; fi
cmake --build "$root/$build/out" -j "$jobs" >/dev/null

missed=0
for entry in "${faults[@]}"; do
  IFS='|' read -r name file substitution tests_first tests_rest <<<"$entry"
  tests="$tests_first${tests_rest:+|$tests_rest}"
  [ $whole_suite = 1 ] && tests=.
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  target="$copy/$file"
  before=$(sha256sum <"$target")
  perl -0pi -e "$substitution" "$target"
  if [ "$(sha256sum <"$target")" = "$before" ]; then
    echo "plant-faults: $name: the substitution no longer matches $file" >&2
    missed=1
    continue
  fi
  result=caught
  if cmake --build "$root/$build/out" -j "$jobs" >"$root/$build/$name.build.log" 2>&1; then
    if (cd "$root/$build/out" && ctest -R "$tests" -j "$jobs" --timeout 600 "${repeat[@]}" >"$root/$build/$name.test.log" 2>&1); then
      result=MISSED
      missed=1
    fi
  else
    result="caught (the build fails)"
  fi
  echo "plant-faults: $name: $result"
  cp "$root/$file" "$target"
done
# Leave the build as the tree is.
cmake --build "$root/$build/out" -j "$jobs" >/dev/null 2>&1 || true
exit $missed
