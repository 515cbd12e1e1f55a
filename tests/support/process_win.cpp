// Processes on Windows: CreateProcessW with three pipes, each served by its
// own thread so that no pipe can fill up and stall the child. A tool without
// a path is looked up as NAME.exe in NIMBRA_TEST_TOOL_DIR (the cross-built
// tools, such as openssl.exe), then on the search path.
#include <windows.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <thread>

#include "support/openssl_tool.h"

namespace nimbra::test {
namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring find_program(const std::string& name) {
  if (name.find_first_of("/\\:") != std::string::npos) return widen(name);
  std::wstring file = widen(name);
  if (file.size() < 4 || _wcsicmp(file.c_str() + file.size() - 4, L".exe") != 0) file += L".exe";
#ifdef NIMBRA_TEST_TOOL_DIR
  const std::wstring in_tool_dir = widen(NIMBRA_TEST_TOOL_DIR) + L"\\" + file;
  if (is_file(in_tool_dir)) return in_tool_dir;
#endif
  wchar_t found[MAX_PATH];
  const DWORD n = SearchPathW(nullptr, file.c_str(), nullptr, MAX_PATH, found, nullptr);
  return n > 0 && n < MAX_PATH ? std::wstring(found, n) : std::wstring();
}

// One argument as the C runtime's command-line parser reads it back.
void append_quoted(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// This process's environment with the extra NAME=VALUE entries in force.
std::wstring environment_block(const std::vector<std::string>& extra) {
  struct NoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
  };
  std::map<std::wstring, std::wstring, NoCase> variables;
  auto add = [&](const std::wstring& entry) {
    const std::size_t equals = entry.find(L'=', 1);
    if (equals != std::wstring::npos) variables[entry.substr(0, equals)] = entry.substr(equals + 1);
  };
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p != 0; p += wcslen(p) + 1) add(p);
    FreeEnvironmentStringsW(block);
  }
  for (const std::string& entry : extra) add(widen(entry));
  std::wstring out;
  for (const auto& [name, value] : variables) {
    out += name + L"=" + value;
    out.push_back(L'\0');
  }
  out.push_back(L'\0');
  return out;
}

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }
  void close() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

// A pipe whose child end is inherited and whose parent end is not.
void make_pipe(Handle& read_end, Handle& write_end, bool child_reads) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  if (!CreatePipe(&read_end.h, &write_end.h, &attributes, 0)) throw std::runtime_error("CreatePipe failed");
  SetHandleInformation(child_reads ? write_end.h : read_end.h, HANDLE_FLAG_INHERIT, 0);
}

void drain(HANDLE pipe, std::string& target) {
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) target.append(buffer, n);
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv, const std::string& input,
                          const std::vector<std::string>& extra_environment) {
  CommandResult result;
  if (argv.empty()) return result;
  const std::wstring program = find_program(argv[0]);
  if (program.empty()) {
    result.err = argv[0] + ": not found";
    return result;
  }
  std::wstring line;
  append_quoted(line, program);
  for (std::size_t i = 1; i < argv.size(); ++i) append_quoted(line, widen(argv[i]));
  std::wstring environment = environment_block(extra_environment);

  Handle in_read, in_write, out_read, out_write, err_read, err_write;
  make_pipe(in_read, in_write, true);
  make_pipe(out_read, out_write, false);
  make_pipe(err_read, err_write, false);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read.h;
  startup.hStdOutput = out_write.h;
  startup.hStdError = err_write.h;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                      environment.data(), nullptr, &startup, &process)) {
    result.err = narrow(program) + ": cannot be started (error " + std::to_string(GetLastError()) + ")";
    return result;
  }
  CloseHandle(process.hThread);
  in_read.close();
  out_write.close();
  err_write.close();

  std::thread writer([&] {
    std::size_t written = 0;
    while (written < input.size()) {
      DWORD n = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(input.size() - written, 1 << 16));
      if (!WriteFile(in_write.h, input.data() + written, chunk, &n, nullptr)) break;
      written += n;
    }
    in_write.close();
  });
  std::thread error_reader([&] { drain(err_read.h, result.err); });
  drain(out_read.h, result.out);
  error_reader.join();
  writer.join();

  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  result.exit_status = static_cast<int>(code);
  return result;
}

bool have_tool(const std::string& name) { return !find_program(name).empty(); }

void set_environment(const std::string& name, const std::string& value) {
  if (_putenv_s(name.c_str(), value.c_str()) != 0) throw std::runtime_error("_putenv_s failed: " + name);
}

}  // namespace nimbra::test
